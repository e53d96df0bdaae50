// The studio theme and widgets; see ui_theme.hpp.
#include "view/ui_theme.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "view/fonts.hpp"
#include "view/gui_text.hpp"

namespace quilm::ui_theme {
namespace {

ImVec4 v4(Rgba8 c, float alpha = -1.0f) {
    return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, alpha < 0 ? c.a / 255.0f : alpha);
}

// Widget fills per interaction state: (fill, weak fill).
constexpr Rgba8 INACTIVE_FILL{24, 32, 47, 255}, INACTIVE_WEAK{20, 27, 40, 255};
constexpr Rgba8 HOVERED_FILL{33, 44, 65, 255};
constexpr Rgba8 ACTIVE_FILL{41, 56, 82, 255};
constexpr Rgba8 OPEN_FILL{26, 36, 54, 255};
constexpr Rgba8 WHITE{255, 255, 255, 255};

// Nesting depth of open cards; each level paints its frame through its own
// splitter, kept for the program's life so no frame allocates one.
int g_card_depth = 0;
constexpr int MAX_CARD_DEPTH = 8;
ImDrawListSplitter g_card_splitters[MAX_CARD_DEPTH];

constexpr float CARD_MARGIN_X = 10, CARD_MARGIN_Y = 7, CARD_RADIUS = 8;

// Sets the right edge of the current content region (screen x); returns
// the previous (work, content) edges.
std::pair<float, float> set_content_right(float right) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const std::pair<float, float> saved{w->WorkRect.Max.x, w->ContentRegionRect.Max.x};
    w->WorkRect.Max.x = right;
    w->ContentRegionRect.Max.x = right;
    return saved;
}
void restore_content_right(float work, float content) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    w->WorkRect.Max.x = work;
    w->ContentRegionRect.Max.x = content;
}

// A framed text tag at the cursor: fill, 1-point stroke, text inset by the
// margins; laid out as one item whose text sits `margin.y` below its top.
void text_tag(std::string_view text, ImFont* f, Rgba8 text_color, Rgba8 fill, ImU32 stroke,
              float radius, ImVec2 margin) {
    const std::string t = gui::gui_text(text);
    const ImVec2 ts = f->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, t.c_str());
    const ImVec2 size(std::ceil(ts.x) + 2 * margin.x, ts.y + 2 * margin.y);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImVec2 q(p.x + size.x, p.y + size.y);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(p, q, painter_color(fill), radius);
    dl->AddRect(p, q, stroke, radius, 0, 1.0f);
    dl->AddText(f, f->FontSize, ImVec2(p.x + margin.x, p.y + margin.y), painter_color(text_color),
                t.c_str());
    ImGui::ItemSize(size, margin.y);
    ImGui::ItemAdd(ImRect(p, q), 0);
}

}  // namespace

