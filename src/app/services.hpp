// What the application object is given instead of reaching for it: the
// clock, the GUI texture sink, the compute-engine factory and the readers of
// the saved lists. The window shell hands in the real ones; tests hand in a
// clock they step by hand, a sink that records, no engines and lists read
// from a temporary home. Nothing here names the windowing library or the
// graphics API.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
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

// The answer of the compute-engine factory when it cannot open an engine.
// No engine type exists in this build, so that is every answer for now;
// when the engines arrive, each opener returns the engine or this.
struct NoEngine {
    std::string reason;
};

struct GpuEngineFactory {
    std::function<NoEngine()> open_2d;
    std::function<NoEngine()> open_3d;
};

// A factory that opens nothing and gives `reason` every time.
GpuEngineFactory no_compute_engines(std::string reason);
// The reason the program's own factory gives on a build without engines.
inline constexpr const char* NO_ENGINE_IN_BUILD = "Vulkan compute is not part of this build";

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

// The monotonic clock, no textures (the window shell supplies its own), no
// engines and the data folder's lists.
AppServices default_services();

}  // namespace quilm
