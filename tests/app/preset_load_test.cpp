// Every built-in preset loaded in both dimensions: the world is built, the
// cameras frame it, the timeline starts from it, and undo gives back the
// scene that was there before.
#include <chrono>
#include <cmath>
#include <cstdio>

#include "app/quillmere_app.hpp"
#include "app_fixture.hpp"
#include "common/vecmath.hpp"

namespace quilm {
namespace {

using test::AppCommands;

// The 2D views by preset code: pan x and zoom.
struct View2D {
    float pan_x, zoom;
};
constexpr View2D PRESET_VIEW[ScenarioPreset::COUNT] = {
    {2, 12.5f}, {2, 12.5f}, {2, 12.5f}, {8, 11.5f}, {2, 12.5f}, {2, 12.5f}, {2, 12.5f},
    {2, 12.5f}, {2, 11.5f}, {2, 11.5f}, {2, 12.5f}, {2, 12.5f}, {0, 8.5f},  {0, 8.5f},
    {8, 11.5f}, {1, 9.5f},  {8, 11.5f}, {0, 8.5f},  {0, 12.5f},
};

// Share of the world's particles a 2D camera shows on a w x h canvas.
template <class World>
double share_in_view_2d(const World& w, const Camera2D& cam, float width, float height) {
    if (w.size() == 0) return 1.0;
    std::size_t in = 0;
    for (const glm::vec2 p : w.pos) {
        const float sx = width / 2 + (p.x - cam.pan.x) * cam.zoom;
        const float sy = height / 2 - (p.y - cam.pan.y) * cam.zoom;
        if (sx >= 0 && sx < width && sy >= 0 && sy < height) ++in;
    }
    return static_cast<double>(in) / static_cast<double>(w.size());
}

double share_in_view_3d(const ContinuumWorld3D& w, const Camera3D& cam, float width, float height) {
    if (w.size() == 0) return 1.0;
    std::size_t in = 0;
    for (const glm::vec3 p : w.pos) {
        const auto s = cam.project(p, width, height);
        if (s && s->x >= 0 && s->x < width && s->y >= 0 && s->y < height) ++in;
    }
    return static_cast<double>(in) / static_cast<double>(w.size());
}

void expect_loaded(const QuillmereApp& app, ScenarioPreset p, const char* dim) {
    SCOPED_TRACE(std::string(p.debug_name()) + " in " + dim);
    const SceneSpec expected = preset_to_scene(p);
    EXPECT_EQ(app.scene, expected);
    EXPECT_EQ(app.current_preset, p);
    EXPECT_EQ(app.run_mode, RunMode::Staging);
    EXPECT_EQ(app.active_tab, AppTab::Simulation);
    const bool has_bodies = !expected.targets.empty() || !expected.projectiles.empty();
    // The selection rule: the first projectile, else the first target.
    if (!expected.projectiles.empty()) {
        EXPECT_EQ(app.selection, Selection(selection::Projectile{0}));
    } else if (!expected.targets.empty()) {
        EXPECT_EQ(app.selection, Selection(selection::Target{0}));
    } else {
        EXPECT_EQ(app.selection, Selection(selection::None{}));
    }
    // The 2D camera follows the table in both dimensions.
    EXPECT_EQ(app.camera_2d.pan, glm::vec2(PRESET_VIEW[p.value].pan_x, 0.0f));
    EXPECT_EQ(app.camera_2d.zoom, PRESET_VIEW[p.value].zoom);
    if (!app.dim_3d) {
        EXPECT_EQ(app.world_2d.size() > 0, has_bodies);
        EXPECT_FLOAT_EQ(app.world_2d.dx, 0.35f);
        EXPECT_EQ(app.timeline_2d.size(), has_bodies ? 1u : 0u);
        if (has_bodies) {
            EXPECT_EQ(app.timeline_2d.last_time, app.world_2d.time);
        }
        // The table's view, on the smallest canvas a fit assumes, shows
        // most of every preset.
        EXPECT_GE(share_in_view_2d(app.world_2d, app.camera_2d, 800, 600), 0.8);
        return;
    }
    EXPECT_EQ(app.world_3d.size() > 0, has_bodies);
    EXPECT_GE(app.world_3d.dx, 1.0f);
    EXPECT_EQ(app.timeline_3d.size(), has_bodies ? 1u : 0u);
    EXPECT_FLOAT_EQ(app.camera_3d.yaw, 0.56f);
    EXPECT_FLOAT_EQ(app.camera_3d.pitch, 0.34f);
    EXPECT_TRUE(all_finite(app.camera_3d.target));
    EXPECT_TRUE(std::isfinite(app.camera_3d.distance));
    Camera3D fitted = app.camera_3d;
    fitted.fit_world(app.world_3d);
    EXPECT_EQ(app.camera_3d.target, fitted.target);
    EXPECT_EQ(app.camera_3d.distance, fitted.distance);
    EXPECT_GE(share_in_view_3d(app.world_3d, app.camera_3d, 800, 600), 0.8);
}

TEST_F(AppCommands, EveryPresetLoadsInBothDimensionsAndUndoGivesBackTheSceneBefore) {
    const auto t0 = std::chrono::steady_clock::now();
    for (const bool three_d : {false, true}) {
        app->set_sim_dimension(three_d);
        // Start from a scene of our own, so the first load has something
        // to undo to.
        stage(test::small_scene(1, 1));
        for (const ScenarioPreset p : ScenarioPreset::ALL) {
            const SceneSpec before = app->scene;
            const Selection selected_before = app->selection;
            const std::size_t depth = app->undo_stack.size();
            const std::size_t active_size_before = app->active_world_size();
            app->load_preset(p);
            expect_loaded(*app, p, three_d ? "3D" : "2D");
            ASSERT_EQ(app->undo_stack.size(), depth + 1) << p.debug_name();
            EXPECT_EQ(app->undo_stack.back().scene, before);
            app->undo_active();
            EXPECT_EQ(app->scene, before) << p.debug_name();
            EXPECT_EQ(app->selection, selected_before) << p.debug_name();
            EXPECT_EQ(app->active_world_size(), active_size_before) << p.debug_name();
            app->redo_active();
            EXPECT_EQ(app->scene, preset_to_scene(p)) << p.debug_name();
        }
    }
    std::printf("[ timing ] 19 presets in 2D and 3D: %.2f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
}

}  // namespace
}  // namespace quilm
