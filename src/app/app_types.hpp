// The small enumerations and records the application object holds. Each
// enumeration is a one-byte code, because panels, files and keys refer to
// the values by number.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "common/app_modes.hpp"
#include "scene/scene.hpp"

namespace quilm {

using Instant = std::chrono::steady_clock::time_point;

enum class AppTab : std::uint8_t { Targets = 0, Projectiles = 1, Simulation = 2 };
enum class FollowMode : std::uint8_t { Free = 0, FastestCore = 1, SystemCom = 2 };
enum class Mp4Quality : std::uint8_t { Hd720 = 0, Hd1080 = 1, Viewport = 2 };
enum class LiveTool : std::uint8_t {
    Interact = 0,
    MatterBrush = 1,
    VoidEraser = 2,
    ThermalLaser = 3,
    GravityVortex = 4,
    ShockBlast = 5,
};
// The shape a left drag draws while staging.
enum class CreateShape : std::uint8_t {
    Line = 0,
    Rect = 1,
    Ellipse = 2,
    Circle = 3,
    Ring = 4,
    Wedge = 5,
    Layers = 6,
    Planet = 7,
};

enum class ResolutionLevel : std::uint8_t { Fast = 0, Balanced = 1, Ultra = 2, Extreme = 3 };

// Particle spacing of rebuilt worlds, cm.
constexpr float spacing_2d(ResolutionLevel r) {
    constexpr float dx[] = {0.46f, 0.35f, 0.27f, 0.21f};
    return dx[static_cast<std::uint8_t>(r) & 3];
}
constexpr float spacing_3d(ResolutionLevel r) {
    constexpr float dx[] = {1.3f, 1.0f, 0.8f, 0.65f};
    return dx[static_cast<std::uint8_t>(r) & 3];
}

// The selected scene body. An index means something only while it is
// below the length of its list; every reader checks.
namespace selection {
struct Target {
    std::size_t index = 0;
    friend bool operator==(const Target&, const Target&) = default;
};
struct Projectile {
    std::size_t index = 0;
    friend bool operator==(const Projectile&, const Projectile&) = default;
};
struct None {
    friend bool operator==(const None&, const None&) = default;
};
}  // namespace selection
// Tags 0 target, 1 projectile, 2 none: the variant index.
using Selection = std::variant<selection::Target, selection::Projectile, selection::None>;

// The unit of undo and redo: the selection and a whole copy of the scene.
struct SceneSnapshot {
    Selection selection = selection::None{};
    SceneSpec scene;
};

// Two snapshots are one change when their scenes are equal; the selection
// alone is not an edit.
inline bool same_change(const SceneSnapshot& a, const SceneSnapshot& b) {
    return a.scene == b.scene;
}

// The two pixel blueprint editors, each shown in place of its tab's
// parametric designer.
enum class EditorSlot : std::uint8_t { Targets = 0, Projectiles = 1 };

// The status message: shown for 4 s, fading out over the last 0.8 s.
struct Toast {
    static constexpr float LIFETIME_S = 4.0f;
    static constexpr float FADE_S = 0.8f;

    std::string text;
    Instant shown_at;

    // Seconds since it was set; 0 when the clock reads earlier than that.
    float age_s(Instant now) const;
    bool visible(Instant now) const { return age_s(now) < LIFETIME_S; }
    // 1 until 3.2 s, then linearly down to 0 at 4 s.
    float opacity(Instant now) const;
};

// Discards a toast that has had its 4 s. Returns whether one is still up.
bool expire_toast(std::optional<Toast>& toast, Instant now);

}  // namespace quilm
