// The scenario library window driven through the application's frame update
// in the headless context: the cards each filter lists, two to a row with
// one frame height per row, the loaded preset's outline and button, filter
// clicks that act in their own frame and outlive the window, loading and
// reloading from a card, and cards that keep their text inside them when
// the window narrows.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <map>
#include <string>
#include <vector>

#include "panels/library_window.hpp"
#include "scene/temp_home.hpp"
#include "shell/shell.hpp"
#include "view/fonts.hpp"
#include "view/headless_gui.hpp"
#include "view/ui_theme.hpp"

namespace quilm {
namespace {

ImU32 col(Rgba8 c) {
    return IM_COL32(c.r, c.g, c.b, c.a);
}

// Bounding boxes of the runs of consecutive shape vertices (not glyphs) in
// `c`, with or without the alpha of their anti-aliased fringe: one per
// filled shape or stroke painted in that colour.
std::vector<ImRect> shapes_in(const ImDrawList& dl, Rgba8 c) {
    const ImU32 solid = col(c), fringe = solid & ~IM_COL32_A_MASK;
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    std::vector<ImRect> out;
    int run = 0;
    ImRect box;
    const auto close = [&] {
        if (run >= 8) out.push_back(box);
        run = 0;
    };
    for (const ImDrawVert& v : dl.VtxBuffer) {
        const bool shape = v.uv.x == white.x && v.uv.y == white.y;
        if (!shape || (v.col != solid && v.col != fringe)) {
            close();
            continue;
        }
        if (run++ == 0) box = ImRect(v.pos, v.pos);
        box.Add(v.pos);
    }
    close();
    return out;
}

std::vector<ScenarioPreset> listed(ScenarioCategory c) {
    std::vector<ScenarioPreset> out;
    for (const ScenarioPreset p : ScenarioPreset::ALL)
        if (listed_under(p, c)) out.push_back(p);
    return out;
}

class LibraryWindow : public testing::TempHome {
  protected:
    void SetUp() override {
        TempHome::SetUp();
        gui = std::make_unique<test::HeadlessGui>(1520, 920);
        app = create_app(test::test_services(clock));
    }
    void frame() {
        gui->frame(*app, clock, in);
        in.pointer_events.clear();
    }
    void open() {
        app->library_open = true;
        frame();
        frame();
    }
    void click(ImVec2 at) {
        const glm::vec2 p{at.x, at.y};
        in.pointer = p;
        in.pointer_events = {{PointerButton::Primary, true, p}};
        frame();
        in.pointer_events = {{PointerButton::Primary, false, p}};
        frame();
        in.pointer = glm::vec2{1, 1};  // off the window, so nothing stays hovered
    }
    static ImGuiWindow* window() {
        return ImGui::FindWindowByName(gui::gui_text(LIBRARY_TITLE).c_str());
    }
    static ImGuiWindow* list() {
        for (ImGuiWindow* c : window()->DC.ChildWindows) return c;
        return nullptr;
    }
    // The cards' frames in drawing order.
    static std::vector<ImRect> cards() { return shapes_in(*list()->DrawList, ui_theme::CARD_FILL); }
    // Text in the filter row, above the list.
    static std::optional<test::TextHit> find_filter(std::string_view text) {
        const ImGuiWindow* w = window();
        return test::HeadlessGui::find_text(
            text, ImRect(w->Pos.x, w->Pos.y, w->Pos.x + w->Size.x, list()->Pos.y));
    }
    // Text inside a card that the list shows whole.
    static std::optional<test::TextHit> find_in(std::string_view text, const ImRect& card) {
        return test::HeadlessGui::find_text(text, card);
    }
    // The frames' anti-aliased fringe reaches half a point past them, give
    // or take the error of the processor's approximate reciprocal square
    // root the toolkit computes it with (it differs between processors).
    static constexpr float FRINGE = 0.5f + 0.01f;
    static bool shown_whole(const ImRect& card) {
        ImRect clip = list()->InnerClipRect;
        clip.Expand(FRINGE);
        return clip.Contains(card);
    }

