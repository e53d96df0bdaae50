// The real window under a display server (Xvfb in CI, with Mesa's software
// OpenGL): it opens at its size, draws frames, shows the help window on F1
// and draws text, symbols and colour pictographs through the real renderer;
// the side panel's edge gets the shell's own east-only cursor at its
// narrowest.
// Each test saves its last frame as a PNG for an independent reader
// (check_screenshots.py) and for a person to look at.
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/app_update.hpp"
#include "app/bake_bridge.hpp"
#include "editor/blueprint_editor.hpp"
#include "editor/canvas_input.hpp"
#include "editor/editor_canvas.hpp"
#include "editor/editor_sidebar.hpp"
#include "glyph_specimen.hpp"
#include "panels/help_window.hpp"
#include "panels/library_window.hpp"
#include "panels/projectiles_tab.hpp"
#include "panels/side_panel.hpp"
#include "panels/simulation_tab.hpp"
#include "render/camera_presets.hpp"
#include "scene/builtin_designs.hpp"
#include "scene/temp_home.hpp"
#include "shell/shell.hpp"
#include "shell/window_options.hpp"
#include "sim/particles.hpp"
#include "view/colorbar.hpp"
#include "view/dock.hpp"
#include "view/fonts.hpp"
#include "view/gui_text.hpp"
#include "view/overlay_geometry.hpp"
#include "view/ui_theme.hpp"
#include "view/welcome_card.hpp"

