// The staging preview's cache; see staging_preview.hpp.
#include "app/staging_preview.hpp"

#include <bit>

namespace quilm {

const std::vector<StagingTrajectory>& staging_trajectories(StagingPreviewCache& cache,
                                                           const SceneSpec& scene, float dx) {
    // A field that is not a number never equals itself, so such a scene is
    // predicted afresh every frame: slower, never stale.
    const bool fresh = cache.valid &&
                       std::bit_cast<std::uint32_t>(cache.dx) == std::bit_cast<std::uint32_t>(dx) &&
                       cache.scene == scene;
    if (fresh) return cache.trajectories;
    cache.trajectories = scene.predict_staging_trajectories_with_dx(dx);
    cache.scene = scene;
    cache.dx = dx;
    cache.valid = true;
    ++cache.runs;
    return cache.trajectories;
}

}  // namespace quilm
