// Measuring a detonation the way a user of the lab would: a slab of one
// explosive (24 cm long and 4 cm thick unless a test asks otherwise), built
// from a scene and lit along its left end, carries a front whose position
// (the furthest x of the detonation products) is fitted against time over
// the steady part of the run, away from the lit end and the far end. Beside
// the speed it records the peak pressure of the products just behind the
// front and how far the ignited mark, which is drawn glowing, ever runs
// ahead of the products. The same template drives the 2D and the 3D world.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>

#include "scene/build_world3d.hpp"
#include "scene/scene.hpp"
#include "sim/materials.hpp"
#include "sim/particles.hpp"
#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

namespace quilm::testing {

inline constexpr float SLAB_LENGTH = 24.0f;  // cm
inline constexpr float SLAB_THICKNESS = 4.0f;
// The fit takes the front between these distances from the lit end.
inline constexpr float FIT_FROM = 6.0f;
inline constexpr float FIT_TO = 20.0f;
// The peak pressure is that of the products within this depth behind the front.
inline constexpr float PEAK_DEPTH = 2.0f;

struct FrontRun {
    float dx = 0;
    float speed_kms = 0;      // fitted front speed
    float peak_gpa = 0;       // mean over the fit window of the products' peak pressure
    float mark_lead_dx = 0;   // largest lead of the ignited mark over the products, in spacings
    float through_us = 0;     // time at which the front reached the far end
    std::size_t samples = 0;  // steps inside the fit window
    bool through = false;     // the front reached the far end
};

// The scene of the measurement: one slab centred on the origin.
inline SceneSpec lit_slab_scene(std::uint8_t material, float length = SLAB_LENGTH,
                                float thickness = SLAB_THICKNESS) {
    TargetSpec t;
    t.name = "Slab";
    t.kind = target_kind::Box{length, thickness, MaterialId{material}};
    SceneSpec s;
    s.targets.push_back(t);
    return s;
}

// Chapman-Jouguet pressure from the table, rho0 D^2 / (gamma0 + 1), in GPa.
inline float cj_pressure_gpa(std::uint8_t material) {
    const MaterialProps& m = MATERIALS[material];
    return 100.0f * m.rho0 * m.det_velocity * m.det_velocity / (m.gamma0 + 1.0f);
}

template <class World>
std::pair<float, float> x_extent(const World& w) {
    float x0 = std::numeric_limits<float>::max(), x1 = -x0;
    for (const auto& p : w.pos) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    return {x0, x1};
}

// Lights, as a detonator would, the intact explosive within 1.5 spacings of
// x = at.
template <class World>
void light_at(World& w, float at) {
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (std::fabs(w.pos[i].x - at) < 1.5f * w.dx &&
            w.status[i] == status_code(ParticleStatus::Intact)) {
            w.status[i] = status_code(ParticleStatus::Ignited);
            w.ignition_timer[i] = 0.01f;
        }
    }
    w.mark_host_changed();
}

// Lights the slab's left end and steps until the front is through (or
// far past the time it should take), measuring as it goes.
template <class World>
FrontRun measure_front(World& w) {
    constexpr auto IGNITED = status_code(ParticleStatus::Ignited);
    constexpr auto REACTED = status_code(ParticleStatus::Reacted);
    FrontRun out;
    out.dx = w.dx;
    const auto [x0, x1] = x_extent(w);
    light_at(w, x0);
    const float d = MATERIALS[w.material[0]].det_velocity;
    const float t_max = 2.5f * (x1 - x0) / d + 5.0f;
    // Least squares of front x against time over the window.
    double st = 0, sx = 0, stt = 0, stx = 0, peak_sum = 0;
    std::size_t n = 0;
    while (w.time < t_max) {
        w.step(w.compute_cfl_dt());
        float front = -std::numeric_limits<float>::max(), mark = front;
        for (std::size_t i = 0; i < w.size(); ++i) {
            if (w.status[i] == REACTED) front = std::max(front, w.pos[i].x);
            if (w.status[i] == IGNITED) mark = std::max(mark, w.pos[i].x);
        }
        if (front < x0) continue;  // nothing has detonated yet
        if (mark > front) out.mark_lead_dx = std::max(out.mark_lead_dx, (mark - front) / w.dx);
        const float run = front - x0;
        if (run >= FIT_FROM && run <= FIT_TO) {
            float peak = 0;
            for (std::size_t i = 0; i < w.size(); ++i) {
                if (w.status[i] == REACTED && w.pos[i].x >= front - PEAK_DEPTH)
                    peak = std::max(peak, w.pressure[i]);
            }
            st += w.time;
            sx += front;
            stt += double(w.time) * w.time;
            stx += double(w.time) * front;
            peak_sum += peak;
            ++n;
        }
        if (front >= x1 - 0.5f * w.dx) {
            out.through = true;
            out.through_us = w.time;
            break;
        }
    }
    out.samples = n;
    if (n >= 2) {
        const double slope = (n * stx - st * sx) / (n * stt - st * st);
        out.speed_kms = float(10.0 * slope);
        out.peak_gpa = float(100.0 * peak_sum / double(n));
    }
    return out;
}

inline std::optional<ContinuumWorld> slab_2d(std::uint8_t material, float dx,
                                             float length = SLAB_LENGTH,
                                             float thickness = SLAB_THICKNESS) {
    WorldBuildResult built = lit_slab_scene(material, length, thickness).build_world(dx);
    if (!built.ok()) return std::nullopt;
    return std::move(built.world);
}

inline std::optional<ContinuumWorld3D> slab_3d(std::uint8_t material, float dx,
                                               float length = SLAB_LENGTH,
                                               float thickness = SLAB_THICKNESS) {
    World3DBuildResult built =
        build_world_3d_from_scene(lit_slab_scene(material, length, thickness), dx);
    if (!built.ok()) return std::nullopt;
    return std::move(built.world);
}

}  // namespace quilm::testing