namespace quilm {
namespace {

// The OpenGL driver is loaded and unloaded by the GL library; once unloaded,
// its leftovers at exit cannot be named by the leak checker, so its
// suppressions could not match them. Loading the driver here for good
// keeps it mapped until the process ends.
const bool gl_driver_kept = [] {
    for (const char* lib : {"libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
        dlopen(lib, RTLD_LAZY | RTLD_NODELETE);
    }
    return true;
}();

struct Capture {
    std::vector<Rgba8> pixels;
    int width = 0, height = 0;
};

// Pixels that differ between two pictures over the part they share: a
// running view is shorter than the staged one by the bar that appears
// below it.
std::size_t pixels_changed(const Capture& a, const Capture& b) {
    std::size_t changed = 0;
    const int w = std::min(a.width, b.width), h = std::min(a.height, b.height);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            changed += !(a.pixels[static_cast<std::size_t>(y) * a.width + x] ==
                         b.pixels[static_cast<std::size_t>(y) * b.width + x]);
    return changed;
}

bool save_png(const std::string& path, const Capture& c) {
    return stbi_write_png(path.c_str(), c.width, c.height, 4, c.pixels.data(), c.width * 4) != 0;
}

bool near(Rgba8 p, Rgba8 want, int tolerance) {
    return std::abs(p.r - want.r) <= tolerance && std::abs(p.g - want.g) <= tolerance &&
           std::abs(p.b - want.b) <= tolerance;
}

std::size_t count_near(const Capture& c, Rgba8 want, int tolerance) {
    return static_cast<std::size_t>(std::count_if(
        c.pixels.begin(), c.pixels.end(), [&](Rgba8 p) { return near(p, want, tolerance); }));
}

// The central area of a shot of the window with the side panel at its
// starting width and a context bar of the given height.
PanelRect central_rect(const Capture& c, float context_bar_height = 0.0f) {
    return layout_rects({c.width, c.height}, SIDE_PANEL_DEFAULT_WIDTH, context_bar_height).central;
}

// How many pixels of the w x h block of `view` from row `top` down equal
// the shot's pixels at the same place within `rect`.
std::size_t same_pixels(const Capture& shot, const Capture& view, const PanelRect& rect, int w,
                        int h, int top = 0) {
    std::size_t same = 0;
    const int x0 = static_cast<int>(rect.min.x), y0 = static_cast<int>(rect.min.y);
    for (int y = top; y < top + h; ++y)
        for (int x = 0; x < w; ++x)
            same += shot.pixels[(y0 + y) * shot.width + x0 + x] == view.pixels[y * view.width + x];
    return same;
}

// The rows of the 2D view that no instrument covers while nothing is
// pinned or measured: below the staging banner, above the scale bar, the
// probe and the HUD. The picture there is the view's image itself.
constexpr int VIEW_CLEAR_TOP = 100, VIEW_CLEAR_BOTTOM = 140;

Rgba8 pixel(const Capture& c, int x, int y) {
    return c.pixels[static_cast<std::size_t>(y) * c.width + x];
}

AppServices test_services() {
    AppServices s = default_services();
    s.engines = no_compute_engines("no device in the test");
    return s;
}

class Window : public testing::TempHome {};

TEST_F(Window, OpensAtItsSizeAndShowsTheHelpWindowOnF1) {
    Capture shot;
    bool help_seen = false;
    ShellHooks hooks;
    hooks.max_frames = 8;
    hooks.script = [](int frame, FrameInput& in) {
        if (frame == 1) in.keys.push_back({Key::F1, false, {}});
    };
    Capture view;  // the picture the 2D view rendered
    hooks.after_update = [&](int frame, QuillmereApp& app) {
        if (frame != 7) return;
        help_seen = app.help_open;
        view = {app.canvas_2d.pixels, static_cast<int>(app.canvas_2d.width),
                static_cast<int>(app.canvas_2d.height)};
    };
    hooks.capture_frames = {7};
    hooks.on_capture = [&](int, const std::vector<Rgba8>& px, int w, int h) { shot = {px, w, h}; };
    const ShellResult r = run_shell(window_options(), test_services(), hooks);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_TRUE(help_seen);
    ASSERT_EQ(shot.width, 1520);
    ASSERT_EQ(shot.height, 920);
    ASSERT_TRUE(save_png(QUILM_SHOT_DIR "/window_help.png", shot));
    // The empty 2D view fills the central area around the help window,
    // pixel for pixel as it rendered; the window's own fill and the amber
    // of the keycaps made it to the screen too.
    const PanelRect central = central_rect(shot);
    ASSERT_EQ(view.width, static_cast<int>(central.size().x));
    ASSERT_EQ(view.height, static_cast<int>(central.size().y));
    // (The staging banner's shadow reaches to about 300 points in.)
    EXPECT_EQ(same_pixels(shot, view, central, 250, 120), 250u * 120u);
    EXPECT_GT(count_near(shot, ui_theme::WINDOW_FILL, 0), std::size_t{30000});
    EXPECT_GT(count_near(shot, ui_theme::ACCENT_AMBER, 60), std::size_t{40});
}

TEST_F(Window, TheSidePanelsEdgeShowsAnEastOnlyCursorAtItsNarrowest) {
    // The pointer rests on the panel's right edge at the starting width,
    // then at the narrowest width, then away over the view; each cursor is
    // read a frame later, once the shell has shown what the frame asked for.
    SDL_Cursor* two_way = nullptr;
    SDL_Cursor* east = nullptr;
    SDL_Cursor* away = nullptr;
    ShellHooks hooks;
    hooks.max_frames = 14;
    const auto pointer_at = [](int frame) {
        return frame < 5    ? ImVec2(SIDE_PANEL_DEFAULT_WIDTH - 2, 400)
               : frame < 10 ? ImVec2(SIDE_PANEL_MIN_WIDTH - 2, 400)
                            : ImVec2(900, 400);
    };
    hooks.gui_input = [&](int frame) { ImGui::GetIO().MousePos = pointer_at(frame); };
    hooks.after_update = [&](int frame, QuillmereApp&) {
        if (frame == 4) two_way = SDL_GetCursor();
        if (frame == 5) set_side_panel_width(SIDE_PANEL_MIN_WIDTH);
        if (frame == 9) east = SDL_GetCursor();
        if (frame == 13) away = SDL_GetCursor();
    };
    const ShellResult r = run_shell(window_options(), test_services(), hooks);
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_NE(east, nullptr);
    EXPECT_NE(east, two_way);
    EXPECT_NE(east, away);
    EXPECT_NE(two_way, away);
}

TEST_F(Window, DrawsEveryLabelGlyphThroughTheRenderer) {
    Capture shot;
    ShellHooks hooks;
    hooks.max_frames = 4;
    hooks.after_update = [](int, QuillmereApp&) { test::draw_glyph_specimen(); };
    hooks.capture_frames = {3};
    hooks.on_capture = [&](int, const std::vector<Rgba8>& px, int w, int h) { shot = {px, w, h}; };
    const ShellResult r = run_shell(window_options(), test_services(), hooks);
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_TRUE(save_png(QUILM_SHOT_DIR "/window_glyphs.png", shot));
    // Colour pictographs are not tinted by the text colour: the red of the
    // recording dot and the orange of the fire are on screen.
    std::set<std::uint32_t> colours;
    for (Rgba8 p : shot.pixels) colours.insert(p.r << 16 | p.g << 8 | p.b);
    EXPECT_GT(colours.size(), 500u);
    EXPECT_GT(count_near(shot, {221, 46, 68, 255}, 40), std::size_t{20});
}

TEST_F(Window, TexturesShowTheirPixelsUnfilteredAndUpdateInPlace) {
    Capture shot;
    ShellHooks hooks;
    hooks.max_frames = 5;
    std::optional<TextureHandle> tex;
    const std::vector<Rgba8> first = {
        {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    const std::vector<Rgba8> second = {
        {200, 40, 10, 255}, {10, 200, 40, 255}, {40, 10, 200, 255}, {0, 0, 0, 255}};
    hooks.after_update = [&](int frame, QuillmereApp& app) {
        const TextureSink& sink = app.services.textures;
        if (frame == 1) tex = sink.create({first, 2, 2});
        if (frame == 2 && tex) sink.update(*tex, {second, 2, 2});
        if (!tex) return;
        ImGui::GetForegroundDrawList()->AddImage(
            reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(*tex)), ImVec2(100, 100),
            ImVec2(300, 300));
        if (frame == 4) sink.release(*tex);
    };
    hooks.capture_frames = {3};
    hooks.on_capture = [&](int, const std::vector<Rgba8>& px, int w, int h) { shot = {px, w, h}; };
    const ShellResult r = run_shell(window_options(), test_services(), hooks);
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_TRUE(tex);
    ASSERT_EQ(shot.width, 1520);
    const auto at = [&](int x, int y) {
        return shot.pixels[static_cast<std::size_t>(y) * shot.width + x];
    };
    // Each texel covers its 100 x 100 quarter edge to edge, with no blend
    // into its neighbour, in the colours of the update.
    EXPECT_EQ(at(101, 101), second[0]);
    EXPECT_EQ(at(199, 150), second[0]);
    EXPECT_EQ(at(200, 150), second[1]);
    EXPECT_EQ(at(150, 250), second[2]);
    EXPECT_EQ(at(298, 298), second[3]);
}

TEST_F(Window, ShowsTheBlueprintEditorWithABuiltInDesignAndAStroke) {
    // The warhead editor as the side panel and central panel will hold it:
    // a built-in design loaded, saved once (so the status line and the
    // saved-design menu show), and a boron-carbide stroke drawn across it
    // with the editor's own stroke steps, mirrored top to bottom. The side
    // panel is taller than the window: a second picture shows it scrolled
    // to its end.
    Capture shot, bottom;
    BlueprintEditor ed = make_projectile_editor();
    ShellHooks hooks;
    hooks.max_frames = 12;
    const GridCell path[] = {{6, 4}, {20, 8}, {34, 10}, {48, 12}};
    hooks.after_update = [&](int frame, QuillmereApp& app) {
        const TextureSink& sink = app.services.textures;
        if (frame == 11) {
            release_canvas_texture(ed, sink);
            return;
        }
        if (frame == 0) {
            ed.load_blueprint(BuiltinProjectileBp::build(BuiltinProjectileBp::Pg7Heat),
                              std::nullopt);
            ed.save_now(app.services.now());
            ed.material = MaterialId{mat::B4C};
            ed.brush_radius = 1;
        }
        if (frame == 1) canvas_press(ed, path[0], false);
        if (frame >= 2 && frame <= 4) canvas_continue_stroke(ed, path[frame - 1]);
        if (frame == 5) canvas_release(ed, true);

        const ImGuiViewport* vp = ImGui::GetMainViewport();
        const float side = 400;
        const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoSavedSettings;
        ImGui::SetNextWindowPos(vp->Pos);
        ImGui::SetNextWindowSize(ImVec2(side, vp->Size.y));
        ImGui::PushStyleColor(ImGuiCol_WindowBg, ui_theme::painter_color(ui_theme::PANEL_FILL));
        ImGui::Begin("editor side panel", nullptr, flags);
        draw_sidebar(ed, 0.35f, app.services.now());
        if (frame >= 8) ImGui::SetScrollHereY(1.0f);
        ImGui::End();
        ImGui::PopStyleColor();
        ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + side, vp->Pos.y));
        ImGui::SetNextWindowSize(ImVec2(vp->Size.x - side, vp->Size.y));
        ImGui::PushStyleColor(ImGuiCol_WindowBg, ui_theme::painter_color(CENTRAL_FILL));
        ImGui::Begin("editor canvas", nullptr, flags | ImGuiWindowFlags_NoScrollWithMouse);
        draw_canvas(ed, 0.35f, sink);
        ImGui::End();
        ImGui::PopStyleColor();
    };
    hooks.capture_frames = {7, 10};
    hooks.on_capture = [&](int frame, const std::vector<Rgba8>& px, int w, int h) {
        (frame == 7 ? shot : bottom) = {px, w, h};
    };
    const ShellResult r = run_shell(window_options(), test_services(), hooks);
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_TRUE(save_png(QUILM_SHOT_DIR "/window_editor.png", shot));
    ASSERT_TRUE(save_png(QUILM_SHOT_DIR "/window_editor_sidebar_end.png", bottom));
    EXPECT_EQ(ed.undo_stack.size(), 2u) << "the load and the stroke";
    EXPECT_EQ(ed.saved_blueprints.size(), 1u);
    EXPECT_FALSE(ed.canvas_texture);
    // The cells came out at the canvas's zoom: the boron-carbide stroke
    // (two mirrored strokes of radius 1) and the design's Comp-B charge.
    const Rgb8 w = MATERIALS[mat::B4C].color, hc = MATERIALS[mat::COMPB].color;
    EXPECT_GT(count_near(shot, {w.r, w.g, w.b, 255}, 0), std::size_t{2 * 100 * 80});
    EXPECT_GT(count_near(shot, {hc.r, hc.g, hc.b, 255}, 0), std::size_t{5000});
    EXPECT_GT(count_near(shot, CANVAS_FILL, 0), std::size_t{50000});
    EXPECT_GT(count_near(shot, ui_theme::CARD_FILL, 0), std::size_t{50000});
}

TEST_F(Window, ShowsALoadedPresetInThe2DViewStagedAndRunning) {
    // The HEAT preset loaded into the 2D view, pictured as staged, then
    // launched with Space and pictured again after some frames of the run.
    Capture staged, running, staged_view, running_view;
    float staged_time = -1, run_time = -1;
    ShellHooks hooks;
    hooks.max_frames = 86;
    hooks.script = [](int frame, FrameInput& in) {
        if (frame == 5) in.keys.push_back({Key::Space, false, {}});
    };
    hooks.after_update = [&](int frame, QuillmereApp& app) {
        if (frame == 0) app.load_preset(ScenarioPreset::HeatVsRhaArmor);
        const auto keep = [&](Capture& c) {
            c = {app.canvas_2d.pixels, static_cast<int>(app.canvas_2d.width),
                 static_cast<int>(app.canvas_2d.height)};
        };
        if (frame == 4) {
            keep(staged_view);
            staged_time = app.world_2d.time;
        }
        if (frame == 85) {
            keep(running_view);
            run_time = app.world_2d.time;
        }
    };
    hooks.capture_frames = {4, 85};
    hooks.on_capture = [&](int frame, const std::vector<Rgba8>& px, int w, int h) {
        (frame == 4 ? staged : running) = {px, w, h};
    };
    const ShellResult r = run_shell(window_options(), test_services(), hooks);
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_TRUE(save_png(QUILM_SHOT_DIR "/window_view2d_staged.png", staged));
    ASSERT_TRUE(save_png(QUILM_SHOT_DIR "/window_view2d_running.png", running));
    EXPECT_EQ(staged_time, 0.0f);
    EXPECT_GT(run_time, 0.0f);
    // Each picture on screen is the view's own image, pixel for pixel,
    // over the whole central area where no instrument lies over it; while
    // staging, the bodies' outlines, arrows and paths are drawn over it
    // too, a thin share of it. The run has a timeline to scrub: its bar
    // takes the bottom.
    for (const auto& [shot, view, bar] : {std::tuple{&staged, &staged_view, 0.0f},
                                          {&running, &running_view, TIMELINE_BAR_HEIGHT}}) {
        const PanelRect central = central_rect(*shot, bar);
        ASSERT_EQ(view->width, static_cast<int>(central.size().x));
        ASSERT_EQ(view->height, static_cast<int>(central.size().y));
        const int rows = view->height - VIEW_CLEAR_TOP - VIEW_CLEAR_BOTTOM;
        const std::size_t all = static_cast<std::size_t>(view->width) * rows;
        const std::size_t same =
            same_pixels(*shot, *view, central, view->width, rows, VIEW_CLEAR_TOP);
        if (shot == &staged) {
            EXPECT_GT(same, all * 97 / 100);
            EXPECT_LT(same, all);
        } else {
            EXPECT_EQ(same, all);
        }
    }
    // The armour plate and the warhead's copper liner are on screen, and
    // the run changed the picture.
    const Rgb8 rha = MATERIALS[mat::RHA].color, cu = MATERIALS[mat::CU].color;
    EXPECT_GT(count_near(staged, {rha.r, rha.g, rha.b, 255}, 40), std::size_t{20000});
    EXPECT_GT(count_near(staged, {cu.r, cu.g, cu.b, 255}, 40), std::size_t{300});
    std::size_t changed = 0;
    for (std::size_t i = 0; i < staged.pixels.size(); ++i)
        changed += !(staged.pixels[i] == running.pixels[i]);
    EXPECT_GT(changed, std::size_t{1000});
}

// The frame's panels in a window of `width` x `height` with the HEAT preset
// loaded: the shots are taken at `captures`, after `setup` has put the
// application into the state the shot shows. Returns the shots in order,
// with the view's own picture at the frame of each.
struct LayoutShot {
    Capture screen, view;
};
std::vector<LayoutShot> layout_shots(int width, int height, const std::vector<int>& captures,
                                     const std::function<void(int, QuillmereApp&)>& setup) {
    std::vector<LayoutShot> shots(captures.size());
    WindowOptions options = window_options();
    options.width = width;
    options.height = height;
    ShellHooks hooks;
    hooks.max_frames = captures.back() + 1;
    hooks.after_update = [&](int frame, QuillmereApp& app) {
        if (frame == 0) app.load_preset(ScenarioPreset::HeatVsRhaArmor);
        setup(frame, app);
        for (std::size_t k = 0; k < captures.size(); ++k) {
            if (captures[k] != frame) continue;
            shots[k].view = {app.canvas_2d.pixels, static_cast<int>(app.canvas_2d.width),
                             static_cast<int>(app.canvas_2d.height)};
        }
    };
    hooks.capture_frames = captures;
    hooks.on_capture = [&](int frame, const std::vector<Rgba8>& px, int w, int h) {
        for (std::size_t k = 0; k < captures.size(); ++k)
            if (captures[k] == frame) shots[k].screen = {px, w, h};
    };
    const ShellResult r = run_shell(options, test_services(), hooks);
    EXPECT_TRUE(r.ok()) << r.error;
    return shots;
}

// The frame of every panel is where the layout puts it: the top bar's fill
// under its border, the side panel's fill and its right edge, the status
// bar's fill under its border, each in its own colour.
void expect_panel_frames(const Capture& c, bool side_panel_empty_at_bottom) {
    const int w = c.width, h = c.height, side = static_cast<int>(SIDE_PANEL_DEFAULT_WIDTH);
    // Inside the top bar's left margin, where no control lies.
    EXPECT_EQ(pixel(c, 6, 24), TOP_BAR_FRAME.fill);
    EXPECT_EQ(pixel(c, w / 2, 47), PANEL_BORDER);
    EXPECT_EQ(pixel(c, side - 1, h / 2), PANEL_BORDER);
    if (side_panel_empty_at_bottom) {
        EXPECT_EQ(pixel(c, side / 2, h - 20), SIDE_PANEL_FRAME.fill);
    }
    // Inside the status bar's right margin, clear of its text.
    EXPECT_EQ(pixel(c, w - 6, h - 13), STATUS_BAR_FRAME.fill);
    EXPECT_EQ(pixel(c, (side + w) / 2, h - 26), PANEL_BORDER);
}

TEST_F(Window, LaysOutTheBarsTheSidePanelAndTheCentralViewAtFullSize) {
    // The HEAT preset staged; first the Targets tab in its designer mode
    // (its head above the panel, the preset in the 2D view), then the
    // Projectiles tab in the warhead editor (the sidebar in the panel, the
    // canvas in the centre).
    const std::vector<LayoutShot> shots =
        layout_shots(1520, 920, {5, 10}, [](int f, QuillmereApp& a) {
            if (f == 1) {
                a.active_tab = AppTab::Targets;
                a.targets_tab_designer = true;
            }
            if (f == 6) a.active_tab = AppTab::Projectiles;
        });
    ASSERT_EQ(shots.size(), 2u);
    const Capture& designer = shots[0].screen;
    const Capture& editor = shots[1].screen;
    ASSERT_EQ(designer.width, 1520);
    ASSERT_EQ(designer.height, 920);
    ASSERT_TRUE(save_png(QUILM_SHOT_DIR "/window_layout_designer.png", designer));
    ASSERT_TRUE(save_png(QUILM_SHOT_DIR "/window_layout_editor.png", editor));
    expect_panel_frames(designer, true);
    expect_panel_frames(editor, false);
    // The view is the central area, pixel for pixel, between the
    // instruments, but for the staged bodies' gizmos drawn over it.
    const PanelRect central = central_rect(designer);
    const Capture& view = shots[0].view;
    ASSERT_EQ(view.width, 1162);
    ASSERT_EQ(view.height, 846);
    const int rows = 846 - VIEW_CLEAR_TOP - VIEW_CLEAR_BOTTOM;
    EXPECT_GT(same_pixels(designer, view, central, view.width, rows, VIEW_CLEAR_TOP),
              std::size_t{1162} * rows * 97 / 100);
    const Rgb8 rha = MATERIALS[mat::RHA].color;
    EXPECT_GT(count_near(designer, {rha.r, rha.g, rha.b, 255}, 40), std::size_t{20000});
    // The warhead editor: its canvas, the sidebar's cards and the amber of
    // its banner and placement button.
    EXPECT_GT(count_near(editor, CANVAS_FILL, 0), std::size_t{300000});
    EXPECT_GT(count_near(editor, ui_theme::CARD_FILL, 0), std::size_t{50000});
    EXPECT_GT(count_near(editor, ui_theme::ACCENT_AMBER, 60), std::size_t{40});
}

TEST_F(Window, LaysOutTheTargetEditorAndBothWindowsAtTheMinimumSize) {
    // At 1024 x 640: the target editor's sidebar and canvas, then the
    // library window over them.
    const std::vector<LayoutShot> shots =
        layout_shots(1024, 640, {5, 10}, [](int f, QuillmereApp& a) {
            if (f == 1) a.active_tab = AppTab::Targets;
            if (f == 6) a.library_open = true;
        });
    ASSERT_EQ(shots.size(), 2u);
    const Capture& editor = shots[0].screen;
    const Capture& windows = shots[1].screen;
    ASSERT_EQ(editor.width, 1024);
    ASSERT_EQ(editor.height, 640);
    ASSERT_TRUE(save_png(QUILM_SHOT_DIR "/window_layout_min_editor.png", editor));
    ASSERT_TRUE(save_png(QUILM_SHOT_DIR "/window_layout_min_windows.png", windows));
    expect_panel_frames(editor, false);
    // The design's grid fills the canvas; its information bar is on screen.
    EXPECT_GT(count_near(editor, INFO_TEXT_COLOR, 40), std::size_t{100});
    EXPECT_GT(count_near(editor, ui_theme::CARD_FILL, 0), std::size_t{30000});
    EXPECT_GT(count_near(windows, ui_theme::WINDOW_FILL, 0), std::size_t{100000});
}

TEST_F(Window, ShowsTheScenarioLibraryAtFullAndMinimumSize) {
    // The HEAT preset loaded (its card first and marked loaded) with every
    // scenario listed at full size; at the minimum size the five naval and
    // structural ones, whose last row holds one card.
    struct Shot {
        int width, height;
        ScenarioCategory filter;
        const char* file;
    };
    const Shot shots[] = {{1520, 920, ScenarioCategory::All, QUILM_SHOT_DIR "/window_library.png"},
                          {1024, 640, ScenarioCategory::NavalBunkerStructural,
                           QUILM_SHOT_DIR "/window_library_min.png"}};
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.file);
        const std::vector<LayoutShot> taken =
            layout_shots(s.width, s.height, {6}, [&](int f, QuillmereApp& a) {
                if (f == 1) {
                    a.library_category = s.filter;
                    a.library_open = true;
                }
            });
        ASSERT_EQ(taken.size(), 1u);
        const Capture& c = taken[0].screen;
        ASSERT_EQ(c.width, s.width);
        ASSERT_EQ(c.height, s.height);
        ASSERT_TRUE(save_png(s.file, c));
        EXPECT_GT(count_near(c, ui_theme::WINDOW_FILL, 0), std::size_t{50000});
        EXPECT_GT(count_near(c, ui_theme::CARD_FILL, 0), std::size_t{100000});
        // The load buttons' and the chosen filter's fill.
        EXPECT_GT(count_near(c, {22, 60, 90, 255}, 0), std::size_t{3000});
    }
}

