// The scenario brief card through whole frames: every preset's brief shown
// whole and wrapped inside the card at the panel's default and narrowest
// width; the brief follows the last preset loaded, from the empty space at
// start through a loaded preset, a hand edit and a saved scene loaded over
// it, back to the empty space after a clear; and the F1 reminder below.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <string>

#include "app/staging_commands.hpp"
#include "scene/scene_file.hpp"
#include "view/side_panel_driver.hpp"
#include "view/ui_theme.hpp"

namespace quilm {
namespace {

class BriefCard : public test::SidePanelDriver {
  protected:
    static std::optional<test::TextHit> in_brief_card(std::string_view text) {
        return in_card(BRIEF_CARD_TITLE, text);
    }
    static bool shows_brief_of(ScenarioPreset p) { return in_brief_card(p.brief()).has_value(); }
};

TEST_F(BriefCard, EveryBriefIsShownWholeAndWrappedInsideTheCard) {
    for (const bool narrow : {false, true}) {
        SCOPED_TRACE(narrow ? "narrowest" : "default");
        if (narrow) narrow_panel();
        for (ScenarioPreset p : ScenarioPreset::ALL) {
            SCOPED_TRACE(std::string(p.debug_name()));
            // The card reads only this field; setting it spares building
            // nineteen worlds.
            app->current_preset = p;
            frame();
            const auto hit = in_brief_card(p.brief());
            ASSERT_TRUE(hit);
            EXPECT_GE(hit->rect.Min.x, card_text_left() - 1.0f);
            EXPECT_LE(hit->rect.Max.x, card_text_right() + 1.0f);
            // No brief fits on one line of the card.
            EXPECT_GT(hit->rect.GetHeight(), 2 * hit->font->FontSize);
            EXPECT_EQ(hit->font, gui::font(gui::FontStyle::Regular, 11.0f));
            EXPECT_EQ(hit->color, ui_theme::painter_color(ui_theme::TEXT_BODY));
        }
    }
}

TEST_F(BriefCard, TheBriefFollowsTheLastPresetLoadedAndOnlyThat) {
    const ScenarioPreset empty = ScenarioPreset::EmptySpace;
    const ScenarioPreset ocean = ScenarioPreset::OceanMoonHyperImpact;
    EXPECT_TRUE(shows_brief_of(empty));

    app->load_preset(ocean);
    frame();
    EXPECT_TRUE(shows_brief_of(ocean));
    EXPECT_FALSE(shows_brief_of(empty));

    // A hand edit, then a saved scene loaded over the preset's scene: still
    // the preset's brief.
    app->scene.grav_g *= 2;
    app->rebuild_staging_world();
    frame();
    EXPECT_TRUE(shows_brief_of(ocean));
    ASSERT_TRUE(
        save_scene_to_disk("Bench Plate", preset_to_scene(ScenarioPreset::HeatVsRhaArmor)).ok());
    app->saved_scenes = list_saved_scenes();
    ASSERT_EQ(app->saved_scenes.size(), 1u);
    load_saved_scene(*app, 0);
    frame();
    EXPECT_EQ(app->scene, app->saved_scenes[0].second);
    EXPECT_TRUE(shows_brief_of(ocean));

    app->clear_scene();
    frame();
    EXPECT_TRUE(shows_brief_of(empty));
    EXPECT_FALSE(shows_brief_of(ocean));
}

TEST_F(BriefCard, TheFooterPointsToF1OnOneLineUnderTheBrief) {
    for (const bool narrow : {false, true}) {
        SCOPED_TRACE(narrow ? "narrowest" : "default");
        if (narrow) narrow_panel();
        frame();
        const auto brief = in_brief_card(app->current_preset.brief());
        const auto press = in_brief_card("Press");
        const auto key = in_brief_card("F1");
        const auto rest = in_brief_card("for Hotkeys & Solver Reference");
        ASSERT_TRUE(brief && press && key && rest);
        EXPECT_GT(press->rect.Min.y, brief->rect.Max.y);
        // Left to right, on one line.
        EXPECT_LT(press->rect.Max.x, key->rect.Min.x);
        EXPECT_LT(key->rect.Max.x, rest->rect.Min.x);
        EXPECT_LE(rest->rect.Max.x, card_text_right() + 1.0f);
        // The same baseline: the feet of "P", "F" and "f".
        const float baseline = key->glyphs[0].rect.Max.y;
        EXPECT_NEAR(press->glyphs[0].rect.Max.y, baseline, 1.0f);
        EXPECT_NEAR(rest->glyphs[0].rect.Max.y, baseline, 1.0f);
        const ImU32 hint = IM_COL32(112, 130, 158, 255);
        EXPECT_EQ(press->color, hint);
        EXPECT_EQ(rest->color, hint);
        EXPECT_EQ(press->font, gui::font(gui::FontStyle::Regular, 10.5f));
        EXPECT_EQ(key->font, gui::font(gui::FontStyle::Mono, 10.5f));
        EXPECT_EQ(key->color, ui_theme::painter_color(ui_theme::ACCENT_AMBER));
    }
}

}  // namespace
}  // namespace quilm
