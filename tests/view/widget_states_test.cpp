// The widgets' interaction states as painted, with a scripted pointer: the
// outline of an idle, hovered and pressed button (stroke width, colour and
// how far it grows past the widget), the open combo box, the slider's
// trailing fill up to the toolkit's own handle, the shadow outside a popup
// and the scroll bar fading in with the pointer.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "view/headless_gui.hpp"
#include "view/ui_theme.hpp"

namespace quilm {
namespace {

using namespace ui_theme;

ImU32 col(Rgba8 c) {
    return IM_COL32(c.r, c.g, c.b, c.a);
}

struct Pointer {
    ImVec2 pos{-100, -100};
    bool down = false;
};

// A context with the theme and no anti-aliasing, so every vertex lies on a
// shape's true outline; each frame draws `body` in a plain window at
// (20, 20).
class Widgets : public testing::Test {
  protected:
    void SetUp() override {
        install_theme();
        ImGui::GetStyle().AntiAliasedFill = false;
        ImGui::GetStyle().AntiAliasedLines = false;
    }

    template <class Body>
    void frame(const Pointer& p, Body&& body, bool end = true) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = p.pos;
        io.MouseDown[0] = p.down;
        gui.new_frame();
        ImGui::SetNextWindowPos(ImVec2(20, 20));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
        body();
        ImGui::End();
        if (end) gui.end_frame();
    }
    static const ImDrawList& host() { return *ImGui::FindWindowByName("host")->DrawList; }

