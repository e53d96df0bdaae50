// The scripted person of driver.hpp: the lock step between the shell's
// loop and the script's thread, the label finder over the draw lists, and
// the input posted to the platform.
#include "driver.hpp"

#include "support/utf16.hpp"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <utility>

#include "app/app_update.hpp"
#include "view/gui_text.hpp"

namespace quilm::e2e {
namespace {

// Thrown through the script when a step fails or the window has closed.
struct SessionOver {};

// press_mods and release_mods both walk this table in order, so Ctrl goes down first and also
// comes up first. A modifier bit that has no pair here is ignored by both.
constexpr std::pair<Uint16, SDL_Keycode> MOD_KEYS[] = {
    {KMOD_LCTRL, SDLK_LCTRL}, {KMOD_LSHIFT, SDLK_LSHIFT}, {KMOD_LALT, SDLK_LALT}};

// One textured quad of a draw list read back as a character. find compares c with the wanted text,
// while same_run needs box and run_gap to tell whether two neighbours belong together.
struct Glyph {
    char16_t c;
    ImRect box;
    bool visible;
    // The widest gap to the next glyph of the same run: more than a space
    // of the glyph's font, less than the toolkit's spacing between items.
    float run_gap;
};

// Both pointers are borrowed from the font atlas. The font is kept beside the glyph because the
// run gap is computed from the width of that font's space.
struct AtlasGlyph {
    const ImFontGlyph* glyph;
    const ImFont* font;
};

// The glyphs a draw list holds, in drawing order, each with whether its
// middle lies inside the clip rectangle it was drawn with.
std::vector<Glyph> glyphs_of(const ImDrawList& list) {
    // Keyed by the texture coordinate of the glyph's upper left corner. Exact float comparison
    // works because the toolkit copies U0 and V0 unchanged into the vertices of an unclipped
    // glyph.
    static std::map<std::pair<float, float>, AtlasGlyph> atlas;
    // The pictographs, found by the part of their picture a quad shows: a
    // label clipped to its own box may cut a picture that reaches above or
    // below the line, and the clipped quad takes a part of the picture.
    static std::vector<AtlasGlyph> pictures;
    // The tables are filled once per atlas, told apart by its address, because this function runs
    // for each searched window on each search.
    static const ImFontAtlas* atlas_of = nullptr;
    const ImFontAtlas* fonts = ImGui::GetIO().Fonts;
    if (atlas_of != fonts) {
        atlas.clear();
        pictures.clear();
        for (const ImFont* f : fonts->Fonts)
            for (const ImFontGlyph& g : f->Glyphs) {
                // A glyph without a picture, such as the space, puts no quad in the draw list, so
                // there would be nothing to look up.
                if (!g.Visible) continue;
                // emplace keeps the first entry when two glyphs share a corner, so the font that
                // comes earlier in the atlas wins.
                atlas.emplace(std::make_pair(g.U0, g.V0), AtlasGlyph{&g, f});
                if (g.Colored) pictures.push_back({&g, f});
            }
        atlas_of = fonts;
    }
    // Takes the upper left and lower right corners of a possible quad. The exact lookup comes
    // first, and the slower search through the pictures runs only when it fails.
    const auto glyph_at = [&](const ImDrawVert& a, const ImDrawVert& c) -> const AtlasGlyph* {
        const auto it = atlas.find({a.uv.x, a.uv.y});
        if (it != atlas.end() && c.uv.x == it->second.glyph->U1) return &it->second;
        // The toolkit paints solid shapes from a single white spot of the texture, so their
        // corners share a coordinate.
        if (a.uv.x == c.uv.x || a.uv.y == c.uv.y) return nullptr;  // a fill, not a glyph
        for (const AtlasGlyph& p : pictures) {
            const ImFontGlyph* g = p.glyph;
            // A part of the picture is enough: for a picture from U 0.10 to 0.20, a quad cut to
            // 0.12 to 0.20 still lies inside it and is taken for that glyph.
            if (a.uv.x >= g->U0 && c.uv.x <= g->U1 && a.uv.y >= g->V0 && c.uv.y <= g->V1 &&
                a.uv.x < c.uv.x && a.uv.y < c.uv.y)
                return &p;
        }
        return nullptr;
    };
    const float item_gap = ImGui::GetStyle().ItemSpacing.x;
    // The clip rectangle of every vertex, from the commands that index it.
    std::vector<const ImVec4*> clip(static_cast<std::size_t>(list.VtxBuffer.Size), nullptr);
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
        if (cmd.UserCallback != nullptr) continue;
        for (unsigned k = 0; k < cmd.ElemCount; ++k) {
            // Indices count from the command's own vertex offset: with an offset of 65536, index
            // 10 means vertex 65546.
            const unsigned idx =
                cmd.VtxOffset + list.IdxBuffer[static_cast<int>(cmd.IdxOffset + k)];
            if (idx < clip.size()) clip[idx] = &cmd.ClipRect;
        }
    }
    std::vector<Glyph> out;
    // Lines and shapes use varying numbers of vertices, so a glyph's quad may begin at any
    // position. The loop tries one vertex after another and skips a whole quad only after a match.
    for (int i = 0; i + 3 < list.VtxBuffer.Size; ++i) {
        const ImDrawVert& v = list.VtxBuffer[i];
        const AtlasGlyph* g = glyph_at(v, list.VtxBuffer[i + 2]);
        if (g == nullptr) continue;
        const ImRect box(v.pos, list.VtxBuffer[i + 2].pos);
        const ImVec2 mid = box.GetCenter();
        // The rectangle is stored as left, top, right, bottom in x, y, z, w. Testing the middle
        // lets a glyph cut by less than half still count as readable.
        const ImVec4* c = clip[static_cast<std::size_t>(i)];
        const bool visible =
            c != nullptr && mid.x >= c->x && mid.x <= c->z && mid.y >= c->y && mid.y <= c->w;
        const ImFontGlyph* space = g->font->FindGlyphNoFallback(u' ');
        const float space_w = space ? space->AdvanceX : 0.25f * g->font->FontSize;
        // With an advance of 8, a picture ending at 7, a space of 4 and item spacing of 8, the gap
        // is 1 + 0.5 * 12 + 1 = 8. A space in a label leaves about 5 and stays within the run,
        // while the next item starts at least 9 away and does not.
        out.push_back({static_cast<char16_t>(g->glyph->Codepoint), box, visible,
                       // What the glyph's advance leaves after its picture
                       // (wide beside a pictograph), then the space.
                       std::max(g->glyph->AdvanceX - g->glyph->X1, 0.0f) +
                           0.5f * (space_w + item_gap) + 1.0f});
        // Together with the loop's own step this passes the quad's four vertices.
        i += 3;
    }
    return out;
}

// Whether glyph b follows glyph a on the same line within one run.
bool same_run(const Glyph& a, const Glyph& b) {
    // The taller box sets the tolerance, and the gap is negative when the boxes overlap in height.
    // For a letter 10 tall ending at row 110, a comma starting at 112 has a gap of 2, under 3.5,
    // and stays in the run; a line starting at 120 does not.
    const float line = std::max(a.box.GetHeight(), b.box.GetHeight());
    // Kerned pairs overlap a little; a glyph left of the one before starts
    // a new line.
    // An underscore or a comma sits below its neighbours' boxes.
    const float vertical_gap =
        std::max(a.box.Min.y, b.box.Min.y) - std::min(a.box.Max.y, b.box.Max.y);
    // The allowed gap is that of a, the earlier glyph, so the arguments must come in drawing
    // order.
    return vertical_gap < 0.35f * line && b.box.Min.x > a.box.Min.x &&
           b.box.Min.x - a.box.Max.x < a.run_gap;
}

// Makes one shell word of any text. A single quote closes the quoting, adds an escaped quote and
// opens it again, so it's becomes 'it'\''s', and an empty string still yields an empty argument.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

}  // namespace

