// The window's bars: the top bar, the status bar and the context bar at the
// bottom (the bake progress bar, the baked transport bar or the timeline
// bar). The frame layout opens each bar's panel and calls its body here;
// the bodies draw into the current GUI window and carry out their clicks,
// except the transport bar's exports and leave, which it returns so the
// layout can run them after the panel is closed.
#pragma once

#include <cstddef>

#include "app/bar_texts.hpp"
#include "app/quillmere_app.hpp"

namespace quilm {

void draw_top_bar(QuillmereApp& app);
void draw_status_bar(const QuillmereApp& app);

void draw_bake_bar(QuillmereApp& app, std::size_t frames_baked, std::size_t frames_total,
                   double seconds_elapsed, bool export_after);

// The transport bar's requests, run by the layout after the bar.
struct TransportRequests {
    bool export_mp4 = false;
    bool save_replay = false;
    bool export_html = false;
    bool leave_playback = false;
};

TransportRequests draw_transport_bar(QuillmereApp& app, const TransportValues& values);

void draw_timeline_bar(QuillmereApp& app, std::size_t keyframe_count);

}  // namespace quilm
