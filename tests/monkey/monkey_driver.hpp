// A seeded random person at the program: each gesture is drawn from a
// weighted mix (clicks on what the last frame drew, drags, the wheel, every
// shortcut of the key map, typing, idle minutes, window resizes), and every
// so often a steering move (launch, a preset, a bake, an editor, a window)
// sends it where it has not been yet, so one session passes through every
// mode of the program. It reads only the toolkit's windows and draw lists
// of the last frame and the application's state, and decides from its own
// random numbers alone: the same seed over the same program makes the
// same gestures. The harness that plays them (the headless one beside it,
// or the real window's driver) turns each gesture into frames of input.
#pragma once

#include <SDL_keycode.h>
#include <SDL_scancode.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/export_card.hpp"
#include "app/frame_input.hpp"
#include "app/quillmere_app.hpp"
#include "panels/side_panel.hpp"
#include "support/utf16.hpp"
#include "view/gui_text.hpp"

namespace quilm::monkey {

// splitmix64: small, fast, and the same numbers on every platform (the
// standard distributions are not).
struct Rng {
    std::uint64_t state;
    explicit Rng(std::uint64_t seed)
        : state(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // In [0, n), n > 0.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    // In [lo, hi).
    float uniform(float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(next() >> 40) / static_cast<float>(1 << 24);
    }
    bool chance(float p) { return uniform(0, 1) < p; }
    // An index drawn with the given weights (at least one positive).
    template <std::size_t N>
    int weighted(const std::array<int, N>& w) {
        int total = 0;
        for (int x : w) total += x;
        int r = below(total);
        for (std::size_t i = 0; i < N; ++i) {
            if (r < w[i]) return static_cast<int>(i);
            r -= w[i];
        }
        return 0;
    }
};

// A key as each side sees it: the application's key, the scancode the
// toolkit's SDL back end indexes io.KeysDown with, and SDL's key code.
struct MonkeyKey {
    Key key = Key::Other;
    SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
    SDL_Keycode sym = SDLK_UNKNOWN;
    const char* name = "?";
};

inline MonkeyKey letter(char c) {
    const int i = c - 'A';
    static const char* const names[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I",
                                        "J", "K", "L", "M", "N", "O", "P", "Q", "R",
                                        "S", "T", "U", "V", "W", "X", "Y", "Z"};
    return {static_cast<Key>(static_cast<int>(Key::A) + i),
            static_cast<SDL_Scancode>(SDL_SCANCODE_A + i), static_cast<SDL_Keycode>(SDLK_a + i),
            names[i]};
}
inline MonkeyKey digit(int d) {
    static const char* const names[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    return {static_cast<Key>(static_cast<int>(Key::Num0) + d),
            d == 0 ? SDL_SCANCODE_0 : static_cast<SDL_Scancode>(SDL_SCANCODE_1 + d - 1),
            static_cast<SDL_Keycode>(SDLK_0 + d), names[d]};
}
inline const MonkeyKey SPACE{Key::Space, SDL_SCANCODE_SPACE, SDLK_SPACE, "Space"};
inline const MonkeyKey ESCAPE{Key::Escape, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, "Escape"};
inline const MonkeyKey ENTER{Key::Enter, SDL_SCANCODE_RETURN, SDLK_RETURN, "Enter"};
inline const MonkeyKey TAB{Key::Tab, SDL_SCANCODE_TAB, SDLK_TAB, "Tab"};
inline const MonkeyKey BACKSPACE{Key::Backspace, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE,
                                 "Backspace"};
inline const MonkeyKey DELETE_KEY{Key::Delete, SDL_SCANCODE_DELETE, SDLK_DELETE, "Delete"};
inline const MonkeyKey LEFT{Key::Left, SDL_SCANCODE_LEFT, SDLK_LEFT, "Left"};
inline const MonkeyKey RIGHT{Key::Right, SDL_SCANCODE_RIGHT, SDLK_RIGHT, "Right"};
inline const MonkeyKey UP{Key::Up, SDL_SCANCODE_UP, SDLK_UP, "Up"};
inline const MonkeyKey DOWN{Key::Down, SDL_SCANCODE_DOWN, SDLK_DOWN, "Down"};
inline const MonkeyKey HOME{Key::Other, SDL_SCANCODE_HOME, SDLK_HOME, "Home"};
inline const MonkeyKey END{Key::Other, SDL_SCANCODE_END, SDLK_END, "End"};
inline const MonkeyKey F1{Key::F1, SDL_SCANCODE_F1, SDLK_F1, "F1"};
inline const MonkeyKey F3{Key::F3, SDL_SCANCODE_F3, SDLK_F3, "F3"};
inline const MonkeyKey F12{Key::F12, SDL_SCANCODE_F12, SDLK_F12, "F12"};
inline const MonkeyKey SLASH{Key::Slash, SDL_SCANCODE_SLASH, SDLK_SLASH, "/"};
inline const MonkeyKey LEFT_BRACKET{Key::LeftBracket, SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET,
                                    "["};
inline const MonkeyKey RIGHT_BRACKET{Key::RightBracket, SDL_SCANCODE_RIGHTBRACKET,
                                     SDLK_RIGHTBRACKET, "]"};

// The toolkit's key map as the SDL back end sets it.
inline void install_sdl_key_map(ImGuiIO& io) {
    io.KeyMap[ImGuiKey_Tab] = SDL_SCANCODE_TAB;
    io.KeyMap[ImGuiKey_LeftArrow] = SDL_SCANCODE_LEFT;
    io.KeyMap[ImGuiKey_RightArrow] = SDL_SCANCODE_RIGHT;
    io.KeyMap[ImGuiKey_UpArrow] = SDL_SCANCODE_UP;
    io.KeyMap[ImGuiKey_DownArrow] = SDL_SCANCODE_DOWN;
    io.KeyMap[ImGuiKey_PageUp] = SDL_SCANCODE_PAGEUP;
    io.KeyMap[ImGuiKey_PageDown] = SDL_SCANCODE_PAGEDOWN;
    io.KeyMap[ImGuiKey_Home] = SDL_SCANCODE_HOME;
    io.KeyMap[ImGuiKey_End] = SDL_SCANCODE_END;
    io.KeyMap[ImGuiKey_Insert] = SDL_SCANCODE_INSERT;
    io.KeyMap[ImGuiKey_Delete] = SDL_SCANCODE_DELETE;
    io.KeyMap[ImGuiKey_Backspace] = SDL_SCANCODE_BACKSPACE;
    io.KeyMap[ImGuiKey_Space] = SDL_SCANCODE_SPACE;
    io.KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
    io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
    io.KeyMap[ImGuiKey_KeyPadEnter] = SDL_SCANCODE_KP_ENTER;
    io.KeyMap[ImGuiKey_A] = SDL_SCANCODE_A;
    io.KeyMap[ImGuiKey_C] = SDL_SCANCODE_C;
    io.KeyMap[ImGuiKey_V] = SDL_SCANCODE_V;
    io.KeyMap[ImGuiKey_X] = SDL_SCANCODE_X;
    io.KeyMap[ImGuiKey_Y] = SDL_SCANCODE_Y;
    io.KeyMap[ImGuiKey_Z] = SDL_SCANCODE_Z;
}

// One thing the person does; it takes one frame or a few.
struct Gesture {
    enum Kind : std::uint8_t { Hover, Click, DoubleClick, Drag, Wheel, Press, Type, Idle, Resize };
    Kind kind = Hover;
    ImVec2 at{0, 0}, to{0, 0};
    int button = 0;  // 0 primary, 1 secondary, 2 middle
    Modifiers mods;
    int steps = 4;      // frames a drag moves
    int notches = 0;    // wheel, +1 rolls away from the user
    MonkeyKey key;      // Press
    std::string text;   // Type: UTF-8
    float seconds = 0;  // Idle: the time that passes in one frame
    ImVec2 size{0, 0};  // Resize: the new display
    std::string why;    // what it aimed at, for the log
};

inline std::string mods_text(const Modifiers& m) {
    std::string s;
    if (m.ctrl) s += "Ctrl+";
    if (m.shift) s += "Shift+";
    if (m.alt) s += "Alt+";
    if (m.super) s += "Super+";
    return s;
}

// One line that says the gesture exactly, so a log can be read and a run
// compared with another.
inline std::string describe(const Gesture& g) {
    char buf[160];
    const char* buttons[] = {"L", "R", "M"};
    switch (g.kind) {
        case Gesture::Hover:
            std::snprintf(buf, sizeof buf, "hover (%.1f,%.1f)", g.at.x, g.at.y);
            break;
        case Gesture::Click:
            std::snprintf(buf, sizeof buf, "click %s%s (%.1f,%.1f)", mods_text(g.mods).c_str(),
                          buttons[g.button], g.at.x, g.at.y);
            break;
        case Gesture::DoubleClick:
            std::snprintf(buf, sizeof buf, "double-click %s%s (%.1f,%.1f)",
                          mods_text(g.mods).c_str(), buttons[g.button], g.at.x, g.at.y);
            break;
        case Gesture::Drag:
            std::snprintf(buf, sizeof buf, "drag %s%s (%.1f,%.1f)->(%.1f,%.1f) in %d",
                          mods_text(g.mods).c_str(), buttons[g.button], g.at.x, g.at.y, g.to.x,
                          g.to.y, g.steps);
            break;
        case Gesture::Wheel:
            std::snprintf(buf, sizeof buf, "wheel %s%+d at (%.1f,%.1f)", mods_text(g.mods).c_str(),
                          g.notches, g.at.x, g.at.y);
            break;
        case Gesture::Press:
            std::snprintf(buf, sizeof buf, "key %s%s", mods_text(g.mods).c_str(), g.key.name);
            break;
        case Gesture::Type: {
            std::string hex;
            for (unsigned char c : g.text) {
                char h[4];
                std::snprintf(h, sizeof h, "%02x", c);
                hex += h;
            }
            std::snprintf(buf, sizeof buf, "type \"%s\" (%s)", g.text.c_str(), hex.c_str());
            break;
        }
        case Gesture::Idle:
            std::snprintf(buf, sizeof buf, "idle %.1f s", g.seconds);
            break;
        case Gesture::Resize:
            std::snprintf(buf, sizeof buf, "resize %.0fx%.0f", g.size.x, g.size.y);
            break;
    }
    std::string s = buf;
    if (!g.why.empty()) s += "  [" + g.why + "]";
    return s;
}

// --- What the last frame shows.

// A run of drawn glyphs on one line: a label, a value, a list row.
struct Spot {
    ImRect rect;
    std::string window;
    std::u16string text;
};

namespace detail {

struct AtlasGlyph {
    const ImFontGlyph* glyph;
    const ImFont* font;
};

inline const std::map<std::pair<float, float>, AtlasGlyph>& atlas_glyphs() {
    static std::map<std::pair<float, float>, AtlasGlyph> map;
    static const ImFontAtlas* built_for = nullptr;
    const ImFontAtlas* fonts = ImGui::GetIO().Fonts;
    if (built_for != fonts) {
        map.clear();
        for (const ImFont* f : fonts->Fonts)
            for (const ImFontGlyph& g : f->Glyphs)
                if (g.Visible) map.emplace(std::make_pair(g.U0, g.V0), AtlasGlyph{&g, f});
        built_for = fonts;
    }
    return map;
}

struct Glyph {
    char16_t c;
    ImRect box;
    float size;  // the font's
};

// The glyphs a window drew inside their clip rectangles, in drawing order.
inline std::vector<Glyph> visible_glyphs(const ImDrawList& list) {
    const auto& atlas = atlas_glyphs();
    std::vector<const ImVec4*> clip(static_cast<std::size_t>(list.VtxBuffer.Size), nullptr);
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
        if (cmd.UserCallback != nullptr) continue;
        for (unsigned k = 0; k < cmd.ElemCount; ++k) {
            const unsigned idx =
                cmd.VtxOffset + list.IdxBuffer[static_cast<int>(cmd.IdxOffset + k)];
            if (idx < clip.size()) clip[idx] = &cmd.ClipRect;
        }
    }
    std::vector<Glyph> out;
    for (int i = 0; i + 3 < list.VtxBuffer.Size; ++i) {
        const ImDrawVert& v = list.VtxBuffer[i];
        const auto it = atlas.find({v.uv.x, v.uv.y});
        if (it == atlas.end()) continue;
        const ImDrawVert& v2 = list.VtxBuffer[i + 2];
        if (v2.uv.x != it->second.glyph->U1 || v2.uv.y != it->second.glyph->V1) continue;
        const ImRect box(v.pos, v2.pos);
        const ImVec2 mid = box.GetCenter();
        const ImVec4* c = clip[static_cast<std::size_t>(i)];
        if (c != nullptr && mid.x >= c->x && mid.x <= c->z && mid.y >= c->y && mid.y <= c->w)
            out.push_back({static_cast<char16_t>(it->second.glyph->Codepoint), box,
                           it->second.font->FontSize});
        i += 3;
    }
    return out;
}

inline bool same_run(const Glyph& a, const Glyph& b) {
    const float overlap = std::min(a.box.Max.y, b.box.Max.y) - std::max(a.box.Min.y, b.box.Min.y);
    return overlap > 0.2f * std::min(a.box.GetHeight(), b.box.GetHeight()) &&
           b.box.Min.x > a.box.Min.x - 1.0f && b.box.Min.x - a.box.Max.x < 0.6f * a.size + 1.0f;
}

}  // namespace detail

// The windows of the last frame that show, the topmost last.
inline std::vector<ImGuiWindow*> shown_windows() {
    std::vector<ImGuiWindow*> out;
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->WasActive && !w->Hidden && w->DrawList != nullptr) out.push_back(w);
    return out;
}

inline ImGuiWindow* shown_window(std::string_view part) {
    for (ImGuiWindow* w : shown_windows())
        if (std::string_view(w->Name).find(part) != std::string_view::npos) return w;
    return nullptr;
}

// Every run of glyphs the last frame drew where it shows.
inline std::vector<Spot> drawn_spots() {
    std::vector<Spot> out;
    for (ImGuiWindow* w : shown_windows()) {
        const std::vector<detail::Glyph> gs = detail::visible_glyphs(*w->DrawList);
        for (std::size_t k = 0; k < gs.size(); ++k) {
            if (k == 0 || !detail::same_run(gs[k - 1], gs[k]))
                out.push_back({gs[k].box, w->Name, {}});
            out.back().rect.Add(gs[k].box);
            out.back().text.push_back(gs[k].c);
        }
    }
    return out;
}

// Where the label (spaces left out: they are not drawn) shows in a window
// whose name holds `window`; the last match, as the topmost window is.
// With `prefix`, only the label's first so many characters are looked for
// (a chooser's face shows the start of a long name).
inline std::optional<ImRect> find_label(std::string_view label, std::string_view window = {},
                                        std::size_t prefix = 0) {
    std::u16string want;
    for (char16_t c : gui::gui_chars(label))
        if (c != u' ') want.push_back(c);
    if (prefix > 0 && want.size() > prefix) want.resize(prefix);
    std::optional<ImRect> found;
    if (want.empty()) return found;
    for (ImGuiWindow* w : shown_windows()) {
        if (!window.empty() && std::string_view(w->Name).find(window) == std::string_view::npos)
            continue;
        const std::vector<detail::Glyph> gs = detail::visible_glyphs(*w->DrawList);
        for (std::size_t at = 0; at + want.size() <= gs.size(); ++at) {
            std::size_t k = 0;
            while (k < want.size() && gs[at + k].c == want[k]) ++k;
            if (k < want.size()) continue;
            ImRect r = gs[at].box;
            for (std::size_t j = at; j < at + want.size(); ++j) r.Add(gs[j].box);
            found = r;
            break;
        }
    }
    return found;
}

inline std::string utf8(std::u16string_view s) {
    std::string out;
    testing::append_utf8(out, s);
    return out;
}

// --- Where a session has been.

enum class Place : std::uint8_t {
    Staging,
    LiveRunning,
    LivePaused,
    Baking,
    Playback,
    TargetCad,
    ProjectileCad,
    Library,
    Help,
    PresetLoaded,
    View2D,
    View3D,
    TextEntry,  // a text field holds the keyboard
    COUNT
};
inline constexpr std::array<const char*, static_cast<std::size_t>(Place::COUNT)> PLACE_NAMES = {
    "staging", "live-running", "live-paused", "baking", "playback", "target-cad", "projectile-cad",
    "library", "help",         "preset",      "2d",     "3d",       "text-entry"};

struct Coverage {
    std::array<int, static_cast<std::size_t>(Place::COUNT)> frames{};  // frames in each place
    bool visited(Place p) const { return frames[static_cast<std::size_t>(p)] > 0; }
    void mark(Place p) { ++frames[static_cast<std::size_t>(p)]; }
    std::vector<Place> missing() const {
        std::vector<Place> out;
        for (std::size_t i = 0; i < frames.size(); ++i)
            if (frames[i] == 0) out.push_back(static_cast<Place>(i));
        return out;
    }
    std::string text() const {
        std::string s;
        for (std::size_t i = 0; i < frames.size(); ++i)
            s += std::string(i ? " " : "") + PLACE_NAMES[i] + "=" + std::to_string(frames[i]);
        return s;
    }
};

// The places the application is in after a frame.
inline void observe(const QuillmereApp& app, Coverage& c) {
    const std::optional<EditorSlot> editor = app.shown_pixel_editor();
    if (editor == EditorSlot::Targets) c.mark(Place::TargetCad);
    if (editor == EditorSlot::Projectiles) c.mark(Place::ProjectileCad);
    if (app.run_mode == RunMode::Staging && !editor) c.mark(Place::Staging);
    if (app.run_mode == RunMode::Live) c.mark(app.paused ? Place::LivePaused : Place::LiveRunning);
    if (app.run_mode == RunMode::Playback && app.baked_animation) c.mark(Place::Playback);
    if (app.bake_job) c.mark(Place::Baking);
    if (app.library_open) c.mark(Place::Library);
    if (app.help_open) c.mark(Place::Help);
    if (!(app.current_preset == ScenarioPreset::EmptySpace)) c.mark(Place::PresetLoaded);
    if (!editor && app.run_mode != RunMode::Playback)
        c.mark(app.dim_3d ? Place::View3D : Place::View2D);
    if (ImGui::GetIO().WantTextInput) c.mark(Place::TextEntry);
}

// --- The checks after every frame.

// Why the application's views are broken, if they are: a camera, a playhead
// or an editor's view that is not a number any more.
inline std::optional<std::string> views_broken(const QuillmereApp& app) {
    const auto finite = [](std::initializer_list<float> xs) {
        for (float x : xs)
            if (!std::isfinite(x)) return false;
        return true;
    };
    const Camera2D& c2 = app.camera_2d;
    if (!finite({c2.pan.x, c2.pan.y, c2.zoom})) return "the 2D camera is not finite";
    const Camera3D& c3 = app.camera_3d;
    if (!finite({c3.target.x, c3.target.y, c3.target.z, c3.yaw, c3.pitch, c3.distance, c3.fov_deg}))
        return "the 3D camera is not finite";
    for (const BlueprintEditor* ed : {&app.target_editor, &app.projectile_editor})
        if (!finite({ed->pan.x, ed->pan.y, ed->zoom})) return "an editor's view is not finite";
    if (!finite({app.playhead, app.cut_plane_z, app.brush_radius, app.time_scale}))
        return "the playhead, cut plane, brush or time scale is not finite";
    return std::nullopt;
}

// Why the toolkit's stacks are not as a frame leaves them, if they are not:
// every window, popup, colour, style, font, group and ID pushed was popped.
// Read after the frame is rendered, or with `windows_open` 1 between the
// application's update and the rendering (the toolkit's own fallback
// window is open then).
inline std::optional<std::string> toolkit_unbalanced(int windows_open = 0) {
    const ImGuiContext& g = *GImGui;
    char buf[200];
    const auto say = [&](const char* what, int n) {
        std::snprintf(buf, sizeof buf, "%s holds %d after the frame", what, n);
        return std::optional<std::string>(buf);
    };
    if (g.CurrentWindowStack.Size != windows_open)
        return say("the window stack", g.CurrentWindowStack.Size);
    if (g.BeginPopupStack.Size != 0) return say("the popup stack", g.BeginPopupStack.Size);
    if (g.ColorStack.Size != 0) return say("the colour stack", g.ColorStack.Size);
    if (g.StyleVarStack.Size != 0) return say("the style stack", g.StyleVarStack.Size);
    if (g.FontStack.Size != 0) return say("the font stack", g.FontStack.Size);
    if (g.GroupStack.Size != 0) return say("the group stack", g.GroupStack.Size);
    if (g.FocusScopeStack.Size != 0) return say("the focus scope stack", g.FocusScopeStack.Size);
    if (g.ItemFlagsStack.Size > 1) return say("the item flags stack", g.ItemFlagsStack.Size);
    for (const ImGuiWindow* w : g.Windows) {
        // Its own id alone, or nothing once the toolkit compacted it.
        if (w->IDStack.Size > 1) {
            std::snprintf(buf, sizeof buf, "the ID stack of window \"%s\" holds %d after the frame",
                          w->Name, w->IDStack.Size);
            return std::string(buf);
        }
    }
    return std::nullopt;
}

// --- Choosing gestures.

// Presets that build small worlds at the coarsest resolution, for the
// steering moves: the session is about the GUI's paths, not the physics.
inline constexpr std::array<ScenarioPreset::Value, 5> SMALL_PRESETS = {
    ScenarioPreset::GravitySlingshotOrbits, ScenarioPreset::LowSpeedPlasticRicochet,
    ScenarioPreset::HypervelocityWhipple, ScenarioPreset::ApheTankAmmoRack,
    ScenarioPreset::OctolFragDemolition};
// A world that weighs more than this (a 3D particle weighs two) is left
// soon for a small one at the coarsest resolution: the largest presets, a
// finer resolution and brushes that keep adding matter step for a tenth of
// a second a frame.
inline constexpr std::size_t BIG_WORLD = 7000;
inline constexpr int BIG_WORLD_FRAMES = 45;
inline std::size_t world_weight(const QuillmereApp& app) {
    return app.active_world_size() * (app.dim_3d ? 2 : 1);
}

// Labels the monkey does not press: the finest resolutions make worlds that
// take seconds a frame on a test machine.
inline bool off_limits(const Spot& s) {
    static const std::u16string ultra = u"Ultra", extreme = u"Extreme";
    return s.text == ultra || s.text == extreme;
}

// The smallest window the program allows and the largest a test display holds.
inline const ImVec2 MIN_DISPLAY{1024, 640}, MAX_DISPLAY{1920, 1080};

class Monkey {
  public:
    explicit Monkey(std::uint64_t seed) : rng_(seed) {}

