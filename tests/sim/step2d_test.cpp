// Predictor limits and the spin pass of the 2D step, and the fused launches
// of both steps against the passes run one by one.
#include "sim/step_kernels.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "sim/contact_work.hpp"
#include "sim/eos.hpp"
#include "sim/forces2d.hpp"
#include "sim/forces3d.hpp"
#include "sim/integrate2d.hpp"
#include "sim/integrate3d.hpp"
#include "sim/world3d.hpp"

namespace quilm {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

TEST(Predictor, LimitsAndGuards) {
    ContinuumWorld w(0.35f);
    const MaterialId m{mat::RHA};
    w.push_particle({0, 0}, {20, 0}, m, 1);    // too fast
    w.push_particle({0, 0}, {15, 0}, m, 1);    // at the cap: displacement limit bites
    w.push_particle({0, 0}, {NaN, 1}, m, 1);   // broken velocity
    w.push_particle({NaN, 0}, {1, 0}, m, 1);   // broken position stays frozen
    w.push_particle({0, 0}, {0, 0}, m, 1);     // huge kick is limited
    w.push_particle({0, 0}, {0.1f, 0}, m, 1);  // NaN acceleration and xsph ignored
    w.acc[4] = {1e9f, 0};
    w.acc[5] = {NaN, 0};
    w.xsph[5] = {NaN, NaN};
    predict(w, 0.05f);
    EXPECT_FLOAT_EQ(w.vel[0].x, 15.0f);
    EXPECT_EQ(w.vel[0].y, 0.0f);
    EXPECT_FLOAT_EQ(w.pos[1].x, 0.65f * 0.35f);  // 0.2275 cm, not 0.75 cm
    EXPECT_EQ(w.vel[2], glm::vec2(0.0f));
    EXPECT_EQ(w.pos[2], glm::vec2(0.0f));
    EXPECT_TRUE(std::isnan(w.pos[3].x));
    EXPECT_FLOAT_EQ(w.vel[4].x, 0.45f * 0.35f / 0.05f);
    EXPECT_FLOAT_EQ(w.vel[5].x, 0.1f);
    EXPECT_FLOAT_EQ(w.pos[5].x, 0.1f * 0.05f);
}

TEST(SpinPass, RelaxesEmbeddedParticlesAndLeavesGasAlone) {
    ContinuumWorld w(0.35f);
    const MaterialId m{mat::RHA};
    for (int i = 0; i < 4; ++i) w.push_particle({0, 0}, {0, 0}, m, 1);
    w.step_out.assign(4, ContinuumStepOut{});
    for (auto& o : w.step_out) o.velocity_gradient = {0, -1.0f, 1.0f, 0};  // vorticity 2
    w.step_out[0].neighbor_count = 6;
    w.step_out[1].neighbor_count = 1;  // isolated: keeps its spin
    w.spin[1] = 0.7f;
    w.status[2] = status_code(ParticleStatus::Reacted);
    w.spin[2] = 0.3f;
    w.step_out[3].neighbor_count = 6;
    w.step_out[3].torque = 1e6f;  // spin is capped
    const float a1 = w.angle[1], a2 = w.angle[2];
    const float dt = 0.02f;
    spin_pass_2d(w, dt);
    const float relax = 7.5f * dt;
    EXPECT_FLOAT_EQ(w.spin[0], relax * 0.5f * 2.0f);
    EXPECT_FLOAT_EQ(w.spin[1], 0.7f);
    EXPECT_FLOAT_EQ(w.angle[1], a1 + 0.7f * dt);
    EXPECT_EQ(w.spin[2], 0.3f);
    EXPECT_EQ(w.angle[2], a2);
    EXPECT_EQ(w.spin[3], 3.5f);
    // Over many steps the embedded spin settles at half the vorticity.
    for (int k = 0; k < 200; ++k) spin_pass_2d(w, dt);
    EXPECT_NEAR(w.spin[0], 1.0f, 1e-5f);
}

// The step driver runs some passes in one launch; the results must be those
// of the passes in their order, bit for bit, from the first step (no
// predictor) and from later ones, with a broken particle among them.
template <class T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

void step_pass_by_pass(ContinuumWorld& w, float dt) {
    w.last_dt = dt;
    w.step_out.resize(w.size());
    if (w.step_count > 0) predict(w, dt);
    w.rebuild_spatial_grid();
    run_eos_pass(w);
    if (w.step_count == 0) std::fill(w.grav_acc.begin(), w.grav_acc.end(), glm::vec2(0.0f));
    run_force_pass_2d(w, force_constants_2d(w, dt));
    StatusCounts c = integrate_2d(w, dt, w.dx, w.step_count);
    c.melted += static_cast<std::uint64_t>(book_contact_work_2d(w, dt));
    spin_pass_2d(w, dt);
    w.melted_count = c.melted;
    w.reacted_count = c.reacted;
    w.fractured_count = c.fractured;
    w.time += dt;
    ++w.revision;
    ++w.step_count;
}

TEST(StepFusion, SameBitsAsThePassesOneByOne) {
    ContinuumWorld w(0.35f);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 60; ++x)
            w.push_particle({0.35f * (float(x) + 0.5f * float(y & 1)), 0.303f * float(y)}, {0, 0},
                            MaterialId{mat::RHA}, 1);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 10; ++x)
            w.push_particle(
                {8.0f + 0.35f * (float(x) + 0.5f * float(y & 1)), 5.0f + 0.303f * float(y)},
                {0.05f, -2.0f}, MaterialId{mat::WHA}, 2);
    w.pos[7] = {NaN, 1.0f};
    ContinuumWorld by_pass = w;
    for (int k = 0; k < 40; ++k) {
        const float dt = w.compute_cfl_dt();
        w.step(dt);
        step_pass_by_pass(by_pass, dt);
        SCOPED_TRACE(k);
        ASSERT_TRUE(same_bits(w.pos, by_pass.pos));
        ASSERT_TRUE(same_bits(w.vel, by_pass.vel));
        ASSERT_TRUE(same_bits(w.pressure, by_pass.pressure));
        ASSERT_TRUE(same_bits(w.energy, by_pass.energy));
        ASSERT_TRUE(same_bits(w.temperature, by_pass.temperature));
        ASSERT_TRUE(same_bits(w.spin, by_pass.spin));
        ASSERT_TRUE(same_bits(w.angle, by_pass.angle));
        ASSERT_TRUE(same_bits(w.status, by_pass.status));
        ASSERT_TRUE(same_bits(w.grid_heads, by_pass.grid_heads));
        ASSERT_TRUE(same_bits(w.grid_next, by_pass.grid_next));
        ASSERT_EQ(w.melted_count, by_pass.melted_count);
        ASSERT_EQ(w.fractured_count, by_pass.fractured_count);
    }
    // The impact did happen: the plate was set moving.
    float fastest = 0.0f;
    for (std::size_t i = 0; i < 960; ++i)
        if (all_finite(w.vel[i])) fastest = std::max(fastest, glm::length(w.vel[i]));
    EXPECT_GT(fastest, 0.01f);
}

