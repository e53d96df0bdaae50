// Baking and replays in the real window, through its own controls: a
// preset baked from the Simulation tab's card (the bake bar shot while it
// runs), played back, saved from the baked dock, the window closed and
// opened again on the same data folder, and the replay loaded from the
// card's list; the loaded frames equal the baked ones bit for bit and the
// file passes the independent reader. A 3D preset baked and orbited gives
// the shot of 3D playback.
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <stb_image_write.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "panels/simulation_tab.hpp"
#include "scene/temp_home.hpp"
#include "shell/shell.hpp"
#include "shell/window_options.hpp"
#include "view/baked_view.hpp"
#include "view/headless_gui.hpp"

namespace quilm {
namespace {

struct Shot {
    std::vector<Rgba8> pixels;
    int width = 0, height = 0;
};

bool save_shot(const std::string& name, const Shot& s) {
    const std::string path = std::string(QUILM_SHOT_DIR "/") + name;
    return stbi_write_png(path.c_str(), s.width, s.height, 4, s.pixels.data(), s.width * 4) != 0;
}

AppServices window_services() {
    AppServices s = default_services();
    s.engines = no_compute_engines("no device in the test");
    return s;
}

ImGuiWindow* side_scroll_area() {
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string_view(w->Name).find("##side_scroll") != std::string_view::npos) return w;
    return nullptr;
}

// Clicks what is written on screen, one press and one release a frame
// apart, found in the frame drawn before; the side panel is scrolled down
// first while the text is not in sight.
struct Clicker {
    std::string text;
    std::optional<ImRect> within;
    int phase = 0;  // 0 idle, 1 looking, 2 pressed
    ImVec2 at;
    int clicks = 0;

