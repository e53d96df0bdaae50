// Target and projectile bodies laid on the 2D lattice: the five shape
// spawners, composite armour, planets, asteroids, long rods and jets, and the
// two dispatchers the scene builder and the fire command call.
//
// Each spawner has its own jitter key. Keys that carry the body id make two
// equal bodies differ in their boundary particles; keys without it (discs,
// composites, rods) give two equal bodies the same pattern wherever they
// stand. Jets are not jittered at all: their graded velocity already breaks
// the lattice as they stretch. Where a shape accepts a point after jitter,
// its outline is slightly rough; where it tests before, the outline is the
// exact lattice edge.
//
// Arithmetic is single precision in a fixed order so a scene always yields
// the same world bit for bit.
#include "scene/spawn2d.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "common/hash.hpp"
#include "common/numeric.hpp"
#include "scene/body_spawn.hpp"
#include "scene/builtin_designs.hpp"
#include "scene/scene.hpp"

namespace quilm {

namespace {

// Turns the target and projectile descriptions of a scene into particles. The two spawn_into
// dispatchers clean up sizes, pick a spawner by shape and name the body in any refusal. A spawner
// first derives its lattice index range and passes the check_body test, and only then opens a
// BodySpawn and draws a body id. It walks the lattice row by row in the body's own frame, keeps
// the points inside the outline, then turns them and pushes them. After the last push it notifies
// the world and returns spawn.finish().
constexpr float DEG_TO_RAD = 0.017453292f;
// sqrt(3)/2, the row distance as a fraction of the column width. A neighbour one row up and half a
// column over is then exactly one column width away: 0.5² + 0.866² = 1.
constexpr float ROW_PITCH = 0.8660254f;
constexpr double PI_D = 3.141592653589793;

using i32 = std::int32_t;
using u64 = std::uint64_t;

// The three helpers differ in which way a lattice may miss the outline: floor stays within it,
// ceil covers it and relies on a later inside test, round lands nearest. A plain cast of a float
// beyond the int range is undefined behaviour, hence the saturating one.
i32 floor_count(float q) {
    return saturating_cast<i32>(std::floor(q));
}
i32 ceil_count(float q) {
    return saturating_cast<i32>(std::ceil(q));
}
i32 round_count(float q) {
    return saturating_cast<i32>(std::round(q));
}

// Rows with an odd index (two's-complement parity for negative ones) are
// shifted half a column, which makes the lattice hexagonal.
float row_shift(i32 r, float dx) {
    return (r & 1) ? 0.5f * dx : 0.0f;
}

// A local point turned by the body's angle and moved to its centre.
glm::vec2 place(float cx, float cy, float cs, float sn, float px, float py) {
    // Takes the sine and cosine ready-made, so a spawner computes them once per body and not once
    // per point.
    return {cx + (cs * px - sn * py), cy + (sn * px + cs * py)};
}

// Key of the round shapes: indices offset so the usual range is positive.
u64 round_key(i32 c, i32 r) {
    // The column sits above bit 16, so it shares no bits with the row while r + 4096 stays below
    // 65536. Callers that want a pattern per body xor the id in from bit 36, which leaves 20 bits
    // for the column.
    return (key_index(c + 4096) << 16) ^ key_index(r + 4096);
}

std::string subject_of(const char* what, const std::string& name) {
    return std::string(what) + " \"" + name + "\"";
}

SpawnResult named(SpawnResult r, const std::string& subject, const ContinuumWorld& w,
                  std::size_t particle_limit) {
    // The spawners do not know the body's name, so the refusal text is put together here, after
    // they return. A successful result passes through unchanged.
    if (!r.ok()) r.error = spawn_refusal_text(r.refusal, subject, w.dx, particle_limit);
    return r;
}

// Index of the first of the ascending-sorted `bounds` at or beyond x; the
// caller keeps bounds non-decreasing so a binary search finds the same entry
// a walk from the inside would, however many layers a body has.
std::size_t first_reaching(const std::vector<float>& bounds, float x) {
    // With bounds {2, 5, 5, 9}, x = 5 gives 1, the first of the equal entries, and x = 10 gives 4,
    // one past the end. Callers therefore have to clamp the result before indexing a layer.
    return static_cast<std::size_t>(
        std::partition_point(bounds.begin(), bounds.end(), [x](float b) { return b < x; }) -
        bounds.begin());
}

// Lays the layers side by side along local x as one rectangle with one body id, starting from the
// face of the first layer. A lattice point takes the material of the layer whose span holds it.
SpawnResult spawn_composite(ContinuumWorld& world, const target_kind::Composite& k, float x,
                            float y, float theta, float vx, float vy, float temperature,
                            std::size_t particle_limit) {
    // No layer means no material to choose, and the fallback index ends.size() - 1 further down
    // would wrap around.
    if (k.layers.empty()) return {};
    const float dx = world.dx, dy = ROW_PITCH * dx;
    const float height = sane_size(k.height);
    // Layer spans along local x. Thicknesses are never negative, so starts
    // and ends only grow.
    std::vector<float> starts, ends;
    starts.reserve(k.layers.size());
    ends.reserve(k.layers.size());
    float total = 0;
    for (const ArmorLayer& l : k.layers) {
        starts.push_back(total);
        total += sane_size(l.thickness);
        // The small margin gives a point on a shared face to the earlier layer even when rounding
        // pushes it slightly over. Thicknesses 2 and 3 give starts {0, 2} and ends {2.0001,
        // 5.0001}, so a point at 2.0 belongs to layer 0.
        ends.push_back(total + 0.0001f);
    }
    // Rounding up can put a column beyond the last face, which the test against total removes.
    // Rows have no such test, so the top row may stand up to half a row pitch above the nominal
    // height.
    const i32 nx = round_count(total / dx), ny = round_count(height / dy);
    // Both figures are known before any particle exists: the number of lattice points the loops
    // can visit, and the particles expected from the body's area. The test has to come before the
    // id is drawn and the first push, so that a refused body leaves neither behind.
    if (const SpawnRefusal r =
            check_body(world, one_sided_points(nx) * one_sided_points(ny),
                       least_particles(world, static_cast<double>(total) * height), particle_limit);
        r != SpawnRefusal::None)
        return refuse_body(r, world, particle_limit);

    BodySpawn spawn(world, particle_limit);
    const std::uint16_t b = world.alloc_body_id();
    const float sn = std::sin(theta), cs = std::cos(theta);
    // Local x runs from 0 to total here, not symmetrically, so the origin moves back by half the
    // thickness to keep (x, y) at the centre. With total 5 and angle 0 the first face lies at x -
    // 2.5. Local y is already centred and needs no such move.
    const float ox = x - cs * 0.5f * total, oy = y - sn * 0.5f * total;
    const float amplitude = 0.015f * dx;
    if (nx >= 0 && ny >= 0) {
        for (i32 i = 0; i <= ny && !spawn.stopped; ++i) {
            const float ly = static_cast<float>(i) * dy - 0.5f * height;
            for (i32 j = 0; j <= nx; ++j) {
                const float lx = static_cast<float>(j) * dx + row_shift(i, dx);
                if (lx > total) continue;
                // The first of equal ends wins, so a layer of zero thickness behind another one
                // receives no points: thicknesses {2, 0, 3} put everything past 2.0001 in layer 2.
                // The fallback to the last layer keeps the index valid.
                std::size_t m = first_reaching(ends, lx);
                if (m == ends.size() || !(starts[m] <= lx)) m = ends.size() - 1;
                // Jitter comes after the material is chosen from the undisturbed lx, so it can
                // roughen the face between two layers but not change which layer a particle
                // belongs to.
                const glm::vec2 jit = placement_jitter(
                    placement_hash((key_index(j) << 18) ^ (key_index(i) ^ 0xA5A5u)), amplitude);
                const glm::vec2 p = place(ox, oy, cs, sn, lx + jit.x, ly + jit.y);
                // The break leaves only this row; the outer loop ends through its own test of
                // spawn.stopped. The other spawners use the same pair.
                if (!spawn.push(p, {vx, vy}, k.layers[m].material, b, temperature)) break;
            }
        }
    }
    world.finish_body(spawn.start);
    return spawn.finish();
}

// A long penetrator: straight shank, nose tapering to 0.18 of the radius,
// tail flaring to 2.15 times it.
SpawnResult spawn_rod(ContinuumWorld& world, MaterialId material, float x, float y, float theta,
                      glm::vec2 v, float a, float b, float temperature,
                      std::size_t particle_limit) {
    const float dx = world.dx, dy = ROW_PITCH * dx;
    // Here a is the full length and b the shank's half-thickness. The floors keep a rod at least 4
    // cm long and its shank at least 1 cm thick, and they also keep the divisions by hl below away
    // from zero.
    const float hl = maxf(0.5f * a, 2.0f), rr = maxf(b, 0.5f);
    // The ranges reach well past the outline, since the flared tail needs 2.15 rr to each side;
    // the tests on lx and ly cut the real shape. The surplus points still count in the visit
    // figure given to check_body.
    const i32 nx = ceil_count(2.2f * hl / dx), ny = ceil_count(4.5f * rr / dy);
    // 2.6 * hl * rr is the area of the straight shank alone, 1.3 hl long and 2 rr thick. Nose and
    // tail add more, so the estimate stays below the full outline, as a least count should.
    if (const SpawnRefusal r = check_body(world, symmetric_points(nx) * symmetric_points(ny),
                                          least_particles(world, 2.6 * hl * rr), particle_limit);
        r != SpawnRefusal::None)
        return refuse_body(r, world, particle_limit);

    BodySpawn spawn(world, particle_limit);
    const std::uint16_t body = world.alloc_body_id();
    const float sn = std::sin(theta), cs = std::cos(theta);
    const float amplitude = 0.03f * dx;
    for (i32 r = -ny; r <= ny && !spawn.stopped; ++r) {
        const float ly = static_cast<float>(r) * dy;
        for (i32 c = -nx; c <= nx; ++c) {
            const float lx = static_cast<float>(c) * dx + row_shift(r, dx);
            if (!(-hl <= lx && lx <= hl)) continue;
            float w = rr;
            // The half-thickness is linear in both end sections and meets the shank without a
            // step. For hl = 10 and rr = 1, the nose has 1 at lx = 5.8, 0.59 at 7.9 and 0.18 at
            // 10; the tail has 1 at -7.2, 1.575 at -8.6 and 2.15 at -10.
            if (lx > 0.58f * hl) {
                w = rr * (1.0f - 0.82f * (lx - 0.58f * hl) / (hl - 0.58f * hl));
            } else if (lx < -0.72f * hl) {
                w = rr * (1.0f + 1.15f * (-lx - 0.72f * hl) / (0.28f * hl));
            }
            if (std::fabs(ly) > w) continue;
            const glm::vec2 jit = placement_jitter(
                placement_hash((key_index(c + 2048) << 14) ^ key_index(r + 2048)), amplitude);
            const glm::vec2 p = place(x, y, cs, sn, lx + jit.x, ly + jit.y);
            if (!spawn.push(p, v, material, body, temperature)) break;
        }
    }
    world.mark_host_changed();
    return spawn.finish();
}

// A stretching shaped-charge jet: thicker at the tail, its velocity graded
// from 0.48 of the launch speed at the tail to all of it at the tip.
SpawnResult spawn_jet(ContinuumWorld& world, MaterialId material, float x, float y, float theta,
                      glm::vec2 v, glm::vec2 d, float a, float b, float temperature,
                      std::size_t particle_limit) {
    const float dx = world.dx, dy = ROW_PITCH * dx;
    const float hl = maxf(0.5f * a, 3.0f), rr = maxf(b, 0.45f);
    const i32 nx = ceil_count(2.0f * hl / dx), ny = ceil_count(3.5f * rr / dy);
    // 3.2 * hl * rr is the area of a strip as thin as the tip, 2 hl long and 1.6 rr thick. The
    // real jet widens towards the tail, so this is a lower estimate.
    if (const SpawnRefusal r = check_body(world, symmetric_points(nx) * symmetric_points(ny),
                                          least_particles(world, 3.2 * hl * rr), particle_limit);
        r != SpawnRefusal::None)
        return refuse_body(r, world, particle_limit);

    BodySpawn spawn(world, particle_limit);
    const std::uint16_t body = world.alloc_body_id();
    const float sn = std::sin(theta), cs = std::cos(theta);
    // The floor lets a jet launched at rest still stretch. That is also why the particle
    // velocities below are built from the direction d and not by scaling v, which may be zero.
    const float s = maxf(std::sqrt(v.x * v.x + v.y * v.y), 0.25f);
    for (i32 r = -ny; r <= ny && !spawn.stopped; ++r) {
        const float ly = static_cast<float>(r) * dy;
        for (i32 c = -nx; c <= nx; ++c) {
            const float lx = static_cast<float>(c) * dx + row_shift(r, dx);
            if (!(-hl <= lx && lx <= hl)) continue;
            // t runs from 0 at the tail to 1 at the tip and drives both gradients. With s = 0.8
            // the speed is 0.384 at the tail, 0.592 in the middle and 0.8 at the tip, while the
            // half-thickness falls from 1.45 rr to 0.8 rr.
            const float t = (hl + lx) / (2.0f * hl);
            if (std::fabs(ly) > (1.45f - 0.65f * t) * rr) continue;
            const float k = (0.48f + 0.52f * t) * s;
            const glm::vec2 p = place(x, y, cs, sn, lx, ly);
            if (!spawn.push(p, {k * d.x, k * d.y}, material, body, temperature)) break;
        }
    }
    world.mark_host_changed();
    return spawn.finish();
}

}  // namespace

std::uint32_t placement_hash(std::uint64_t key) {
    // There is no generator state: the same key gives the same hash whatever was spawned before,
    // which keeps a body's pattern independent of the spawn order except where its id is part of
    // the key.
    return static_cast<std::uint32_t>(splitmix64(key));
}

glm::vec2 placement_jitter(std::uint32_t u, float amplitude) {
    // The low 16 bits move x and the high 16 bits move y, each by at most half the amplitude
    // either way. An amplitude of 0.03 dx thus shifts a point by no more than 0.015 dx per axis.
    return {(static_cast<float>(u & 0xFFFFu) / 65535.0f - 0.5f) * amplitude,
            (static_cast<float>(u >> 16) / 65535.0f - 0.5f) * amplitude};
}

float sane_size(float x) {
    // Written as x > 0 so that a NaN fails the comparison and becomes 0 together with negative
    // sizes.
    return x > 0.0f ? minf(x, MAX_SIZE_CM) : 0.0f;
}

SpawnResult spawn_oriented_box(ContinuumWorld& world, MaterialId material, float cx, float cy,
                               float half_width, float half_height, float angle, float vx, float vy,
                               float temperature, std::size_t particle_limit) {
    const float hw = sane_size(half_width), hh = sane_size(half_height);
    const float dx = world.dx, dy = ROW_PITCH * dx;
    // Rounding down fits because the lattice starts on an edge. With half_width 2 and dx 0.35, 4 /
    // 0.35 = 11.4 gives nx = 11, so twelve columns run from -2 to 1.85 and a narrow gap remains on
    // the +x side.
    const i32 nx = floor_count(2.0f * hw / dx), ny = floor_count(2.0f * hh / dy);
    if (const SpawnRefusal r = check_body(world, one_sided_points(nx) * one_sided_points(ny),
                                          least_particles(world, 4.0 * hw * hh), particle_limit);
        r != SpawnRefusal::None)
        return refuse_body(r, world, particle_limit);

    BodySpawn spawn(world, particle_limit);
    const std::uint16_t b = world.alloc_body_id();
    const float sn = std::sin(angle), cs = std::cos(angle);
    const float amplitude = 0.03f * dx;
    if (nx >= 0 && ny >= 0) {
        for (i32 i = 0; i <= ny && !spawn.stopped; ++i) {
            // The lattice starts on the -x and -y edges; these thresholds trim
            // the last column of shifted rows and a row overshooting the top.
            const float ly = static_cast<float>(i) * dy - hh;
            if (ly > hh + 0.01f * dx) continue;
            for (i32 j = 0; j <= nx; ++j) {
                const float lx = static_cast<float>(j) * dx - hw + row_shift(i, dx);
                // In the same example the last column of a shifted row would stand at 2.025 and is
                // dropped. A column exactly on the +x edge goes too, and a box of zero width keeps
                // no point at all, because this shape has no minimum size.
                if (lx > hw - 0.05f * dx) continue;
                // Row, column and body id start at bits 0, 20 and 40, so they do not overlap while
                // row and column stay below 2^20.
                const u64 key = key_index(i) ^ (key_index(j) << 20) ^ (u64{b} << 40);
                const glm::vec2 jit = placement_jitter(placement_hash(key), amplitude);
                const glm::vec2 p = place(cx, cy, cs, sn, lx + jit.x, ly + jit.y);
                if (!spawn.push(p, {vx, vy}, material, b, temperature)) break;
            }
        }
    }
    world.mark_host_changed();
    return spawn.finish();
}

SpawnResult spawn_ellipse(ContinuumWorld& world, MaterialId material, float cx, float cy,
                          float semi_x, float semi_y, float angle, float vx, float vy,
                          float temperature, std::size_t particle_limit) {
    // Semi-axes below 0.6 cm are raised to it, so a zero or invalid size still gives a small body
    // and the divisions by a and bb stay defined.
    const float a = maxf(sane_size(semi_x), 0.6f), bb = maxf(sane_size(semi_y), 0.6f);
    const float dx = world.dx, dy = ROW_PITCH * dx;
    const i32 nx = ceil_count(a / dx), ny = ceil_count(bb / dy);
    if (const SpawnRefusal r = check_body(world, symmetric_points(nx) * symmetric_points(ny),
                                          least_particles(world, PI_D * a * bb), particle_limit);
        r != SpawnRefusal::None)
        return refuse_body(r, world, particle_limit);

    BodySpawn spawn(world, particle_limit);
    const std::uint16_t b = world.alloc_body_id();
    const float sn = std::sin(angle), cs = std::cos(angle);
    const float amplitude = 0.025f * dx;
    for (i32 r = -ny; r <= ny && !spawn.stopped; ++r) {
        for (i32 c = -nx; c <= nx; ++c) {
            const glm::vec2 jit =
                placement_jitter(placement_hash(round_key(c, r) ^ (u64{b} << 36)), amplitude);
            const float px = static_cast<float>(c) * dx + row_shift(r, dx) + jit.x;
            const float py = static_cast<float>(r) * dy + jit.y;
            const float qx = px / a, qy = py / bb;
            // Tested in the body frame before the turn, so the outline does not depend on the
            // angle. The negated form also rejects a NaN.
            if (!(qx * qx + qy * qy <= 1.0f)) continue;
            if (!spawn.push(place(cx, cy, cs, sn, px, py), {vx, vy}, material, b, temperature))
                break;
        }
    }
    world.mark_host_changed();
    return spawn.finish();
}

SpawnResult spawn_hollow_ring(ContinuumWorld& world, MaterialId material, float cx, float cy,
                              float outer_radius, float wall, float vx, float vy, float temperature,
                              std::size_t particle_limit) {
    const float dx = world.dx, dy = ROW_PITCH * dx;
    const float big_r = maxf(sane_size(outer_radius), 1.2f);
    // The wall is at least 1.6 dx, or a ring could fall between lattice points and come out
    // broken. A wall as thick as the radius brings ri to 0 and gives a full disc. For radius 5,
    // wall 1 and dx 0.35, ri is 4.
    const float ri = maxf(big_r - maxf(sane_size(wall), 1.6f * dx), 0.0f);
    const i32 nx = ceil_count(big_r / dx), ny = ceil_count(big_r / dy);
    if (const SpawnRefusal r = check_body(
            world, symmetric_points(nx) * symmetric_points(ny),
            least_particles(
                world, PI_D * (static_cast<double>(big_r) * big_r - static_cast<double>(ri) * ri)),
            particle_limit);
        r != SpawnRefusal::None)
        return refuse_body(r, world, particle_limit);

    BodySpawn spawn(world, particle_limit);
    const std::uint16_t b = world.alloc_body_id();
    const float amplitude = 0.025f * dx;
    for (i32 r = -ny; r <= ny && !spawn.stopped; ++r) {
        for (i32 c = -nx; c <= nx; ++c) {
            const glm::vec2 jit =
                placement_jitter(placement_hash(round_key(c, r) ^ (u64{b} << 36)), amplitude);
            const float px = static_cast<float>(c) * dx + row_shift(r, dx) + jit.x;
            const float py = static_cast<float>(r) * dy + jit.y;
            const float d2 = px * px + py * py;
            if (!(ri * ri <= d2 && d2 <= big_r * big_r)) continue;
            if (!spawn.push({cx + px, cy + py}, {vx, vy}, material, b, temperature)) break;
        }
    }
    world.mark_host_changed();
    return spawn.finish();
}

SpawnResult spawn_triangle_wedge(ContinuumWorld& world, MaterialId material, float cx, float cy,
                                 float width, float height, float angle, float vx, float vy,
                                 float temperature, std::size_t particle_limit) {
    // Works with half sizes, so the smallest wedge is 2 cm by 2 cm. The body's position is the
    // middle of its length, not its centre of mass.
    const float hw = maxf(0.5f * sane_size(width), 1.0f), hh = maxf(0.5f * sane_size(height), 1.0f);
    const float dx = world.dx, dy = ROW_PITCH * dx;
    const i32 nx = ceil_count(hw / dx), ny = ceil_count(hh / dy);
    if (const SpawnRefusal r = check_body(world, symmetric_points(nx) * symmetric_points(ny),
                                          least_particles(world, 2.0 * hw * hh), particle_limit);
        r != SpawnRefusal::None)
        return refuse_body(r, world, particle_limit);

    BodySpawn spawn(world, particle_limit);
    const std::uint16_t b = world.alloc_body_id();
    const float sn = std::sin(angle), cs = std::cos(angle);
    const float amplitude = 0.025f * dx;
    for (i32 r = -ny; r <= ny && !spawn.stopped; ++r) {
        for (i32 c = -nx; c <= nx; ++c) {
            const glm::vec2 jit =
                placement_jitter(placement_hash(round_key(c, r) ^ (u64{b} << 36)), amplitude);
            const float px = static_cast<float>(c) * dx + row_shift(r, dx) + jit.x;
            const float py = static_cast<float>(r) * dy + jit.y;
            if (!(-hw <= px && px <= hw)) continue;
            // The upright side is at local -x and the point at +x. With hw = 4 and hh = 2 the
            // allowed half-height is 2 at px = -4, 1 at 0 and 0 at 4.
            if (!(std::fabs(py) <= (1.0f - (hw + px) / (2.0f * hw)) * hh)) continue;
            if (!spawn.push(place(cx, cy, cs, sn, px, py), {vx, vy}, material, b, temperature))
                break;
        }
    }
    world.mark_host_changed();
    return spawn.finish();
}

SpawnResult spawn_layered_disk(ContinuumWorld& world, std::span<const DiskLayer> layers, float cx,
                               float cy, float vx, float vy, std::size_t particle_limit) {
    if (layers.empty()) return {};
    // Running maxima of the radii: the first layer reaching a distance is
    // the first whose running maximum reaches it, and those only grow.
    std::vector<float> reach;
    reach.reserve(layers.size());
    float widest = 0;
    for (const DiskLayer& l : layers) {
        // Radii {3, 2, 5} give reach {3, 3, 5}: the second layer lies wholly inside the first and
        // receives no points.
        widest = std::max(widest, sane_size(l.outer_radius));
        reach.push_back(widest);
    }
    // The last layer sets the edge of the disc, so callers list layers from the inside out with
    // the widest last.
    const float big_r = sane_size(layers.back().outer_radius);
    const float dx = world.dx, dy = ROW_PITCH * dx;
    const i32 ny = ceil_count(2.0f * big_r / dy), nx = ceil_count(2.0f * big_r / dx);
    if (const SpawnRefusal r =
            check_body(world, symmetric_points(nx) * symmetric_points(ny),
                       least_particles(world, PI_D * big_r * big_r), particle_limit);
        r != SpawnRefusal::None)
        return refuse_body(r, world, particle_limit);

    BodySpawn spawn(world, particle_limit);
    const std::uint16_t b = world.alloc_body_id();
    const float amplitude = 0.025f * dx;
    for (i32 r = -ny; r <= ny && !spawn.stopped; ++r) {
        for (i32 c = -nx; c <= nx; ++c) {
            const glm::vec2 jit = placement_jitter(placement_hash(round_key(c, r)), amplitude);
            const float px = static_cast<float>(c) * dx + row_shift(r, dx) + jit.x;
            const float py = static_cast<float>(r) * dy + jit.y;
            // The layer is picked from the jittered distance, so the borders between layers are
            // slightly rough, unlike the faces of composite armour.
            const float d = std::sqrt(px * px + py * py);
            if (!(d <= big_r)) continue;
            const std::size_t k = std::min(first_reaching(reach, d), layers.size() - 1);
            const DiskLayer& l = layers[k];
            if (!spawn.push({cx + px, cy + py}, {vx, vy}, l.material, b, l.temperature_k)) break;
        }
    }
    world.finish_body(spawn.start);
    return spawn.finish();
}

SpawnResult TargetSpec::spawn_into(ContinuumWorld& world, std::size_t particle_limit) const {
    const float theta = angle_deg * DEG_TO_RAD;
    const float t = temperature_k;
    const SpawnResult r = std::visit(
        [&](const auto& k) -> SpawnResult {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, target_kind::Box>) {
                // The box spawner takes half extents, while the wedge spawner further down takes
                // full width and height.
                return spawn_oriented_box(world, k.material, x, y, 0.5f * k.width, 0.5f * k.height,
                                          theta, vx, vy, t, particle_limit);
            } else if constexpr (std::is_same_v<K, target_kind::Ellipse>) {
                return spawn_ellipse(world, k.material, x, y, k.rx, k.ry, theta, vx, vy, t,
                                     particle_limit);
            } else if constexpr (std::is_same_v<K, target_kind::Ring>) {
                return spawn_hollow_ring(world, k.material, x, y, k.outer_radius, k.wall, vx, vy, t,
                                         particle_limit);
            } else if constexpr (std::is_same_v<K, target_kind::Wedge>) {
                return spawn_triangle_wedge(world, k.material, x, y, k.width, k.height, theta, vx,
                                            vy, t, particle_limit);
            } else if constexpr (std::is_same_v<K, target_kind::Composite>) {
                return spawn_composite(world, k, x, y, theta, vx, vy, t, particle_limit);
            } else if constexpr (std::is_same_v<K, target_kind::Planet>) {
                if (k.shells.empty()) return {};
                // Shells thinner than half a centimetre would vanish between
                // lattice rows, so each is at least that thick.
                std::vector<DiskLayer> layers;
                layers.reserve(k.shells.size());
                float radius = 0;
                for (const PlanetShell& s : k.shells) {
                    // Shell thicknesses are summed into outer radii from the centre outwards: 3,
                    // 0.2 and 2 cm become 3, 3.5 and 5.5.
                    radius += maxf(sane_size(s.thickness), 0.5f);
                    layers.push_back({radius, s.material, s.temperature_k});
                }
                // Each shell brings its own temperature, so the target's temperature_k has no
                // effect on a planet, and neither does its angle.
                return spawn_layered_disk(world, layers, x, y, vx, vy, particle_limit);
            } else {
                return k.blueprint.spawn_into(world, {x, y}, theta, {vx, vy}, t, particle_limit);
            }
        },
        kind);
    return named(r, subject_of("Target", name), world, particle_limit);
}