void step_pass_by_pass_3d(ContinuumWorld3D& w, float dt) {
    w.last_dt = dt;
    w.step_out.resize(w.size());
    if (w.step_count > 0) predict(w, dt);
    w.rebuild_spatial_grid();
    run_eos_pass(w);
    if (w.step_count == 0) std::fill(w.grav_acc.begin(), w.grav_acc.end(), glm::vec3(0.0f));
    run_force_pass_3d(w, force_constants_3d(w, dt));
    StatusCounts c = integrate_3d(w, dt, w.dx, w.step_count);
    c.melted += static_cast<std::uint64_t>(book_contact_work_3d(w, dt));
    w.melted_count = c.melted;
    w.reacted_count = c.reacted;
    w.fractured_count = c.fractured;
    w.time += dt;
    ++w.revision;
    ++w.step_count;
}

// An RHA plate of side x side x thick lattice points, spacing s.
ContinuumWorld3D rha_plate_3d(int side, int thick, float s) {
    ContinuumWorld3D w(s);
    for (int z = 0; z < side; ++z)
        for (int y = 0; y < thick; ++y)
            for (int x = 0; x < side; ++x)
                w.push_particle({s * float(x), s * float(y), s * float(z)}, {0, 0, 0},
                                MaterialId{mat::RHA}, 1, 293.0f);
    return w;
}

