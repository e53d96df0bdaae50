// The energy of a detonation, measured from outside: a charge 2 cm thick
// and 20 cm tall, at rest, built from a scene, lit along its far face, free
// or against a metal plate. Nothing outside acts on the world, so once the
// charge has burnt its kinetic + internal + elastic energy (started at
// zero) can only be what the charge's chemistry released, and momentum
// must stay what it was. Before the products paid for all the work they
// do, a free Comp B charge ended with a tenth more energy than it holds,
// and charges against a plate with a third to a half more. The DISABLED_
// tables print the energy curves and the plate speeds over finer lattices;
// rerun them with --gtest_also_run_disabled_tests --gtest_filter='*Table*'.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "scene/build_world3d.hpp"
#include "scene/scene.hpp"
#include "sim/materials.hpp"
#include "sim/particles.hpp"
#include "sim/world2d.hpp"
#include "sim/world3d.hpp"
#include "support/sanitized.hpp"

namespace quilm {
namespace {

using testing::SANITIZED;

constexpr float CHARGE_THICKNESS = 2.0f;  // cm, along x
constexpr float CHARGE_HEIGHT = 20.0f;    // cm, along y (and z in 3D)

struct ChargeCase {
    const char* name;
    std::uint8_t explosive;
    std::optional<std::uint8_t> plate;  // none: a free charge
    float plate_thickness = 0;          // cm
};

// The charge centred on the origin; the plate, as tall, one spacing beyond
// its face at +x.
SceneSpec charge_scene(const ChargeCase& c, float dx) {
    SceneSpec s;
    TargetSpec charge;
    charge.name = "Charge";
    charge.kind = target_kind::Box{CHARGE_THICKNESS, CHARGE_HEIGHT, MaterialId{c.explosive}};
    s.targets.push_back(charge);
    if (c.plate) {
        TargetSpec plate;
        plate.name = "Plate";
        plate.kind = target_kind::Box{c.plate_thickness, CHARGE_HEIGHT, MaterialId{*c.plate}};
        plate.x = 0.5f * CHARGE_THICKNESS + dx + 0.5f * c.plate_thickness;
        s.targets.push_back(plate);
    }
    return s;
}

template <class World>
double total_energy(World& w) {
    w.record_telemetry();
    const TelemetrySample& s = w.telemetry.back();
    return double(s.kinetic_energy) + double(s.internal_energy) + double(s.elastic_energy);
}

template <class World>
double chemical_energy(const World& w) {
    double e = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        const MaterialProps& m = MATERIALS[w.material[i]];
        if (m.detonable) e += double(w.mass[i]) * double(m.chem_energy);
    }
    return e;
}

template <class World>
auto momentum(const World& w) {
    using V = std::decay_t<decltype(w.vel[0])>;
    std::vector<double> p(V::length(), 0.0);
    for (std::size_t i = 0; i < w.size(); ++i)
        for (int a = 0; a < V::length(); ++a) p[a] += double(w.mass[i]) * double(w.vel[i][a]);
    return p;
}

// Lights the intact explosive within 1.5 spacings of the charge's far face.
template <class World>
void light_far_face(World& w) {
    float x0 = 1e9f;
    for (std::size_t i = 0; i < w.size(); ++i)
        if (MATERIALS[w.material[i]].detonable) x0 = std::min(x0, w.pos[i].x);
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (MATERIALS[w.material[i]].detonable && w.pos[i].x - x0 < 1.5f * w.dx &&
            w.status[i] == status_code(ParticleStatus::Intact)) {
            w.status[i] = status_code(ParticleStatus::Ignited);
            w.ignition_timer[i] = 0.01f;
        }
    }
    w.mark_host_changed();
}

struct ChargeRun {
    std::size_t particles = 0;
    double chem = 0;                 // chemical energy of the charge
    float burnt_us = -1;             // when the last explosive particle reacted
    std::vector<double> excess;      // energy / chem - 1 at each mark
    double worst_after_burn = -1e9;  // largest excess at any step once burnt
    double momentum_error = 0;       // largest |dp| / sqrt(2 M chem)
    std::vector<float> plate_kms;    // mean x speed of the plate at each mark
    bool finite = true;
};

