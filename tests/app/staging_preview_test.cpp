// The staging preview's cache: the predictor runs once for a scene and a
// spacing however many frames ask, again after any edit of the scene or a
// change of resolution, and always answers what the predictor itself
// would.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "app/app_fixture.hpp"
#include "app/staging_preview.hpp"

namespace quilm {
namespace {

// A ball flying into a plate and a drifting second plate: paths, a
// contact, a ghost.
SceneSpec contact_scene() {
    SceneSpec s = test::small_scene(2, 1);
    s.projectiles[0].speed_kms = 4.0f;
    s.targets[1].vy = 0.05f;
    return s;
}

TEST(StagingPreviewCache, AnUnchangedSceneIsPredictedOnceOverAHundredFrames) {
    StagingPreviewCache cache;
    const SceneSpec scene = contact_scene();
    const std::vector<StagingTrajectory> want = scene.predict_staging_trajectories_with_dx(0.35f);
    for (int frame = 0; frame < 100; ++frame) {
        ASSERT_EQ(staging_trajectories(cache, scene, 0.35f), want) << frame;
    }
    EXPECT_EQ(cache.runs, 1u);
    // The case the cache is for really has something to show.
    ASSERT_EQ(want.size(), 3u);
    EXPECT_TRUE(want[2].contact && want[2].stop);
    EXPECT_GT(want[1].trail.size(), 2u);
}

TEST(StagingPreviewCache, AnyEditOrAnotherSpacingPredictsAgain) {
    struct Case {
        const char* what;
        std::function<void(SceneSpec&, float&)> change;
    };
    const Case cases[] = {
        {"a body moved", [](SceneSpec& s, float&) { s.targets[0].x += 0.01f; }},
        {"a speed changed", [](SceneSpec& s, float&) { s.projectiles[0].speed_kms = 9.0f; }},
        {"a body added",
         [](SceneSpec& s, float&) { s.projectiles.push_back(test::small_ball(-20)); }},
        {"a body removed", [](SceneSpec& s, float&) { s.targets.pop_back(); }},
        {"gravity switched on", [](SceneSpec& s, float&) { s.self_gravity = true; }},
        {"a material changed",
         [](SceneSpec& s, float&) { s.projectiles[0].material = MaterialId{mat::CU}; }},
        {"the resolution changed",
         [](SceneSpec&, float& dx) { dx = spacing_2d(ResolutionLevel::Extreme); }},
        // Equal as numbers, yet another key: the spacing compares by bits.
        {"the spacing's zero sign", [](SceneSpec&, float& dx) { dx = -0.0f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StagingPreviewCache cache;
        SceneSpec scene = contact_scene();
        float dx = spacing_2d(ResolutionLevel::Balanced);
        (void)staging_trajectories(cache, scene, dx);
        c.change(scene, dx);
        const std::vector<StagingTrajectory> got = staging_trajectories(cache, scene, dx);
        EXPECT_EQ(cache.runs, 2u);
        EXPECT_EQ(got, scene.predict_staging_trajectories_with_dx(dx));
        EXPECT_EQ(cache.scene, scene);
        // And then it holds again.
        (void)staging_trajectories(cache, scene, dx);
        EXPECT_EQ(cache.runs, 2u);
    }
}

TEST(StagingPreviewCache, GoingBackToAnEarlierSceneIsPredictedAgain) {
    // One entry only: a drag back and forth is an edit each way.
    StagingPreviewCache cache;
    const SceneSpec a = contact_scene();
    SceneSpec b = a;
    b.targets[0].y = 3.0f;
    const SceneSpec* const order[] = {&a, &b, &a};
    for (const SceneSpec* s : order) {
        EXPECT_EQ(staging_trajectories(cache, *s, 0.35f),
                  s->predict_staging_trajectories_with_dx(0.35f));
    }
    EXPECT_EQ(cache.runs, 3u);
}

TEST(StagingPreviewCache, ASceneHoldingNaNIsNeverTakenForTheCachedOne) {
    // NaN equals nothing, itself included: such a scene is predicted every
    // time rather than ever answered with another scene's paths.
    StagingPreviewCache cache;
    SceneSpec scene = contact_scene();
    scene.projectiles[0].x = std::numeric_limits<float>::quiet_NaN();
    for (int k = 0; k < 3; ++k) {
        const std::vector<StagingTrajectory>& got = staging_trajectories(cache, scene, 0.35f);
        ASSERT_EQ(got.size(), 3u);
    }
    EXPECT_EQ(cache.runs, 3u);
}

}  // namespace
}  // namespace quilm
