// The caliper of the 2D view: a segment across the world along which the
// solid line of sight, the areal density and two rolled-homogeneous-armour
// equivalents (by mass and against kinetic-energy penetrators) are
// measured. The measurement is plain arithmetic over the world and the
// material table, so it lives below the GUI and is tested without one.
//
// The readout is defined by sampling: n points along the segment, each
// taking the nearest non-gas particle within 0.72 dx. The plain loop (every
// sample against every particle in the segment's box) is kept as the
// reference; the measurement the view uses gives the same readout bit for
// bit at a cost proportional to the particles near the segment, and the
// cache skips it altogether while nothing it reads has changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "sim/materials.hpp"
#include "sim/world2d.hpp"

namespace quilm {

// What the caliper shows, in its display units.
struct CaliperReadout {
    float length_cm = 0;
    float delta_x_cm = 0;
    float delta_y_cm = 0;
    float angle_deg = 0;      // atan2(dy, dx), world y up, -180..180
    float obliquity_deg = 0;  // acute angle to the horizontal
    float solid_los_mm = 0;   // path through non-gas material
    float areal_density_kg_m2 = 0;
    float mass_rhae_mm = 0;  // RHA of the same areal density
    float ke_rhae_mm = 0;    // RHA of equal resistance to a long rod
    friend bool operator==(const CaliperReadout&, const CaliperReadout&) = default;
};

// The RHA constants the equivalents are measured against.
inline constexpr float RHA_DENSITY = 7.85f;           // g/cm^3
inline constexpr float RHA_IMPEDANCE = 35.874496f;    // rho0 c0 10, g/cm^3 km/s
inline constexpr float RHA_YIELD_STRENGTH = 0.0115f;  // Mbar

// Shorter segments (cm) read zero in every field.
inline constexpr float CALIPER_MIN_LENGTH = 1e-4f;
// The most samples a segment takes, however long it is.
inline constexpr std::uint32_t CALIPER_MAX_SAMPLES = 2000;

// Samples along a segment of length_cm in a world of spacing dx: one per
// 0.45 dx (at least 0.06 cm) rounded up, then held to 1..2000.
std::uint32_t caliper_sample_count(float length_cm, float dx);

// How much one centimetre of material m at density rho and damage counts
// against a kinetic-energy penetrator, in centimetres of intact RHA.
float ke_rha_factor(const MaterialProps& m, float rho, float damage);

// The plain measurement: every candidate in the segment's box against every
// sample. The reference the fast one is held to.
CaliperReadout analyze_caliper_line_reference(const ContinuumWorld& world, glm::vec2 a,
                                              glm::vec2 b);

// Scratch the fast measurement keeps between calls, so that a frame
// allocates only when the segment meets more particles than before.
struct CaliperScratch {
    std::vector<std::uint32_t> candidates;
    std::vector<float> along;                 // each candidate's place along the segment
    std::vector<std::uint32_t> order;         // places in the list, by their place along
    std::vector<std::uint32_t> chunk_counts;  // of the parallel candidate pass
};

// The same readout as the reference, bit for bit, from the particles near
// the segment only (found on the worker pool).
CaliperReadout analyze_caliper_line(const ContinuumWorld& world, glm::vec2 a, glm::vec2 b,
                                    CaliperScratch& scratch);

// The last readout and what it was measured from.
struct CaliperCache {
    bool valid = false;
    std::uint64_t world_id = 0, revision = 0;
    std::size_t count = 0;
    float dx = 0;
    glm::vec2 a{0.0f}, b{0.0f};
    CaliperReadout readout;
    CaliperScratch scratch;
};

// The readout of the segment (a, b) over `world`: measured again only when
// the world (its id, revision, particle count or spacing) or an endpoint
// changed since the cached one.
const CaliperReadout& caliper_readout(CaliperCache& cache, const ContinuumWorld& world, glm::vec2 a,
                                      glm::vec2 b);

// The readout panel's three lines: "CALIPER: {:.2} cm ({:+.1}, {:+.1}) |
// ∠{:.1}° (Obliq {:.1}°)", then the line of sight and the areal density,
// then the two equivalents.
std::string caliper_text(const CaliperReadout& r);

}  // namespace quilm
