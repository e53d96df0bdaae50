// Setting off charges by hand and single steps: what each world does to an
// armed particle (the 3D one turns a charge into hot products at once, the
// 2D one lights its fuse), impact fuzes left alone, the arming radius, a
// staged scene going live first, the scrubbed timeline committed first,
// and one step recorded and checked for an impact.
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>

#include "app/frame_stepping.hpp"
#include "app_fixture.hpp"
#include "fake_engine.hpp"
#include "sim/materials.hpp"
#include "sim/particles.hpp"

namespace quilm {
namespace {

using test::AppCommands;

constexpr std::uint8_t INTACT = status_code(ParticleStatus::Intact);
constexpr std::uint8_t IGNITED = status_code(ParticleStatus::Ignited);
constexpr std::uint8_t REACTED = status_code(ParticleStatus::Reacted);

class Detonation : public AppCommands {
  protected:
    // A live world of the given dimension holding one particle of `m` at
    // `t` kelvin, `x` cm from the origin.
    void one_particle(bool three_d, std::uint8_t m, float t, float x = 0.0f) {
        app->dim_3d = three_d;
        app->run_mode = RunMode::Live;
        app->paused = true;
        if (three_d) {
            app->world_3d = ContinuumWorld3D(1.0f);
            app->world_3d.push_particle({x, 0, 0}, {0, 0, 0}, MaterialId{m}, 1, t);
            app->world_3d.s_xx[0] = app->world_3d.s_yz[0] = 0.01f;
            app->world_3d.gpu_dirty = false;
        } else {
            app->world_2d = ContinuumWorld(0.35f);
            app->world_2d.push_particle({x, 0}, {0, 0}, MaterialId{m}, 1, t);
            app->world_2d.gpu_dirty = false;
        }
    }
};

TEST_F(Detonation, WhatArmingDoesToEachMaterialInEachWorld) {
    const float tnt_products = 300.0f + material_props(mat::TNT).chem_energy /
                                            material_props(mat::TNT).cv;  // about 3906.6 K
    struct Case {
        const char* what;
        bool three_d;
        std::uint8_t material;
        float t_before;
        std::uint8_t status;
        float t_after;
        float timer;  // ignition timer afterwards (negative: unchanged)
    };
    const Case cases[] = {
        {"3D TNT becomes products", true, mat::TNT, 300, REACTED, tnt_products, 0.0f},
        {"3D thermite keeps a higher temperature", true, mat::THERM, 2000, IGNITED, 2000, -1},
        {"3D thermite is lit at 1600 K", true, mat::THERM, 300, IGNITED, 1600, -1},
        {"2D thermite is lit at 1280 K", false, mat::THERM, 300, IGNITED, 1280, -1},
        {"2D TNT is lit with 0.01 us of fuse", false, mat::TNT, 300, IGNITED, 300, 0.01f},
        {"2D Octol too", false, mat::OCTOL, 300, IGNITED, 300, 0.01f},
        {"3D C4 too", true, mat::C4, 300, REACTED, -1, 0.0f},
        {"2D impact fuze is left alone", false, mat::FUZE, 300, INTACT, 300, -1},
        {"3D impact fuze is left alone", true, mat::FUZE, 300, INTACT, 300, -1},
        {"steel is not a charge", false, mat::RHA, 300, INTACT, 300, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        one_particle(c.three_d, c.material, c.t_before);
        const float timer_before =
            c.three_d ? app->world_3d.ignition_timer[0] : app->world_2d.ignition_timer[0];
        const std::uint64_t revision = c.three_d ? app->world_3d.revision : app->world_2d.revision;
        const bool charge = c.status != INTACT;
        EXPECT_EQ(app->has_unreacted_energetics(), charge);
        app->command_detonate_now(false);
        ASSERT_TRUE(app->toast);
        EXPECT_EQ(app->toast->text, charge ? "Detonated 1 energetic charge cell(s)!"
                                           : "No unreacted high explosives found");
        EXPECT_EQ(app->paused, !charge);  // something set off unpauses the run
        EXPECT_FALSE(app->has_unreacted_energetics());
        if (c.three_d) {
            const ContinuumWorld3D& w = app->world_3d;
            EXPECT_EQ(w.status[0], c.status);
            if (c.t_after >= 0) {
                EXPECT_NEAR(w.temperature[0], c.t_after, 0.05f);
            }
            EXPECT_EQ(w.gpu_dirty, charge);
            EXPECT_EQ(w.revision, revision + (charge ? 1 : 0));
            if (c.status == REACTED) {
                EXPECT_GE(w.temperature[0], 2600.0f);
                EXPECT_LE(w.temperature[0], 5200.0f);
                EXPECT_EQ(w.damage[0], 1.0f);
                EXPECT_EQ(w.s_xx[0], 0.0f);
                EXPECT_EQ(w.s_yz[0], 0.0f);
                EXPECT_EQ(w.reaction_age[0], 0.0f);
                EXPECT_EQ(w.reacted_count, 1u);  // the products are counted at once
            }
        } else {
            const ContinuumWorld& w = app->world_2d;
            EXPECT_EQ(w.status[0], c.status);
            EXPECT_NEAR(w.temperature[0], c.t_after, 0.05f);
            EXPECT_EQ(w.ignition_timer[0], c.timer >= 0 ? c.timer : timer_before);
            EXPECT_EQ(w.gpu_dirty, charge);
            EXPECT_EQ(w.revision, revision + (charge ? 1 : 0));
            EXPECT_EQ(w.reacted_count, 0u);  // lit, not yet reacted
        }
    }
    // The 3D products temperature is held to 2600..5200 K either way.
    one_particle(true, mat::TNT, 4900.0f);
    app->command_detonate_now(false);
    EXPECT_EQ(app->world_3d.temperature[0], 5200.0f);
}

TEST_F(Detonation, TheArmingRadiusAroundTheCursor) {
    struct Case {
        const char* what;
        bool three_d;
        float brush_radius;
        float distance;
        bool near_cursor;
        bool cursor;
        bool armed;
    };
    const Case cases[] = {
        {"2D: at least 6 cm, inside", false, 1.0f, 5.9f, true, true, true},
        {"2D: at least 6 cm, outside", false, 1.0f, 6.1f, true, true, false},
        {"2D: three brush radii", false, 3.0f, 8.9f, true, true, true},
        {"2D: three brush radii, outside", false, 3.0f, 9.1f, true, true, false},
        {"3D: at least 8 cm, inside", true, 1.0f, 7.9f, true, true, true},
        {"3D: at least 8 cm, outside", true, 1.0f, 8.1f, true, true, false},
        {"no cursor over the view: everywhere", false, 1.0f, 100.0f, true, false, true},
        {"not near the cursor: everywhere", true, 1.0f, 100.0f, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        one_particle(c.three_d, mat::COMPB, 300.0f, c.distance);
        app->brush_radius = c.brush_radius;
        app->cursor_world_2d.reset();
        app->cursor_world_3d.reset();
        if (c.cursor) {
            app->cursor_world_2d = glm::vec2(0.0f);
            app->cursor_world_3d = glm::vec3(0.0f);
        }
        app->command_detonate_now(c.near_cursor);
        const std::uint8_t s = c.three_d ? app->world_3d.status[0] : app->world_2d.status[0];
        EXPECT_EQ(s != INTACT, c.armed);
    }
}

// From staging the run starts first, from the staged scene at time 0.
TEST_F(Detonation, FromStagingTheRunGoesLiveFirst) {
    struct Case {
        const char* what;
        bool charge;
        const char* toast;
    };
    const Case cases[] = {
        {"a charge is set off", true, nullptr},
        {"inert targets only", false, "No unreacted high explosives found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneSpec s = test::small_scene(1, 0);
        if (c.charge) s.targets.push_back(test::small_plate(-6.0f));
        if (c.charge)
            std::get<target_kind::Box>(s.targets.back().kind).material = MaterialId{mat::TNT};
        stage(s);
        // A tool had changed the staging world; the run must not start
        // from that.
        const std::size_t staged = app->world_2d.size();
        app->world_2d.pos[0] = {1000.0f, 1000.0f};
        app->paused = true;
        app->active_tab = AppTab::Targets;
        app->command_detonate_now(true);
        EXPECT_EQ(app->run_mode, RunMode::Live);
        EXPECT_FALSE(app->paused);
        EXPECT_EQ(app->active_tab, AppTab::Simulation);
        EXPECT_EQ(app->world_2d.size(), staged);
        EXPECT_NE(app->world_2d.pos[0], glm::vec2(1000.0f, 1000.0f));
        EXPECT_EQ(app->world_2d.time, 0.0f);
        EXPECT_EQ(app->timeline_2d.size(), 1u);
        ASSERT_TRUE(app->toast);
        if (c.toast) {
            EXPECT_EQ(app->toast->text, c.toast);
            continue;
        }
        std::size_t tnt = 0;
        for (const std::uint8_t m : app->world_2d.material) tnt += m == mat::TNT ? 1 : 0;
        ASSERT_GT(tnt, 0u);
        EXPECT_EQ(app->toast->text,
                  "Detonated " + std::to_string(tnt) + " energetic charge cell(s)!");
        // Twice: nothing is left to set off.
        app->command_detonate_now(false);
        EXPECT_EQ(app->toast->text, "No unreacted high explosives found");
        app->reset_to_staging();
    }
    // An empty scene: nothing happens at all.
    app->clear_scene();
    app->toast.reset();
    app->command_detonate_now(false);
    EXPECT_EQ(app->run_mode, RunMode::Staging);
    EXPECT_FALSE(app->toast);
}

// Ten snapshots at 0..9 us, scrubbed back to the fourth.
void scrubbed_history(QuillmereApp& app) {
    ContinuumWorld& w = app.world_2d;
    app.timeline_2d = TimelineRecorder{};
    for (int k = 0; k < 10; ++k) {
        w.time = static_cast<float>(k);
        app.timeline_2d.maybe_record(w);
    }
    app.timeline_2d.pending_branch = 3;
}

TEST_F(Detonation, BothCommandsCommitAScrubbedTimelineFirst) {
    for (const bool single_step : {false, true}) {
        SCOPED_TRACE(single_step ? "single step" : "detonation");
        stage(test::small_scene(1, 1));
        app->launch();
        app->paused = true;
        scrubbed_history(*app);
        if (single_step) {
            app->advance_physics_steps(app->world_2d.compute_cfl_dt());
        } else {
            app->command_detonate_now(false);
        }
        EXPECT_EQ(app->timeline_2d.size(), 4u);
        EXPECT_FALSE(app->timeline_2d.pending_branch);
        EXPECT_NEAR(app->world_2d.time, 3.0f, 0.1f);
        // Neither command moves the run out of pause by itself unless
        // something was set off.
        EXPECT_TRUE(app->paused);
        EXPECT_EQ(app->run_mode, RunMode::Live);
    }
}

// One step of the active world on the CPU: marked for upload, recorded,
// and checked for an impact.
TEST_F(Detonation, ASingleStepIsRecorded) {
    for (const bool three_d : {false, true}) {
        SCOPED_TRACE(three_d ? "3D" : "2D");
        app->set_sim_dimension(three_d);
        stage(test::small_scene(1, 1));
        app->launch();
        app->paused = true;
        app->use_gpu = true;  // no engine: the CPU steps all the same
        if (!three_d) app->gauge_bank.pin(app->world_2d, 0);
        // The world ran on past the recording interval without recording.
        for (int k = 0; k < 60; ++k) {
            if (three_d) {
                app->world_3d.step(app->world_3d.compute_cfl_dt());
            } else {
                app->world_2d.step(app->world_2d.compute_cfl_dt());
            }
        }
        const std::size_t snapshots = three_d ? app->timeline_3d.size() : app->timeline_2d.size();
        const std::uint64_t steps = three_d ? app->world_3d.step_count : app->world_2d.step_count;
        if (three_d) {
            app->world_3d.gpu_dirty = false;
        } else {
            app->world_2d.gpu_dirty = false;
        }
        const float dt = three_d ? app->world_3d.compute_cfl_dt() : app->world_2d.compute_cfl_dt();
        app->advance_physics_steps(dt);
        EXPECT_EQ(three_d ? app->world_3d.step_count : app->world_2d.step_count, steps + 1);
        EXPECT_TRUE(three_d ? app->world_3d.gpu_dirty : app->world_2d.gpu_dirty);
        EXPECT_EQ(three_d ? app->timeline_3d.size() : app->timeline_2d.size(), snapshots + 1);
        EXPECT_EQ(app->active_world_time(),
                  three_d ? app->timeline_3d.last_time : app->timeline_2d.last_time);
        if (!three_d) {
            ASSERT_EQ(app->gauge_bank.gauges.size(), 1u);
            EXPECT_EQ(app->gauge_bank.gauges[0].samples.back().time_us, app->world_2d.time);
        }
        EXPECT_TRUE(app->paused);
    }
}

// A single step that raises the reacted count by four is an impact: with
// 0.05 s or less of bullet time left it starts 0.45 s; with 0.2 s it does
// nothing. On a device the step is one batch of one substep.
TEST_F(Detonation, ASingleStepImpactAndBulletTime) {
    struct Case {
        float left_before, left_after;
    };
    const Case cases[] = {{0.0f, 0.45f}, {0.05f, 0.45f}, {0.2f, 0.2f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left_before);
        stage(test::small_scene(1, 1));
        app->launch();
        app->auto_bullet_time = true;
        app->bullet_time_left_s = c.left_before;
        test::FakeDevice device;
        device.reactions_per_batch = 4;
        EngineSteps engines = device.steps();
        advance_physics_steps(*app, 0.02f, engines);
        ASSERT_EQ(device.batches.size(), 1u);
        EXPECT_EQ(device.batches[0].substeps, 1u);
        EXPECT_EQ(device.batches[0].dt, 0.02f);
        EXPECT_FLOAT_EQ(app->bullet_time_left_s, c.left_after);
        EXPECT_EQ(app->reacted_baseline, app->world_2d.reacted_count);
    }
    // An empty world: nothing is stepped.
    app->clear_scene();
    test::FakeDevice device;
    EngineSteps engines = device.steps();
    advance_physics_steps(*app, 0.02f, engines);
    EXPECT_TRUE(device.batches.empty());
}

}  // namespace
}  // namespace quilm
