// The shared toast painter; see toast_painter.hpp.
#include "view/toast_painter.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "view/fonts.hpp"
#include "view/gui_paint.hpp"
#include "view/gui_text.hpp"

namespace quilm {

namespace toast_detail {

std::vector<std::size_t> char_starts(std::string_view text) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes (10xxxxxx) never start a character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0u) != 0x80u) at.push_back(i);
    }
    at.push_back(text.size());
    return at;
}

}  // namespace toast_detail

namespace {

std::uint8_t alpha_byte(float a, float opacity) {
    const float v = a * std::min(opacity, 1.0f);
    // NaN falls through both tests to 0.
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<std::uint8_t>(v);
}

ImFont* toast_font() {
    return gui::font(gui::FontStyle::Mono, TOAST_TEXT_SIZE);
}

float text_width(std::string_view utf8) {
    const std::string t = gui::gui_text(utf8);
    return toast_font()->CalcTextSizeA(TOAST_TEXT_SIZE, FLT_MAX, 0.0f, t.c_str()).x;
}

ImU32 with_alpha(Rgba8 c, std::uint8_t a) {
    return IM_COL32(c.r, c.g, c.b, a);
}

}  // namespace

ToastAlphas toast_alphas(float opacity) {
    return {alpha_byte(TOAST_FILL.a, opacity), alpha_byte(TOAST_LINE.a, opacity),
            alpha_byte(TOAST_TEXT.a, opacity)};
}

namespace {

// How far the box may reach to each side of the view's centre line `cx` in
// the rows from `top` to `bottom` without touching one of `panels`, and the
// highest top among those in the way. The outline lies a point outside the
// box.
struct RowRoom {
    float half = FLT_MAX;
    float blocked_top = FLT_MAX;
};
RowRoom row_room(float cx, float top, float bottom, std::span<const ImRect> panels) {
    RowRoom room;
    for (const ImRect& r : panels) {
        if (r.Max.y <= top - 1.0f || r.Min.y >= bottom + 1.0f) continue;
        float free = 0.0f;
        if (r.Min.x >= cx) {
            free = r.Min.x - cx - 1.0f;
        } else if (r.Max.x <= cx) {
            free = cx - r.Max.x - 1.0f;
        }
        room.half = std::min(room.half, std::max(free, 0.0f));
        room.blocked_top = std::min(room.blocked_top, r.Min.y);
    }
    return room;
}

}  // namespace

ToastLayout layout_toast(std::string_view message, ImVec2 view_min, ImVec2 view_max,
                         const ToastPlacement& placement, std::span<const ImRect> keep_clear) {
    const std::string full = "✔ " + std::string(message);
    const float view_w = view_max.x - view_min.x;
    // Never narrower than the view's usual box, and widened for a long
    // message only as far as the view has room.
    const float view_widest = std::max(placement.size.x, view_w - TOAST_VIEW_MARGIN);
    const float need = text_width(full) + 2.0f * TOAST_TEXT_PADDING;
    const float h = placement.size.y;
    const float cx = 0.5f * (view_min.x + view_max.x);
    float cy = view_max.y - placement.centre_above_bottom;
    float widest = view_widest;
    // Each move lifts the box above one more panel, so one pass per panel
    // and the first place suffice.
    for (std::size_t pass = 0; pass <= keep_clear.size(); ++pass) {
        const float top = std::floor(cy - 0.5f * h);
        const RowRoom room = row_room(cx, top, top + h, keep_clear);
        widest = std::min(view_widest, 2.0f * std::floor(room.half));
        // The row takes the toast when it holds the whole message or the
        // usual box; a box never moves above the view's top.
        if (widest >= std::min(need, placement.size.x)) break;
        const float lifted = room.blocked_top - TOAST_LIFT_GAP - 1.0f - 0.5f * h;
        if (lifted - 0.5f * h < view_min.y) break;
        cy = lifted;
    }
    widest = std::max(widest, 0.0f);
    const float w = std::clamp(need, std::min(placement.size.x, widest), widest);
    // Measured once: a width taken back out of the box could round below
    // the text's own and cut a message that fits.
    const bool fits = need <= widest;
    ToastLayout out;
    out.min = ImVec2(std::floor(cx - 0.5f * w), std::floor(cy - 0.5f * h));
    out.max = ImVec2(out.min.x + std::round(w), out.min.y + h);
    out.text = fits ? full : elide_middle(full, w - 2.0f * TOAST_TEXT_PADDING, text_width);
    return out;
}

bool draw_toast(QuillmereApp& app, ImDrawList& painter, ImVec2 view_min, ImVec2 view_max,
                const ToastPlacement& placement, std::span<const ImRect> keep_clear) {
    const Instant now = app.services.now();
    if (!expire_toast(app.toast, now)) return false;
    const ToastAlphas a = toast_alphas(app.toast->opacity(now));
    const ToastLayout box =
        layout_toast(app.toast->text, view_min, view_max, placement, keep_clear);
    painter.AddRectFilled(box.min, box.max, with_alpha(TOAST_FILL, a.fill), TOAST_RADIUS);
    // The outline lies just outside the filled box.
    painter.AddRect(ImVec2(box.min.x - 1.0f, box.min.y - 1.0f),
                    ImVec2(box.max.x + 1.0f, box.max.y + 1.0f), with_alpha(TOAST_LINE, a.line),
                    TOAST_RADIUS + 1.0f, 0, 1.0f);
    const std::string text = gui::gui_text(box.text);
    gui::add_text_centred(painter, toast_font(), TOAST_TEXT_SIZE,
                          ImVec2(0.5f * (box.min.x + box.max.x), 0.5f * (box.min.y + box.max.y)),
                          with_alpha(TOAST_TEXT, a.text), text.c_str());
    return true;
}

}  // namespace quilm