// How the studio values land in the toolkit's style:
// - window fill, border (1.0, BORDER), corner radius 10; popups share the
//   window fill with radius 8; title bars take the window fill, so a window
//   reads as one panel with its title on top;
// - the widget fill goes to frames (check boxes, sliders, text fields), the
//   weak fill to buttons and tabs, per state (idle, hovered, active); the
//   selection fill marks selected items and selected text;
// - text is the body colour; the toolkit has one text colour, so the
//   brighter text of idle controls and the white of hovered ones are
//   set by the widgets that want them;
// - frames have no outline in the style: the outlines of every state, the
//   expansion of hovered and pressed widgets, the open combo box, the
//   sliders' trailing fill and the shadows are painted by the widget
//   wrappers and shadow painters below;
// - the scroll bar here is a faint handle on a clear trough; the areas
//   that fade theirs in and out with the pointer do so through ScrollFade.
//   The toolkit always reserves the bar's width beside the content and
//   draws it at one width, so the bar never overlays the content and does
//   not narrow when collapsed.
void install_theme(ImGuiStyle& style) {
    ImGuiStyle s = style;
    ImGui::StyleColorsDark(&s);
    ImVec4* c = s.Colors;
    c[ImGuiCol_Text] = v4(TEXT_BODY);
    c[ImGuiCol_WindowBg] = v4(WINDOW_FILL);
    c[ImGuiCol_PopupBg] = v4(WINDOW_FILL);
    c[ImGuiCol_Border] = v4(BORDER);
    c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_FrameBg] = v4(INACTIVE_FILL);
    c[ImGuiCol_FrameBgHovered] = v4(HOVERED_FILL);
    c[ImGuiCol_FrameBgActive] = v4(ACTIVE_FILL);
    c[ImGuiCol_TitleBg] = v4(WINDOW_FILL);
    c[ImGuiCol_TitleBgActive] = v4(WINDOW_FILL);
    c[ImGuiCol_TitleBgCollapsed] = v4(WINDOW_FILL);
    c[ImGuiCol_MenuBarBg] = v4(PANEL_FILL);
    c[ImGuiCol_ScrollbarBg] = v4(EXTREME_FILL, 0.0f);
    c[ImGuiCol_ScrollbarGrab] = v4(TEXT_BRIGHT, 0.6f);
    c[ImGuiCol_ScrollbarGrabHovered] = v4(TEXT_BRIGHT, 1.0f);
    c[ImGuiCol_ScrollbarGrabActive] = v4(WHITE);
    c[ImGuiCol_CheckMark] = v4(TEXT_BRIGHT);
    c[ImGuiCol_SliderGrab] = v4(TEXT_BRIGHT);
    c[ImGuiCol_SliderGrabActive] = v4(WHITE);
    c[ImGuiCol_Button] = v4(INACTIVE_WEAK);
    c[ImGuiCol_ButtonHovered] = v4(HOVERED_FILL);
    c[ImGuiCol_ButtonActive] = v4(ACTIVE_FILL);
    c[ImGuiCol_Header] = v4(SELECTION_FILL);
    c[ImGuiCol_HeaderHovered] = v4(HOVERED_FILL);
    c[ImGuiCol_HeaderActive] = v4(ACTIVE_FILL);
    c[ImGuiCol_Separator] = v4(CARD_STROKE);
    c[ImGuiCol_SeparatorHovered] = v4(ACCENT_SKY);
    c[ImGuiCol_SeparatorActive] = v4(ACCENT_SKY);
    c[ImGuiCol_ResizeGrip] = v4(CARD_STROKE);
    c[ImGuiCol_ResizeGripHovered] = v4(ACCENT_SKY, 0.6f);
    c[ImGuiCol_ResizeGripActive] = v4(ACCENT_SKY);
    c[ImGuiCol_Tab] = v4(INACTIVE_WEAK);
    c[ImGuiCol_TabHovered] = v4(HOVERED_FILL);
    c[ImGuiCol_TabActive] = v4(ACTIVE_FILL);
    c[ImGuiCol_TabUnfocused] = v4(INACTIVE_WEAK);
    c[ImGuiCol_TabUnfocusedActive] = v4(OPEN_FILL);
    c[ImGuiCol_TableRowBgAlt] = v4(CARD_FILL);
    c[ImGuiCol_TextSelectedBg] = v4(SELECTION_FILL);
    c[ImGuiCol_DragDropTarget] = v4(ACCENT_SKY);
    c[ImGuiCol_NavHighlight] = v4(ACCENT_SKY);

    s.WindowPadding = ImVec2(12, 12);
    s.WindowRounding = 10;
    s.WindowBorderSize = 1;
    s.PopupRounding = 8;
    s.PopupBorderSize = 1;
    s.FramePadding = ImVec2(9, 5);
    s.FrameRounding = 6;
    s.GrabRounding = 6;
    s.TabRounding = 6;
    s.ItemSpacing = ImVec2(7, 6);
    s.IndentSpacing = 14;
    s.ScrollbarSize = 6;
    s.ScrollbarRounding = 3;
    s.GrabMinSize = 22;
    style = s;
}

void install_theme() {
    install_theme(ImGui::GetStyle());
}