    test::ManualClock clock;
    std::unique_ptr<test::HeadlessGui> gui;
    std::unique_ptr<QuillmereApp> app;
    FrameInput in;
};

TEST_F(LibraryWindow, EachFilterListsItsCardsTwoToARowWithTheLoadedOneOutlined) {
    struct Case {
        ScenarioCategory filter;
        std::size_t cards;
    };
    const Case cases[] = {{ScenarioCategory::All, 19},
                          {ScenarioCategory::ArmorShapedCharges, 6},
                          {ScenarioCategory::NavalBunkerStructural, 5},
                          {ScenarioCategory::PlanetaryOrbital, 7}};
    ASSERT_EQ(app->current_preset, ScenarioPreset::EmptySpace);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter.label());
        app->library_category = c.filter;
        open();
        const std::vector<ScenarioPreset> presets = listed(c.filter);
        ASSERT_EQ(presets.size(), c.cards);
        const std::vector<ImRect> frames = cards();
        ASSERT_EQ(frames.size(), c.cards);
        const float column = (list()->WorkRect.GetWidth() - 7) / 2;
        for (std::size_t k = 0; k < frames.size(); ++k) {
            const ImRect& f = frames[k];
            const ImRect& first_of_row = frames[k - k % 2];
            // Rows of two: the same top and height, left then right.
            EXPECT_NEAR(f.Min.y, first_of_row.Min.y, 0.01f) << k;
            EXPECT_NEAR(f.GetHeight(), first_of_row.GetHeight(), 0.01f) << k;
            EXPECT_NEAR(f.GetWidth(), column, 1.5f) << k;
            EXPECT_NEAR(f.Min.x, frames[k % 2].Min.x, 0.01f) << k;
            if (k % 2 == 1) {
                EXPECT_NEAR(f.Min.x - frames[k - 1].Max.x, 7.0f, 2 * FRINGE) << k;
            }
            if (k >= 2) {
                EXPECT_NEAR(f.Min.y - frames[k - 2].Max.y, 12.0f, 2 * FRINGE) << k;
            }
            // A card fully on screen holds its own preset's texts.
            if (!shown_whole(f)) continue;
            const ScenarioPreset p = presets[k];
            const auto title = find_in(p.label(), f);
            const auto brief = find_in(p.brief(), f);
            const auto pill = find_in(p.category().label(), f);
            ASSERT_TRUE(title && brief && pill) << p.label();
            EXPECT_EQ(title->font, gui::font(gui::FontStyle::Regular, 13.0f));
            EXPECT_EQ(title->color, col(ui_theme::TEXT_BRIGHT));
            EXPECT_EQ(brief->font, gui::font(gui::FontStyle::Regular, 11.0f));
            EXPECT_EQ(brief->color, col(ui_theme::TEXT_BODY));
            EXPECT_EQ(pill->font, gui::font(gui::FontStyle::Mono, 10.0f));
            EXPECT_EQ(pill->color, col(category_colors(p.category()).accent));
            EXPECT_LT(pill->rect.Max.y, title->rect.Min.y);
            EXPECT_LT(title->rect.Max.y, brief->rect.Min.y);
        }
        // The last row of an odd list holds one card, in the left column.
        if (c.cards % 2 == 1) {
            EXPECT_NEAR(frames.back().Min.x, frames.front().Min.x, 0.01f);
        }
        // Only the empty scene is loaded, and it is listed only under All,
        // last.
        const std::vector<ImRect> outlined = shapes_in(*list()->DrawList, ui_theme::ACCENT_SKY);
        if (c.filter == ScenarioCategory::All) {
            EXPECT_EQ(presets.back(), ScenarioPreset::EmptySpace);
            ASSERT_EQ(outlined.size(), 1u);
            EXPECT_NEAR(outlined[0].Min.y, frames.back().Min.y, 1.0f);
            EXPECT_NEAR(outlined[0].Max.y, frames.back().Max.y, 1.0f);
            ImGui::SetScrollY(list(), list()->ScrollMax.y);
            frame();
            frame();
            const ImRect last = cards().back();
            ASSERT_TRUE(shown_whole(last));
            EXPECT_TRUE(find_in("13. Empty Continuum Space", last));
            const auto loaded = find_in(LIBRARY_LOADED_LABEL, last);
            ASSERT_TRUE(loaded);
            EXPECT_EQ(loaded->color, col({10, 22, 16, 255}));
            const auto pill = find_in("All Scenarios", last);
            ASSERT_TRUE(pill);
            EXPECT_EQ(pill->color, col(ui_theme::ACCENT_VIOLET));
            EXPECT_FALSE(find_in(LIBRARY_LOAD_LABEL, last));
            ImGui::SetScrollY(list(), 0);
        } else {
            EXPECT_TRUE(outlined.empty());
            EXPECT_FALSE(test::HeadlessGui::find_text(LIBRARY_LOADED_LABEL));
        }
        app->library_open = false;
        frame();
    }
}

