// The colour bar: which channels have one, the ramp's step colours, the
// panel's place, and where the title, ramp and ticks land when painted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "view/colorbar.hpp"
#include "view/fonts.hpp"
#include "view/headless_gui.hpp"

namespace quilm::analysis {
namespace {

ImU32 opaque(int r, int g, int b) {
    return IM_COL32(r, g, b, 255);
}

// The bounding box of the vertices painted in exactly colour `col` from
// vertex `from` on.
ImRect vertices_of(const ImDrawList& dl, ImU32 col, int from = 0) {
    ImRect box(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (int i = from; i < dl.VtxBuffer.Size; ++i) {
        if (dl.VtxBuffer[i].col == col) box.Add(dl.VtxBuffer[i].pos);
    }
    return box;
}

TEST(Colorbar, ChannelsWithoutALegendPaintNothing) {
    test::HeadlessGui gui;
    gui.new_frame();
    ImDrawList& dl = *ImGui::GetBackgroundDrawList();
    for (const std::uint8_t channel : {0, 3, 7, 8, 255}) {
        EXPECT_FALSE(colorbar_row(channel)) << int(channel);
        const int vertices = dl.VtxBuffer.Size, indices = dl.IdxBuffer.Size;
        draw_quantitative_colorbar(dl, channel, 50, 1000);
        EXPECT_EQ(dl.VtxBuffer.Size, vertices) << int(channel);
        EXPECT_EQ(dl.IdxBuffer.Size, indices) << int(channel);
    }
    gui.end_frame();
}

TEST(Colorbar, StepColoursSampleTheRampAtEachStepsCentre) {
    struct Case {
        std::uint8_t channel;  // picks the gradient
        int step;
        Rgba8 want;
    };
    const Case cases[] = {
        // A, t = 0.0625: a sixteenth of the way from stop 0 to stop 1.
        {1, 0, {241, 36, 142, 255}},
        // A, t = 2.0625: blue 235.625 truncates, it does not round.
        {1, 16, {25, 154, 235, 255}},
        // A, t = 3.9375: close to stop 4.
        {1, 31, {245, 250, 197, 255}},
        // B (temperature shares it with plastic strain), t = 3.9375.
        {5, 31, {254, 249, 213, 255}},
        {2, 31, {254, 249, 213, 255}},
        // C (von Mises shares it with speed), t = 0.0625.
        {6, 0, {35, 53, 128, 255}},
        {4, 0, {35, 53, 128, 255}},
    };
    for (const Case& c : cases) {
        const auto row = colorbar_row(c.channel);
        ASSERT_TRUE(row);
        const Rgba8 got = colorbar_step_color(*row->gradient, c.step);
        EXPECT_EQ(got, c.want) << "channel " << int(c.channel) << " step " << c.step << ": "
                               << int(got.r) << "," << int(got.g) << "," << int(got.b);
    }
}

TEST(Colorbar, PanelSitsInTheTopRightCorner) {
    const ColorbarPanel p = colorbar_panel(50, 1000);
    EXPECT_EQ(p.min.x, 770.0f);
    EXPECT_EQ(p.max.x, 986.0f);
    EXPECT_EQ(p.min.y, 62.0f);
    EXPECT_EQ(p.max.y, 110.0f);
}

TEST(Colorbar, TitleRampAndTicksAsPainted) {
    test::HeadlessGui gui;
    gui.new_frame();
    ImDrawList& dl = *ImGui::GetBackgroundDrawList();
    const int from = dl.VtxBuffer.Size;
    draw_quantitative_colorbar(dl, 1, 50, 1000);
    gui.end_frame();

    // Panel 770..986 x 62..110: ramp 780..976, 6.125 points a step.
    const float x0 = 780, x1 = 976, step = 6.125f;
    for (int i = 0; i < COLORBAR_STEPS; ++i) {
        const Rgba8 c = colorbar_step_color(*colorbar_row(1)->gradient, i);
        const ImRect r = vertices_of(dl, opaque(c.r, c.g, c.b), from);
        EXPECT_FLOAT_EQ(r.Min.x, x0 + i * step) << i;
        EXPECT_FLOAT_EQ(r.Max.x, x0 + (i + 1) * step + 0.5f) << i;
        EXPECT_FLOAT_EQ(r.Min.y, 79.0f) << i;
        EXPECT_FLOAT_EQ(r.Max.y, 89.0f) << i;
    }

    struct Text {
        const char* text;
        float size;
        ImU32 color;
        // Where the ink must lie: the anchored edge or centre, and the
        // vertical centre.
        enum { Left, Centre, Right } anchor;
        float x, y;
    };
    const ImU32 title = opaque(185, 215, 245), tick = opaque(175, 195, 220);
    const Text texts[] = {
        {"SHOCK / SPALL P", 9.8f, title, Text::Centre, 878, 70},
        {"-3.2 GPa", 9.2f, tick, Text::Left, x0, 97},
        {"0 GPa", 9.2f, tick, Text::Centre, 878, 97},
        {"+38+ GPa", 9.2f, tick, Text::Right, x1, 97},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.text);
        const auto hit = test::HeadlessGui::find_text(t.text);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->font, gui::font(gui::FontStyle::Mono, t.size));
        EXPECT_FLOAT_EQ(hit->font->FontSize, t.size);
        EXPECT_EQ(hit->color, t.color);
        // Ink sits within a point and a half of its text box's edges.
        const float x = t.anchor == Text::Left    ? hit->rect.Min.x
                        : t.anchor == Text::Right ? hit->rect.Max.x
                                                  : hit->rect.GetCenter().x;
        EXPECT_NEAR(x, t.x, 1.5f);
        EXPECT_NEAR(hit->rect.GetCenter().y, t.y, 2.0f);
    }
}

}  // namespace
}  // namespace quilm::analysis
