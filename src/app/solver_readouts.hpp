// What the solver card of the Simulation tab says and the rules it keeps,
// as plain functions: the compute device's status or the reason there is
// none, the time-scale presets, the time-step readout and the gravitational
// constants that stand in for one that is not positive. The card draws
// these and nothing of its own, so they are tested here without a GUI.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quilm {

// The worker pool's name as the user reads it: it says what runs the
// solver, not which library the pool is built on.
inline constexpr std::string_view CPU_POOL_NAME = "Worker-pool";

// "{device} (UMA Zero-Copy | {ms} ms/frame)", or VRAM when the staging
// memory is not also host-cached; the milliseconds with two decimals.
std::string gpu_status_text(std::string_view device_name, bool unified_memory, float physics_ms);
// "Vulkan unavailable ({reason}) — Worker-pool CPU fallback", with "no
// device" when no reason (or an empty one) was kept.
std::string gpu_unavailable_text(const std::optional<std::string>& reason);

struct TimeScalePreset {
    std::string_view label;
    float value;
};
inline constexpr std::array<TimeScalePreset, 6> TIME_SCALE_PRESETS = {{
    {"0.1×", 0.1f},
    {"0.25×", 0.25f},
    {"0.5×", 0.5f},
    {"1×", 1.0f},
    {"2×", 2.0f},
    {"4×", 4.0f},
}};
// Whether a preset reads as the current speed: within 0.015 of it, so a
// speed dragged on the logarithmic rail still finds its nearest preset.
bool time_scale_preset_selected(float time_scale, float preset);

// "CFL dt = {dt} µs | 4-step Courant batching | CFL OK", four decimals.
std::string cfl_readout(float dt_us);

// A range of a gravitational constant, cm^3/(g us^2).
struct GravityRange {
    float lo = 0, hi = 0;
};
inline constexpr GravityRange GRAVITY_G_RANGE_2D{5e-6f, 4e-4f};
inline constexpr GravityRange GRAVITY_G_RANGE_3D{5e-7f, 8e-5f};
// The constant each context falls back on when self-gravity is on with a
// constant that is zero or negative: the staged scene's is the one its
// worlds are built with (SceneSpec::effective_self_gravity).
inline constexpr float STAGED_GRAVITY_G = 7.5e-5f;
inline constexpr float LIVE_GRAVITY_G_2D = 7e-5f;
inline constexpr float LIVE_GRAVITY_G_3D = 6e-6f;
// `g` while it is positive, else `fallback`; a NaN also falls back.
float gravity_g_in_force(float g, float fallback);

}  // namespace quilm
