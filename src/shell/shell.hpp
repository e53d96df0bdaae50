// The window shell: an SDL2 window with an OpenGL 3.3 core context, Dear
// ImGui with its SDL2 and OpenGL 3 back ends, and the frame loop that feeds
// the application. It is the only code that knows the windowing library
// and the graphics API. The loop draws only when there is reason to: while
// the application asks for it, or for two frames after any input so that
// windows that size themselves to their content settle; otherwise it sleeps
// until the next event.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/frame_input.hpp"
#include "app/quillmere_app.hpp"
#include "render/pixel.hpp"
#include "shell/window_options.hpp"

namespace quilm {

// Test access to a running shell. Without hooks the shell runs until the
// window closes; with `max_frames` it draws that many frames without
// waiting for input and then closes.
struct ShellHooks {
    int max_frames = -1;
    // Runs at the start of a frame, before the shell reads the platform's
    // events, so a driver can post events (or move the pointer) that the
    // frame then reads as a person's.
    std::function<void(int frame)> before_events;
    // Adds scripted input to a frame before the application sees it.
    std::function<void(int frame, FrameInput& input)> script;
    // Sets the GUI toolkit's pointer for a frame after the platform has set
    // it, for scripted drags (a held button the display cannot press).
    std::function<void(int frame)> gui_input;
    // Runs inside the GUI frame right after the application's update.
    std::function<void(int frame, QuillmereApp& app)> after_update;
    // Frames whose finished picture is read back, and where it goes
    // (width x height RGBA, row 0 at the top).
    std::vector<int> capture_frames;
    // Besides those: whether this frame's picture is read back, asked once
    // the frame is drawn.
    std::function<bool(int frame)> capture_when;
    std::function<void(int frame, const std::vector<Rgba8>& pixels, int width, int height)>
        on_capture;
};

// Empty when the window ran and closed normally, else what failed.
struct ShellResult {
    std::string error;
    bool ok() const { return error.empty(); }
};

// The application creator the shell calls once, inside the GUI context:
// the theme, then the object.
std::unique_ptr<QuillmereApp> create_app(AppServices services);

// Opens the window, creates the application inside it from `services` (the
// shell supplies the texture sink), runs the loop and closes everything.
ShellResult run_shell(const WindowOptions& options, AppServices services,
                      const ShellHooks& hooks = {});

// The program's window path: runs the shell and turns a failure into
// "Error: <reason>" on `err` and status 1.
int run_window(std::ostream& err);

}  // namespace quilm