// Pixels right of x0 in the rows y0 to y1 (exclusive) for which `pred`
// holds.
template <class Pred>
std::size_t count_where(const Capture& c, int x0, int y0, int y1, Pred&& pred) {
    std::size_t n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, c.height); ++y)
        for (int x = std::max(x0, 0); x < c.width; ++x) n += pred(pixel(c, x, y));
    return n;
}

// Pixels near `want` within the rows y0 to y1 (exclusive) of the shot.
std::size_t count_in_rows(const Capture& c, Rgba8 want, int tolerance, int y0, int y1) {
    return count_where(c, 0, y0, y1, [&](Rgba8 p) { return near(p, want, tolerance); });
}

// The bar tests' run of the HEAT preset: launched at frame 5, paused on
// the keyframe four back at frame 31, baking from there at frame 35.
void launch_scrub_and_bake(int f, QuillmereApp& a) {
    if (f == 5) a.launch();
    if (f == 31) {
        a.paused = true;
        scrub_timeline(a.timeline_2d, a.world_2d, -4, a.paused);
    }
    if (f == 35) {
        BakeSettings settings;
        settings.current_preset = a.current_preset;
        BakeServices services;
        services.now = a.services.now;
        with_bake_host(a, [&](BakeHost& host) {
            start_bake(host, a.world_2d, a.world_3d, a.scene, settings, false, services);
        });
    }
}

TEST_F(Window, ShowsTheBarsStagedRunningScrubbedAndBaking) {
    // The HEAT preset staged; launched and running with its timeline
    // recorded; paused on a keyframe four back; then baking from there.
    struct Seen {
        RunMode mode = RunMode::Staging;
        bool paused = false, branched = false, baking = false;
        std::size_t keyframes = 0;
    };
    std::vector<Seen> seen;
    const std::vector<int> captures = {4, 30, 34, 38};
    const std::vector<LayoutShot> shots =
        layout_shots(1520, 920, captures, [&](int f, QuillmereApp& a) {
            launch_scrub_and_bake(f, a);
            if (std::find(captures.begin(), captures.end(), f) != captures.end()) {
                seen.push_back({a.run_mode, a.paused, a.timeline_2d.pending_branch.has_value(),
                                a.bake_job.has_value(), a.timeline_2d.size()});
            }
        });
    ASSERT_EQ(shots.size(), 4u);
    ASSERT_EQ(seen.size(), 4u);
    const char* names[] = {"window_bars_staged.png", "window_bars_running.png",
                           "window_bars_scrubbed.png", "window_bars_baking.png"};
    for (std::size_t k = 0; k < shots.size(); ++k) {
        ASSERT_EQ(shots[k].screen.width, 1520);
        ASSERT_TRUE(save_png(std::string(QUILM_SHOT_DIR "/") + names[k], shots[k].screen));
        expect_panel_frames(shots[k].screen, false);
    }
    EXPECT_EQ(seen[0].mode, RunMode::Staging);
    EXPECT_EQ(seen[1].mode, RunMode::Live);
    EXPECT_FALSE(seen[1].paused);
    EXPECT_GT(seen[1].keyframes, 5u);
    EXPECT_TRUE(seen[2].paused && seen[2].branched);
    EXPECT_TRUE(seen[3].baking);
    const Rgba8 green = ui_theme::ACCENT_GREEN, amber = ui_theme::ACCENT_AMBER;
    const Rgba8 violet = ui_theme::ACCENT_VIOLET;
    // The run button: green Launch, amber Pause, green Resume.
    EXPECT_GT(count_in_rows(shots[0].screen, green, 0, 0, 47), std::size_t{1000});
    EXPECT_GT(count_in_rows(shots[1].screen, amber, 0, 0, 47), std::size_t{1000});
    EXPECT_GT(count_in_rows(shots[2].screen, green, 0, 0, 47), std::size_t{1000});
    // The bottom bar: none while staging, the timeline's fill while live,
    // the bake bar's violet border and fill while baking.
    const int timeline_top = 920 - 26 - static_cast<int>(TIMELINE_BAR_HEIGHT);
    const Rgba8 timeline_fill = TIMELINE_BAR_FRAME.fill, bake_fill = BAKE_BAR_FRAME.fill;
    // (The scale bar's glass may match the fill in a pixel or two.)
    EXPECT_LT(count_in_rows(shots[0].screen, timeline_fill, 0, timeline_top, 894), 200u);
    for (int k : {1, 2})
        EXPECT_GT(count_in_rows(shots[k].screen, timeline_fill, 0, timeline_top, 894),
                  std::size_t{20000});
    EXPECT_GT(count_in_rows(shots[3].screen, bake_fill, 0, timeline_top, 894), std::size_t{20000});
    EXPECT_GT(count_in_rows(shots[3].screen, violet, 0, timeline_top, 894), std::size_t{1000});
}

