// The staging trajectory preview as the view shows it: the predictor runs
// hundreds of steps over every pair of bodies, yet between two edits of the
// scene (or of the resolution) its answer cannot change. The cache keeps
// the answer with the scene and the spacing it was computed for, so a
// staging frame pays for one comparison of the scene and the predictor
// runs again only on the frame after an edit.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/scene.hpp"
#include "scene/trajectory.hpp"

namespace quilm {

struct StagingPreviewCache {
    bool valid = false;
    SceneSpec scene;  // the scene the trajectories belong to
    float dx = 0;     // cm, the particle spacing the proxies were built with
    std::vector<StagingTrajectory> trajectories;
    std::uint64_t runs = 0;  // times the predictor ran, for tests and benchmarks
};

// The preview of `scene` at spacing `dx` (cm), one trajectory per body,
// targets first; the cached one while neither changed. The scene compares
// field by field and the spacing by its bits.
const std::vector<StagingTrajectory>& staging_trajectories(StagingPreviewCache& cache,
                                                           const SceneSpec& scene, float dx);

}  // namespace quilm