    // The next gestures, chosen from the frame just drawn and the
    // application after it; `frame` counts the frames played so far.
    std::vector<Gesture> next(const QuillmereApp& app, int frame, const Coverage& seen) {
        if (!plan_.empty()) {
            const Step step = std::move(plan_.front());
            plan_.erase(plan_.begin());
            std::vector<Gesture> gs = step(*this, app);
            if (!gs.empty()) return gs;
        }
        if (world_weight(app) <= BIG_WORLD) big_since_ = frame;
        if (frame - big_since_ > BIG_WORLD_FRAMES) {
            // Out of a text field first; a preset loads in any mode, where
            // the keys that clear would not act in an editor.
            big_since_ = frame;
            plan_.clear();
            plan_.push_back(key_step(ESCAPE));
            if (app.resolution != ResolutionLevel::Fast)
                plan_.push_back(click_label("Fast", "##top_bar"));
            plan_small_preset();
            return next(app, frame, seen);
        }
        if (frame >= next_steer_) {
            next_steer_ = frame + 30 + rng_.below(90);
            steer(app, seen);
            if (!plan_.empty()) return next(app, frame, seen);
        }
        return random_gestures();
    }

  private:
    using Step = std::function<std::vector<Gesture>(Monkey&, const QuillmereApp&)>;

