// The SDL2 + OpenGL 3 window shell; see shell.hpp. The few OpenGL calls the
// shell makes itself (clear, viewport, read-back, textures) are looked up
// through SDL at run time, like the GUI renderer's own, so the program
// links no OpenGL library.
#include "shell/shell.hpp"

#include <SDL.h>
#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <utility>

#include "panels/side_panel.hpp"
#include "panels/window_frame.hpp"
#include "view/fonts.hpp"
#include "view/ui_theme.hpp"

namespace quilm {
namespace {

// The OpenGL entry points the shell calls, resolved once the context exists.
struct Gl {
    // run_shell opens SDL, the window, the OpenGL context and the GUI in that order, and Session
    // takes down whatever was reached when the function returns. Each turn of its loop gathers
    // events through collect into one FrameInput, hands it to the hooks and the app, then draws
    // and swaps. It sleeps between frames once nothing asks for a repaint. The texture sink keeps
    // a reference to the Gl table, so the table and its context must outlive the last use of a
    // texture. run_window turns the outcome into an exit code.
    void(APIENTRY* Viewport)(GLint, GLint, GLsizei, GLsizei) = nullptr;
    void(APIENTRY* ClearColor)(GLfloat, GLfloat, GLfloat, GLfloat) = nullptr;
    void(APIENTRY* Clear)(GLbitfield) = nullptr;
    void(APIENTRY* PixelStorei)(GLenum, GLint) = nullptr;
    void(APIENTRY* ReadPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*) = nullptr;
    void(APIENTRY* GenTextures)(GLsizei, GLuint*) = nullptr;
    void(APIENTRY* DeleteTextures)(GLsizei, const GLuint*) = nullptr;
    void(APIENTRY* BindTexture)(GLenum, GLuint) = nullptr;
    void(APIENTRY* TexParameteri)(GLenum, GLenum, GLint) = nullptr;
    void(APIENTRY* TexImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum,
                               const void*) = nullptr;
    void(APIENTRY* TexSubImage2D)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum,
                                  const void*) = nullptr;

    // Needs a current context. The chain ends at the first function not found and leaves the later
    // pointers null, so the table must not be used after false.
    bool load() {
        const auto get = [](auto& fn, const char* name) {
            // decltype(fn) is a reference to the member's pointer type; stripping the reference
            // lets each entry be cast to its own signature.
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(
                SDL_GL_GetProcAddress(name));
            return fn != nullptr;
        };
        return get(Viewport, "glViewport") && get(ClearColor, "glClearColor") &&
               get(Clear, "glClear") && get(PixelStorei, "glPixelStorei") &&
               get(ReadPixels, "glReadPixels") && get(GenTextures, "glGenTextures") &&
               get(DeleteTextures, "glDeleteTextures") && get(BindTexture, "glBindTexture") &&
               get(TexParameteri, "glTexParameteri") && get(TexImage2D, "glTexImage2D") &&
               get(TexSubImage2D, "glTexSubImage2D");
    }
};

// The three callbacks share one size map through a shared pointer, so copies of the sink agree on
// it. They hold gl by reference and need its context to be current.
TextureSink gl_texture_sink(const Gl& gl) {
    // The size of every live texture, so an update of the same size
    // replaces the pixels in place instead of reallocating.
    auto sizes = std::make_shared<std::map<GLuint, std::pair<std::uint32_t, std::uint32_t>>>();
    const auto upload = [&gl, sizes](GLuint name, const RgbaImageView& img) {
        gl.BindTexture(GL_TEXTURE_2D, name);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        const auto w = static_cast<GLsizei>(img.width), h = static_cast<GLsizei>(img.height);
        // A new name gets the size 0 by 0 here, which no accepted image has, so its first upload
        // takes the allocating branch.
        auto& size = (*sizes)[name];
        if (size == std::pair{img.width, img.height}) {
            gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE,
                             img.pixels.data());
        } else {
            gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                          img.pixels.data());
            size = {img.width, img.height};
        }
    };
    const auto fits = [](const RgbaImageView& img) {
        // The product is formed in size_t, since 65536 x 65536 would wrap to 0 in 32 bits. The
        // check keeps OpenGL from reading past the end of the pixels.
        return img.width > 0 && img.height > 0 &&
               img.pixels.size() >= std::size_t{img.width} * img.height;
    };
    TextureSink sink;
    sink.create = [&gl, upload, fits](const RgbaImageView& img) -> std::optional<TextureHandle> {
        if (!fits(img)) return std::nullopt;
        GLuint name = 0;
        gl.GenTextures(1, &name);
        if (name == 0) return std::nullopt;
        gl.BindTexture(GL_TEXTURE_2D, name);
        // The default minifying filter expects mipmaps, and with only level 0 uploaded the texture
        // would count as incomplete.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        upload(name, img);
        return TextureHandle{name};
    };
    // An image that fails the check leaves the old pixels in place. A change of size reallocates
    // under the same name, so the handle stays valid.
    sink.update = [upload, fits](TextureHandle t, const RgbaImageView& img) {
        if (fits(img)) upload(static_cast<GLuint>(t), img);
    };
    sink.release = [&gl, sizes](TextureHandle t) {
        const GLuint name = static_cast<GLuint>(t);
        // OpenGL may hand out a deleted name again; a size left behind would send the next create
        // to TexSubImage2D on a texture without storage.
        sizes->erase(name);
        gl.DeleteTextures(1, &name);
    };
    return sink;
}

