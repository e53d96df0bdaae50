// Building the telemetry CSV text and writing it.
#include "record/telemetry_csv.hpp"

#include <charconv>

#include "record/export_names.hpp"

namespace quilm::analysis {
namespace {

constexpr std::size_t CSV_RESERVE = 8192;

// The float's own value, rounded to `digits` after the point. to_chars is
// exact and ignores the locale, so a program that set a locale with a
// decimal comma still writes points.
void put_fixed(std::string& out, float v, int digits) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits);
    out.append(buf, r.ptr);
}

}  // namespace

std::string telemetry_csv_file_name(std::string_view name, std::uint64_t unix_seconds) {
    return export_prefix(name, 24) + "_" + std::to_string(unix_seconds) + ".csv";
}

std::string telemetry_csv_text(std::span<const TelemetrySample> telemetry,
                               std::span<const WitnessGauge> gauges) {
    std::string out;
    out.reserve(CSV_RESERVE);
    out += "# Quillmere (quilm) — Continuum Hydrocode Telemetry Export\n";
    out +=
        "time_us,kinetic_energy,internal_energy,elastic_energy,total_energy,"
        "peak_pressure_gpa,max_speed_kms,spall_fraction,momentum_x,momentum_y\n";
    for (const TelemetrySample& s : telemetry) {
        // The total of the stored values, not of their rounded prints.
        const float total = s.kinetic_energy + s.internal_energy + s.elastic_energy;
        const struct {
            float v;
            int digits;
        } cols[] = {{s.time_us, 4},
                    {s.kinetic_energy, 6},
                    {s.internal_energy, 6},
                    {s.elastic_energy, 6},
                    {total, 6},
                    {s.peak_pressure_gpa, 3},
                    {s.max_speed_kms, 3},
                    {s.spall_fraction, 5},
                    {s.momentum_x, 6},
                    {s.momentum_y, 6}};
        for (std::size_t c = 0; c < std::size(cols); ++c) {
            if (c > 0) out += ',';
            put_fixed(out, cols[c].v, cols[c].digits);
        }
        out += '\n';
    }
    if (gauges.empty()) return out;

    out += "\n# Lagrangian Witness Gauge Waveforms\n";
    out += "gauge_id,gauge_label,time_us,net_pressure_gpa,von_mises_gpa,speed_kms,temp_k\n";
    for (const WitnessGauge& g : gauges) {
        for (const GaugeSample& s : g.samples) {
            out += 'G';
            out += std::to_string(g.id);
            out += ",\"";
            out += g.label;  // labels are made by the gauge bank and hold no quote
            out += "\",";
            put_fixed(out, s.time_us, 4);
            out += ',';
            put_fixed(out, s.net_pressure_gpa, 4);
            out += ',';
            put_fixed(out, s.von_mises_gpa, 4);
            out += ',';
            put_fixed(out, s.speed_kms, 4);
            out += ',';
            put_fixed(out, s.temp_k, 1);
            out += '\n';
        }
    }
    return out;
}

StoreResult export_telemetry_csv(std::string_view name, std::span<const TelemetrySample> telemetry,
                                 std::span<const WitnessGauge> gauges) {
    const std::string text = telemetry_csv_text(telemetry, gauges);
    return export_binary_asset("exports", telemetry_csv_file_name(name, unix_seconds_now()),
                               {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace quilm::analysis
