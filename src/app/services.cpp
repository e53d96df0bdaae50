// The program's own services; see services.hpp.
#include "app/services.hpp"

#include "record/replay.hpp"
#include "scene/scene_file.hpp"
#include "scene/storage.hpp"

namespace quilm {

GpuEngineFactory no_compute_engines(std::string reason) {
    return {[reason] { return NoEngine{reason}; }, [reason] { return NoEngine{reason}; }};
}

SavedLists data_folder_lists() {
    return {[] { return list_saved_scenes(); },
            [] { return bake::list_saved_qmvs(); }};
}

AppServices default_services() {
    AppServices s;
    s.now = [] { return std::chrono::steady_clock::now(); };
    s.textures = {[](const RgbaImageView&) { return std::optional<TextureHandle>{}; },
                  [](TextureHandle, const RgbaImageView&) {}, [](TextureHandle) {}};
    s.engines = no_compute_engines(NO_ENGINE_IN_BUILD);
    s.saved = data_folder_lists();
    return s;
}

}  // namespace quilm
