// The pixel loop of a gas puff: one row of the puff's disc blended into the
// image, weighted by a fall-off from its centre and the tiling plume noise.
// A close view of a detonation cloud lays puffs over every pixel many times
// over, so this loop is where such a frame spends its time; it has a vector
// form (four pixels at a time) and a plain one that give the same bytes,
// the plain one also finishing each row's last pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/pixel.hpp"
#include "render/sprites.hpp"

namespace quilm {

// What one row of a puff needs. The weight of a pixel is
// min(f * gain, weight_cap) for the fall-off-and-noise factor f; a hot puff
// adds its colour by that weight (saturating), a cooled one mixes towards it.
struct GasRow {
    float sx = 0;                           // centre column, px
    float rr = 1;                           // radius, px
    float ny2 = 0;                          // the row's squared distance from the centre, in radii
    float zt = 0;                           // the puff's front depth: nearer solids hide it
    float b0 = 0;                           // noise column offset, 0..255
    const PlumeTexel* noise_row = nullptr;  // PLUME_SIZE texels
    const PuffFalloff* falloff = nullptr;   // the radial fall-off
    float cr = 0, cg = 0, cb = 0;
    float gain = 0, weight_cap = 0;
    bool hot = false;
};

// Row (or column) 0..255 of the plume noise for a noise coordinate: a
// floored remainder by 256, formed by hand, which for a power-of-two
// divisor is exact (v / 256 and the product are exact, and so is a
// difference the result can hold) and so equals fmod's, minus the library
// call; a remainder that rounds up to 256 reads the last row.
std::size_t plume_row_index(float v);

// Blends the pixels x0..x1 (inclusive) of a row whose depth and pixels start
// at `depth` and `pixels`; a pixel outside the disc or behind a nearer solid
// keeps its colour.
void blend_gas_row(const GasRow& g, std::int64_t x0, std::int64_t x1, const float* depth,
                   Rgba8* pixels);

// The same, one pixel at a time.
void blend_gas_row_plain(const GasRow& g, std::int64_t x0, std::int64_t x1, const float* depth,
                         Rgba8* pixels);

}  // namespace quilm