    ImVec2 display() const { return ImGui::GetIO().DisplaySize; }
    ImVec2 anywhere() {
        return ImVec2(rng_.uniform(1, display().x - 1), rng_.uniform(1, display().y - 1));
    }
    ImVec2 inside(const ImRect& r, float jitter = 0.35f) {
        const ImVec2 c = r.GetCenter();
        return ImVec2(c.x + rng_.uniform(-jitter, jitter) * r.GetWidth(),
                      c.y + rng_.uniform(-jitter, jitter) * r.GetHeight());
    }
    Modifiers some_mods(float p) {
        Modifiers m;
        if (rng_.chance(p)) {
            switch (rng_.below(4)) {
                case 0:
                    m.shift = true;
                    break;
                case 1:
                    m.ctrl = true;
                    break;
                case 2:
                    m.alt = true;
                    break;
                default:
                    m.shift = m.ctrl = true;
                    break;
            }
        }
        return m;
    }

    static Gesture click_at(ImVec2 p, std::string why, int button = 0) {
        Gesture g;
        g.kind = Gesture::Click;
        g.at = p;
        g.button = button;
        g.why = std::move(why);
        return g;
    }
    static Gesture press(const MonkeyKey& k, Modifiers mods = {}) {
        Gesture g;
        g.kind = Gesture::Press;
        g.key = k;
        g.mods = mods;
        return g;
    }
    static Gesture wheel_at(ImVec2 p, int notches, std::string why = {}) {
        Gesture g;
        g.kind = Gesture::Wheel;
        g.at = p;
        g.notches = notches;
        g.why = std::move(why);
        return g;
    }

