// The triad as painted: what the painter receives, in what order, where the
// labels land, and that a camera at the pole still paints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/axis_triad.hpp"
#include "view/axis_triad_paint.hpp"
#include "view/fonts.hpp"
#include "view/headless_gui.hpp"

namespace quilm {
namespace {

constexpr float PI = 3.14159265358979f;

ImU32 rgb(int r, int g, int b) {
    return IM_COL32(r, g, b, 0);
}
const ImU32 X_RGB = rgb(248, 113, 113), Y_RGB = rgb(52, 211, 153), Z_RGB = rgb(56, 189, 248);

// Consecutive vertices of one colour (the anti-aliasing fringe shares the
// colour at alpha 0) form one run; the sequence of runs is the paint order.
struct ColourRun {
    ImU32 rgb = 0;
    unsigned max_alpha = 0;
    std::vector<ImDrawVert> verts;
    int glyph_verts = 0;    // vertices sampling the label's glyph
    ImVec2 glyph_centre{};  // centre of those vertices
    bool finite = true;
};

char label_of(ImU32 c) {
    return c == X_RGB ? 'X' : c == Y_RGB ? 'Y' : c == Z_RGB ? 'Z' : '\0';
}

// The label's glyph quad is recognised by its texture coordinates falling in
// that glyph's cell of the font atlas; lines and fills sample the white
// pixel or the baked line texture instead.
void find_glyph(ColourRun& run, const ImFont& font) {
    const char label = label_of(run.rgb);
    if (label == '\0') return;
    const ImFontGlyph* g = font.FindGlyphNoFallback(static_cast<ImWchar>(label));
    ASSERT_NE(g, nullptr);
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const ImDrawVert& v : run.verts) {
        if (v.uv.x < g->U0 || v.uv.x > g->U1 || v.uv.y < g->V0 || v.uv.y > g->V1) continue;
        x0 = std::min(x0, v.pos.x), x1 = std::max(x1, v.pos.x);
        y0 = std::min(y0, v.pos.y), y1 = std::max(y1, v.pos.y);
        ++run.glyph_verts;
    }
    run.glyph_centre = {0.5f * (x0 + x1), 0.5f * (y0 + y1)};
}

std::vector<ColourRun> paint(const Camera3D& camera, ImVec2 lo, ImVec2 hi) {
    test::HeadlessGui gui;
    gui.new_frame();
    ImDrawList& dl = *ImGui::GetBackgroundDrawList();
    const int before = dl.VtxBuffer.Size;
    render3d::draw_axis_triad_3d(dl, lo, hi, camera);
    std::vector<ColourRun> runs;
    for (int i = before; i < dl.VtxBuffer.Size; ++i) {
        const ImDrawVert& v = dl.VtxBuffer[i];
        const ImU32 c = v.col & ~IM_COL32_A_MASK;
        if (runs.empty() || runs.back().rgb != c) runs.push_back({c, 0, {}, 0, {}, true});
        ColourRun& r = runs.back();
        r.max_alpha = std::max(r.max_alpha, unsigned(v.col >> IM_COL32_A_SHIFT));
        r.finite = r.finite && std::isfinite(v.pos.x) && std::isfinite(v.pos.y);
        r.verts.push_back(v);
    }
    for (ColourRun& r : runs) find_glyph(r, *gui::font(gui::FontStyle::Mono, 9.5f));
    gui.end_frame();
    return runs;
}

TEST(AxisTriadPaint, DiscRimThenAxesFarToNear) {
    struct Case {
        float yaw, pitch;
    };
    for (const Case c :
         {Case{0, 0}, Case{2.8f, 0}, Case{1.4f, 0}, Case{0.6f, 0.3f}, Case{0, -1.5f}}) {
        const Camera3D camera{{0, 0, 0}, c.yaw, c.pitch, 50, 50};
        const std::vector<ColourRun> runs = paint(camera, {40, 30}, {1000, 600});
        ASSERT_EQ(runs.size(), 5u) << c.yaw << " " << c.pitch;
        EXPECT_EQ(runs[0].rgb, rgb(12, 17, 27));
        EXPECT_EQ(runs[0].max_alpha, 200u);  // unmultiplied fill alpha
        EXPECT_EQ(runs[1].rgb, rgb(52, 68, 96));
        EXPECT_EQ(runs[1].max_alpha, 255u);
        // The painter's order is the layout's order, and every axis run holds
        // its segment and then its label, centred where the layout puts it.
        const AxisTriad t = axis_triad_layout(camera, 40, 600);
        for (std::size_t k = 0; k < 3; ++k) {
            const ColourRun& run = runs[k + 2];
            const TriadAxis& a = t.axes[k];
            EXPECT_EQ(run.rgb, rgb(a.color.r, a.color.g, a.color.b));
            EXPECT_EQ(run.glyph_verts, 4) << a.label;
            EXPECT_NEAR(run.glyph_centre.x, a.text.x, 1.5f) << a.label;
            EXPECT_NEAR(run.glyph_centre.y, a.text.y, 1.5f) << a.label;
        }
    }
}

TEST(AxisTriadPaint, FacingTheStagingPlaneZCollapsesOnTop) {
    const std::vector<ColourRun> runs = paint({{0, 0, 0}, 0, 0, 50, 50}, {100, 50}, {900, 700});
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[2].rgb, X_RGB);
    EXPECT_EQ(runs[3].rgb, Y_RGB);
    EXPECT_EQ(runs[4].rgb, Z_RGB);
    const ImVec2 c(156, 632);
    // X points right, Y up; Z's label sits on the centre and its segment has
    // no length: nothing of it strays beyond the stroke width and the glyph.
    EXPECT_NEAR(runs[2].glyph_centre.x, c.x + 26, 1.5f);
    EXPECT_NEAR(runs[2].glyph_centre.y, c.y, 1.5f);
    EXPECT_NEAR(runs[3].glyph_centre.x, c.x, 1.5f);
    EXPECT_NEAR(runs[3].glyph_centre.y, c.y - 26, 1.5f);
    EXPECT_NEAR(runs[4].glyph_centre.x, c.x, 1.5f);
    EXPECT_NEAR(runs[4].glyph_centre.y, c.y, 1.5f);
    for (const ImDrawVert& v : runs[4].verts) {
        EXPECT_LE(std::fabs(v.pos.x - c.x), 7.0f);
        EXPECT_LE(std::fabs(v.pos.y - c.y), 7.0f);
    }
}

TEST(AxisTriadPaint, PoleCamerasStillPaint) {
    for (float pitch : {PI / 2, -PI / 2}) {
        const std::vector<ColourRun> runs =
            paint({{0, 0, 0}, 0.3f, pitch, 50, 50}, {0, 0}, {640, 400});
        ASSERT_EQ(runs.size(), 5u);
        for (const ColourRun& run : runs) EXPECT_TRUE(run.finite);
        for (std::size_t k = 2; k < 5; ++k) EXPECT_EQ(runs[k].glyph_verts, 4);
    }
}

}  // namespace
}  // namespace quilm