// The 3D step runs its predictor and equation of state in one launch ahead
// of the grid; a plate struck by a fast sphere, with a lit charge (whose
// products take the other branch of the equation of state) and a broken
// particle.
TEST(StepFusion, SameBitsAsThePassesOneByOne3D) {
    const float s = 0.1f;
    ContinuumWorld3D w = rha_plate_3d(12, 3, s);
    for (int z = -2; z <= 2; ++z)
        for (int y = -2; y <= 2; ++y)
            for (int x = -2; x <= 2; ++x) {
                if (x * x + y * y + z * z > 4) continue;
                w.push_particle(
                    {s * (5.5f + float(x)), s * (5.0f + float(y)), s * (5.5f + float(z))},
                    {0, -0.3f, 0}, MaterialId{mat::WHA}, 2, 293.0f);
            }
    for (int z = 0; z < 3; ++z)
        for (int x = 0; x < 3; ++x)
            w.push_particle({s * (1.0f + float(x)), 3.0f * s, s * (1.0f + float(z))}, {0, 0, 0},
                            MaterialId{mat::TNT}, 3, 293.0f);
    const std::size_t charge = w.size() - 9;
    w.status[charge] = status_code(ParticleStatus::Reacted);
    w.energy[charge] = MATERIALS[mat::TNT].chem_energy;
    w.pos[7] = {NaN, 0.1f, 0.1f};
    ContinuumWorld3D by_pass = w;
    bool products = false;
    for (int k = 0; k < 30; ++k) {
        const float dt = w.compute_cfl_dt();
        w.step(dt);
        step_pass_by_pass_3d(by_pass, dt);
        SCOPED_TRACE(k);
        ASSERT_TRUE(same_bits(w.pos, by_pass.pos));
        ASSERT_TRUE(same_bits(w.vel, by_pass.vel));
        ASSERT_TRUE(same_bits(w.pressure, by_pass.pressure));
        ASSERT_TRUE(same_bits(w.rho, by_pass.rho));
        ASSERT_TRUE(same_bits(w.energy, by_pass.energy));
        ASSERT_TRUE(same_bits(w.temperature, by_pass.temperature));
        ASSERT_TRUE(same_bits(w.status, by_pass.status));
        ASSERT_TRUE(same_bits(w.grid_heads, by_pass.grid_heads));
        ASSERT_TRUE(same_bits(w.grid_next, by_pass.grid_next));
        ASSERT_EQ(w.melted_count, by_pass.melted_count);
        ASSERT_EQ(w.reacted_count, by_pass.reacted_count);
        ASSERT_EQ(w.fractured_count, by_pass.fractured_count);
        products = products || w.pressure[charge] > 0.0f;
    }
    EXPECT_TRUE(products);
    float fastest = 0.0f;
    for (std::size_t i = 0; i < 432; ++i)
        if (all_finite(w.vel[i])) fastest = std::max(fastest, glm::length(w.vel[i]));
    EXPECT_GT(fastest, 0.01f);
}

// The fused steps read only the buckets their own linking started, and a
// layout clears only what the last one on its thread set. Two struck
// blocks a cell and a half apart, stepped by turns on one thread, must each
// still match their passes one by one: a run or a length one block left
// behind in a bucket the other leaves empty would hand the other block's
// walk slots of its own particles a second time.
template <class World, class PassByPass>
void expect_worlds_by_turns_keep_their_buckets(const World& block, PassByPass pass_by_pass) {
    World moved = block;
    for (auto& p : moved.pos) p.x += 1.5f * block.cell_size;
    World block_ref = block, moved_ref = moved;
    World a = block;
    for (int k = 0; k < 8; ++k) {
        const float dt_a = a.compute_cfl_dt(), dt_m = moved.compute_cfl_dt();
        a.step(dt_a);
        moved.step(dt_m);
        pass_by_pass(block_ref, dt_a);
        pass_by_pass(moved_ref, dt_m);
        SCOPED_TRACE(k);
        ASSERT_TRUE(same_bits(a.vel, block_ref.vel));
        ASSERT_TRUE(same_bits(a.energy, block_ref.energy));
        ASSERT_TRUE(same_bits(moved.vel, moved_ref.vel));
        ASSERT_TRUE(same_bits(moved.energy, moved_ref.energy));
    }
}

TEST(StepFusion, WorldsSteppedByTurnsKeepTheirOwnBuckets) {
    {
        ContinuumWorld block(0.35f);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                block.push_particle({0.35f * (float(x) + 0.5f * float(y & 1)), 0.303f * float(y)},
                                    {0, 0}, MaterialId{mat::RHA}, 1);
        for (int x = 0; x < 4; ++x)
            block.push_particle({1.4f + 0.35f * float(x), 2.7f}, {0, -2.0f}, MaterialId{mat::WHA},
                                2);
        expect_worlds_by_turns_keep_their_buckets(block, step_pass_by_pass);
    }
    {
        const float s = 0.1f;
        ContinuumWorld3D block = rha_plate_3d(8, 3, s);
        for (int x = 0; x < 2; ++x)
            block.push_particle({s * (3.0f + float(x)), 3.0f * s, 3.5f * s}, {0, -0.3f, 0},
                                MaterialId{mat::WHA}, 2, 293.0f);
        expect_worlds_by_turns_keep_their_buckets(block, step_pass_by_pass_3d);
    }
}

}  // namespace
}  // namespace quilm
