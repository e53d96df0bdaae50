// The application under test: a temporary HOME (nothing reaches the real
// data folder), a clock moved by hand, no compute engines, and small scenes
// whose worlds build in a few milliseconds.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/quillmere_app.hpp"
#include "scene/temp_home.hpp"
#include "view/headless_gui.hpp"

namespace quilm::test {

// A small plate of RHA at (x, 0).
inline TargetSpec small_plate(float x, float w = 3.0f, float h = 4.0f) {
    TargetSpec t;
    t.name = "Plate";
    t.kind = target_kind::Box{w, h, MaterialId{mat::RHA}};
    t.x = x;
    return t;
}

// A small tungsten sphere at (x, 0) flying along +x.
inline ProjectileSpec small_ball(float x, float speed_kms = 1.0f) {
    ProjectileSpec p;
    p.name = "Ball";
    p.shape = ProjectileShape::Sphere;
    p.material = MaterialId{mat::WHA};
    p.x = x;
    p.size_a = 1.2f;
    p.size_b = 1.2f;
    p.speed_kms = speed_kms;
    return p;
}

// `targets` plates and `projectiles` balls, spaced along x.
inline SceneSpec small_scene(int targets, int projectiles) {
    SceneSpec s;
    for (int k = 0; k < targets; ++k) s.targets.push_back(small_plate(6.0f + 5.0f * k));
    for (int k = 0; k < projectiles; ++k) s.projectiles.push_back(small_ball(-6.0f - 4.0f * k));
    return s;
}

class AppCommands : public testing::TempHome {
  protected:
    void SetUp() override {
        TempHome::SetUp();
        app = std::make_unique<QuillmereApp>(test_services(clock));
    }
    // Stages `s` the way an edit does: undoable, then rebuilt.
    void stage(SceneSpec s) {
        app->push_undo(app->snapshot());
        app->scene = std::move(s);
        app->rebuild_staging_world();
    }
    ManualClock clock;
    std::unique_ptr<QuillmereApp> app;
};

}  // namespace quilm::test
