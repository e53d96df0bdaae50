// The monkey of monkey/monkey_driver.hpp at the real window: its gestures
// go through the platform's input (warped pointer, posted button, wheel,
// key and text events, window resizes) in lock step with the shell's frame
// loop, with the toolkit compacting idle windows after half a second. Real
// time passes here, so a seed does not replay exactly; each gesture is
// written to standard error as it is made, and a fatal signal prints the
// last 200 with the seed before the process ends.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "driver.hpp"
#include "monkey/headless_monkey.hpp"
#include "scene/temp_home.hpp"
#include "support/sanitized.hpp"

namespace quilm::e2e {
namespace {

using monkey::Gesture;

// The OpenGL driver stays mapped until exit, so the leak checker can name
// what it leaves behind (see the window tests).
const bool gl_driver_kept = [] {
    for (const char* lib : {"libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(lib, RTLD_LAZY | RTLD_NODELETE);
    return true;
}();

// The last gestures, kept where a signal handler may read them.
struct Ring {
    static constexpr int N = 200;
    std::array<std::array<char, 200>, N> lines{};
    int next = 0;
    unsigned long long seed = 0;
    void add(const std::string& s) {
        std::snprintf(lines[static_cast<std::size_t>(next % N)].data(), 200, "%s\n", s.c_str());
        ++next;
    }
};
Ring ring;

void dump_ring(int sig) {
    char head[120];
    const int n = std::snprintf(head, sizeof head,
                                "\nmonkey in the window, seed %llu: fatal signal %d; its last "
                                "gestures:\n",
                                ring.seed, sig);
    (void)!::write(STDERR_FILENO, head, static_cast<std::size_t>(n));
    for (int k = std::max(0, ring.next - Ring::N); k < ring.next; ++k) {
        const char* l = ring.lines[static_cast<std::size_t>(k % Ring::N)].data();
        (void)!::write(STDERR_FILENO, l, std::strlen(l));
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

Uint16 sdl_mods(const Modifiers& m) {
    Uint16 out = NONE;
    if (m.shift) out |= SHIFT;
    if (m.ctrl) out |= CTRL;
    if (m.alt) out |= ALT;
    return out;
}

void play(Driver& d, const Gesture& g) {
    switch (g.kind) {
        case Gesture::Hover:
            d.move_to(g.at);
            break;
        case Gesture::Click:
            d.click(g.at, g.button, sdl_mods(g.mods));
            break;
        case Gesture::DoubleClick:
            d.click(g.at, g.button, sdl_mods(g.mods));
            d.click(g.at, g.button, sdl_mods(g.mods));
            break;
        case Gesture::Drag:
            d.drag(g.at, g.to, g.button, g.steps, sdl_mods(g.mods));
            break;
        case Gesture::Wheel:
            d.wheel(g.at, g.notches);
            break;
        case Gesture::Press:
            d.key(g.key.sym, sdl_mods(g.mods));
            break;
        case Gesture::Type:
            d.type_text(g.text);
            break;
        case Gesture::Idle:
            // Real time: a gap of frames, each as long as the window makes it.
            d.next_frame(std::min(40, 2 + static_cast<int>(g.seconds * 4.0f)));
            break;
        case Gesture::Resize:
            d.resize(static_cast<int>(g.size.x), static_cast<int>(g.size.y));
            break;
    }
}

AppServices window_services() {
    AppServices s = default_services();
    s.engines = no_compute_engines("no device in the test");
    return s;
}

class MonkeyWindow : public testing::TempHome {};

TEST_F(MonkeyWindow, RandomGesturesInTheRealWindow) {
    const std::uint64_t seed = 5;
    const int frames = testing::SANITIZED ? 200 : 300;
    ASSERT_TRUE(monkey::fill_data_folder().empty());
    ring.seed = seed;
    for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) ::signal(sig, dump_ring);
    Driver d("monkey");
    monkey::Coverage seen;
    int shots = 0;
    d.run(
        [&](Driver& d) {
            QuillmereApp& app = d.app();
            ImGui::GetIO().ConfigMemoryCompactTimer = 0.5f;
            app.resolution = ResolutionLevel::Fast;
            app.rebuild_staging_world();
            app.bake_frames = 24;
            d.next_frame(2);
            monkey::Monkey m(seed);
            while (d.frame() < frames) {
                for (const Gesture& g : m.next(app, d.frame(), seen)) {
                    const std::string line = "f" + std::to_string(d.frame()) + " " + describe(g);
                    ring.add(line);
                    std::fprintf(stderr, "%s\n", line.c_str());
                    play(d, g);
                    // Read between the frame's update and its rendering:
                    // the toolkit's own fallback window is open then.
                    std::optional<std::string> bad = monkey::views_broken(app);
                    if (!bad) bad = monkey::toolkit_unbalanced(1);
                    if (bad) d.fail(line, *bad + " (seed " + std::to_string(seed) + ")");
                    monkey::observe(app, seen);
                }
                if (d.frame() >= 100 * (shots + 1))
                    d.screenshot("frame_" + std::to_string(100 * ++shots));
            }
            d.screenshot("end");
        },
        frames + 400, window_options(), window_services());
    for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) ::signal(sig, SIG_DFL);
    std::fprintf(stderr, "monkey in the window, seed %llu: %s\n",
                 static_cast<unsigned long long>(seed), seen.text().c_str());
    // A short run reaches some of the modes; the headless seeds reach all.
    EXPECT_TRUE(seen.visited(monkey::Place::Staging));
}

}  // namespace
}  // namespace quilm::e2e