ImU32 painter_color_premultiplied(Rgba8 p) {
    if (p.a == 0) return IM_COL32(0, 0, 0, 0);
    const auto un = [&](std::uint8_t v) { return std::min(255u, (v * 255u + p.a / 2u) / p.a); };
    return IM_COL32(un(p.r), un(p.g), un(p.b), p.a);
}

Rgba8 pill_stroke(Rgba8 text_color) {
    const Rgba8 p = premultiply(text_color);
    const auto k = [](std::uint8_t v) {
        return static_cast<std::uint8_t>(std::clamp(v * 0.45f + 0.5f, 0.0f, 255.0f));
    };
    return {k(p.r), k(p.g), k(p.b), k(p.a)};
}

void draw_glass_panel(ImDrawList& painter, ImVec2 min, ImVec2 max, Rgba8 border,
                      std::uint8_t radius) {
    const float r = radius;
    painter.AddRectFilled(ImVec2(min.x - 2, min.y + 1), ImVec2(max.x + 2, max.y + 5),
                          IM_COL32(0, 0, 0, 95), r + 2);
    painter.AddRectFilled(min, max, painter_color(GLASS_FILL), r);
    // The toolkit strokes half a point inside the rectangle it is given;
    // one point larger on every side puts the stroke just outside.
    painter.AddRect(ImVec2(min.x - 1, min.y - 1), ImVec2(max.x + 1, max.y + 1),
                    painter_color_premultiplied(border), r > 0 ? r + 0.5f : 0.0f, 0, 1.0f);
    const float m = std::max(r, 6.0f);
    if (max.x - min.x > 2 * m + 8) {
        // The painter centres lines on pixel centres, half a point to the
        // right and below the point given: this puts the line in the first
        // row of the panel, from left + m to right - m.
        painter.AddLine(ImVec2(min.x + m - 0.5f, min.y), ImVec2(max.x - m - 0.5f, min.y),
                        IM_COL32(255, 255, 255, 26), 1.0f);
    }
}

void draw_window_shadow(ImDrawList& painter, ImVec2 min, ImVec2 max, float rounding,
                        const Shadow& shadow) {
    // Layers of growing size, each faint, stack to the full alpha in the
    // shadow's core and fade over the blur width at its edge.
    const int layers = std::max(1, static_cast<int>(std::ceil(shadow.blur / 2)));
    const float target = shadow.color.a / 255.0f;
    const float per_layer = 1.0f - std::pow(1.0f - target, 1.0f / layers);
    const ImU32 col = IM_COL32(shadow.color.r, shadow.color.g, shadow.color.b,
                               static_cast<int>(std::lround(per_layer * 255)));
    const float reach = shadow.spread + shadow.blur / 2;
    const ImVec2 lo(std::min(min.x, min.x + shadow.offset_x - reach),
                    std::min(min.y, min.y + shadow.offset_y - reach));
    const ImVec2 hi(std::max(max.x, max.x + shadow.offset_x + reach),
                    std::max(max.y, max.y + shadow.offset_y + reach));
    const ImRect bands[4] = {{lo.x, lo.y, hi.x, min.y},
                             {lo.x, max.y, hi.x, hi.y},
                             {lo.x, min.y, min.x, max.y},
                             {max.x, min.y, hi.x, max.y}};
    for (const ImRect& band : bands) {
        if (band.GetWidth() <= 0 || band.GetHeight() <= 0) continue;
        painter.PushClipRect(band.Min, band.Max, false);
        for (int k = 0; k < layers; ++k) {
            const float e = shadow.spread + shadow.blur / 2 - (k + 0.5f) * shadow.blur / layers;
            painter.AddRectFilled(ImVec2(min.x + shadow.offset_x - e, min.y + shadow.offset_y - e),
                                  ImVec2(max.x + shadow.offset_x + e, max.y + shadow.offset_y + e),
                                  col, std::max(0.0f, rounding + e));
        }
        painter.PopClipRect();
    }
}

