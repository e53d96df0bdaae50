// What the listings pay for a file at the size cap: a scene or blueprint made
// to be as costly as possible for a reader that splits the whole text up
// front must be read (or refused) in a child process whose address space is
// capped far below what such splitting needs, quickly, and without keeping
// the ordinary files beside it out of the list.
#include "scene/scene_file.hpp"
#include "scene/storage.hpp"

#include "temp_home.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace quilm {
namespace {

// A little below the cap, so every file is surely listed.
constexpr std::size_t BIG = MAX_LISTED_FILE_BYTES - 4096;
// Room the child may take above what it already uses: several times a file,
// far less than a view per line (16 bytes for every 1-byte line) needs.
constexpr rlim_t HEADROOM = 512ull << 20;

const std::string SCENE_HEAD = "QUILM_SCENE_V1\nname=";
const std::string SCENE_REST = "\nself_gravity=false\ngrav_g=0.00007000\n";
const std::string TARGET = "TARGET|T|0.00000|0.00000|0.00000|0.000000|0.000000|293.000";

// `head` followed by copies of `fill` up to `size` bytes, then `tail`.
std::string padded(std::string head, const std::string& fill, std::size_t size,
                   const std::string& tail = "") {
    head.reserve(size + tail.size());
    while (head.size() + fill.size() <= size) head += fill;
    return head + tail;
}

// How a listing run in a capped child went.
struct ChildRun {
    int exit_code = -1;  // 0 listed as expected, 1 threw, 2 listed something else
    double seconds = 0;  // the child's processor time, user and system
};

ChildRun run_capped(const std::function<bool()>& list, rlim_t headroom = HEADROOM) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        std::ifstream statm("/proc/self/statm");
        std::size_t pages = 0;
        statm >> pages;
        const rlim_t used =
            static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
        const rlimit lim{used + headroom, used + headroom};
        if (::setrlimit(RLIMIT_AS, &lim) != 0) ::_exit(3);
        int code = 1;
        try {
            code = list() ? 0 : 2;
        } catch (...) {
        }
        // Peak address space above the start, for the log (an overestimate
        // should the parent once have used more).
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("VmPeak:")) {
                const long long peak_kb = std::atoll(line.c_str() + 7);
                std::printf("peak address space %lld MB above the start\n",
                            (peak_kb - static_cast<long long>(used / 1024)) / 1024);
            }
        }
        std::fflush(nullptr);
        ::_exit(code);
    }
    ChildRun run;
    if (child < 0) return run;
    int status = 0;
    // Processor time rather than wall time: other work on a busy machine
    // must not fail a check that is about how much work the reader does.
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) return run;
    const auto secs = [](const timeval& t) { return t.tv_sec + t.tv_usec * 1e-6; };
    run.seconds = secs(usage.ru_utime) + secs(usage.ru_stime);
    if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    std::printf("listing took %.2f s of processor time\n", run.seconds);
    return run;
}

void expect_listed_quickly(const ChildRun& run) {
    EXPECT_EQ(run.exit_code, 0) << "1 means the listing threw, 2 that it listed the wrong files";
#if defined(__OPTIMIZE__)
    // Splitting every line took about 16 s per file; reading only what is
    // used takes a fraction of one on any machine.
    EXPECT_LT(run.seconds, 6.0);
#endif
}

class ReaderMemory : public testing::TempHome {
  protected:
    void SetUp() override {
        TempHome::SetUp();
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "address-space caps do not work under AddressSanitizer";
#endif
    }
    // An ordinary saved scene, which must list whatever lies beside it.
    void put_normal_scene() const {
        SceneSpec normal;
        normal.targets.push_back(TargetSpec{});
        put_file("scenes", "normal.qsc", write_scene_text("normal", normal).text);
    }
};

TEST_F(ReaderMemory, BigScenesListWithinACappedAddressSpace) {
    {
        // One drawing whose count claims every line of the file, nearly all
        // of them empty rows past the drawing's height.
        const std::string drawing_head = "QUILM_BP_V1\nname=d\nsize=8x8\n";
        const std::string before = SCENE_HEAD + "big drawing" + SCENE_REST + TARGET + "\nKIND_BP|";
        const std::size_t rows = BIG - before.size() - drawing_head.size() - 16;
        put_file("scenes", "drawing.qsc",
                 before + std::to_string(3 + rows) + "\n" + drawing_head + std::string(rows, '\n'));
        // A target line whose fields go on for the whole file; all past the
        // seventh are ignored.
        put_file("scenes", "fields.qsc",
                 padded(SCENE_HEAD + "big fields" + SCENE_REST + TARGET, "|", BIG,
                        "\nKIND_BOX|1.00000|1.00000|RHA\n"));
        put_normal_scene();
    }
    expect_listed_quickly(run_capped([] {
        const auto scenes = list_saved_scenes();
        std::vector<std::string> names;
        for (const auto& [name, scene] : scenes) names.push_back(name);
        if (names != std::vector<std::string>{"big drawing", "big fields", "normal"}) return false;
        const auto* bp = std::get_if<target_kind::Blueprint>(&scenes[0].second.targets.at(0).kind);
        return bp && bp->blueprint.width == 8 && bp->blueprint.height == 8;
    }));
}

TEST_F(ReaderMemory, BigBlueprintsListWithinACappedAddressSpace) {
    {
        // Rows past the height, and tokens past the width.
        put_file("targets", "lines.qbp",
                 "QUILM_BP_V1\nname=big lines\nsize=8x8\n" + std::string(BIG - 64, '\n'));
        put_file("targets", "tokens.qbp",
                 padded("QUILM_BP_V1\nname=big tokens\nsize=8x8\nCU CU CU CU CU CU CU CU", " x",
                        BIG, "\n"));
        PixelBlueprint small = PixelBlueprint::new_empty("small", 9, 8);
        small.set(2, 3, MaterialId{mat::RHA});
        put_file("targets", "small.qbp", small.serialize_text());
    }
    expect_listed_quickly(run_capped([] {
        const std::vector<PixelBlueprint> bps = list_saved_blueprints("targets");
        std::vector<std::string> names;
        for (const PixelBlueprint& bp : bps) names.push_back(bp.name);
        if (names != std::vector<std::string>{"big lines", "big tokens", "small"}) return false;
        const auto& row = bps[1].cells;
        return std::all_of(row.begin(), row.begin() + 8,
                           [](MaterialId m) { return m == MaterialId{mat::CU}; }) &&
               bps[2].get(2, 3) == MaterialId{mat::RHA};
    }));
}

TEST_F(ReaderMemory, ASceneTooBigToHoldIsLeftOutAndTheOthersStillList) {
    // Every line pair a body: a legitimate scene whose bodies take a few
    // times the file's size. With too little room for them the file is left
    // out like an unreadable one; the listing itself goes on.
    put_file("scenes", "bodies.qsc",
             padded(SCENE_HEAD + "bodies" + SCENE_REST,
                    "PROJ|P|ROD|0|0|0|0|CU|CU|0|0|0|0\nPROJ_NOBP\n", BIG));
    put_normal_scene();
    const ChildRun run = run_capped(
        [] {
            const auto scenes = list_saved_scenes();
            return scenes.size() == 1 && scenes[0].first == "normal";
        },
        rlim_t{160} << 20);
    EXPECT_EQ(run.exit_code, 0) << "1 means the listing threw, 2 that it listed the wrong files";
}

}  // namespace
}  // namespace quilm