    // A click on a label, when it shows.
    static Step click_label(std::string label, std::string window = {}) {
        return [label, window](Monkey& m, const QuillmereApp&) -> std::vector<Gesture> {
            const std::optional<ImRect> r = find_label(label, window);
            if (!r) return {};
            return {click_at(m.inside(*r, 0.2f), "steer: " + label)};
        };
    }
    // The same, after scrolling the side panel until it shows (a few
    // notches a frame, down then up).
    static Step reveal_and_click(std::string label, int tries = 14) {
        return [label, tries](Monkey& m, const QuillmereApp&) -> std::vector<Gesture> {
            if (const std::optional<ImRect> r = find_label(label, "##side_scroll")) {
                const ImGuiWindow* side = shown_window("##side_scroll");
                if (side == nullptr || r->Max.y < side->InnerRect.Max.y - 2.0f)
                    return {click_at(m.inside(*r, 0.2f), "steer: " + label)};
            }
            const ImGuiWindow* side = shown_window("##side_scroll");
            if (side == nullptr || tries == 0) return {};
            const bool at_end = side->Scroll.y >= side->ScrollMax.y - 0.5f;
            m.plan_.insert(m.plan_.begin(), reveal_and_click(label, tries - 1));
            return {wheel_at(ImVec2(side->InnerRect.Min.x + 30, side->InnerRect.GetCenter().y),
                             at_end ? 12 : -3, "steer: look for " + label)};
        };
    }
    // A click on one of the rows of an open list whose label is in `rows`
    // (any row when `rows` is empty).
    static Step pick_row(std::string window, std::vector<std::string> rows = {}) {
        return [window, rows](Monkey& m, const QuillmereApp&) -> std::vector<Gesture> {
            std::vector<ImRect> choices;
            if (rows.empty()) {
                for (const Spot& s : drawn_spots())
                    if (s.window.find(window) != std::string::npos && !off_limits(s))
                        choices.push_back(s.rect);
            } else {
                for (const std::string& row : rows)
                    if (const std::optional<ImRect> r = find_label(row, window))
                        choices.push_back(*r);
            }
            if (choices.empty()) return {};
            return {click_at(m.inside(choices[static_cast<std::size_t>(
                                          m.rng_.below(static_cast<int>(choices.size())))],
                                      0.2f),
                             "steer: a row of " + window)};
        };
    }
    // The Load button of the library's card of one of the presets named:
    // it heads the card, right of the category, above the card's title.
    static Step pick_card(std::vector<std::string> titles) {
        return [titles](Monkey& m, const QuillmereApp&) -> std::vector<Gesture> {
            std::vector<ImRect> buttons;
            for (const Spot& s : drawn_spots())
                if (s.window.find("Scenario") != std::string::npos &&
                    s.text.find(u"Load") != std::u16string::npos)
                    buttons.push_back(s.rect);
            std::vector<ImRect> choices;
            for (const std::string& t : titles) {
                const std::optional<ImRect> title = find_label(t, "Scenario");
                if (!title) continue;
                const ImRect* best = nullptr;
                for (const ImRect& b : buttons) {
                    const float dy = title->Min.y - b.Max.y;
                    if (dy < 0 || dy > 120 || b.Min.x < title->Min.x - 10) continue;
                    if (best == nullptr || dy < title->Min.y - best->Max.y - 2.0f ||
                        (std::abs(dy - (title->Min.y - best->Max.y)) <= 2.0f &&
                         b.Min.x < best->Min.x))
                        best = &b;
                }
                if (best != nullptr) choices.push_back(*best);
            }
            if (choices.empty()) return {};
            return {click_at(m.inside(choices[static_cast<std::size_t>(
                                          m.rng_.below(static_cast<int>(choices.size())))],
                                      0.2f),
                             "steer: a card's Load")};
        };
    }
    static Step key_step(MonkeyKey k, Modifiers mods = {}) {
        return [k, mods](Monkey&, const QuillmereApp&) -> std::vector<Gesture> {
            return {press(k, mods)};
        };
    }
    static Step wait_step() {
        return [](Monkey&, const QuillmereApp&) -> std::vector<Gesture> {
            Gesture g;
            g.kind = Gesture::Hover;
            g.at = ImGui::GetIO().MousePos;
            g.why = "steer: wait";
            return {g};
        };
    }

