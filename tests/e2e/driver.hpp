// A scripted person at the real window. A session is plain straight-line
// code (click this label, drag there, wait until the run is paused) that
// runs on a thread of its own in lock step with the shell's frame loop:
// the loop stops after each frame's update and hands the turn to the
// script, which reads the application and the GUI's draw lists of that
// frame, decides what the person does next and hands the turn back. So
// nothing is read or written while the loop runs.
//
// The input is the platform's: the pointer is warped on the display (the
// GUI backend and SDL read it back from the X server), buttons, wheel,
// keys and text arrive as SDL events posted before the frame reads its
// events. Only a held button is told to the toolkit directly: a posted
// press lasts one frame, and the display cannot hold a button down.
//
// Controls are found by their visible label: the run of glyphs that spells
// it in the draw list of a window of the last frame.
#pragma once

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/quillmere_app.hpp"
#include "shell/shell.hpp"
#include "shell/window_options.hpp"

namespace quilm::e2e {

struct Shot {
    std::vector<Rgba8> pixels;
    int width = 0, height = 0;
};

// Where a label was found: its glyphs' box on screen and the window that
// drew it.
struct Found {
    ImRect rect;
    std::string window;
    ImVec2 centre() const { return rect.GetCenter(); }
};

struct FindOptions {
    // Only windows whose name holds this (empty: any window).
    std::string window;
    // The label must be a whole run of glyphs (a button's text), not part
    // of a longer line.
    bool whole = true;
    // Which of several matches, in drawing order.
    int occurrence = 0;
    // Only matches whose top lies below this screen row (under another
    // label found before).
    float below = -1e9f;
};

// The modifier keys a step holds while it acts.
enum Mod : Uint16 {
    NONE = KMOD_NONE,
    SHIFT = KMOD_LSHIFT,
    CTRL = KMOD_LCTRL,
    ALT = KMOD_LALT,
};

class Driver {
  public:
    // `name` prefixes the screenshots: e2e_<name>_<step>.png.
    explicit Driver(std::string name);
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // Opens the window and plays `script` in it; the window closes when
    // the script returns or fails, or after `max_frames`. A failed step is
    // reported as a test failure naming it; the result says whether the
    // script ran to its end.
    bool run(const std::function<void(Driver&)>& script, int max_frames,
             const WindowOptions& options, AppServices services);
    std::string shell_error;

    // --- For the script. Every call below returns with the turn back at
    // the script, after the frames it lets pass.

    QuillmereApp& app();
    int frame() const { return frame_; }
    // Lets `n` frames pass.
    void next_frame(int n = 1);
    // Lets frames pass until `cond` holds (checked after each frame's
    // update), failing the step after `limit` frames.
    void wait_until(std::string_view step, const std::function<bool()>& cond, int limit);
    // Fails the session with a message naming the step.
    [[noreturn]] void fail(std::string_view step, std::string_view what);

    // The label in the frame just drawn, if it is drawn and visible.
    std::optional<Found> find(std::string_view text, const FindOptions& opt = {}) const;
    // Waits (up to `limit` frames) until the label is drawn.
    Found locate(std::string_view text, const FindOptions& opt = {}, int limit = 20);
    // The glyph runs the windows whose name holds `part` draw, for failure
    // messages.
    std::string drawn_text(const std::string& part) const;
    // The window of the frame whose name holds `part`.
    ImGuiWindow* window(std::string_view part) const;

    // Pointer and keys, as a person: each takes a few frames.
    void move_to(ImVec2 p);
    void click(ImVec2 p, int button = 0, Uint16 mods = NONE);
    void click_label(std::string_view text, const FindOptions& opt = {});
    // Press at `from`, move in `steps` frames to `to`, release.
    void drag(ImVec2 from, ImVec2 to, int button = 0, int steps = 8, Uint16 mods = NONE);
    // Wheel notches over `at`: positive rolls away from the user (up).
    void wheel(ImVec2 at, int notches);
    void key(SDL_Keycode k, Uint16 mods = NONE);
    void type_text(std::string_view utf8);
    // Resizes the window (points), as a person dragging its corner would.
    void resize(int width, int height);
    // Scrolls the side panel until the label stands in its visible part,
    // near its top, and returns where it is then.
    Found reveal_in_side_panel(std::string_view text, FindOptions opt = {});
    // The same in the window `opt.window` names (a combo box's list).
    Found reveal(std::string_view text, const FindOptions& opt);
    // The first label `text` below the label `anchor` in the side panel
    // (a card's own button, where an earlier card has one of the same
    // name), scrolled into view.
    Found reveal_below(std::string_view anchor, std::string_view text);

    // Saves this frame's picture as e2e_<name>_<step>.png in the
    // screenshot folder (after the next frame has passed) and returns it.
    Shot screenshot(std::string_view step);
    std::string shot_path(std::string_view step) const;

  private:
    struct Action {
        enum Kind { Warp, Button, Wheel, Key, Text, Mods, Resize } kind;
        int x = 0, y = 0, button = 0;
        bool down = false;
        SDL_Keycode sym = 0;
        Uint16 mods = 0;
        std::string text = {};
    };
    void post(Action a) { actions_.push_back(std::move(a)); }
    void press_mods(Uint16 mods);
    void release_mods(Uint16 mods);
    ShellHooks hooks(int max_frames);
    void gui_turn(int frame, QuillmereApp& app);
    void play_actions();

    std::string name_;
    std::mutex m_;
    std::condition_variable cv_;
    bool script_turn_ = false, closed_ = false, finished_ = false, completed_ = false;
    std::thread thread_;
    std::function<void(Driver&)> script_;
    QuillmereApp* app_ = nullptr;
    int frame_ = -1;
    std::vector<Action> actions_;
    unsigned held_ = 0;  // bit per toolkit mouse button held by a drag
    ImVec2 pointer_{-1, -1};
    bool capture_next_ = false;
    std::string capture_path_;
    Shot last_shot_;
};

// The independent readers: runs a command built from its arguments (each
// quoted for the shell), returns its exit status and keeps its output.
struct ToolRun {
    int status = -1;
    std::string output;
};
ToolRun run_tool(const std::vector<std::string>& argv);
bool have_tool(const std::string& name);

// The folder of the checker scripts beside the record tests.
std::string record_script(std::string_view file);

// Writes the RGB bytes of a picture (for png_check.py's expectation).
bool write_rgb(const std::string& path, const std::vector<Rgba8>& pixels);

}  // namespace quilm::e2e