Driver::Driver(std::string name) : name_(std::move(name)) {}

// Destroying a std::thread that is still joinable ends the process. After a run that returned, the
// thread is already joined and this does nothing.
Driver::~Driver() {
    if (thread_.joinable()) thread_.join();
}

// gui_turn sets the pointer before it hands over the turn and run clears it at the end, so call
// this only from within the script.
QuillmereApp& Driver::app() {
    return *app_;
}

// Ties the session to the shell's frame loop: queued actions are played before events are read, a
// held button is repeated into both inputs, the script gets its turn after the update, and a
// requested picture is taken. The callbacks capture this, so the Driver has to outlive the loop.
ShellHooks Driver::hooks(int max_frames) {
    ShellHooks h;
    h.max_frames = max_frames;
    h.before_events = [this](int) { play_actions(); };
    h.script = [this](int, FrameInput& in) {
        // Only bit 0, the left button, reaches the program's own input; the other buttons are told
        // to the toolkit alone.
        if (held_ & 1u) in.primary_down = true;
    };
    h.gui_input = [this](int) {
        ImGuiIO& io = ImGui::GetIO();
        // The hook only sets buttons and does not clear them, so without a held bit the state the
        // backend read stands.
        for (int b = 0; b < 3; ++b)
            if (held_ & (1u << b)) io.MouseDown[b] = true;
    };
    h.after_update = [this](int frame, QuillmereApp& app) { gui_turn(frame, app); };
    h.capture_when = [this](int) { return capture_next_; };
    h.on_capture = [this](int, const std::vector<Rgba8>& px, int w, int hgt) {
        // Clearing the request here makes one request give one picture. The pixels are kept before
        // the file is written, so screenshot has them even if writing fails.
        capture_next_ = false;
        last_shot_ = {px, w, hgt};
        if (!stbi_write_png(capture_path_.c_str(), w, hgt, 4, px.data(), w * 4))
            ADD_FAILURE() << "cannot write " << capture_path_;
    };
    return h;
}

