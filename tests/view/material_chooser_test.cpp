// The material chooser: its texts to the character (exact rounding of the
// two-decimal figures, shortest read-back form of the others), its groups,
// and the drop-down and stats card as drawn on a headless context with
// scripted pointer input: headings and swatches, the popup's height, hover
// texts, clicks on the chosen and on another row, and salts that keep two
// choosers apart.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "panels/material_chooser.hpp"
#include "view/fonts.hpp"
#include "view/headless_gui.hpp"
#include "view/ui_theme.hpp"

namespace quilm {
namespace {

ImU32 col(Rgba8 c) {
    return IM_COL32(c.r, c.g, c.b, c.a);
}

bool ends_with(const std::string& s, std::string_view end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

TEST(MaterialTexts, CardsAndHoverTextsReadExactly) {
    EXPECT_EQ(material_stats_text(MaterialId{mat::RHA}),
              "ρ₀=7.85 g/cm³ | c₀=4.57 km/s | K=163.94646 GPa | Y₀=1.15 | Spall=3.40 | Tm=1810K");
    EXPECT_EQ(material_hover_text(MaterialId{mat::PB}),
              "Soft Lead (Pb)\nρ₀=11.34 g/cm³ | c₀=2.05 km/s | Tm=600.6 K");
    // The melting point keeps its two decimals where it has them.
    EXPECT_TRUE(ends_with(material_stats_text(MaterialId{mat::ICE}), "| Tm=273.15K"));
    EXPECT_TRUE(ends_with(material_hover_text(MaterialId{mat::ICE}), "| Tm=273.15 K"));
    EXPECT_TRUE(ends_with(material_hover_text(MaterialId{mat::RHA}), "| Tm=1810 K"));
    // Every row prints: no material has a text with an exponent or a NaN.
    for (int id = 0; id < MATERIAL_COUNT; ++id) {
        const std::string card = material_stats_text(MaterialId{static_cast<std::uint8_t>(id)});
        EXPECT_EQ(card.find_first_of("en"), std::string::npos) << card;
        EXPECT_EQ(card.rfind("ρ₀=", 0), 0u) << card;
    }
}

TEST(MaterialTexts, NumbersInShortestAndFixedForm) {
    struct Case {
        float v;
        std::string_view shortest;
    };
    const Case cases[] = {
        {1810.0f, "1810"}, {273.15f, "273.15"},  {600.6f, "600.6"},
        {0.1f, "0.1"},     {1e9f, "1000000000"}, {163.94646f, "163.94646"},
        {0.0f, "0"},       {-2.5f, "-2.5"},      {3e-5f, "0.00003"},
    };
    for (const Case& c : cases) EXPECT_EQ(shortest_float_text(c.v), c.shortest) << c.v;
    // Two decimals of the float's exact value, not of its shortest text:
    // 1.005f is just below 1.005.
    EXPECT_EQ(fixed_float_text(1.005f, 2), "1.00");
    EXPECT_EQ(fixed_float_text(3.4f, 2), "3.40");
}

TEST(MaterialTexts, StatsLinesBreakOnlyBetweenItems) {
    const auto chars = [](std::string_view t) { return static_cast<float>(t.size()); };
    struct Case {
        float width;
        std::string_view want;
    };
    const Case cases[] = {
        {100, "a | bb | ccc"}, {12, "a | bb | ccc"},  {11, "a | bb |\nccc"},
        {8, "a | bb |\nccc"},  {7, "a |\nbb |\nccc"}, {1, "a |\nbb |\nccc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wrap_at_separators("a | bb | ccc", c.width, chars), c.want) << c.width;
    EXPECT_EQ(wrap_at_separators("", 10, chars), "");
}

TEST(MaterialTexts, GroupsInCategoryAndDisplayOrder) {
    const auto& groups = material_groups();
    const std::string_view headings[] = {"Metals", "Ceramics & Rock", "Polymers & NERA",
                                         "Explosives & Fuzes", "Gravity & Space"};
    const std::size_t sizes[] = {11, 10, 4, 7, 2};
    std::vector<std::uint8_t> listed;
    for (int g = 0; g < MATERIAL_CATEGORY_COUNT; ++g) {
        EXPECT_EQ(groups[g].heading, headings[g]);
        EXPECT_EQ(groups[g].ids.size(), sizes[g]) << headings[g];
        for (MaterialId id : groups[g].ids) {
            EXPECT_EQ(static_cast<int>(MATERIALS[id.value].category), g);
            listed.push_back(id.value);
        }
    }
    EXPECT_EQ(listed, std::vector<std::uint8_t>(MATERIAL_DISPLAY_ORDER.begin(),
                                                MATERIAL_DISPLAY_ORDER.end()));
    // Thermite burns but does not detonate, and still lists with the explosives.
    const auto& explosives = groups[3].ids;
    EXPECT_NE(std::find(explosives.begin(), explosives.end(), MaterialId{mat::THERM}),
              explosives.end());
    EXPECT_FALSE(MATERIALS[mat::THERM].detonable);
}

// Two choosers in a side panel, the first with a label and its stats card,
// the second with an empty label, driven frame by frame.
struct ChooserScreen {
    test::HeadlessGui gui{900, 700};
    ImVec2 mouse{-1.0f, -1.0f};
    bool down = false;
    MaterialId first{mat::RHA}, second{mat::PB};
    int first_true = 0, second_true = 0;

    ChooserScreen() {
        ui_theme::install_theme();
        ImGui::GetStyle().AntiAliasedFill = false;
    }

    void frame() {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = gui.frame_seconds;
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        gui.new_frame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 700));
        ImGui::Begin("side", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings);
        first_true += material_combo(std::make_tuple(std::make_pair("sel_target", 0), "box_mat"),
                                     "Material:", first);
        material_stats_card(first);
        second_true += material_combo(std::make_tuple("comp_l", 0), "", second);
        ImGui::End();
        gui.end_frame();
    }

    static std::optional<test::TextHit> find(std::string_view text) {
        return test::HeadlessGui::find_text(text);
    }

    // Hover, press and release over the first text that reads `text`.
    bool click(std::string_view text) {
        frame();
        const auto hit = find(text);
        if (!hit) return false;
        mouse = hit->rect.GetCenter();
        frame();
        down = true;
        frame();
        down = false;
        frame();
        frame();
        return true;
    }

    static ImGuiWindow* popup() {
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        return g.OpenPopupStack.empty() ? nullptr : g.OpenPopupStack.back().Window;
    }
    static int open_popups() { return ImGui::GetCurrentContext()->OpenPopupStack.Size; }

    // Scrolls the open popup down until `text` lies wholly inside it.
    std::optional<test::TextHit> scroll_to(std::string_view text) {
        for (int i = 0; i < 40; ++i) {
            frame();
            ImGuiWindow* w = popup();
            if (w == nullptr) return std::nullopt;
            const auto hit = find(text);
            if (hit && hit->rect.Min.y >= w->InnerRect.Min.y &&
                hit->rect.Max.y <= w->InnerRect.Max.y)
                return hit;
            ImGui::SetScrollY(w, w->Scroll.y + 40);
        }
        return std::nullopt;
    }
};

TEST(MaterialChooserGui, RowsHeadingsSwatchesAndHoverTexts) {
    ChooserScreen s;
    s.frame();
    // Closed: the short names in the bright text; the empty label still
    // takes its place (one item spacing) before the drop-down.
    const auto closed = ChooserScreen::find("RHA Steel");
    const auto label = ChooserScreen::find("Material:");
    const auto lead = ChooserScreen::find("Lead");
    ASSERT_TRUE(closed && label && lead);
    EXPECT_EQ(closed->color, col(ui_theme::TEXT_BRIGHT));
    EXPECT_EQ(label->color, col(ui_theme::TEXT_BODY));
    EXPECT_LT(label->rect.Max.x, closed->rect.Min.x);
    const ImGuiStyle& st = ImGui::GetStyle();
    EXPECT_NEAR(lead->rect.Min.x, st.WindowPadding.x + st.ItemSpacing.x + st.FramePadding.x, 2.0f);
    const auto card = ChooserScreen::find(material_stats_text(s.first));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->font, gui::font(gui::FontStyle::Mono, MATERIAL_STATS_SIZE));
    EXPECT_EQ(card->color, col(MATERIAL_STATS_COLOR));
    // Too wide for the panel, the card breaks between its items, never
    // inside one, and stays within the panel.
    const auto melt = ChooserScreen::find("Tm=1810K");
    ASSERT_TRUE(melt);
    EXPECT_GT(card->rect.GetHeight(), 1.5f * MATERIAL_STATS_SIZE);
    for (const test::DrawnGlyph& g : melt->glyphs)
        EXPECT_NEAR(g.rect.Max.y, melt->glyphs[0].rect.Max.y, 4.0f);
    EXPECT_LE(card->rect.Max.x, 400 - st.WindowPadding.x);
    EXPECT_EQ(ChooserScreen::open_popups(), 0);

    ASSERT_TRUE(s.click("RHA Steel"));
    ASSERT_EQ(ChooserScreen::open_popups(), 1);
    ImGuiWindow* pop = ChooserScreen::popup();
    EXPECT_EQ(pop->Size.y, ui_theme::COMBO_POPUP_MAX_HEIGHT);
    EXPECT_GT(pop->ScrollMax.y, 0.0f) << "34 rows do not fit in 280 points";

    const auto metals = ChooserScreen::find("Metals");
    ASSERT_TRUE(metals);
    EXPECT_EQ(metals->font, gui::font(gui::FontStyle::Regular, MATERIAL_HEADING_SIZE));
    EXPECT_EQ(metals->color, col(MATERIAL_HEADING_COLOR));
    // The chosen row in the selection's colour, the others bright; each
    // row's swatch is an 11-point square of its colour left of its name.
    const auto rha = ChooserScreen::find("RHA Armor Steel (MIL-12560)");
    const auto hha = ChooserScreen::find("High-Hardness Armor Steel (HHA)");
    ASSERT_TRUE(rha && hha);
    EXPECT_EQ(rha->color, col(ui_theme::ACCENT_SKY));
    EXPECT_EQ(hha->color, col(ui_theme::TEXT_BRIGHT));
    EXPECT_GT(rha->rect.Min.y, metals->rect.Max.y);
    EXPECT_GT(hha->rect.Min.y, rha->rect.Max.y);
    for (const auto& [row, id] : {std::pair{*rha, mat::RHA}, std::pair{*hha, mat::HHA}}) {
        const Rgb8 c = MATERIALS[id].color;
        ImRect box(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
        for (const ImDrawVert& v : pop->DrawList->VtxBuffer)
            if (v.col == IM_COL32(c.r, c.g, c.b, 255) && v.pos.y > row.rect.Min.y - 6 &&
                v.pos.y < row.rect.Max.y + 6)
                box.Add(v.pos);
        EXPECT_NEAR(box.GetWidth(), MATERIAL_SWATCH_SIZE, 0.01f) << int(id);
        EXPECT_NEAR(box.GetHeight(), MATERIAL_SWATCH_SIZE, 0.01f) << int(id);
        EXPECT_NEAR(box.GetCenter().y, row.rect.GetCenter().y, 3.0f) << int(id);
        EXPECT_NEAR(row.rect.Min.x - box.Max.x, st.ItemSpacing.x, 2.0f) << int(id);
    }

    // Hovering a row shows its summary.
    const auto soft_lead = s.scroll_to("Soft Lead (Pb)");
    ASSERT_TRUE(soft_lead);
    s.mouse = soft_lead->rect.GetCenter();
    s.frame();
    s.frame();
    EXPECT_TRUE(ChooserScreen::find(material_hover_text(MaterialId{mat::PB})));
    const auto ice = s.scroll_to("Crystalline Water Ice");
    ASSERT_TRUE(ice);
    s.mouse = ice->rect.GetCenter();
    s.frame();
    s.frame();
    EXPECT_TRUE(
        ChooserScreen::find("Crystalline Water Ice\nρ₀=0.92 g/cm³ | c₀=2.95 km/s | Tm=273.15 K"));

    // Further down: the explosives' heading above its first row; at the
    // end, the last explosive, then the last heading and its two rows.
    const auto explosives = s.scroll_to("Explosives & Fuzes");
    ASSERT_TRUE(explosives);
    const auto comp_b = ChooserScreen::find("Composition B (RDX/TNT High Explosive)");
    ASSERT_TRUE(comp_b);
    EXPECT_LT(explosives->rect.Max.y, comp_b->rect.Min.y);
    const auto repulsor = s.scroll_to("Repulsor Mass (Anti-Gravity Field)");
    ASSERT_TRUE(repulsor);
    const auto delay_fuze = ChooserScreen::find("Base Delay Fuze (Post-Pen Delay)");
    const auto gravity = ChooserScreen::find("Gravity & Space");
    const auto attractor = ChooserScreen::find("Attractor Core (High-Gravity Mass)");
    ASSERT_TRUE(delay_fuze && gravity && attractor);
    EXPECT_LT(delay_fuze->rect.Max.y, gravity->rect.Min.y);
    EXPECT_LT(gravity->rect.Max.y, attractor->rect.Min.y);
    EXPECT_LT(attractor->rect.Max.y, repulsor->rect.Min.y);
    EXPECT_EQ(ChooserScreen::popup()->Scroll.y, ChooserScreen::popup()->ScrollMax.y);
    EXPECT_EQ(s.first_true + s.second_true, 0) << "hovering and scrolling choose nothing";
}

TEST(MaterialChooserGui, ClickingTheChosenOrAnotherRowAndSaltsApart) {
    ChooserScreen s;
    // The chosen row: true once, the value as it was, the popup closed.
    ASSERT_TRUE(s.click("RHA Steel"));
    ASSERT_TRUE(s.click("RHA Armor Steel (MIL-12560)"));
    EXPECT_EQ(s.first_true, 1);
    EXPECT_EQ(s.first, MaterialId{mat::RHA});
    EXPECT_EQ(ChooserScreen::open_popups(), 0);

    // Another row: the value changes, and the closed drop-down and the
    // stats card follow it.
    ASSERT_TRUE(s.click("RHA Steel"));
    ASSERT_TRUE(s.click("High-Hardness Armor Steel (HHA)"));
    EXPECT_EQ(s.first_true, 2);
    EXPECT_EQ(s.first, MaterialId{mat::HHA});
    EXPECT_TRUE(ChooserScreen::find("HHA Steel"));
    EXPECT_TRUE(ChooserScreen::find(material_stats_text(MaterialId{mat::HHA})));
    EXPECT_FALSE(ChooserScreen::find(material_stats_text(MaterialId{mat::RHA})));

    // The second chooser opens its own popup and edits only its own value.
    EXPECT_EQ(s.second_true, 0);
    ASSERT_TRUE(s.click("Lead"));
    ASSERT_EQ(ChooserScreen::open_popups(), 1);
    ASSERT_TRUE(s.click("Tungsten Heavy Alloy (WHA)"));
    EXPECT_EQ(s.second, MaterialId{mat::WHA});
    EXPECT_EQ(s.first, MaterialId{mat::HHA});
    EXPECT_EQ(s.second_true, 1);
    EXPECT_EQ(s.first_true, 2);
}

}  // namespace
}  // namespace quilm
