// Framing the camera on what is shown: the active world (detonation gas
// left out, so a fireball does not pull the view away from the bodies) or
// the first frame of the baked animation. Sums run in double over finite
// positions only: a world or a replay file may hold a non-finite particle,
// and one such value must never turn the camera into NaN.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include <glm/vec3.hpp>

#include "app/quillmere_app.hpp"
#include "common/numeric.hpp"
#include "common/vecmath.hpp"
#include "sim/particles.hpp"

namespace quilm {
namespace {

// The 2D view of nothing in particular.
constexpr glm::vec2 HOME_PAN{0.0f, 0.0f};
constexpr float HOME_ZOOM = 12.5f;
constexpr float MIN_ZOOM = 0.35f;
constexpr float MAX_ZOOM = 80.0f;
// The view is framed as if it were at least this large, so a canvas not
// yet laid out (0 x 0) still gives a sensible zoom.
constexpr float MIN_VIEW_W = 800.0f;
constexpr float MIN_VIEW_H = 600.0f;

// Pixels per cm that fit a spread of radius r into a W x H view.
float zoom_for(float view_w, float view_h, float r) {
    return clampf(std::min(view_w, 1.35f * view_h) / (4.6f * r), MIN_ZOOM, MAX_ZOOM);
}

}  // namespace

void QuillmereApp::fit_camera_to_world() {
    if (run_mode == RunMode::Playback) {
        fit_camera_to_baked();
        return;
    }
    if (dim_3d) {
        camera_3d.fit_world(world_3d);
        return;
    }
    const ContinuumWorld& w = world_2d;
    const auto counts = [&](std::size_t i) {
        return w.status[i] != status_code(ParticleStatus::Reacted) && all_finite(w.pos[i]);
    };
    double m = 0.0, sx = 0.0, sy = 0.0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (!counts(i)) continue;
        m += w.mass[i];
        sx += static_cast<double>(w.mass[i]) * w.pos[i].x;
        sy += static_cast<double>(w.mass[i]) * w.pos[i].y;
    }
    if (!(m > 0.0)) {
        camera_2d.pan = HOME_PAN;
        camera_2d.zoom = HOME_ZOOM;
        return;
    }
    const double cx = sx / m, cy = sy / m;
    double spread = 0.0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (!counts(i)) continue;
        const double dx = w.pos[i].x - cx, dy = w.pos[i].y - cy;
        spread += w.mass[i] * (dx * dx + dy * dy);
    }
    const float r = static_cast<float>(std::sqrt(spread / m));
    const float view_w = std::max(static_cast<float>(canvas_2d.width), MIN_VIEW_W);
    const float view_h = std::max(static_cast<float>(canvas_2d.height), MIN_VIEW_H);
    camera_2d.pan = {static_cast<float>(cx), static_cast<float>(cy)};
    camera_2d.zoom = zoom_for(view_w, view_h, std::max(r, 6.0f));
}

void QuillmereApp::fit_camera_to_baked() {
    if (!baked_animation) return;
    const BakedAnimation& a = *baked_animation;

    // The centre is taken over the solid particles, or over the gas when
    // there is nothing else; the spread over the solids alone.
    glm::dvec3 sum_solid{0.0}, sum_all{0.0};
    std::size_t n_solid = 0, n_all = 0;
    const std::vector<BakedParticle>* first =
        a.frames.empty() ? nullptr : &a.frames.front().particles;
    const auto finite = [](const BakedParticle& p) {
        return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    };
    if (first) {
        for (const BakedParticle& p : *first) {
            if (!finite(p)) continue;
            const glm::dvec3 q(p.x, p.y, p.z);
            sum_all += q;
            ++n_all;
            if (!p.reacted()) {
                sum_solid += q;
                ++n_solid;
            }
        }
    }

    glm::vec3 centre{0.0f};
    float r = 20.0f;
    if (n_all > 0) {
        const std::size_t n = n_solid > 0 ? n_solid : n_all;
        const glm::dvec3 c = (n_solid > 0 ? sum_solid : sum_all) / static_cast<double>(n);
        double spread = 0.0;
        for (const BakedParticle& p : *first) {
            if (!finite(p) || p.reacted()) continue;
            const glm::dvec3 d = glm::dvec3(p.x, p.y, p.z) - c;
            spread += d.x * d.x + d.y * d.y + d.z * d.z;
        }
        centre = glm::vec3(c);
        r = std::max(static_cast<float>(std::sqrt(spread / static_cast<double>(n))), 7.0f);
    }

    if (a.is_3d) {
        camera_3d.target = centre;
        camera_3d.distance = clampf(3.8f * r, 24.0f, 420.0f);
        return;
    }
    camera_2d.pan = {centre.x, centre.y};
    const float view_w = std::max(
        {static_cast<float>(canvas_2d.width), static_cast<float>(baked_canvas.width), MIN_VIEW_W});
    const float view_h = std::max({static_cast<float>(canvas_2d.height),
                                   static_cast<float>(baked_canvas.height), MIN_VIEW_H});
    camera_2d.zoom = zoom_for(view_w, view_h, r);
}

}  // namespace quilm