bool Driver::run(const std::function<void(Driver&)>& script, int max_frames,
                 const WindowOptions& options, AppServices services) {
    script_ = script;
    const ShellResult r = run_shell(options, std::move(services), hooks(max_frames));
    {
        // A script still waiting in next_frame gets the turn one last time, finds closed_ set and
        // unwinds through SessionOver. Without this the join below would wait forever, as no
        // further frame will hand over the turn.
        std::lock_guard lock(m_);
        closed_ = true;
        script_turn_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
    shell_error = r.error;
    if (!r.ok()) ADD_FAILURE() << "the window failed: " << r.error;
    if (r.ok() && !completed_ && !finished_)
        ADD_FAILURE() << name_ << ": the window closed after " << max_frames
                      << " frames, before the session ended (at frame " << frame_ << ")";
    app_ = nullptr;
    // completed_ is set only after the script returned by itself, so a failed step or a window
    // closed early gives false.
    return r.ok() && completed_;
}

// The loop's side, after each frame's update: hand the turn to the script
// and wait until it hands it back (or has ended).
void Driver::gui_turn(int frame, QuillmereApp& app) {
    std::unique_lock lock(m_);
    // With the script over, the loop goes on without waiting, and play_actions asks it to quit.
    if (finished_) return;
    app_ = &app;
    frame_ = frame;
    // The thread starts on the first frame, when app_ and frame_ are already set. It cannot pass
    // its first lock until the wait below releases the mutex.
    if (!thread_.joinable()) {
        thread_ = std::thread([this] {
            bool closed = false;
            {
                std::unique_lock l(m_);
                cv_.wait(l, [this] { return script_turn_; });
                closed = closed_;
            }
            try {
                if (!closed) {
                    // The script runs without holding the mutex; what keeps the two threads apart
                    // is that the loop stays blocked in gui_turn until script_turn_ is false.
                    script_(*this);
                    completed_ = true;
                }
            } catch (const SessionOver&) {
            }
            // Hands the turn back for the last time, whether the script returned or was cut short,
            // since the loop may be waiting for it.
            std::lock_guard l(m_);
            finished_ = true;
            script_turn_ = false;
            cv_.notify_all();
        });
    }
    script_turn_ = true;
    cv_.notify_all();
    cv_.wait(lock, [this] { return !script_turn_; });
}

// Gives the turn to the loop and sleeps until gui_turn returns it. Actions posted by the script
// take effect only once this is called, because play_actions runs on the loop's side.
void Driver::next_frame(int n) {
    for (int k = 0; k < n; ++k) {
        std::unique_lock lock(m_);
        script_turn_ = false;
        cv_.notify_all();
        cv_.wait(lock, [this] { return script_turn_; });
        if (closed_) throw SessionOver{};
    }
}

void Driver::fail(std::string_view step, std::string_view what) {
    ADD_FAILURE() << name_ << ", step \"" << step << "\" (frame " << frame_ << "): " << what
                  << "\n(the window at that moment: " << shot_path("failed") << ")";
    // This frame's picture, for whoever reads the failure.
    capture_path_ = shot_path("failed");
    // Set before the throw, so the capture hook finds the request once the unwound thread gives
    // back the turn.
    capture_next_ = true;
    throw SessionOver{};
}

// The condition is tested before any frame passes. A limit of 3 means up to four tests with three
// frames between them.
void Driver::wait_until(std::string_view step, const std::function<bool()>& cond, int limit) {
    for (int k = 0; !cond(); ++k) {
        if (k >= limit) fail(step, "still not so after " + std::to_string(limit) + " frames");
        next_frame();
    }
}

// The name is matched by a part because the toolkit builds a child window's name from its parent's
// name, its own and an id. The first match in the toolkit's window order is returned.
ImGuiWindow* Driver::window(std::string_view part) const {
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->Active && !w->Hidden &&
            std::string_view(w->Name).find(part) != std::string_view::npos)
            return w;
    return nullptr;
}

