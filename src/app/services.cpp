// The program's own services; see services.hpp.
#include "app/services.hpp"

#include "gpu/vulkan_engine.hpp"
#include "record/replay.hpp"
#include "scene/scene_file.hpp"
#include "scene/storage.hpp"

namespace quilm {

// Supplies the real services the application is built with: a clock, placeholder texture calls,
// Vulkan engine openers and saved-list readers. Nothing opens or reads until the matching function
// is called. The special members are defined here, where the engine header is included, because
// the services header only forward-declares the engines its unique_ptrs destroy.
OpenedEngines::OpenedEngines() = default;
OpenedEngines::~OpenedEngines() = default;

GpuEngineFactory no_compute_engines(std::string reason) {
    return {[reason] { return NoEngine{reason}; }, [reason] { return NoEngine{reason}; }, nullptr};
}

GpuEngineFactory vulkan_compute_engines() {
    // Both openers and the returned factory share this one holder, so an engine opened through any
    // copy of the factory lands where every copy sees it.
    auto opened = std::make_shared<OpenedEngines>();
    GpuEngineFactory f;
    f.opened = opened;
    f.open_2d = [opened] {
        GpuEngineOpening o = open_program_vulkan_engine();
        if (!o.ok()) return NoEngine{std::move(o.error)};
        opened->engine_2d = std::move(o.engine);
        return NoEngine{};
    };
    f.open_3d = [opened] {
        GpuEngine3DOpening o = open_program_vulkan_engine_3d();
        if (!o.ok()) return NoEngine{std::move(o.error)};
        opened->engine_3d = std::move(o.engine);
        return NoEngine{};
    };
    return f;
}

SavedLists data_folder_lists() {
    return {[] { return list_saved_scenes(); }, [] { return bake::list_saved_qmvs(); }};
}

AppServices default_services() {
    AppServices s;
    s.now = [] { return std::chrono::steady_clock::now(); };
    s.textures = {[](const RgbaImageView&) { return std::optional<TextureHandle>{}; },
                  [](TextureHandle, const RgbaImageView&) {}, [](TextureHandle) {}};
    s.engines = vulkan_compute_engines();
    s.saved = data_folder_lists();
    return s;
}

}  // namespace quilm