TEST_F(Window, ShowsTheBottomBarsRunningScrubbedAndBakingAtTheMinimumSize) {
    // The same states as above in the smallest window: each bottom bar and
    // the status bar keep their items within the 666 points right of the
    // side panel, in their compact forms.
    const std::vector<int> captures = {30, 34, 38};
    bool branched = false, baking = false;
    const std::vector<LayoutShot> shots =
        layout_shots(1024, 640, captures, [&](int f, QuillmereApp& a) {
            launch_scrub_and_bake(f, a);
            if (f == 34) branched = a.timeline_2d.pending_branch.has_value();
            if (f == 38) baking = a.bake_job.has_value();
        });
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_TRUE(branched);
    EXPECT_TRUE(baking);
    const char* names[] = {"window_bars_running_min.png", "window_bars_scrubbed_min.png",
                           "window_bars_baking_min.png"};
    const int bar_top = 640 - 26 - static_cast<int>(TIMELINE_BAR_HEIGHT);
    for (std::size_t k = 0; k < shots.size(); ++k) {
        SCOPED_TRACE(names[k]);
        const Capture& shot = shots[k].screen;
        ASSERT_EQ(shot.width, 1024);
        ASSERT_TRUE(save_png(std::string(QUILM_SHOT_DIR "/") + names[k], shot));
        expect_panel_frames(shot, false);
        // The bars' right margins hold nothing but their fill: no item runs
        // into or past them.
        const Rgba8 fill = k == 2 ? BAKE_BAR_FRAME.fill : TIMELINE_BAR_FRAME.fill;
        for (int y = bar_top + 2; y < 640 - 26 - 2; ++y) {
            for (int x = 1024 - 11; x < 1024 - 1; ++x)
                EXPECT_EQ(pixel(shot, x, y), fill) << x << "," << y;
        }
        for (int y = 640 - 24; y < 640 - 2; ++y) {
            for (int x = 1024 - 11; x < 1024 - 1; ++x)
                EXPECT_EQ(pixel(shot, x, y), STATUS_BAR_FRAME.fill) << x << "," << y;
        }
    }
}

TEST_F(Window, ShowsTheToastOfAPngSavedWithF12AtFullAndMinimumSize) {
    // The HEAT preset staged; F12 pressed at frame 4, through the window's
    // own key events; the frame after shows the outcome at the bottom of
    // the 2D view.
    for (const auto& [width, height, name] :
         {std::tuple{1520, 920, "window_toast_png.png"}, {1024, 640, "window_toast_png_min.png"}}) {
        SCOPED_TRACE(name);
        WindowOptions options = window_options();
        options.width = width;
        options.height = height;
        Capture shot;
        std::string toast;
        ShellHooks hooks;
        hooks.max_frames = 7;
        hooks.script = [](int frame, FrameInput& in) {
            if (frame == 4) in.keys.push_back({Key::F12, false, {}});
        };
        hooks.after_update = [&](int frame, QuillmereApp& app) {
            if (frame == 0) app.load_preset(ScenarioPreset::HeatVsRhaArmor);
            if (frame == 5 && app.toast) toast = app.toast->text;
        };
        hooks.capture_frames = {5};
        hooks.on_capture = [&](int, const std::vector<Rgba8>& px, int w, int h) {
            shot = {px, w, h};
        };
        const ShellResult r = run_shell(options, test_services(), hooks);
        ASSERT_TRUE(r.ok()) << r.error;
        ASSERT_TRUE(save_png(std::string(QUILM_SHOT_DIR "/") + name, shot));
        const std::string saved = "Saved PNG capture: ";
        ASSERT_EQ(toast.rfind(saved, 0), 0u) << toast;
        EXPECT_TRUE(std::filesystem::is_regular_file(toast.substr(saved.size()))) << toast;
        // The box's outline and text, green over the dark view, in the rows
        // of the toast and nowhere in the view above them (the armour and
        // the warhead hold no such green). The message is wider than the
        // room the scale bar and the probe leave it at the view's bottom,
        // so the box sits just above the probe: its centre 108 (the probe's
        // top), 7 (the gap and the outline) and 14 (half the box) above the
        // view's bottom edge.
        const int centre = height - static_cast<int>(STATUS_BAR_HEIGHT) - 108 - 7 - 14;
        const auto green = [](Rgba8 p) { return p.g > 120 && p.g - p.r > 60; };
        const auto text = [](Rgba8 p) { return p.g > 190 && p.g - p.r > 40; };
        const int side = static_cast<int>(SIDE_PANEL_DEFAULT_WIDTH);
        EXPECT_GT(count_where(shot, side, centre - 16, centre + 16, green), std::size_t{800});
        EXPECT_GT(count_where(shot, side, centre - 7, centre + 8, text), std::size_t{120});
        // (Above the staging banner's green text at the view's top.)
        EXPECT_EQ(count_where(shot, side, 48 + 90, centre - 20, green), 0u);
    }
}

TEST_F(Window, ShowsTheSimulationTabStagedRunningAndIn3D) {
    // The HEAT preset on the Simulation tab: staged, at the panel's default
    // width and at its narrowest, then running, then staged in 3D, again at
    // both widths. The cards fill the side panel over their own fill.
    const std::vector<int> captures = {4, 8, 16, 24, 30};
    const std::vector<LayoutShot> shots =
        layout_shots(1520, 920, captures, [](int f, QuillmereApp& a) {
            if (f == 5 || f == 25) set_side_panel_width(SIDE_PANEL_MIN_WIDTH);
            if (f == 9) set_side_panel_width(SIDE_PANEL_DEFAULT_WIDTH);
            if (f == 10) a.launch();
            if (f == 17) {
                a.reset_to_staging();
                a.set_sim_dimension(true);
                set_side_panel_width(SIDE_PANEL_DEFAULT_WIDTH);
            }
        });
    ASSERT_EQ(shots.size(), captures.size());
    const char* names[] = {"window_simtab_staged.png", "window_simtab_staged_min.png",
                           "window_simtab_running.png", "window_simtab_3d.png",
                           "window_simtab_3d_min.png"};
    const int widths[] = {358, 316, 358, 358, 316};
    for (std::size_t k = 0; k < shots.size(); ++k) {
        SCOPED_TRACE(names[k]);
        const Capture& shot = shots[k].screen;
        ASSERT_EQ(shot.width, 1520);
        ASSERT_TRUE(save_png(std::string(QUILM_SHOT_DIR "/") + names[k], shot));
        // The cards' fill covers much of the panel, and the panel's right
        // edge lies where its width says.
        std::size_t card_fill = 0;
        for (int y = 48; y < shot.height; ++y)
            for (int x = 0; x < widths[k] - 1; ++x)
                card_fill += pixel(shot, x, y) == ui_theme::CARD_FILL;
        EXPECT_GT(card_fill, std::size_t{60000});
        EXPECT_EQ(pixel(shot, widths[k] - 1, shot.height / 2), PANEL_BORDER);
    }
    // The start button's green only while staging, in the panel.
    const auto panel_green = [&](const Capture& c) {
        std::size_t n = 0;
        for (int y = 48; y < c.height; ++y)
            for (int x = 0; x < 300; ++x) n += near(pixel(c, x, y), ui_theme::ACCENT_GREEN, 0);
        return n;
    };
    EXPECT_GT(panel_green(shots[0].screen), std::size_t{3000});
    EXPECT_LT(panel_green(shots[2].screen), std::size_t{1000});
}

// The side panel's scroll area in the frame being built.
ImGuiWindow* side_scroll_area() {
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string_view(w->Name).find("##side_scroll") != std::string_view::npos) return w;
    return nullptr;
}

// The top of the first run of glyphs in `list` that spells `text` (spaces
// are not drawn), in the frame being built; none while the text lies
// outside the visible part of the list's window, where it is not drawn.
std::optional<float> text_top(const ImDrawList& list, std::string_view text) {
    std::map<std::pair<float, float>, const ImFontGlyph*> atlas;
    for (const ImFont* f : ImGui::GetIO().Fonts->Fonts)
        for (const ImFontGlyph& g : f->Glyphs)
            if (g.Visible) atlas.emplace(std::make_pair(g.U0, g.V0), &g);
    std::u16string want;
    for (char16_t c : gui::gui_chars(text))
        if (c != u' ') want.push_back(c);
    std::u16string drawn;
    std::vector<float> tops;
    for (int i = 0; i + 3 < list.VtxBuffer.Size; ++i) {
        const ImDrawVert& v = list.VtxBuffer[i];
        const auto it = atlas.find({v.uv.x, v.uv.y});
        if (it == atlas.end() || list.VtxBuffer[i + 2].uv.x != it->second->U1) continue;
        drawn.push_back(static_cast<char16_t>(it->second->Codepoint));
        tops.push_back(v.pos.y);
        i += 3;
    }
    const std::size_t at = drawn.find(want);
    if (at == std::u16string::npos) return std::nullopt;
    return tops[at];
}

// Scrolls the side panel frame by frame until the card titled `title`
// stands at its top, or as near as the panel scrolls: a screen further
// down while the title is not drawn. True once it stands there.
bool scroll_card_to_top(std::string_view title) {
    ImGuiWindow* area = side_scroll_area();
    if (area == nullptr) return false;
    const std::optional<float> top = text_top(*area->DrawList, title);
    if (!top) {
        ImGui::SetScrollY(area, area->Scroll.y + area->Size.y * 0.8f);
        return false;
    }
    // A card near the end goes as far up as the panel scrolls.
    const float want = std::min(area->Scroll.y + *top - area->Pos.y - 6.0f, area->ScrollMax.y);
    if (std::fabs(want - area->Scroll.y) < 1.0f) return true;
    ImGui::SetScrollY(area, want);
    return false;
}