std::optional<Found> Driver::find(std::string_view text, const FindOptions& opt) const {
    std::u16string want;
    // Spaces leave no quad in the draw list, so they are dropped here too: "Save as" is searched
    // as "Saveas". A text of spaces alone finds nothing.
    for (char16_t c : gui::gui_chars(text))
        if (c != u' ') want.push_back(c);
    if (want.empty()) return std::nullopt;
    // Counts matches across all the windows searched, not anew for each.
    int seen = 0;
    // Windows in the order they are drawn, the topmost last: a label in a
    // window over another is the one a person sees.
    for (ImGuiWindow* w : GImGui->Windows) {
        if (!w->Active || w->Hidden || w->DrawList == nullptr) continue;
        if (!opt.window.empty() && std::string_view(w->Name).find(opt.window) == std::string::npos)
            continue;
        const std::vector<Glyph> gs = glyphs_of(*w->DrawList);
        for (std::size_t at = 0; at + want.size() <= gs.size(); ++at) {
            bool match = true;
            for (std::size_t k = 0; k < want.size() && match; ++k) {
                match = gs[at + k].c == want[k] && gs[at + k].visible &&
                        (k == 0 || same_run(gs[at + k - 1], gs[at + k]));
            }
            if (!match) continue;
            const std::size_t end = at + want.size();
            // Looks at the glyphs just before and after the match: "Run" inside "Run all" is
            // refused because the next letter continues the run.
            if (opt.whole && ((at > 0 && same_run(gs[at - 1], gs[at])) ||
                              (end < gs.size() && same_run(gs[end - 1], gs[end]))))
                continue;
            // Tested before the occurrence is counted, so matches above the row do not use up a
            // count. With occurrence 1, the first match left raises seen to 1 and the second is
            // returned.
            if (gs[at].box.Min.y <= opt.below) continue;
            if (seen++ < opt.occurrence) continue;
            ImRect r = gs[at].box;
            for (std::size_t k = at; k < end; ++k) r.Add(gs[k].box);
            return Found{r, w->Name};
        }
    }
    return std::nullopt;
}

std::string Driver::drawn_text(const std::string& part) const {
    std::string out;
    for (ImGuiWindow* w : GImGui->Windows) {
        if (!w->Active || w->Hidden || w->DrawList == nullptr) continue;
        if (!part.empty() && std::string_view(w->Name).find(part) == std::string::npos) continue;
        out += std::string("\n  [") + w->Name + "] ";
        const std::vector<Glyph> gs = glyphs_of(*w->DrawList);
        std::u16string run;
        for (std::size_t k = 0; k < gs.size(); ++k) {
            // Runs are split by the same test find uses, so a failure message shows the labels as
            // the search saw them, without their spaces.
            if (k > 0 && !same_run(gs[k - 1], gs[k])) run += u" | ";
            run += gs[k].visible ? gs[k].c : u'~';
        }
        testing::append_utf8(out, run);
    }
    return out;
}

