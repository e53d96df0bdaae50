// Spall on the device. Loose stretched particles take the damage the CPU
// gives them in one step, in both engines: the tension the spall floor
// withheld drives it there too. And the 2D flyer-plate impact of the
// solver's spall tests, stepped in batches: the device's neighbour order
// and arithmetic differ from the CPU's, so the band is not the same
// particle for particle, but its physics is: a band breaks across the
// target's middle, and the broken share stays near the CPU's. (The 3D
// impact takes half a minute on the CPU driver the tests run on; the loose
// particles hold its shader to the CPU's law.)
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "gpu/gpu_step_batch.hpp"
#include "gpu/gpu_step_batch_3d.hpp"
#include "gpu_device.hpp"
#include "sim/plate_impact_fixture.hpp"

namespace quilm {
namespace {

using testing::FracturedBand;
using testing::PlateImpactSpec;

// Some 35 us: past the crossing of the releases in steel (about 26 us).
constexpr float END_US = 35.0f;
constexpr std::size_t SUBSTEPS = 12;

template <class Engine, class World>
void run_on_device(Engine& e, World& w) {
    while (w.time < END_US) ASSERT_TRUE(step_batch(e, w, SUBSTEPS, w.compute_cfl_dt()).ok());
}

template <class World>
void run_on_cpu(World& w) {
    while (w.time < END_US) w.step(w.compute_cfl_dt());
}

template <class Impact>
void expect_band(const Impact& s, const FracturedBand& cpu) {
    const FracturedBand b = fractured_band(s);
    EXPECT_GE(b.fraction(), 0.03f) << b.fractured << " of " << b.core << " fractured";
    EXPECT_LE(std::fabs(b.median_depth - 0.5f * s.thickness), 0.2f * s.thickness)
        << "the band starts at " << b.median_depth << " cm of " << s.thickness;
    // Within half of the CPU's broken share, either way.
    EXPECT_NEAR(b.fraction(), cpu.fraction(), 0.5f * cpu.fraction())
        << b.fractured << " against " << cpu.fractured << " on the CPU";
}

TEST(GpuSpall, AStruckSteelPlateBreaksAcrossItsMiddle) {
    std::unique_ptr<VulkanPhysicsEngine> e = test::open_test_engine();
    ASSERT_TRUE(e);
    PlateImpactSpec spec;
    spec.spacing = 0.46f;  // coarse: the device here is the CPU
    spec.speed_kms = 1.0f;
    auto cpu = testing::plate_impact_2d(spec);
    auto gpu = testing::plate_impact_2d(spec);
    run_on_cpu(cpu.w);
    run_on_device(*e, gpu.w);
    expect_band(gpu, fractured_band(cpu));
}

// Loose particles of a few materials, stretched or squeezed and partly
// broken, far enough apart that none has a neighbour.
struct Stretched {
    std::uint8_t m;
    float eta;  // rho / rho_ref
    float damage;
    float t;
};
const Stretched STRETCHED[] = {
    {mat::RHA, 0.97f, 0.0f, 293}, {mat::RHA, 0.97f, 0.5f, 293},  {mat::RHA, 0.99f, 0.0f, 293},
    {mat::SIC, 0.99f, 0.0f, 293}, {mat::CU, 0.99f, 0.0f, 1400},  {mat::AL, 0.95f, 0.2f, 600},
    {mat::RHA, 1.03f, 0.0f, 293}, {mat::B4C, 0.985f, 0.0f, 293},
};

template <class World, class Place>
World stretched_world(float dx, Place&& place) {
    World w(dx);
    for (std::size_t k = 0; k < std::size(STRETCHED); ++k) {
        const Stretched& c = STRETCHED[k];
        const std::size_t i = place(w, 5.0f * static_cast<float>(k), MaterialId{c.m}, c.t);
        w.rho[i] = c.eta * w.rho_ref[i];
        w.damage[i] = c.damage;
    }
    return w;
}

template <class World>
void expect_same_damage(const World& cpu, const World& gpu) {
    ASSERT_EQ(cpu.size(), gpu.size());
    for (std::size_t i = 0; i < cpu.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(gpu.damage[i], cpu.damage[i], 1e-5f);
    }
    // The stretched steel, silicon carbide, molten copper and boron carbide
    // broke further; the steel within its strength and the squeezed did not.
    for (std::size_t i : {0u, 1u, 3u, 4u, 7u}) EXPECT_GT(gpu.damage[i], STRETCHED[i].damage) << i;
    for (std::size_t i : {2u, 6u}) EXPECT_EQ(gpu.damage[i], 0.0f) << i;
    EXPECT_EQ(gpu.fractured_count, cpu.fractured_count);
}

TEST(GpuSpall, StretchedMatterTakesTheCpuDamageIn2D) {
    std::unique_ptr<VulkanPhysicsEngine> e = test::open_test_engine();
    ASSERT_TRUE(e);
    ContinuumWorld cpu = stretched_world<ContinuumWorld>(
        0.35f, [](ContinuumWorld& w, float x, MaterialId m, float t) {
            return w.push_particle({x, 0.0f}, {0, 0}, m, 1, t);
        });
    ContinuumWorld gpu = cpu;
    cpu.step(0.02f);
    ASSERT_TRUE(step_batch(*e, gpu, 1, 0.02f).ok());
    expect_same_damage(cpu, gpu);
}

TEST(GpuSpall, StretchedMatterTakesTheCpuDamageIn3D) {
    GpuEngine3DOpening o = open_vulkan_engine_3d();
    ASSERT_TRUE(o.ok()) << o.error;
    ContinuumWorld3D cpu = stretched_world<ContinuumWorld3D>(
        1.0f, [](ContinuumWorld3D& w, float x, MaterialId m, float t) {
            return w.push_particle({x, 0.0f, 0.0f}, {0, 0, 0}, m, 1, t);
        });
    ContinuumWorld3D gpu = cpu;
    cpu.step(0.02f);
    ASSERT_TRUE(step_batch(*o.engine, gpu, 1, 0.02f).ok());
    expect_same_damage(cpu, gpu);
}

}  // namespace
}  // namespace quilm
