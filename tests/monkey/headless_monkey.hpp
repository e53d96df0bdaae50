// The monkey of monkey_driver.hpp played over the real frame update on the
// headless GUI context: each gesture becomes frames of input handed to the
// toolkit the way its SDL back end hands them over (pointer, buttons,
// wheel, io.KeysDown by scancode, typed characters, modifiers, the display
// size) and to the application as the window shell collects them. Time is
// a clock of the session's own: it moves by a frame between frames, by the
// idle gaps the monkey asks for, and by a little on every reading, so a
// bake spans several frames as it does on a real machine, all the same on
// every run. After every frame the session checks the application's views
// and the toolkit's stacks and notes where the program is.
#pragma once

#include <unistd.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "monkey/monkey_driver.hpp"
#include "panels/window_frame.hpp"
#include "record/replay.hpp"
#include "scene/blueprint.hpp"
#include "scene/scene_file.hpp"
#include "scene/storage.hpp"
#include "shell/shell.hpp"
#include "view/headless_gui.hpp"

namespace quilm::monkey {

// A clock that moves only when the session moves it, and by `per_reading`
// each time it is read.
struct SessionClock {
    Instant now = Instant{} + std::chrono::hours(1);
    double per_reading = 0.003;
    void advance(double seconds) {
        now +=
            std::chrono::duration_cast<Instant::duration>(std::chrono::duration<double>(seconds));
    }
    Clock clock() {
        return [this] {
            advance(per_reading);
            return now;
        };
    }
};

// What the data folder holds before the session: two scenes, a design of
// each kind and a 2D and a 3D replay, with one unreadable file of each kind
// among them.
inline BakedAnimation tiny_replay(bool is_3d) {
    BakedAnimation a;
    a.name = is_3d ? "Monkey cloud 3D" : "Monkey cloud";
    a.dx = 0.5f;
    a.is_3d = is_3d;
    for (int f = 0; f < 12; ++f) {
        BakedFrame fr;
        fr.time_us = 0.5f * static_cast<float>(f);
        for (int i = 0; i < 60; ++i)
            fr.particles.push_back(
                {0.4f * static_cast<float>(i) - 12.0f, 0.3f * static_cast<float>(f + i % 7),
                 is_3d ? 0.2f * static_cast<float>(i) - 6.0f : 0.0f, 0x100080FFu});
        a.frames.push_back(std::move(fr));
    }
    return a;
}

inline std::vector<std::string> fill_data_folder() {
    std::vector<std::string> errors;
    const auto keep = [&](const StoreResult& r) {
        if (!r.ok()) errors.push_back(r.error);
    };
    keep(save_scene_to_disk("Monkey ricochet",
                            preset_to_scene(ScenarioPreset::LowSpeedPlasticRicochet)));
    keep(save_scene_to_disk("Monkey whipple",
                            preset_to_scene(ScenarioPreset::HypervelocityWhipple)));
    keep(save_text_item("scenes", "broken.qsc", "QUILM_SCENE_V1\nname=broken\ntargets=3\nzz\n"));
    for (const char* folder : {"targets", "projectiles"}) {
        PixelBlueprint bp = PixelBlueprint::new_empty("Monkey design", 40, 30);
        bp.paint_ellipse(4, 4, 30, 24, true, 2, MaterialId{mat::RHA}, SymmetryMode::None);
        keep(save_text_item(folder, "monkey_design.qbp", bp.serialize_text()));
        keep(save_text_item(folder, "broken.qbp", "QUILM_BP_V1\nname=cut\nsi"));
    }
    for (bool is_3d : {false, true}) {
        const std::vector<std::uint8_t> bytes = encode_qmv(tiny_replay(is_3d));
        keep(export_binary_asset("replays", is_3d ? "Monkey_cloud_3d.qmv" : "Monkey_cloud.qmv",
                                 bytes));
    }
    const std::string junk = "QMV\x01 not a replay at all";
    keep(export_binary_asset("replays", "Broken_replay.qmv",
                             {reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size()}));
    return errors;
}

// One frame of input.
struct FrameStep {
    std::optional<ImVec2> pointer;              // moved here this frame
    std::vector<std::pair<int, bool>> buttons;  // button, down
    int wheel = 0;
    std::vector<MonkeyKey> keys;  // went down this frame; up the next
    Modifiers mods;
    std::string text;
    float idle = 0;  // seconds before this frame, besides the frame's own
    std::optional<ImVec2> display;
};

inline std::vector<FrameStep> frames_of(const Gesture& g) {
    std::vector<FrameStep> out;
    const auto at = [&](ImVec2 p) {
        FrameStep s;
        s.pointer = p;
        s.mods = g.mods;
        return s;
    };
    const auto button = [&](bool down) {
        FrameStep s;
        s.mods = g.mods;
        s.buttons.push_back({g.button, down});
        return s;
    };
    switch (g.kind) {
        case Gesture::Hover:
            out.push_back(at(g.at));
            break;
        case Gesture::Click:
        case Gesture::DoubleClick:
            out.push_back(at(g.at));
            for (int k = 0; k < (g.kind == Gesture::DoubleClick ? 2 : 1); ++k) {
                out.push_back(button(true));
                out.push_back(button(false));
            }
            break;
        case Gesture::Drag:
            out.push_back(at(g.at));
            out.push_back(button(true));
            for (int k = 1; k <= g.steps; ++k) {
                const float f = static_cast<float>(k) / static_cast<float>(g.steps);
                out.push_back(
                    at(ImVec2(g.at.x + (g.to.x - g.at.x) * f, g.at.y + (g.to.y - g.at.y) * f)));
            }
            out.push_back(at(g.to));
            out.push_back(button(false));
            break;
        case Gesture::Wheel: {
            out.push_back(at(g.at));
            FrameStep s;
            s.mods = g.mods;
            s.wheel = g.notches;
            out.push_back(s);
            break;
        }
        case Gesture::Press: {
            FrameStep s;
            s.mods = g.mods;
            s.keys.push_back(g.key);
            out.push_back(s);
            FrameStep up;
            up.mods = g.mods;
            out.push_back(up);
            break;
        }
        case Gesture::Type: {
            // A letter typed is a key press as well as a character.
            FrameStep s;
            s.text = g.text;
            for (char c : g.text) {
                if (c >= 'a' && c <= 'z')
                    s.keys.push_back(letter(static_cast<char>(c - 'a' + 'A')));
                if (c >= '0' && c <= '9') s.keys.push_back(digit(c - '0'));
            }
            out.push_back(s);
            break;
        }
        case Gesture::Idle: {
            FrameStep s;
            s.idle = g.seconds;
            out.push_back(s);
            break;
        }
        case Gesture::Resize: {
            FrameStep s;
            s.display = g.size;
            out.push_back(s);
            break;
        }
    }
    return out;
}

struct SessionOptions {
    std::uint64_t seed = 1;
    int frames = 1000;
    int log_fd = -1;       // each gesture is written here as it is made
    int progress_fd = -1;  // the number of the frame being played, rewritten in place
    // Seconds an unused window keeps its buffers; the toolkit's own is 60.
    float compact_timer = 1.5f;
    int state_every = 50;  // frames between state lines in the log
};

struct SessionResult {
    int frames = 0;
    Coverage coverage;
    std::string failure;  // empty: every check held
};

class HeadlessSession {
  public:
    explicit HeadlessSession(const SessionOptions& opt)
        : opt_(opt), gui_(1440, 900), monkey_(opt.seed) {
        ImGuiIO& io = ImGui::GetIO();
        io.ConfigMemoryCompactTimer = opt.compact_timer;
        install_sdl_key_map(io);
        AppServices s = default_services();
        s.now = clock_.clock();
        s.engines = no_compute_engines("no device in the monkey's session");
        auto next = std::make_shared<TextureHandle>(0);
        s.textures = {
            [next](const RgbaImageView&) { return std::optional<TextureHandle>(++*next); },
            [](TextureHandle, const RgbaImageView&) {}, [](TextureHandle) {}};
        app_ = create_app(std::move(s));
        // The coarsest worlds and short bakes: the session is about the
        // GUI's paths, not the physics.
        app_->resolution = ResolutionLevel::Fast;
        app_->rebuild_staging_world();
        app_->bake_frames = 36;
    }