// Looks before letting a frame pass, so a limit of 0 searches the current frame only.
Found Driver::locate(std::string_view text, const FindOptions& opt, int limit) {
    const std::string step = "find \"" + std::string(text) + "\"";
    for (int k = 0;; ++k) {
        if (const std::optional<Found> f = find(text, opt)) return *f;
        if (k >= limit)
            fail(step, "not drawn after " + std::to_string(limit) +
                           " frames; the windows draw (runs split by |, ~ clipped):" +
                           drawn_text(opt.window));
        next_frame();
    }
}

// Runs on the loop's thread while the script waits for its turn, so actions_ needs no lock of its
// own.
void Driver::play_actions() {
    SDL_Window* win = SDL_GL_GetCurrentWindow();
    const Uint32 id = win ? SDL_GetWindowID(win) : 0;
    for (const Action& a : actions_) {
        SDL_Event e{};
        // Warp, Mods and Resize act through direct SDL calls and continue past the push; the other
        // kinds fill in an event and break to reach it.
        switch (a.kind) {
            case Action::Warp:
                if (win) SDL_WarpMouseInWindow(win, a.x, a.y);
                continue;
            case Action::Mods:
                SDL_SetModState(static_cast<SDL_Keymod>(a.mods));
                continue;
            case Action::Resize:
                if (win) SDL_SetWindowSize(win, a.x, a.y);
                continue;
            case Action::Button:
                e.type = a.down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
                e.button.windowID = id;
                // The toolkit counts left, right, middle as 0, 1, 2, while SDL puts the middle
                // button second, so the number cannot be passed through.
                e.button.button = static_cast<Uint8>(a.button == 0   ? SDL_BUTTON_LEFT
                                                     : a.button == 1 ? SDL_BUTTON_RIGHT
                                                                     : SDL_BUTTON_MIDDLE);
                e.button.state = a.down ? SDL_PRESSED : SDL_RELEASED;
                e.button.clicks = 1;
                e.button.x = a.x;
                e.button.y = a.y;
                break;
            case Action::Wheel:
                e.type = SDL_MOUSEWHEEL;
                e.wheel.windowID = id;
                e.wheel.y = a.y;
                e.wheel.preciseY = static_cast<float>(a.y);
                e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
                break;
            case Action::Key:
                // A pushed key event does not change SDL's own modifier state, so it is set here
                // for code that asks SDL instead of reading the event.
                SDL_SetModState(static_cast<SDL_Keymod>(a.mods));
                e.type = a.down ? SDL_KEYDOWN : SDL_KEYUP;
                e.key.windowID = id;
                e.key.state = a.down ? SDL_PRESSED : SDL_RELEASED;
                e.key.keysym.sym = a.sym;
                e.key.keysym.scancode = SDL_GetScancodeFromKey(a.sym);
                e.key.keysym.mod = a.mods;
                break;
            case Action::Text:
                e.type = SDL_TEXTINPUT;
                e.text.windowID = id;
                std::snprintf(e.text.text, sizeof e.text.text, "%s", a.text.c_str());
                break;
        }
        SDL_PushEvent(&e);
    }
    actions_.clear();
    // This is how the window closes when a script ends, by success or by failure.
    if (finished_) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
}

// The modifier keys go down as keys, so the toolkit and the program both
// see them held, and come up after the gesture.
void Driver::press_mods(Uint16 mods) {
    // Each event carries the modifiers held so far: for Ctrl and Shift, the first says Ctrl and
    // the second says both. Nothing is played until the caller lets a frame pass.
    Uint16 state = NONE;
    for (const auto& [mod, sym] : MOD_KEYS) {
        if (!(mods & mod)) continue;
        state |= mod;
        post({.kind = Action::Key, .down = true, .sym = sym, .mods = state});
    }
}

void Driver::release_mods(Uint16 mods) {
    // Counts down from the full set, and each event carries what is still held after it: Ctrl
    // comes up with Shift left, then Shift with none.
    Uint16 state = mods;
    for (const auto& [mod, sym] : MOD_KEYS) {
        if (!(mods & mod)) continue;
        state &= static_cast<Uint16>(~mod);
        post({.kind = Action::Key, .down = false, .sym = sym, .mods = state});
    }
}

void Driver::move_to(ImVec2 p) {
    pointer_ = p;
    post({Action::Warp, static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))});
    // The frame carries out the warp, so the pointer is in place before a caller posts a button
    // press.
    next_frame();
}

