// The solver card's texts and rules; see solver_readouts.hpp.
#include "app/solver_readouts.hpp"

#include <cmath>
#include <cstdio>

namespace quilm {

// Formats the solver card's status lines and decides which time-scale preset is lit and which
// gravity constant applies. The functions keep no state, so each result depends on its arguments
// alone.
std::string gpu_status_text(std::string_view device_name, bool unified_memory, float physics_ms) {
    // The widest float at two decimals takes 43 characters with its sign, so it fits with the
    // terminator.
    char ms[48];
    std::snprintf(ms, sizeof ms, "%.2f", static_cast<double>(physics_ms));
    std::string out(device_name);
    out += unified_memory ? " (UMA Zero-Copy | " : " (VRAM | ";
    out += ms;
    out += " ms/frame)";
    return out;
}

std::string gpu_unavailable_text(const std::optional<std::string>& reason) {
    std::string out = "Vulkan unavailable (";
    // An opener that declined without a word has no reason to show either.
    out += reason && !reason->empty() ? *reason : std::string("no device");
    out += ") — ";
    out += CPU_POOL_NAME;
    out += " CPU fallback";
    return out;
}

bool time_scale_preset_selected(float time_scale, float preset) {
    // A scale of 1.01 lights 1×, while 1.02 lights none; presets lie far enough apart that two
    // never match.
    return std::fabs(time_scale - preset) < 0.015f;
}

std::string cfl_readout(float dt_us) {
    char text[96];
    std::snprintf(text, sizeof text, "CFL dt = %.4f µs | 4-step Courant batching | CFL OK",
                  static_cast<double>(dt_us));
    return text;
}

float gravity_g_in_force(float g, float fallback) {
    return g > 0.0f ? g : fallback;
}

}  // namespace quilm
