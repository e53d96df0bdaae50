// Packing a world into a baked frame. Each particle is packed on the pool
// into its own slot, non-finite ones marked; one ordered sweep then closes
// the gaps, so the frame is the same on any number of workers and keeps the
// world's particle order.
#include "record/baked.hpp"

#include <cmath>
#include <limits>

#include "common/numeric.hpp"
#include "common/pool.hpp"
#include "sim/materials.hpp"
#include "sim/particles.hpp"

namespace quilm {
namespace {

// The 2D and 3D gas sprites differ only in these bounds.
struct GasLook {
    float base_gain;     // applied to every explosive's base size
    float max_compress;  // largest growth of expanded products
    float max_size;      // largest size value before the 0.75 offset
};
constexpr GasLook GAS_2D{1.15f, 3.4f, 3.6f};
constexpr GasLook GAS_3D{1.2f, 3.2f, 3.4f};

// Size value of everything that is not gas: class 1 once divided by 0.2.
constexpr float SOLID_SIZE_VALUE = 0.19999998f;

std::uint32_t size_class(std::uint8_t m, std::uint8_t status, float rho, float rho_ref,
                         const GasLook& look) {
    float v = SOLID_SIZE_VALUE;
    if (status == status_code(ParticleStatus::Reacted)) {
        // Stronger explosives start larger, and products grow as they expand.
        float base =
            m == mat::FUZE
                ? 0.35f
                : clampf(std::sqrt(clampf(material_props(m).chem_energy / 0.056f, 0.25f, 1.25f)),
                         0.45f, 1.15f);
        base *= look.base_gain;
        const float ratio = clampf(rho / maxf(rho_ref, 1e-4f), 0.05f, 2.4f);
        const float f = clampf(std::sqrt(1.0f / ratio), 1.0f, look.max_compress);
        v = clampf(base * f, 0.95f, look.max_size) - 0.75f;
    }
    const std::int32_t c = saturating_cast<std::int32_t>(std::round(v / 0.2f));
    return static_cast<std::uint32_t>(c < 0 ? 0 : (c > 15 ? 15 : c));
}

std::uint32_t pack_style(std::uint32_t color, std::uint8_t m, std::uint8_t status,
                         float temperature, float rho, float rho_ref, const GasLook& look) {
    const bool reacted = status == status_code(ParticleStatus::Reacted);
    std::uint32_t flags = 0;
    if (reacted) flags |= BAKED_REACTED;
    if (status == status_code(ParticleStatus::Ignited) || color > BAKED_RGB_MASK ||
        m == mat::ATTR || m == mat::REPL)
        flags |= BAKED_GLOW;
    if ((METAL_MATERIAL_MASK >> (m % 64)) & 1u) flags |= BAKED_METAL;
    if (!reacted && temperature >= material_props(m).melt_temperature) flags |= BAKED_MOLTEN;
    return (color & BAKED_RGB_MASK) | flags |
           size_class(m, status, rho, rho_ref, look) << BAKED_SIZE_SHIFT;
}

constexpr float SKIPPED = std::numeric_limits<float>::quiet_NaN();

bool finite2(glm::vec2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}
bool finite3(glm::vec3 p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Closes the gaps of skipped slots (x is NaN only there), keeping order.
void drop_skipped(std::vector<BakedParticle>& ps) {
    std::size_t k = 0;
    for (std::size_t i = 0; i < ps.size(); ++i) {
        if (ps[i].x != ps[i].x) continue;
        if (k != i) ps[k] = ps[i];
        ++k;
    }
    ps.resize(k);
}

constexpr std::size_t PACK_GRAIN = 1024;

}  // namespace

std::uint32_t pack_particle_2d(const ContinuumWorld& w, std::size_t i, VisChannel channel) {
    return pack_style(particle_color(w, i, channel), w.material[i], w.status[i], w.temperature[i],
                      w.rho[i], w.rho_ref[i], GAS_2D);
}

std::uint32_t pack_particle_3d(const ContinuumWorld3D& w, std::size_t i, VisChannel channel) {
    return pack_style(particle_color_3d(w, i, channel), w.material[i], w.status[i],
                      w.temperature[i], w.rho[i], w.rho_ref[i], GAS_3D);
}

void BakedAnimation::push_from_world_2d(const ContinuumWorld& world) {
    BakedFrame frame;
    frame.time_us = world.time;
    frame.particles.resize(world.size());
    BakedParticle* out = frame.particles.data();
    const VisChannel ch = channel;
    pool::parallel_for(
        0, world.size(),
        [&](std::size_t i) {
            const glm::vec2 p = world.pos[i];
            if (!finite2(p)) {
                out[i] = {SKIPPED, SKIPPED, 0.0f, 0};
                return;
            }
            out[i] = {p.x, p.y, 0.0f, pack_particle_2d(world, i, ch)};
        },
        PACK_GRAIN);
    drop_skipped(frame.particles);
    frames.push_back(std::move(frame));
}

void BakedAnimation::push_from_world_3d(const ContinuumWorld3D& world) {
    BakedFrame frame;
    frame.time_us = world.time;
    frame.particles.resize(world.size());
    BakedParticle* out = frame.particles.data();
    const VisChannel ch = channel;
    pool::parallel_for(
        0, world.size(),
        [&](std::size_t i) {
            const glm::vec3 p = world.pos[i];
            if (!finite3(p)) {
                out[i] = {SKIPPED, SKIPPED, SKIPPED, 0};
                return;
            }
            out[i] = {p.x, p.y, p.z, pack_particle_3d(world, i, ch)};
        },
        PACK_GRAIN);
    drop_skipped(frame.particles);
    frames.push_back(std::move(frame));
}

std::size_t BakedAnimation::particle_total() const {
    std::size_t n = 0;
    for (const BakedFrame& f : frames) n += f.particles.size();
    return n;
}

float BakedAnimation::megabytes() const {
    return static_cast<float>(particle_total()) * static_cast<float>(sizeof(BakedParticle)) /
           1048576.0f;
}

}  // namespace quilm