// Press and release go into separate frames, so the toolkit sees the button down in one and up in
// the next. The modifiers stay held until a frame after the release, and the whole click takes
// four frames.
void Driver::click(ImVec2 p, int button, Uint16 mods) {
    press_mods(mods);
    move_to(p);
    const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
    post({.kind = Action::Button, .x = x, .y = y, .button = button, .down = true});
    next_frame();
    post({.kind = Action::Button, .x = x, .y = y, .button = button, .down = false});
    next_frame();
    release_mods(mods);
    next_frame();
}

void Driver::click_label(std::string_view text, const FindOptions& opt) {
    const Found f = locate(text, opt);
    click(f.centre());
}

void Driver::drag(ImVec2 from, ImVec2 to, int button, int steps, Uint16 mods) {
    press_mods(mods);
    move_to(from);
    post({.kind = Action::Button,
          .x = static_cast<int>(std::lround(from.x)),
          .y = static_cast<int>(std::lround(from.y)),
          .button = button,
          .down = true});
    // Set before the frame that plays the press, so the hooks keep the button down from that frame
    // on.
    held_ |= 1u << button;
    next_frame();
    for (int k = 1; k <= steps; ++k) {
        // Going from x 100 to 180 in 8 steps, the first stop is 110 and the last exactly 180. With
        // 0 steps the pointer does not move before the release.
        const float f = static_cast<float>(k) / static_cast<float>(steps);
        move_to(ImVec2(from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f));
    }
    // A frame at rest before letting go, as a hand does.
    next_frame();
    // Cleared before the release is played; otherwise the hooks would force the button down again
    // in that same frame.
    held_ &= ~(1u << button);
    post({.kind = Action::Button,
          .x = static_cast<int>(std::lround(to.x)),
          .y = static_cast<int>(std::lround(to.y)),
          .button = button,
          .down = false});
    next_frame();
    release_mods(mods);
    next_frame();
}

void Driver::wheel(ImVec2 at, int notches) {
    move_to(at);
    const int step = notches > 0 ? 1 : -1;
    // Posts one event per notch, all played in the same frame: -3 gives three events of -1, and 0
    // gives none.
    for (int k = 0; k != notches; k += step) post({.kind = Action::Wheel, .y = step});
    next_frame(2);
}

void Driver::key(SDL_Keycode k, Uint16 mods) {
    press_mods(mods);
    post({.kind = Action::Key, .down = true, .sym = k, .mods = mods});
    next_frame();
    // The key comes up before its modifiers, all in one frame, so its release still carries them.
    post({.kind = Action::Key, .down = false, .sym = k, .mods = mods});
    release_mods(mods);
    next_frame(2);
}

void Driver::type_text(std::string_view utf8) {
    post({.kind = Action::Text, .text = std::string(utf8)});
    next_frame(2);
}

void Driver::resize(int width, int height) {
    post({.kind = Action::Resize, .x = width, .y = height});
    // The window manager's answer comes back as an event a frame later.
    next_frame(3);
}

Found Driver::reveal_in_side_panel(std::string_view text, FindOptions opt) {
    // Replaces any window the caller named; the other options pass through.
    opt.window = "##side_scroll";
    return reveal(text, opt);
}

