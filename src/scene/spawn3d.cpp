// Target and projectile bodies on the cubic lattice of a 3D world. Every
// body walks its lattice iz, iy, ix from the lowest index up and takes its
// jitter from an integer hash of the indices, so the same scene yields the
// same particle arrays bit for bit. Sizes pass through sane_size before any
// lattice is measured, and the walk is measured before the body takes its
// id: a body too large to sample is refused, never half placed.
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "common/hash.hpp"
#include "common/numeric.hpp"
#include "scene/body_spawn3d.hpp"
#include "scene/build_world3d.hpp"
#include "scene/builtin_designs.hpp"
#include "scene/spawn2d.hpp"

namespace quilm {

namespace {

// Radians in one degree; it converts the angle_deg fields of both specs.
constexpr float DEG = 0.017453292f;

// Number of lattice points on an axis that runs from -n to n: n = 3 gives 7. A negative n gives 0,
// which matches the empty loop in walk. Working in double keeps 2n + 1 from overflowing when n is
// a saturated index.
double sym(std::int32_t n) {
    return n < 0 ? 0.0 : 2.0 * static_cast<double>(n) + 1.0;
}

// Used where the last lattice plane must not pass the half extent. The saturating cast keeps a
// huge quotient within the range of int32.
std::int32_t floor_i32(float x) {
    return saturating_cast<std::int32_t>(std::floor(x));
}

// Keeps an infinite or NaN angle from turning every position of the body into NaN through its sine
// and cosine.
float finite_or_zero(float x) {
    return std::isfinite(x) ? x : 0.0f;
}

// Turns (u, v) about z by the angle whose cosine and sine are c and s, then shifts by x, y, z; w
// is never rotated. With c = 0 and s = 1 the local point (2, 0, 0) lands at y + 2.
struct Frame {
    float x, y, z, c, s;
    glm::vec3 place(float u, float v, float w) const {
        return {x + u * c - v * s, y + u * s + v * c, z + w};
    }
};

Frame frame_of(float x, float y, float z, float angle) {
    const float a = finite_or_zero(angle);
    return {x, y, z, std::cos(a), std::sin(a)};
}

// Walks the box lattice iz, iy, ix ascending and calls f; stops when f
// says the body was stopped.
template <class F>
void walk(std::int32_t x_lo, std::int32_t x_hi, std::int32_t ny, std::int32_t nz, F&& f) {
    // The nesting order fixes the order of the pushes, so changing it reorders the particle
    // arrays. The callback returns true to go on, even for a point outside the shape; false leaves
    // all three loops. Callers have the range admitted first, so the loops start only on a bounded
    // lattice.
    for (std::int32_t iz = -nz; iz <= nz; ++iz)
        for (std::int32_t iy = -ny; iy <= ny; ++iy)
            for (std::int32_t ix = x_lo; ix <= x_hi; ++ix)
                if (!f(ix, iy, iz)) return;
}

std::string target_subject(const TargetSpec& t) {
    return "Target \"" + t.name + "\"";
}
std::string projectile_subject(const ProjectileSpec& p) {
    return "Projectile \"" + p.name + "\"";
}

}  // namespace

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. It has external linkage because the
// drawn-body code samples its design cells with it.
std::int32_t nint_i32(float x) {
    return saturating_cast<std::int32_t>(std::round(x));
}
// Rounding up makes the walk reach past a curved or tapered outline; the test on each point then
// trims what lies outside.
std::int32_t ceil_i32(float x) {
    return saturating_cast<std::int32_t>(std::ceil(x));
}

// Full z depth in cm for a flat design of height h; callers halve it. It is 44% of the height,
// held to 7..22: h = 10 gives 7, h = 30 gives 13.2 and h = 60 gives 22.
float extrusion_depth(float h) {
    return minf(maxf(0.44f * sane_size(h), 7.0f), 22.0f);
}

// Each component lies within half the amplitude either side of zero. Passing b = 0 makes the
// offsets depend on the indices alone, so equal shapes get equal jitter whatever their body ids.
glm::vec3 lattice_jitter(std::uint16_t b, std::int32_t ix, std::int32_t iy, std::int32_t iz,
                         std::int64_t o, float amplitude) {
    using u64 = std::uint64_t;
    // Each index gets a 14-bit field, and o lifts negative indices to zero or above. With o =
    // 4096, indices from -4096 to 12287 stay in their own fields; beyond that the fields overlap
    // under XOR, which is still repeatable. The sums are 64-bit, so they cannot overflow.
    const u64 key = (static_cast<u64>(b) << 42) ^ (static_cast<u64>(iz + o) << 28) ^
                    (static_cast<u64>(iy + o) << 14) ^ static_cast<u64>(ix + o);
    const u64 h = splitmix64(key);
    // The three shifts take separate 16-bit slices of one hash. A slice of 0 maps to -amplitude /
    // 2 and 65535 to +amplitude / 2.
    auto part = [&](int shift) {
        return amplitude * (static_cast<float>((h >> shift) & 0xFFFFu) / 65535.0f - 0.5f);
    };
    return {part(0), part(16), part(32)};
}

// The lattice kinds all follow one order: measure the range, have it admitted, take a body id,
// then walk and push. The blueprint kind hands the whole job to its own builder. Every path ends
// in sp.finish, which gets the target's name.
SpawnResult spawn_target_3d(ContinuumWorld3D& w, const TargetSpec& t, std::size_t particle_limit) {
    BodySpawn3D sp(w, particle_limit);
    const float dx = w.dx;
    const glm::vec3 vel{t.vx, t.vy, 0.0f};
    const float temp = t.temperature_k;
    const Frame fr = frame_of(t.x, t.y, 0.0f, t.angle_deg * DEG);
    // An amplitude of 2.5% of the spacing moves a particle by at most 1.25% of dx on each axis.
    const float amp = 0.025f * dx;

    std::visit(
        [&](const auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, target_kind::Box>) {
                const float hx = 0.5f * sane_size(k.width), hy = 0.5f * sane_size(k.height);
                const float hz = 0.5f * extrusion_depth(k.height);
                // The index range itself is the box, so no point test follows. A width of 10 at dx
                // = 0.5 gives hx = 5, nx = 10 and 21 columns; an extent below dx still leaves the
                // single plane at index 0.
                const std::int32_t nx = floor_i32(hx / dx), ny = floor_i32(hy / dx),
                                   nz = floor_i32(hz / dx);
                // This return leaves only the visitor, so a refused body skips the id and still
                // reaches sp.finish.
                if (!sp.admit(lattice_points_3d(sym(nx), sym(ny), sym(nz)))) return;
                const std::uint16_t b = w.alloc_body_id();
                walk(-nx, nx, ny, nz, [&](std::int32_t ix, std::int32_t iy, std::int32_t iz) {
                    // The box keys its jitter with the body id, so two equal boxes differ in their
                    // offsets; the curved kinds below pass 0.
                    const glm::vec3 j = lattice_jitter(b, ix, iy, iz, 4096, amp);
                    return sp.push(fr.place(ix * dx + j.x, iy * dx + j.y, iz * dx + j.z), vel,
                                   k.material, b, temp);
                });
            } else if constexpr (std::is_same_v<K, target_kind::Ellipse>) {
                const float a = maxf(sane_size(k.rx), 0.8f), bb = maxf(sane_size(k.ry), 0.8f);
                // The depth semi-axis is the smaller of the two drawn ones: 3 by 2 gives a depth
                // of 2.
                const float c = maxf(minf(a, bb), 0.8f);
                const std::int32_t nx = ceil_i32(a / dx), ny = ceil_i32(bb / dx),
                                   nz = ceil_i32(c / dx);
                if (!sp.admit(lattice_points_3d(sym(nx), sym(ny), sym(nz)))) return;
                const std::uint16_t b = w.alloc_body_id();
                walk(-nx, nx, ny, nz, [&](std::int32_t ix, std::int32_t iy, std::int32_t iz) {
                    const float u = ix * dx, v = iy * dx, ww = iz * dx;
                    const float q = (ww / c) * (ww / c) + ((v / bb) * (v / bb) + (u / a) * (u / a));
                    // The negated test also skips a NaN, which would slip through a plain q > 1.
                    // Returning true moves on to the next point.
                    if (!(q <= 1.0f)) return true;
                    const glm::vec3 j = lattice_jitter(0, ix, iy, iz, 4096, amp);
                    return sp.push(fr.place(u + j.x, v + j.y, ww + j.z), vel, k.material, b, temp);
                });
            } else if constexpr (std::is_same_v<K, target_kind::Ring>) {
                const float r = maxf(sane_size(k.outer_radius), 1.5f);
                // A wall of at least 1.4 spacings keeps a thin shell from falling between lattice
                // points. A wall thicker than the radius brings ri to 0 and gives a solid ball.
                const float th = maxf(sane_size(k.wall), 1.4f * dx);
                const float ri = maxf(r - th, 0.0f);
                const std::int32_t n = ceil_i32(r / dx);
                if (!sp.admit(lattice_points_3d(sym(n), sym(n), sym(n)))) return;
                const std::uint16_t b = w.alloc_body_id();
                walk(-n, n, n, n, [&](std::int32_t ix, std::int32_t iy, std::int32_t iz) {
                    const float u = ix * dx, v = iy * dx, ww = iz * dx;
                    // The distance includes z, so the body is a spherical shell and not an
                    // extruded ring. The target's angle is not applied to it.
                    const float d2 = ww * ww + (v * v + u * u);
                    if (!(d2 >= ri * ri && d2 <= r * r)) return true;
                    const glm::vec3 j = lattice_jitter(0, ix, iy, iz, 4096, amp);
                    return sp.push({t.x + u + j.x, t.y + v + j.y, ww + j.z}, vel, k.material, b,
                                   temp);
                });
            } else if constexpr (std::is_same_v<K, target_kind::Wedge>) {
                const float l = maxf(0.5f * sane_size(k.width), 1.0f);
                const float h = maxf(0.5f * sane_size(k.height), 1.0f);
                const float hz = 0.5f * extrusion_depth(k.height);
                const std::int32_t nx = ceil_i32(l / dx), ny = ceil_i32(h / dx),
                                   nz = floor_i32(hz / dx);
                if (!sp.admit(lattice_points_3d(sym(nx), sym(ny), sym(nz)))) return;
                const std::uint16_t b = w.alloc_body_id();
                walk(-nx, nx, ny, nz, [&](std::int32_t ix, std::int32_t iy, std::int32_t iz) {
                    const float u = ix * dx, v = iy * dx, ww = iz * dx;
                    // The allowed half height falls linearly from h at u = -l to 0 at u = l, so it
                    // is h / 2 in the middle. It does not depend on z, which makes the body a
                    // prism.
                    if (!(u >= -l && u <= l && std::fabs(v) <= h * (1.0f - (u + l) / (2.0f * l))))
                        return true;
                    const glm::vec3 j = lattice_jitter(0, ix, iy, iz, 4096, amp);
                    return sp.push(fr.place(u + j.x, v + j.y, ww + j.z), vel, k.material, b, temp);
                });
            } else if constexpr (std::is_same_v<K, target_kind::Composite>) {
                // Leaves before an id is taken, and guarantees that layers.back() below has an
                // element.
                if (k.layers.empty()) return;
                float total = 0;
                for (const ArmorLayer& l : k.layers) total += sane_size(l.thickness);
                const float hz = 0.5f * extrusion_depth(k.height);
                // The stack is indexed from its front face, 0 to nx, so it has nx + 1 planes and
                // not 2nx + 1. Rounding can put the last plane past the stack: total = 2.3 at dx =
                // 0.5 gives nx = 5 and p = 2.5, which the test in the walk drops.
                const std::int32_t nx = nint_i32(total / dx);
                const std::int32_t ny = floor_i32(0.5f * sane_size(k.height) / dx),
                                   nz = floor_i32(hz / dx);
                const double xs = nx < 0 ? 0.0 : static_cast<double>(nx) + 1.0;
                if (!sp.admit(lattice_points_3d(xs, sym(ny), sym(nz)))) return;
                const std::uint16_t b = w.alloc_body_id();
                const float a = 0.02f * dx;
                walk(0, nx, ny, nz, [&](std::int32_t ix, std::int32_t iy, std::int32_t iz) {
                    const float p = ix * dx;
                    if (!(p <= total + 0.05f * dx)) return true;
                    // Default for a point that lies past the last layer's end but within the 0.05
                    // dx tolerance.
                    MaterialId m = k.layers.back().material;
                    float start = 0;
                    for (const ArmorLayer& l : k.layers) {
                        const float end = start + sane_size(l.thickness);
                        // A point on a shared face goes to the earlier layer, and the small margin
                        // absorbs rounding in the running sum. Thicknesses must pass through
                        // sane_size here as they do in total, or the layer ends would drift from
                        // it.
                        if (p >= start && p <= end + 0.0001f) {
                            m = l.material;
                            break;
                        }
                        start = end;
                    }
                    const glm::vec3 j = lattice_jitter(b, ix, iy, iz, 4096, a);
                    // Subtracting half the total centres the stack on the target's position, with
                    // the first layer at local -x.
                    return sp.push(fr.place(p - 0.5f * total + j.x, iy * dx + j.y, iz * dx + j.z),
                                   vel, m, b, temp);
                });
            } else if constexpr (std::is_same_v<K, target_kind::Planet>) {
                if (k.shells.empty()) return;
                std::vector<float> outer;
                float r = 0;
                // Stores running outer radii from the centre outwards, each shell at least 0.5
                // thick: thicknesses 3, 0 and 2 give 3, 3.5 and 5.5.
                for (const PlanetShell& s : k.shells)
                    outer.push_back(r += maxf(sane_size(s.thickness), 0.5f));
                const std::int32_t n = ceil_i32(r / dx);
                if (!sp.admit(lattice_points_3d(sym(n), sym(n), sym(n)))) return;
                const std::uint16_t b = w.alloc_body_id();
                walk(-n, n, n, n, [&](std::int32_t ix, std::int32_t iy, std::int32_t iz) {
                    const float u = ix * dx, v = iy * dx, ww = iz * dx;
                    const float d = std::sqrt(ww * ww + (v * v + u * u));
                    if (!(d <= r)) return true;
                    std::size_t s = k.shells.size() - 1;
                    // The radii ascend, so the first match is the innermost shell that reaches the
                    // point. The last radius equals r, so a point that passed the test above finds
                    // one.
                    for (std::size_t i = 0; i < outer.size(); ++i)
                        if (d <= outer[i]) {
                            s = i;
                            break;
                        }
                    const glm::vec3 j = lattice_jitter(0, ix, iy, iz, 4096, amp);
                    return sp.push({t.x + u + j.x, t.y + v + j.y, ww + j.z}, vel,
                                   k.shells[s].material, b, k.shells[s].temperature_k);
                });
            } else {
                // The builder places the body itself and sp pushes nothing here; the refusal is
                // copied so that sp.finish sees it.
                const SpawnResult r = spawn_blueprint_extruded_3d(
                    w, k.blueprint, {t.x, t.y, 0.0f}, vel, finite_or_zero(t.angle_deg * DEG), temp,
                    particle_limit);
                sp.refusal = r.refusal;
            }
        },
        t.kind);
    return sp.finish(target_subject(t));
}