    void plan_small_preset() {
        std::vector<std::string> rows;
        for (ScenarioPreset::Value v : SMALL_PRESETS) rows.emplace_back(ScenarioPreset(v).label());
        if (rng_.chance(0.5f)) {
            // The chooser in the top bar shows the current preset's name.
            plan_.push_back([](Monkey& m, const QuillmereApp& app) -> std::vector<Gesture> {
                const std::optional<ImRect> r =
                    find_label(std::string(app.current_preset.label()), "##top_bar", 6);
                if (!r) return {};
                return {click_at(m.inside(*r, 0.2f), "steer: the preset chooser")};
            });
            plan_.push_back(wait_step());
            plan_.push_back(pick_row("##Combo_", rows));
        } else {
            plan_.push_back(click_label("📂", "##top_bar"));
            plan_.push_back(wait_step());
            plan_.push_back(pick_card(rows));
        }
    }
    void plan_tab(std::string_view tab_label, std::string_view icon) {
        const std::string label(tab_label), short_label(icon);
        plan_.push_back(
            [label, short_label](Monkey& m, const QuillmereApp&) -> std::vector<Gesture> {
                std::optional<ImRect> r = find_label(label, "##top_bar");
                if (!r) r = find_label(short_label, "##top_bar");
                if (!r) return {};
                return {click_at(m.inside(*r, 0.2f), "steer: tab " + label)};
            });
    }

