// The 3D probe's ray pick: the nearest particle along the ray within the
// pick radius, what the cutaway hides, ties, particles behind the eye or
// not finite, and that it is the same answer on one worker or many.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "common/pool.hpp"
#include "render/camera3d.hpp"
#include "render/ray_pick3d.hpp"
#include "sim/particles.hpp"
#include "sim/world3d.hpp"

namespace quilm {
namespace {

// Checks the ray pick against hand-placed particles with known answers, then against a plain scan
// of a block of 8000. In the first test each case's bodies become a world in list order, so an
// expected index is a position in that list. In the second, the same ray is picked under one
// worker and under eight, and both must give the index found by the scan.
struct Body {
    glm::vec3 pos;
    ParticleStatus status = ParticleStatus::Intact;
};

ContinuumWorld3D world_of(const std::vector<Body>& bodies) {
    ContinuumWorld3D w(1.0f);
    for (const Body& b : bodies) {
        // The particle is pushed first and its status overwritten afterwards, through the index
        // that push_particle returns.
        const std::size_t i = w.push_particle(b.pos, {0, 0, 0}, MaterialId{mat::RHA}, 1, 293.0f);
        w.status[i] = status_code(b.status);
    }
    return w;
}

// The ray from (0, 0, 20) looking down -z, as a camera at yaw 0 sees it.
constexpr glm::vec3 EYE{0.0f, 0.0f, 20.0f};
// Unit length, so the distance along the ray from EYE is simply 20 - z.
constexpr glm::vec3 DOWN{0.0f, 0.0f, -1.0f};

TEST(RayPick3D, PicksTheNearestAlongTheRayWithinTheRadius) {
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        std::vector<Body> bodies;
        bool cutaway = false;
        float cut_z = 0.0f;
        // The index of the expected particle, or nullopt when the ray must hit nothing.
        std::optional<std::size_t> want;
    };
    // In the second case the bodies at z = -5, 3 and 0 lie 25, 17 and 20 along the ray, so index 1
    // wins although it is off the axis. The one at z = 19.6 is only 0.4 away and is passed over
    // for the next.
    const Case cases[] = {
        {"empty world", {}, false, 0.0f, std::nullopt},
        {"nearest along the ray wins", {{{0, 0, -5}}, {{0.5f, 0, 3}}, {{0, 0, 0}}}, false, 0, 1},
        {"outside the radius", {{{1.6f, 0, 0}}}, false, 0, std::nullopt},
        {"on the radius", {{{0, 1.5f, 0}}}, false, 0, 0},
        {"behind the eye", {{{0, 0, 25}}, {{0, 0, -30}}}, false, 0, 1},
        {"nearer than half a cm", {{{0, 0, 19.6f}}, {{0, 0, 10}}}, false, 0, 1},
        {"the lower index wins a tie", {{{0.3f, 0, 2}}, {{-0.3f, 0, 2}}}, false, 0, 0},
        {"non-finite positions are never picked",
         {{{nan, 0, 5}}, {{0, INFINITY, 5}}, {{0, 0, -2}}},
         false,
         0,
         2},
        {"cutaway hides solids above the plane",
         {{{0, 0, 6}}, {{0, 0, 1}, ParticleStatus::BurntOut}, {{0, 0, -1}}},
         true,
         0.0f,
         2},
        {"cutaway leaves detonation products pickable",
         {{{0, 0, 6}, ParticleStatus::Reacted}, {{0, 0, -1}}},
         true,
         0.0f,
         0},
        {"cutaway hides ignited charges too",
         {{{0, 0, 6}, ParticleStatus::Ignited}, {{0, 0, 5}}},
         true,
         5.5f,
         1},
        {"without the cutaway, solids above the plane are picked",
         {{{0, 0, 6}}, {{0, 0, -1}}},
         false,
         0.0f,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ContinuumWorld3D w = world_of(c.bodies);
        // The radius of 1.5 is what the offsets in the table are measured against: 1.6 misses,
        // while exactly 1.5 still counts.
        EXPECT_EQ(pick_particle_on_ray(w, EYE, DOWN, 1.5f, c.cutaway, c.cut_z), c.want);
    }
}

TEST(RayPick3D, AgreesWithABruteForceScanOnAnyWorkerCount) {
    // A jittered block seen through a tilted camera: the pool's answer is
    // the brute-force scan's, on one worker or eight.
    ContinuumWorld3D w(0.8f);
    for (int z = 0; z < 20; ++z)
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                // Shifts of 0 to 0.52 in steps of 0.13, derived from the indices, break up the
                // regular lattice and are the same on every run.
                const float j = 0.13f * static_cast<float>((x * 7 + y * 13 + z * 29) % 5);
                w.push_particle({0.8f * x - 8 + j, 0.8f * y - 8, 0.8f * z - 8 - j}, {0, 0, 0},
                                MaterialId{mat::AL}, 1, 293.0f);
            }
    const Camera3D camera{{0.0f, 0.0f, 0.0f}, 0.56f, 0.34f, 60.0f, 42.0f};
    for (const glm::vec2 px : {glm::vec2(400, 300), glm::vec2(330, 270), glm::vec2(480, 350)}) {
        const Ray3D ray = camera.ray_from_screen(px.x, px.y, 800, 600);
        std::optional<std::size_t> brute;
        float best = INFINITY;
        for (std::size_t i = 0; i < w.size(); ++i) {
            const glm::vec3 q = w.pos[i] - ray.origin;
            const float t = q.x * ray.dir.x + q.y * ray.dir.y + q.z * ray.dir.z;
            // What remains of q after removing its part along the ray is the perpendicular offset,
            // so its length is the distance to the ray. This relies on ray.dir having unit length.
            const glm::vec3 off = q - t * ray.dir;
            // The same rules as the pick: more than 0.5 ahead of the origin, the radius included,
            // and a strict comparison so that the lower index keeps a tie.
            if (t > 0.5f && off.x * off.x + off.y * off.y + off.z * off.z <= 1.28f * 1.28f &&
                t < best) {
                best = t;
                brute = i;
            }
        }
        // A ray that missed the block would let two empty answers agree and prove nothing.
        ASSERT_TRUE(brute.has_value());
        for (const int workers : {1, 8}) {
            std::optional<std::size_t> got;
            pool::run_with_workers(workers, [&] {
                got = pick_particle_on_ray(w, ray.origin, ray.dir, 1.28f, false, 0.0f);
            });
            EXPECT_EQ(got, brute) << workers << " workers";
        }
    }
}

}  // namespace
}  // namespace quilm