TEST_F(Window, ShowsTheTargetsDesignerWithACompositeAndAPlanetSelected) {
    // The Targets tab's designer over a staged composite and planet: the
    // side panel scrolled to the selected target's card, the composite's
    // layer list, then the planet's shells, each at the panel's default
    // width and at its narrowest, at the window's full and minimum size.
    struct Size {
        int w, h;
        const char* suffix;
    };
    for (const Size& size : {Size{1520, 920, ""}, Size{1024, 640, "_small"}}) {
        SCOPED_TRACE(size.w);
        // Phases of 12 frames: composite wide, composite narrow, planet wide,
        // planet narrow; each scrolls its card up, then is captured.
        const std::vector<int> captures = {13, 25, 37, 49};
        bool up[4] = {false, false, false, false};
        const std::vector<LayoutShot> shots =
            layout_shots(size.w, size.h, captures, [&](int f, QuillmereApp& a) {
                if (f == 1) {
                    SceneSpec s;
                    s.targets.push_back(a.target_templates[4]);
                    TargetSpec planet = a.target_templates[5];
                    planet.x = 60.0f;
                    s.targets.push_back(planet);
                    a.scene = s;
                    a.selection = selection::Target{0};
                    a.rebuild_staging_world();
                    a.active_tab = AppTab::Targets;
                    a.targets_tab_designer = true;
                }
                const int phase = (f - 2) / 12;
                if (f < 2 || phase > 3) return;
                if ((f - 2) % 12 == 0) {
                    a.selection = selection::Target{phase < 2 ? 0u : 1u};
                    set_side_panel_width(phase % 2 == 0 ? SIDE_PANEL_DEFAULT_WIDTH
                                                        : SIDE_PANEL_MIN_WIDTH);
                } else if ((f - 2) % 12 >= 3 && !up[phase]) {
                    // Once the panel has laid out its new width and content.
                    up[phase] =
                        scroll_card_to_top(phase < 2 ? "SELECTED TARGET #1" : "SELECTED TARGET #2");
                }
            });
        ASSERT_EQ(shots.size(), captures.size());
        const char* names[] = {"composite", "composite_min", "planet", "planet_min"};
        const int widths[] = {358, 316, 358, 316};
        for (std::size_t k = 0; k < shots.size(); ++k) {
            SCOPED_TRACE(names[k]);
            EXPECT_TRUE(up[k]);
            const Capture& shot = shots[k].screen;
            ASSERT_EQ(shot.width, size.w);
            ASSERT_TRUE(save_png(
                std::string(QUILM_SHOT_DIR "/window_targets_") + names[k] + size.suffix + ".png",
                shot));
            std::size_t card_fill = 0, accent = 0;
            for (int y = 48; y < shot.height - 1; ++y) {
                for (int x = 0; x < widths[k] - 1; ++x) {
                    card_fill += pixel(shot, x, y) == ui_theme::CARD_FILL;
                    accent += near(pixel(shot, x, y), ui_theme::ACCENT_SKY, 0);
                }
            }
            EXPECT_GT(card_fill, std::size_t{40000});
            EXPECT_GT(accent, std::size_t{30});  // the selected card's header bar at least
            EXPECT_EQ(pixel(shot, widths[k] - 1, shot.height / 2), PANEL_BORDER);
        }
    }
}

TEST_F(Window, ShowsTheProjectilesDesignerWithARodAJetAndAWarheadSelected) {
    // The Projectiles tab's designer over a staged plate and three
    // projectiles (a long rod, a shaped-charge jet, a drawn HEAT warhead):
    // the side panel scrolled to each selected projectile's card, at the
    // panel's default width and at its narrowest, at the window's full and
    // minimum size, with the projectiles' launch arrows in the view.
    struct Size {
        int w, h;
        const char* suffix;
    };
    for (const Size& size : {Size{1520, 920, ""}, Size{1024, 640, "_small"}}) {
        SCOPED_TRACE(size.w);
        // Phases of 12 frames: each projectile wide, then narrow.
        const std::vector<int> captures = {13, 25, 37, 49, 61, 73};
        bool up[6] = {};
        const std::vector<LayoutShot> shots =
            layout_shots(size.w, size.h, captures, [&](int f, QuillmereApp& a) {
                if (f == 1) {
                    SceneSpec s;
                    TargetSpec plate;
                    plate.name = "RHA Plate";
                    plate.kind = target_kind::Box{4.0f, 30.0f, MaterialId{mat::RHA}};
                    plate.x = 8.0f;
                    s.targets.push_back(plate);
                    ProjectileSpec rod;
                    rod.name = "Tungsten Long Rod";
                    rod.shape = ProjectileShape::Rod;
                    rod.material = MaterialId{mat::WHA};
                    rod.size_a = 14.0f;
                    rod.size_b = 0.6f;
                    rod.x = -18.0f;
                    rod.y = -9.0f;
                    rod.speed_kms = 1.7f;
                    rod.angle_deg = 15.0f;
                    ProjectileSpec jet = rod;
                    jet.name = "Copper Shaped-Charge Jet";
                    jet.shape = ProjectileShape::Jet;
                    jet.material = MaterialId{mat::CU};
                    jet.size_a = 12.0f;
                    jet.size_b = 0.8f;
                    jet.y = 0.0f;
                    jet.speed_kms = 7.5f;
                    jet.angle_deg = 0.0f;
                    ProjectileSpec warhead = ProjectileSpec::from_blueprint(
                        BuiltinProjectileBp::build(BuiltinProjectileBp::Pg7Heat), -18.0f, 10.0f,
                        0.32f, -20.0f);
                    s.projectiles = {rod, jet, warhead};
                    a.scene = s;
                    a.selection = selection::Projectile{0};
                    a.rebuild_staging_world();
                    a.active_tab = AppTab::Projectiles;
                    a.projectiles_tab_designer = true;
                }
                const int phase = (f - 2) / 12;
                if (f < 2 || phase > 5) return;
                const std::size_t which = static_cast<std::size_t>(phase / 2);
                if ((f - 2) % 12 == 0) {
                    a.selection = selection::Projectile{which};
                    set_side_panel_width(phase % 2 == 0 ? SIDE_PANEL_DEFAULT_WIDTH
                                                        : SIDE_PANEL_MIN_WIDTH);
                } else if ((f - 2) % 12 >= 3 && !up[phase]) {
                    up[phase] = scroll_card_to_top(selected_projectile_title(which));
                }
            });
        ASSERT_EQ(shots.size(), captures.size());
        const char* names[] = {"rod", "rod_min", "jet", "jet_min", "warhead", "warhead_min"};
        const int widths[] = {358, 316, 358, 316, 358, 316};
        for (std::size_t k = 0; k < shots.size(); ++k) {
            SCOPED_TRACE(names[k]);
            EXPECT_TRUE(up[k]);
            const Capture& shot = shots[k].screen;
            ASSERT_EQ(shot.width, size.w);
            ASSERT_TRUE(save_png(std::string(QUILM_SHOT_DIR "/window_projectiles_") + names[k] +
                                     size.suffix + ".png",
                                 shot));
            std::size_t card_fill = 0, accent = 0;
            for (int y = 48; y < shot.height - 1; ++y) {
                for (int x = 0; x < widths[k] - 1; ++x) {
                    card_fill += pixel(shot, x, y) == ui_theme::CARD_FILL;
                    accent += near(pixel(shot, x, y), ui_theme::ACCENT_AMBER, 0);
                }
            }
            EXPECT_GT(card_fill, std::size_t{40000});
            EXPECT_GT(accent, std::size_t{30});
            EXPECT_EQ(pixel(shot, widths[k] - 1, shot.height / 2), PANEL_BORDER);
        }
    }
}

TEST_F(Window, ShowsTheSolverAndInstrumentCardsWhileAPresetRunsWithThreeGauges) {
    // The HEAT preset running on the CPU, three witness gauges pinned, the
    // remnants analysed and a live GIF recording: the side panel scrolled
    // to the solver card, then to the instruments card, at the window's
    // full size and at its minimum.
    struct Size {
        int w, h;
        const char* solver_shot;
        const char* instruments_shot;
    };
    for (const Size& size :
         {Size{1520, 920, "window_solver_card.png", "window_instruments_card.png"},
          Size{1024, 640, "window_solver_card_min.png", "window_instruments_card_min.png"}}) {
        SCOPED_TRACE(size.w);
        bool solver_up = false, instruments_up = false;
        std::size_t gauges = 0;
        bool recording = false, analysed = false;
        const std::vector<LayoutShot> shots =
            layout_shots(size.w, size.h, {40, 60}, [&](int f, QuillmereApp& a) {
                if (f == 1) a.launch();
                if (f == 3) {
                    const std::size_t n = a.world_2d.size();
                    for (const std::size_t i : {n / 5, n / 2, 4 * n / 5})
                        a.gauge_bank.pin(a.world_2d, i);
                    a.toggle_or_save_gif_now();
                }
                if (f == 20) a.analyze_remnants_now();
                if (f >= 24 && f < 40 && !solver_up)
                    solver_up = scroll_card_to_top(SOLVER_CARD_TITLE);
                if (f >= 44 && f < 60 && !instruments_up)
                    instruments_up = scroll_card_to_top(INSTRUMENTS_CARD_TITLE);
                if (f == 60) {
                    gauges = a.gauge_bank.gauges.size();
                    recording = a.gif.gif_recording;
                    analysed = a.remnant_stats.has_value();
                }
            });
        ASSERT_EQ(shots.size(), 2u);
        EXPECT_TRUE(solver_up);
        EXPECT_TRUE(instruments_up);
        EXPECT_EQ(gauges, 3u);
        EXPECT_TRUE(recording);
        EXPECT_TRUE(analysed);
        for (const auto& [shot, name] : {std::pair{&shots[0].screen, size.solver_shot},
                                         std::pair{&shots[1].screen, size.instruments_shot}}) {
            ASSERT_EQ(shot->width, size.w);
            ASSERT_TRUE(save_png(std::string(QUILM_SHOT_DIR "/") + name, *shot));
        }
        // Without a device the solver card, at the panel's top, opens on the
        // amber reason; the instruments card shows the remnant grid's inset.
        const auto in_panel = [&](const Capture& c, int rows, Rgba8 want, int tolerance) {
            std::size_t n = 0;
            for (int y = 48; y < std::min(c.height, 48 + rows); ++y)
                for (int x = 0; x < SIDE_PANEL_DEFAULT_WIDTH - 2; ++x)
                    n += near(pixel(c, x, y), want, tolerance);
            return n;
        };
        EXPECT_GT(in_panel(shots[0].screen, 150, ui_theme::ACCENT_AMBER, 24), std::size_t{30});
        EXPECT_GT(in_panel(shots[1].screen, size.h, Rgba8{12, 18, 28, 255}, 0), std::size_t{5000});
    }
}

