// The editor's figures and texts against values worked out by hand: size
// and mass, the Gurney estimate (bare charge, cased charge, fuzes as case),
// the palette's text colour threshold, the three forms of the material
// description and the canvas information bar.
#include <gtest/gtest.h>

#include <cmath>

#include "editor/editor_readouts.hpp"
#include "editor_util.hpp"

namespace quilm {
namespace {

TEST(DesignStats, EmptyDesignsReadFourByFourAndRowsUseTheRowPitch) {
    const PixelBlueprint empty = PixelBlueprint::new_empty("", 40, 40);
    EXPECT_EQ(stats_text(design_stats(empty, 0.35f)), "Blueprint: 0 pts | 4.0 × 4.0 cm | 0 g/cm");
    EXPECT_FALSE(gurney_estimate(empty, 0.35f));

    // A column of 100 cells, 2 wide, of RHA at 0.35 cm: 0.7 × 30.3 cm, and
    // 200 cells of 7.85 g/cm³ × 0.35 × 0.35 × 0.866 cm² = 166.6 g/cm.
    PixelBlueprint tall = PixelBlueprint::new_empty("", 16, 120);
    for (int y = 10; y < 110; ++y) {
        tall.set(3, y, MaterialId{mat::RHA});
        tall.set(4, y, MaterialId{mat::RHA});
    }
    const DesignStats s = design_stats(tall, 0.35f);
    EXPECT_EQ(s.cells, 200u);
    EXPECT_EQ(stats_text(s), "Blueprint: 200 pts | 0.7 × 30.3 cm | 167 g/cm");
    EXPECT_NEAR(s.mass_g_per_cm, 166.56f, 0.01f);
    // The information bar's rounder 0.866 reads the same height for 100 rows.
    const PixelBlueprint hundred = PixelBlueprint::new_empty("", 20, 100);
    EXPECT_NE(info_bar_text(hundred, std::nullopt, 0.35f).find("(7.0×30.3 cm)"), std::string::npos);
}

TEST(Gurney, BareAndCasedChargesWithFuzesCountedAsCase) {
    const float a = 0.35f * ROW_PITCH * 0.35f;
    const double g = 0.798 * 10 / 2.85;  // Comp-B: 7.98 km/s / 2.85

    PixelBlueprint bare = PixelBlueprint::new_empty("", 8, 8);
    bare.set(2, 2, MaterialId{mat::COMPB});
    const std::optional<GurneyEstimate> b = gurney_estimate(bare, 0.35f);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->ratio, 99.0f);
    EXPECT_NEAR(b->velocity_kms, 1.4 * g, 1e-5);
    EXPECT_EQ(gurney_text(*b),
              "Warhead HE: 0 g/cm | Case: 0 g/cm (C/M 99.00) | V_Gurney ~ 3.92 km/s");

    // Two Comp-B cells in six RHA cells: C/M = 2 × 1.72 / (6 × 7.85).
    PixelBlueprint cased = bare;
    cased.set(3, 2, MaterialId{mat::COMPB});
    for (int x = 1; x <= 6; ++x) cased.set(x, 4, MaterialId{mat::RHA});
    const std::optional<GurneyEstimate> c = gurney_estimate(cased, 0.35f);
    ASSERT_TRUE(c);
    const double cm = (2 * 1.72) / (6 * 7.85);
    EXPECT_NEAR(c->ratio, cm, 1e-5);
    EXPECT_NEAR(c->velocity_kms, std::sqrt(g * g / (1 / cm + 0.5)), 1e-5);
    EXPECT_NEAR(c->charge_g_per_cm, 2 * 1.72 * a, 1e-5);

