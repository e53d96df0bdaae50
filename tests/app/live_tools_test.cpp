// The held live tools, one stroke frame at a time, through the two entry
// points the views call: what each tool adds, removes, heats or pushes,
// the caps and minimum radii, the markers, the gauges and pins an erase
// renumbers, and the scrubbed timeline a stroke commits first.
#include <cmath>
#include <limits>
#include <vector>

#include "app/live_tools.hpp"
#include "app_fixture.hpp"

namespace quilm {
namespace {

using test::AppCommands;

constexpr float DX2 = 0.35f;  // the default spacings
constexpr float DX3 = 1.0f;

// The view's part of a stroke: the stroke's variant is held while it lasts.
void hold(QuillmereApp& app, CanvasInteraction stroke) {
    app.interaction = stroke;
}

float dist2(glm::vec2 a, glm::vec2 b) {
    const glm::vec2 d = a - b;
    return d.x * d.x + d.y * d.y;
}
float dist2(glm::vec3 a, glm::vec3 b) {
    const glm::vec3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// A square block of RHA (or `m`), n x n at spacing s, centred on c.
void block_2d(ContinuumWorld& w, glm::vec2 c, int n, float s, std::uint8_t m = mat::RHA,
              std::uint16_t body = 1) {
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            w.push_particle(c + s * glm::vec2(i - 0.5f * (n - 1), j - 0.5f * (n - 1)), {0, 0},
                            MaterialId{m}, body);
}

TEST(LiveTools, FrameFactorFollowsTheFrameTimeUpToItsCap) {
    struct Case {
        float frame_dt, want;
    };
    const Case cases[] = {
        {0.0f, 1.8f * 0.002f},
        {0.001f, 1.8f * 0.002f},
        {0.016f, 1.8f * 0.016f},
        {0.030f, 1.8f * 0.030f},
        {0.031f, 0.055f},
        {0.05f, 0.055f},
        {std::numeric_limits<float>::quiet_NaN(), 1.8f * 0.002f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(live_tool_frame_factor(c.frame_dt), c.want) << c.frame_dt;
}

TEST_F(AppCommands, NothingButAStrokeActs) {
    block_2d(app->world_2d, {0, 0}, 6, DX2);
    app->timeline_2d.reset(app->world_2d);
    app->timeline_2d.pending_branch = 0;
    const auto rev = app->world_2d.revision;
    const std::optional<CanvasInteraction> none[] = {std::nullopt, gesture::Pan{}, gesture::Sling{},
                                                     gesture::Orbit3D{}};
    for (const auto& g : none) {
        app->interaction = g;
        app->apply_live_tool_continuous(0, 0);
        app->apply_live_tool_continuous_3d({0, 0, 0}, {0, 0, 50}, {0, 0, -1});
    }
    EXPECT_EQ(app->world_2d.revision, rev);
    EXPECT_EQ(app->timeline_2d.pending_branch, std::optional<std::size_t>(0));
    EXPECT_FALSE(app->laser_beam_2d || app->laser_beam_3d || app->vortex_2d || app->vortex_3d);
}

TEST_F(AppCommands, BrushFillsFreeLatticeSitesOnce) {
    // 2D: the hexagonal lattice within the radius, one body, the brush's
    // material and temperature, at rest, never two particles closer than
    // the exclusion distance; a second frame at the same spot adds nothing.
    app->brush_radius = 1.2f;
    app->brush_material = MaterialId{mat::CU};
    app->brush_temperature_k = 600.0f;
    hold(*app, gesture::BrushStroke{7});
    app->apply_live_tool_continuous(0.3f, -0.2f);
    ContinuumWorld& w = app->world_2d;
    const std::size_t first = w.size();
    const float a = DX2;
    // Every site of the hexagonal lattice fixed to the origin (rows 0.866 a
    // apart, odd rows shifted by a/2) within the radius gets one particle.
    std::size_t sites = 0;
    for (int j = -20; j <= 20; ++j)
        for (int i = -20; i <= 20; ++i) {
            const glm::vec2 p{float(i) * a + ((j & 1) ? 0.5f * a : 0.0f),
                              float(j) * 0.8660254f * a};
            sites += dist2(p, {0.3f, -0.2f}) <= 1.2f * 1.2f;
        }
    EXPECT_EQ(first, sites);
    for (std::size_t i = 0; i < first; ++i) {
        ASSERT_EQ(w.material[i], mat::CU);
        ASSERT_EQ(w.body_id[i], 7);
        ASSERT_EQ(w.temperature[i], 600.0f);
        ASSERT_EQ(w.vel[i], glm::vec2(0.0f));
        ASSERT_LE(dist2(w.pos[i], {0.3f, -0.2f}), 1.2f * 1.2f * 1.0001f);
        for (std::size_t j = 0; j < i; ++j)
            ASSERT_GE(dist2(w.pos[i], w.pos[j]), 0.76f * 0.76f * a * a);
    }
    EXPECT_TRUE(w.gpu_dirty);
    const auto rev = w.revision;
    app->apply_live_tool_continuous(0.3f, -0.2f);
    EXPECT_EQ(w.size(), first);
    EXPECT_EQ(w.revision, rev);
    // A neighbouring spot only fills the part of its circle still free, on
    // the same lattice.
    app->apply_live_tool_continuous(0.9f, -0.2f);
    EXPECT_GT(w.size(), first);
    EXPECT_LT(w.size() - first, first / 2);

    // 3D: the cubic lattice, the same rules.
    app->brush_radius = 2.0f;
    app->apply_live_tool_continuous_3d({0.2f, 0.1f, 0.0f}, {0, 0, 80}, {0, 0, -1});
    ContinuumWorld3D& w3 = app->world_3d;
    const std::size_t first3 = w3.size();
    std::size_t sites3 = 0;
    for (int k = -4; k <= 4; ++k)
        for (int j = -4; j <= 4; ++j)
            for (int i = -4; i <= 4; ++i)
                sites3 +=
                    dist2(glm::vec3(float(i), float(j), float(k)), {0.2f, 0.1f, 0.0f}) <= 4.0f;
    EXPECT_EQ(first3, sites3);
    for (std::size_t i = 0; i < first3; ++i) {
        ASSERT_EQ(w3.body_id[i], 7);
        ASSERT_EQ(w3.pos[i].x, std::round(w3.pos[i].x / DX3) * DX3);
    }
    app->apply_live_tool_continuous_3d({0.2f, 0.1f, 0.0f}, {0, 0, 80}, {0, 0, -1});
    EXPECT_EQ(w3.size(), first3);
}

TEST_F(AppCommands, BrushStopsAtTheParticleCap) {
    // Worlds filled far from the brush at cheap spacing: at the cap nothing
    // is added; one or two below it, only what fits.
    struct Case {
        const char* what;
        bool three_d;
        std::size_t start, want_added;
    };
    const Case cases[] = {
        {"2D full", false, BRUSH_CAP_2D, 0},
        {"2D one short", false, BRUSH_CAP_2D - 1, 1},
        {"3D full", true, BRUSH_CAP_3D, 0},
        {"3D two short", true, BRUSH_CAP_3D - 2, 2},
    };
    app->brush_radius = 2.0f;
    hold(*app, gesture::BrushStroke{3});
    for (const Case& c : cases) {
        if (c.three_d) {
            app->world_3d = ContinuumWorld3D(DX3);
            for (std::size_t i = 0; i < c.start; ++i)
                app->world_3d.push_particle({500.0f + float(i % 512), float(i / 512 % 512), 0},
                                            {0, 0, 0}, MaterialId{mat::RHA}, 1, 293.0f);
            app->apply_live_tool_continuous_3d({0, 0, 0}, {0, 0, 80}, {0, 0, -1});
            EXPECT_EQ(app->world_3d.size() - c.start, c.want_added) << c.what;
        } else {
            app->world_2d = ContinuumWorld(DX2);
            for (std::size_t i = 0; i < c.start; ++i)
                app->world_2d.push_particle({500.0f + float(i % 512), float(i / 512)}, {0, 0},
                                            MaterialId{mat::RHA}, 1);
            app->apply_live_tool_continuous(0, 0);
            EXPECT_EQ(app->world_2d.size() - c.start, c.want_added) << c.what;
        }
    }
}

TEST_F(AppCommands, EraserHonoursItsMinimumRadii) {
    // A radius far below the spacing still clears 0.25 spacings in 2D and
    // 0.5 cm in 3D.
    app->brush_radius = 0.01f;
    hold(*app, gesture::EraseStroke{});
    ContinuumWorld& w = app->world_2d;
    const float r2 = 0.25f * DX2;
    for (float d : {0.0f, 0.9f * r2, 1.1f * r2, 3.0f})
        w.push_particle({5.0f + d, 1.0f}, {0, 0}, MaterialId{mat::AL}, 1);
    app->apply_live_tool_continuous(5.0f, 1.0f);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_FLOAT_EQ(w.pos[0].x, 5.0f + 1.1f * r2);
    EXPECT_FLOAT_EQ(w.pos[1].x, 8.0f);

    ContinuumWorld3D& w3 = app->world_3d;
    for (float d : {0.0f, 0.45f, 0.55f})
        w3.push_particle({0, 0, d}, {0, 0, 0}, MaterialId{mat::AL}, 1, 293.0f);
    app->apply_live_tool_continuous_3d({0, 0, 0}, {0, 0, 80}, {0, 0, -1});
    ASSERT_EQ(w3.size(), 1u);
    EXPECT_FLOAT_EQ(w3.pos[0].z, 0.55f);

    // An empty world stays empty and unchanged.
    app->world_2d = ContinuumWorld(DX2);
    const auto rev = app->world_2d.revision;
    app->apply_live_tool_continuous(0, 0);
    EXPECT_EQ(app->world_2d.size(), 0u);
    EXPECT_EQ(app->world_2d.revision, rev);
}

TEST_F(AppCommands, EraserRenumbersGaugesAndPins) {
    // Gauges on an erased particle go; a gauge on a later particle follows
    // it to its new index and keeps sampling the same matter; an earlier one
    // stays. Pins do the same in both worlds.
    ContinuumWorld& w = app->world_2d;
    block_2d(w, {0, 0}, 10, DX2);
    const std::size_t n = w.size();
    const std::size_t early = 0, erased = 44, late = n - 1;  // 44 sits at the centre
    const glm::vec2 late_pos = w.pos[late];
    app->gauge_bank.pin(w, early);
    app->gauge_bank.pin(w, erased);
    app->gauge_bank.pin(w, late);
    app->pinned_particle_2d = late;
    app->brush_radius = 0.5f;
    hold(*app, gesture::EraseStroke{});
    app->apply_live_tool_continuous(w.pos[erased].x, w.pos[erased].y);

    const std::size_t removed = n - w.size();
    ASSERT_GT(removed, 0u);
    ASSERT_EQ(app->gauge_bank.gauges.size(), 2u);
    EXPECT_EQ(app->gauge_bank.gauges[0].particle, early);
    EXPECT_EQ(app->gauge_bank.gauges[1].particle, late - removed);
    EXPECT_EQ(w.pos[app->gauge_bank.gauges[1].particle], late_pos);
    EXPECT_EQ(app->pinned_particle_2d, std::optional<std::size_t>(late - removed));
    // The followed gauge keeps recording its particle.
    w.vel[late - removed] = {0.2f, 0.0f};
    w.time = 1.0f;
    app->gauge_bank.record_now(w);
    EXPECT_FLOAT_EQ(app->gauge_bank.gauges[1].samples.back().speed_kms, 2.0f);

    // A pin on an erased particle is cleared, not left naming another.
    app->pinned_particle_2d = 0;
    app->apply_live_tool_continuous(w.pos[0].x, w.pos[0].y);
    EXPECT_FALSE(app->pinned_particle_2d);

    ContinuumWorld3D& w3 = app->world_3d;
    for (int i = 0; i < 5; ++i)
        w3.push_particle({3.0f * float(i), 0, 0}, {0, 0, 0}, MaterialId{mat::AL}, 1, 293.0f);
    app->pinned_particle_3d = 4;
    app->apply_live_tool_continuous_3d({3, 0, 0}, {0, 0, 80}, {0, 0, -1});
    EXPECT_EQ(app->pinned_particle_3d, std::optional<std::size_t>(3));
    app->apply_live_tool_continuous_3d({12, 0, 0}, {0, 0, 80}, {0, 0, -1});
    EXPECT_FALSE(app->pinned_particle_3d);
}

TEST_F(AppCommands, LaserThatMeetsNothingDrawsItsFullLengthAndChangesNothing) {
    block_2d(app->world_2d, {0, 30}, 5, DX2);
    app->laser_angle_deg = 90.0f;  // straight up, the block is beside it
    hold(*app, gesture::LaserBeam{});
    const auto rev = app->world_2d.revision;
    app->apply_live_tool_continuous(20.0f, 0.0f);
    ASSERT_TRUE(app->laser_beam_2d);
    EXPECT_NEAR(app->laser_beam_2d->first.x, 20.0f, 1e-4f);
    EXPECT_NEAR(app->laser_beam_2d->first.y, -160.0f, 1e-3f);
    EXPECT_NEAR(app->laser_beam_2d->second.y, 180.0f, 1e-3f);
    EXPECT_EQ(app->world_2d.revision, rev);

    // 3D: along the cursor ray from its origin, ending 40 cm past the point.
    app->world_3d.push_particle({30, 30, 0}, {0, 0, 0}, MaterialId{mat::AL}, 1, 293.0f);
    app->apply_live_tool_continuous_3d({1, 2, 0}, {1, 2, 50}, {0, 0, -2});
    ASSERT_TRUE(app->laser_beam_3d);
    EXPECT_EQ(app->laser_beam_3d->first, glm::vec3(1, 2, 48));
    EXPECT_EQ(app->laser_beam_3d->second, glm::vec3(1, 2, -40));
    // A ray with no direction heats nothing.
    const auto rev3 = app->world_3d.revision;
    app->apply_live_tool_continuous_3d({30, 30, 0}, {30, 30, 50}, {0, 0, 0});
    EXPECT_EQ(app->world_3d.revision, rev3);
}

TEST_F(AppCommands, LaserSkipsGasToTheFirstSolidAndIgnitesExplosiveIn2DOnly) {
    // Along +x: a slab of detonation gas, then TNT. In 2D the gas is neither
    // the first hit nor heated, and the TNT ignites once hot enough; in 3D
    // the gas inside the depth window is heated too, and nothing ignites.
    ContinuumWorld& w = app->world_2d;
    for (int i = 0; i < 4; ++i) {
        w.push_particle({-1.0f + DX2 * float(i), 0}, {0, 0}, MaterialId{mat::TNT}, 1);
        w.status.back() = status_code(ParticleStatus::Reacted);
    }
    const std::size_t gas = w.size();
    block_2d(w, {2.0f, 0}, 3, DX2, mat::TNT, 2);
    w.recount_status();
    app->laser_angle_deg = 0.0f;
    app->laser_power = 40.0f;
    hold(*app, gesture::LaserBeam{});
    for (int f = 0; f < 60 && w.status[gas + 3] == 0; ++f) app->apply_live_tool_continuous(-5, 0);
    for (std::size_t i = 0; i < gas; ++i) EXPECT_EQ(w.temperature[i], 293.0f);
    // The front column (lowest x) is the first hit and warms most.
    const float melt = std::max(MATERIALS[mat::TNT].melt_temperature, 460.0f);
    bool lit = false;
    for (std::size_t i = gas; i < w.size(); ++i) {
        if (w.status[i] == status_code(ParticleStatus::Ignited)) {
            lit = true;
            EXPECT_GE(w.temperature[i], melt);
            EXPECT_FLOAT_EQ(w.ignition_timer[i], 0.015f);
        } else {
            EXPECT_LT(w.temperature[i], melt);
        }
    }
    EXPECT_TRUE(lit);
    ASSERT_TRUE(app->laser_beam_2d);
    EXPECT_GT(app->laser_beam_2d->second.x, 2.0f - 1.5f * DX2);  // ends in the charge

    ContinuumWorld3D& w3 = app->world_3d;
    w3.push_particle({0, 0, -0.5f}, {0, 0, 0}, MaterialId{mat::TNT}, 1, 293.0f);  // gas
    w3.status.back() = status_code(ParticleStatus::Reacted);
    w3.push_particle({0, 0, -1.2f}, {0, 0, 0}, MaterialId{mat::TNT}, 2, 293.0f);   // solid
    w3.push_particle({0, 0, -30.0f}, {0, 0, 0}, MaterialId{mat::TNT}, 2, 293.0f);  // far behind
    for (int f = 0; f < 200; ++f)
        app->apply_live_tool_continuous_3d({0, 0, 0}, {0, 0, 10}, {0, 0, -1});
    EXPECT_GT(w3.temperature[0], 293.0f);
    EXPECT_GT(w3.temperature[1], melt);
    EXPECT_EQ(w3.status[1], status_code(ParticleStatus::Intact));
    EXPECT_EQ(w3.temperature[2], 293.0f);
    ASSERT_TRUE(app->laser_beam_3d);
    EXPECT_NEAR(app->laser_beam_3d->second.z, -1.2f, 1e-4f);  // the first solid
}

TEST_F(AppCommands, ShiftTurnsTheVortexPullIntoAPush) {
    // A particle right of the centre: the pull moves it left, the push
    // right, in both worlds, and the marker says which.
    struct Case {
        bool repel;
        float sign;
    };
    for (const Case c : {Case{false, -1.0f}, Case{true, 1.0f}}) {
        app->world_2d = ContinuumWorld(DX2);
        app->world_2d.push_particle({4, 0}, {0, 0}, MaterialId{mat::AL}, 1);
        app->world_3d = ContinuumWorld3D(DX3);
        app->world_3d.push_particle({4, 0, 0}, {0, 0, 0}, MaterialId{mat::AL}, 1, 293.0f);
        hold(*app, gesture::VortexDrag{c.repel});
        app->apply_live_tool_continuous(0, 0);
        app->apply_live_tool_continuous_3d({0, 0, 0}, {0, 0, 80}, {0, 0, -1});
        EXPECT_GT(c.sign * app->world_2d.vel[0].x, 0.0f) << c.repel;
        EXPECT_GT(c.sign * app->world_3d.vel[0].x, 0.0f) << c.repel;
        ASSERT_TRUE(app->vortex_2d && app->vortex_3d);
        EXPECT_EQ(app->vortex_2d->second, c.repel);
        EXPECT_EQ(app->vortex_3d->second, c.repel);
    }
}

TEST_F(AppCommands, AStrokeAfterScrubbingStartsANewHistoryThere) {
    // Five snapshots, scrubbed back to the second: the stroke restores it,
    // drops the later three and then acts on the restored world.
    ContinuumWorld& w = app->world_2d;
    block_2d(w, {0, 0}, 4, DX2);
    app->timeline_2d.reset(w);
    for (int k = 1; k < 5; ++k) {
        w.time = float(k);
        for (glm::vec2& p : w.pos) p.x += 0.01f;
        app->timeline_2d.maybe_record(w);
    }
    ASSERT_EQ(app->timeline_2d.size(), 5u);
    bool paused = false;
    scrub_timeline(app->timeline_2d, w, -3, paused);
    w.time = 3.5f;  // a view that has drifted from the scrubbed state
    app->brush_radius = 0.6f;
    hold(*app, gesture::BrushStroke{9});
    app->apply_live_tool_continuous(30, 30);
    EXPECT_EQ(app->timeline_2d.size(), 2u);
    EXPECT_FALSE(app->timeline_2d.pending_branch);
    EXPECT_EQ(w.time, 1.0f);
    EXPECT_EQ(app->timeline_2d.last_time, 1.0f);
    EXPECT_GT(w.size(), 16u);  // the brush acted after the restore

    // The same in 3D.
    ContinuumWorld3D& w3 = app->world_3d;
    w3.push_particle({0, 0, 0}, {0, 0, 0}, MaterialId{mat::AL}, 1, 293.0f);
    app->timeline_3d.reset(w3);
    for (int k = 1; k < 4; ++k) {
        w3.time = 2.0f * float(k);
        app->timeline_3d.maybe_record(w3);
    }
    ASSERT_EQ(app->timeline_3d.size(), 4u);
    app->timeline_3d.pending_branch = 1;
    hold(*app, gesture::LaserBeam{});
    app->apply_live_tool_continuous_3d({0, 0, 0}, {0, 0, 10}, {0, 0, -1});
    EXPECT_EQ(app->timeline_3d.size(), 2u);
    EXPECT_EQ(w3.time, 2.0f);
}

}  // namespace
}  // namespace quilm
