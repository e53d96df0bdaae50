// The window's layout as each frame chooses it anew, after the simulation
// work: where the top bar, the resizable side panel, the status bar, the
// context bar at the bottom and the central area lie, how each is framed,
// which view fills the central area and which context bar shows. These are
// plain functions over the application, so tests check them without
// drawing; the window's drawing (panels/window_frame.hpp) opens the panels
// in their order at these places and calls their bodies.
#pragma once

#include <cstddef>
#include <variant>

#include <glm/vec2.hpp>

#include "app/bar_texts.hpp"
#include "app/quillmere_app.hpp"
#include "render/pixel.hpp"

namespace quilm {

// How a panel is framed: fill, border, and its inner margins (the same on
// the left and right, and on the top and bottom).
struct PanelFrame {
    Rgba8 fill;
    Rgba8 border;
    float border_width = 1.0f;
    glm::vec2 margin{0.0f};  // x: left and right, y: top and bottom
};

// The fill of the central area.
inline constexpr Rgba8 CENTRAL_FILL{9, 12, 18, 255};

inline constexpr float TOP_BAR_HEIGHT = 48.0f;
inline constexpr float STATUS_BAR_HEIGHT = 26.0f;
inline constexpr float BAKE_BAR_HEIGHT = 36.0f;
inline constexpr float TRANSPORT_BAR_HEIGHT = 38.0f;
inline constexpr float TIMELINE_BAR_HEIGHT = 36.0f;

inline constexpr Rgba8 PANEL_BORDER{38, 49, 70, 255};
inline constexpr Rgba8 BAKED_BORDER{167, 139, 250, 255};
inline constexpr PanelFrame TOP_BAR_FRAME{{13, 17, 26, 255}, PANEL_BORDER, 1.0f, {12, 6}};
inline constexpr PanelFrame SIDE_PANEL_FRAME{{13, 17, 26, 255}, PANEL_BORDER, 1.0f, {10, 8}};
inline constexpr PanelFrame STATUS_BAR_FRAME{{10, 14, 22, 255}, PANEL_BORDER, 1.0f, {12, 3}};
inline constexpr PanelFrame BAKE_BAR_FRAME{{16, 16, 30, 255}, BAKED_BORDER, 1.0f, {12, 5}};
inline constexpr PanelFrame TRANSPORT_BAR_FRAME{{14, 16, 30, 255}, BAKED_BORDER, 1.0f, {12, 5}};
inline constexpr PanelFrame TIMELINE_BAR_FRAME{{13, 18, 28, 255}, PANEL_BORDER, 1.0f, {12, 5}};

// A screen rectangle in points, min inclusive.
struct PanelRect {
    glm::vec2 min{0.0f}, max{0.0f};
    glm::vec2 size() const { return max - min; }
    friend bool operator==(const PanelRect&, const PanelRect&) = default;
};

// Where the panels of one frame lie. Each panel takes its space from what
// the earlier ones left: the top bar spans the width, the side panel runs
// from under it to the bottom edge, the status bar and (directly above it)
// the context bar lie right of the side panel, the central area is the
// rest. A context bar of height 0 is absent.
struct FrameRects {
    PanelRect top_bar, side_panel, status_bar, context_bar, central;
};
FrameRects layout_rects(glm::vec2 display, float side_width, float context_bar_height);

// Which view fills the central area: a pixel editor shown by its tab comes
// before every run mode, then the baked frames of playback, then the active
// dimension's world.
enum class CentralView : std::uint8_t {
    TargetEditor,
    ProjectileEditor,
    Baked,
    View3D,
    View2D,
};
CentralView central_view_for(const QuillmereApp& app);

// The bar at the bottom, chosen from the state of this frame; none when
// nothing is baking, playing back or recorded.
namespace context_bar {
struct None {};
struct Bake {
    std::size_t frames_baked = 0, frames_total = 0;
    double seconds_elapsed = 0;
    bool export_after = false;
};
struct Transport {
    TransportValues values;
};
struct Timeline {
    std::size_t keyframes = 0;
};
}  // namespace context_bar
using ContextBar = std::variant<context_bar::None, context_bar::Bake, context_bar::Transport,
                                context_bar::Timeline>;
ContextBar context_bar_for(const QuillmereApp& app);
float context_bar_height(const ContextBar& bar);

// What the transport bar shows of an animation at a playhead (frames).
TransportValues transport_values(const BakedAnimation& animation, float playhead);

}  // namespace quilm