template <class World>
ChargeRun run_charge(World& w, const std::vector<float>& marks) {
    ChargeRun out;
    out.particles = w.size();
    out.chem = chemical_energy(w);
    double charge_mass = 0, plate_mass = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (MATERIALS[w.material[i]].detonable) {
            charge_mass += double(w.mass[i]);
        } else {
            plate_mass += double(w.mass[i]);
        }
    }
    const double p_scale = std::sqrt(2.0 * charge_mass * out.chem);
    const auto p0 = momentum(w);
    light_far_face(w);
    constexpr auto REACTED = status_code(ParticleStatus::Reacted);
    for (float mark : marks) {
        while (w.time < mark) {
            w.step(w.compute_cfl_dt());
            if (out.burnt_us < 0) {
                bool all = true;
                for (std::size_t i = 0; i < w.size() && all; ++i)
                    all = !MATERIALS[w.material[i]].detonable || w.status[i] == REACTED;
                if (all) out.burnt_us = w.time;
            }
            if (out.burnt_us >= 0) {
                out.worst_after_burn =
                    std::max(out.worst_after_burn, total_energy(w) / out.chem - 1.0);
            }
        }
        out.excess.push_back(total_energy(w) / out.chem - 1.0);
        const auto p = momentum(w);
        for (std::size_t a = 0; a < p.size(); ++a)
            out.momentum_error = std::max(out.momentum_error, std::fabs(p[a] - p0[a]) / p_scale);
        double px = 0;
        for (std::size_t i = 0; i < w.size(); ++i) {
            out.finite = out.finite && std::isfinite(w.pos[i].x + w.pos[i].y);
            if (!MATERIALS[w.material[i]].detonable) px += double(w.mass[i]) * double(w.vel[i].x);
        }
        out.plate_kms.push_back(plate_mass > 0 ? float(10.0 * px / plate_mass) : 0.0f);
    }
    return out;
}

std::string percents(const std::vector<double>& v) {
    std::string s;
    char buf[32];
    for (double d : v) {
        std::snprintf(buf, sizeof buf, " %+5.1f", 100.0 * d);
        s += buf;
    }
    return s;
}

std::string speeds(const std::vector<float>& v) {
    std::string s;
    char buf[32];
    for (float k : v) {
        std::snprintf(buf, sizeof buf, " %5.2f", double(k));
        s += buf;
    }
    return s;
}

// Every explosive free, and each against a plate of another metal.
constexpr ChargeCase CASES[] = {
    {"Comp B, free", mat::COMPB, std::nullopt},   {"TNT, free", mat::TNT, std::nullopt},
    {"C4, free", mat::C4, std::nullopt},          {"Comp B + 0.7 cm Cu", mat::COMPB, mat::CU, 0.7f},
    {"TNT + 1 cm RHA", mat::TNT, mat::RHA, 1.0f}, {"C4 + 1.5 cm Al", mat::C4, mat::AL, 1.5f},
};

std::vector<float> marks_to(float end, float every) {
    std::vector<float> m;
    for (float t = every; t <= end + 1e-3f; t += every) m.push_back(t);
    return m;
}

void print_run(const char* what, const ChargeRun& r) {
    std::printf("%-22s %6zu p, burnt %5.2f us, worst %+5.1f%%, |dp| %.1e\n  energy %%:%s\n", what,
                r.particles, double(r.burnt_us), 100.0 * r.worst_after_burn, r.momentum_error,
                percents(r.excess).c_str());
    std::printf("  plate km/s:%s\n", speeds(r.plate_kms).c_str());
}