TEST_F(LibraryWindow, AFilterActsInTheFrameOfItsClickAndOutlivesTheWindow) {
    open();
    ASSERT_EQ(cards().size(), 19u);
    const auto all = find_filter("All Scenarios");
    ASSERT_TRUE(all);
    EXPECT_EQ(all->color, col({255, 255, 255, 255}));
    const auto armor = find_filter("Armor & Shaped Charges");
    ASSERT_TRUE(armor);
    EXPECT_EQ(armor->color, col(ui_theme::TEXT_BODY));
    EXPECT_EQ(armor->font, gui::font(gui::FontStyle::Regular, 11.5f));

    // The release frame that sets the filter already lists its cards and
    // draws the buttons after it unselected.
    click(armor->rect.GetCenter());
    EXPECT_EQ(app->library_category, ScenarioCategory::ArmorShapedCharges);
    EXPECT_EQ(cards().size(), 6u);
    EXPECT_EQ(find_filter("Planetary & Orbital")->color, col(ui_theme::TEXT_BODY));
    frame();
    EXPECT_EQ(find_filter("Armor & Shaped Charges")->color, col({255, 255, 255, 255}));
    EXPECT_EQ(find_filter("All Scenarios")->color, col(ui_theme::TEXT_BODY));

    app->library_open = false;
    frame();
    EXPECT_FALSE(test::HeadlessGui::find_text("Armor & Shaped Charges"));
    open();
    EXPECT_EQ(app->library_category, ScenarioCategory::ArmorShapedCharges);
    EXPECT_EQ(cards().size(), 6u);
    EXPECT_EQ(find_filter("Armor & Shaped Charges")->color, col({255, 255, 255, 255}));
}

TEST_F(LibraryWindow, ACardsButtonLoadsItsPresetOrReloadsTheLoadedOneAndClosesTheWindow) {
    const ScenarioPreset heat = ScenarioPreset::HeatVsRhaArmor;
    struct Case {
        const char* what;
        bool loaded_before;  // HEAT already loaded, then edited
        std::string_view button;
    };
    const Case cases[] = {{"load", false, LIBRARY_LOAD_LABEL},
                          {"reload after an edit", true, LIBRARY_LOADED_LABEL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.loaded_before) {
            app->load_preset(heat);
            app->scene.targets.erase(app->scene.targets.begin());
            app->rebuild_staging_world();
            ASSERT_NE(app->scene, preset_to_scene(heat));
        }
        open();
        // HEAT's card is the first; its button answers to the id a driver
        // would name from the window, the preset and the label.
        const ImRect card = cards().front();
        const auto button = find_in(c.button, card);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->font, gui::font(gui::FontStyle::Regular, 11.0f));
        EXPECT_GT(button->rect.Min.x, card.GetCenter().x);
        in.pointer = glm::vec2{button->rect.GetCenter().x, button->rect.GetCenter().y};
        frame();
        frame();
        const int value = heat.value;
        const ImGuiID id = ImHashStr(gui::gui_text(c.button).c_str(), 0,
                                     ImHashData(&value, sizeof value, window()->ID));
        EXPECT_EQ(ImGui::GetCurrentContext()->HoveredId, id);
        click(button->rect.GetCenter());
        EXPECT_EQ(app->current_preset, heat);
        EXPECT_FALSE(app->library_open);
        EXPECT_EQ(app->scene, preset_to_scene(heat));
        frame();
        EXPECT_FALSE(test::HeadlessGui::find_text(heat.brief()));
    }
}

