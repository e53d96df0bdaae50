// The staging preview on a heavy scene: every built-in target and warhead
// design staged at once, with plain plates and a planet beside them, self-
// gravity on so the longer step count runs, and once without. The preview
// runs once per GUI frame, so its time is measured against a frame's budget.
#include <benchmark/benchmark.h>

#include "scene/builtin_designs.hpp"
#include "scene/trajectory.hpp"

namespace quilm {
namespace {

// Bodies stand `gap` cm apart in their columns. Drawn designs reach about
// 10 to 25 cm from their centres, so at 20 cm neighbours sit inside each
// other's broad test and get the exact contact test every step (the worst
// case); at 50 cm they are apart, as in a staged experiment.
SceneSpec heavy_staging_scene(bool gravity, float gap) {
    SceneSpec s;
    s.self_gravity = gravity;
    float y = -2 * gap;
    for (BuiltinTargetBp::Design d : BuiltinTargetBp::ALL) {
        TargetSpec t;
        t.kind = target_kind::Blueprint{BuiltinTargetBp::build(d)};
        t.x = 40;
        t.y = y;
        y += 1.5f * gap;
        s.targets.push_back(std::move(t));
    }
    for (int k = 0; k < 3; ++k) {
        TargetSpec plate;
        plate.kind = target_kind::Box{2, 40, MaterialId{mat::RHA}};
        plate.x = 90 + 6.0f * k;
        s.targets.push_back(plate);
    }
    TargetSpec planet;
    planet.kind = target_kind::Planet{{{12, 293, MaterialId{mat::FENI}}, {8, 293, MaterialId{mat::ROCK}}}};
    planet.x = 160;
    s.targets.push_back(planet);

    y = -3.5f * gap;
    for (BuiltinProjectileBp::Design d : BuiltinProjectileBp::ALL) {
        s.projectiles.push_back(ProjectileSpec::from_blueprint(BuiltinProjectileBp::build(d), -20, y, 1.5f, 0));
        y += gap;
    }
    for (ProjectileShape sh : {ProjectileShape::Rod, ProjectileShape::Jet, ProjectileShape::Sphere,
                               ProjectileShape::Asteroid}) {
        ProjectileSpec p;
        p.shape = sh;
        p.x = 120;
        p.y = -2 * gap + gap * static_cast<float>(sh.value);
        p.speed_kms = 3;
        p.angle_deg = 180;
        p.size_a = 12;
        p.size_b = 1.5f;
        s.projectiles.push_back(p);
    }
    return s;
}

void BM_StagingPreviewHeavyScene(benchmark::State& state) {
    const SceneSpec scene = heavy_staging_scene(state.range(0) != 0, static_cast<float>(state.range(1)));
    std::size_t trail_points = 0;
    for (auto _ : state) {
        const std::vector<StagingTrajectory> out = scene.predict_staging_trajectories_with_dx(0.35f);
        trail_points = 0;
        for (const StagingTrajectory& t : out) trail_points += t.trail.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bodies"] = static_cast<double>(scene.targets.size() + scene.projectiles.size());
    state.counters["trail_points"] = static_cast<double>(trail_points);
}
// Arguments: 1 with self-gravity (520 steps of pair gravity) or 0 ballistic
// (180 steps); the gap between bodies in cm.
BENCHMARK(BM_StagingPreviewHeavyScene)
    ->Args({1, 50})
    ->Args({0, 50})
    ->Args({1, 20})
    ->Args({0, 20})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quilm
