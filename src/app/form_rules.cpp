// The builder tabs' shared rules; see form_rules.hpp.
#include "app/form_rules.hpp"

#include <algorithm>
#include <cmath>

namespace quilm {

// Counts a design's filled cells and wraps angles into one half-open turn, which the left-right
// flip also goes through.
std::size_t painted_cell_count(const PixelBlueprint& bp) {
    const auto cells = bp.grid_cells();
    return static_cast<std::size_t>(std::count_if(
        cells.begin(), cells.end(), [](MaterialId m) { return m != blueprint_cell_empty; }));
}

float wrapped_deg(float angle_deg) {
    // fmod keeps the sign of its input: -190 stays -190 here, then becomes 170.
    float a = std::fmod(angle_deg, 360.0f);
    if (a < 0.0f) a += 360.0f;
    if (a > 180.0f) a -= 360.0f;
    return a;
}

float flipped_angle_deg(float angle_deg) {
    return wrapped_deg(180.0f - angle_deg);
}

}  // namespace quilm