TEST_F(Window, ShowsThe2DInstrumentsOverARunningPreset) {
    // The HEAT preset running with a caliper across the armour, three
    // witness gauges with their oscilloscope, flow vectors, the HUD and the
    // matter brush's ring under the pointer: first in the pressure channel,
    // then in the speed channel, at the window's full size and its minimum.
    for (const auto& [w, h, suffix] : {std::tuple{1520, 920, ""}, std::tuple{1024, 640, "_min"}}) {
        SCOPED_TRACE(w);
        std::vector<Capture> shots(2);
        float readout_cm = 0;
        std::size_t gauges = 0;
        ShellHooks hooks;
        hooks.max_frames = 71;
        hooks.after_update = [&](int frame, QuillmereApp& app) {
            if (frame == 0) app.load_preset(ScenarioPreset::HeatVsRhaArmor);
            if (frame == 2) {
                app.launch();
                // Across the steel and the witness plate behind it, a little
                // above the jet's axis.
                app.caliper = std::pair{glm::vec2{4.0f, 2.0f}, glm::vec2{22.0f, 2.0f}};
                const std::size_t n = app.world_2d.size();
                for (const std::size_t i : {n / 5, n / 2, 4 * n / 5})
                    app.gauge_bank.pin(app.world_2d, i);
                app.show_flow_vectors = true;
                app.vis_channel = VisChannel::ShockSpall;
                app.live_tool = LiveTool::MatterBrush;
            }
            if (frame >= 3) {
                // The pointer over the view's upper middle, away from the
                // bodies, so the brush's ring shows alone.
                const PanelRect view = central_rect({{}, w, h}, TIMELINE_BAR_HEIGHT);
                SDL_WarpMouseInWindow(SDL_GL_GetCurrentWindow(),
                                      static_cast<int>((view.min.x + view.max.x) / 2),
                                      static_cast<int>(view.min.y + 150));
            }
            if (frame == 50) app.vis_channel = VisChannel::Speed;
            if (frame == 70) {
                readout_cm = app.caliper_cache.readout.length_cm;
                gauges = app.gauge_bank.gauges.size();
            }
        };
        hooks.capture_frames = {49, 70};
        hooks.on_capture = [&](int frame, const std::vector<Rgba8>& px, int cw, int ch) {
            shots[frame == 49 ? 0 : 1] = {px, cw, ch};
        };
        WindowOptions options = window_options();
        options.width = w;
        options.height = h;
        const ShellResult r = run_shell(options, test_services(), hooks);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_FLOAT_EQ(readout_cm, 18.0f);
        EXPECT_EQ(gauges, 3u);
        const char* names[] = {"window_instruments_pressure", "window_instruments_speed"};
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(shots[k].width, w);
            ASSERT_TRUE(
                save_png(std::string(QUILM_SHOT_DIR "/") + names[k] + suffix + ".png", shots[k]));
            // The caliper's green stroke, and the brush ring's green.
            EXPECT_GT(count_near(shots[k], {115, 245, 190, 255}, 10), std::size_t{200}) << k;
            EXPECT_GT(count_near(shots[k], {52, 211, 153, 255}, 0) +
                          count_near(shots[k], {110, 235, 165, 255}, 40),
                      std::size_t{20})
                << k;
        }
        // The colour bars differ: pressure's ramp runs from pink, speed's
        // from deep blue.
        EXPECT_GT(count_near(shots[0], {255, 36, 148, 255}, 30), std::size_t{20});
        EXPECT_GT(count_near(shots[1], {36, 46, 122, 255}, 20), std::size_t{20});
    }
}

// The box of a floating frame drawn in the current GUI frame.
std::optional<ImRect> frame_box(const char* id) {
    const ImGuiWindow* w = ImGui::FindWindowByName(id);
    if (w == nullptr || !w->Active) return std::nullopt;
    return w->Rect();
}

TEST_F(Window, GreetsAnEmptyViewWithTheWelcomeCardBelowTheDock) {
    // The program as it opens: an empty scene, the welcome card in the
    // middle of the view and the dock at its top, at full and minimum size.
    for (const auto& [w, h, suffix] : {std::tuple{1520, 920, ""}, std::tuple{1024, 640, "_min"}}) {
        SCOPED_TRACE(w);
        Capture shot;
        std::optional<ImRect> card, dock;
        ShellHooks hooks;
        hooks.max_frames = 8;
        hooks.after_update = [&](int frame, QuillmereApp&) {
            if (frame == 6) {
                card = frame_box(WELCOME_CARD_2D_ID);
                dock = frame_box(DOCK_ID);
            }
        };
        hooks.capture_frames = {6};
        hooks.on_capture = [&](int, const std::vector<Rgba8>& px, int cw, int ch) {
            shot = {px, cw, ch};
        };
        WindowOptions options = window_options();
        options.width = w;
        options.height = h;
        const ShellResult r = run_shell(options, test_services(), hooks);
        ASSERT_TRUE(r.ok()) << r.error;
        ASSERT_EQ(shot.width, w);
        ASSERT_TRUE(
            save_png(std::string(QUILM_SHOT_DIR "/window_welcome") + suffix + ".png", shot));
        ASSERT_TRUE(card && dock);
        const PanelRect view = central_rect(shot);
        EXPECT_NEAR(card->GetCenter().x, (view.min.x + view.max.x) / 2, 1.0f);
        EXPECT_NEAR(card->GetCenter().y, (view.min.y + view.max.y) / 2, 1.0f);
        for (const ImRect& box : {*card, *dock}) {
            EXPECT_GE(box.Min.x, view.min.x);
            EXPECT_LE(box.Max.x, view.max.x);
        }
        EXPECT_LT(dock->Max.y, card->Min.y);
        // The primary button's sky fill and the dock's green Start button.
        EXPECT_GT(count_near(shot, {56, 189, 248, 255}, 6), std::size_t{2000});
        EXPECT_GT(count_near(shot, {52, 211, 153, 255}, 6), std::size_t{800});
    }
}

TEST_F(Window, ShowsTheDockWithAToolRowOverAStagedAndARunningPreset) {
    // The HEAT preset staged with the brush's row (the banner below the
    // dock), then running with the laser's row, three witness gauges and
    // the pressure channel's colour bar: the dock covers none of them, at
    // the window's full size and its minimum.
    struct Shot {
        const char* name;
        bool running;
        LiveTool tool;
        int w, h;
    };
    const Shot shots[] = {
        {"window_dock_staged", false, LiveTool::MatterBrush, 1520, 920},
        {"window_dock_running", true, LiveTool::ThermalLaser, 1520, 920},
        {"window_dock_staged_min", false, LiveTool::MatterBrush, 1024, 640},
        {"window_dock_running_min", true, LiveTool::ThermalLaser, 1024, 640},
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.name);
        Capture screen;
        std::optional<ImRect> dock;
        ShellHooks hooks;
        hooks.max_frames = 40;
        hooks.after_update = [&](int frame, QuillmereApp& app) {
            if (frame == 0) {
                app.load_preset(ScenarioPreset::HeatVsRhaArmor);
                app.live_tool = shot.tool;
            }
            if (frame == 2 && shot.running) {
                app.launch();
                const std::size_t n = app.world_2d.size();
                for (const std::size_t i : {n / 5, n / 2, 4 * n / 5})
                    app.gauge_bank.pin(app.world_2d, i);
                app.vis_channel = VisChannel::ShockSpall;
            }
            if (frame == 38) dock = frame_box(DOCK_ID);
        };
        hooks.capture_frames = {38};
        hooks.on_capture = [&](int, const std::vector<Rgba8>& px, int cw, int ch) {
            screen = {px, cw, ch};
        };
        WindowOptions options = window_options();
        options.width = shot.w;
        options.height = shot.h;
        const ShellResult r = run_shell(options, test_services(), hooks);
        ASSERT_TRUE(r.ok()) << r.error;
        ASSERT_EQ(screen.width, shot.w);
        ASSERT_TRUE(save_png(std::string(QUILM_SHOT_DIR "/") + shot.name + ".png", screen));
        ASSERT_TRUE(dock);
        const PanelRect view = central_rect(screen, shot.running ? TIMELINE_BAR_HEIGHT : 0.0f);
        EXPECT_GE(dock->Min.x, view.min.x);
        EXPECT_LE(dock->Max.x, view.max.x);
        if (!shot.running) {
            // The banner lowered for the tool row, clear of the dock.
            EXPECT_LT(dock->Max.y, view.min.y + 86.0f - 12.0f);
        } else {
            // The oscilloscope and the colour bar where they are drawn: at
            // their places, or moved down beneath the dock.
            const ScopeLayout scope = scope_layout(view.min);
            const float scope_drop =
                clearance_drop(scope.panel_min, scope.panel_max, {dock->Min.x, dock->Min.y},
                               {dock->Max.x, dock->Max.y});
            const ImRect scope_box(scope.panel_min.x, scope.panel_min.y + scope_drop,
                                   scope.panel_max.x, scope.panel_max.y + scope_drop);
            EXPECT_FALSE(dock->Overlaps(scope_box));
            const analysis::ColorbarPanel bar = analysis::colorbar_panel(view.min.y, view.max.x);
            const float bar_drop =
                clearance_drop({bar.min.x, bar.min.y}, {bar.max.x, bar.max.y},
                               {dock->Min.x, dock->Min.y}, {dock->Max.x, dock->Max.y});
            EXPECT_FALSE(dock->Overlaps(
                ImRect(bar.min.x, bar.min.y + bar_drop, bar.max.x, bar.max.y + bar_drop)));
            // The oscilloscope's plot fill and the pressure ramp's pink.
            EXPECT_GT(count_near(screen, {7, 10, 15, 255}, 0), std::size_t{20000});
            EXPECT_GT(count_near(screen, {255, 36, 148, 255}, 30), std::size_t{20});
        }
    }
}

