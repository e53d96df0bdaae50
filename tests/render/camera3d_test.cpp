// The orbit camera's projection, rays, staging-plane picks and framing,
// including the poles, the clamped lens and the fallbacks that keep a pick
// in front of the eye.
#include <gtest/gtest.h>

#include <cmath>

#include "render/camera3d.hpp"
#include "sim/particles.hpp"
#include "sim/world3d.hpp"

namespace quilm {
namespace {

constexpr float PI = 3.14159265358979f;
// The viewport in pixels, with its centre at (400, 300). The basis is asked for with H alone,
// because the focal length follows from half the height and the lens half angle, whatever the
// width.
constexpr float W = 800.0f, H = 600.0f;

TEST(Camera3D, TargetProjectsToCentreAtItsDistance) {
    struct Case {
        float yaw, pitch, distance;
    };
    // At the poles the view runs along world y, so that axis alone can no longer fix which way is
    // right or up. The distance of 0.6 sits just beyond the near limit of 0.5, so the target must
    // still project there.
    const Case cases[] = {{0, 0, 85}, {0.7f, 0.4f, 30}, {-2.5f, -1.2f, 400}, {0, PI / 2, 50},
                          {1.0f, -PI / 2, 50}, {0, 0, 0.6f}};
    for (const Case& c : cases) {
        const Camera3D cam{{3.0f, -2.0f, 7.0f}, c.yaw, c.pitch, c.distance, 50.0f};
        const auto p = cam.project(cam.target, W, H);
        ASSERT_TRUE(p.has_value()) << c.yaw << " " << c.pitch;
        EXPECT_NEAR(p->x, W / 2, 1e-3f);
        EXPECT_NEAR(p->y, H / 2, 1e-3f);
        // The tolerance is relative: 0.4 at a distance of 400, but 0.0006 at 0.6, since float
        // error in the depth grows with the size of the eye's coordinates.
        EXPECT_NEAR(p->depth, c.distance, 1e-3f * c.distance);
        const CameraBasis3D b = cam.basis(H);
        EXPECT_TRUE(std::isfinite(b.right.x) && std::isfinite(b.up.y));
        // The length is checked as well as finiteness, because a basis that collapsed to a zero
        // vector at a pole would still be finite.
        EXPECT_NEAR(std::sqrt(b.up.x * b.up.x + b.up.y * b.up.y + b.up.z * b.up.z), 1.0f, 1e-5f);
    }
}

TEST(Camera3D, NearLimitAndBehind) {
    const Camera3D cam{{0, 0, 0}, 0, 0, 10, 50};
    // The eye is at z = 10 looking down -z.
    EXPECT_FALSE(cam.project({0, 0, 9.5f}, W, H).has_value());
    // Depth here is 10 - z. The point at 9.5 has a depth of exactly 0.5 and is refused, while 9.49
    // has 0.51 and passes, so the limit itself counts as too near. At z = 20 the depth is -10.
    EXPECT_TRUE(cam.project({0, 0, 9.49f}, W, H).has_value());
    EXPECT_FALSE(cam.project({0, 0, 20.0f}, W, H).has_value());
    // Up and right on screen.
    const auto p = cam.project({1, 1, 0}, W, H);
    ASSERT_TRUE(p);
    EXPECT_GT(p->x, W / 2);
    // Screen y grows downwards, so a point above the target gets the smaller y.
    EXPECT_LT(p->y, H / 2);
}

TEST(Camera3D, PolesFallBackToWorldRight) {
    for (float pitch : {PI / 2, -PI / 2}) {
        const Camera3D cam{{0, 0, 0}, 0, pitch, 20, 50};
        const CameraBasis3D b = cam.basis(H);
        // At exactly pi/2 in floats cos() is tiny, not zero; either way the
        // right vector lies along x.
        EXPECT_NEAR(std::fabs(b.right.x), 1.0f, 1e-4f);
        // A pixel away from the centre brings right and up into the ray as well as the view
        // direction, so a degenerate basis would show in its components.
        const Ray3D r = cam.ray_from_screen(100, 50, W, H);
        EXPECT_TRUE(std::isfinite(r.dir.x) && std::isfinite(r.dir.y) && std::isfinite(r.dir.z));
        EXPECT_TRUE(cam.project({1, 0, 1}, W, H).has_value());
    }
    Camera3D exact{{0, 0, 0}, 0, 0, 20, 50};
    // The float nearest the pole from below keeps a usable basis too.
    exact.pitch = std::asin(1.0f);
    EXPECT_TRUE(std::isfinite(exact.basis(H).right.x));
}

TEST(Camera3D, LensHalfAngleIsClamped) {
    struct Case {
        float fov, half;
    };
    // The lens is given as a full angle in degrees and halved to radians: 60 gives 0.5236 and
    // passes unchanged, 180 would give 1.5708 and is held at 1.25, and zero or negative values are
    // raised to 0.15.
    const Case cases[] = {{0.0f, 0.15f}, {-30.0f, 0.15f}, {180.0f, 1.25f}, {1000.0f, 1.25f},
                          {60.0f, 60.0f * PI / 360.0f}};
    for (const Case& c : cases) {
        const Camera3D cam{{0, 0, 0}, 0, 0, 10, c.fov};
        // Expected focal lengths are about 1985 pixels at 0.15, 520 at 60 degrees and 100 at 1.25.
        // Without the upper clamp the tangent would run away near a half angle of 90 degrees.
        EXPECT_NEAR(cam.basis(H).focal, (H / 2) / std::tan(c.half), 1e-2f) << c.fov;
    }
}

TEST(Camera3D, RayThroughAPixelMeetsItsPoint) {
    const Camera3D cam{{1, 2, 3}, 0.6f, 0.3f, 40, 55};
    const glm::vec3 p{4.0f, -1.0f, 2.0f};
    const auto s = cam.project(p, W, H);
    ASSERT_TRUE(s);
    const Ray3D r = cam.ray_from_screen(s->x, s->y, W, H);
    const glm::vec3 d = p - r.origin;
    // Distance along the ray to the foot of the perpendicular from p. This holds only for a unit
    // r.dir; what is left after subtracting t * r.dir is the gap between the point and the ray.
    const float t = d.x * r.dir.x + d.y * r.dir.y + d.z * r.dir.z;
    const glm::vec3 miss = d - t * r.dir;
    EXPECT_LT(std::sqrt(miss.x * miss.x + miss.y * miss.y + miss.z * miss.z), 1e-3f);
}

TEST(Camera3D, ScreenToPlaneZ) {
    // Facing the plane: the centre pixel lands on it under the target.
    const Camera3D front{{2, 3, 0}, 0, 0, 50, 50};
    // The eye is at z = 50, so the centre ray travels 55 to reach z = -5, well within the reach of
    // 8 * 50 = 400, and the true intersection is returned.
    glm::vec3 p = front.screen_to_plane_z(W / 2, H / 2, W, H, -5.0f);
    EXPECT_NEAR(p.x, 2, 1e-4f);
    EXPECT_NEAR(p.y, 3, 1e-4f);
    EXPECT_NEAR(p.z, -5, 1e-4f);

    struct Case {
        const char* what;
        Camera3D cam;
        float z0;
    };
    // Edge-on, the view runs along x and never crosses a plane of constant z. In the second case
    // the eye at z = 50 looks away from z = 80. In the third the hit would be 110 away, past 8 *
    // 10 = 80.
    const Case fallbacks[] = {
        {"edge-on", {{2, 3, 0}, PI / 2, 0, 50, 50}, 0.0f},
        {"plane behind the eye", {{0, 0, 0}, 0, 0, 50, 50}, 80.0f},
        {"beyond 8 distances", {{0, 0, 0}, 0, 0, 10, 50}, -100.0f},
    };
    for (const Case& c : fallbacks) {
        p = c.cam.screen_to_plane_z(W / 2, H / 2, W, H, c.z0);
        // The fallback plane passes through the target facing the camera.
        EXPECT_NEAR(p.x, c.cam.target.x, 1e-3f) << c.what;
        EXPECT_NEAR(p.y, c.cam.target.y, 1e-3f) << c.what;
        EXPECT_NEAR(p.z, c.cam.target.z, 1e-3f) << c.what;
    }
    // Off-centre, the fallback still lies in front of the eye (t >= 1).
    const Camera3D cam{{0, 0, 0}, 0, 0, 10, 50};
    const glm::vec3 eye = cam.basis(H).eye;
    p = cam.screen_to_plane_z(0, 0, W, H, 40.0f);
    // The plane at z = 40 is behind the eye at z = 10, so a bare intersection would return a point
    // with z = 40. Anything below 10 is on the viewed side.
    EXPECT_LT(p.z, eye.z);
}

// Builds a world with one particle at each point. With reacted set, every particle is marked as
// reaction products, which the framing must leave out.
ContinuumWorld3D world_of(std::initializer_list<glm::vec3> points, bool reacted = false) {
    ContinuumWorld3D w(0.5f);
    for (glm::vec3 p : points) {
        const std::size_t i = w.push_particle(p, {0, 0, 0}, MaterialId{mat::RHA}, 1, 293.0f);
        if (reacted) w.status[i] = status_code(ParticleStatus::Reacted);
    }
    return w;
}

TEST(Camera3D, FitWorld) {
    struct Case {
        const char* what;
        ContinuumWorld3D world;
        glm::vec3 target;
        float distance;
    };
    const float nan = std::nanf("");
    // The gyration radius is the root mean square distance from the mean position: points at x =
    // -50 and 50 give 50. The expected distances fit 4.4 times that radius, with the radius taken
    // as at least 7 (30.8) and the result held to 520 where 200 would give 880.
    Case cases[] = {
        {"empty", world_of({}), {0, 0, 0}, 85.0f},
        {"products only", world_of({{5, 5, 5}, {7, 1, 2}}, true), {0, 0, 0}, 85.0f},
        {"one particle", world_of({{4, -2, 9}}), {4, -2, 9}, 30.8f},
        {"non-finite ignored", world_of({{4, -2, 9}, {nan, 0, 0}}), {4, -2, 9}, 30.8f},
        {"gyration radius 50", world_of({{-50, 0, 0}, {50, 0, 0}}), {0, 0, 0}, 220.0f},
        {"gyration radius 200", world_of({{0, -200, 1}, {0, 200, 1}}), {0, 0, 1}, 520.0f},
    };
    for (Case& c : cases) {
        // The starting target and distance match no expected result, so a fit that left them alone
        // would fail in the empty world too.
        Camera3D cam{{9, 9, 9}, 0.4f, 0.2f, 12.0f, 41.0f};
        cam.fit_world(c.world);
        EXPECT_NEAR(cam.target.x, c.target.x, 1e-4f) << c.what;
        EXPECT_NEAR(cam.target.y, c.target.y, 1e-4f) << c.what;
        EXPECT_NEAR(cam.target.z, c.target.z, 1e-4f) << c.what;
        EXPECT_NEAR(cam.distance, c.distance, 1e-3f) << c.what;
        // Exact comparison is right here, because framing must not write the angles or the lens at
        // all.
        EXPECT_EQ(cam.yaw, 0.4f);
        EXPECT_EQ(cam.pitch, 0.2f);
        EXPECT_EQ(cam.fov_deg, 41.0f);
    }
}

}  // namespace
}  // namespace quilm