    // Chooses a steering move, towards a place not yet seen when there is
    // one, and plans its steps.
    void steer(const QuillmereApp& app, const Coverage& seen) {
        enum Move {
            Launch,
            Pause,
            Reset,
            Dimension,
            Help,
            Library,
            Preset,
            TargetCad,
            ProjectileCad,
            Designer,
            Bake,
            Replay,
            SavedScene,
            Escape,
            COUNT
        };
        const auto want = [&](Place p) { return seen.visited(p) ? 1 : 10; };
        const bool staged = app.run_mode == RunMode::Staging;
        const bool has_world = app.active_world_size() > 0;
        std::array<int, COUNT> w{};
        w[Launch] = staged && has_world ? want(Place::LiveRunning) + 3 : 1;
        w[Pause] = app.run_mode == RunMode::Live ? want(Place::LivePaused) + 2 : 0;
        w[Reset] = staged ? 1 : 3;
        w[Dimension] = std::max(want(Place::View2D), want(Place::View3D));
        w[Help] = want(Place::Help);
        w[Library] = want(Place::Library);
        w[Preset] = has_world ? 2 : 8;
        w[TargetCad] = want(Place::TargetCad);
        w[ProjectileCad] = want(Place::ProjectileCad);
        w[Designer] = 2;
        w[Bake] = std::max(want(Place::Baking), want(Place::Playback)) + 1;
        w[Replay] = 2 + (seen.visited(Place::Playback) ? 0 : 3);
        w[SavedScene] = 2;
        w[Escape] = 2;
        switch (rng_.weighted(w)) {
            case Launch:
            case Pause:
                plan_.push_back(key_step(SPACE));
                break;
            case Reset:
                plan_.push_back(key_step(letter('R')));
                break;
            case Dimension:
                if (rng_.chance(0.5f)) {
                    plan_.push_back(key_step(F3));
                } else {
                    plan_.push_back(click_label(app.dim_3d ? "2D" : "3D", "##top_bar"));
                }
                break;
            case Help:
                if (rng_.chance(0.5f)) {
                    plan_.push_back(key_step(F1));
                } else {
                    plan_.push_back(click_label("?", "##top_bar"));
                }
                break;
            case Library:
                plan_.push_back(click_label("📂", "##top_bar"));
                break;
            case Preset:
                plan_small_preset();
                break;
            case TargetCad:
                plan_tab("🎯 Targets", "🎯");
                plan_.push_back(click_label(std::string(TARGETS_CAD_MODE), "##side_scroll"));
                break;
            case ProjectileCad:
                plan_tab("🚀 Projectiles", "🚀");
                plan_.push_back(click_label(std::string(PROJECTILES_CAD_MODE), "##side_scroll"));
                break;
            case Designer:
                plan_tab(rng_.chance(0.5f) ? "🎯 Targets" : "🚀 Projectiles",
                         rng_.chance(0.5f) ? "🎯" : "🚀");
                plan_.push_back(click_label(std::string(DESIGNER_MODE), "##side_scroll"));
                break;
            case Bake:
                if (!has_world) plan_small_preset();
                plan_tab("⚡ Simulation", "⚡");
                plan_.push_back(reveal_and_click(std::string(BAKE_LABEL)));
                break;
            case Replay:
                plan_tab("⚡ Simulation", "⚡");
                plan_.push_back(reveal_and_click("📂 Load Saved .qmv"));
                plan_.push_back(wait_step());
                plan_.push_back(pick_row("##Combo_"));
                break;
            case SavedScene:
                plan_tab("⚡ Simulation", "⚡");
                plan_.push_back(reveal_and_click("📂 Load Saved .qsc"));
                plan_.push_back(wait_step());
                plan_.push_back(pick_row("##Combo_"));
                break;
            case Escape:
                plan_.push_back(key_step(ESCAPE));
                break;
            default:
                break;
        }
    }