// A pointer drag the display cannot press: the toolkit's pointer is set
// after the platform's, each frame from `from` to `to` (frames `start` to
// `end`), with `button` held from `start` on and never let go, so the shot
// shows the drag under way.
std::function<void(int)> scripted_drag(int button, int start, int end, ImVec2 from, ImVec2 to) {
    return [=](int frame) {
        if (frame < start) return;
        const float f = std::min(
            1.0f, static_cast<float>(frame - start) / static_cast<float>(std::max(end - start, 1)));
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f);
        io.MouseDown[button] = true;
    };
}

TEST_F(Window, ShowsTheStagingPreviewsOfThreePresetsAndTwoDragsUnderWay) {
    // Staged presets, each with its outlines, arrows, speed labels and the
    // dashed paths of its bodies: a shaped charge, the planetary impact
    // (curved by gravity) and a preset of several bodies; then a sling and
    // a target-creating drag in progress over the empty scene. At the full
    // size, and the shaped charge and the sling also at the minimum size.
    struct Shot {
        const char* name;
        ScenarioPreset preset;
        int button;  // -1: no drag
        int w, h;
    };
    const Shot shots[] = {
        {"window_staging_heat", ScenarioPreset::HeatVsRhaArmor, -1, 1520, 920},
        {"window_staging_planetary", ScenarioPreset::PlanetaryImpact, -1, 1520, 920},
        {"window_staging_slingshot", ScenarioPreset::GravitySlingshotOrbits, -1, 1520, 920},
        {"window_staging_sling", ScenarioPreset::EmptySpace, 1, 1520, 920},
        {"window_staging_create", ScenarioPreset::EmptySpace, 0, 1520, 920},
        {"window_staging_heat_min", ScenarioPreset::HeatVsRhaArmor, -1, 1024, 640},
        {"window_staging_sling_min", ScenarioPreset::EmptySpace, 1, 1024, 640},
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.name);
        Capture screen, picture;
        std::size_t bodies = 0;
        bool dragging = false;
        ShellHooks hooks;
        hooks.max_frames = 30;
        const PanelRect view = central_rect({{}, shot.w, shot.h});
        const ImVec2 centre((view.min.x + view.max.x) / 2, (view.min.y + view.max.y) / 2);
        // The drags start below the welcome card the empty view shows (a
        // press on the card would be the card's); it goes once they start.
        if (shot.button >= 0)
            hooks.gui_input =
                scripted_drag(shot.button, 10, 24, ImVec2(centre.x - 120, centre.y + 110),
                              ImVec2(centre.x + 60, centre.y + 20));
        hooks.after_update = [&](int frame, QuillmereApp& app) {
            if (frame == 0) {
                app.load_preset(shot.preset);
                // A left drag over empty space creates a target from the
                // Targets tab's designer (its editor would take the view).
                if (shot.button == 0) {
                    app.active_tab = AppTab::Targets;
                    app.targets_tab_designer = true;
                }
            }
            if (frame == 28) {
                picture = {app.canvas_2d.pixels, static_cast<int>(app.canvas_2d.width),
                           static_cast<int>(app.canvas_2d.height)};
                bodies = app.scene.targets.size() + app.scene.projectiles.size();
                dragging = app.interaction.has_value();
            }
        };
        hooks.capture_frames = {28};
        hooks.on_capture = [&](int, const std::vector<Rgba8>& px, int cw, int ch) {
            screen = {px, cw, ch};
        };
        WindowOptions options = window_options();
        options.width = shot.w;
        options.height = shot.h;
        const ShellResult r = run_shell(options, test_services(), hooks);
        ASSERT_TRUE(r.ok()) << r.error;
        ASSERT_EQ(screen.width, shot.w);
        ASSERT_TRUE(save_png(std::string(QUILM_SHOT_DIR "/") + shot.name + ".png", screen));
        // What is drawn over the view's own picture, in a colour near
        // `want`: the gizmos, apart from the banner's and the scale bar's
        // rows.
        const PanelRect central = central_rect(screen);
        ASSERT_EQ(picture.width, static_cast<int>(central.size().x));
        const auto drawn_over = [&](Rgba8 want, int tolerance) {
            std::size_t n = 0;
            const int x0 = static_cast<int>(central.min.x), y0 = static_cast<int>(central.min.y);
            for (int y = VIEW_CLEAR_TOP; y < picture.height - VIEW_CLEAR_BOTTOM; ++y)
                for (int x = 0; x < picture.width; ++x) {
                    const Rgba8 p = screen.pixels[(y0 + y) * screen.width + x0 + x];
                    n += !(p == picture.pixels[y * picture.width + x]) && near(p, want, tolerance);
                }
            return n;
        };
        if (shot.button < 0) {
            EXPECT_GE(bodies, 2u);
            // The projectiles' arrows and outlines in amber, their speed
            // labels, the targets' outlines in blue.
            EXPECT_GT(drawn_over({255, 180, 65, 255}, 40), std::size_t{60});
            EXPECT_GT(drawn_over({255, 220, 130, 255}, 40), std::size_t{30});
            EXPECT_GT(drawn_over({110, 175, 220, 255}, 60) + drawn_over({95, 225, 255, 255}, 40),
                      std::size_t{60});
        } else {
            EXPECT_TRUE(dragging);
            if (shot.button == 1) {
                // The slung projectile's outline, the rubber band and the
                // launch label.
                EXPECT_GT(drawn_over({100, 220, 255, 255}, 20), std::size_t{300});
                EXPECT_GT(drawn_over({255, 195, 70, 255}, 20), std::size_t{150});
                EXPECT_GT(drawn_over({255, 225, 120, 255}, 30), std::size_t{30});
            } else {
                // The outline of the body the release creates, and its label.
                EXPECT_GT(drawn_over({95, 225, 255, 255}, 20), std::size_t{300});
                EXPECT_GT(drawn_over({150, 230, 255, 255}, 30), std::size_t{30});
            }
        }
    }
}

// --- The 3D view.

// The centroid of the detonation products of the 3D world, or of all its
// particles when none has reacted.
glm::vec3 gas_centre(const ContinuumWorld3D& w) {
    glm::dvec3 gas{0.0}, all{0.0};
    std::size_t n_gas = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        all += glm::dvec3(w.pos[i]);
        if (w.status[i] == status_code(ParticleStatus::Reacted)) {
            gas += glm::dvec3(w.pos[i]);
            ++n_gas;
        }
    }
    if (n_gas > 0) return glm::vec3(gas / static_cast<double>(n_gas));
    return glm::vec3(all / static_cast<double>(std::max<std::size_t>(w.size(), 1)));
}

// One run of the window in 3D with `preset` loaded at frame 0: `setup`
// puts the application into each shot's state; the shots are taken at
// `captures`, with the 3D view's own picture of the same frame.
std::vector<LayoutShot> view3d_shots(int width, int height, ScenarioPreset preset,
                                     const std::vector<int>& captures,
                                     const std::function<void(int, QuillmereApp&)>& setup,
                                     const std::function<void(int, FrameInput&)>& script = {}) {
    std::vector<LayoutShot> shots(captures.size());
    WindowOptions options = window_options();
    options.width = width;
    options.height = height;
    ShellHooks hooks;
    hooks.max_frames = captures.back() + 1;
    hooks.script = script;
    hooks.after_update = [&](int frame, QuillmereApp& app) {
        if (frame == 0) {
            app.load_preset(preset);
            app.set_sim_dimension(true);
        }
        setup(frame, app);
        for (std::size_t k = 0; k < captures.size(); ++k) {
            if (captures[k] != frame) continue;
            shots[k].view = {app.canvas_3d.pixels, static_cast<int>(app.canvas_3d.width),
                             static_cast<int>(app.canvas_3d.height)};
        }
    };
    hooks.capture_frames = captures;
    hooks.on_capture = [&](int frame, const std::vector<Rgba8>& px, int w, int h) {
        for (std::size_t k = 0; k < captures.size(); ++k)
            if (captures[k] == frame) shots[k].screen = {px, w, h};
    };
    const ShellResult r = run_shell(options, test_services(), hooks);
    EXPECT_TRUE(r.ok()) << r.error;
    return shots;
}

// How much of the central area, away from the overlays along its top and
// bottom, shows the 3D view's own picture pixel for pixel.
double view_share_on_screen(const LayoutShot& shot, float context_bar_height) {
    const PanelRect central = central_rect(shot.screen, context_bar_height);
    EXPECT_EQ(shot.view.width, static_cast<int>(central.size().x));
    EXPECT_EQ(shot.view.height, static_cast<int>(central.size().y));
    if (shot.view.width != static_cast<int>(central.size().x)) return 0.0;
    const int top = 160, rows = shot.view.height - top - 200;
    const std::size_t same =
        same_pixels(shot.screen, shot.view, central, shot.view.width, rows, top);
    return static_cast<double>(same) / (static_cast<double>(shot.view.width) * rows);
}