    QuillmereApp& app() { return *app_; }

    SessionResult run() {
        SessionResult r;
        // The lists show what the data folder holds, the unreadable replay
        // among them (its fault shows when it is opened); the unreadable
        // scene and designs are left out.
        const QuillmereApp& a = *app_;
        if (a.saved_scenes.size() != 2 || a.saved_replays.size() != 3 ||
            a.target_editor.saved_blueprints.size() != 1 ||
            a.projectile_editor.saved_blueprints.size() != 1) {
            r.failure = "the data folder's lists are not as filled: " +
                        std::to_string(a.saved_scenes.size()) + " scenes, " +
                        std::to_string(a.saved_replays.size()) + " replays, " +
                        std::to_string(a.target_editor.saved_blueprints.size()) + " and " +
                        std::to_string(a.projectile_editor.saved_blueprints.size()) + " designs";
            log("FAILED " + r.failure);
            return r;
        }
        for (int f = 0; f < opt_.frames; ++f) {
            if (queue_.empty()) {
                for (const Gesture& g : monkey_.next(*app_, f, r.coverage)) {
                    log("f" + std::to_string(f) + " " + describe(g));
                    for (FrameStep& s : frames_of(g)) queue_.push_back(std::move(s));
                }
                if (queue_.empty()) queue_.push_back({});
            }
            const FrameStep step = std::move(queue_.front());
            queue_.pop_front();
            note_progress(f);
            play(step);
            r.frames = f + 1;
            std::optional<std::string> bad = views_broken(*app_);
            if (!bad) bad = toolkit_unbalanced();
            if (bad) {
                r.failure = "frame " + std::to_string(f) + ": " + *bad;
                log("FAILED " + r.failure);
                break;
            }
            observe(*app_, r.coverage);
            if (opt_.state_every > 0 && f % opt_.state_every == 0)
                log("f" + std::to_string(f) + " state " + state_line());
        }
        log("coverage " + r.coverage.text());
        return r;
    }

