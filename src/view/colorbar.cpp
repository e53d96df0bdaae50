// The colour bar's table and painting; see colorbar.hpp. The legend is
// drawn by the baked view's recorder too, so it reads nothing but its
// arguments and the fixed table below.
#include "view/colorbar.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "view/fonts.hpp"
#include "view/gui_paint.hpp"
#include "view/gui_text.hpp"
#include "view/ui_theme.hpp"

namespace quilm::analysis {

namespace {

// Pressure: tension in magenta through dark to compression in cyan and white.
constexpr ColorbarGradient GRADIENT_A = {Rgb8u{255, 36, 148}, Rgb8u{33, 41, 59},
                                         Rgb8u{20, 148, 235}, Rgb8u{107, 250, 245},
                                         Rgb8u{255, 250, 194}};
// Heat: strain and temperature.
constexpr ColorbarGradient GRADIENT_B = {Rgb8u{20, 15, 56}, Rgb8u{122, 28, 110}, Rgb8u{230, 92, 41},
                                         Rgb8u{252, 204, 56}, Rgb8u{255, 252, 224}};
// Magnitude: speed and equivalent stress.
constexpr ColorbarGradient GRADIENT_C = {Rgb8u{36, 46, 122}, Rgb8u{26, 173, 224},
                                         Rgb8u{82, 235, 107}, Rgb8u{252, 184, 38},
                                         Rgb8u{255, 56, 46}};

constexpr Rgba8 PANEL_ACCENT{56, 78, 114, 255};
constexpr std::uint8_t PANEL_RADIUS = 8;
constexpr float TITLE_SIZE = 9.8f;
constexpr Rgb8u TITLE_COLOR{185, 215, 245};
constexpr float TICK_SIZE = 9.2f;
constexpr Rgb8u TICK_COLOR{175, 195, 220};

std::uint8_t ramp_channel(std::uint8_t from, std::uint8_t to, float f) {
    const float v = static_cast<float>(from) + (static_cast<float>(to) - from) * f;
    // The clamp comes before the cast because converting a float outside the range of a byte is
    // undefined in C++.
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

}  // namespace

// The returned row owns nothing: its texts are views of string literals and its ramp points at a
// table with static lifetime, so it can be copied and kept freely. Channels 2 and 5 share one
// ramp, as do 4 and 6. Codes 0, 3 and 7, and anything above, end in the default case.
std::optional<ColorbarRow> colorbar_row(std::uint8_t channel) {
    switch (channel) {
        case 1:
            // The ticks are fixed texts, not computed from the ramp, and the middle one need not
            // be halfway in value: here the left half runs from -3.2 to 0 and the right half from
            // 0 to 38.
            return ColorbarRow{"SHOCK / SPALL P", "-3.2 GPa", "0 GPa", "+38+ GPa", &GRADIENT_A};
        case 2:
            return ColorbarRow{"PLASTIC STRAIN εp", "0.00", "0.16", "0.65+", &GRADIENT_B};
        case 4:
            return ColorbarRow{"SPEED |v|", "0.0 km/s", "1.4 km/s", "5.5+ km/s", &GRADIENT_C};
        case 5:
            return ColorbarRow{"FLIR TEMP (K)", "290 K", "1100 K", "3600+ K", &GRADIENT_B};
        case 6:
            return ColorbarRow{"VON MISES σ_eq", "0.0 GPa", "0.65 GPa", "2.6+ GPa", &GRADIENT_C};
        default:
            return std::nullopt;
    }
}

Rgba8 colorbar_step_color(const ColorbarGradient& gradient, int step) {
    // Out-of-range steps take the nearest end's colour, so -1 paints like step 0.
    step = std::clamp(step, 0, COLORBAR_STEPS - 1);
    // Each step shows the ramp at its own centre, so the ends never quite
    // reach the outer stops.
    const float t = 4.0f * (static_cast<float>(step) + 0.5f) / COLORBAR_STEPS;
    // Five stops make four segments, and `k` picks the segment while `f` is the position inside
    // it. Step 0 gives t = 0.0625, so k = 0; step 8 gives 1.0625, so k = 1; step 31 gives 3.9375,
    // so k = 3 and f = 0.9375. The cap at 3 keeps `k + 1` on the last stop.
    const int k = std::min(static_cast<int>(std::floor(t)), 3);
    const float f = t - static_cast<float>(k);
    const Rgb8u a = gradient[k], b = gradient[k + 1];
    return {ramp_channel(a.r, b.r, f), ramp_channel(a.g, b.g, f), ramp_channel(a.b, b.b, f), 255};
}

ColorbarPanel colorbar_panel(float top, float right) {
    return {ImVec2(right - 230.0f, top + 12.0f), ImVec2(right - 14.0f, top + 60.0f)};
}

// The draw list paints in the order of its calls, so the panel must come first, or it would cover
// the texts and the ramp.
void draw_quantitative_colorbar(ImDrawList& painter, std::uint8_t channel, float top, float right) {
    const std::optional<ColorbarRow> row = colorbar_row(channel);
    if (!row) return;
    const ColorbarPanel panel = colorbar_panel(top, right);
    ui_theme::draw_glass_panel(painter, panel.min, panel.max, PANEL_ACCENT, PANEL_RADIUS);
    const float centre_x = 0.5f * (panel.min.x + panel.max.x);

    // The converted text is held in a named string so that the pointer passed on below stays valid
    // during the call.
    const std::string title = gui::gui_text(row->title);
    gui::add_text_centred(painter, gui::font(gui::FontStyle::Mono, TITLE_SIZE), TITLE_SIZE,
                          ImVec2(centre_x, panel.min.y + 8.0f), gui::im_color(TITLE_COLOR),
                          title.c_str());

    const float x0 = panel.min.x + 10.0f, x1 = panel.max.x - 10.0f;
    // The panel is 216 wide and 10 is left free on each side, so the ramp spans 196 points and
    // each of the 32 steps is 6.125 wide.
    const float step = (x1 - x0) / COLORBAR_STEPS;
    for (int i = 0; i < COLORBAR_STEPS; ++i) {
        // The half-point overlap hides the seams the anti-aliased edges of
        // neighbouring steps would leave.
        painter.AddRectFilled(ImVec2(x0 + i * step, panel.min.y + 17.0f),
                              ImVec2(x0 + (i + 1) * step + 0.5f, panel.min.y + 27.0f),
                              gui::im_color(colorbar_step_color(*row->gradient, i)));
    }

    ImFont* tick_font = gui::font(gui::FontStyle::Mono, TICK_SIZE);
    const ImU32 tick_color = gui::im_color(TICK_COLOR);
    const float tick_y = panel.min.y + 35.0f;
    const std::string left = gui::gui_text(row->left), middle = gui::gui_text(row->middle),
                      right_tick = gui::gui_text(row->right);
    // Measures at the tick size with no width limit and no wrapping, so the result is the extent
    // of the text as AddText will paint it.
    const auto extent = [&](const std::string& s) {
        return tick_font->CalcTextSizeA(TICK_SIZE, FLT_MAX, 0.0f, s.c_str());
    };
    // AddText takes a top-left corner, so the outer ticks have to be measured first; the middle
    // one is passed by its centre and needs no size here.
    const ImVec2 left_size = extent(left), right_size = extent(right_tick);
    painter.AddText(tick_font, TICK_SIZE, ImVec2(x0, tick_y - 0.5f * left_size.y), tick_color,
                    left.c_str());
    gui::add_text_centred(painter, tick_font, TICK_SIZE, ImVec2(centre_x, tick_y), tick_color,
                          middle.c_str());
    // Starting one text width before `x1` makes the right tick end flush with the ramp, whatever
    // its length.
    painter.AddText(tick_font, TICK_SIZE, ImVec2(x1 - right_size.x, tick_y - 0.5f * right_size.y),
                    tick_color, right_tick.c_str());
}

}  // namespace quilm::analysis
