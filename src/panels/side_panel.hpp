// The side panel: the left control column under the top bar, resizable by
// dragging its right edge, with its body in one vertical scroll area. The
// body shows the tab `active_tab` names. The Targets and Projectiles tabs
// share a head (title and the row that switches between the pixel editor
// and the parametric designer); in the pixel editor the tab is the
// editor's sidebar, whose placement actions the tab carries out. The
// parametric designers are panels/targets_tab.hpp and
// panels/projectiles_tab.hpp.
//
// The panel edits the application in place and records no undo of its own
// apart from the editor actions: the frame layout wraps it in the edit
// capture (app/edit_capture.hpp).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "app/frame_layout.hpp"
#include "app/quillmere_app.hpp"

namespace quilm {

inline constexpr float SIDE_PANEL_DEFAULT_WIDTH = 358.0f;
inline constexpr float SIDE_PANEL_MIN_WIDTH = 316.0f;
// The narrowest the body is laid out: the minimum width less the margins.
inline constexpr float SIDE_PANEL_MIN_CONTENT_WIDTH = 296.0f;
// How far into the panel its right edge can be grabbed.
inline constexpr float SIDE_PANEL_GRIP_WIDTH = 5.0f;

inline constexpr std::string_view TARGETS_TAB_TITLE = "TARGETS & ARMOR BUILDER";
inline constexpr std::string_view PROJECTILES_TAB_TITLE = "PROJECTILES & WARHEADS BUILDER";
inline constexpr Rgba8 TARGETS_TAB_ACCENT{110, 210, 255, 255};
inline constexpr Rgba8 PROJECTILES_TAB_ACCENT{255, 185, 95, 255};
inline constexpr std::string_view TARGETS_CAD_MODE = "🎨 Pixel Blueprint CAD";
inline constexpr std::string_view PROJECTILES_CAD_MODE = "🎨 Warhead Blueprint CAD";
inline constexpr std::string_view DESIGNER_MODE = "📐 Range Shapes & Scene";

// The width the panel had at the end of the last frame (the toolkit keeps
// it, for the session only), within [minimum, max(minimum, available)].
float side_panel_width(float available);
// Sets that width as a drag of the edge would (within the same limits),
// from the next frame on; nothing before the panel's first frame.
void set_side_panel_width(float width);

// The pointer over the panel's right edge: none away from it, the two-way
// horizontal resize cursor over it (or while it is dragged), the east-only
// one when the panel is at its minimum width and can only grow.
enum class EdgeCursor : std::uint8_t { None, ResizeEW, ResizeEast };
EdgeCursor edge_cursor_kind(bool over_edge, float panel_width);
// What the edge asked for in the last frame drawn, for the window shell:
// the toolkit knows only the two-way cursor.
EdgeCursor side_panel_edge_cursor();

// The body drawn inside the side panel's scroll area; the program's own is
// draw_side_panel, tests hand in their own widgets.
using SidePanelBody = std::function<void(QuillmereApp&)>;

// The panel in `rect` (the full height under the top bar): its frame, its
// resize edge and `body` in the scroll area.
void draw_side_panel_frame(QuillmereApp& app, PanelRect rect, const SidePanelBody& body);

// The panel's body: a little space, then the active tab (the Simulation
// tab is panels/simulation_tab.hpp).
void draw_side_panel(QuillmereApp& app);
void draw_targets_tab(QuillmereApp& app);
void draw_projectiles_tab(QuillmereApp& app);

}  // namespace quilm