    test::HeadlessGui gui;
};

// The vertices of one colour in a draw list.
std::vector<ImVec2> points_of(const ImDrawList& dl, ImU32 color) {
    std::vector<ImVec2> out;
    for (const ImDrawVert& v : dl.VtxBuffer)
        if (v.col == color) out.push_back(v.pos);
    return out;
}

struct Box {
    ImVec2 min{1e9f, 1e9f}, max{-1e9f, -1e9f};
};
Box bounds(const std::vector<ImVec2>& pts) {
    Box b;
    for (const ImVec2 p : pts) {
        b.min = ImMin(b.min, p);
        b.max = ImMax(b.max, p);
    }
    return b;
}

// A rectangle outline's stroke, read off its left side: how wide it is,
// and how far its centre line lies outside the rectangle's edge beyond the
// half point the painter insets a stroke by. The painter strokes a path
// segment by segment, four vertices each; the left side is the tall,
// narrow one left of the middle.
struct Stroke {
    float width = 0, expansion = 0;
};
std::optional<Stroke> left_stroke(const std::vector<ImVec2>& pts, const ImRect& rect) {
    for (std::size_t q = 0; q + 4 <= pts.size(); q += 4) {
        const Box b = bounds({pts.begin() + q, pts.begin() + q + 4});
        if (b.max.x - b.min.x > 2 || b.max.y - b.min.y < rect.GetHeight() / 3) continue;
        if (b.max.x > rect.GetCenter().x) continue;
        const float centre = 0.5f * (b.min.x + b.max.x);
        return Stroke{b.max.x - b.min.x, rect.Min.x + 0.5f - centre};
    }
    return std::nullopt;
}

TEST_F(Widgets, AButtonIsOutlinedByItsStateAndGrowsWhileHoveredOrPressed) {
    ImRect rect;
    const auto draw = [&] {
        ImGui::SetCursorScreenPos(ImVec2(60, 60));
        button("Fire", ImVec2(120, 30));
        rect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    };
    struct Case {
        const char* what;
        Pointer pointer;
        Rgba8 stroke;
        float width, expansion;
        ImU32 text;
    };
    const Case cases[] = {
        {"idle", {{300, 250}, false}, CARD_STROKE, 1.0f, 0.0f, col(TEXT_BODY)},
        {"hovered", {{120, 75}, false}, ACCENT_SKY, 1.0f, 0.5f, IM_COL32_WHITE},
        {"pressed", {{120, 75}, true}, ACCENT_SKY, 1.3f, 1.0f, IM_COL32_WHITE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The hover is known from the second frame, the white text (set
        // before the button is drawn) from the third.
        for (int k = 0; k < 3; ++k) frame(c.pointer, draw);
        const std::vector<ImVec2> pts = points_of(host(), col(c.stroke));
        const auto s = left_stroke(pts, rect);
        ASSERT_TRUE(s);
        EXPECT_NEAR(s->width, c.width, 0.02f);
        EXPECT_NEAR(s->expansion, c.expansion, 0.02f);
        // Around the whole rectangle, grown on every side alike.
        const Box b = bounds(pts);
        const float reach = c.expansion - 0.5f + c.width / 2;
        EXPECT_NEAR(b.min.x, rect.Min.x - reach, 0.02f);
        EXPECT_NEAR(b.min.y, rect.Min.y - reach, 0.02f);
        EXPECT_NEAR(b.max.x, rect.Max.x + reach, 0.02f);
        EXPECT_NEAR(b.max.y, rect.Max.y + reach, 0.02f);
        const auto label = test::HeadlessGui::find_text("Fire");
        ASSERT_TRUE(label);
        EXPECT_EQ(label->color, c.text);
        // Only the state's own outline: no idle stroke under a sky one.
        if (c.stroke != CARD_STROKE) {
            EXPECT_TRUE(points_of(host(), col(CARD_STROKE)).empty());
        }
        frame({}, [] {});  // let go
    }
}

TEST_F(Widgets, ASelectableLabelIsOutlinedOnlyWhilePointedAt) {
    ImRect rect;
    const auto draw = [&] {
        ImGui::SetCursorScreenPos(ImVec2(60, 60));
        selectable("Tab", false, 0, ImVec2(80, 20));
        rect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    };
    for (int k = 0; k < 2; ++k) frame({{300, 250}, false}, draw);
    EXPECT_TRUE(points_of(host(), col(CARD_STROKE)).empty());
    EXPECT_TRUE(points_of(host(), col(ACCENT_SKY)).empty());
    for (int k = 0; k < 2; ++k) frame({{100, 70}, false}, draw);
    const auto s = left_stroke(points_of(host(), col(ACCENT_SKY)), rect);
    ASSERT_TRUE(s);
    EXPECT_NEAR(s->width, 1.0f, 0.02f);
    EXPECT_NEAR(s->expansion, 0.5f, 0.02f);
}

TEST_F(Widgets, AnOpenComboBoxShowsTheOpenFillAndASkyOutline) {
    ImRect rect;
    const auto draw = [&] {
        ImGui::SetCursorScreenPos(ImVec2(60, 60));
        ImGui::SetNextItemWidth(160);
        if (begin_combo("##pick", "Copper")) {
            ImGui::Selectable("Copper");
            ImGui::Selectable("Gold");
            ImGui::EndCombo();
        }
        rect = ImRect(ImVec2(60, 60), ImVec2(220, 60 + ImGui::GetFrameHeight()));
    };
    frame({{300, 250}, false}, draw);
    frame({{300, 250}, false}, draw);
    EXPECT_TRUE(points_of(host(), col(state_look(WidgetState::Open).fill)).empty());
    // Closed and idle: the idle stroke.
    EXPECT_TRUE(left_stroke(points_of(host(), col(CARD_STROKE)), rect));
    frame({{100, 70}, false}, draw);
    frame({{100, 70}, true}, draw);
    frame({{100, 70}, false}, draw);
    frame({{300, 250}, false}, draw);
    ASSERT_TRUE(ImGui::FindWindowByName("##Combo_00") != nullptr);
    EXPECT_TRUE(ImGui::FindWindowByName("##Combo_00")->Active);
    const Box fill = bounds(points_of(host(), col(state_look(WidgetState::Open).fill)));
    EXPECT_NEAR(fill.min.x, rect.Min.x, 0.02f);
    EXPECT_NEAR(fill.max.x, rect.Max.x, 0.02f);
    EXPECT_NEAR(fill.max.y, rect.Max.y, 0.02f);
    const auto s = left_stroke(points_of(host(), col(ACCENT_SKY)), rect);
    ASSERT_TRUE(s);
    EXPECT_NEAR(s->width, 1.1f, 0.02f);
    EXPECT_NEAR(s->expansion, 0.0f, 0.02f);
    const auto preview = test::HeadlessGui::find_text("Copper", rect);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->color, IM_COL32_WHITE);
}

// A combo box's list and a floating window, each shown, then unused for
// longer than the toolkit keeps an idle window's buffers: the toolkit
// empties such a window's ID stack, so reading its scroll bar's id before
// it is begun again failed the toolkit's assertion and ended the program.
// Both come back, and their bars fade as before.
TEST_F(Widgets, ListsAndWindowsUnusedForAMinuteOpenAgain) {
    ImGui::GetIO().ConfigMemoryCompactTimer = 1.0f;
    bool list_open = false;
    bool window_shown = true;
    const auto draw = [&] {
        ImGui::SetCursorScreenPos(ImVec2(60, 60));
        ImGui::SetNextItemWidth(160);
        list_open = begin_combo("##pick", "Copper");
        if (list_open) {
            for (int k = 0; k < 30; ++k) ImGui::Selectable(k % 2 ? "Copper" : "Gold");
            ImGui::EndCombo();
        }
        if (window_shown) {
            bool open = true;
            if (begin_floating_window("Notes", ImVec2(200, 120), 300, &open)) {
                for (int k = 0; k < 30; ++k) ImGui::Text("line %d", k);
            }
            ImGui::End();
        }
    };
    const auto idle_for = [&](float seconds) {
        gui.frame_seconds = seconds;
        ImGui::GetIO().DeltaTime = seconds;
        frame({{300, 250}, false}, draw);
        gui.frame_seconds = 1.0f / 60.0f;
        ImGui::GetIO().DeltaTime = gui.frame_seconds;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Open the list with a click and close it with another outside.
        window_shown = true;
        frame({{100, 70}, false}, draw);
        frame({{100, 70}, true}, draw);
        frame({{100, 70}, false}, draw);
        frame({{100, 70}, false}, draw);
        ASSERT_TRUE(list_open);
        frame({{380, 290}, true}, draw);
        frame({{380, 290}, false}, draw);
        ASSERT_FALSE(list_open);
        window_shown = false;
        // Two idle frames: the first passes the timer, the second compacts.
        idle_for(2.0f);
        idle_for(2.0f);
        frame({{300, 250}, false}, draw);
        ASSERT_EQ(ImGui::FindWindowByName("##Combo_00")->IDStack.Size, 0)
            << "the toolkit no longer compacts an idle list; this test lost its point";
    }
    // Once more, with the pointer over the reopened list.
    window_shown = true;
    frame({{100, 70}, false}, draw);
    frame({{100, 70}, true}, draw);
    frame({{100, 70}, false}, draw);
    for (int k = 0; k < 3; ++k) frame({{100, 120}, false}, draw);
    ASSERT_TRUE(list_open);
    const ImGuiWindow* list = ImGui::FindWindowByName("##Combo_00");
    ASSERT_TRUE(list->ScrollbarY);
    int trough = 0;
    for (const ImDrawVert& v : list->DrawList->VtxBuffer) {
        if ((v.col & 0x00ffffffu) == (col(EXTREME_FILL) & 0x00ffffffu))
            trough = std::max(trough, static_cast<int>(v.col >> IM_COL32_A_SHIFT));
    }
    EXPECT_EQ(trough, 102);
}

// The toolkit's inline checks are compiled into our code in every build
// type, so a misuse stops at the misuse.
TEST(ToolkitChecks, AreOnInOurCode) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(
        {
            ImVector<unsigned> empty;
            (void)empty.back();
        },
        "GUI toolkit check failed: Size > 0");
}

// The handle as the toolkit paints it (the only shape in its colour).
Box handle_of(const ImDrawList& dl) {
    return bounds(points_of(dl, ImGui::GetColorU32(ImGuiCol_SliderGrab)));
}

TEST_F(Widgets, ASliderFillsItsRailFromTheMinimumToTheHandle) {
    struct Case {
        const char* what;
        bool integer;
        float value;  // of 0 to 10 (float) or 0 to 4 (integer)
    };
    const Case cases[] = {
        {"float at the minimum", false, 0.0f},  {"float a quarter in", false, 2.5f},
        {"float at the maximum", false, 10.0f}, {"integer at the minimum", true, 0},
        {"integer, one-value handle", true, 3}, {"below the range", false, -4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float f = c.value;
        int i = static_cast<int>(c.value);
        ImRect rail;
        const auto draw = [&] {
            ImGui::SetCursorScreenPos(ImVec2(40, 60));
            ImGui::SetNextItemWidth(SLIDER_WIDTH);
            if (c.integer)
                slider_int("##n", &i, 0, 4, "%d");
            else
                slider_float("##x", &f, 0.0f, 10.0f, "%.1f");
            rail = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        };
        frame({{300, 250}, false}, draw);
        const std::vector<ImVec2> fill = points_of(host(), col(SELECTION_FILL));
        const Box handle = handle_of(host());
        ASSERT_LT(handle.min.x, handle.max.x);
        if (c.value <= 0) {
            EXPECT_TRUE(fill.empty());
            continue;
        }
        ASSERT_FALSE(fill.empty());
        const Box b = bounds(fill);
        EXPECT_NEAR(b.min.x, rail.Min.x, 0.02f);
        EXPECT_NEAR(b.max.x, 0.5f * (handle.min.x + handle.max.x), 0.02f);
        EXPECT_NEAR(b.min.y, rail.Min.y, 0.02f);
        EXPECT_NEAR(b.max.y, rail.Max.y, 0.02f);
        // Under the handle: painted before it.
        // Channels share one vertex buffer: the painting order is the
        // order of the indices.
        const auto first = [&](ImU32 colour) {
            const ImDrawList& dl = host();
            for (const ImDrawCmd& cmd : dl.CmdBuffer) {
                for (unsigned k = 0; k < cmd.ElemCount; ++k) {
                    const unsigned at = cmd.IdxOffset + k;
                    if (dl.VtxBuffer[dl.IdxBuffer[at] + cmd.VtxOffset].col == colour) return at;
                }
            }
            return 0xffffffffu;
        };
        EXPECT_LT(first(col(SELECTION_FILL)), first(ImGui::GetColorU32(ImGuiCol_SliderGrab)));
    }
}

TEST_F(Widgets, ASliderRailTakesTheStateFillAndOutline) {
    float f = 5;
    ImRect rail;
    const auto draw = [&] {
        ImGui::SetCursorScreenPos(ImVec2(40, 60));
        ImGui::SetNextItemWidth(SLIDER_WIDTH);
        slider_float("##x", &f, 0.0f, 10.0f, "%.1f");
        rail = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    };
    frame({{300, 250}, false}, draw);
    EXPECT_FALSE(points_of(host(), col(state_look(WidgetState::Inactive).fill)).empty());
    EXPECT_TRUE(left_stroke(points_of(host(), col(CARD_STROKE)), rail));
    frame({{60, 70}, false}, draw);
    frame({{60, 70}, false}, draw);
    EXPECT_FALSE(points_of(host(), col(state_look(WidgetState::Hovered).fill)).empty());
    const auto s = left_stroke(points_of(host(), col(ACCENT_SKY)), rail);
    ASSERT_TRUE(s);
    EXPECT_NEAR(s->expansion, 0.5f, 0.02f);
}

// The shadow's layers are clipped to bands around the popup: every command
// of the shadow's colour is drawn only outside the popup's rectangle.
struct ShadowReach {
    int commands = 0;
    bool outside = true;
    Box clip;
};
ShadowReach shadow_reach(const ImGuiWindow& w) {
    const ImDrawList& dl = *w.DrawList;
    const ImRect rect = w.Rect();
    ShadowReach r;
    for (const ImDrawCmd& cmd : dl.CmdBuffer) {
        bool shadow = cmd.ElemCount > 0;
        for (unsigned k = 0; k < cmd.ElemCount && shadow; ++k) {
            const ImDrawVert& v = dl.VtxBuffer[dl.IdxBuffer[cmd.IdxOffset + k] + cmd.VtxOffset];
            shadow = (v.col & IM_COL32(255, 255, 255, 0)) == 0 && (v.col >> IM_COL32_A_SHIFT) > 0 &&
                     (v.col >> IM_COL32_A_SHIFT) < 130;
        }
        if (!shadow) continue;
        ++r.commands;
        const ImRect clip(cmd.ClipRect.x, cmd.ClipRect.y, cmd.ClipRect.z, cmd.ClipRect.w);
        ImRect inner = rect;
        inner.Expand(-0.5f);
        if (clip.Overlaps(inner)) r.outside = false;
        r.clip.min = ImMin(r.clip.min, clip.Min);
        r.clip.max = ImMax(r.clip.max, clip.Max);
    }
    return r;
}

TEST_F(Widgets, PopupsCastTheirShadowOutsideTheirRectangle) {
    bool open_list = false;
    const auto draw = [&] {
        ImGui::SetCursorScreenPos(ImVec2(60, 60));
        ImGui::Button("hover me");
        tooltip("a hover text");
        ImGui::SetCursorScreenPos(ImVec2(60, 160));
        ImGui::SetNextItemWidth(160);
        if (open_list) ImGui::OpenPopup("##list");
        if (ImGui::BeginPopup("##list")) {
            ImGui::TextUnformatted("menu entry");
            ImGui::EndPopup();
        }
    };
    frame({{300, 250}, false}, draw);
    open_list = true;
    frame({{300, 250}, false}, draw);
    frame({{300, 250}, false}, draw, false);
    draw_popup_shadows();
    gui.end_frame();
    int popups = 0;
    for (const ImGuiWindow* w : GImGui->Windows) {
        if (!w->Active || (w->Flags & (ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_Popup)) == 0)
            continue;
        ++popups;
        SCOPED_TRACE(w->Name);
        const ShadowReach r = shadow_reach(*w);
        EXPECT_GT(r.commands, 0);
        EXPECT_TRUE(r.outside);
        // Offset 6 down, blurred over 18: 9 points beyond on the sides,
        // 3 above and 15 below.
        const ImRect rect = w->Rect();
        EXPECT_NEAR(r.clip.min.x, rect.Min.x - 9, 0.02f);
        EXPECT_NEAR(r.clip.max.x, rect.Max.x + 9, 0.02f);
        EXPECT_NEAR(r.clip.min.y, rect.Min.y - 3, 0.02f);
        EXPECT_NEAR(r.clip.max.y, rect.Max.y + 15, 0.02f);
    }
    EXPECT_EQ(popups, 2);  // the hover text and the menu
    // The hover text is rounded as a popup.
    EXPECT_EQ(ImGui::FindWindowByName("##Tooltip_00")->WindowRounding, 8.0f);
}

TEST_F(Widgets, AScrollBarFadesInWithThePointerOverItsAreaAndItsBar) {
    const auto draw = [] {
        ImGui::SetCursorScreenPos(ImVec2(40, 40));
        {
            const ScrollFade fade = ScrollFade::child("list");
            ImGui::BeginChild("list", ImVec2(200, 120));
            fade.note();
        }
        for (int k = 0; k < 40; ++k) ImGui::Text("row %d", k);
        ImGui::EndChild();
    };
    // The bar lies along the child's right edge, 6 points wide.
    struct Case {
        const char* what;
        ImVec2 pointer;
        int trough_alpha, handle_alpha;
    };
    const Case cases[] = {
        {"pointer elsewhere", {380, 280}, 0, 0},
        {"over the area", {100, 100}, 102, 153},
        {"over the bar", {237, 60}, 179, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int k = 0; k < 3; ++k) frame({c.pointer, false}, draw);
        const ImGuiWindow* list = nullptr;
        for (ImGuiWindow* w : GImGui->Windows)
            if ((w->Flags & ImGuiWindowFlags_ChildWindow) && w->Active) list = w;
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(list->ScrollbarY);
        const auto alpha_of = [&](Rgba8 rgb) {
            int a = 0;
            // The toolkit paints a child's scroll bar with its parent.
            for (const ImDrawVert& v : host().VtxBuffer) {
                if ((v.col & 0x00ffffffu) == (col(rgb) & 0x00ffffffu))
                    a = std::max(a, static_cast<int>(v.col >> IM_COL32_A_SHIFT));
            }
            return a;
        };
        EXPECT_EQ(alpha_of(EXTREME_FILL), c.trough_alpha);
        EXPECT_EQ(alpha_of(TEXT_BRIGHT), c.handle_alpha);
    }
}

}  // namespace
}  // namespace quilm