    // Every key of the application's map, with the modifiers it is meant
    // for and some it is not.
    Gesture shortcut() {
        static const std::vector<MonkeyKey> keys = [] {
            std::vector<MonkeyKey> k = {SPACE,      ESCAPE, F1,    F3,           F12,
                                        SLASH,      LEFT,   RIGHT, LEFT_BRACKET, RIGHT_BRACKET,
                                        DELETE_KEY, ENTER,  TAB,   UP,           DOWN};
            for (char c : std::string_view("RCDGVMFQBELXIS")) k.push_back(letter(c));
            for (int d = 1; d <= 8; ++d) k.push_back(digit(d));
            return k;
        }();
        Gesture g;
        g.kind = Gesture::Press;
        switch (rng_.below(8)) {
            case 0:
                g.key = letter('Z');
                g.mods.ctrl = true;
                break;
            case 1:
                g.key = letter('Y');
                g.mods.ctrl = true;
                break;
            case 2:
                g.key = letter('Z');
                g.mods.ctrl = g.mods.shift = true;
                break;
            case 3:
                g.key = letter('S');
                g.mods.ctrl = true;
                break;
            default:
                g.key = keys[static_cast<std::size_t>(rng_.below(static_cast<int>(keys.size())))];
                g.mods = some_mods(0.15f);
                break;
        }
        return g;
    }

    // What a person types into a field: words, digits, other scripts,
    // pictographs, and the keys that edit.
    std::vector<Gesture> typing() {
        static const std::array<const char*, 12> words = {"plate",      "42",    "-7.5",  "1e9",
                                                          "Überschall", "ñandú", "броня", "装甲",
                                                          "🚀",          "💥🎯",    "a b_c", "0"};
        std::vector<Gesture> out;
        const int n = 1 + rng_.below(4);
        for (int k = 0; k < n; ++k) {
            switch (rng_.below(8)) {
                case 0:
                    out.push_back(press(letter('A'), Modifiers{.ctrl = true}));
                    break;
                case 1:
                    out.push_back(press(BACKSPACE));
                    break;
                case 2:
                    out.push_back(press(rng_.chance(0.5f) ? HOME : END));
                    break;
                case 3:
                    out.push_back(press(rng_.chance(0.5f) ? LEFT : DELETE_KEY));
                    break;
                default: {
                    Gesture g;
                    g.kind = Gesture::Type;
                    g.text =
                        words[static_cast<std::size_t>(rng_.below(static_cast<int>(words.size())))];
                    out.push_back(g);
                }
            }
        }
        const int end = rng_.below(4);
        if (end == 0) out.push_back(press(ENTER));
        if (end == 1) out.push_back(press(TAB));
        if (end == 2) out.push_back(press(ESCAPE));
        return out;
    }