SpawnResult spawn_projectile_3d(ContinuumWorld3D& w, const ProjectileSpec& p, float z0,
                                std::size_t particle_limit) {
    // A negative speed becomes 0, so only the angle sets the direction. The factor equals the step
    // from km/s to cm per microsecond: 8 gives 0.8.
    const float speed = maxf(p.speed_kms, 0.0f) * 0.1f;
    const float theta = finite_or_zero(p.angle_deg * DEG);
    const Frame fr = frame_of(p.x, p.y, z0, theta);
    const glm::vec3 vel{speed * fr.c, speed * fr.s, 0.0f};
    const float temp = p.temperature_k;

    // A blueprint in the spec wins over whatever shape is named; the built-in design serves only
    // when the shape asks for a blueprint and none is set.
    if (p.blueprint || p.shape == ProjectileShape::Blueprint) {
        const PixelBlueprint bp =
            p.blueprint ? *p.blueprint : BuiltinProjectileBp::build(BuiltinProjectileBp::Pg7Heat);
        SpawnResult r =
            spawn_blueprint_revolved_3d(w, bp, {p.x, p.y, z0}, vel, theta, temp, particle_limit);
        // This path never reaches sp.finish, so the refusal text is composed here, with the limit
        // capped at the world maximum.
        if (!r.ok())
            r.error = spawn_refusal_text(r.refusal, projectile_subject(p), w.dx,
                                         std::min(particle_limit, MAX_WORLD_PARTICLES));
        return r;
    }

    BodySpawn3D sp(w, particle_limit);
    const float dx = w.dx;
    const float a = sane_size(p.size_a), bsz = sane_size(p.size_b);
    // Sets the asteroid's core radius and the ring's wall as a share of the outer radius.
    const float f = minf(maxf(p.core_fraction, 0.15f), 0.85f);
    const float amp = 0.025f * dx;

    // Shapes on the flight axis: u along it, v across it, w along z.
    auto axial = [&](std::int32_t nu, std::int32_t nvw, auto&& keep) {
        // Shared body for shapes turned to the flight direction; nvw bounds both cross axes. The
        // keep callback decides on local coordinates and may overwrite pv, which starts again from
        // vel at each point. These shapes get no jitter.
        if (!sp.admit(lattice_points_3d(sym(nu), sym(nvw), sym(nvw)))) return;
        const std::uint16_t b = w.alloc_body_id();
        walk(-nu, nu, nvw, nvw, [&](std::int32_t ix, std::int32_t iy, std::int32_t iz) {
            const float u = ix * dx, v = iy * dx, ww = iz * dx;
            glm::vec3 pv = vel;
            if (!keep(u, v, ww, pv)) return true;
            return sp.push(fr.place(u, v, ww), pv, p.material, b, temp);
        });
    };

    switch (p.shape.value) {
        case ProjectileShape::Asteroid:
        case ProjectileShape::Sphere: {
            const bool asteroid = p.shape == ProjectileShape::Asteroid;
            // The sphere's floor of 0.9 dx is below one spacing, so a size of 0 still yields
            // exactly one particle, at the centre.
            const float r = asteroid ? maxf(bsz, 1.2f) : maxf(bsz, 0.9f * dx);
            const float rc = maxf(f * r, 0.6f);
            // Only the asteroid uses the core temperature. At 293 a FENI core gets 473, and a core
            // of another material stays at 293.
            float core_temp = maxf(temp, 220.0f);
            if (p.core_material == MaterialId{mat::FENI}) core_temp += 180.0f;
            const std::int32_t n = ceil_i32(r / dx);
            if (!sp.admit(lattice_points_3d(sym(n), sym(n), sym(n)))) break;
            const std::uint16_t b = w.alloc_body_id();
            walk(-n, n, n, n, [&](std::int32_t ix, std::int32_t iy, std::int32_t iz) {
                const float u = ix * dx, v = iy * dx, ww = iz * dx;
                const float d = std::sqrt(u * u + v * v + ww * ww);
                if (!(d <= r)) return true;
                // The offset 2048, where targets use 4096, gives projectiles a different jitter
                // pattern at the same indices.
                const glm::vec3 j = lattice_jitter(0, ix, iy, iz, 2048, amp);
                const glm::vec3 pos{p.x + u + j.x, p.y + v + j.y, z0 + ww + j.z};
                if (asteroid && d <= rc) return sp.push(pos, vel, p.core_material, b, core_temp);
                return sp.push(pos, vel, p.material, b, temp);
            });
            break;
        }
        case ProjectileShape::Ellipse: {
            // size_a is a full length and is halved, while size_b is already a semi-axis; the
            // other axial shapes read them the same way.
            const float ea = maxf(0.5f * a, 1.0f), eb = maxf(bsz, 0.8f);
            axial(ceil_i32(ea / dx), ceil_i32(eb / dx),
                  [&](float u, float v, float ww, glm::vec3&) {
                      return (u / ea) * (u / ea) + (v / eb) * (v / eb) + (ww / eb) * (ww / eb) <=
                             1.0f;
                  });
            break;
        }
        case ProjectileShape::Ring: {
            const float r = maxf(bsz, 1.8f);
            // With r = 2 and f = 0.5 the wall is 1 and the hollow has radius 1. As for the target
            // ring, z counts in the distance, so this is a spherical shell.
            const float th = maxf(f * r, 1.4f * dx);
            const float ri = maxf(r - th, 0.0f);
            const std::int32_t n = ceil_i32(r / dx);
            if (!sp.admit(lattice_points_3d(sym(n), sym(n), sym(n)))) break;
            const std::uint16_t b = w.alloc_body_id();
            walk(-n, n, n, n, [&](std::int32_t ix, std::int32_t iy, std::int32_t iz) {
                const float u = ix * dx, v = iy * dx, ww = iz * dx;
                const float d2 = u * u + v * v + ww * ww;
                if (!(d2 >= ri * ri && d2 <= r * r)) return true;
                return sp.push({p.x + u, p.y + v, z0 + ww}, vel, p.material, b, temp);
            });
            break;
        }
        case ProjectileShape::Slug: {
            const float sa = maxf(0.5f * a, 1.0f), sb = maxf(bsz, 0.8f);
            axial(ceil_i32(sa / dx), ceil_i32(sb / dx),
                  [&](float u, float v, float ww, glm::vec3&) {
                      return v * v + ww * ww <= sb * sb && std::fabs(u) <= sa;
                  });
            break;
        }
        case ProjectileShape::Wedge: {
            const float wa = maxf(0.5f * a, 1.5f), wb = maxf(bsz, 1.0f);
            axial(ceil_i32(wa / dx), ceil_i32(wb / dx),
                  [&](float u, float v, float ww, glm::vec3&) {
                      // A cone with its base of radius wb at the rear and its point forward;
                      // halfway along, the radius is wb / 2.
                      return u >= -wa && u <= wa &&
                             std::sqrt(v * v + ww * ww) <= (1.0f - (wa + u) / (2.0f * wa)) * wb;
                  });
            break;
        }
        case ProjectileShape::Jet: {
            const float l = maxf(0.5f * a, 3.0f), r = maxf(bsz, 0.65f * dx);
            // The floor keeps a velocity gradient along the jet even when the projectile's own
            // speed is 0.
            const float tip_speed = maxf(speed, 0.25f);
            // The cross range of 1.5 r covers the widest section, 1.45 r at the tail; the radius
            // narrows to 0.8 r at the tip.
            axial(ceil_i32(l / dx), ceil_i32(1.5f * r / dx),
                  [&](float u, float v, float ww, glm::vec3& pv) {
                      const float t = (l + u) / (2.0f * l);
                      if (!(u >= -l && u <= l &&
                            std::sqrt(v * v + ww * ww) <= (1.45f - 0.65f * t) * r))
                          return false;
                      // t runs from 0 at the tail to 1 at the tip, so the tail moves at 48% of the
                      // tip speed and the jet stretches. A tip speed of 0.8 gives 0.384 at the
                      // tail and 0.592 in the middle.
                      const float s = (0.48f + 0.52f * t) * tip_speed;
                      pv = {fr.c * s, fr.s * s, 0.0f};
                      return true;
                  });
            break;
        }
        default: {  // Rod
            const float h = maxf(0.5f * a, 2.0f), r = maxf(bsz, 0.75f * dx), nose = 0.58f * h;
            // The range of 2.2 r leaves room for the tail fins, which reach 2.15 r at u = -h.
            axial(ceil_i32(h / dx), ceil_i32(2.2f * r / dx),
                  [&](float u, float v, float ww, glm::vec3&) {
                      if (!(u >= -h && u <= h)) return false;
                      const float rho = std::sqrt(v * v + ww * ww);
                      // Inside the shaft radius the rod is full up to the nose, then tapers from r
                      // to 0.2 r at u = h.
                      if (rho <= r)
                          return u <= nose || rho <= (1.0f - 0.8f * (u - nose) / (h - nose)) * r;
                      // Outside the shaft only the tail, behind -0.72 h, holds material; the fin
                      // reach s grows from r there to 2.15 r at the end.
                      if (!(u < -0.72f * h)) return false;
                      const float s = (1.0f + 1.15f * (-u - 0.72f * h) / (0.28f * h)) * r;
                      // Two crossed plates, one in each plane through the axis. The half thickness
                      // of 0.55 dx takes in only the lattice layer at 0, since the next lies a
                      // full dx away.
                      return (std::fabs(ww) <= 0.55f * dx && std::fabs(v) <= s) ||
                             (std::fabs(v) <= 0.55f * dx && std::fabs(ww) <= s);
                  });
            break;
        }
    }
    // Refused and completed bodies both arrive here, because each case breaks out of the switch
    // instead of returning.
    return sp.finish(projectile_subject(p));
}

}  // namespace quilm
