// A drawn design becomes one body: every occupied cell one particle on the
// world's hexagonal lattice, the occupied box centred on the given point.
// Only interior cells of inert materials are jittered: a surface keeps its
// exact outline, and explosive trains and fuzes keep the spacing their
// detonation depends on. Row parity is that of the grid row, not of the
// row's place in the box, so a design keeps its staggering wherever it is
// drawn.
#include <cmath>

#include "scene/blueprint.hpp"
#include "scene/body_spawn.hpp"
#include "sim/world2d.hpp"

namespace quilm {

namespace {

// The drawn-body mix: two odd multipliers spread column and row over the
// whole word before the body id enters the high half.
std::uint64_t cell_hash(std::uint64_t c, std::uint64_t r, std::uint16_t body) {
    std::uint64_t h = (c * 0x9E3779B97F4A7C15ull) ^ (r * 0xBF58476D1CE4E5B9ull) ^
                      (static_cast<std::uint64_t>(body) << 32);
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 31;
    return h;
}

bool interior_cell(const PixelBlueprint& bp, std::int32_t c, std::int32_t r, MaterialId m) {
    return bp.get(c - 1, r) == m && bp.get(c + 1, r) == m && bp.get(c, r - 1) == m &&
           bp.get(c, r + 1) == m;
}

}  // namespace

SpawnResult PixelBlueprint::spawn_into(ContinuumWorld& world, glm::vec2 pos, float angle,
                                       glm::vec2 vel, float temperature,
                                       std::size_t particle_limit) const {
    QUILM_INVARIANT(cells.size() == width * height, "blueprint cells do not fill the grid");
    const std::optional<CellBounds> box = occupied_bounds();
    if (!box) return {};
    const std::uint64_t cols = box->max_x - box->min_x + 1, rows = box->max_y - box->min_y + 1;
    // The particle count is known exactly: one per occupied cell.
    std::size_t occupied = 0;
    for (MaterialId m : cells) occupied += m != blueprint_cell_empty;
    if (const SpawnRefusal r =
            check_body(world, cols * rows, static_cast<double>(occupied), particle_limit);
        r != SpawnRefusal::None)
        return refuse_body(r, world, particle_limit);

    BodySpawn spawn(world, particle_limit);
    const std::uint16_t b = world.alloc_body_id();
    const float dx = world.dx;
    const float sn = std::sin(angle), cs = std::cos(angle);
    const float centre_col = static_cast<float>(box->min_x + box->max_x) * 0.5f;
    const float centre_row = static_cast<float>(box->min_y + box->max_y) * 0.5f;
    const float amplitude = 0.025f * dx;

    for (std::size_t r = box->min_y; r <= box->max_y && !spawn.stopped; ++r) {
        for (std::size_t c = box->min_x; c <= box->max_x; ++c) {
            const MaterialId m = cells[r * width + c];
            if (m == blueprint_cell_empty) continue;
            const float shift = (r & 1) ? 0.5f * dx : 0.0f;
            const float lx = (static_cast<float>(c) - centre_col) * dx + shift;
            const float ly = (centre_row - static_cast<float>(r)) * 0.8660254f * dx;
            const std::uint64_t h = cell_hash(c, r, b);
            const float jx = static_cast<float>(h & 0xFFFF) / 65535.0f - 0.5f;
            const float jy = static_cast<float>((h >> 16) & 0xFFFF) / 65535.0f - 0.5f;
            const auto ci = static_cast<std::int32_t>(c), ri = static_cast<std::int32_t>(r);
            const float a =
                interior_cell(*this, ci, ri, m) && !material_props(m).detonable ? amplitude : 0.0f;
            const float px = lx + jx * a, py = ly + jy * a;
            const glm::vec2 p(pos.x + (cs * px - sn * py), pos.y + (sn * px + cs * py));
            if (!spawn.push(p, vel, m, b, temperature)) break;
        }
    }
    world.mark_host_changed();
    return spawn.finish();
}

}  // namespace quilm