// The three range mappings rely on letters, digits and function keys being consecutive in Key as
// they are in SDL: SDLK_c is 2 past SDLK_a and becomes the value 2 past Key::A.
Key key_of(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z)
        return static_cast<Key>(static_cast<int>(Key::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9)
        return static_cast<Key>(static_cast<int>(Key::Num0) + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return static_cast<Key>(static_cast<int>(Key::F1) + (k - SDLK_F1));
    switch (k) {
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_ESCAPE:
            return Key::Escape;
        case SDLK_RETURN:
            return Key::Enter;
        case SDLK_TAB:
            return Key::Tab;
        case SDLK_BACKSPACE:
            return Key::Backspace;
        case SDLK_DELETE:
            return Key::Delete;
        case SDLK_LEFT:
            return Key::Left;
        case SDLK_RIGHT:
            return Key::Right;
        case SDLK_UP:
            return Key::Up;
        case SDLK_DOWN:
            return Key::Down;
        case SDLK_LEFTBRACKET:
            return Key::LeftBracket;
        case SDLK_RIGHTBRACKET:
            return Key::RightBracket;
        case SDLK_SLASH:
            return Key::Slash;
        case SDLK_MINUS:
            return Key::Minus;
        case SDLK_EQUALS:
            return Key::Equals;
        default:
            // Unlisted keys are still reported, as Other; the keypad's Enter has its own SDL code
            // and ends here too.
            return Key::Other;
    }
}

Modifiers mods_of(Uint16 m) {
    // Each mask covers the left and the right key. The order of the values must match the fields
    // of Modifiers.
    return {(m & KMOD_SHIFT) != 0, (m & KMOD_CTRL) != 0, (m & KMOD_ALT) != 0, (m & KMOD_GUI) != 0};
}

// Whatever is neither right nor middle comes out as Primary, so callers must filter out extra
// buttons first.
PointerButton button_of(Uint8 b) {
    return b == SDL_BUTTON_RIGHT    ? PointerButton::Secondary
           : b == SDL_BUTTON_MIDDLE ? PointerButton::Middle
                                    : PointerButton::Primary;
}

// Adds one event to the frame's input; false when it asks to close.
bool collect(const SDL_Event& e, SDL_Window* window, FrameInput& in) {
    switch (e.type) {
        case SDL_QUIT:
            return false;
        case SDL_WINDOWEVENT:
            // Only a close request for this very window ends the loop; other window events still
            // count as activity and cause a redraw.
            return !(e.window.event == SDL_WINDOWEVENT_CLOSE &&
                     e.window.windowID == SDL_GetWindowID(window));
        case SDL_KEYDOWN:
            // Takes the modifiers from the event itself, as they were at the press, and keeps
            // auto-repeats marked as such. Key releases are not recorded.
            in.keys.push_back(
                {key_of(e.key.keysym.sym), e.key.repeat != 0, mods_of(e.key.keysym.mod)});
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Side buttons are dropped here because button_of would turn them into primary clicks.
            if (e.button.button == SDL_BUTTON_LEFT || e.button.button == SDL_BUTTON_RIGHT ||
                e.button.button == SDL_BUTTON_MIDDLE) {
                in.pointer_events.push_back(
                    {button_of(e.button.button),
                     e.type == SDL_MOUSEBUTTONDOWN,
                     {static_cast<float>(e.button.x), static_cast<float>(e.button.y)}});
            }
            return true;
        case SDL_MOUSEMOTION:
            // The last position of the frame wins while the relative motion adds up: moves of 3
            // and 4 leave a delta of 7.
            in.pointer = glm::vec2(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
            in.pointer_delta +=
                glm::vec2(static_cast<float>(e.motion.xrel), static_cast<float>(e.motion.yrel));
            return true;
        case SDL_MOUSEWHEEL: {
            // SDL negates the amounts when it reports a flipped wheel; the factor undoes that, so
            // the sign means the same in both modes.
            const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            in.scroll +=
                flip * WHEEL_POINTS_PER_NOTCH * glm::vec2(e.wheel.preciseX, e.wheel.preciseY);
            return true;
        }
        default:
            return true;
    }
}

// Releases what the shell opened, in reverse order, however far it got.
struct Session {
    // Each member is set only once its step has succeeded, which is how the destructor knows what
    // there is to release.
    bool sdl = false;
    SDL_Window* window = nullptr;
    SDL_GLContext gl_context = nullptr;
    bool imgui = false, imgui_sdl = false, imgui_gl = false;
    // The renderer's shutdown deletes OpenGL objects and so needs the context alive, and both back
    // ends need the GUI context.
    ~Session() {
        if (imgui_gl) ImGui_ImplOpenGL3_Shutdown();
        if (imgui_sdl) ImGui_ImplSDL2_Shutdown();
        if (imgui) ImGui::DestroyContext();
        if (gl_context) SDL_GL_DeleteContext(gl_context);
        if (window) SDL_DestroyWindow(window);
        if (sdl) SDL_Quit();
    }
};

// The east-only resize cursor shown over the side panel's edge at its
// minimum width, which neither SDL nor the GUI toolkit has: a bar with an
// arrow pointing right, black with a white rim ('X' black, '.' white).
constexpr int EAST_CURSOR_SIZE = 16;
// Each row must hold 16 characters, because make() reads columns 0 to 15 without checking the
// length.
constexpr std::array<const char*, EAST_CURSOR_SIZE> EAST_CURSOR_ART = {
    "                ",  //
    " ...            ",  //
    " .X.      .     ",  //
    " .X.      ..    ",  //
    " .X.      .X.   ",  //
    " .X.      .XX.  ",  //
    " .X........XXX. ",  //
    " .XXXXXXXXXXXXX.",  //
    " .XXXXXXXXXXXXX.",  //
    " .X........XXX. ",  //
    " .X.      .XX.  ",  //
    " .X.      .X.   ",  //
    " .X.      ..    ",  //
    " .X.      .     ",  //
    " ...            ",  //
    "                ",  //
};

// Made on first use and kept for the session; when SDL cannot make it the
// two-way cursor the toolkit's back end sets stays.
class EastCursor {
  public:
    // Must run before SDL_Quit; run_shell declares the cursor after its Session, so it is
    // destroyed first.
    ~EastCursor() {
        if (cursor_ != nullptr) SDL_FreeCursor(cursor_);
    }
    // Called after the back end has set the cursor the last frame asked
    // for; the back end sets it anew every frame, so leaving the east-only
    // state needs nothing here.
    void apply(EdgeCursor wanted) {
        if (wanted != EdgeCursor::ResizeEast) return;
        if (!tried_) {
            // Set before the attempt, so a failure is not repeated frame after frame.
            tried_ = true;
            cursor_ = make();
        }
        if (cursor_ != nullptr) SDL_SetCursor(cursor_);
    }

  private:
    static SDL_Cursor* make() {
        // One bit per pixel, so a row of 16 takes 2 bytes.
        constexpr int row_bytes = EAST_CURSOR_SIZE / 8;
        std::array<Uint8, EAST_CURSOR_SIZE * row_bytes> data{}, mask{};
        for (int y = 0; y < EAST_CURSOR_SIZE; ++y) {
            for (int x = 0; x < EAST_CURSOR_SIZE; ++x) {
                const char c = EAST_CURSOR_ART[static_cast<std::size_t>(y)][x];
                // The leftmost pixel is the highest bit: column 10 lands in the row's second byte
                // as 0x20.
                const auto bit = static_cast<Uint8>(0x80u >> (x % 8));
                const std::size_t at = static_cast<std::size_t>(y * row_bytes + x / 8);
                // SDL shows black where both bits are set, white where only the mask bit is, and
                // nothing where neither is.
                if (c == 'X') data[at] |= bit;
                if (c == 'X' || c == '.') mask[at] |= bit;
            }
        }
        // The hot spot on the bar, level with the arrow's shaft.
        return SDL_CreateCursor(data.data(), mask.data(), EAST_CURSOR_SIZE, EAST_CURSOR_SIZE, 2, 7);
    }

    SDL_Cursor* cursor_ = nullptr;
    bool tried_ = false;
};

// Call it straight after the failing SDL call, before another one can replace the stored message.
// An empty message adds no colon.
std::string sdl_error(const char* what) {
    const char* e = SDL_GetError();
    return std::string(what) + ((e && *e) ? std::string(": ") + e : std::string());
}

}  // namespace

// run_shell calls this once the GUI context exists; the theme is in place before the app is
// constructed.
std::unique_ptr<QuillmereApp> create_app(AppServices services) {
    ui_theme::install_theme();
    return std::make_unique<QuillmereApp>(std::move(services));
}

// Runs until the window closes, or for hooks.max_frames frames when that is not negative. A failed
// setup returns its error text, and a normal end returns an empty result.
ShellResult run_shell(const WindowOptions& options, AppServices services, const ShellHooks& hooks) {
    // The native back ends the program is made for, unless the user chose;
    // Wayland only inside a Wayland session, where its library does not
    // complain on standard error about a missing session.
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, std::getenv("WAYLAND_DISPLAY") ? "x11,wayland" : "x11");
    }
    // The final 0 keeps a value the user has already set. Both must be in the environment before
    // SDL_Init starts the video driver.
    setenv("SDL_VIDEO_X11_WMCLASS", options.app_id.c_str(), 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", options.app_id.c_str(), 0);
    SDL_SetHint(SDL_HINT_APP_NAME, options.app_name.c_str());

    // Declared before the OpenGL table, the app and the cursor, so it is destroyed after them on
    // each way out.
    Session s;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return {sdl_error("cannot open a display")};
    s.sdl = true;
    // These attributes take effect only if set before the window is created. Version 3.3 core
    // matches the shader version given to the GUI renderer below.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    s.window = SDL_CreateWindow(
        options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
        options.height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (s.window == nullptr) return {sdl_error("cannot create the window")};
    SDL_SetWindowMinimumSize(s.window, options.min_width, options.min_height);
    if (options.icon && !options.icon->rgba.empty()) {
        // The surface borrows the icon's pixels, and SDL's parameter is not const, hence the cast.
        // SDL_SetWindowIcon makes its own copy, so the surface can be freed at once.
        SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<std::uint8_t*>(options.icon->rgba.data()), options.icon->width,
            options.icon->height, 32, options.icon->width * 4, SDL_PIXELFORMAT_RGBA32);
        if (icon != nullptr) {
            SDL_SetWindowIcon(s.window, icon);
            SDL_FreeSurface(icon);
        }
    }
    s.gl_context = SDL_GL_CreateContext(s.window);
    if (s.gl_context == nullptr) return {sdl_error("cannot create an OpenGL 3.3 context")};
    SDL_GL_MakeCurrent(s.window, s.gl_context);
    // Asks the swap to wait for the display's refresh, which paces the loop while it repaints
    // continuously.
    SDL_GL_SetSwapInterval(1);
    Gl gl;
    if (!gl.load()) return {"the OpenGL driver lacks basic functions"};

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    s.imgui = true;
    ImGuiIO& io = ImGui::GetIO();
    // Null names keep the GUI toolkit from writing its settings and log files.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    gui::build_font_atlas(*io.Fonts, gui::system_font_files(), std::cerr);
    s.imgui_sdl = ImGui_ImplSDL2_InitForOpenGL(s.window, s.gl_context);
    // The renderer is started only if the SDL back end was, so testing imgui_gl alone covers both
    // failures.
    s.imgui_gl = s.imgui_sdl && ImGui_ImplOpenGL3_Init("#version 330 core");
    if (!s.imgui_gl) return {"cannot set up the GUI renderer"};

    services.textures = gl_texture_sink(gl);
    std::unique_ptr<QuillmereApp> app = create_app(std::move(services));

    EastCursor east_cursor;
    const bool scripted = hooks.max_frames >= 0;
    // repaint starts true so that the first frame is drawn without waiting for an event.
    bool running = true, repaint = true;
    int owed = 2;  // frames still to draw after the last input
    for (int frame = 0; running && (!scripted || frame < hooks.max_frames); ++frame) {
        if (hooks.before_events) hooks.before_events(frame);
        FrameInput input;
        SDL_Event e;
        bool had_events = false;
        // Sleeps only when idle: one event sets owed to 2, two frames bring it to 0, and the next
        // turn waits here unless the app asked to repaint. Scripted runs do not block.
        if (!scripted && !repaint && owed == 0) {
            if (SDL_WaitEvent(&e)) {
                had_events = true;
                ImGui_ImplSDL2_ProcessEvent(&e);
                // collect stands first so the event is recorded even after a close request, and
                // running cannot turn true again.
                running = collect(e, s.window, input) && running;
            }
        }
        while (SDL_PollEvent(&e)) {
            had_events = true;
            ImGui_ImplSDL2_ProcessEvent(&e);
            running = collect(e, s.window, input) && running;
        }
        // Skips the last frame's drawing but still reaches the texture release after the loop.
        if (!running) break;
        if (had_events) owed = 2;
        input.mods = mods_of(static_cast<Uint16>(SDL_GetModState()));
        int px = 0, py = 0;
        // Asks for the button's state now, since a button held without a new event leaves no trace
        // in the list. The position is discarded.
        input.primary_down = (SDL_GetMouseState(&px, &py) & SDL_BUTTON_LMASK) != 0;
        // Runs after the real events are gathered, so a script can add to or replace them before
        // the app sees the input.
        if (hooks.script) hooks.script(frame, input);
        app->raw_input_hook(input);

        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        // Has to follow the SDL back end's NewFrame, which would otherwise set its own cursor over
        // this one.
        east_cursor.apply(side_panel_edge_cursor());
        if (hooks.gui_input) hooks.gui_input(frame);
        ImGui::NewFrame();
        const FrameOutcome outcome = update(*app, input);
        if (hooks.after_update) hooks.after_update(frame, *app);
        ImGui::Render();

        int w = 0, h = 0;
        // On high-density displays this size in pixels exceeds the window size, and both the
        // viewport and the read-back need pixels.
        SDL_GL_GetDrawableSize(s.window, &w, &h);
        gl.Viewport(0, 0, w, h);
        const std::array<float, 4> clear = app->clear_color();
        gl.ClearColor(clear[0], clear[1], clear[2], clear[3]);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        const bool capture = std::find(hooks.capture_frames.begin(), hooks.capture_frames.end(),
                                       frame) != hooks.capture_frames.end() ||
                             (hooks.capture_when && hooks.capture_when(frame));
        if (hooks.on_capture && capture) {
            std::vector<Rgba8> pixels(static_cast<std::size_t>(w) * h);
            gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
            // Read before the swap, because the back buffer's content is undefined afterwards.
            gl.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            // The framebuffer's first row is the bottom one.
            for (int y = 0; y < h / 2; ++y) {
                // Swaps row y with its mirror: with h = 5, rows 0 and 1 trade places with 4 and 3,
                // and the middle row stays.
                std::swap_ranges(pixels.begin() + static_cast<std::ptrdiff_t>(y) * w,
                                 pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * w,
                                 pixels.begin() + static_cast<std::ptrdiff_t>(h - 1 - y) * w);
            }
            hooks.on_capture(frame, pixels, w, h);
        }
        SDL_GL_SwapWindow(s.window);
        repaint = outcome.repaint;
        if (owed > 0) --owed;
    }
    // The texture goes while the app, which holds the sink, and the OpenGL context both still
    // exist.
    if (app->viewport_texture) app->services.textures.release(*app->viewport_texture);
    app.reset();
    return {};
}

// Returns 0 after a normal close; a failed setup prints its text to err and returns 1.
int run_window(std::ostream& err) {
    const ShellResult r = run_shell(window_options(), default_services());
    if (r.ok()) return 0;
    err << "Error: " << r.error << '\n';
    err.flush();
    return 1;
}

}  // namespace quilm