    // A fuze adds to the case and never to the charge; fuzes alone are no
    // charge at all.
    PixelBlueprint fuzed = cased;
    fuzed.set(0, 0, MaterialId{mat::FUZE});
    fuzed.set(0, 1, MaterialId{mat::DFUZE});
    const std::optional<GurneyEstimate> f = gurney_estimate(fuzed, 0.35f);
    ASSERT_TRUE(f);
    EXPECT_NEAR(f->charge_g_per_cm, c->charge_g_per_cm, 1e-6);
    EXPECT_NEAR(f->case_g_per_cm, c->case_g_per_cm + (1.35f + 5.8f) * a, 1e-5);
    PixelBlueprint only_fuzes = PixelBlueprint::new_empty("", 8, 8);
    only_fuzes.set(1, 1, MaterialId{mat::FUZE});
    EXPECT_FALSE(gurney_estimate(only_fuzes, 0.35f));
}

TEST(Palette, DarkTextFromAWeightedBrightnessOf851) {
    EXPECT_EQ(palette_text_color({255, 100, 41}), PALETTE_TEXT_DARK);   // 2R + 3G + B = 851
    EXPECT_EQ(palette_text_color({255, 100, 40}), PALETTE_TEXT_LIGHT);  // 850
    EXPECT_EQ(palette_text_color({255, 255, 255}), PALETTE_TEXT_DARK);
    EXPECT_EQ(palette_text_color({0, 0, 0}), PALETTE_TEXT_LIGHT);
}

TEST(Palette, TheThreeFormsOfTheMaterialDescription) {
    struct Case {
        std::uint8_t id;
        std::string text;
        float size;
        Rgba8 color;
    };
    const Case cases[] = {
        {mat::ATTR,
         "Attractor Core (High-Gravity Mass) | ρ₀=12.00 | Grav=+3.5× (Attract) | K=867 GPa | "
         "Y₀=4.50 GPa",
         9.8f,
         {95, 215, 255, 255}},
        {mat::REPL,
         "Repulsor Mass (Anti-Gravity Field) | ρ₀=12.00 | Grav=-3.5× (Repel vs matter) | K=867 "
         "GPa | Y₀=4.50 GPa",
         9.8f,
         {225, 130, 255, 255}},
        {mat::COMPB,
         "💥 Composition B (RDX/TNT High Explosive) | ρ₀=1.72 | D_CJ=7.98 km/s | P_init=3.00 GPa "
         "| Delay=0.0 µs",
         10.0f,
         {255, 195, 105, 255}},
        // K = 7.85 × 0.457², ν = (3K - 2.1) / 6K = 0.2865, G = 2.1 / 2.573.
        {mat::RHA,
         "RHA Steel | ρ₀=7.85 | Z₀=35.9 MRayl | G=82 GPa (ν=0.29) | Y₀=1.15 GPa | Spall=3.40 GPa",
         9.8f,
         {165, 185, 210, 255}},
    };
    for (const Case& c : cases) {
        const MaterialDescription d = material_description(MaterialId{c.id});
        EXPECT_EQ(d.text, c.text);
        EXPECT_EQ(d.size, c.size) << c.text;
        EXPECT_EQ(d.color, c.color) << c.text;
    }
}

TEST(InfoBar, NamesTheCellUnderThePointerOrTheGrid) {
    PixelBlueprint bp = PixelBlueprint::new_empty("", 96, 48);
    bp.set(3, 4, MaterialId{mat::RHA});
    EXPECT_EQ(info_bar_text(bp, GridCell{3, 4}, 0.35f),
              "Cell (3, 4)  |  RHA Armor Steel (MIL-12560)  |  1 cell = 0.35 cm  |  Ctrl+Z Undo / "
              "Ctrl+Y Redo");
    EXPECT_EQ(info_bar_text(bp, GridCell{0, 0}, 0.21f),
              "Cell (0, 0)  |  Empty Air / Standoff Cavity  |  1 cell = 0.21 cm  |  Ctrl+Z Undo / "
              "Ctrl+Y Redo");
    EXPECT_EQ(info_bar_text(bp, std::nullopt, 0.46f),
              "Grid 96×48 (44.2×19.1 cm)  |  Scroll: Zoom  |  Middle-Drag: Pan  |  Right-Click: "
              "Erase");
}

}  // namespace
}  // namespace quilm
