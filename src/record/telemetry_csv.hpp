// Telemetry CSV: the world's telemetry history and every witness gauge
// waveform as one comma-separated text in the "exports" folder, for
// analysis in other tools. The text is built in memory and handed to the
// data folder in one write, so a failed export leaves no half file.
// Numbers are printed locale-free with a fixed count of digits after the
// point, so a spreadsheet or a script reads every column the same way.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "record/gauges.hpp"
#include "scene/storage.hpp"
#include "sim/particles.hpp"

namespace quilm::analysis {

// "{prefix}_{seconds}.csv": the name's first 24 characters made safe for a
// file name; an empty prefix leaves the name starting with '_'.
std::string telemetry_csv_file_name(std::string_view name, std::uint64_t unix_seconds);

// The whole file: the telemetry section, then the gauge section when there
// is at least one gauge.
std::string telemetry_csv_text(std::span<const TelemetrySample> telemetry,
                               std::span<const WitnessGauge> gauges);

// Writes the text into "exports"; the path written or the write's error.
StoreResult export_telemetry_csv(std::string_view name, std::span<const TelemetrySample> telemetry,
                                 std::span<const WitnessGauge> gauges);

}  // namespace quilm::analysis
