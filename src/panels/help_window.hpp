// The floating reference window: the keyboard and pointer shortcuts of the
// canvases and a summary of the solver. Its text is fixed; whether it shows
// is the caller's flag, which its close button clears.
#pragma once

#include <array>
#include <string_view>

namespace quilm {

struct HelpShortcut {
    std::string_view key;
    std::string_view description;
};

inline constexpr std::string_view HELP_TITLE = "⌨ Controls & Continuum Hydrocode Reference";
inline constexpr std::string_view HELP_SHORTCUTS_CARD = "KEYBOARD & CANVAS SHORTCUTS";
inline constexpr std::string_view HELP_ARCHITECTURE_CARD =
    "VULKAN / WEBGPU COMPUTE & 2D/3D CONTINUUM ARCHITECTURE";

inline constexpr std::array<HelpShortcut, 14> HELP_SHORTCUTS = {{
    {"Space", "Start simulation / Pause / Resume"},
    {"F3", "Switch between 2D and 3D Volumetric Continuum Mode"},
    {"S / R / C", "Single CFL step / Reset to Staging / Clear Space"},
    {"D / Shift+D", "Command-detonate all HE charges (or near cursor)"},
    {"I", "Pin or unpin live Continuum Particle Inspector (2D & 3D)"},
    {"Q / B / E", "Interact (3D Orbit) / Matter Brush / Void Eraser"},
    {"L / G / X", "Thermal Laser / Gravity Vortex (Shift=Repel) / Shock Blast"},
    {"[  /  ]", "Decrease / Increase active tool brush radius"},
    {"Right-Drag", "Quick-fire projectile anywhere with velocity sling"},
    {"Middle-Drag", "Pan camera smoothly (Shift+Left in 3D); Scroll zooms"},
    {"M / V / F", "Ballistic Caliper & RHAe / Flow Vectors / Fit Camera"},
    {"Alt + Click", "Pin or remove Lagrangian Witness Sensor Gauge"},
    {"◀ / ▶ Arrows", "Scrub recorded timeline replay keyframes"},
    {"1–8 / F12 / F1", "Switch Visualization Channel / Save PNG / Toggle Help"},
}};

inline constexpr std::array<std::string_view, 4> HELP_ARCHITECTURE = {
    "• 2D & 3D GPU Compute: Vulkan 1.2 SPIR-V & WebGPU WGSL (131K 2D/3D spatial hash + 32×32 / "
    "16×16×16 LDS signed self-gravity + HOST_CACHED UMA DMA).",
    "• True 3D Continuum Physics: 3D Wendland C2 SPH, full 3×3 Cauchy stress & 3D Jaumann spin, "
    "revolved axisymmetric warheads, Z-cutaway slice plane, and Blinn-Phong Z-buffered 3D shading.",
    "• 34 Calibrated Materials: Mie-Grüneisen & Tillotson vaporization EOS, CSPM kernel gradients, "
    "Johnson-Cook rate/thermal plasticity, Drucker-Prager brittle confinement & Attractor/Repulsor "
    "gravity.",
    "• Energetics & Thermal Physics: Programmed-burn JWL EOS detonation waves, condensed-phase "
    "Thermite reaction, Fourier thermal conduction, Stefan-Boltzmann radiative cooling & molten "
    "droplet capillary tension.",
};

// Shows the window while `open` is set; the close button clears it. The
// window keeps its place, size and scroll position between openings.
void draw_help_modal(bool& open);

}  // namespace quilm