    std::vector<Gesture> random_gestures() {
        enum Kind {
            ClickSpot,
            DoubleClickSpot,
            RightClickSpot,
            ClickAnywhere,
            DragSpot,
            DragCanvas,
            DragEdge,
            DragWindow,
            WheelSomewhere,
            Shortcut,
            Typing,
            EscapeKey,
            IdleGap,
            ResizeDisplay,
            HoverSomewhere,
            Rest,
            COUNT
        };
        const bool typing_now = ImGui::GetIO().WantTextInput;
        std::array<int, COUNT> w = {30, 5, 3, 6, 8, 9, 2, 3, 7, 12, typing_now ? 40 : 2,
                                    2,  2, 2, 6, 3};
        const std::vector<Spot> spots = drawn_spots();
        std::vector<const Spot*> usable;
        for (const Spot& s : spots)
            if (!off_limits(s)) usable.push_back(&s);
        const auto some_spot = [&]() -> const Spot* {
            if (usable.empty()) return nullptr;
            return usable[static_cast<std::size_t>(rng_.below(static_cast<int>(usable.size())))];
        };
        const auto spot_why = [](const Spot& s) {
            return utf8(s.text).substr(0, 40) + " in " + s.window;
        };
        Gesture g;
        switch (rng_.weighted(w)) {
            case ClickSpot:
            case DoubleClickSpot:
            case RightClickSpot: {
                const Spot* s = some_spot();
                g.kind = Gesture::Click;
                if (s == nullptr) {
                    g.at = anywhere();
                } else {
                    g.at = inside(s->rect);
                    g.why = spot_why(*s);
                }
                const int kind = rng_.below(10);
                if (kind == 0) g.kind = Gesture::DoubleClick;
                if (kind == 1) g.button = 1;
                g.mods = some_mods(0.08f);
                break;
            }
            case ClickAnywhere:
                g.kind = rng_.chance(0.2f) ? Gesture::DoubleClick : Gesture::Click;
                g.at = anywhere();
                g.button = rng_.chance(0.15f) ? 1 : 0;
                break;
            case DragSpot: {
                const Spot* s = some_spot();
                g.kind = Gesture::Drag;
                g.at = s ? inside(s->rect) : anywhere();
                if (s) g.why = spot_why(*s);
                g.to = ImVec2(g.at.x + rng_.uniform(-300, 300), g.at.y + rng_.uniform(-120, 120));
                g.steps = 2 + rng_.below(8);
                g.mods = some_mods(0.1f);
                break;
            }
            case DragCanvas: {
                const ImGuiWindow* c = shown_window("##central");
                const ImRect r = c ? c->Rect() : ImRect(ImVec2(0, 0), display());
                g.kind = Gesture::Drag;
                g.at = ImVec2(rng_.uniform(r.Min.x, r.Max.x), rng_.uniform(r.Min.y, r.Max.y));
                g.to = ImVec2(rng_.uniform(r.Min.x, r.Max.x), rng_.uniform(r.Min.y, r.Max.y));
                g.button = rng_.weighted(std::array<int, 3>{6, 2, 2});
                g.steps = 2 + rng_.below(12);
                g.mods = some_mods(0.35f);
                g.why = "the view";
                break;
            }
            case DragEdge: {
                const ImGuiWindow* side = shown_window("##side_panel");
                g.kind = Gesture::Drag;
                const float x = side ? side->Rect().Max.x - 1.5f : 400.0f;
                g.at = ImVec2(x, rng_.uniform(100, display().y - 100));
                g.to = ImVec2(x + rng_.uniform(-400, 900), g.at.y + rng_.uniform(-30, 30));
                g.steps = 2 + rng_.below(6);
                g.why = "the side panel's edge";
                break;
            }
            case DragWindow: {
                // A floating window by its title, its corner or its edge.
                std::vector<ImGuiWindow*> floating;
                for (ImGuiWindow* win : shown_windows())
                    if (!(win->Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Tooltip |
                                        ImGuiWindowFlags_NoMove)))
                        floating.push_back(win);
                g.kind = Gesture::Drag;
                if (floating.empty()) {
                    g.at = anywhere();
                } else {
                    const ImGuiWindow* win = floating[static_cast<std::size_t>(
                        rng_.below(static_cast<int>(floating.size())))];
                    const ImRect r = win->Rect();
                    switch (rng_.below(3)) {
                        case 0:
                            g.at = ImVec2(r.Min.x + 20, r.Min.y + 8);
                            break;
                        case 1:
                            g.at = ImVec2(r.Max.x - 3, r.Max.y - 3);
                            break;
                        default:
                            g.at = ImVec2(r.Max.x - 1, r.GetCenter().y);
                            break;
                    }
                    g.why = std::string("window ") + win->Name;
                }
                g.to = ImVec2(g.at.x + rng_.uniform(-500, 500), g.at.y + rng_.uniform(-300, 300));
                g.steps = 2 + rng_.below(6);
                break;
            }
            case WheelSomewhere: {
                const Spot* s = rng_.chance(0.5f) ? some_spot() : nullptr;
                g.kind = Gesture::Wheel;
                g.at = s ? inside(s->rect) : anywhere();
                g.notches = (rng_.chance(0.5f) ? 1 : -1) * (1 + rng_.below(5));
                g.mods = some_mods(0.15f);
                break;
            }
            case Shortcut:
                return {shortcut()};
            case Typing:
                return typing();
            case EscapeKey:
                return {press(ESCAPE)};
            case IdleGap:
                g.kind = Gesture::Idle;
                // Now and then longer than the toolkit keeps an idle window.
                g.seconds =
                    rng_.chance(0.6f) ? rng_.uniform(0.5f, 5.0f) : rng_.uniform(20.0f, 150.0f);
                break;
            case ResizeDisplay:
                g.kind = Gesture::Resize;
                g.size = rng_.chance(0.3f)
                             ? MIN_DISPLAY
                             : ImVec2(std::round(rng_.uniform(MIN_DISPLAY.x, MAX_DISPLAY.x)),
                                      std::round(rng_.uniform(MIN_DISPLAY.y, MAX_DISPLAY.y)));
                break;
            case HoverSomewhere: {
                const Spot* s = some_spot();
                g.kind = Gesture::Hover;
                g.at = s ? inside(s->rect) : anywhere();
                break;
            }
            default:
                g.kind = Gesture::Hover;
                g.at = ImGui::GetIO().MousePos;
                break;
        }
        return {g};
    }

    Rng rng_;
    std::vector<Step> plan_;
    int next_steer_ = 20;
    int big_since_ = 0;
};

}  // namespace quilm::monkey