bool begin_floating_window(const char* title, ImVec2 size, float max_width, bool* open) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(
        ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
        ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(size, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSizeConstraints(ImVec2(96, 32), ImVec2(max_width, FLT_MAX));
    ImGui::PushFont(gui::font(gui::FontStyle::Regular, gui::HEADING_SIZE));
    bool visible = false;
    {
        const ScrollFade fade = ScrollFade::window(title);
        visible = ImGui::Begin(title, open, ImGuiWindowFlags_NoCollapse);
        fade.note();
    }
    ImGui::PopFont();
    // PopFont took the atlas texture off the draw list that is current now,
    // the new window's; without it every shape the window paints would be
    // drawn untextured (black on screen).
    ImGui::GetWindowDrawList()->PushTextureID(ImGui::GetIO().Fonts->TexID);
    if (visible) {
        ImGuiWindow* w = ImGui::GetCurrentWindow();
        draw_window_shadow(*w->DrawList, w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y),
                           ImGui::GetStyle().WindowRounding, WINDOW_SHADOW);
    }
    return visible;
}

StateLook state_look(WidgetState state) {
    switch (state) {
        case WidgetState::NonInteractive:
            return {CARD_FILL, CARD_FILL, 1.0f, CARD_STROKE, 1.0f, TEXT_BODY, 0.0f};
        case WidgetState::Inactive:
            return {INACTIVE_FILL, INACTIVE_WEAK, 1.0f, CARD_STROKE, 1.0f, TEXT_BRIGHT, 0.0f};
        case WidgetState::Hovered:
            return {HOVERED_FILL, HOVERED_FILL, 1.0f, ACCENT_SKY, 1.3f, WHITE, 0.5f};
        case WidgetState::Active:
            return {ACTIVE_FILL, ACTIVE_FILL, 1.3f, ACCENT_SKY, 1.5f, WHITE, 1.0f};
        case WidgetState::Open:
            return {OPEN_FILL, OPEN_FILL, 1.1f, ACCENT_SKY, 1.0f, WHITE, 0.0f};
    }
    return state_look(WidgetState::Inactive);
}

WidgetState last_item_state() {
    if (ImGui::IsItemActive()) return WidgetState::Active;
    if (ImGui::IsItemHovered()) return WidgetState::Hovered;
    return WidgetState::Inactive;
}

WidgetState coming_state(ImGuiID id) {
    const ImGuiContext& g = *GImGui;
    if (id != 0 && g.ActiveId == id) return WidgetState::Active;
    if (id != 0 && g.HoveredIdPreviousFrame == id) return WidgetState::Hovered;
    return WidgetState::Inactive;
}

void paint_state_outline(ImDrawList& painter, ImVec2 min, ImVec2 max, WidgetState state,
                         Outline kind, float radius) {
    if (kind == Outline::OnInteraction &&
        (state == WidgetState::Inactive || state == WidgetState::NonInteractive))
        return;
    StateLook look = state_look(state);
    if (kind == Outline::TextField && state == WidgetState::Active) {
        look.stroke_width = SELECTION_STROKE_WIDTH;
        look.stroke = ACCENT_SKY;
        look.expansion = 0;
    }
    const float e = look.expansion;
    // Through the style's alpha, so a disabled widget's outline fades with it.
    painter.AddRect(ImVec2(min.x - e, min.y - e), ImVec2(max.x + e, max.y + e),
                    ImGui::GetColorU32(painter_color(look.stroke)), radius, 0, look.stroke_width);
}

void item_state_outline(Outline kind) {
    paint_state_outline(*ImGui::GetWindowDrawList(), ImGui::GetItemRectMin(),
                        ImGui::GetItemRectMax(), last_item_state(), kind,
                        ImGui::GetStyle().FrameRounding);
}

StateText::StateText(WidgetState state) {
    if (state == WidgetState::Hovered || state == WidgetState::Active ||
        state == WidgetState::Open) {
        ImGui::PushStyleColor(ImGuiCol_Text, painter_color(WHITE));
        pushed_ = true;
    }
}