// Once burnt the world holds at most the charge's energy (within `slack`),
// its momentum is what it was, and a plate has been driven away.
void expect_held(const ChargeCase& c, const ChargeRun& r, double slack) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(r.finite);
    ASSERT_GT(r.burnt_us, 0.0f) << "the charge must burn through";
    EXPECT_LT(r.worst_after_burn, slack) << percents(r.excess);
    EXPECT_LT(r.momentum_error, 1e-6);
    // Nor does it lose much of it: the products keep pushing while they
    // expand, and the losses (the ram term, kick limits) stay small.
    EXPECT_GT(r.excess.back(), -0.15) << percents(r.excess);
    if (c.plate) {
        EXPECT_GT(r.plate_kms.back(), 0.5f) << speeds(r.plate_kms);
    }
}

TEST(DetonationEnergy2D, ChargesNeverHoldMoreThanTheirChemistryReleased) {
    // About 400 to 700 particles each at 0.35 cm, and the worst case of the
    // measurements (TNT driving steel) again on the finer 0.2 cm lattice,
    // where the excess grew before. Each some 20 us of steps.
    for (const ChargeCase& c : CASES) {
        WorldBuildResult built = charge_scene(c, 0.35f).build_world(0.35f);
        ASSERT_TRUE(built.ok()) << built.error;
        expect_held(c, run_charge(*built.world, marks_to(20.0f, 1.0f)), 0.03);
    }
    if (SANITIZED) return;
    WorldBuildResult fine = charge_scene(CASES[4], 0.2f).build_world(0.2f);
    ASSERT_TRUE(fine.ok()) << fine.error;
    expect_held(CASES[4], run_charge(*fine.world, marks_to(20.0f, 1.0f)), 0.03);
}

TEST(DetonationEnergy3D, ChargesNeverHoldMoreThanTheirChemistryReleased) {
    // 800 to 1,100 particles each at 0.8 cm, where the fault hardly showed,
    // then the charges that gained most at 0.5 cm (3,500 to 5,600
    // particles): Comp B free (a twelfth), against copper (a sixteenth),
    // TNT against steel (six sevenths) and C4 against aluminium (a quarter).
    const std::size_t cases = SANITIZED ? 2 : std::size(CASES);
    for (const ChargeCase& c : std::span(CASES).first(cases)) {
        World3DBuildResult built = build_world_3d_from_scene(charge_scene(c, 0.8f), 0.8f);
        ASSERT_TRUE(built.ok()) << built.error;
        expect_held(c, run_charge(built.world, marks_to(20.0f, 1.0f)), 0.05);
    }
    if (SANITIZED) return;
    for (const ChargeCase& c : {CASES[0], CASES[3], CASES[4], CASES[5]}) {
        World3DBuildResult fine = build_world_3d_from_scene(charge_scene(c, 0.5f), 0.5f);
        ASSERT_TRUE(fine.ok()) << fine.error;
        expect_held(c, run_charge(fine.world, marks_to(20.0f, 1.0f)), 0.05);
    }
}

TEST(DetonationEnergy2D, DISABLED_ChargeTable) {
    for (float dx : {0.35f, 0.2f}) {
        std::printf("2D charges at dx %.2f cm, 1..20 us\n", double(dx));
        for (const ChargeCase& c : CASES) {
            WorldBuildResult built = charge_scene(c, dx).build_world(dx);
            ASSERT_TRUE(built.ok()) << built.error;
            print_run(c.name, run_charge(*built.world, marks_to(20.0f, 1.0f)));
        }
    }
}

TEST(DetonationEnergy3D, DISABLED_ChargeTable) {
    for (float dx : {0.8f, 0.5f}) {
        std::printf("3D charges at dx %.2f cm, 1..20 us\n", double(dx));
        for (const ChargeCase& c : CASES) {
            World3DBuildResult built = build_world_3d_from_scene(charge_scene(c, dx), dx);
            ASSERT_TRUE(built.ok()) << built.error;
            print_run(c.name, run_charge(built.world, marks_to(20.0f, 1.0f)));
        }
    }
}

}  // namespace
}  // namespace quilm
