// What the Simulation tab's render, bake and export card offers, without
// drawing it: which of its buttons are live, the line describing the baked
// cache, the replay list's closed text, and the card's own steps (cancel,
// back to the run, into the player, load a chosen replay). The card
// (panels/export_card.cpp) draws these and calls them.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/quillmere_app.hpp"
#include "record/baked.hpp"

namespace quilm {

// Read afresh each frame from the application.
struct ExportCardState {
    bool bake_running = false;
    // The active dimension's world holds at least one particle.
    bool world_has_particles = false;
    // The active timeline holds two snapshots or more, or an animation is
    // baked: the exports have frames to work from.
    bool has_source = false;
};
ExportCardState export_card_state(const QuillmereApp& app);

// "🎞 Bake Movable Area" and "🎬 Bake & Export MP4".
inline bool bake_buttons_enabled(const ExportCardState& s) {
    return !s.bake_running && s.world_has_particles;
}
// "🎬 Export MP4", "💾 Save .qmv" and "🌐 Movable .html".
inline bool export_buttons_enabled(const ExportCardState& s) {
    return s.has_source && !s.bake_running;
}

// "Cached: '{name}' (3D|2D · {n}f @ {fps} FPS · {mb:.1} MB)".
std::string cached_line(const BakedAnimation& animation);

// "📂 Load Saved .qmv ({n})...".
std::string replay_list_label(std::size_t count);

// The player button's label: back to the run while playing back, else
// into the player.
std::string_view player_button_label(RunMode mode);
// Its press: "↩ Back to Live" is leave_playback; "▶ Open Movable Player"
// re-enters playback with the cached animation, where the playhead was.
void press_player_button(QuillmereApp& app);

// A replay picked in the list this frame is loaded at once.
void load_chosen_replay(QuillmereApp& app, const std::optional<std::filesystem::path>& chosen);

struct Mp4QualityChoice {
    std::string_view label;
    Mp4Quality quality;
};
inline constexpr std::array<Mp4QualityChoice, 3> MP4_QUALITY_CHOICES = {{
    {"720p", Mp4Quality::Hd720},
    {"1080p", Mp4Quality::Hd1080},
    {"Viewport", Mp4Quality::Viewport},
}};
inline constexpr std::array<std::uint16_t, 3> PLAYBACK_FPS_CHOICES = {24, 30, 60};

inline constexpr int BAKE_FRAMES_SLIDER_MIN = 30, BAKE_FRAMES_SLIDER_MAX = 360;
inline constexpr int BAKE_SUBSTEPS_SLIDER_MIN = 1, BAKE_SUBSTEPS_SLIDER_MAX = 24;

inline constexpr std::string_view EXPORT_CARD_BLURB =
    "Pre-bake particle physics once, then pan/orbit/zoom at 60 FPS with zero physics lag or "
    "export MP4 / Movable HTML.";
inline constexpr std::string_view BAKE_LABEL = "🎞 Bake Movable Area";
inline constexpr const char* BAKE_TIP =
    "Pre-compute frames into a zero-lag movable 2D/3D playback area";
inline constexpr std::string_view BAKE_MP4_LABEL = "🎬 Bake & Export MP4";
inline constexpr const char* BAKE_MP4_TIP =
    "Pre-bake frames and immediately encode H.264 MP4 from current camera";
inline constexpr std::string_view CANCEL_BAKE_LABEL = "✖ Cancel Bake";
inline constexpr std::string_view BACK_TO_LIVE_LABEL = "↩ Back to Live";
inline constexpr std::string_view OPEN_PLAYER_LABEL = "▶ Open Movable Player";
inline constexpr std::string_view EXPORT_MP4_LABEL = "🎬 Export MP4";
inline constexpr const char* EXPORT_MP4_TIP =
    "Encode MP4 from baked cache (or recorded timeline) using current camera";
inline constexpr std::string_view SAVE_QMV_LABEL = "💾 Save .qmv";
inline constexpr const char* SAVE_QMV_TIP =
    "Save compact zero-lag movable replay to replays/ for instant reload";
inline constexpr std::string_view EXPORT_HTML_LABEL = "🌐 Movable .html";
inline constexpr const char* EXPORT_HTML_TIP =
    "Export single-file offline HTML5 interactive pan/orbit/zoom player (zero physics)";

}  // namespace quilm
