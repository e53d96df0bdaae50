// The lab instruments card's strings; see lab_instruments.hpp.
#include "app/lab_instruments.hpp"

#include <cstdio>

#include "common/numeric.hpp"
#include "common/text.hpp"
#include "render/palette.hpp"

namespace quilm {

namespace {

// Two shares of the analysed mass side by side, as percentages.
std::string percent_pair(float a, float b) {
    return printf_string("%.1f%% / %.1f%%", static_cast<double>(100.0f * a),
                         static_cast<double>(100.0f * b));
}

unsigned long long count(std::uint64_t n) {
    return static_cast<unsigned long long>(n);
}

// The summary of one world: both worlds carry the same telemetry and
// counters, and the card reads whichever one runs.
template <class World>
std::optional<SessionSummary> summary_of(const World& world, float session_peak_gpa,
                                         float session_peak_kms) {
    if (world.telemetry.empty()) return std::nullopt;
    const TelemetrySample& last = world.telemetry.back();
    // The running maxima are kept by the frame update between samples; the
    // newest sample may already be past them. A broken sample value gives
    // way to the maximum.
    const float peak_gpa = maxf(session_peak_gpa, last.peak_pressure_gpa);
    const float peak_kms = maxf(session_peak_kms, last.max_speed_kms);
    SessionSummary s;
    s.peak_line = printf_string(
        "Session Peak: %.1f GPa | %.2f km/s  (Det %llu · Spall %llu · Melt %llu)",
        static_cast<double>(peak_gpa), static_cast<double>(peak_kms), count(world.reacted_count),
        count(world.fractured_count), count(world.melted_count));
    // Negative energies (a solver transient) count as none, and the floor on
    // the total keeps an empty budget at 0 % rather than dividing by zero.
    const float ke = maxf(last.kinetic_energy, 0.0f);
    const float ie = maxf(last.internal_energy, 0.0f);
    const float ee = maxf(last.elastic_energy, 0.0f);
    const float total = maxf(ke + ie + ee, 0.000001f);
    s.energy_line = printf_string("Energy Split: KE %4.1f%% | Thermal %4.1f%% | Elastic %4.1f%%",
                                  static_cast<double>(100.0f * ke / total),
                                  static_cast<double>(100.0f * ie / total),
                                  static_cast<double>(100.0f * ee / total));
    return s;
}

}  // namespace

std::string clear_gauges_label(std::size_t gauges) {
    return printf_string("✖ Clear %zu Witness Gauge(s)", gauges);
}

std::string gif_button_label(const LiveGifCapture& gif) {
    if (!gif.gif_recording) return "🔴 Record GIF";
    return printf_string("⏹ Save GIF (%zuf)", gif.gif_frames.size());
}

std::array<RemnantCell, 4> remnant_cells(const analysis::RemnantStats& s) {
    return {{
        {"Clusters", printf_string("%zu", s.cluster_count), palette::ACCENT_SKY},
        {"Largest / 2nd", percent_pair(s.largest_fraction, s.second_fraction),
         palette::ACCENT_GREEN},
        {"Bound / Escaped", percent_pair(s.bound_fraction, s.escaped_fraction),
         palette::TEXT_BRIGHT},
        {"Peak Ejecta", printf_string("%.2f km/s", static_cast<double>(s.peak_ejecta_kms)),
         palette::ACCENT_AMBER},
    }};
}

std::optional<SessionSummary> session_summary(const QuillmereApp& app) {
    if (app.dim_3d) {
        return summary_of(app.world_3d, app.session_peak_pressure_gpa, app.session_peak_speed_kms);
    }
    return summary_of(app.world_2d, app.session_peak_pressure_gpa, app.session_peak_speed_kms);
}

}  // namespace quilm