TEST_F(Window, ShowsTheHeatPresetIn3DStagedRunningCutAwayFromInsideTheCloudAndPinned) {
    // The HEAT preset in 3D: staged (F12 saves its picture), launched and
    // running, the cutaway preset opened on the running world, the charge
    // set off and the camera put inside the fireball, then framed again
    // with a particle pinned.
    std::string png_toast;
    std::size_t pinned = 0;
    const std::vector<int> captures = {4, 30, 36, 62, 68};
    const std::vector<LayoutShot> shots = view3d_shots(
        1520, 920, ScenarioPreset::HeatVsRhaArmor, captures,
        [&](int f, QuillmereApp& a) {
            if (f == 4 && a.toast) png_toast = a.toast->text;
            if (f == 5) a.launch();
            if (f == 31) {
                apply_camera_preset(CAMERA_PRESETS_3D[4], a.camera_3d, a.cutaway_3d, a.cut_plane_z);
            }
            if (f == 37) {
                a.cutaway_3d = false;
                // The charge has usually gone off on impact by now.
                if (a.has_unreacted_energetics()) a.command_detonate_now(false);
            }
            if (f == 58) {
                a.paused = true;
                a.camera_3d.target = gas_centre(a.world_3d);
                a.camera_3d.distance = 10.0f;
            }
            if (f == 63) {
                a.fit_camera_to_world();
                pinned = a.world_3d.size() / 3;
                a.pinned_particle_3d = pinned;
            }
        },
        [](int f, FrameInput& in) {
            if (f == 3) in.keys.push_back({Key::F12, false, {}});
        });
    ASSERT_EQ(shots.size(), captures.size());
    const char* names[] = {"window_view3d_heat_staged.png", "window_view3d_heat_running.png",
                           "window_view3d_heat_cutaway.png", "window_view3d_heat_inside.png",
                           "window_view3d_heat_pinned.png"};
    for (std::size_t k = 0; k < shots.size(); ++k) {
        SCOPED_TRACE(names[k]);
        ASSERT_EQ(shots[k].screen.width, 1520);
        ASSERT_TRUE(save_png(std::string(QUILM_SHOT_DIR "/") + names[k], shots[k].screen));
        // The picture fills the central area under its overlays (a timeline
        // bar once the run has recorded).
        const double share = view_share_on_screen(shots[k], k == 0 ? 0.0f : TIMELINE_BAR_HEIGHT);
        EXPECT_GT(share, k == 0 ? 0.95 : 0.97);
    }
    // F12 wrote the staged 3D picture: the independent reader checks it
    // beside the screenshots.
    const std::string saved = "Saved PNG capture: ";
    ASSERT_EQ(png_toast.rfind(saved, 0), 0u) << png_toast;
    std::filesystem::copy_file(png_toast.substr(saved.size()),
                               QUILM_SHOT_DIR "/view3d_f12_capture.png",
                               std::filesystem::copy_options::overwrite_existing);
    // The steel of the plates, shaded, in every picture; the run and the
    // camera moves changed it.
    const auto steel = [](Rgba8 p) { return p.b > p.r + 12 && p.b > 90 && p.g > 70; };
    for (std::size_t k : {0u, 1u, 2u, 4u}) {
        EXPECT_GT(count_where(shots[k].screen, 360, 48, 880, steel), std::size_t{20000}) << k;
    }
    const std::size_t changed = pixels_changed(shots[0].view, shots[2].view);
    EXPECT_GT(changed, std::size_t{10000});
    // The pinned particle's violet ring.
    const auto violet = [](Rgba8 p) { return near(p, {167, 139, 250, 255}, 30); };
    EXPECT_GT(count_where(shots[4].screen, 360, 48, 880, violet), std::size_t{20});
}

TEST_F(Window, ShowsThePlanetaryPresetIn3DStagedAndRunning) {
    const std::vector<int> captures = {4, 40};
    const std::vector<LayoutShot> shots = view3d_shots(1520, 920, ScenarioPreset::PlanetaryImpact,
                                                       captures, [](int f, QuillmereApp& a) {
                                                           if (f == 5) a.launch();
                                                       });
    ASSERT_EQ(shots.size(), captures.size());
    const char* names[] = {"window_view3d_planet_staged.png", "window_view3d_planet_running.png"};
    for (std::size_t k = 0; k < shots.size(); ++k) {
        SCOPED_TRACE(names[k]);
        ASSERT_TRUE(save_png(std::string(QUILM_SHOT_DIR "/") + names[k], shots[k].screen));
        EXPECT_GT(view_share_on_screen(shots[k], k == 0 ? 0.0f : TIMELINE_BAR_HEIGHT), 0.95);
    }
    const std::size_t changed = pixels_changed(shots[0].view, shots[1].view);
    EXPECT_GT(changed, std::size_t{500});
}

TEST_F(Window, ShowsThe3DViewCutAwayAndPinnedAtTheMinimumSize) {
    const std::vector<int> captures = {6, 24};
    const std::vector<LayoutShot> shots = view3d_shots(
        1024, 640, ScenarioPreset::HeatVsRhaArmor, captures, [](int f, QuillmereApp& a) {
            if (f == 1) {
                apply_camera_preset(CAMERA_PRESETS_3D[4], a.camera_3d, a.cutaway_3d, a.cut_plane_z);
            }
            if (f == 8) {
                a.launch();
                a.pinned_particle_3d = a.world_3d.size() / 3;
            }
        });
    ASSERT_EQ(shots.size(), captures.size());
    const char* names[] = {"window_view3d_cutaway_min.png", "window_view3d_pinned_min.png"};
    for (std::size_t k = 0; k < shots.size(); ++k) {
        SCOPED_TRACE(names[k]);
        ASSERT_EQ(shots[k].screen.width, 1024);
        ASSERT_TRUE(save_png(std::string(QUILM_SHOT_DIR "/") + names[k], shots[k].screen));
    }
    // The cut face's cyan highlight shows with the cutaway open.
    const auto cyan = [](Rgba8 p) { return p.b > 150 && p.g > 120 && p.r + 40 < p.b; };
    EXPECT_GT(count_where(shots[0].screen, 360, 48, 600, cyan), std::size_t{200});
}

}  // namespace
}  // namespace quilm

namespace quilm {
namespace {

// Finds a button of a panel by moving the pointer over the panel's middle
// row from its right end, a few pixels a frame, until the toolkit reports
// that button under the pointer; then presses and releases it there.
struct ButtonPress {
    std::string panel, label;
    enum class Stage { Wait, Scan, Press, Release, Done } stage = Stage::Wait;
    float x = 0, y = 0, left = 0;
    int done_frame = -1;

    void gui_input() {
        if (stage == Stage::Wait || stage == Stage::Done) return;
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(x, y);
        io.MouseDown[0] = stage == Stage::Press;
    }
    // After the frame's update: move on, or note the hovered button.
    void after_update(int frame) {
        ImGuiWindow* w = ImGui::FindWindowByName(panel.c_str());
        if (stage == Stage::Wait) {
            if (!w || !w->WasActive) return;
            stage = Stage::Scan;
            x = w->Pos.x + w->Size.x - 4;
            y = w->Pos.y + w->Size.y * 0.5f;
            left = w->Pos.x;
            return;
        }
        if (stage == Stage::Scan) {
            if (w &&
                ImGui::GetCurrentContext()->HoveredId == w->GetID(gui::gui_text(label).c_str())) {
                stage = Stage::Press;
            } else {
                x -= 5;
                if (x < left) stage = Stage::Done;  // not found
            }
        } else if (stage == Stage::Press) {
            stage = Stage::Release;
        } else if (stage == Stage::Release) {
            stage = Stage::Done;
            done_frame = frame;
        }
    }
};

TEST_F(Window, TheTransportBarsExportButtonsWriteTheMp4AndTheHtmlFile) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no ffmpeg on this machine (scripts/deps.sh installs it)";
    // The HEAT preset baked into four frames, then the transport bar's own
    // "🌐 HTML" and "🎬 MP4" pressed with the pointer, one after the other.
    ButtonPress html{"##transport_bar", "🌐 HTML"}, mp4{"##transport_bar", "🎬 MP4"};
    std::string html_toast, mp4_toast;
    Capture shot;
    int shot_frame = -1;
    ShellHooks hooks;
    hooks.max_frames = 200;
    hooks.gui_input = [&](int) {
        html.gui_input();
        mp4.gui_input();
    };
    hooks.after_update = [&](int frame, QuillmereApp& app) {
        if (frame == 0) app.load_preset(ScenarioPreset::HeatVsRhaArmor);
        if (frame == 1) {
            BakeSettings settings;
            settings.bake_frames = 4;
            settings.bake_substeps = 1;
            settings.current_preset = app.current_preset;
            BakeServices services;
            services.now = [] { return MonotonicInstant{}; };
            with_bake_host(app, [&](BakeHost& host) {
                start_bake(host, app.world_2d, app.world_3d, app.scene, settings, false, services);
                advance_bake(host, app.world_2d, app.world_3d, services);
            });
        }
        if (frame < 3) return;
        if (html.stage != ButtonPress::Stage::Done) {
            html.after_update(frame);
            if (html.stage == ButtonPress::Stage::Done && app.toast) html_toast = app.toast->text;
        } else if (mp4.stage != ButtonPress::Stage::Done) {
            mp4.after_update(frame);
            if (mp4.stage == ButtonPress::Stage::Done) {
                if (app.toast) mp4_toast = app.toast->text;
                shot_frame = frame + 1;
            }
        }
    };
    hooks.capture_frames = {};
    for (int f = 0; f < 200; ++f) hooks.capture_frames.push_back(f);
    hooks.on_capture = [&](int f, const std::vector<Rgba8>& px, int w, int h) {
        if (f == shot_frame) shot = {px, w, h};
    };
    WindowOptions options = window_options();
    const ShellResult r = run_shell(options, test_services(), hooks);
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(html.stage, ButtonPress::Stage::Done);
    ASSERT_EQ(mp4.stage, ButtonPress::Stage::Done);
    const std::string html_head = "Exported Standalone Movable HTML (4f): ";
    ASSERT_EQ(html_toast.rfind(html_head, 0), 0u) << html_toast;
    EXPECT_TRUE(std::filesystem::is_regular_file(html_toast.substr(html_head.size())));
    const std::string mp4_head = "Exported MP4 (1280x720, 4f @ 30fps): ";
    ASSERT_EQ(mp4_toast.rfind(mp4_head, 0), 0u) << mp4_toast;
    EXPECT_GT(std::filesystem::file_size(mp4_toast.substr(mp4_head.size())), 1000u);
    ASSERT_FALSE(shot.pixels.empty());
    ASSERT_TRUE(save_png(std::string(QUILM_SHOT_DIR "/") + "window_export_mp4_toast.png", shot));
}

}  // namespace
}  // namespace quilm