TEST_F(LibraryWindow, CardsKeepTheirTextInsideThemAsTheWindowNarrowsOrWidens) {
    struct Case {
        float asked, width;
        bool button_beside_pill;  // else below it, still on the right
    };
    const Case cases[] = {{1000, 880, true}, {560, 560, true}, {460, 460, false}};
    app->library_category = ScenarioCategory::NavalBunkerStructural;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        open();
        ImGui::SetWindowSize(window(), ImVec2(c.asked, 560));
        frame();
        frame();
        EXPECT_EQ(window()->Size.x, c.width);
        EXPECT_LE(list()->Size.x, 840.0f);
        const std::vector<ImRect> frames = cards();
        ASSERT_EQ(frames.size(), 5u);
        const float column = (list()->WorkRect.GetWidth() - 7) / 2;
        const std::vector<ScenarioPreset> presets = listed(app->library_category);
        int checked = 0;
        for (std::size_t k = 0; k < frames.size(); ++k) {
            const ImRect& f = frames[k];
            EXPECT_LE(f.GetWidth(), column + 1) << k;
            if (!shown_whole(f)) continue;
            ++checked;
            const ScenarioPreset p = presets[k];
            const auto pill = find_in(p.category().label(), f);
            const auto button = find_in(LIBRARY_LOAD_LABEL, f);
            const auto title = find_in(p.label(), f);
            const auto brief = find_in(p.brief(), f);
            ASSERT_TRUE(pill && button && title && brief) << p.label();
            // The pill at the left margin, the button at the right one.
            EXPECT_NEAR(pill->rect.Min.x, f.Min.x + 12 + 8, 2.0f);
            EXPECT_NEAR(button->rect.Max.x, f.Max.x - 12 - 9, 2.5f);
            if (c.button_beside_pill) {
                EXPECT_LT(pill->rect.Max.x, button->rect.Min.x);
                EXPECT_NEAR(pill->rect.GetCenter().y, button->rect.GetCenter().y, 2.0f);
            } else {
                EXPECT_GT(button->rect.Min.y, pill->rect.Max.y);
            }
            if (c.width < 800) {
                // The title and the brief wrap onto more than one line.
                EXPECT_GT(title->rect.GetHeight(), 1.5f * 13.0f);
                EXPECT_GT(brief->rect.GetHeight(), 1.5f * 11.0f);
            }
            EXPECT_LE(brief->rect.Max.x, f.Max.x - 12 + 1);
        }
        EXPECT_GE(checked, 2);
        app->library_open = false;
        frame();
    }
}

TEST_F(LibraryWindow, PaintsEveryShapeWithTheFontAtlasAsItsTexture) {
    // A renderer gives the atlas a texture of its own; the headless one
    // has none, so one is made up here. A shape painted without it would
    // come out black on screen.
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    const ImTextureID saved = atlas.TexID;
    atlas.TexID = reinterpret_cast<ImTextureID>(std::intptr_t{1});
    open();
    for (const ImGuiWindow* w : {window(), list()}) {
        for (const ImDrawCmd& cmd : w->DrawList->CmdBuffer) {
            if (cmd.ElemCount > 0) {
                EXPECT_EQ(cmd.TextureId, atlas.TexID) << w->Name;
            }
        }
    }
    app->library_open = false;
    frame();
    atlas.TexID = saved;
}

}  // namespace
}  // namespace quilm
