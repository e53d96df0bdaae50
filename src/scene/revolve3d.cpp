// Drawn bodies in 3D: projectiles revolved about the drawing's centre row,
// target structures extruded into slabs. A lattice point samples one cell,
// so a feature thinner than the spacing (a liner, a one-cell fuze, a thin
// explosive layer) could fall between points and vanish; the thin-feature
// rescue lets a point take a nearby higher-priority material instead, which
// keeps the parts that decide how a warhead works.
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "common/numeric.hpp"
#include "scene/body_spawn3d.hpp"
#include "scene/build_world3d.hpp"
#include "scene/spawn2d.hpp"

namespace quilm {

namespace {

constexpr float COLUMN_CM = 0.35f;
constexpr float ROW_CM = 0.30310887f;

double sym(std::int32_t n) {
    return n < 0 ? 0.0 : 2.0 * static_cast<double>(n) + 1.0;
}

// A cell outside the grid, or naming no material, reads as empty.
MaterialId cell_at(const PixelBlueprint& bp, std::int32_t c, std::int32_t r) {
    if (c < 0 || r < 0) return blueprint_cell_empty;
    const auto cu = static_cast<std::size_t>(c), ru = static_cast<std::size_t>(r);
    if (cu >= bp.width || ru >= bp.height) return blueprint_cell_empty;
    const std::size_t i = ru * bp.width + cu;
    if (i >= bp.cells.size() || !bp.cells[i].is_valid()) return blueprint_cell_empty;
    return bp.cells[i];
}

}  // namespace

std::int32_t revolve_rescue_radius(float dx) {
    return saturating_cast<std::int32_t>(std::floor((dx / COLUMN_CM) * 0.42f));
}

std::int32_t extrude_rescue_radius(float dx) {
    return saturating_cast<std::int32_t>(std::floor((dx / COLUMN_CM) * 0.35f));
}

int rescue_priority(MaterialId m) {
    if (!m.is_valid()) return 0;
    switch (m.value) {
        case mat::FUZE:
        case mat::DFUZE:
            return 4;
        case mat::CU:
        case mat::COMPB:
        case mat::C4:
        case mat::TNT:
        case mat::OCTOL:
            return 3;
        default:
            return 1;
    }
}

MaterialId thin_feature_rescue(const PixelBlueprint& bp, std::int32_t c, std::int32_t r,
                               MaterialId m, std::int32_t radius) {
    if (radius < 1) return m;
    // Farther than any grid reaches, the search finds nothing new.
    radius =
        std::min<std::int32_t>(radius, static_cast<std::int32_t>(PixelBlueprint::MAX_SIDE) * 2);
    int p = rescue_priority(m);
    for (std::int32_t dr = -radius; dr <= radius; ++dr)
        for (std::int32_t dc = -radius; dc <= radius; ++dc) {
            const MaterialId n = cell_at(bp, c + dc, r + dr);
            if (!n.is_valid()) continue;
            const int q = rescue_priority(n);
            if (!m.is_valid()) {
                m = n;
                p = q;
            } else if (q > p && std::abs(dr) + std::abs(dc) <= radius) {
                m = n;
                p = q;
            }
        }
    return m;
}

SpawnResult spawn_blueprint_revolved_3d(ContinuumWorld3D& w, const PixelBlueprint& bp,
                                        glm::vec3 pos, glm::vec3 vel, float angle,
                                        float temperature, std::size_t particle_limit) {
    BodySpawn3D sp(w, particle_limit);
    if (bp.width == 0 || bp.height == 0) return {};
    const std::optional<CellBounds> box = bp.occupied_bounds();
    if (!box) return {};
    const float dx = w.dx;
    const float cc = static_cast<float>(box->min_x + box->max_x) * 0.5f;
    const float cr = static_cast<float>(box->min_y + box->max_y) * 0.5f;
    const float lh = static_cast<float>(box->max_x - box->min_x + 1) * 0.5f * COLUMN_CM;
    const float rr_cm = static_cast<float>(box->max_y - box->min_y + 1) * 0.5f * ROW_CM;
    const std::int32_t nx = ceil_i32(lh / dx), nr = ceil_i32(rr_cm / dx);
    const float rlim = rr_cm + 0.15f * dx;
    const std::int32_t rescue = revolve_rescue_radius(dx);
    if (!sp.admit(lattice_points_3d(sym(nx), sym(nr), sym(nr)))) return sp.finish("Body");
    const std::uint16_t body = w.alloc_body_id();
    const float ca = std::cos(angle), sa = std::sin(angle);
    const float amp = 0.02f * dx;

    for (std::int32_t iz = -nr; iz <= nr; ++iz)
        for (std::int32_t iy = -nr; iy <= nr; ++iy) {
            const float z = iz * dx, y = iy * dx;
            const float rho = std::sqrt(y * y + z * z);
            if (rho > rlim) continue;
            const std::int32_t r_up = nint_i32(cr - rho / ROW_CM);
            const std::int32_t r_dn = nint_i32(cr + rho / ROW_CM);
            for (std::int32_t ix = -nx; ix <= nx; ++ix) {
                const float x = ix * dx;
                const std::int32_t c = nint_i32(cc + x / COLUMN_CM);
                MaterialId m = thin_feature_rescue(bp, c, r_up, cell_at(bp, c, r_up), rescue);
                if (!m.is_valid())
                    m = thin_feature_rescue(bp, c, r_dn, cell_at(bp, c, r_dn), rescue);
                if (!m.is_valid()) continue;
                const glm::vec3 j = lattice_jitter(body, ix, iy, iz, 2048, amp);
                const float u = x + j.x, v = y + j.y;
                if (!sp.push({pos.x + u * ca - v * sa, pos.y + u * sa + v * ca, pos.z + z + j.z},
                             vel, m, body, temperature))
                    return sp.finish("Body");
            }
        }
    return sp.finish("Body");
}

SpawnResult spawn_blueprint_extruded_3d(ContinuumWorld3D& w, const PixelBlueprint& bp,
                                        glm::vec3 pos, glm::vec3 vel, float angle,
                                        float temperature, std::size_t particle_limit) {
    BodySpawn3D sp(w, particle_limit);
    if (bp.width == 0 || bp.height == 0) return {};
    const std::optional<CellBounds> box = bp.occupied_bounds();
    if (!box) return {};
    const float dx = w.dx;
    const float cc = static_cast<float>(box->min_x + box->max_x) * 0.5f;
    const float cr = static_cast<float>(box->min_y + box->max_y) * 0.5f;
    const float hw = static_cast<float>(box->max_x - box->min_x + 1) * 0.5f * COLUMN_CM;
    const float hh = static_cast<float>(box->max_y - box->min_y + 1) * 0.5f * ROW_CM;
    const float hz = 0.5f * extrusion_depth(2.0f * hh);
    const std::int32_t nx = ceil_i32(hw / dx), ny = ceil_i32(hh / dx), nz = ceil_i32(hz / dx);
    const std::int32_t rescue = extrude_rescue_radius(dx);
    if (!sp.admit(lattice_points_3d(sym(nx), sym(ny), sym(nz)))) return sp.finish("Body");
    const std::uint16_t body = w.alloc_body_id();
    const float ca = std::cos(angle), sa = std::sin(angle);
    const float amp = 0.025f * dx;

    for (std::int32_t iz = -nz; iz <= nz; ++iz) {
        if (std::fabs(iz * dx) > hz + 0.05f * dx) continue;
        for (std::int32_t iy = -ny; iy <= ny; ++iy) {
            const std::int32_t row = nint_i32(cr - iy * dx / ROW_CM);
            for (std::int32_t ix = -nx; ix <= nx; ++ix) {
                const std::int32_t col = nint_i32(cc + ix * dx / COLUMN_CM);
                const MaterialId m =
                    thin_feature_rescue(bp, col, row, cell_at(bp, col, row), rescue);
                if (!m.is_valid()) continue;
                const glm::vec3 j = lattice_jitter(body, ix, iy, iz, 2048, amp);
                const float u = ix * dx + j.x, v = iy * dx + j.y;
                if (!sp.push(
                        {pos.x + u * ca - v * sa, pos.y + u * sa + v * ca, pos.z + iz * dx + j.z},
                        vel, m, body, temperature))
                    return sp.finish("Body");
            }
        }
    }
    return sp.finish("Body");
}

}  // namespace quilm