SpawnResult ProjectileSpec::spawn_into(ContinuumWorld& world, std::size_t particle_limit) const {
    // Kilometres per second become centimetres per microsecond: 8 km/s is 0.8. A negative speed
    // counts as standing still and does not reverse the flight.
    const float speed = maxf(speed_kms, 0.0f) * 0.1f;
    const float theta = angle_deg * DEG_TO_RAD;
    const float c0 = std::cos(theta), s0 = std::sin(theta);
    const glm::vec2 v(speed * c0, speed * s0);
    const std::string subject = subject_of("Projectile", name);
    const float t = temperature_k;

    // A drawn design brings its own outline, so it skips the size handling below. Without a design
    // the same shape falls through to the built-in one in the switch.
    if (shape == ProjectileShape::Blueprint && blueprint) {
        return named(blueprint->spawn_into(world, {x, y}, theta, v, t, particle_limit), subject,
                     world, particle_limit);
    }

    // Flight direction, falling back to the velocity and then to +x when
    // the angle gives no direction.
    glm::vec2 d(1.0f, 0.0f);
    const float l2 = c0 * c0 + s0 * s0;
    const float v2 = v.x * v.x + v.y * v.y;
    if (l2 > 1e-8f) {
        const float len = std::sqrt(l2);
        d = {c0 / len, s0 / len};
    } else if (v2 > 1e-8f) {
        const float len = std::sqrt(v2);
        d = {v.x / len, v.y / len};
    }
    // The same heading as theta, but brought into the range from -pi to pi: 270 degrees becomes
    // -pi/2.
    const float nose = std::atan2(d.y, d.x);
    const float a = sane_size(size_a), b = sane_size(size_b);
    // The limits keep both core and mantle present in an asteroid. The ring uses the same fraction
    // for its wall.
    const float f = minf(maxf(core_fraction, 0.15f), 0.85f);

    SpawnResult r;
    switch (shape.value) {
        case ProjectileShape::Blueprint:
            r = BuiltinProjectileBp::build(BuiltinProjectileBp::Pg7Heat)
                    .spawn_into(world, {x, y}, nose, v, t, particle_limit);
            break;
        case ProjectileShape::Asteroid: {
            const float big_r = maxf(b, 1.2f);
            // A nickel-iron core starts hotter than the rock around it.
            const float core_t =
                core_material.value == mat::FENI ? maxf(t, 220.0f) + 180.0f : maxf(t, 220.0f);
            const std::array<DiskLayer, 2> layers = {
                DiskLayer{maxf(f * big_r, 0.6f), core_material, core_t},
                DiskLayer{big_r, material, t},
            };
            r = spawn_layered_disk(world, layers, x, y, v.x, v.y, particle_limit);
            break;
        }
        case ProjectileShape::Sphere: {
            const std::array<DiskLayer, 1> layers = {DiskLayer{maxf(b, 0.8f), material, t}};
            r = spawn_layered_disk(world, layers, x, y, v.x, v.y, particle_limit);
            break;
        }
        case ProjectileShape::Ellipse:
            // size_a is a full length and is halved here, while size_b is already measured from
            // the centre. The slug follows the same convention; the wedge doubles size_b because
            // its spawner wants a full height.
            r = spawn_ellipse(world, material, x, y, maxf(0.5f * a, 1.0f), maxf(b, 0.8f), nose, v.x,
                              v.y, t, particle_limit);
            break;
        case ProjectileShape::Ring: {
            const float big_r = maxf(b, 1.8f);
            // The wall floor of two columns is stricter than the 1.6 the ring spawner itself
            // applies, so a projectile ring starts out somewhat sturdier.
            r = spawn_hollow_ring(world, material, x, y, big_r, maxf(f * big_r, 2.0f * world.dx),
                                  v.x, v.y, t, particle_limit);
            break;
        }
        case ProjectileShape::Rod:
            r = spawn_rod(world, material, x, y, nose, v, a, b, t, particle_limit);
            break;
        case ProjectileShape::Slug:
            r = spawn_oriented_box(world, material, x, y, maxf(0.5f * a, 1.0f), maxf(b, 0.8f), nose,
                                   v.x, v.y, t, particle_limit);
            break;
        case ProjectileShape::Wedge:
            r = spawn_triangle_wedge(world, material, x, y, maxf(a, 2.0f), maxf(2.0f * b, 2.0f),
                                     nose, v.x, v.y, t, particle_limit);
            break;
        case ProjectileShape::Jet:
            r = spawn_jet(world, material, x, y, nose, v, d, a, b, t, particle_limit);
            break;
        default:
            QUILM_INVARIANT(false, "projectile shape out of range");
    }
    return named(r, subject, world, particle_limit);
}

}  // namespace quilm
