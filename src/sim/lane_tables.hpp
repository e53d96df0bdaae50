// What the wide forms of the light passes share at every width: the
// material tables by column (one array per field, indexed by material id,
// so a field of a block of particles is one permute or gather of a column
// by their ids; padded to three sixteen-lane vectors), read by the
// sixteen- and the eight-lane forms alike, and the prefetch of the blocks
// ahead.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/eos.hpp"
#include "sim/materials.hpp"
#include "sim/particle_response.hpp"

namespace quilm::lane_tables {

inline constexpr std::size_t COLUMN = 48;
static_assert(MATERIAL_COUNT <= static_cast<int>(COLUMN));

struct RowColumns {
    alignas(64) float shear_modulus[COLUMN];
    alignas(64) float yield_strength[COLUMN];
    alignas(64) float spall_strength[COLUMN];
    alignas(64) float failure_strain[COLUMN];
    alignas(64) float dp_slope[COLUMN];
    alignas(64) float c0_sq[COLUMN];
    alignas(64) float melt_temperature[COLUMN];
    alignas(64) float softening_span[COLUMN];
    alignas(64) float heal_low[COLUMN];
    alignas(64) float heal_high[COLUMN];
    alignas(64) float cv_floor[COLUMN];
    alignas(64) float jc_m[COLUMN];
    alignas(64) float harden[COLUMN];
    std::uint64_t ductile;  // bit per material id
    std::uint64_t inert;    // no reaction machine of any kind
};

constexpr RowColumns make_row_columns() {
    RowColumns c{};
    for (std::size_t id = 0; id < RESPONSE_TABLE.size(); ++id) {
        const ResponseRow& r = RESPONSE_TABLE[id];
        c.shear_modulus[id] = r.shear_modulus;
        c.yield_strength[id] = r.yield_strength;
        c.spall_strength[id] = r.spall_strength;
        c.failure_strain[id] = r.failure_strain;
        c.dp_slope[id] = r.dp_slope;
        c.c0_sq[id] = r.c0_sq;
        c.melt_temperature[id] = r.melt_temperature;
        c.softening_span[id] = r.softening_span;
        c.heal_low[id] = r.heal_low;
        c.heal_high[id] = r.heal_high;
        c.cv_floor[id] = r.cv_floor;
        c.jc_m[id] = r.jc_m;
        c.harden[id] = r.harden;
        if (r.ductile) c.ductile |= std::uint64_t{1} << id;
        if (r.reaction == ReactionKind::Inert && !r.delay_fuze) c.inert |= std::uint64_t{1} << id;
    }
    return c;
}

inline constexpr RowColumns ROW_COLUMNS = make_row_columns();

// EOS_TABLE by column.
struct EosColumns {
    alignas(64) float c0_sq[COLUMN];
    alignas(64) float cubic_a[COLUMN];
    alignas(64) float cubic_b[COLUMN];
    alignas(64) float gamma_span[COLUMN];
    alignas(64) float e_scale[COLUMN];
    alignas(64) float e_blend_lo[COLUMN];
    alignas(64) float e_blend_w[COLUMN];
    alignas(64) float melt_span[COLUMN];
    alignas(64) float neg_spall[COLUMN];
};

constexpr EosColumns make_eos_columns() {
    EosColumns c{};
    for (std::size_t id = 0; id < EOS_TABLE.size(); ++id) {
        const EosRow& r = EOS_TABLE[id];
        c.c0_sq[id] = r.c0_sq;
        c.cubic_a[id] = r.cubic_a;
        c.cubic_b[id] = r.cubic_b;
        c.gamma_span[id] = r.gamma_span;
        c.e_scale[id] = r.e_scale;
        c.e_blend_lo[id] = r.e_blend_lo;
        c.e_blend_w[id] = r.e_blend_w;
        c.melt_span[id] = r.melt_span;
        c.neg_spall[id] = r.neg_spall;
    }
    return c;
}

inline constexpr EosColumns EOS_COLUMNS = make_eos_columns();

// The material fields of a force side, and of the 2D contact law, that
// the response rows lack.
struct SideColumns {
    alignas(64) float c0[COLUMN];
    alignas(64) float hugoniot_s[COLUMN];
    alignas(64) float friction[COLUMN];
};
constexpr SideColumns make_side_columns() {
    SideColumns c{};
    for (int id = 0; id < MATERIAL_COUNT; ++id) {
        c.c0[id] = MATERIALS[id].c0;
        c.hugoniot_s[id] = MATERIALS[id].hugoniot_s;
        c.friction[id] = MATERIALS[id].friction;
    }
    return c;
}
inline constexpr SideColumns SIDE_COLUMNS = make_side_columns();

// `lines` cache lines from base + offset into the cache. The passes read
// some twenty streams side by side, more than the processor's own
// prefetcher follows well, and after the force pass none of them is in
// the cache, so each block fetches its successor a few blocks ahead. A
// prefetch past the end of an array is only a hint and never faults. It
// is written as the instruction itself: GCC 12 drops __builtin_prefetch
// once it is inlined into an AVX-512 function.
inline void prefetch_lines(const void* base, std::size_t offset, int lines) {
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(base) + offset;
    for (int c = 0; c < lines; ++c)
        asm volatile("prefetcht0 %0"
                     :
                     : "m"(*reinterpret_cast<const char*>(at + 64 * std::uintptr_t(c))));
}

// How far ahead a block fetches, in particles.
inline constexpr std::size_t PREFETCH_AHEAD = 96;

}  // namespace quilm::lane_tables