StateText::~StateText() {
    if (pushed_) ImGui::PopStyleColor();
}

bool button(const char* label, ImVec2 size, ImGuiButtonFlags flags, Outline kind) {
    bool clicked = false;
    {
        const StateText text(coming_state(ImGui::GetID(label)));
        clicked = ImGui::ButtonEx(label, size, flags);
    }
    item_state_outline(kind);
    return clicked;
}

bool checkbox(const char* label, bool* value) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool changed = ImGui::Checkbox(label, value);
    const float side = ImGui::GetFrameHeight();
    paint_state_outline(*ImGui::GetWindowDrawList(), at, ImVec2(at.x + side, at.y + side),
                        last_item_state(), Outline::Always, ImGui::GetStyle().FrameRounding);
    return changed;
}

bool selectable(const char* label, bool selected, ImGuiSelectableFlags flags, ImVec2 size) {
    const bool clicked = ImGui::Selectable(label, selected, flags, size);
    item_state_outline(Outline::OnInteraction);
    return clicked;
}

bool begin_combo(const char* label, const char* preview, ImGuiComboFlags flags) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiID id = window->GetID(label);
    // The toolkit names a combo's list after the combo itself.
    const ImGuiID popup_id = ImHashStr("##ComboPopup", 0, id);
    const bool was_open = ImGui::IsPopupOpen(popup_id, ImGuiPopupFlags_None);
    ImDrawList& painter = *window->DrawList;
    const ImVec2 at = window->DC.CursorPos;
    const float width =
        (flags & ImGuiComboFlags_NoPreview) ? ImGui::GetFrameHeight() : ImGui::CalcItemWidth();
    int colours = 0;
    if (was_open) {
        const ImU32 open = painter_color(OPEN_FILL);
        for (ImGuiCol slot :
             {ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered, ImGuiCol_Button, ImGuiCol_ButtonHovered}) {
            ImGui::PushStyleColor(slot, open);
            ++colours;
        }
    }
    const WidgetState coming = was_open ? WidgetState::Open : coming_state(id);
    if (coming != WidgetState::Inactive) {
        ImGui::PushStyleColor(ImGuiCol_Text, painter_color(WHITE));
        ++colours;
    }
    bool open = false;
    {
        char list_name[16];
        ImFormatString(list_name, sizeof list_name, "##Combo_%02d", GImGui->BeginPopupStack.Size);
        const ScrollFade fade = ScrollFade::window(list_name);
        open = ImGui::BeginCombo(label, preview, flags);
        if (open) fade.note();
    }
    // Popped inside the list when it opened: the toolkit allows a colour
    // pushed before a window to be popped in it.
    ImGui::PopStyleColor(colours);
    const ImGuiContext& g = *GImGui;
    const WidgetState state = open                ? WidgetState::Open
                              : g.ActiveId == id  ? WidgetState::Active
                              : g.HoveredId == id ? WidgetState::Hovered
                                                  : WidgetState::Inactive;
    paint_state_outline(painter, at, ImVec2(at.x + width, at.y + ImGui::GetFrameHeight()), state,
                        Outline::Always, ImGui::GetStyle().FrameRounding);
    return open;
}

float slider_handle_centre(ImVec2 rail_min, ImVec2 rail_max, float fraction, double steps) {
    // The toolkit's own slider geometry: the handle keeps 2 points from the
    // rail's ends and is at least the style's minimum handle length; an
    // integer slider's handle is one value wide when that is longer.
    constexpr float pad = 2.0f;
    const float rail = (rail_max.x - rail_min.x) - 2 * pad;
    float handle = ImGui::GetStyle().GrabMinSize;
    if (steps > 0) handle = std::max(static_cast<float>(rail / steps), handle);
    handle = std::min(handle, rail);
    const float from = rail_min.x + pad + handle * 0.5f;
    const float to = rail_max.x - pad - handle * 0.5f;
    return from + (to - from) * std::clamp(fraction, 0.0f, 1.0f);
}

