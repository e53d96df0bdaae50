// Shock blast and gravity well: weights, caps, ignition, and the change
// counters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

namespace quilm {
namespace {

// Small 2D and 3D worlds are built by hand, hit directly with a blast or a gravity well, and their
// particle arrays read back. No solver step runs in between, so a changed velocity, temperature,
// density or status comes from the effect or from the test's own writes. Expected values are
// computed in the tests or given as constants, and they differ by world: speed is capped at 15 in
// 2D and at 12 in 3D. Status is often written straight into the arrays after a push, so the count
// checks also show that the blast recounts. The revision and gpu_dirty checks tell whether a call
// marked the world as changed.
constexpr float DX = 0.35f;

TEST(ShockBlast, MissAndRadiusFloor) {
    ContinuumWorld w(DX);
    EXPECT_EQ(w.trigger_shock_blast({0, 0}, 1, 1), 0u);
    w.push_particle({10, 0}, {0, 0}, MaterialId{mat::RHA}, 1);
    const auto rev = w.revision;
    // A full copy, so the miss can be checked against the whole velocity array rather than one
    // component.
    const ContinuumWorld before = w;
    EXPECT_EQ(w.trigger_shock_blast({0, 0}, 1, 1), 0u);
    EXPECT_EQ(w.revision, rev);
    EXPECT_EQ(w.vel, before.vel);
    // Radius 0 acts with R = dx: a particle at 1.4 dx is in the outer shell.
    EXPECT_EQ(w.trigger_shock_blast({10 - 1.4f * DX, 0}, 0, 1), 1u);
    // A blast that hits raises the revision by exactly one, while the miss above left it alone.
    EXPECT_EQ(w.revision, rev + 1);
    // The blast centre lies 0.49 to the left of the particle, so a push away from it points along
    // +x.
    EXPECT_GT(w.vel[0].x, 0.0f);
}

TEST(ShockBlast, WeightsIgnitionAndBounds) {
    ContinuumWorld w(DX);
    const float R = 2.0f;
    const std::size_t centre = w.push_particle({0, 0}, {0, 0}, MaterialId{mat::RHA}, 1);
    const std::size_t just_in = w.push_particle({0, R - 0.001f}, {0, 0}, MaterialId{mat::RHA}, 1);
    const std::size_t just_out = w.push_particle({0, R + 0.001f}, {0, 0}, MaterialId{mat::RHA}, 1);
    const std::size_t he_in = w.push_particle({0.5f, 0}, {0, 0}, MaterialId{mat::COMPB}, 2);
    const std::size_t he_out = w.push_particle({-2.4f, 0}, {0, 0}, MaterialId{mat::COMPB}, 2);
    const std::size_t therm_out = w.push_particle({0, -2.1f}, {0, 0}, MaterialId{mat::THERM}, 3);
    // Starts only 0.1 below the 2D speed cap of 15, so the outward kick has to be clamped.
    const std::size_t gas = w.push_particle({0.3f, 0.3f}, {14.9f, 0}, MaterialId{mat::COMPB}, 2);
    // The Reacted status is what makes this particle gas to the blast; he_in has the same material
    // but stays solid and ignites.
    w.status[gas] = status_code(ParticleStatus::Reacted);
    // Preheated because it sits at 2.1, outside R = 2, where only thermite that is hot enough may
    // ignite.
    w.temperature[therm_out] = 1100.0f;
    w.damage[centre] = 0.5f;
    const float rho_gas = w.rho[gas];
    // The hits include the outer shell: he_out, the farthest at 2.4, is 1.2 R from the centre and
    // still counts.
    EXPECT_EQ(w.trigger_shock_blast({0, 0}, R, 5.0f), 7u);

    // Centre: kicked along +x with weight 1, brought to 4800 K, compressed
    // to the bound, fully damaged.
    const float steel_kick = 5.0f * 1.8f / (0.35f * std::sqrt(7.85f) + 0.65f);
    // The kick shrinks as density grows: for steel at 7.85 the divisor is about 1.63, giving 9 /
    // 1.63 = 5.52, well under the cap, so this checks the formula and not the clamp.
    EXPECT_FLOAT_EQ(w.vel[centre].x, steel_kick);
    EXPECT_EQ(w.vel[centre].y, 0.0f);
    EXPECT_FLOAT_EQ(w.temperature[centre], 4800.0f);
    EXPECT_FLOAT_EQ(w.rho[centre], 7.85f * 1.16f);
    EXPECT_EQ(w.damage[centre], 1.0f);
    // The weight jumps from ~0 just inside the radius to 0.28 just outside.
    EXPECT_LT(w.vel[just_in].y, 0.01f * steel_kick);
    // The outer shell still kicks and heats, but the density check below shows that it does not
    // compress.
    EXPECT_NEAR(w.vel[just_out].y, 0.28f * steel_kick, 0.01f * steel_kick);
    EXPECT_EQ(w.rho[just_out], 7.85f);
    // Explosives ignite only inside R; thermite anywhere once hot enough.
    EXPECT_EQ(w.status[he_in], status_code(ParticleStatus::Ignited));
    EXPECT_EQ(w.ignition_timer[he_in], 0.01f);
    EXPECT_EQ(w.status[he_out], status_code(ParticleStatus::Intact));
    // Heating proves that he_out was reached, so its Intact status comes from the ignition rule
    // and not from a miss.
    EXPECT_GT(w.temperature[he_out], 293.0f);
    EXPECT_EQ(w.status[therm_out], status_code(ParticleStatus::Ignited));
    EXPECT_EQ(w.reaction_age[therm_out], 0.0f);
    // Gas is kicked (capped at 15) but never compressed.
    EXPECT_EQ(w.rho[gas], rho_gas);
    EXPECT_LE(std::hypot(w.vel[gas].x, w.vel[gas].y), 15.0f + 1e-5f);
    // Repeated blasts never exceed the bounds.
    for (int k = 0; k < 20; ++k) w.trigger_shock_blast({0, 0}, R, 50.0f);
    for (std::size_t i = 0; i < w.size(); ++i) {
        EXPECT_LE(w.damage[i], 1.0f);
        EXPECT_LE(w.temperature[i], 24000.0f);
        // A single blast compressed the centre by 1.16; repeated ones may build up to 1.65 times
        // the reference density. The small factor allows for float rounding.
        EXPECT_LE(w.rho[i], 1.65f * w.rho_ref[i] * (1 + 1e-6f));
        EXPECT_LE(std::hypot(w.vel[i].x, w.vel[i].y), 15.0f * (1 + 1e-6f));
    }
    // The blast leaves the counts up to date.
    ContinuumWorld recounted = w;
    // Recounting a copy from scratch gives the reference without touching the counts the blast
    // left in w.
    recounted.recount_status();
    // Without this, two counts of zero would agree and the comparison below would prove nothing.
    EXPECT_GT(w.fractured_count, 0u);
    EXPECT_EQ(w.fractured_count, recounted.fractured_count);
    EXPECT_EQ(w.melted_count, recounted.melted_count);
}

TEST(ShockBlast, SymmetricTargetGetsNoNetMomentum) {
    ContinuumWorld w(DX);
    // Mirror-symmetric about the blast centre, with no particle on it (a
    // particle exactly at the centre is kicked along +x).
    for (int y = -10; y < 10; ++y)
        for (int x = -10; x < 10; ++x)
            w.push_particle({DX * (x + 0.5f), DX * (y + 0.5f)}, {0, 0}, MaterialId{mat::AL}, 1);
    w.trigger_shock_blast({0, 0}, 2.0f, 1.0f);
    double px = 0, py = 0, outward = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        px += w.mass[i] * w.vel[i].x;
        py += w.mass[i] * w.vel[i].y;
        // Mass times velocity dotted with position is positive for motion away from the origin. It
        // guards the momentum checks, which a blast that moved nothing would also pass.
        outward += w.mass[i] * (w.vel[i].x * w.pos[i].x + w.vel[i].y * w.pos[i].y);
    }
    EXPECT_NEAR(px, 0.0, 1e-9);
    EXPECT_NEAR(py, 0.0, 1e-9);
    EXPECT_GT(outward, 0.0);  // matter is pushed outward
}

TEST(GravityWell, TwoDKicksAndLimits) {
    ContinuumWorld w(DX);
    w.push_particle({-10, 0}, {0, 0}, MaterialId{mat::RHA}, 1);
    w.apply_gravity_well({0, 0}, 0.22f, 0, false, 0.05f);
    EXPECT_NEAR(w.vel[0].x, 0.000993f, 2e-6f);
    EXPECT_EQ(w.vel[0].y, 0.0f);
    // Kicks add to the velocity already there, so it is zeroed before each new case.
    w.vel[0] = {0, 0};
    // The fourth argument turns the pull into a push: same size, opposite sign.
    w.apply_gravity_well({0, 0}, 0.22f, 0, true, 0.05f);
    EXPECT_NEAR(w.vel[0].x, -0.000993f, 2e-6f);
    // Swirl: right of the centre kicks toward -y, left toward +y.
    w.push_particle({5, 0}, {0, 0}, MaterialId{mat::RHA}, 1);
    w.vel[0] = {0, 0};
    // Pull is zero here, so any y velocity comes from the swirl alone.
    w.apply_gravity_well({0, 0}, 0, 1.0f, false, 0.05f);
    EXPECT_GT(w.vel[0].y, 0.0f);
    EXPECT_LT(w.vel[1].y, 0.0f);
    // Kick limit: min(dt_e / 0.03 * 0.45, 0.55), dt_e within [0.005, 0.05].
    for (auto [dt, limit] : {std::pair{0.2f, 0.55f}, std::pair{0.001f, 0.075f}}) {
        w.vel[1] = {0, 0};
        // The huge strength makes the limit decide the result. A dt of 0.2 is cut to 0.05, and
        // 0.05 / 0.03 * 0.45 = 0.75 is held to 0.55; a dt of 0.001 is raised to 0.005, which gives
        // 0.075.
        w.apply_gravity_well({5.5f, 0}, 1e6f, 0, false, dt);
        EXPECT_NEAR(std::hypot(w.vel[1].x, w.vel[1].y), limit, 1e-5f) << dt;
    }
    w.vel[1] = {14.99f, 0};
    // The pull is along the existing motion, so the 0.55 kick would reach 15.54 without the speed
    // cap.
    w.apply_gravity_well({100, 0}, 1e6f, 0, false, 0.05f);
    EXPECT_LE(std::hypot(w.vel[1].x, w.vel[1].y), 15.0f + 1e-5f);
    ContinuumWorld empty(DX);
    // Cleared by hand so that the check below can tell whether the call sets it.
    empty.gpu_dirty = false;
    empty.apply_gravity_well({0, 0}, 1, 1, false, 0.05f);
    EXPECT_EQ(empty.revision, 0u);
    EXPECT_FALSE(empty.gpu_dirty);
}

TEST(GravityWell, ThreeD) {
    ContinuumWorld3D w(1.0f);
    w.push_particle({10, 0, 0}, {13, 0, 0}, MaterialId{mat::RHA}, 1, 293);
    w.push_particle({0, 10, 0}, {0, 0, 0}, MaterialId{mat::RHA}, 1, 293);
    w.apply_gravity_well({0, 0, 0}, {0, 0, 0}, 0.1f, 5.0f, false, 0.016f);  // zero axis: no swirl
    // The particle starts at 13, so the cap applies to the resulting speed and slows matter that
    // was already too fast.
    EXPECT_FLOAT_EQ(std::hypot(w.vel[0].x, w.vel[0].y), 12.0f);
    // A swirl of 5 about a real axis would show up here as x velocity; the pull on this particle
    // is purely along y.
    EXPECT_EQ(w.vel[1].x, 0.0f);
    EXPECT_LT(w.vel[1].y, 0.0f);
    w.vel[1] = {0, 0, 0};
    w.apply_gravity_well({0, 0, 0}, {0, 0, 1}, 0, 0.1f, false, 0.016f);
    EXPECT_GT(w.vel[1].x, 0.0f);  // z cross (towards -y) points along +x
    ContinuumWorld3D empty(1.0f);
    empty.gpu_dirty = false;
    empty.apply_gravity_well({0, 0, 0}, {0, 0, 1}, 1, 1, false, 0.016f);
    EXPECT_EQ(empty.revision, 1u);
    // Unlike the 2D well, the 3D well marks even an empty world as changed.
    EXPECT_TRUE(empty.gpu_dirty);
}

// --- The 3D blast: one sphere, weight (1 - d/R)^1.3, speed capped at 12.

// The distance from the centre at which the 3D blast's weight is f.
float distance_for_weight(float f, float r) {
    // Solves f = (1 - d/r)^1.3 for d. Weight 1 gives 0 and weight 0 gives r; for f = 0.5 and r =
    // 4, 0.5^(1/1.3) is about 0.587, so d is about 1.65.
    return r * (1.0f - std::pow(f, 1.0f / 1.3f));
}

TEST(ShockBlast3D, KicksHeatsAndDamagesByItsWeight) {
    const float R = 4.0f, I = 0.5f;
    struct Case {
        const char* what;
        glm::vec3 offset;  // from the centre
        float weight;      // expected f
    };
    const float d_half = distance_for_weight(0.5f, R);
    const Case cases[] = {
        {"at the centre (pushed along +y)", {0, 0, 0}, 1.0f},
        {"half weight along -x", {-d_half, 0, 0}, 0.5f},
        {"half weight along +z", {0, 0, d_half}, 0.5f},
        {"on the sphere's surface", {0, R, 0}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContinuumWorld3D w(1.0f);
        // Away from the origin, so a kick computed from the particle's position instead of its
        // offset from the centre would fail.
        const glm::vec3 centre{3.0f, -2.0f, 1.0f};
        w.push_particle(centre + c.offset, {0, 0, 0}, MaterialId{mat::AL}, 1, 293.0f);
        // Non-zero starting values show that damage and contact load are added to and not
        // overwritten: at full weight they reach 0.75 and 2.0, both below their caps.
        w.damage[0] = 0.2f;
        w.contact_load[0] = 0.5f;
        const float e0 = w.energy[0];
        const auto rev = w.revision;
        w.gpu_dirty = false;
        // The surface case counts as a hit as well: at exactly R the weight is 0, yet the particle
        // is returned and the revision rises.
        EXPECT_EQ(w.trigger_shock_blast(centre, R, I), 1u);
        const float len =
            std::sqrt(c.offset.x * c.offset.x + c.offset.y * c.offset.y + c.offset.z * c.offset.z);
        // At the centre the offset has no direction and dividing by its length would give NaN, so
        // +y stands in.
        const glm::vec3 n = len > 0 ? c.offset / len : glm::vec3(0, 1, 0);
        // The 3D kick is intensity times weight with no density term, unlike the 2D one: 0.5 * 0.5
        // = 0.25 at half weight.
        EXPECT_NEAR(w.vel[0].x, n.x * I * c.weight, 1e-5f);
        EXPECT_NEAR(w.vel[0].y, n.y * I * c.weight, 1e-5f);
        EXPECT_NEAR(w.vel[0].z, n.z * I * c.weight, 1e-5f);
        // Full weight gives 293 + 4507 = 4800 K, and half weight 2546.5 K.
        EXPECT_NEAR(w.temperature[0], std::max(293.0f, 293.0f + 4507.0f * c.weight), 0.05f);
        EXPECT_NEAR(w.energy[0], e0 + 0.015f * c.weight, 1e-6f);
        EXPECT_NEAR(w.damage[0], std::min(0.2f + 0.55f * c.weight, 1.0f), 1e-6f);
        EXPECT_NEAR(w.contact_load[0], 0.5f + 1.5f * c.weight, 1e-5f);
        EXPECT_EQ(w.revision, rev + 1);
        EXPECT_TRUE(w.gpu_dirty);
    }
}

TEST(ShockBlast3D, RadiusFloorReachAndMiss) {
    // A radius below 1.5 cm acts as 1.5 cm; a blast that reaches nothing
    // leaves the world and its counters as they were.
    for (const float radius : {0.0f, 0.5f, 1.5f, std::nanf("")}) {
        SCOPED_TRACE(radius);
        ContinuumWorld3D w(1.0f);
        // The two particles straddle the 1.5 floor by 0.05 each way, so every radius in the list,
        // NaN included, must act as 1.5 for exactly one hit.
        w.push_particle({1.45f, 0, 0}, {0, 0, 0}, MaterialId{mat::RHA}, 1, 293.0f);
        w.push_particle({0, 0, -1.55f}, {0, 0, 0}, MaterialId{mat::RHA}, 1, 293.0f);
        EXPECT_EQ(w.trigger_shock_blast({0, 0, 0}, radius, 1.0f), 1u);
        EXPECT_GT(w.vel[0].x, 0.0f);
        EXPECT_EQ(w.vel[1].z, 0.0f);
    }
    ContinuumWorld3D empty(1.0f);
    EXPECT_EQ(empty.trigger_shock_blast({0, 0, 0}, 5.0f, 1.0f), 0u);
    ContinuumWorld3D far(1.0f);
    far.push_particle({20, 0, 0}, {0, 0, 0}, MaterialId{mat::RHA}, 1, 293.0f);
    const auto rev = far.revision;
    far.gpu_dirty = false;
    EXPECT_EQ(far.trigger_shock_blast({0, 0, 0}, 5.0f, 1.0f), 0u);
    EXPECT_EQ(far.revision, rev);
    EXPECT_FALSE(far.gpu_dirty);
    EXPECT_EQ(far.temperature[0], 293.0f);
}

TEST(ShockBlast3D, CapsSpeedAndContactLoadAndKeepsHotterMatter) {
    ContinuumWorld3D w(1.0f);
    // All four particles lie 0.5 from the centre of a radius 3 blast, so they share one weight, (1
    // - 0.5/3)^1.3, about 0.789. This one already moves outward, and the kick of about 39 adds
    // straight to its 11.
    const std::size_t fast =
        w.push_particle({0, 0.5f, 0}, {0, 11.0f, 0}, MaterialId{mat::RHA}, 1, 293.0f);
    const std::size_t hot =
        w.push_particle({0.5f, 0, 0}, {0, 0, 0}, MaterialId{mat::RHA}, 1, 9000.0f);
    const std::size_t loaded =
        w.push_particle({0, 0, 0.5f}, {0, 0, 0}, MaterialId{mat::RHA}, 1, 293.0f);
    const std::size_t nan_t =
        w.push_particle({0, -0.5f, 0}, {0, 0, 0}, MaterialId{mat::RHA}, 1, 293.0f);
    w.contact_load[loaded] = 3.9f;
    w.temperature[nan_t] = std::nanf("");
    EXPECT_EQ(w.trigger_shock_blast({0, 0, 0}, 3.0f, 50.0f), 4u);
    const glm::vec3 v = w.vel[fast];
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 12.0f, 1e-4f);
    // The blast offers only about 3849 K at this weight, and it never cools hotter matter.
    EXPECT_EQ(w.temperature[hot], 9000.0f);
    // Uncapped, the load would be 3.9 + 1.5 * 0.789, about 5.08.
    EXPECT_EQ(w.contact_load[loaded], 4.0f);
    // A temperature that is not a number gives way to the blast's.
    const float f = std::pow(1.0f - 0.5f / 3.0f, 1.3f);
    // Comparisons with NaN are false, so the result of a maximum depends on how its operands are
    // ordered; this pins the outcome to the blast's temperature.
    EXPECT_NEAR(w.temperature[nan_t], 293.0f + 4507.0f * f, 0.05f);
}

TEST(ShockBlast3D, IgnitesOnlyIntactExplosivesAboveAFifthOfFullWeight) {
    const float R = 5.0f;
    struct Case {
        const char* what;
        MaterialId material;
        float weight;
        ParticleStatus before, after;
        float timer;  // expected ignition timer; 0.5 before the blast
    };
    // The weights 0.21 and 0.19 bracket the ignition threshold. Where the timer is expected to
    // stay 0.5, the blast must not have restarted it.
    const Case cases[] = {
        {"intact explosive, strong", MaterialId{mat::COMPB}, 0.5f, ParticleStatus::Intact,
         ParticleStatus::Ignited, 0.02f},
        {"intact explosive, just above 0.2", MaterialId{mat::TNT}, 0.21f, ParticleStatus::Intact,
         ParticleStatus::Ignited, 0.02f},
        {"intact explosive, at 0.2 or below", MaterialId{mat::C4}, 0.19f, ParticleStatus::Intact,
         ParticleStatus::Intact, 0.5f},
        {"already ignited", MaterialId{mat::COMPB}, 0.9f, ParticleStatus::Ignited,
         ParticleStatus::Ignited, 0.5f},
        {"reacted", MaterialId{mat::OCTOL}, 0.9f, ParticleStatus::Reacted, ParticleStatus::Reacted,
         0.5f},
        {"thermite is not detonable", MaterialId{mat::THERM}, 0.9f, ParticleStatus::Intact,
         ParticleStatus::Intact, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContinuumWorld3D w(1.0f);
        // The weight is turned into a distance: with R = 5, 0.21 lies at about 3.49 and 0.19 at
        // about 3.61.
        w.push_particle({distance_for_weight(c.weight, R), 0, 0}, {0, 0, 0}, c.material, 1, 293.0f);
        w.status[0] = status_code(c.before);
        w.ignition_timer[0] = 0.5f;
        w.trigger_shock_blast({0, 0, 0}, R, 0.1f);
        EXPECT_EQ(w.status[0], status_code(c.after));
        EXPECT_FLOAT_EQ(w.ignition_timer[0], c.timer);
        // The status counts follow.
        EXPECT_EQ(w.reacted_count, c.after == ParticleStatus::Reacted ? 1u : 0u);
    }
}

TEST(ShockBlast3D, SkipsNonFiniteParticlesAndGivesASymmetricBallNoNetMomentum) {
    // A cube of particles mirror-symmetric about the blast centre, none on
    // it, and two particles lost to non-finite positions.
    ContinuumWorld3D w(1.0f);
    const float R = 2.5f;
    std::uint64_t within = 0;
    for (int z = -3; z < 3; ++z)
        for (int y = -3; y < 3; ++y)
            for (int x = -3; x < 3; ++x) {
                const glm::vec3 p{x + 0.5f, y + 0.5f, z + 0.5f};
                // Adds 1 for each particle inside or on the sphere. Squared distances here are
                // 0.75, 2.75, 4.75, 6.75 and up against 6.25, so none is close enough for rounding
                // to matter; 56 of the 216 count.
                within += p.x * p.x + p.y * p.y + p.z * p.z <= R * R;
                w.push_particle(p, {0, 0, 0}, MaterialId{mat::AL}, 1, 293.0f);
            }
    // Pushed after the cube, so the indices below lost are exactly the symmetric particles. The
    // bad position is written afterwards, straight into the array.
    const std::size_t lost = w.push_particle({0, 0, 0}, {0, 0, 0}, MaterialId{mat::AL}, 2, 293.0f);
    w.pos[lost] = {std::nanf(""), 0, 0};
    const std::size_t gone = w.push_particle({0, 0, 0}, {0, 0, 0}, MaterialId{mat::AL}, 2, 293.0f);
    w.pos[gone] = {0, INFINITY, 0};
    // Neither non-finite particle may be counted as a hit.
    EXPECT_EQ(w.trigger_shock_blast({0, 0, 0}, R, 1.0f), within);
    EXPECT_EQ(w.vel[lost], glm::vec3(0.0f));
    EXPECT_EQ(w.vel[gone], glm::vec3(0.0f));
    EXPECT_EQ(w.temperature[lost], 293.0f);
    double px = 0, py = 0, pz = 0, outward = 0;
    // Stops before the two lost particles, whose positions would turn the outward sum into NaN.
    for (std::size_t i = 0; i < lost; ++i) {
        px += w.mass[i] * w.vel[i].x;
        py += w.mass[i] * w.vel[i].y;
        pz += w.mass[i] * w.vel[i].z;
        outward += w.mass[i] *
                   (w.vel[i].x * w.pos[i].x + w.vel[i].y * w.pos[i].y + w.vel[i].z * w.pos[i].z);
        // Checks that the bad positions did not spread NaN or infinity to their neighbours.
        EXPECT_TRUE(std::isfinite(w.vel[i].x) && std::isfinite(w.vel[i].y) &&
                    std::isfinite(w.vel[i].z));
    }
    EXPECT_NEAR(px, 0.0, 1e-6);
    EXPECT_NEAR(py, 0.0, 1e-6);
    EXPECT_NEAR(pz, 0.0, 1e-6);
    EXPECT_GT(outward, 0.0);  // matter is pushed outward
}

}  // namespace
}  // namespace quilm
