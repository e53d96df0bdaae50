// What the application object is given instead of reaching for it: the
// clock, the GUI texture sink, the compute-engine factory and the readers of
// the saved lists. The window shell hands in the real ones; tests hand in a
// clock they step by hand, a sink that records, no engines and lists read
// from a temporary home. Nothing here names the windowing library or the
// graphics API; the compute engine is only named, never opened here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/app_types.hpp"
#include "render/pixel.hpp"
#include "scene/scene.hpp"

namespace quilm {

using Clock = std::function<Instant()>;

// A texture the GUI can draw, as the renderer names it.
using TextureHandle = std::uint64_t;

// An RGBA image lent to the sink, row 0 at the top.
struct RgbaImageView {
    std::span<const Rgba8> pixels;
    std::uint32_t width = 0, height = 0;
};

// Creates and replaces GUI textures: nearest-neighbour filtering, clamped
// edges, no mipmaps. `create` gives none when the renderer cannot make one.
struct TextureSink {
    std::function<std::optional<TextureHandle>(const RgbaImageView&)> create;
    std::function<void(TextureHandle, const RgbaImageView&)> update;
    std::function<void(TextureHandle)> release;
};

struct VulkanPhysicsEngine;
struct VulkanPhysicsEngine3D;

// The answer of a compute-engine opener: the reason it could not open the
// engine, or an empty reason when it did.
struct NoEngine {
    std::string reason;
};

// Where the program's own factory leaves the engines it opened. The
// application object keeps its services for its whole life, so an engine
// parked here lives exactly as long as the application that asked for it.
struct OpenedEngines {
    std::unique_ptr<VulkanPhysicsEngine> engine_2d;
    std::unique_ptr<VulkanPhysicsEngine3D> engine_3d;

    OpenedEngines();
    ~OpenedEngines();
};

// Each opener is called at most once, by the application's creation. The
// program's own openers open the Vulkan engines into `opened` (answering
// with an empty reason) or give the engine's message. Factories that open
// nothing leave `opened` empty.
struct GpuEngineFactory {
    std::function<NoEngine()> open_2d;
    std::function<NoEngine()> open_3d;
    std::shared_ptr<OpenedEngines> opened;
};

// A factory that opens nothing and gives `reason` every time.
GpuEngineFactory no_compute_engines(std::string reason);
// The program's own factory: the 2D and 3D engines on the machine's
// compute device, when it has one.
GpuEngineFactory vulkan_compute_engines();

// Readers of what the data folder holds. The storage layer finds the folder
// itself (from HOME), so the seam is the readers rather than a path.
struct SavedLists {
    std::function<std::vector<std::pair<std::string, SceneSpec>>()> scenes;
    std::function<std::vector<std::pair<std::string, std::filesystem::path>>()> replays;
};

// The lists as the data folder holds them.
SavedLists data_folder_lists();

struct AppServices {
    Clock now;
    TextureSink textures;
    GpuEngineFactory engines;
    SavedLists saved;
};

// The monotonic clock, no textures (the window shell supplies its own), the
// program's own compute engines (opened only when the application asks)
// and the data folder's lists.
AppServices default_services();

}  // namespace quilm