namespace {

// One splitter for every slider: sliders do not nest, and a slider inside a
// card splits the card's channel, merged back before the card merges.
ImDrawListSplitter g_slider_splitter;

// The slider drawn by `draw` over its rail, with the trailing fill up to
// the handle at `fraction()` of the range (asked after the slider moved).
template <class Draw, class Fraction>
bool slider_with_fill(const char* label, double steps, Draw&& draw, Fraction&& fraction) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImDrawList& painter = *window->DrawList;
    const ImVec2 at = window->DC.CursorPos;
    const float width = ImGui::CalcItemWidth();
    g_slider_splitter.Split(&painter, 2);
    g_slider_splitter.SetCurrentChannel(&painter, 1);
    bool changed = false;
    {
        // The rail is painted underneath, in the state's fill.
        for (ImGuiCol slot : {ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive})
            ImGui::PushStyleColor(slot, IM_COL32(0, 0, 0, 0));
        // White text while lit, unless the caller hid the toolkit's value
        // text to draw its own.
        const bool text_shown = ImGui::GetStyle().Colors[ImGuiCol_Text].w > 0;
        const StateText text(text_shown ? coming_state(window->GetID(label))
                                        : WidgetState::Inactive);
        changed = draw();
        ImGui::PopStyleColor(3);
    }
    const WidgetState state = last_item_state();
    const ImVec2 rail_max(at.x + width, at.y + ImGui::GetFrameHeight());
    const float radius = ImGui::GetStyle().FrameRounding;
    item_state_outline(Outline::Always);
    g_slider_splitter.SetCurrentChannel(&painter, 0);
    painter.AddRectFilled(at, rail_max, ImGui::GetColorU32(painter_color(state_look(state).fill)),
                          radius);
    const float f = fraction();
    if (f > 0) {
        const float x = slider_handle_centre(at, rail_max, f, steps);
        painter.AddRectFilled(at, ImVec2(x, rail_max.y),
                              ImGui::GetColorU32(painter_color(SELECTION_FILL)), radius,
                              ImDrawFlags_RoundCornersLeft);
    }
    g_slider_splitter.Merge(&painter);
    return changed;
}

float linear_fraction(double v, double lo, double hi) {
    return hi > lo ? static_cast<float>((std::clamp(v, lo, hi) - lo) / (hi - lo)) : 0.0f;
}

}  // namespace

bool slider_float(const char* label, float* value, float lo, float hi, const char* format,
                  ImGuiSliderFlags flags) {
    const bool log = (flags & ImGuiSliderFlags_Logarithmic) != 0 && lo > 0 && hi > lo;
    return slider_with_fill(
        label, 0, [&] { return ImGui::SliderFloat(label, value, lo, hi, format, flags); },
        [&] {
            if (!log) return linear_fraction(*value, lo, hi);
            const double v = std::clamp(static_cast<double>(*value), double{lo}, double{hi});
            return static_cast<float>(std::log(v / lo) / std::log(double{hi} / lo));
        });
}

bool slider_int(const char* label, int* value, int lo, int hi, const char* format,
                ImGuiSliderFlags flags) {
    const double steps = hi >= lo ? static_cast<double>(hi) - lo + 1 : 0;
    return slider_with_fill(
        label, steps, [&] { return ImGui::SliderInt(label, value, lo, hi, format, flags); },
        [&] { return linear_fraction(*value, lo, hi); });
}

void tooltip(const char* text) {
    // Hover texts are windows of their own to the toolkit, rounded like
    // windows; the theme rounds them as popups.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, ImGui::GetStyle().PopupRounding);
    ImGui::SetTooltip("%s", text);
    ImGui::PopStyleVar();
}

void draw_popup_shadows() {
    for (ImGuiWindow* w : GImGui->Windows) {
        if (!w->Active || w->Hidden || (w->Flags & ImGuiWindowFlags_ChildWindow) != 0) continue;
        if ((w->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip)) == 0) continue;
        draw_window_shadow(*w->DrawList, w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y),
                           w->WindowRounding, POPUP_SHADOW);
    }
}

