// What the frame benchmarks share: the application's services with the CPU
// path timed and nothing read from, or made in, the user's data folder; a
// texture sink that copies each image as a driver would take it, timing the
// copy; and a GUI context without a window at the default window size.
#pragma once

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/services.hpp"
#include "view/fonts.hpp"

namespace quilm::bench_app {

// The CPU path unless `device` (the machine's Vulkan device) is wanted; no
// saved scenes or replays; textures dropped as they come.
inline AppServices services(bool device = false) {
    AppServices s = default_services();
    if (!device) s.engines = no_compute_engines("the CPU path is timed");
    s.saved.scenes = [] { return std::vector<std::pair<std::string, SceneSpec>>{}; };
    s.saved.replays = [] { return std::vector<std::pair<std::string, std::filesystem::path>>{}; };
    s.textures.create = [](const RgbaImageView&) { return std::optional<TextureHandle>(1); };
    s.textures.update = [](TextureHandle, const RgbaImageView&) {};
    return s;
}

struct UploadClock {
    std::vector<Rgba8> staging;  // where the "driver" copies each image
    double ms = 0.0;
    int uploads = 0;
    void take(const RgbaImageView& img) {
        const auto t0 = std::chrono::steady_clock::now();
        staging.resize(img.pixels.size());
        std::memcpy(staging.data(), img.pixels.data(), img.pixels.size_bytes());
        benchmark::DoNotOptimize(staging.data());
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                  .count();
        ++uploads;
    }
};

// services() whose textures are copied into `uploads`.
inline AppServices services_uploading_into(std::shared_ptr<UploadClock> uploads,
                                           bool device = false) {
    AppServices s = services(device);
    s.textures.create = [uploads](const RgbaImageView& img) {
        uploads->take(img);
        return std::optional<TextureHandle>(1);
    };
    s.textures.update = [uploads](TextureHandle, const RgbaImageView& img) { uploads->take(img); };
    return s;
}

// A GUI context of its own, at 60 frames a second, gone with the scope.
struct GuiContext {
    ImGuiContext* ctx;
    explicit GuiContext(ImVec2 display = ImVec2(1520, 920))
        : ctx(ImGui::CreateContext(&gui::system_font_atlas())) {
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = display;
        io.DeltaTime = 1.0f / 60.0f;
    }
    ~GuiContext() { ImGui::DestroyContext(ctx); }
    GuiContext(const GuiContext&) = delete;
    GuiContext& operator=(const GuiContext&) = delete;
};

}  // namespace quilm::bench_app
