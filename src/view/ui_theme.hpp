// The studio look: the palette, the style installed into the GUI context
// once at start, and the shared widgets every panel, window and overlay is
// built from (cards, section headers, pills, keycaps, glass panels).
//
// The toolkit's style has no slot for a good part of the look, so that part
// is painted by hand (see install_theme in ui_theme.cpp): the per-state
// outlines and their expansion, the open state of combo boxes and the white
// text of lit widgets (the themed widget wrappers below), the slider's
// trailing fill (slider_float, slider_int), the scroll bar that fades in
// with the pointer (ScrollFade) and the window and popup shadows
// (draw_window_shadow, draw_popup_shadows). Values with no style slot at all
// are the constants below, for the widgets that need them.
//
// Colours are straight (unmultiplied) RGBA unless a name says premultiplied;
// the painter blends straight alpha, so premultiplied colours are converted
// back before they reach it.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string_view>

#include "render/palette.hpp"
#include "render/pixel.hpp"
#include "view/fonts.hpp"

namespace quilm::ui_theme {

// The named colours, from the plain palette every layer shares.
using palette::ACCENT_AMBER;
using palette::ACCENT_GREEN;
using palette::ACCENT_RED;
using palette::ACCENT_SKY;
using palette::ACCENT_VIOLET;
using palette::BORDER;
using palette::CARD_FILL;
using palette::CARD_STROKE;
using palette::CODE_FILL;
using palette::EXTREME_FILL;
using palette::GLASS_FILL;
using palette::KEYCAP_FILL;
using palette::PANEL_FILL;
using palette::premultiply;
using palette::SELECTION_FILL;
using palette::TEXT_BODY;
using palette::TEXT_BRIGHT;
using palette::WINDOW_FILL;

// Layout values the toolkit's style has no slot for.
inline constexpr float SLIDER_WIDTH = 145.0f;
inline constexpr float COMBO_POPUP_MAX_HEIGHT = 280.0f;

struct Shadow {
    float offset_x = 0, offset_y = 0;
    float blur = 0;
    float spread = 0;
    Rgba8 color;  // straight alpha
};
inline constexpr Shadow WINDOW_SHADOW{0, 8, 24, 0, {0, 0, 0, 140}};
inline constexpr Shadow POPUP_SHADOW{0, 6, 18, 0, {0, 0, 0, 130}};

// The style: the toolkit's dark style with the studio values over it.
void install_theme(ImGuiStyle& style);
// The same on the current context's style.
void install_theme();

// A premultiplied colour as the straight-alpha painter takes it.
ImU32 painter_color_premultiplied(Rgba8 premultiplied);
// A straight colour as the painter takes it.
inline ImU32 painter_color(Rgba8 c) {
    return IM_COL32(c.r, c.g, c.b, c.a);
}

// The stroke of a pill: the text colour premultiplied, then every channel
// at 45 % (premultiplied result).
Rgba8 pill_stroke(Rgba8 text_color);

// The translucent panel under an overlay: shadow, body, outside border and
// top highlight, painted in that order. Lays nothing out.
void draw_glass_panel(ImDrawList& painter, ImVec2 min, ImVec2 max, Rgba8 border_premultiplied,
                      std::uint8_t radius);

// A soft shadow of the rounded rectangle (min, max) painted only outside
// that rectangle, so it can be added after the window it belongs to has
// painted its own body.
void draw_window_shadow(ImDrawList& painter, ImVec2 min, ImVec2 max, float rounding,
                        const Shadow& shadow);

// Opens a floating window titled `title` (already in GUI text), centred in
// the main viewport at `size` on first use, no wider than `max_width`, its
// title in the heading font and its shadow drawn; closing it clears
// `*open`. Returns whether the body is visible; the caller ends the window
// either way.
bool begin_floating_window(const char* title, ImVec2 size, float max_width, bool* open);

// The interaction states a widget is painted in, each with its fills,
// outline, text stroke and expansion (how far the painted rectangle grows
// past the widget's own on every side).
enum class WidgetState : std::uint8_t { NonInteractive, Inactive, Hovered, Active, Open };
struct StateLook {
    Rgba8 fill, weak_fill;
    float stroke_width = 1;
    Rgba8 stroke;
    float text_width = 1;
    Rgba8 text;
    float expansion = 0;
};
StateLook state_look(WidgetState state);
inline constexpr float WIDGET_RADIUS = 6.0f;
// A focused text field is outlined by the selection stroke instead.
inline constexpr float SELECTION_STROKE_WIDTH = 1.2f;

// Which widgets carry an outline at rest: framed controls always; labels
// that can be clicked (selectable labels, bare or self-framed buttons)
// only while pointed at or pressed; text fields like frames, with the
// selection stroke while focused.
enum class Outline : std::uint8_t { Always, OnInteraction, TextField };

// The state of the last item drawn: active while pressed or dragged,
// hovered while pointed at, else inactive.
WidgetState last_item_state();
// The state of the item `id` before it is drawn this frame (its hover is
// the previous frame's), for colours that have to be set beforehand.
WidgetState coming_state(ImGuiID id);

// Paints the outline of `state` around (min, max) into `painter`, grown by
// the state's expansion; nothing at rest for Outline::OnInteraction.
void paint_state_outline(ImDrawList& painter, ImVec2 min, ImVec2 max, WidgetState state,
                         Outline kind = Outline::Always, float radius = WIDGET_RADIUS);
// The same around the last item, in the current window.
void item_state_outline(Outline kind = Outline::Always);

// While it lives, text is white if `state` is hovered, active or open.
class StateText {
  public:
    explicit StateText(WidgetState state);
    ~StateText();
    StateText(const StateText&) = delete;
    StateText& operator=(const StateText&) = delete;