    void ask(std::string_view t, std::optional<ImRect> region = std::nullopt) {
        text = t;
        within = region;
        phase = 1;
    }
    bool idle() const { return phase == 0; }
    // From the shell's hook between the platform's frame and the toolkit's.
    void drive() {
        ImGuiIO& io = ImGui::GetIO();
        if (phase == 2) {
            io.MousePos = at;
            io.MouseDown[0] = false;
            phase = 0;
            ++clicks;
            return;
        }
        if (phase == 0) {
            // At rest in the status bar's corner, so no hover text covers
            // what the shots show.
            io.MousePos = ImVec2(io.DisplaySize.x - 4, io.DisplaySize.y - 4);
            return;
        }
        const auto hit = test::HeadlessGui::find_text(text, within);
        if (!hit) {
            if (ImGuiWindow* area = side_scroll_area())
                ImGui::SetScrollY(area, std::min(area->Scroll.y + 200.0f, area->ScrollMax.y));
            return;
        }
        at = hit->rect.GetCenter();
        io.MousePos = at;
        io.MouseDown[0] = true;
        phase = 2;
    }
};

struct RunResult {
    std::vector<Shot> shots;
};

// One run of the window: `step` sees each frame after the update and asks
// the clicker; shots at `captures`.
RunResult run_window(int frames, const std::vector<int>& captures, Clicker& clicker,
                     const std::function<void(int, QuillmereApp&)>& step, int width = 1520,
                     int height = 920) {
    RunResult out;
    out.shots.resize(captures.size());
    WindowOptions options = window_options();
    options.width = width;
    options.height = height;
    ShellHooks hooks;
    hooks.max_frames = frames;
    hooks.gui_input = [&](int) { clicker.drive(); };
    hooks.after_update = step;
    hooks.capture_frames = captures;
    hooks.on_capture = [&](int frame, const std::vector<Rgba8>& px, int w, int h) {
        for (std::size_t k = 0; k < captures.size(); ++k)
            if (captures[k] == frame) out.shots[k] = {px, w, h};
    };
    const ShellResult r = run_shell(options, window_services(), hooks);
    EXPECT_TRUE(r.ok()) << r.error;
    return out;
}

bool same_frames(const BakedAnimation& a, const BakedAnimation& b) {
    if (a.frames.size() != b.frames.size()) return false;
    for (std::size_t f = 0; f < a.frames.size(); ++f) {
        const auto& pa = a.frames[f].particles;
        const auto& pb = b.frames[f].particles;
        if (pa.size() != pb.size() ||
            std::memcmp(&a.frames[f].time_us, &b.frames[f].time_us, sizeof(float)) != 0)
            return false;
        if (!pa.empty() &&
            std::memcmp(pa.data(), pb.data(), pa.size() * sizeof(BakedParticle)) != 0)
            return false;
    }
    return a.is_3d == b.is_3d && a.fps == b.fps && a.channel == b.channel && a.name == b.name;
}

// The top part of the central area, where the baked dock hangs.
const ImRect DOCK_REGION(360, 48, 1520, 160);

class BakedWindow : public testing::TempHome {};

TEST_F(BakedWindow, BakesPlaysSavesAndReloadsAReplayThroughTheWindowsControls) {
    Clicker clicker;
    std::optional<BakedAnimation> baked;
    std::filesystem::path saved;
    bool saw_bake_bar = false;
    int stage = 0;
    int bake_frame = -1, playback_frame = -1;
    // Run 1: bake from the card, play, save from the dock.
    const std::vector<int> captures1 = {8, 120};
    int capture_baking = -1;
    RunResult r1 = run_window(200, captures1, clicker, [&](int f, QuillmereApp& a) {
        if (f == 0) {
            a.load_preset(ScenarioPreset::HeatVsRhaArmor);
            a.bake_frames = 40;
            a.bake_substeps = 2;
        }
        if (stage == 0 && f == 4) {
            clicker.ask("🎞 Bake Movable Area");
            stage = 1;
        }
        if (stage == 1 && a.bake_job) {
            stage = 2;
            bake_frame = f;
        }
        if (a.bake_job && f == 8) saw_bake_bar = true;
        if (stage == 2 && a.run_mode == RunMode::Playback && a.baked_animation) {
            stage = 3;
            playback_frame = f;
            baked = *a.baked_animation;
        }
        if (stage == 3 && f >= 110 && clicker.idle()) {
            clicker.ask("💾 .qmv", DOCK_REGION);
            stage = 4;
        }
        if (stage == 4 && clicker.idle() && !a.saved_replays.empty()) {
            saved = a.saved_replays.front().second;
            stage = 5;
        }
    });
    (void)capture_baking;
    ASSERT_GE(stage, 5) << "stage " << stage << " bake at " << bake_frame << " playback at "
                        << playback_frame;
    ASSERT_TRUE(baked);
    EXPECT_EQ(baked->frames.size(), 40u);
    EXPECT_TRUE(saw_bake_bar) << "the bake ran from frame " << bake_frame << " to "
                              << playback_frame;
    ASSERT_TRUE(save_shot("window_bake_bar.png", r1.shots[0]));
    ASSERT_TRUE(save_shot("window_baked_2d.png", r1.shots[1]));
    ASSERT_TRUE(std::filesystem::exists(saved));

    // The independent reader agrees with what was baked.
    std::string counts;
    for (const BakedFrame& fr : baked->frames)
        counts += (counts.empty() ? "" : ",") + std::to_string(fr.particles.size());
    const std::string cmd = "python3 " QUILM_TEST_SOURCE_DIR "/../record/qmv_reader.py '" +
                            saved.string() + "' frames=40 is_3d=0 counts=" + counts;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;

    // Run 2: the same data folder; the replay is loaded from the card's list.
    Clicker again;
    std::optional<BakedAnimation> loaded;
    int stage2 = 0;
    std::string last_toast;
    RunResult r2 = run_window(90, {80}, again, [&](int f, QuillmereApp& a) {
        if (stage2 == 0 && f == 4) {
            ASSERT_EQ(a.saved_replays.size(), 1u);
            again.ask("📂 Load Saved .qmv (1)...");
            stage2 = 1;
        }
        if (stage2 == 1 && again.idle() && f > 6) {
            again.ask(a.saved_replays.front().first);
            stage2 = 2;
        }
        if (a.toast) last_toast = a.toast->text;
        if (stage2 == 2 && again.idle() && a.run_mode == RunMode::Playback && a.baked_animation) {
            loaded = *a.baked_animation;
            stage2 = 3;
        }
    });
    ASSERT_EQ(stage2, 3) << last_toast << " clicks " << again.clicks;
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(same_frames(*baked, *loaded));
    ASSERT_TRUE(save_shot("window_baked_2d_loaded.png", r2.shots[0]));
}

TEST_F(BakedWindow, Shows3DPlaybackFromAnOrbitedCameraAtFullAndMinimumSize) {
    for (const auto& [w, h, name] : {std::tuple{1520, 920, "window_baked_3d.png"},
                                     std::tuple{1024, 640, "window_baked_3d_min.png"}}) {
        SCOPED_TRACE(name);
        Clicker clicker;
        int stage = 0;
        RunResult r = run_window(
            140, {130}, clicker,
            [&](int f, QuillmereApp& a) {
                if (f == 0) {
                    a.load_preset(ScenarioPreset::HeatVsRhaArmor);
                    a.set_sim_dimension(true);
                    a.bake_frames = 30;
                    a.bake_substeps = 2;
                }
                if (stage == 0 && f == 4) {
                    clicker.ask("🎞 Bake Movable Area");
                    stage = 1;
                }
                if (stage == 1 && a.run_mode == RunMode::Playback) {
                    stage = 2;
                    clicker.ask("Iso 3/4", ImRect(330, 48, 1520, 160));
                }
                if (stage == 2 && clicker.idle()) {
                    // Then further round, as an orbit drag would.
                    a.camera_3d.yaw += 0.5f;
                    a.camera_3d.pitch = 0.5f;
                    a.camera_3d.distance = 160.0f;
                    a.baked_playing = false;
                    a.playhead = 20.0f;
                    stage = 3;
                }
            },
            w, h);
        ASSERT_EQ(stage, 3);
        ASSERT_TRUE(save_shot(name, r.shots[0]));
    }
}

}  // namespace
}  // namespace quilm
