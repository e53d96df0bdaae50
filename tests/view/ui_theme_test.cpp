// The theme and the shared widgets as painted: style values, the glass
// panel's four shapes and their geometry, the pill's stroke, the keycap
// that never wraps and the card's frame and spacing.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "view/fonts.hpp"
#include "view/headless_gui.hpp"
#include "view/ui_theme.hpp"

namespace quilm {
namespace {

using namespace ui_theme;

// Expected colours are packed the way the draw list stores them in its vertices, so comparisons
// are exact integer matches.
ImU32 col(Rgba8 c) {
    return IM_COL32(c.r, c.g, c.b, c.a);
}
// Style colours are floats; converting both sides to 8 bits per channel makes EXPECT_EQ usable
// without a tolerance.
ImU32 col4(const ImVec4& v) {
    return ImGui::ColorConvertFloat4ToU32(v);
}

TEST(Theme, StudioValuesOverTheDarkStyleKeepingTheRest) {
    test::HeadlessGui gui;
    ImGuiStyle& style = ImGui::GetStyle();
    // Whatever was set before: colours go back to the dark base, the other
    // settings of the current style stay.
    style.Colors[ImGuiCol_TextDisabled] = ImVec4(1, 0, 0, 1);
    // A value other than the ImGui default of (0, 0): had install_theme replaced the whole style,
    // the 3 would be lost.
    style.TouchExtraPadding = ImVec2(3, 3);
    install_theme();
    // A separate style supplies the reference colours. Passing its address keeps StyleColorsDark
    // from writing to the current style, which is the one under test.
    ImGuiStyle dark;
    ImGui::StyleColorsDark(&dark);
    EXPECT_EQ(col4(style.Colors[ImGuiCol_TextDisabled]), col4(dark.Colors[ImGuiCol_TextDisabled]));
    EXPECT_EQ(style.TouchExtraPadding.x, 3.0f);

    struct ColourCase {
        ImGuiCol slot;
        Rgba8 want;
    };
    // Slots that share a value are still listed one by one, since the theme has to set each of
    // them; the slot number is streamed below to tell which one failed.
    const ColourCase colours[] = {
        {ImGuiCol_WindowBg, {16, 21, 32, 255}},      {ImGuiCol_Border, {52, 68, 96, 255}},
        {ImGuiCol_PopupBg, {16, 21, 32, 255}},       {ImGuiCol_TableRowBgAlt, {19, 25, 37, 255}},
        {ImGuiCol_FrameBg, {24, 32, 47, 255}},       {ImGuiCol_FrameBgHovered, {33, 44, 65, 255}},
        {ImGuiCol_FrameBgActive, {41, 56, 82, 255}}, {ImGuiCol_Button, {20, 27, 40, 255}},
        {ImGuiCol_ButtonHovered, {33, 44, 65, 255}}, {ImGuiCol_ButtonActive, {41, 56, 82, 255}},
        {ImGuiCol_Header, {26, 74, 112, 255}},       {ImGuiCol_TextSelectedBg, {26, 74, 112, 255}},
        {ImGuiCol_Text, {168, 184, 208, 255}},       {ImGuiCol_TitleBgActive, {16, 21, 32, 255}},
    };
    for (const ColourCase& c : colours)
        EXPECT_EQ(col4(style.Colors[c.slot]), col(c.want)) << c.slot;

    struct SizeCase {
        const char* what;
        float got, want;
    };
    // The array copies the style's values as it is built, so it has to come after install_theme.
    // The sizes are small whole numbers, which floats hold exactly, hence EXPECT_EQ.
    const SizeCase sizes[] = {
        {"window border", style.WindowBorderSize, 1},
        {"window radius", style.WindowRounding, 10},
        {"popup radius", style.PopupRounding, 8},
        {"widget radius", style.FrameRounding, 6},
        {"item spacing x", style.ItemSpacing.x, 7},
        {"item spacing y", style.ItemSpacing.y, 6},
        {"button padding x", style.FramePadding.x, 9},
        {"button padding y", style.FramePadding.y, 5},
        {"window margin x", style.WindowPadding.x, 12},
        {"window margin y", style.WindowPadding.y, 12},
        {"indent", style.IndentSpacing, 14},
        {"scroll bar", style.ScrollbarSize, 6},
        {"handle length", style.GrabMinSize, 22},
    };
    for (const SizeCase& c : sizes) EXPECT_EQ(c.got, c.want) << c.what;
}

// Consecutive vertices of one colour form a shape; anti-aliasing is off in
// these tests so every vertex is on the shape's true outline.
struct Shape {
    // The bounds start inverted, so the first vertex sets both min and max without a special case.
    ImU32 color = 0;
    ImVec2 min{1e9f, 1e9f}, max{-1e9f, -1e9f};
    std::vector<ImVec2> points;
};

// Splits the vertices from index `from` on into runs of equal colour, in paint order. Colours A A
// B A give three shapes, not two; two neighbouring shapes of one colour would merge into one. An
// anti-aliased edge adds vertices of another alpha, which would break a shape into many runs.
std::vector<Shape> shapes_of(const ImDrawList& dl, int from) {
    std::vector<Shape> out;
    for (int i = from; i < dl.VtxBuffer.Size; ++i) {
        const ImDrawVert& v = dl.VtxBuffer[i];
        if (out.empty() || out.back().color != v.col)
            out.push_back({v.col, {1e9f, 1e9f}, {-1e9f, -1e9f}, {}});
        // Taken only after the push_back above, which may move the vector's elements.
        Shape& s = out.back();
        s.min = ImMin(s.min, v.pos);
        s.max = ImMax(s.max, v.pos);
        s.points.push_back(v.pos);
    }
    return out;
}

struct Painted {
    std::vector<Shape> shapes;
};

// Paints one panel on the foreground list of its own GUI and returns the vertices as copies,
// because `gui` and its draw lists end with this function.
Painted paint_glass(ImVec2 min, ImVec2 max, Rgba8 border, std::uint8_t r) {
    test::HeadlessGui gui;
    // Both switches are set before new_frame: ImGui hands the style's anti-aliasing flags to its
    // draw lists when a frame begins, so a later change would not reach this frame.
    ImGui::GetStyle().AntiAliasedFill = false;
    ImGui::GetStyle().AntiAliasedLines = false;
    gui.new_frame();
    ImDrawList& dl = *ImGui::GetForegroundDrawList();
    // Vertices already in the list are skipped, so shape 0 is the first one the panel itself
    // paints.
    const int from = dl.VtxBuffer.Size;
    draw_glass_panel(dl, min, max, border, r);
    Painted p{shapes_of(dl, from)};
    gui.end_frame();
    return p;
}

// The vertex order is the paint order, so the indices 0 to 3 check the layering as well as the
// geometry. The count is asserted first because the references below index the vector.
TEST(GlassPanel, ShadowBodyBorderHighlightInThatOrder) {
    const Painted p = paint_glass({100, 50}, {300, 150}, BORDER, 10);
    ASSERT_EQ(p.shapes.size(), 4u);
    const Shape &shadow = p.shapes[0], &body = p.shapes[1], &border = p.shapes[2],
                &line = p.shapes[3];
    EXPECT_EQ(shadow.color, IM_COL32(0, 0, 0, 95));
    // The shadow equals the panel grown by 2 on every side and moved down by 3: x runs from 100 -
    // 2 to 300 + 2, y from 50 - 2 + 3 = 51 to 150 + 2 + 3 = 155.
    EXPECT_EQ(shadow.min.x, 98.0f);
    EXPECT_EQ(shadow.min.y, 51.0f);
    EXPECT_EQ(shadow.max.x, 302.0f);
    EXPECT_EQ(shadow.max.y, 155.0f);
    EXPECT_EQ(body.color, IM_COL32(12, 17, 27, 232));
    EXPECT_EQ(body.min.x, 100.0f);
    EXPECT_EQ(body.max.y, 150.0f);
    // The stroke lies in the point just outside the rectangle's edge.
    EXPECT_EQ(border.color, col(BORDER));
    EXPECT_NEAR(border.min.x, 99.0f, 0.02f);
    EXPECT_NEAR(border.min.y, 49.0f, 0.02f);
    EXPECT_NEAR(border.max.x, 301.0f, 0.02f);
    EXPECT_NEAR(border.max.y, 151.0f, 0.02f);
    // Along the straight edges no stroke vertex may lie inside the rectangle. At the corners the
    // arc of radius 10 cuts across the inside, so vertices within 12 points of both edges are let
    // through.
    for (const ImVec2 q : border.points) {
        const bool inside = q.x > 100.0f && q.x < 300.0f && q.y > 50.0f && q.y < 150.0f;
        const bool near_corner = (q.x < 112 || q.x > 288) && (q.y < 62 || q.y > 138);
        EXPECT_TRUE(!inside || near_corner) << q.x << "," << q.y;
    }
    EXPECT_EQ(line.color, IM_COL32(255, 255, 255, 26));
    // The highlight is inset by the corner radius at both ends: 100 + 10 and 300 - 10.
    EXPECT_EQ(line.min.x, 110.0f);
    EXPECT_EQ(line.max.x, 290.0f);
    // The line is a thin quad, so its position is the middle of its vertical extent: half a point
    // below the top edge at 50.
    EXPECT_NEAR(0.5f * (line.min.y + line.max.y), 50.5f, 1e-4f);
}

// The inset is the radius but at least 6, and the line appears only when the width exceeds twice
// the inset plus 8. For radius 0 the limit is 2 * 6 + 8 = 20, so 20 gives none and 21 gives a line
// from 6 to 21 - 6 = 15.
TEST(GlassPanel, HighlightOnlyPastTheInsets) {
    struct Case {
        float width;
        std::uint8_t radius;
        bool line;
        float from, to;  // line ends relative to the left edge
    };
    const Case cases[] = {
        {24, 8, false, 0, 0},     {25, 8, true, 8, 17},  // 24 does not exceed 2 * 8 + 8
        {20, 0, false, 0, 0},     {21, 0, true, 6, 15},  // radius 0 still insets by 6
        {200, 12, true, 12, 188},
    };
    for (const Case& c : cases) {
        const Painted p = paint_glass({10, 10}, {10 + c.width, 40}, BORDER, c.radius);
        // Asserted rather than expected, since shapes[3] exists only when the highlight was
        // painted.
        ASSERT_EQ(p.shapes.size(), c.line ? 4u : 3u) << c.width;
        if (!c.line) continue;
        EXPECT_EQ(p.shapes[3].min.x, 10 + c.from) << c.width;
        EXPECT_EQ(p.shapes[3].max.x, 10 + c.to) << c.width;
    }
}

TEST(GlassPanel, ShadowCornersAreRoundedEvenAtRadiusZero) {
    // A square-cornered rectangle is four points; radius 2 needs arcs.
    const Painted square = paint_glass({10, 10}, {110, 60}, BORDER, 0);
    EXPECT_GT(square.shapes[0].points.size(), 4u);
    // The body from the same call stays a plain four-point rectangle, so the extra points above
    // belong to the shadow's own rounding and not to the radius passed in.
    EXPECT_EQ(square.shapes[1].points.size(), 4u);
}

// The colour comes in premultiplied, while ImGui blends with straight alpha. Dividing by alpha
// gives 115 * 255 / 115 = 255 per channel; passing 115 on unchanged would darken the border a
// second time.
TEST(GlassPanel, PremultipliedBorderReachesThePainterUnmultiplied) {
    const Painted p = paint_glass({10, 10}, {110, 60}, {115, 115, 115, 115}, 8);
    EXPECT_EQ(p.shapes[2].color, IM_COL32(255, 255, 255, 115));
}

TEST(Pill, StrokeIsTheTextColourAtFortyFivePercent) {
    struct Case {
        Rgba8 text, want;
    };
    // The factor applies to alpha as well as to the colour channels: 255 * 0.45 = 114.75 rounds to
    // 115. In the last row green goes from 100 to 50 by premultiplying, then 22.5 rounds up to 23,
    // and alpha 57.6 to 58.
    const Case cases[] = {
        {{255, 255, 255, 255}, {115, 115, 115, 115}},
        {ACCENT_RED, {112, 51, 51, 115}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{200, 100, 0, 128}, {45, 23, 0, 58}},  // premultiplied first: (100, 50, 0, 128)
    };
    // The int cast makes the message print a number; an 8-bit channel would be streamed as a
    // character.
    for (const Case& c : cases) EXPECT_EQ(pill_stroke(c.text), c.want) << int(c.text.r);
}

// Draws `body` inside a plain window at (0, 0) of the given width and
// returns the window's draw list after the frame.
template <class Body>
void in_window(test::HeadlessGui& gui, float width, Body&& body) {
    gui.new_frame();
    // Position and size apply to the next Begin, so both calls have to precede it.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, 600));
    // Without a title bar or scroll bar the content starts right at the window margin, which the
    // card tests count on for their coordinates.
    ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
    body();
    ImGui::End();
    gui.end_frame();
}

TEST(Pill, FrameHugsItsMonospaceText) {
    test::HeadlessGui gui;
    install_theme();
    // Only the filled shape is measured here, so only fills need exact outlines.
    ImGui::GetStyle().AntiAliasedFill = false;
    in_window(gui, 400, [] { pill_badge("🔴 REC", ACCENT_RED, {40, 10, 10, 255}); });
    const auto hit = test::HeadlessGui::find_text("🔴 REC");
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->font, gui::font(gui::FontStyle::Mono, 10.0f));
    // Glyph 0 is the emoji; the text colour is read from a glyph after it.
    EXPECT_EQ(hit->glyphs[1].color, col(ACCENT_RED));
    ImGuiWindow* w = ImGui::FindWindowByName("host");
    const std::vector<Shape> shapes = shapes_of(*w->DrawList, 0);
    // The fill colour given to the badge above is used for nothing else in the window, so it picks
    // out the pill's background.
    const auto fill = std::find_if(shapes.begin(), shapes.end(), [](const Shape& s) {
        return s.color == IM_COL32(40, 10, 10, 255);
    });
    ASSERT_NE(fill, shapes.end());
    // 8 points of margin left of the text, 2 above the line.
    EXPECT_NEAR(hit->rect.Min.x - fill->min.x, 8.0f, 1.5f);
    // The line height plus the 2 points above it and 2 below.
    EXPECT_NEAR(fill->max.y - fill->min.y, gui::font(gui::FontStyle::Mono, 10.0f)->FontSize + 4,
                0.5f);
}

// A width limit of 60 is in force while the badge is drawn; the text has to come out wider than
// that and on a single line.
TEST(Keycap, LongKeysWidenTheCapAndNeverWrap) {
    test::HeadlessGui gui;
    install_theme();
    in_window(gui, 400, [] {
        // A named object, so the limit lasts until the end of the lambda and covers the badge
        // call.
        const WidthLimit narrow(60);
        keycap_badge("Ctrl + Shift + Alt + Delete");
    });
    const auto hit = test::HeadlessGui::find_text("Ctrl + Shift + Alt + Delete");
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->font, gui::font(gui::FontStyle::Mono, 10.5f));
    EXPECT_EQ(hit->glyphs[0].color, col(ACCENT_AMBER));
    EXPECT_GT(hit->rect.GetWidth(), 60.0f);
    const float baseline = hit->glyphs.front().rect.Max.y;
    // The bottoms of the glyphs differ slightly by their shape, which the 4 points allow for. A
    // second line would lie about a whole 10.5-point line lower and fail.
    for (const test::DrawnGlyph& g : hit->glyphs) EXPECT_NEAR(g.rect.Max.y, baseline, 4.0f);
}

