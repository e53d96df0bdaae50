// Energy and rest of closed worlds built the way a user builds them: blocks
// of one metal striking blocks of the same metal with gravity off, and free
// cubes left alone. Nothing outside acts on them, so momentum must stay
// exact, kinetic + internal + elastic energy must not grow, and a body at
// rest must stay at rest. The DISABLED_ tables print the energy curves over
// longer runs and finer lattices; rerun them with
// --gtest_also_run_disabled_tests --gtest_filter='*Table*'.
#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "scene/build_world3d.hpp"
#include "scene/scene.hpp"
#include "sim/materials.hpp"
#include "sim/world2d.hpp"
#include "sim/world3d.hpp"
#include "support/sanitized.hpp"

namespace quilm {
namespace {

using testing::SANITIZED;

TargetSpec block(std::uint8_t m, float x, float y, float width, float height, float vx) {
    TargetSpec t;
    t.name = "block";
    t.kind = target_kind::Box{width, height, MaterialId{m}};
    t.x = x;
    t.y = y;
    t.vx = vx;
    return t;
}

// A striker of side `size` flying at `kms` into a plate of the same metal
// twice as wide, with a gap of one spacing between them.
SceneSpec impact_scene(std::uint8_t m, float kms, float size, float dx) {
    SceneSpec s;
    s.targets.push_back(block(m, 0.0f, 0.0f, size, 2.0f * size, 0.0f));
    s.targets.push_back(block(m, -(size + dx), 0.0f, size, size, 0.1f * kms));
    return s;
}

template <class World>
double total_energy(const World& w) {
    const TelemetrySample& s = w.telemetry.back();
    return double(s.kinetic_energy) + double(s.internal_energy) + double(s.elastic_energy);
}

template <class World>
double momentum_x(const World& w) {
    double p = 0;
    for (std::size_t i = 0; i < w.size(); ++i) p += double(w.mass[i]) * double(w.vel[i].x);
    return p;
}

// Relative energy change of a world stepped to each of `marks` (us), one
// entry per mark, and the largest relative momentum change on the way.
struct EnergyCurve {
    std::vector<double> drift;
    double momentum_error = 0;
    bool finite = true;
};

template <class World>
EnergyCurve energy_curve(World& w, const std::vector<float>& marks) {
    EnergyCurve c;
    w.record_telemetry();
    const double e0 = total_energy(w);
    const double p0 = momentum_x(w);
    for (float mark : marks) {
        while (w.time < mark) w.step(w.compute_cfl_dt());
        w.record_telemetry();
        c.drift.push_back((total_energy(w) - e0) / e0);
        c.momentum_error =
            std::max(c.momentum_error, std::fabs(momentum_x(w) - p0) / std::fabs(p0));
        for (const auto& p : w.pos) c.finite = c.finite && std::isfinite(p.x + p.y);
    }
    return c;
}

std::string curve_text(const EnergyCurve& c) {
    std::string out;
    char buf[32];
    for (double d : c.drift) {
        std::snprintf(buf, sizeof buf, " %+6.1f%%", 100.0 * d);
        out += buf;
    }
    return out;
}

struct ImpactCase {
    std::uint8_t material;
    float kms;
};

constexpr ImpactCase IMPACTS[] = {
    {mat::AL, 1.0f},  {mat::AL, 2.0f},  {mat::AL, 3.0f},
    {mat::RHA, 1.0f}, {mat::RHA, 2.0f}, {mat::RHA, 3.0f},
};

std::vector<float> us_marks(float end, float every) {
    std::vector<float> m;
    for (float t = every; t <= end + 1e-3f; t += every) m.push_back(t);
    return m;
}

TEST(EnergyBudget2D, SameMetalImpactsConserveEnergy) {
    // Strong shocks are where a time-level mismatch in the work a force
    // books shows: at 2 km/s the shocked bulk of a 10 cm aluminium block
    // read as nearly molten, turned into contact pairs whose stiff
    // interface pressure booked its heating at the drift velocity, and
    // energy grew by over 20 per cent within 12 us. About 2,900 particles,
    // a few hundred steps each.
    constexpr float DX = 0.35f;
    for (const ImpactCase& c : IMPACTS) {
        WorldBuildResult built = impact_scene(c.material, c.kms, 10.0f, DX).build_world(DX);
        ASSERT_TRUE(built.ok()) << built.error;
        const EnergyCurve e = energy_curve(*built.world, us_marks(12.0f, 2.0f));
        const std::string what =
            std::string(MATERIALS[c.material].code) + " at " + std::to_string(int(c.kms)) + " km/s";
        std::printf("%-14s%s\n", what.c_str(), curve_text(e).c_str());
        EXPECT_TRUE(e.finite) << what;
        EXPECT_LT(e.momentum_error, 1e-5) << what;
        for (double d : e.drift) EXPECT_LT(std::fabs(d), 0.03) << what;
    }
}

TEST(EnergyBudget2D, DISABLED_ImpactTable) {
    constexpr float DX = 0.35f;
    std::printf("2D impacts, 10 cm striker, energy change at 1..12 us\n");
    for (const ImpactCase& c : IMPACTS) {
        WorldBuildResult built = impact_scene(c.material, c.kms, 10.0f, DX).build_world(DX);
        ASSERT_TRUE(built.ok()) << built.error;
        const EnergyCurve e = energy_curve(*built.world, us_marks(12.0f, 1.0f));
        std::printf("%-4s %.0f km/s %6zu p%s  |dp/p| %.1e\n",
                    std::string(MATERIALS[c.material].code).c_str(), double(c.kms),
                    built.world->size(), curve_text(e).c_str(), e.momentum_error);
    }
}

// A free cube of one metal, built as a user builds one: a box target whose
// extruded depth equals its sides (7 cm).
ContinuumWorld3D free_cube(std::uint8_t m, float dx) {
    SceneSpec s;
    s.targets.push_back(block(m, 0.0f, 0.0f, 7.0f, 7.0f, 0.0f));
    World3DBuildResult built = build_world_3d_from_scene(s, dx);
    EXPECT_TRUE(built.ok()) << built.error;
    return std::move(built.world);
}

struct RestState {
    float max_speed_ms = 0;
    float mean_pressure_gpa = 0;
    double energy = 0;  // kinetic + internal + elastic
};

RestState rest_state(ContinuumWorld3D& w) {
    RestState r;
    double p = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        r.max_speed_ms = std::max(r.max_speed_ms, 1e4f * glm::length(w.vel[i]));
        p += double(w.pressure[i]);
    }
    r.mean_pressure_gpa = float(100.0 * p / double(w.size()));
    w.record_telemetry();
    r.energy = total_energy(w);
    return r;
}

constexpr std::uint8_t DUCTILE_METALS[] = {mat::WHA,  mat::RHA, mat::CU,   mat::AL,
                                           mat::FENI, mat::DU,  mat::MILD, mat::TI,
                                           mat::PB,   mat::AU,  mat::MG};

TEST(EnergyBudget3D, FreeCubesOfDuctileMetalsStayAtRest) {
    // Every face, edge and corner of a cubic lattice misses bonds an
    // interior particle has; a cohesion that pulls on resting bonds pulls
    // those particles inward, and a free cube crushed itself to gigapascals
    // (RHA 8 GPa, 20 m/s still after 100 us). 7 particles a side; under
    // the sanitizers, which drive the same code, the first four metals.
    constexpr float DX = 7.0f / 6.0f;
    const std::size_t metals = SANITIZED ? 4 : std::size(DUCTILE_METALS);
    for (std::uint8_t m : std::span(DUCTILE_METALS).first(metals)) {
        ContinuumWorld3D w = free_cube(m, DX);
        ASSERT_EQ(w.size(), 7u * 7u * 7u);
        double mass = 0;
        for (float pm : w.mass) mass += double(pm);
        while (w.time < 20.0f) w.step(w.compute_cfl_dt());
        const RestState settled = rest_state(w);
        while (w.time < 100.0f) w.step(w.compute_cfl_dt());
        const RestState r = rest_state(w);
        const std::string code(MATERIALS[m].code);
        std::printf("%-5s %6.2f m/s, %6.3f GPa, energy %.3g after 20 us, %.3g after 100 us\n",
                    code.c_str(), double(r.max_speed_ms), double(r.mean_pressure_gpa),
                    settled.energy, r.energy);
        EXPECT_LT(r.max_speed_ms, 10.0f) << code;
        EXPECT_LT(std::fabs(r.mean_pressure_gpa), 0.5f) << code;
        // What the jitter releases as it settles, less than the whole cube
        // would carry at 2 m/s, and after it has settled no growth beyond a
        // twentieth of what the cube would carry at 1 m/s (before the mend
        // the cube gained 10^5 times that).
        const double one_ms = 0.5 * mass * 1e-4 * 1e-4;
        EXPECT_LT(r.energy, 4.0 * one_ms) << code;
        EXPECT_LT(r.energy - settled.energy, 0.05 * one_ms) << code;
        EXPECT_EQ(w.fractured_count, 0u) << code;
    }
}

TEST(EnergyBudget3D, DISABLED_FreeCubeTable) {
    std::printf("3D free cubes, 12 cm box (31 x 31 x 17 at 0.4 cm), 100 us\n");
    for (std::uint8_t m : {mat::RHA, mat::AL, mat::WHA, mat::CU}) {
        SceneSpec s;
        s.targets.push_back(block(m, 0.0f, 0.0f, 12.0f, 12.0f, 0.0f));
        World3DBuildResult built = build_world_3d_from_scene(s, 0.4f);
        ContinuumWorld3D& w = built.world;
        std::printf("%-5s", std::string(MATERIALS[m].code).c_str());
        for (float mark : {3.0f, 10.0f, 30.0f, 100.0f}) {
            while (w.time < mark) w.step(w.compute_cfl_dt());
            const RestState r = rest_state(w);
            std::printf(" | %3.0f us %6.1f m/s %6.2f GPa E %.2e", double(mark),
                        double(r.max_speed_ms), double(r.mean_pressure_gpa), r.energy);
        }
        std::printf("\n");
    }
}

SceneSpec impact_scene_3d(std::uint8_t m, float kms) {
    SceneSpec s;
    s.targets.push_back(block(m, 0.0f, 0.0f, 4.0f, 8.0f, 0.0f));
    s.targets.push_back(block(m, -5.0f, 0.0f, 4.0f, 4.0f, 0.1f * kms));
    return s;
}

TEST(EnergyBudget3D, ImpactConservesEnergy) {
    // A coarse world (0.8 cm, some 700 particles): the interface, the
    // shock and the stretched bonds of the release all take part.
    for (std::uint8_t m : {mat::AL, mat::RHA}) {
        World3DBuildResult built = build_world_3d_from_scene(impact_scene_3d(m, 2.0f), 0.8f);
        const EnergyCurve e = energy_curve(built.world, us_marks(12.0f, 3.0f));
        const std::string code(MATERIALS[m].code);
        std::printf("%-4s 3D at 2 km/s %zu p%s\n", code.c_str(), built.world.size(),
                    curve_text(e).c_str());
        EXPECT_TRUE(e.finite) << code;
        EXPECT_LT(e.momentum_error, 1e-5) << code;
        for (double d : e.drift) EXPECT_LT(std::fabs(d), 0.05) << code;
    }
}

TEST(EnergyBudget3D, DISABLED_ImpactTable) {
    std::printf("3D impacts at 0.5 cm, energy change at 1..12 us\n");
    for (const ImpactCase& c : IMPACTS) {
        World3DBuildResult built =
            build_world_3d_from_scene(impact_scene_3d(c.material, c.kms), 0.5f);
        const EnergyCurve e = energy_curve(built.world, us_marks(12.0f, 1.0f));
        std::printf("%-4s %.0f km/s %6zu p%s  |dp/p| %.1e\n",
                    std::string(MATERIALS[c.material].code).c_str(), double(c.kms),
                    built.world.size(), curve_text(e).c_str(), e.momentum_error);
    }
}

}  // namespace
}  // namespace quilm
