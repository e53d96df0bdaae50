// What the lab instruments card says, as plain functions of the
// application's fields: the labels that carry a count, the remnant result
// as name and value cells, and the two summary lines of the active world's
// last telemetry sample. The card draws these strings and nothing else, so
// every number it shows is computed, and tested, here.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/quillmere_app.hpp"
#include "record/captures.hpp"
#include "record/remnants.hpp"
#include "render/pixel.hpp"

namespace quilm {

// "✖ Clear {n} Witness Gauge(s)".
std::string clear_gauges_label(std::size_t gauges);

// "⏹ Save GIF ({frames}f)" while recording, else "🔴 Record GIF".
std::string gif_button_label(const LiveGifCapture& gif);

// One row of the remnant grid: its name, its value and the value's colour.
struct RemnantCell {
    std::string_view name;
    std::string value;
    Rgba8 color;
};
// Clusters, largest and second fragment, bound and escaped share, peak
// ejecta speed, in that order; fractions shown as percentages.
std::array<RemnantCell, 4> remnant_cells(const analysis::RemnantStats& stats);

// The peak and energy lines under the card, from the active world's last
// telemetry sample; none before the world has recorded one.
struct SessionSummary {
    std::string peak_line;    // session maxima and the world's event counts
    std::string energy_line;  // kinetic, thermal and elastic shares
};
std::optional<SessionSummary> session_summary(const QuillmereApp& app);

}  // namespace quilm