TEST(Card, FrameSpansTheColumnWithHeaderAndSpacing) {
    test::HeadlessGui gui;
    install_theme();
    ImGui::GetStyle().AntiAliasedFill = false;
    ImGui::GetStyle().AntiAliasedLines = false;
    // Filled in by the lambda, because the cursor and the available width can be asked for only
    // while the window is open.
    float top = 0, after = 0, avail = 0;
    in_window(gui, 400, [&] {
        top = ImGui::GetCursorScreenPos().y;
        avail = ImGui::GetContentRegionAvail().x;
        // An empty body leaves just the card's own margins, header and spacing in its height.
        studio_card("EMPTY CARD", ACCENT_VIOLET, [] {});
        ImGui::TextUnformatted("next");
        after = ImGui::GetItemRectMin().y;
    });
    ImGuiWindow* w = ImGui::FindWindowByName("host");
    const std::vector<Shape> shapes = shapes_of(*w->DrawList, 0);
    const auto card = std::find_if(shapes.begin(), shapes.end(),
                                   [](const Shape& s) { return s.color == col(CARD_FILL); });
    ASSERT_NE(card, shapes.end());
    EXPECT_EQ(card->min.x, 12.0f);
    // The card takes the whole content width: 400 less the two window margins of 12, which is 376.
    EXPECT_EQ(card->max.x - card->min.x, avail);
    EXPECT_EQ(card->min.y, top);
    // Margins 7 + 7, the header row, its spacing and the 2 points after it.
    const float header = ImGui::GetFrameHeight();
    EXPECT_EQ(card->max.y - card->min.y, 7 + header + 6 + 2 + 7);
    // Below the card: the item spacing and 4 points more.
    EXPECT_EQ(after - card->max.y, 6 + 4);
    // The header: a 3 x 12 accent bar, the title in the 11-point body font.
    const auto bar = std::find_if(shapes.begin(), shapes.end(),
                                  [](const Shape& s) { return s.color == col(ACCENT_VIOLET); });
    ASSERT_NE(bar, shapes.end());
    EXPECT_EQ(bar->max.x - bar->min.x, 3.0f);
    EXPECT_EQ(bar->max.y - bar->min.y, 12.0f);
    // The bar starts at the card's inner side margin of 10.
    EXPECT_EQ(bar->min.x, card->min.x + 10);
    const auto title = test::HeadlessGui::find_text("EMPTY CARD");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->font, gui::font(gui::FontStyle::Regular, 11.0f));
    EXPECT_EQ(title->color, col(TEXT_BRIGHT));
    // 7 is the theme's horizontal item spacing. The tolerance covers the blank space a glyph may
    // have on its left.
    EXPECT_NEAR(title->rect.Min.x, bar->max.x + 7, 1.5f);
}

// The text column is what two pairs of margins leave of the window: 260 - 2 * 12 - 2 * 10 = 216
// points, too narrow for the paragraph.
TEST(Card, BodyTextWrapsInsideTheFrame) {
    test::HeadlessGui gui;
    install_theme();
    const char* text = "a long paragraph that cannot fit on one line of a narrow card so it wraps";
    in_window(gui, 260, [&] {
        studio_card("CARD", ACCENT_SKY,
                    [&] { label(text, gui::FontStyle::Regular, 11.5f, TEXT_BODY, Wrap::Yes); });
    });
    // The paragraph is looked up as one string although it is painted over several lines, and its
    // rectangle covers all of them.
    const auto hit = test::HeadlessGui::find_text(text);
    ASSERT_TRUE(hit);
    EXPECT_GT(hit->rect.GetHeight(), 1.5f * 11.5f);  // more than one line
    // Window margin 12, card margin 10: nothing crosses x = 260 - 12 - 10.
    EXPECT_LE(hit->rect.Max.x, 238.0f);
    // The text begins at 12 + 10 = 22; one point is allowed for the first glyph's shape.
    EXPECT_GE(hit->rect.Min.x, 22.0f - 1);
}

}  // namespace
}  // namespace quilm