    // The application's state in a line, so two runs of a seed can be
    // compared frame by frame.
    std::string state_line() const {
        const QuillmereApp& a = *app_;
        char buf[240];
        std::snprintf(
            buf, sizeof buf,
            "mode=%d paused=%d 3d=%d tab=%d cad=%d lib=%d help=%d preset=%d n=%zu "
            "t=%.4f bake=%d baked=%zu targets=%zu projectiles=%zu display=%.0fx%.0f",
            static_cast<int>(a.run_mode), a.paused, a.dim_3d, static_cast<int>(a.active_tab),
            a.shown_pixel_editor() ? static_cast<int>(*a.shown_pixel_editor()) : -1, a.library_open,
            a.help_open, static_cast<int>(a.current_preset.value), a.active_world_size(),
            static_cast<double>(a.active_world_time()), a.bake_job.has_value(),
            a.baked_animation ? a.baked_animation->frames.size() : 0, a.scene.targets.size(),
            a.scene.projectiles.size(), ImGui::GetIO().DisplaySize.x, ImGui::GetIO().DisplaySize.y);
        return buf;
    }

  private:
    void log(const std::string& line) {
        if (opt_.log_fd < 0) return;
        const std::string l = line + "\n";
        std::size_t done = 0;
        while (done < l.size()) {
            const ssize_t n = ::write(opt_.log_fd, l.data() + done, l.size() - done);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }

    void note_progress(int frame) {
        if (opt_.progress_fd < 0) return;
        char buf[16];
        const int n = std::snprintf(buf, sizeof buf, "%010d\n", frame);
        if (::pwrite(opt_.progress_fd, buf, static_cast<std::size_t>(n), 0) != n)
            opt_.progress_fd = -1;
    }

    void play(const FrameStep& s) {
        ImGuiIO& io = ImGui::GetIO();
        if (s.display) io.DisplaySize = *s.display;
        const float dt = gui_.frame_seconds + s.idle;
        clock_.advance(dt);
        io.DeltaTime = dt;

        FrameInput in;
        for (SDL_Scancode k : down_) io.KeysDown[k] = false;
        down_.clear();
        for (const MonkeyKey& k : s.keys) {
            in.keys.push_back({k.key, false, s.mods});
            if (k.scancode != SDL_SCANCODE_UNKNOWN) {
                io.KeysDown[k.scancode] = true;
                down_.push_back(k.scancode);
            }
        }
        if (!s.text.empty()) io.AddInputCharactersUTF8(s.text.c_str());
        io.KeyShift = s.mods.shift;
        io.KeyCtrl = s.mods.ctrl;
        io.KeyAlt = s.mods.alt;
        io.KeySuper = s.mods.super;
        in.mods = s.mods;
        if (s.pointer) {
            const glm::vec2 p{s.pointer->x, s.pointer->y};
            in.pointer = p;
            in.pointer_delta = pointer_ ? p - *pointer_ : glm::vec2(0.0f);
            pointer_ = p;
            io.MousePos = *s.pointer;
        }
        for (const auto& [b, down] : s.buttons) {
            in.pointer_events.push_back(
                {static_cast<PointerButton>(b), down, pointer_.value_or(glm::vec2(0.0f))});
            io.MouseDown[b] = down;
        }
        in.primary_down = io.MouseDown[0];
        in.scroll.y = static_cast<float>(s.wheel) * WHEEL_POINTS_PER_NOTCH;
        io.MouseWheel = static_cast<float>(s.wheel);
        io.MouseWheelH = 0;

        gui_.new_frame();
        update(*app_, in);
        gui_.end_frame();
    }

    SessionOptions opt_;
    test::HeadlessGui gui_;
    SessionClock clock_;
    std::unique_ptr<QuillmereApp> app_;
    Monkey monkey_;
    std::deque<FrameStep> queue_;
    std::vector<SDL_Scancode> down_;
    std::optional<glm::vec2> pointer_;
};

}  // namespace quilm::monkey
