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

void title(Row& row, std::string_view text, Rgba8 color) {
    row.place(bar_layout::text_size(text, gui::font(FontStyle::Strong, 11.0f)));
    ui_theme::label(text, FontStyle::Strong, 11.0f, color);
}

void text_label(Row& row, const std::string& text, float size, Rgba8 color) {
    row.place(bar_layout::text_size(text, gui::font(FontStyle::Regular, size)));
    ui_theme::label(text, FontStyle::Regular, size, color);
}

bool small_button(Row& row, std::string_view text, std::string_view hover = {}) {
    row.place(bar_layout::small_button_size(text));
    const bool clicked = bar_layout::small_button(text);
    if (!hover.empty()) bar_layout::hover_text(hover);
    return clicked;
}

bool plain_button(Row& row, std::string_view text) {
    const ImVec2 size = bar_layout::button_size(text);
    row.place(size);
    const std::string t = gui::gui_text(text);
    return ImGui::Button(t.c_str(), size);
}

// A whole-number slider over 0..last without a value shown; returns the
// moved value.
bool index_slider(Row& row, const char* id, std::size_t& value, std::size_t last) {
    const float w = ui_theme::SLIDER_WIDTH;
    row.place(ImVec2(w, ImGui::GetFrameHeight()));
    ImGui::SetNextItemWidth(w);
    int v = static_cast<int>(std::min(value, last));
    const int hi = static_cast<int>(last);
    if (!ImGui::SliderInt(id, &v, 0, hi, "", ImGuiSliderFlags_AlwaysClamp)) return false;
    const std::size_t moved = static_cast<std::size_t>(std::clamp(v, 0, hi));
    if (moved == value) return false;
    value = moved;
    return true;
}

}  // namespace

void draw_bake_bar(QuillmereApp& app, std::size_t frames_baked, std::size_t frames_total,
                   double seconds_elapsed, bool export_after) {
    Row row;
    title(row, export_after ? "⚙ BAKING FOR MP4 EXPORT" : "⚙ BAKING PRE-RENDERED MOVABLE AREA",
          ui_theme::ACCENT_VIOLET);
    const std::string progress = gui::gui_text(bake_progress_text(frames_baked, frames_total));
    row.place(ImVec2(260, ImGui::GetFrameHeight()));
    ImGui::ProgressBar(bake_fraction(frames_baked, frames_total), ImVec2(260, 0), progress.c_str());
    text_label(row, bake_elapsed_text(seconds_elapsed), 11.0f, ui_theme::TEXT_BODY);
    if (plain_button(row, "✖ Cancel (Esc)")) {
        app.cancel_bake();
        app.set_toast("Bake cancelled");
    }
}

TransportRequests draw_transport_bar(QuillmereApp& app, const TransportValues& values) {
    Row row;
    TransportRequests req;
    title(row, values.is_3d ? "🎞 3D MOVABLE PLAYER" : "🎞 2D MOVABLE PLAYER",
          ui_theme::ACCENT_VIOLET);
    std::size_t i = values.frame_index;
    const std::size_t last = values.last_index;
    const auto stop_at = [&](std::size_t k) {
        i = k;
        app.playhead = static_cast<float>(k);
        app.baked_playing = false;
    };

    if (small_button(row, "⏮", "First frame")) stop_at(0);
    // At the ends the step buttons do nothing, so playback goes on.
    if (small_button(row, "◀", "Previous frame (Left)") && i > 0) stop_at(i - 1);
    if (small_button(row, app.baked_playing ? "⏸" : "▶", "Play / Pause (Space)"))
        app.baked_playing = !app.baked_playing;
    if (small_button(row, "▶|", "Next frame (Right)") && i < last) stop_at(i + 1);
    if (small_button(row, "⏭", "Last frame")) stop_at(last);

    row.place(bar_layout::selectable_size("🔁"));
    if (bar_layout::selectable_label("🔁", app.baked_loop)) app.baked_loop = !app.baked_loop;

    std::size_t scrubbed = i;
    if (index_slider(row, "##baked_scrub", scrubbed, last)) stop_at(scrubbed);

    TransportValues shown = values;
    shown.frame_index = i;
    text_label(row, transport_readout(shown), 10.5f, ui_theme::TEXT_BRIGHT);

    constexpr std::string_view SPEED_LABELS[4] = {"0.25×", "0.5×", "1×", "2×"};
    for (int k = 0; k < 4; ++k) {
        row.place(bar_layout::selectable_size(SPEED_LABELS[k]));
        if (bar_layout::selectable_label(SPEED_LABELS[k],
                                         speed_selected(app.playback_speed, PLAYBACK_SPEEDS[k])))
            app.playback_speed = PLAYBACK_SPEEDS[k];
    }
    row.separator();

    req.export_mp4 =
        small_button(row, "🎬 MP4", "Encode MP4 video from current movable camera view");
    req.save_replay = small_button(row, "💾 .qmv", "Save compact zero-lag movable replay file");
    req.export_html = small_button(row, "🌐 HTML", "Export standalone offline movable HTML5 viewer");
    req.leave_playback = small_button(row, "↩ Live", "Return to live physics (Key: R)");
    return req;
}

namespace {

// Shows keyframe k of the active history: the run pauses on it and it
// becomes the branch the next resume continues from.
template <class Recorder, class World>
void jump_to_keyframe(QuillmereApp& app, Recorder& recorder, World& world, std::size_t k) {
    app.paused = true;
    world.restore_snapshot(recorder.snapshots[k], false);
    recorder.pending_branch = k;
}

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

    title(row, app.dim_3d ? "⏱ 3D REPLAY SCRUBBER" : "⏱ REPLAY SCRUBBER", {130, 205, 250, 255});
    if (small_button(row, "⏮", "Jump to t = 0.0 µs")) jump(0);
    if (small_button(row, "◀", "Previous keyframe (Left Arrow)") && cur > 0) jump(cur - 1);
    std::size_t scrubbed = cur;
    if (index_slider(row, "##timeline_scrub", scrubbed, last)) jump(scrubbed);
    if (small_button(row, "▶", "Next keyframe (Right Arrow)") && cur < last) jump(cur + 1);
    if (small_button(row, "⏭", "Jump to latest recorded frame")) jump(last);
    text_label(row, timeline_readout(world.time, cur, n), 11.0f, {205, 225, 245, 255});
    if (branched && plain_button(row, "▶ Resume From Here")) {
        recorder.commit_branch(world);
        app.paused = false;
    }
    if (small_button(row, "🎞 Replay GIF",
                     "Export animated GIF89a from recorded timeline keyframes"))
        app.export_replay_gif_now();
    if (small_button(row, "🎬 Export MP4",
                     "Encode H.264 MP4 video from recorded timeline keyframes"))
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