namespace {

// What each scroll area noted of its last frame, kept with the GUI context
// it belongs to and freed with it: a context hook of ours carries it.
struct FadeNote {
    ImGuiID area = 0;
    int frame = -1;
    ScrollState state = ScrollState::Dormant;
};
struct FadeMemory {
    ImVector<FadeNote> notes;
};
const ImGuiID FADE_HOOK_OWNER = ImHashStr("quilm scroll fade");

void free_fade_memory(ImGuiContext*, ImGuiContextHook* hook) {
    delete static_cast<FadeMemory*>(hook->UserData);
    hook->UserData = nullptr;
}

FadeMemory& fade_memory() {
    ImGuiContext& g = *GImGui;
    for (const ImGuiContextHook& h : g.Hooks) {
        if (h.Owner == FADE_HOOK_OWNER && h.UserData != nullptr)
            return *static_cast<FadeMemory*>(h.UserData);
    }
    auto* memory = new FadeMemory;
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_Shutdown;
    hook.Owner = FADE_HOOK_OWNER;
    hook.Callback = free_fade_memory;
    hook.UserData = memory;
    ImGui::AddContextHook(&g, &hook);
    return *memory;
}

// What the area noted in the frame before this one, else dormant.
ScrollState noted_state(ImGuiID area) {
    for (const FadeNote& n : fade_memory().notes) {
        if (n.area == area)
            return n.frame == ImGui::GetFrameCount() - 1 ? n.state : ScrollState::Dormant;
    }
    return ScrollState::Dormant;
}

}  // namespace

ScrollState current_scroll_state() {
    const ImGuiContext& g = *GImGui;
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    for (ImGuiAxis axis : {ImGuiAxis_X, ImGuiAxis_Y}) {
        const ImGuiID bar = ImGui::GetWindowScrollbarID(w, axis);
        if (g.ActiveId == bar || g.HoveredId == bar) return ScrollState::BarHovered;
    }
    if (ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows)) return ScrollState::AreaHovered;
    return ScrollState::Dormant;
}

ScrollFade ScrollFade::window(const char* name) {
    // A window's id is the hash of its name.
    return ScrollFade(ImHashStr(name));
}

ScrollFade ScrollFade::child(const char* str_id) {
    // The current window is the area's parent, begun this frame.
    return ScrollFade(ImGui::GetID(str_id));
}

void ScrollFade::note() const {
    const FadeNote note{area_, ImGui::GetFrameCount(), current_scroll_state()};
    ImVector<FadeNote>& notes = fade_memory().notes;
    for (FadeNote& n : notes) {
        if (n.area == area_) {
            n = note;
            return;
        }
    }
    notes.push_back(note);
}

ScrollFade::ScrollFade(ImGuiID area) : area_(area) {
    float trough = 0, handle = 0;
    switch (noted_state(area)) {
        case ScrollState::Dormant:
            break;
        case ScrollState::AreaHovered:
            trough = 0.4f;
            handle = 0.6f;
            break;
        case ScrollState::BarHovered:
            trough = 0.7f;
            handle = 1.0f;
            break;
    }
    ImGui::PushStyleColor(ImGuiCol_ScrollbarBg, v4(EXTREME_FILL, trough));
    ImGui::PushStyleColor(ImGuiCol_ScrollbarGrab, v4(TEXT_BRIGHT, handle));
    colours_ = 2;
}

ScrollFade::~ScrollFade() {
    if (colours_ > 0) ImGui::PopStyleColor(colours_);
}

void add_space(float amount) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    w->DC.CursorPos.y += amount;
    w->DC.CursorMaxPos.y = std::max(w->DC.CursorMaxPos.y, w->DC.CursorPos.y);
}

