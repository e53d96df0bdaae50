// Whole sessions of the program in its real window, each played the way a
// person would: clicks on the labelled controls, keys, drags and the wheel,
// through the platform's input. Every file a session writes is read back by
// an independent tool (Pillow, pngcheck, ffprobe, Python's csv and struct,
// headless Chromium), and each session leaves screenshots of its key steps
// for a person to look at.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <variant>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "driver.hpp"
#include "record/html_viewer.hpp"
#include "scene/temp_home.hpp"
#include "view/gizmo_geometry.hpp"
#include "view/view2d_mapping.hpp"

namespace quilm::e2e {
namespace {

namespace fs = std::filesystem;

// The OpenGL driver stays mapped until exit, so the leak checker can name
// what it leaves behind (see the window tests).
const bool gl_driver_kept = [] {
    for (const char* lib : {"libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(lib, RTLD_LAZY | RTLD_NODELETE);
    return true;
}();

AppServices test_services() {
    AppServices s = default_services();
    s.engines = no_compute_engines("no device in the test");
    return s;
}

// Ends every session: a frame budget no session comes near unless it hangs.
constexpr int MAX_FRAMES = 6000;

const FindOptions TOP_BAR{.window = "##top_bar"};
const FindOptions SIDE{.window = "##side_scroll"};

// The toast's text once it begins with `head`; the file it names.
std::string wait_toast(Driver& d, std::string_view step, std::string_view head, int limit = 120) {
    d.wait_until(
        step, [&] { return d.app().toast && d.app().toast->text.rfind(head, 0) == 0; }, limit);
    return d.app().toast->text;
}

fs::path path_after(const std::string& text, std::string_view sep = ": ") {
    return fs::path(text.substr(text.rfind(sep) + sep.size()));
}

// Where a world point (cm) of the 2D view is on the screen.
ImVec2 on_screen(Driver& d, glm::vec2 world) {
    ImGuiWindow* central = d.window("##central");
    if (central == nullptr) d.fail("map the view", "no central view");
    const ImRect r = central->Rect();
    const ViewMapping2D m =
        view_mapping_2d({r.Min.x, r.Min.y}, {r.Max.x, r.Max.y}, d.app().camera_2d);
    const glm::vec2 s = m.to_screen(world);
    return ImVec2(s.x, s.y);
}

// The box (cm) the particles of one body fill in the 2D world.
struct Box {
    glm::vec2 lo{1e9f}, hi{-1e9f};
    std::size_t count = 0;
};
Box body_box(const ContinuumWorld& w, std::uint16_t body) {
    Box b;
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (w.body_id[i] != body) continue;
        b.lo = glm::min(b.lo, w.pos[i]);
        b.hi = glm::max(b.hi, w.pos[i]);
        ++b.count;
    }
    return b;
}

void expect_tool(const std::vector<std::string>& argv) {
    const ToolRun r = run_tool(argv);
    EXPECT_EQ(r.status, 0) << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << ":\n"
                           << r.output;
}

class Session : public testing::TempHome {};

// A composite target and a long rod from the designers, aimed by dragging
// the arrow's tip, launched; the caliper laid across the armour, a witness
// gauge pinned with Alt+click, the HUD on screen, and the telemetry saved
// as CSV from the instruments card.
TEST_F(Session, SceneFromNothing) {
    Driver d("scene");
    std::string csv_toast;
    std::size_t telemetry_rows = 0, gauge_rows = 0;
    const bool ok = d.run(
        [&](Driver& d) {
            QuillmereApp& app = d.app();
            d.next_frame(2);
            d.click_label("🎯 Targets", TOP_BAR);
            d.wait_until(
                "the Targets tab", [&] { return app.active_tab == AppTab::Targets; }, 5);
            d.click_label("📐 Range Shapes & Scene", SIDE);
            d.wait_until(
                "the target designer", [&] { return app.targets_tab_designer; }, 5);
            d.click_label("☰ Layers", SIDE);
            d.wait_until(
                "the composite shape", [&] { return app.create_shape == CreateShape::Layers; }, 5);
            d.click(d.reveal_in_side_panel("+ Add Target to Scene").centre());
            d.wait_until(
                "a composite target in the scene",
                [&] {
                    return app.scene.targets.size() == 1 &&
                           std::holds_alternative<target_kind::Composite>(
                               app.scene.targets[0].kind);
                },
                10);

            d.click_label("🚀 Projectiles", TOP_BAR);
            d.wait_until(
                "the Projectiles tab", [&] { return app.active_tab == AppTab::Projectiles; }, 5);
            d.click_label("📐 Range Shapes & Scene", SIDE);
            d.wait_until(
                "the projectile designer", [&] { return app.projectiles_tab_designer; }, 5);
            d.click(d.reveal_in_side_panel("➡ Rod").centre());
            d.wait_until(
                "the rod shape",
                [&] { return app.projectile_template.shape == ProjectileShape::Rod; }, 5);
            d.click(d.reveal_in_side_panel("+ Add Projectile to Scene").centre());
            d.wait_until(
                "a long rod in the scene",
                [&] {
                    return app.scene.projectiles.size() == 1 &&
                           app.scene.projectiles[0].shape == ProjectileShape::Rod;
                },
                10);
            d.next_frame(2);
            d.screenshot("staged");

            // Aim: the arrow's tip dragged up tilts the launch; the aim
            // button then points it back at the armour.
            const float angle_before = app.scene.projectiles[0].angle_deg;
            const std::size_t undo_before = app.undo_stack.size();
            const ImVec2 tip = on_screen(d, projectile_arrow(app.scene.projectiles[0]).tip);
            d.drag(tip, ImVec2(tip.x, tip.y - 40.0f));
            d.wait_until(
                "the arrow drag tilts the rod",
                [&] {
                    return std::fabs(app.scene.projectiles[0].angle_deg - angle_before) > 2.0f &&
                           !app.interaction && app.undo_stack.size() == undo_before + 1;
                },
                10);
            d.screenshot("aimed_by_drag");
            // The selected rod's own aim button, not the template's above.
            d.click(d.reveal_below("SELECTED PROJECTILE #1", "🎯 Aim at Target #1").centre());
            const ProjectileSpec& rod = app.scene.projectiles[0];
            const TargetSpec& armour = app.scene.targets[0];
            const float to_target =
                std::atan2(armour.y - rod.y, armour.x - rod.x) * 180.0f / 3.14159265f;
            d.wait_until(
                "the rod aimed at the armour",
                [&] { return std::fabs(app.scene.projectiles[0].angle_deg - to_target) < 1.0f; },
                10);

            d.click_label("▶ Launch", TOP_BAR);
            d.wait_until(
                "the run", [&] { return app.run_mode == RunMode::Live; }, 5);
            d.wait_until(
                "the run's first microseconds", [&] { return app.world_2d.time > 2.0f; }, 600);
            d.click_label("⏸ Pause", TOP_BAR);
            d.wait_until(
                "paused", [&] { return app.paused; }, 5);

            // The caliper across the armour, through its middle.
            d.click_label("📏 RHAe", TOP_BAR);
            d.wait_until(
                "the caliper on", [&] { return app.caliper_on; }, 5);
            const Box plate = body_box(app.world_2d, 1);
            if (plate.count == 0) d.fail("find the armour", "no particle of body 1");
            const float mid_y = 0.5f * (plate.lo.y + plate.hi.y);
            const glm::vec2 a{plate.lo.x - 4.0f, mid_y}, b{plate.hi.x + 4.0f, mid_y};
            d.drag(on_screen(d, a), on_screen(d, b), 0, 10);
            d.wait_until(
                "the caliper measures the armour",
                [&] {
                    return app.caliper && !app.interaction && app.caliper_cache.valid &&
                           app.caliper_cache.readout.solid_los_mm > 0.0f;
                },
                10);
            // The line of sight runs through the armour's layers: no
            // longer than the armour is wide (a sloped composite is wider
            // than its layers are thick).
            const float wide_mm = (plate.hi.x - plate.lo.x) * 10.0f;
            EXPECT_GT(app.caliper_cache.readout.solid_los_mm, 0.3f * wide_mm);
            EXPECT_LT(app.caliper_cache.readout.solid_los_mm, wide_mm + 10.0f);
            d.locate("CALIPER:", {.window = "##central", .whole = false});
            d.screenshot("caliper");

            // A witness gauge on the armour's middle; the caliper goes off
            // first so the press is the gauge's alone.
            d.key(SDLK_m);
            d.wait_until(
                "the caliper off", [&] { return !app.caliper_on; }, 5);
            d.click(on_screen(d, {0.5f * (plate.lo.x + plate.hi.x), mid_y}), 0, ALT);
            d.wait_until(
                "a witness gauge", [&] { return app.gauge_bank.gauges.size() == 1; }, 5);
            EXPECT_EQ(app.world_2d.body_id[app.gauge_bank.gauges[0].particle], 1);
            d.click_label("▶ Resume", TOP_BAR);
            d.wait_until(
                "the gauge records", [&] { return app.gauge_bank.gauges[0].samples.size() >= 4; },
                600);
            d.click_label("⏸ Pause", TOP_BAR);
            d.wait_until(
                "paused", [&] { return app.paused; }, 5);
            // The HUD's legend is on screen.
            EXPECT_TRUE(app.show_hud);
            d.locate("Cyan:KE", {.window = "##central", .whole = false});

            d.click(d.reveal_in_side_panel("📊 CSV").centre());
            csv_toast = wait_toast(d, "the CSV export", "Exported CSV waveforms: ");
            telemetry_rows = app.world_2d.telemetry.size();
            for (const WitnessGauge& g : app.gauge_bank.gauges) gauge_rows += g.samples.size();
            d.next_frame();
            d.screenshot("csv");
        },
        MAX_FRAMES, window_options(), test_services());
    ASSERT_TRUE(ok);
    const fs::path csv = path_after(csv_toast);
    ASSERT_TRUE(fs::is_regular_file(csv)) << csv;
    EXPECT_EQ(csv.parent_path().filename(), "exports");
    EXPECT_GT(telemetry_rows, 0u);
    expect_tool({"/usr/bin/python3", record_script("telemetry_csv_reader.py"), csv.string(),
                 std::to_string(telemetry_rows), std::to_string(gauge_rows)});
}

float mean_x(const ContinuumWorld& w) {
    double sum = 0;
    for (const glm::vec2& p : w.pos) sum += p.x;
    return w.size() ? static_cast<float>(sum / static_cast<double>(w.size())) : 0.0f;
}

// The library window's card for a preset: its title, then the "▶ Load"
// button in the same card (the card's header, above the title).
Found library_load_button(Driver& d, std::string_view title_start) {
    const FindOptions in_cards{.window = "Scenario & Astrophysics Library", .whole = false};
    const Found title = d.reveal(title_start, in_cards);
    std::optional<Found> best;
    for (int k = 0;; ++k) {
        const std::optional<Found> b =
            d.find("▶ Load", {.window = "Scenario & Astrophysics Library", .occurrence = k});
        if (!b) break;
        const bool above = b->rect.Max.y <= title.rect.Min.y + 1.0f;
        const bool same_column =
            b->rect.Min.x > title.rect.Min.x - 30.0f && b->rect.Min.x < title.rect.Min.x + 420.0f;
        if (above && same_column && (!best || b->rect.Min.y > best->rect.Min.y)) best = b;
    }
    if (!best)
        d.fail("find the card's button",
               "no \"▶ Load\" above \"" + std::string(title_start) + "\"");
    return *best;
}

// The whole round of a run: a preset from the library, launched, paused,
// scrubbed back, resumed from there, back to staging, an edit undone and
// redone (keys and buttons), and another resolution.
// The labels of the controls the replay session presses, in the forms the
// bars give them at the window's size: in the smallest window the top
// bar's library and edit buttons show their symbols only, and the
// timeline's resume button may be shortened (it is found by its start).
struct ReplayLabels {
    std::string_view scenarios = "📂 Scenarios", edit = "↺ Edit", resume = "▶ Resume From Here";
};

bool replay_session(Driver& d, const ReplayLabels& labels, const WindowOptions& options) {
    return d.run(
        [&](Driver& d) {
            QuillmereApp& app = d.app();
            d.next_frame(2);
            d.click_label(labels.scenarios, TOP_BAR);
            d.wait_until(
                "the library", [&] { return app.library_open; }, 5);
            d.locate("📂 Scenario & Astrophysics Library");
            d.next_frame(2);
            d.screenshot("library");
            d.click(library_load_button(d, "1. HEAT Shaped-Charge").centre());
            d.wait_until(
                "the HEAT preset loaded and the library closed",
                [&] {
                    return app.current_preset == ScenarioPreset::HeatVsRhaArmor &&
                           !app.library_open && app.active_world_size() > 0;
                },
                10);
            d.locate("1. HEAT Shape", {.window = "##top_bar", .whole = false});

            d.click_label("▶ Launch", TOP_BAR);
            d.wait_until(
                "the run", [&] { return app.run_mode == RunMode::Live && !app.paused; }, 5);
            d.wait_until(
                "keyframes", [&] { return app.timeline_2d.snapshots.size() >= 5; }, 900);
            d.click_label("⏸ Pause", TOP_BAR);
            d.wait_until(
                "paused", [&] { return app.paused; }, 5);
            d.locate("⏱ REPLAY SCRUBBER", {.window = "##timeline_bar"});
            d.screenshot("paused");

            // Two keyframes back with the bar's button, one more with the
            // slider dragged a notch to the left.
            const std::size_t m = app.timeline_2d.snapshots.size();
            const float newest = app.world_2d.time;
            d.click_label("◀", {.window = "##timeline_bar"});
            d.click_label("◀", {.window = "##timeline_bar"});
            d.wait_until(
                "two keyframes back", [&] { return app.timeline_2d.pending_branch == m - 3; }, 5);
            const float back = app.world_2d.time;
            EXPECT_LT(back, newest);
            EXPECT_EQ(back, app.timeline_2d.snapshots[m - 3].time);
            d.locate(labels.resume, {.window = "##timeline_bar", .whole = false});
            d.screenshot("scrubbed");

            d.click_label(labels.resume, {.window = "##timeline_bar", .whole = false});
            d.wait_until(
                "the run goes on from the scrubbed keyframe",
                [&] {
                    return !app.paused && !app.timeline_2d.pending_branch &&
                           app.timeline_2d.snapshots.size() <= m - 1;
                },
                5);
            d.wait_until(
                "the branch runs", [&] { return app.world_2d.time > back + 0.5f; }, 600);

            d.click_label(labels.edit, TOP_BAR);
            d.wait_until(
                "staging", [&] { return app.run_mode == RunMode::Staging; }, 5);
            EXPECT_EQ(app.world_2d.time, 0.0f);

            // An edit: the warhead dragged 40 points to the right.
            const glm::vec2 at{app.scene.projectiles[0].x, app.scene.projectiles[0].y};
            const std::size_t undo_before = app.undo_stack.size();
            const ImVec2 p = on_screen(d, at);
            d.drag(p, ImVec2(p.x + 40.0f, p.y), 0, 6);
            d.wait_until(
                "the warhead moved",
                [&] {
                    return !app.interaction && app.scene.projectiles[0].x > at.x + 1.0f &&
                           app.undo_stack.size() == undo_before + 1;
                },
                10);
            const float moved_x = app.scene.projectiles[0].x;
            d.screenshot("moved");
            d.key(SDLK_z, CTRL);
            d.wait_until(
                "undone with Ctrl+Z", [&] { return app.scene.projectiles[0].x == at.x; }, 5);
            d.key(SDLK_y, CTRL);
            d.wait_until(
                "redone with Ctrl+Y", [&] { return app.scene.projectiles[0].x == moved_x; }, 5);
            d.click_label("↩", TOP_BAR);
            d.wait_until(
                "undone with the button", [&] { return app.scene.projectiles[0].x == at.x; }, 5);
            // The staging world follows the scene: the matter's middle
            // moves right with the warhead.
            const float undone_mid = mean_x(app.world_2d);
            d.click_label("↪", TOP_BAR);
            d.wait_until(
                "redone with the button", [&] { return app.scene.projectiles[0].x == moved_x; }, 5);
            d.wait_until(
                "the staged matter moved with it",
                [&] { return mean_x(app.world_2d) > undone_mid + 0.1f; }, 5);

            const std::size_t balanced = app.world_2d.size();
            d.click_label("Fast", TOP_BAR);
            d.wait_until(
                "the Fast resolution",
                [&] {
                    return app.resolution == ResolutionLevel::Fast &&
                           app.world_2d.dx == spacing_2d(ResolutionLevel::Fast) &&
                           app.world_2d.size() < balanced && app.world_2d.size() > 0;
                },
                10);
            EXPECT_EQ(app.scene.projectiles[0].x, moved_x);
            d.next_frame(2);
            d.screenshot("fast");
        },
        MAX_FRAMES, options, test_services());
}

TEST_F(Session, Replay) {
    Driver d("replay");
    EXPECT_TRUE(replay_session(d, {}, window_options()));
}

// The same session in the smallest window, through the bars' compact
// forms.
TEST_F(Session, ReplayAtTheMinimumSize) {
    WindowOptions options = window_options();
    options.width = options.min_width;
    options.height = options.min_height;
    Driver d("replay_min");
    EXPECT_TRUE(replay_session(d, {.scenarios = "📂", .edit = "↺", .resume = "▶ Resume"}, options));
}

std::string hex_of(const std::string& s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Drags a slider of the side panel, found by the label left of it (the
// slider runs on to the panel's right edge), to its left end: its
// smallest value.
void slide_to_minimum(Driver& d, std::string_view label) {
    const Found f = d.reveal_in_side_panel(label);
    ImGuiWindow* area = d.window("##side_scroll");
    d.drag(ImVec2(area->InnerRect.Max.x - 30.0f, f.centre().y),
           ImVec2(area->InnerRect.Min.x + 2.0f, f.centre().y), 0, 6);
}

// The picture the central view shows, as the PNG export takes it.
struct Expected {
    std::vector<Rgba8> pixels;
    int width = 0, height = 0;
};

void expect_png(const fs::path& png, const Expected& want) {
    if (have_tool("pngcheck")) {
        expect_tool({"pngcheck", png.string()});
    } else {
        ADD_FAILURE() << "pngcheck is missing (scripts/deps.sh installs it)";
    }
    const std::string rgb = png.string() + ".expected.rgb";
    ASSERT_TRUE(write_rgb(rgb, want.pixels));
    expect_tool({"/usr/bin/python3", record_script("png_check.py"), png.string(), rgb,
                 std::to_string(want.width), std::to_string(want.height)});
    fs::remove(rgb);
}

// A run baked in 2D and in 3D, played back from an orbited camera and
// exported every way the program offers: the replay file, PNG, the
// timeline's GIF, MP4 and the standalone HTML page. Then the program
// starts again over the same data folder and plays the replay back from
// the list of saved replays.
TEST_F(Session, BakeAndExport) {
    const bool ffmpeg = have_tool("ffmpeg");
    if (!ffmpeg) GTEST_SKIP() << "no ffmpeg on this machine (scripts/deps.sh installs it)";
    std::string gif_toast, qmv2_toast, qmv3_toast, mp4_toast, html_toast, png_toast;
    std::string html_title;
    std::size_t baked_frames = 0;
    Expected png_want;
    Driver first("bake");
    const bool ok = first.run(
        [&](Driver& d) {
            QuillmereApp& app = d.app();
            d.next_frame(2);
            d.click_label("Fast", TOP_BAR);
            d.wait_until(
                "Fast resolution", [&] { return app.resolution == ResolutionLevel::Fast; }, 5);
            // The preset from the top bar's chooser.
            d.click(
                d.locate("13. Empty Continuum", {.window = "##top_bar", .whole = false}).centre());
            d.click(d.reveal("11. Spacecraft Whipple Shield (7.2 km/s)", {.window = "##Combo"})
                        .centre());
            d.wait_until(
                "the Whipple shield preset",
                [&] { return app.current_preset == ScenarioPreset::HypervelocityWhipple; }, 10);

            // A short live run for the timeline's GIF.
            d.key(SDLK_SPACE);
            d.wait_until(
                "the run", [&] { return app.run_mode == RunMode::Live; }, 5);
            d.wait_until(
                "keyframes", [&] { return app.timeline_2d.snapshots.size() >= 3; }, 900);
            d.key(SDLK_SPACE);
            d.wait_until(
                "paused", [&] { return app.paused; }, 5);
            d.click_label("🎞 Replay GIF", {.window = "##timeline_bar"});
            gif_toast = wait_toast(d, "the replay GIF", "Exported Replay GIF (", 600);

            // The smallest bake the card offers.
            slide_to_minimum(d, "Frames:");
            d.wait_until(
                "30 frames", [&] { return app.bake_frames == 30; }, 5);
            slide_to_minimum(d, "Substeps / Frame:");
            d.wait_until(
                "1 substep", [&] { return app.bake_substeps == 1; }, 5);
            d.click(d.reveal_in_side_panel("🎞 Bake Movable Area").centre());
            d.wait_until(
                "the 2D bake",
                [&] {
                    return app.run_mode == RunMode::Playback && app.baked_animation &&
                           !app.baked_animation->is_3d && !app.bake_job;
                },
                900);
            baked_frames = app.baked_animation->frames.size();
            EXPECT_EQ(baked_frames, 30u);
            d.locate("🎞 2D MOVABLE PLAYER", {.window = "##transport_bar"});
            d.next_frame(3);
            d.screenshot("baked_2d");
            d.click_label("💾 .qmv", {.window = "##transport_bar"});
            qmv2_toast = wait_toast(d, "the 2D replay file", "Saved Movable Replay (");
            html_title =
                html_escape_title(app.baked_animation->name) + " — quilm Pre-Rendered Movable Area";
            d.click_label("🌐 HTML", {.window = "##transport_bar"});
            html_toast = wait_toast(d, "the HTML page", "Exported Standalone Movable HTML (");
            d.click_label("🎬 MP4", {.window = "##transport_bar"});
            mp4_toast = wait_toast(d, "the MP4", "Exported MP4 (", 600);

            // Into 3D: the same scene baked as a volume.
            d.click_label("3D", TOP_BAR);
            d.wait_until(
                "3D", [&] { return app.dim_3d && app.run_mode != RunMode::Playback; }, 10);
            d.click(d.reveal_in_side_panel("🎞 Bake Movable Area").centre());
            d.wait_until(
                "the 3D bake",
                [&] {
                    return app.run_mode == RunMode::Playback && app.baked_animation &&
                           app.baked_animation->is_3d && !app.bake_job;
                },
                1500);
            d.locate("🎞 3D MOVABLE PLAYER", {.window = "##transport_bar"});
            // Orbit the baked volume with a drag across the view.
            const float yaw = app.camera_3d.yaw, pitch = app.camera_3d.pitch;
            const ImRect view = d.window("##central")->Rect();
            const ImVec2 c = view.GetCenter();
            d.drag(ImVec2(c.x - 150, c.y + 60), ImVec2(c.x + 90, c.y - 20), 0, 10);
            d.wait_until(
                "the orbited camera",
                [&] {
                    return std::fabs(app.camera_3d.yaw - yaw) > 0.2f &&
                           std::fabs(app.camera_3d.pitch - pitch) > 0.02f;
                },
                5);
            d.wait_until(
                "playing", [&] { return app.baked_playing; }, 5);
            const float head = app.playhead;
            d.wait_until(
                "the playhead moves", [&] { return app.playhead != head; }, 60);
            d.screenshot("orbited_3d");
            d.click_label("💾 .qmv", {.window = "##transport_bar"});
            qmv3_toast = wait_toast(d, "the 3D replay file", "Saved Movable Replay (");
            // A still picture from the orbited camera.
            d.key(SDLK_SPACE);
            d.wait_until(
                "stopped", [&] { return !app.baked_playing; }, 5);
            d.next_frame(2);
            d.key(SDLK_F12);
            png_toast = wait_toast(d, "the PNG", "Saved PNG capture: ");
            png_want = {app.baked_canvas.pixels, static_cast<int>(app.baked_canvas.width),
                        static_cast<int>(app.baked_canvas.height)};
            d.screenshot("png_3d");
        },
        MAX_FRAMES, window_options(), test_services());
    ASSERT_TRUE(ok);

    // Every file, read back by its own reader.
    const fs::path gif = path_after(gif_toast);
    const std::string gif_frames =
        gif_toast.substr(std::string("Exported Replay GIF (").size(),
                         gif_toast.find(' ', std::string("Exported Replay GIF (").size()) -
                             std::string("Exported Replay GIF (").size());
    expect_tool({"/usr/bin/python3", "-c",
                 "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                 "assert im.format == 'GIF', im.format\n"
                 "assert im.n_frames == int(sys.argv[2]), (im.n_frames, sys.argv[2])\n",
                 gif.string(), gif_frames});
    const fs::path qmv2 = path_after(qmv2_toast), qmv3 = path_after(qmv3_toast);
    EXPECT_EQ(qmv2.parent_path().filename(), "replays");
    expect_tool({"/usr/bin/python3", record_script("qmv_reader.py"), qmv2.string(), "is_3d=0",
                 "frames=" + std::to_string(baked_frames)});
    expect_tool({"/usr/bin/python3", record_script("qmv_reader.py"), qmv3.string(), "is_3d=1",
                 "frames=30"});
    const fs::path html = path_after(html_toast);
    expect_tool({"/usr/bin/python3", record_script("html_check.py"), html.string(), qmv2.string(),
                 hex_of(html_title)});
    // The page plays in headless Chromium without a word on its console.
    const std::string browser = have_tool("chromium")           ? "chromium"
                                : have_tool("chromium-browser") ? "chromium-browser"
                                                                : "";
    if (browser.empty()) {
        ADD_FAILURE() << "Chromium is missing (scripts/deps.sh installs Debian's chromium)";
    } else {
        const ToolRun dom = run_tool(
            {browser, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--user-data-dir=" + (fs::path(::testing::TempDir()) / "e2e_chromium").string(),
             "--window-size=1280,720", "--virtual-time-budget=1000", "--enable-logging=stderr",
             "--v=0", "--dump-dom", "file://" + html.string()});
        EXPECT_EQ(dom.output.find("Uncaught"), std::string::npos) << dom.output;
        EXPECT_EQ(dom.output.find(":CONSOLE"), std::string::npos) << dom.output;
        EXPECT_NE(dom.output.find("<span id=\"info\">2D | " + std::to_string(baked_frames) +
                                  "f @ 30 FPS</span>"),
                  std::string::npos)
            << dom.output.substr(0, 3000);
    }
    const fs::path mp4 = path_after(mp4_toast);
    expect_tool({"/usr/bin/python3", record_script("mp4_check.py"), mp4.string(), "h264", "1280",
                 "720", std::to_string(baked_frames), "30"});
    expect_png(path_after(png_toast), png_want);

    // The program again, over the same data folder: the replays are listed
    // and one plays from the list.
    Driver second("bake_restart");
    const bool reopened = second.run(
        [&](Driver& d) {
            QuillmereApp& app = d.app();
            d.next_frame(2);
            EXPECT_EQ(app.saved_replays.size(), 2u);
            d.click(d.reveal_in_side_panel("📂 Load Saved .qmv (2)...").centre());
            const std::string stem = qmv2.stem().string();
            d.click(d.reveal(stem, {.window = "##Combo"}).centre());
            d.wait_until(
                "the replay installed",
                [&] {
                    return app.run_mode == RunMode::Playback && app.baked_animation &&
                           app.baked_animation->frames.size() == baked_frames &&
                           !app.baked_animation->is_3d;
                },
                10);
            const float head = app.playhead;
            d.wait_until(
                "the replay plays", [&] { return app.playhead > head + 2.0f; }, 300);
            d.screenshot("reloaded");
        },
        MAX_FRAMES, window_options(), test_services());
    EXPECT_TRUE(reopened);
}

std::size_t cells_of(const PixelBlueprint& bp, std::uint8_t m) {
    return static_cast<std::size_t>(std::count(bp.cells.begin(), bp.cells.end(), MaterialId{m}));
}

// What qbp_reader.py prints for a design: its name, its size, then every
// code with its number of cells, sorted.
std::string qbp_summary(const PixelBlueprint& bp) {
    std::map<std::string, std::size_t> counts;
    for (std::size_t y = 0; y < bp.height; ++y)
        for (std::size_t x = 0; x < bp.width; ++x) {
            const MaterialId m = bp.get(x, y);
            ++counts[m.is_valid() ? std::string(MATERIALS[m.value].code) : "."];
        }
    std::string out =
        bp.name + "\n" + std::to_string(bp.width) + " " + std::to_string(bp.height) + "\n";
    for (const auto& [code, n] : counts) out += code + " " + std::to_string(n) + "\n";
    return out;
}

// The mean position of the particles of one body.
glm::vec2 body_centre(const ContinuumWorld& w, std::uint16_t body) {
    glm::vec2 sum{0.0f};
    std::size_t n = 0;
    for (std::size_t i = 0; i < w.size(); ++i)
        if (w.body_id[i] == body) {
            sum += w.pos[i];
            ++n;
        }
    return n ? sum / static_cast<float>(n) : sum;
}

// A warhead drawn cell by cell in the projectile editor: a tungsten body
// and a Comp-B charge painted with the brush, named, saved to the data
// folder, placed in the range and fired.
TEST_F(Session, PixelWarhead) {
    Driver d("warhead");
    PixelBlueprint saved;
    fs::path file;
    float travelled = 0;
    const bool ok = d.run(
        [&](Driver& d) {
            QuillmereApp& app = d.app();
            BlueprintEditor& ed = app.projectile_editor;
            d.next_frame(2);
            d.click_label("🚀 Projectiles", TOP_BAR);
            d.wait_until(
                "the warhead editor",
                [&] { return app.shown_pixel_editor() == EditorSlot::Projectiles; }, 5);
            d.click(d.reveal_in_side_panel("🗑 Clear").centre());
            d.wait_until(
                "an empty grid", [&] { return !ed.blueprint.occupied_bounds().has_value(); }, 5);
            d.click(d.reveal_in_side_panel("✏ Brush").centre());
            d.wait_until(
                "the brush", [&] { return ed.tool == CadTool::Brush; }, 5);

            ImGuiWindow* central = d.window("##central");
            if (central == nullptr) d.fail("find the canvas", "no central area");
            const ImVec2 mid = central->Rect().GetCenter();
            // The body: three strokes of tungsten along the axis.
            d.click(d.reveal_in_side_panel("Tungsten").centre());
            d.wait_until(
                "tungsten", [&] { return ed.material == MaterialId{mat::WHA}; }, 5);
            for (float dy : {-12.0f, 0.0f, 12.0f})
                d.drag(ImVec2(mid.x - 160, mid.y + dy), ImVec2(mid.x + 60, mid.y + dy), 0, 8);
            d.wait_until(
                "tungsten cells", [&] { return cells_of(ed.blueprint, mat::WHA) > 40; }, 5);
            // The charge in the nose.
            d.click(d.reveal_in_side_panel("Comp-B HE").centre());
            d.wait_until(
                "Comp-B", [&] { return ed.material == MaterialId{mat::COMPB}; }, 5);
            d.drag(ImVec2(mid.x + 70, mid.y - 6), ImVec2(mid.x + 120, mid.y + 6), 0, 6);
            d.wait_until(
                "Comp-B cells", [&] { return cells_of(ed.blueprint, mat::COMPB) > 5; }, 5);

            // Its name, typed into the name field.
            const Found name_label = d.reveal_in_side_panel("Name:");
            d.click(ImVec2(name_label.rect.Max.x + 60.0f, name_label.centre().y));
            d.wait_until(
                "the name field", [&] { return ImGui::GetIO().WantTextInput; }, 5);
            d.key(SDLK_a, CTRL);
            d.type_text("E2E Penetrator");
            d.key(SDLK_RETURN);
            d.wait_until(
                "the name", [&] { return ed.blueprint.name == "E2E Penetrator"; }, 5);
            d.move_to(mid);
            d.wait_until(
                "the field let go", [&] { return !ImGui::GetIO().WantTextInput; }, 5);
            d.screenshot("drawn");

            d.click(d.reveal_in_side_panel("💾 Save").centre());
            d.wait_until(
                "saved", [&] { return ed.saved_blueprints.size() == 1; }, 10);
            saved = ed.blueprint;
            for (const auto& e : fs::directory_iterator(data_dir("projectiles")))
                if (e.path().extension() == ".qbp") file = e.path();
            d.screenshot("saved");

            d.click(d.reveal_in_side_panel("🚀 Place Warhead in Simulation Range ➡").centre());
            d.wait_until(
                "the warhead in the scene",
                [&] {
                    return app.scene.projectiles.size() == 1 &&
                           app.scene.projectiles[0].blueprint &&
                           app.active_tab == AppTab::Simulation;
                },
                10);
            EXPECT_EQ(*app.scene.projectiles[0].blueprint, saved);
            d.next_frame(2);
            d.screenshot("placed");

            const glm::vec2 start = body_centre(app.world_2d, 1);
            d.key(SDLK_SPACE);
            d.wait_until(
                "the run", [&] { return app.run_mode == RunMode::Live; }, 5);
            d.wait_until(
                "the warhead in flight", [&] { return app.world_2d.time > 6.0f; }, 900);
            travelled = glm::length(body_centre(app.world_2d, 1) - start);
            d.screenshot("fired");
        },
        MAX_FRAMES, window_options(), test_services());
    ASSERT_TRUE(ok);
    ASSERT_FALSE(file.empty()) << "no .qbp in the data folder";
    const ToolRun r =
        run_tool({"/usr/bin/python3", QUILM_EDITOR_TESTS "/qbp_reader.py", file.string()});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, qbp_summary(saved));
    EXPECT_GT(travelled, 0.5f) << "the warhead did not move";
}

}  // namespace
}  // namespace quilm::e2e
