// Command-line choice and the help text.
#include "app/cli.hpp"

namespace quilm {

// Sorts the arguments into one of three actions and supplies the help output. The parse prints
// nothing and reports no error, so an unknown option on its own ends up as Window. The text is
// kept apart from its printing: help_text hands out a view of one constant string, and print_help
// writes it and turns the stream's state into an exit status.
CliAction parse_command_line(std::span<const char* const> args) {
    bool bench = false;
    for (const char* a : args) {
        // Building a string_view from a null pointer is undefined, so a null entry must be passed
        // over first.
        if (a == nullptr) continue;
        const std::string_view s(a);
        if (s == "-h" || s == "--help") return CliAction::Help;
        // Only noted, not returned, because a later argument may still ask for help: "--bench
        // --help" sets the flag, then returns Help.
        if (s == "--bench") bench = true;
    }
    return bench ? CliAction::Bench : CliAction::Window;
}

std::string_view help_text() {
    // The adjacent literals join into one string with static storage, so the returned view stays
    // valid. A piece without a closing \n runs on into the next one.
    return "Quillmere (quilm) v1.1.0\n"
           "2D & 3D Vulkan GPU / WebGPU Continuum Elasto-Plastic, Reactive Detonation & Planetary Hydrocode\n"
           "(Mie-Gruneisen + JWL EOS + CSPM Renormalization + Johnson-Cook Viscoplasticity + 2D/3D LDS "
           "Self-Gravity)\n"
           "\n"
           "USAGE:\n"
           "    quilm            Launch interactive 2D/3D Vulkan GPU simulator, Blueprint CAD & Ballistic Lab GUI\n"
           "    quilm --bench    Run headless 2D & 3D Vulkan GPU shock-physics, warhead & rasterizer benchmark\n"
           "    quilm --help     Show this help message\n"
           "\n"
           "KEY CAPABILITIES & INSTRUMENTATION:\n"
           "    \u2022 True 3D Mode (F3): Full 3D continuum SPH, 3x3 Cauchy stress & Jaumann spin, 16x16x16 3D LDS "
           "self-gravity, revolved 3D warheads, Z-cutaway slice & Blinn-Phong 3D renderer\n"
           "    \u2022 Zero-Lag Baked Movable Playback & Video/HTML Export: Bake 2D/3D frames offline, freely "
           "orbit/pan/zoom/cutaway with zero physics lag, or export H.264 MP4, .qmv, & standalone Movable HTML5\n"
           "    \u2022 34 Continuum Materials (Metals, Ceramics, Polymers, Water, Octol, Thermite, Attractor & "
           "Repulsor)\n"
           "    \u2022 Vulkan 1.2 SPIR-V & WebGPU WGSL Compute Pipelines (131K 2D/3D spatial hash, GPU-resident LDS "
           "self-gravity, HOST_CACHED DMA)\n"
           "    \u2022 Live Physics Tools: Matter Brush, Void Eraser, Thermal Laser, Gravity Vortex, Shock Blast, "
           "Detonate (Q/B/E/L/G/X/D)\n"
           "    \u2022 Orbital N-Body Trajectory Preview & 19 Presets (HEAT, EFP, ERA, APHE, HE-Frag, "
           "Attractor-Repulsor, Europa)\n"
           "    \u2022 GIF89a Recorder, Remnant Cluster Analyzer, Caliper RHAe Analyzer (M), Witness Gauges & "
           "CSV/PNG (F12)\n";
}

int print_help(std::ostream& out, std::ostream& err) {
    out << help_text();
    // Buffered text can fail as late as the flush, so the stream is tested only afterwards.
    out.flush();
    if (out.good()) return 0;
    err << "Error: the help text could not be written\n";
    err.flush();
    return 1;
}

}  // namespace quilm