// Turns the wheel a little, looks again and repeats. A label already drawn is nudged into place;
// one not drawn is sought by climbing to the top once and then working down.
Found Driver::reveal(std::string_view text, const FindOptions& opt) {
    const std::string step = "scroll " + opt.window + " to \"" + std::string(text) + "\"";
    bool went_up = false;
    for (int tries = 0; tries < 60; ++tries) {
        ImGuiWindow* area = window(opt.window);
        if (area == nullptr) fail(step, "the window is not drawn");
        // The wheel acts on the window under the pointer, so the pointer is placed well inside
        // this one.
        const ImVec2 over(area->InnerRect.Min.x + 40.0f, area->InnerRect.GetCenter().y);
        if (const std::optional<Found> f = find(text, opt)) {
            const float top = area->InnerRect.Min.y, bottom = area->InnerRect.Max.y;
            // Where a person would want it: whole, in the upper part of the
            // window, or as far up as the window scrolls.
            const bool low = f->rect.Max.y > top + area->InnerRect.GetHeight() * 0.6f;
            // In a window starting at row 100 and 500 high, a label is low when it ends below row
            // 400 and high when it starts above row 104. Either is accepted once the window cannot
            // scroll further that way.
            const bool high = f->rect.Min.y < top + 4.0f;
            if ((!low || area->Scroll.y >= area->ScrollMax.y - 0.5f) &&
                (!high || area->Scroll.y <= 0.5f) && f->rect.Max.y < bottom)
                return *f;
            wheel(over, low ? -1 : 1);
            continue;
        }
        // Not drawn: search from the top down.
        if (!went_up) {
            if (area->Scroll.y > 0.5f) {
                wheel(over, 10);
                continue;
            }
            // Remembered so that the search does not climb again after each step down.
            went_up = true;
        }
        // Half a pixel of tolerance absorbs fractions in the scroll position. At the end of the
        // scroll range the whole window has been searched.
        if (area->Scroll.y >= area->ScrollMax.y - 0.5f)
            fail(step, "no such label there; it draws:" + drawn_text(opt.window));
        wheel(over, -3);
    }
    fail(step, "the label never settled in view");
}

Found Driver::reveal_below(std::string_view anchor, std::string_view text) {
    const std::string step =
        "scroll to \"" + std::string(text) + "\" under \"" + std::string(anchor) + "\"";
    const Found a = reveal_in_side_panel(anchor);
    ImGuiWindow* area = window("##side_scroll");
    // The anchor's place is known only for this scroll position, so later positions are worked out
    // from it.
    const float scroll0 = area->Scroll.y;
    for (int tries = 0; tries < 40; ++tries) {
        area = window("##side_scroll");
        if (area == nullptr) fail(step, "the side panel is not drawn");
        // The anchor moves up by what the panel scrolled since.
        const float below = a.rect.Max.y - (area->Scroll.y - scroll0);
        const std::optional<Found> f = find(text, {.window = "##side_scroll", .below = below});
        if (f && f->rect.Max.y < area->InnerRect.Max.y - 4.0f) return *f;
        if (area->Scroll.y >= area->ScrollMax.y - 0.5f) fail(step, "no such label there");
        wheel(ImVec2(area->InnerRect.Min.x + 40.0f, area->InnerRect.GetCenter().y), -1);
    }
    fail(step, "never came into view");
}

std::string Driver::shot_path(std::string_view step) const {
    return std::string(QUILM_SHOT_DIR "/e2e_") + name_ + "_" + std::string(step) + ".png";
}

Shot Driver::screenshot(std::string_view step) {
    capture_path_ = shot_path(step);
    capture_next_ = true;
    // The capture hook runs during this frame, so last_shot_ holds the new picture when the turn
    // comes back.
    next_frame();
    return last_shot_;
}

ToolRun run_tool(const std::vector<std::string>& argv) {
    std::string cmd;
    for (const std::string& a : argv) cmd += quoted(a) + " ";
    // popen reads only standard output, so error messages are joined to it to be kept in the
    // result.
    cmd += "2>&1";
    ToolRun r;
    FILE* p = popen(cmd.c_str(), "r");
    // The status stays -1, as it also does for a command ended by a signal, so -1 means there was
    // no exit code.
    if (p == nullptr) return r;
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    const int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

bool have_tool(const std::string& name) {
    // command is built into the shell and needs sh to run it. The inner shell parses the name
    // again, so pass a bare command name.
    return run_tool({"sh", "-c", "command -v " + name}).status == 0;
}

std::string record_script(std::string_view file) {
    return std::string(QUILM_RECORD_TESTS) + "/" + std::string(file);
}

// Writes three bytes per pixel in order, without header or alpha: two pixels make a file of 6
// bytes. The size of the picture has to reach the reader another way.
bool write_rgb(const std::string& path, const std::vector<Rgba8>& pixels) {
    std::ofstream f(path, std::ios::binary);
    for (const Rgba8& p : pixels) {
        const char rgb[3] = {static_cast<char>(p.r), static_cast<char>(p.g),
                             static_cast<char>(p.b)};
        f.write(rgb, 3);
    }
    // False if the file could not be opened or a write had failed by then; an empty picture gives
    // an empty file and true.
    return static_cast<bool>(f);
}

}  // namespace quilm::e2e