  private:
    bool pushed_ = false;
};

// The toolkit's widgets with their state outline (and, where the widget's
// text takes the current colour, white text while hovered or pressed).
bool button(const char* label, ImVec2 size = ImVec2(0, 0), ImGuiButtonFlags flags = 0,
            Outline kind = Outline::Always);
// The box of the check box carries the outline, not its label.
bool checkbox(const char* label, bool* value);
bool selectable(const char* label, bool selected, ImGuiSelectableFlags flags = 0,
                ImVec2 size = ImVec2(0, 0));
// A combo box in the open state's fill and outline while its list shows;
// pair with ImGui::EndCombo as the toolkit's own.
bool begin_combo(const char* label, const char* preview, ImGuiComboFlags flags = 0);
// Sliders with the trailing fill: the rail from the minimum to the handle
// in the selection fill, under the handle and the value text.
bool slider_float(const char* label, float* value, float lo, float hi, const char* format,
                  ImGuiSliderFlags flags = 0);
bool slider_int(const char* label, int* value, int lo, int hi, const char* format,
                ImGuiSliderFlags flags = 0);
// Where a slider of `rail` at `fraction` (0 to 1) of its range has the
// centre of its handle; `steps` is the number of whole values of an
// integer slider (0 for a float one), which widens the handle.
float slider_handle_centre(ImVec2 rail_min, ImVec2 rail_max, float fraction, double steps = 0);

// A hover text (already in GUI text) for the last item, rounded as a popup.
void tooltip(const char* text);

// The popups' shadow (lists, hover texts, menus), painted outside every
// popup drawn so far this frame; called once near the frame's end.
void draw_popup_shadows();

// The scroll bar of a scroll area as it fades in: trough and handle clear
// while the pointer is elsewhere, 0.4 and 0.6 opaque while it is over the
// area, 0.7 and fully opaque while it is over the bar or drags it. The
// toolkit paints the bar while it begins the area's window, so the fade is
// set up before that, from what the area itself noted in the last frame:
// construct the fade, begin the area, then call `note` inside it. The area
// is never looked up or asked anything outside its own window: a window
// not yet begun this frame may have been compacted (its ID stack emptied)
// after a minute unused, as a combo box's shared list is. An area that
// noted nothing in the last frame shows its bar dormant.
enum class ScrollState : std::uint8_t { Dormant, AreaHovered, BarHovered };
// The state of the current window's bars and pointer; inside the area only.
ScrollState current_scroll_state();
class ScrollFade {
  public:
    // The area: a window by its name, or a child of the current window by
    // the id string it is begun with.
    static ScrollFade window(const char* name);
    static ScrollFade child(const char* str_id);
    ~ScrollFade();
    ScrollFade(ScrollFade&& other) noexcept : area_(other.area_), colours_(other.colours_) {
        other.colours_ = 0;
    }
    ScrollFade(const ScrollFade&) = delete;
    ScrollFade& operator=(const ScrollFade&) = delete;
    // Inside the area, once it is begun: keeps its state for the next frame.
    void note() const;

  private:
    explicit ScrollFade(ImGuiID area);
    ImGuiID area_ = 0;
    int colours_ = 0;
};

// Vertical space of `amount` points that counts as content, the way a
// widget's height does.
void add_space(float amount);

enum class Wrap : std::uint8_t { No, Yes };

// A text label in a baked font. Wrap::Yes wraps at the right edge of the
// current content region.
void label(std::string_view text, gui::FontStyle style, float size, Rgba8 color,
           Wrap wrap = Wrap::No);

// The accent-bar title row of a card.
void section_header(std::string_view title, Rgba8 accent);

// A rounded tag in the current layout.
void pill_badge(std::string_view text, Rgba8 text_color, Rgba8 fill);

// A keyboard key; the text never wraps.
void keycap_badge(std::string_view key);

// The titled card: card_begin opens it over the full available width and
// draws the header, card_end closes it and paints its frame underneath.
struct CardScope {
    ImVec2 start;
    float width = 0;
    float saved_work_max = 0, saved_content_max = 0;
    float content_bottom = 0;
    int depth = 0;
};
CardScope card_begin(std::string_view title, Rgba8 accent);
void card_end(CardScope& card);

template <class Body>
void studio_card(std::string_view title, Rgba8 accent, Body&& body) {
    CardScope card = card_begin(title, accent);
    body();
    card_end(card);
}

// Narrows the current content region to at most `width` points from its
// left edge while it lives, so wrapping text and full-width widgets inside
// keep within it.
class WidthLimit {
  public:
    explicit WidthLimit(float width);
    ~WidthLimit();
    WidthLimit(const WidthLimit&) = delete;
    WidthLimit& operator=(const WidthLimit&) = delete;

  private:
    float saved_work_max_ = 0, saved_content_max_ = 0;
};

}  // namespace quilm::ui_theme