void label(std::string_view text, gui::FontStyle style, float size, Rgba8 color, Wrap wrap) {
    const std::string t = gui::gui_text(text);
    ImGui::PushFont(gui::font(style, size));
    ImGui::PushStyleColor(ImGuiCol_Text, painter_color(color));
    if (wrap == Wrap::Yes) ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(t.c_str(), t.c_str() + t.size());
    if (wrap == Wrap::Yes) ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

void section_header(std::string_view title, Rgba8 accent) {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const float h = ImGui::GetFrameHeight();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float bar_y = p.y + std::round((h - 12) / 2);
    dl->AddRectFilled(ImVec2(p.x, bar_y), ImVec2(p.x + 3, bar_y + 12), painter_color(accent), 2);
    ImFont* f = gui::font(gui::FontStyle::Regular, 11.0f);
    const std::string t = gui::gui_text(title);
    const float text_h = f->FontSize;
    dl->AddText(
        f, f->FontSize,
        ImVec2(p.x + 3 + ImGui::GetStyle().ItemSpacing.x, p.y + std::round((h - text_h) / 2)),
        painter_color(TEXT_BRIGHT), t.c_str());
    ImGui::ItemSize(ImVec2(w, h));
    ImGui::ItemAdd(ImRect(p, ImVec2(p.x + w, p.y + h)), 0);
}

void pill_badge(std::string_view text, Rgba8 text_color, Rgba8 fill) {
    text_tag(text, gui::font(gui::FontStyle::Mono, 10.0f), text_color, fill,
             painter_color_premultiplied(pill_stroke(text_color)), 10, ImVec2(8, 2));
}

void keycap_badge(std::string_view key) {
    text_tag(key, gui::font(gui::FontStyle::Mono, 10.5f), ACCENT_AMBER, KEYCAP_FILL,
             painter_color(BORDER), 5, ImVec2(7, 2));
}

CardScope card_begin(std::string_view title, Rgba8 accent) {
    IM_ASSERT(g_card_depth < MAX_CARD_DEPTH);
    CardScope c;
    c.depth = g_card_depth++;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    g_card_splitters[c.depth].Split(dl, 2);
    g_card_splitters[c.depth].SetCurrentChannel(dl, 1);
    c.start = ImGui::GetCursorScreenPos();
    c.width = std::max(ImGui::GetContentRegionAvail().x, 2 * CARD_MARGIN_X + 1);
    const auto [work, content] = set_content_right(c.start.x + c.width - CARD_MARGIN_X);
    c.saved_work_max = work;
    c.saved_content_max = content;
    ImGui::PushID(gui::gui_text(title).c_str());
    ImGui::SetCursorScreenPos(ImVec2(c.start.x + CARD_MARGIN_X, c.start.y + CARD_MARGIN_Y));
    ImGui::BeginGroup();
    section_header(title, accent);
    add_space(2);
    return c;
}

void card_end(CardScope& c) {
    ImGui::EndGroup();
    const float bottom = ImGui::GetItemRectMax().y + CARD_MARGIN_Y;
    c.content_bottom = bottom - CARD_MARGIN_Y;
    ImGui::PopID();
    restore_content_right(c.saved_work_max, c.saved_content_max);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImDrawListSplitter& sp = g_card_splitters[c.depth];
    sp.SetCurrentChannel(dl, 0);
    const ImVec2 q(c.start.x + c.width, bottom);
    dl->AddRectFilled(c.start, q, painter_color(CARD_FILL), CARD_RADIUS);
    dl->AddRect(c.start, q, painter_color(CARD_STROKE), CARD_RADIUS, 0, 1.0f);
    sp.Merge(dl);
    --g_card_depth;
    ImGui::SetCursorScreenPos(c.start);
    ImGui::Dummy(ImVec2(c.width, bottom - c.start.y));
    add_space(4);
}

WidthLimit::WidthLimit(float width) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const float right = std::min(w->ContentRegionRect.Max.x, ImGui::GetCursorScreenPos().x + width);
    const auto [work, content] = set_content_right(right);
    saved_work_max_ = work;
    saved_content_max_ = content;
}

WidthLimit::~WidthLimit() {
    restore_content_right(saved_work_max_, saved_content_max_);
}

}  // namespace quilm::ui_theme
