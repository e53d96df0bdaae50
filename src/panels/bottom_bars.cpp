// The context bars at the bottom of the window (see bars.hpp): the bake
// progress bar, the baked transport bar and the timeline scrubber, each one
// row placed with bar_layout. The transport bar changes the playback fields
// at once and hands its exports and its return to the live run back as
// requests; the timeline bar's jumps restore snapshots as they are clicked,
// so its read-out already shows the world the jump restored.
#include <imgui.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "app/bar_texts.hpp"
#include "panels/bars.hpp"
#include "view/bar_layout.hpp"
#include "view/gui_text.hpp"
#include "view/ui_theme.hpp"

namespace quilm {

namespace {

using bar_layout::Row;
using gui::FontStyle;

ImFont* title_font() {
    return gui::font(FontStyle::Strong, 11.0f);
}
ImFont* text_font(float size) {
    return gui::font(FontStyle::Regular, size);
}

// Each helper below places its item only when it still fits: in a bar too
// narrow even for the most compact form the row ends with whole items
// instead of running past its edge.

void title(Row& row, std::string_view text, Rgba8 color) {
    if (!row.place_if_room(bar_layout::text_size(text, title_font()))) return;
    ui_theme::label(text, FontStyle::Strong, 11.0f, color);
}

void text_label(Row& row, const std::string& text, float size, Rgba8 color) {
    if (!row.place_if_room(bar_layout::text_size(text, text_font(size)))) return;
    ui_theme::label(text, FontStyle::Regular, size, color);
}

bool small_button(Row& row, std::string_view text, std::string_view hover = {}) {
    if (!row.place_if_room(bar_layout::small_button_size(text))) return false;
    const bool clicked = bar_layout::small_button(text);
    if (!hover.empty()) bar_layout::hover_text(hover);
    return clicked;
}

bool plain_button(Row& row, std::string_view text, std::string_view hover = {}) {
    const ImVec2 size = bar_layout::button_size(text);
    if (!row.place_if_room(size)) return false;
    const std::string t = gui::gui_text(text);
    const bool clicked = ui_theme::button(t.c_str(), size);
    if (!hover.empty()) bar_layout::hover_text(hover);
    return clicked;
}

bool selectable(Row& row, std::string_view text, bool selected) {
    if (!row.place_if_room(bar_layout::selectable_size(text))) return false;
    return bar_layout::selectable_label(text, selected);
}

float small_w(std::string_view text) {
    return bar_layout::small_button_size(text).x;
}

// A whole-number slider `w` wide over 0..last without a value shown;
// returns the moved value.
bool index_slider(Row& row, const char* id, float w, std::size_t& value, std::size_t last) {
    if (!row.place_if_room(ImVec2(w, ImGui::GetFrameHeight()))) return false;
    ImGui::SetNextItemWidth(w);
    int v = static_cast<int>(std::min(value, last));
    const int hi = static_cast<int>(last);
    if (!ui_theme::slider_int(id, &v, 0, hi, "", ImGuiSliderFlags_AlwaysClamp)) return false;
    const std::size_t moved = static_cast<std::size_t>(std::clamp(v, 0, hi));
    if (moved == value) return false;
    value = moved;
    return true;
}

// The bars' sliders and the progress bar give up width before any text
// does, down to this.
constexpr float MIN_SLIDER_WIDTH = 64.0f;
constexpr float PROGRESS_WIDTH = 260.0f;

// The first of `forms` compact forms whose row fits the bar, and the
// width its stretchy item (slider, progress bar) gets: as much of `full`
// as the row leaves, at least `least`. `row_width(form)` measures the row
// with that item at `least`. The last form is taken when none fits.
struct Fit {
    int form = 0;
    float stretch = 0;
};
template <class RowWidthOf>
Fit fit_row(int forms, float room, float least, float full, RowWidthOf&& row_width) {
    for (int f = 0; f < forms; ++f) {
        const float w = row_width(f);
        if (w <= room || f == forms - 1) {
            return {f, std::clamp(least + (room - w), least, full)};
        }
    }
    return {forms - 1, least};
}

}  // namespace

// ----------------------------------------------------------------- bake bar

namespace {

// The bake bar's forms, in the order they give way: the progress bar
// narrows (fit_row), the title shortens, the cancel button shows its icon,
// the title keeps its icon only.
struct BakeForm {
    std::string_view title, cancel;
};
BakeForm bake_form(int f, bool export_after) {
    const std::string_view title =
        f == 0 ? (export_after ? "⚙ BAKING FOR MP4 EXPORT" : "⚙ BAKING PRE-RENDERED MOVABLE AREA")
        : f < 3 ? (export_after ? "⚙ BAKING MP4" : "⚙ BAKING")
                : "⚙";
    return {title, f < 2 ? "✖ Cancel (Esc)" : "✖"};
}
constexpr int BAKE_FORMS = 4;

}  // namespace

void draw_bake_bar(QuillmereApp& app, std::size_t frames_baked, std::size_t frames_total,
                   double seconds_elapsed, bool export_after) {
    Row row;
    const std::string progress = gui::gui_text(bake_progress_text(frames_baked, frames_total));
    const std::string elapsed = bake_elapsed_text(seconds_elapsed);
    // The progress bar keeps room for its own text.
    const float least_progress =
        std::min(PROGRESS_WIDTH,
                 bar_layout::button_size(bake_progress_text(frames_baked, frames_total)).x + 8.0f);
    const Fit fit =
        fit_row(BAKE_FORMS, row.free_width(), least_progress, PROGRESS_WIDTH, [&](int f) {
            const BakeForm form = bake_form(f, export_after);
            return bar_layout::RowWidth()
                .add(bar_layout::text_size(form.title, title_font()).x)
                .add(least_progress)
                .add(bar_layout::text_size(elapsed, text_font(11.0f)).x)
                .add(bar_layout::button_size(form.cancel).x)
                .width();
        });
    const BakeForm form = bake_form(fit.form, export_after);
    title(row, form.title, ui_theme::ACCENT_VIOLET);
    if (row.place_if_room(ImVec2(fit.stretch, ImGui::GetFrameHeight()))) {
        ImGui::ProgressBar(bake_fraction(frames_baked, frames_total), ImVec2(fit.stretch, 0),
                           progress.c_str());
    }
    text_label(row, elapsed, 11.0f, ui_theme::TEXT_BODY);
    // The icon alone keeps the whole label as its hover text.
    const bool compact = form.cancel.size() < std::string_view("✖ Cancel (Esc)").size();
    if (plain_button(row, form.cancel, compact ? "✖ Cancel (Esc)" : "")) {
        app.cancel_bake();
        app.set_toast("Bake cancelled");
    }
}

// ------------------------------------------------------------ transport bar

namespace {

constexpr std::string_view SPEED_LABELS[4] = {"0.25×", "0.5×", "1×", "2×"};
constexpr std::string_view SPEED_FIGURES[4] = {"0.25", "0.5", "1", "2"};

struct Request {
    std::string_view label, icon, hover;
};
constexpr Request REQUESTS[4] = {
    {"🎬 MP4", "🎬", "Encode MP4 video from current movable camera view"},
    {"💾 .qmv", "💾", "Save compact zero-lag movable replay file"},
    {"🌐 HTML", "🌐", "Export standalone offline movable HTML5 viewer"},
    {"↩ Live", "↩", "Return to live physics (Key: R)"},
};

// The transport bar's forms, in the order they give way after the scrub
// slider has narrowed: the title shortens to its dimension, the request
// buttons show their icons (their hover texts name them), the read-out
// drops the size, the title keeps its icon only, the read-out keeps the
// frame only, the items close up, the speeds drop their "×" (kept in their
// hover texts).
struct TransportForm {
    std::string title;
    bool icons = false;
    TransportReadout readout = TransportReadout::Full;
    bool tight = false;
    bool speed_figures = false;
};
TransportForm transport_form(int f, bool is_3d) {
    TransportForm form;
    form.title = f == 0  ? (is_3d ? "🎞 3D MOVABLE PLAYER" : "🎞 2D MOVABLE PLAYER")
                 : f < 4 ? (is_3d ? "🎞 3D" : "🎞 2D")
                         : "🎞";
    form.icons = f >= 2;
    form.readout = f < 3   ? TransportReadout::Full
                   : f < 5 ? TransportReadout::NoSize
                           : TransportReadout::FrameOnly;
    form.tight = f >= 6;
    form.speed_figures = f >= 7;
    return form;
}
constexpr int TRANSPORT_FORMS = 8;

// The spacing of a row whose items have closed up.
constexpr float TIGHT_SPACING = 3.0f;
float row_spacing(bool tight) {
    return tight ? TIGHT_SPACING : ImGui::GetStyle().ItemSpacing.x;
}

}  // namespace

TransportRequests draw_transport_bar(QuillmereApp& app, const TransportValues& values) {
    TransportRequests req;
    std::size_t i = values.frame_index;
    const std::size_t last = values.last_index;
    const std::string_view play = app.baked_playing ? "⏸" : "▶";

    // The read-out is measured at the frame shown before any click of this
    // frame; a click moves it by one frame at most, which its fixed-width
    // time field absorbs.
    const float room = Row().free_width();
    const Fit fit =
        fit_row(TRANSPORT_FORMS, room, MIN_SLIDER_WIDTH, ui_theme::SLIDER_WIDTH, [&](int f) {
            const TransportForm form = transport_form(f, values.is_3d);
            bar_layout::RowWidth w(row_spacing(form.tight));
            w.add(bar_layout::text_size(form.title, title_font()).x);
            for (std::string_view b : {std::string_view("⏮"), std::string_view("◀"), play,
                                       std::string_view("▶|"), std::string_view("⏭")})
                w.add(small_w(b));
            w.add(bar_layout::selectable_size("🔁").x);
            w.add(MIN_SLIDER_WIDTH);
            w.add(
                bar_layout::text_size(transport_readout(values, form.readout), text_font(10.5f)).x);
            for (int k = 0; k < 4; ++k)
                w.add(bar_layout::selectable_size(form.speed_figures ? SPEED_FIGURES[k]
                                                                     : SPEED_LABELS[k])
                          .x);
            w.separator();
            for (const Request& r : REQUESTS) w.add(small_w(form.icons ? r.icon : r.label));
            return w.width();
        });
    const TransportForm form = transport_form(fit.form, values.is_3d);
    Row row(row_spacing(form.tight));

    title(row, form.title, ui_theme::ACCENT_VIOLET);
    const auto stop_at = [&](std::size_t k) {
        i = k;
        app.playhead = static_cast<float>(k);
        app.baked_playing = false;
    };

    if (small_button(row, "⏮", "First frame")) stop_at(0);
    // At the ends the step buttons do nothing, so playback goes on.
    if (small_button(row, "◀", "Previous frame (Left)") && i > 0) stop_at(i - 1);
    if (small_button(row, play, "Play / Pause (Space)")) app.baked_playing = !app.baked_playing;
    if (small_button(row, "▶|", "Next frame (Right)") && i < last) stop_at(i + 1);
    if (small_button(row, "⏭", "Last frame")) stop_at(last);

    if (selectable(row, "🔁", app.baked_loop)) app.baked_loop = !app.baked_loop;

    std::size_t scrubbed = i;
    if (index_slider(row, "##baked_scrub", fit.stretch, scrubbed, last)) stop_at(scrubbed);

    TransportValues shown = values;
    shown.frame_index = i;
    text_label(row, transport_readout(shown, form.readout), 10.5f, ui_theme::TEXT_BRIGHT);

    for (int k = 0; k < 4; ++k) {
        const bool clicked =
            selectable(row, form.speed_figures ? SPEED_FIGURES[k] : SPEED_LABELS[k],
                       speed_selected(app.playback_speed, PLAYBACK_SPEEDS[k]));
        if (form.speed_figures) bar_layout::hover_text(SPEED_LABELS[k]);
        if (clicked) app.playback_speed = PLAYBACK_SPEEDS[k];
    }
    if (row.fits(13.0f)) row.separator();

    bool* const flags[4] = {&req.export_mp4, &req.save_replay, &req.export_html,
                            &req.leave_playback};
    for (int k = 0; k < 4; ++k) {
        const Request& r = REQUESTS[k];
        *flags[k] = small_button(row, form.icons ? r.icon : r.label, r.hover);
    }
    return req;
}

// ------------------------------------------------------------- timeline bar

namespace {

// Shows keyframe k of the active history: the run pauses on it and it
// becomes the branch the next resume continues from.
template <class Recorder, class World>
void jump_to_keyframe(QuillmereApp& app, Recorder& recorder, World& world, std::size_t k) {
    app.paused = true;
    world.restore_snapshot(recorder.snapshots[k], false);
    recorder.pending_branch = k;
}

// The timeline bar's forms, in the order they give way after the scrub
// slider has narrowed: the title keeps "3D" or nothing beside its icon, the
// buttons show their icons (or "▶ Resume"), the read-out shortens, the 3D
// title keeps its icon only, the read-out keeps the keyframe only.
struct TimelineForm {
    std::string_view title, resume, gif, mp4;
    TimelineReadout readout = TimelineReadout::Full;
};
TimelineForm timeline_form(int f, bool is_3d) {
    TimelineForm form;
    form.title = f == 0  ? (is_3d ? "⏱ 3D REPLAY SCRUBBER" : "⏱ REPLAY SCRUBBER")
                 : f < 4 ? (is_3d ? "⏱ 3D" : "⏱")
                         : "⏱";
    const bool icons = f >= 2;
    form.resume = icons ? "▶ Resume" : "▶ Resume From Here";
    form.gif = icons ? "🎞" : "🎞 Replay GIF";
    form.mp4 = icons ? "🎬" : "🎬 Export MP4";
    form.readout = f < 3   ? TimelineReadout::Full
                   : f < 5 ? TimelineReadout::Short
                           : TimelineReadout::KeyframeOnly;
    return form;
}
constexpr int TIMELINE_FORMS = 6;

template <class Recorder, class World>
void draw_timeline_row(QuillmereApp& app, Recorder& recorder, World& world, std::size_t n) {
    Row row;
    // The recorder may hold fewer snapshots than the layout counted if a
    // branch was cut this frame; the bar works on what it holds.
    n = std::min(n, recorder.snapshots.size());
    if (n == 0) return;
    const std::size_t last = n - 1;
    const bool branched = recorder.pending_branch.has_value();
    std::size_t cur = branched ? std::min(*recorder.pending_branch, last) : last;
    const auto jump = [&](std::size_t k) {
        cur = k;
        jump_to_keyframe(app, recorder, world, k);
    };

    // Measured at the world and keyframe shown before any click of this
    // frame: a jump changes the read-out's figures, not its fixed fields.
    const Fit fit = fit_row(
        TIMELINE_FORMS, row.free_width(), MIN_SLIDER_WIDTH, ui_theme::SLIDER_WIDTH, [&](int f) {
            const TimelineForm form = timeline_form(f, app.dim_3d);
            bar_layout::RowWidth w;
            w.add(bar_layout::text_size(form.title, title_font()).x);
            w.add(small_w("⏮")).add(small_w("◀")).add(MIN_SLIDER_WIDTH);
            w.add(small_w("▶")).add(small_w("⏭"));
            w.add(bar_layout::text_size(timeline_readout(world.time, cur, n, form.readout),
                                        text_font(11.0f))
                      .x);
            if (branched) w.add(bar_layout::button_size(form.resume).x);
            w.add(small_w(form.gif)).add(small_w(form.mp4));
            return w.width();
        });
    const TimelineForm form = timeline_form(fit.form, app.dim_3d);

    title(row, form.title, {130, 205, 250, 255});
    if (small_button(row, "⏮", "Jump to t = 0.0 µs")) jump(0);
    if (small_button(row, "◀", "Previous keyframe (Left Arrow)") && cur > 0) jump(cur - 1);
    std::size_t scrubbed = cur;
    if (index_slider(row, "##timeline_scrub", fit.stretch, scrubbed, last)) jump(scrubbed);
    if (small_button(row, "▶", "Next keyframe (Right Arrow)") && cur < last) jump(cur + 1);
    if (small_button(row, "⏭", "Jump to latest recorded frame")) jump(last);
    text_label(row, timeline_readout(world.time, cur, n, form.readout), 11.0f,
               {205, 225, 245, 255});
    // Shortened, the button keeps its whole label as its hover text.
    const bool short_resume = form.resume.size() < std::string_view("▶ Resume From Here").size();
    if (branched &&
        plain_button(row, form.resume, short_resume ? "▶ Resume From Here" : std::string_view{})) {
        recorder.commit_branch(world);
        app.paused = false;
    }
    if (small_button(row, form.gif, "Export animated GIF89a from recorded timeline keyframes"))
        app.export_replay_gif_now();
    if (small_button(row, form.mp4, "Encode H.264 MP4 video from recorded timeline keyframes"))
        app.export_baked_mp4_now();
}

}  // namespace

void draw_timeline_bar(QuillmereApp& app, std::size_t keyframe_count) {
    if (app.dim_3d) {
        draw_timeline_row(app, app.timeline_3d, app.world_3d, keyframe_count);
    } else {
        draw_timeline_row(app, app.timeline_2d, app.world_2d, keyframe_count);
    }
}

}  // namespace quilm
