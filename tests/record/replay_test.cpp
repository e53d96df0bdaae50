// Movable replays: baked 2D and 3D runs saved and loaded back bit for bit
// (and read by an independent Python reader), the file size, the file
// name, every reader refusal from crafted files with nothing installed, the
// memory budget, saves under an address-space cap and a file-size limit,
// the streamed bytes against the encoder's, the header bounds, the save
// command's messages and the listing.
#include "record/replay.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "record/export_names.hpp"
#include "scene/temp_home.hpp"
#include "sim/materials.hpp"
#include "support/sanitized.hpp"

namespace quilm {
namespace {

namespace fs = std::filesystem;

// ------------------------------------------------------------ animations

// A small world of every kind of particle a frame packs differently:
// metal, molten metal, intact and reacted explosive, an attractor (glow).
template <class World, class Vec>
void fill_mixed(World& w, auto make_pos) {
    const std::uint8_t mats[] = {mat::RHA, mat::AL, mat::COMPB, mat::COMPB, mat::ATTR, mat::ROCK};
    for (int k = 0; k < 48; ++k) {
        const std::uint8_t m = mats[k % 6];
        const std::size_t i = w.push_particle(make_pos(k), Vec(0.01f * float(k % 5)), MaterialId{m},
                                              1 + k % 3, 293.0f);
        if (k % 6 == 1) w.temperature[i] = 1600.0f;                          // molten aluminium
        if (k % 6 == 3) w.status[i] = status_code(ParticleStatus::Reacted);  // products
    }
}

BakedAnimation baked_2d() {
    ContinuumWorld w(0.46f);
    fill_mixed<ContinuumWorld, glm::vec2>(
        w, [](int k) { return glm::vec2(0.46f * float(k % 8), 0.4f * float(k / 8)); });
    BakedAnimation a;
    a.name = "13. Empty Continuum Space";
    a.dx = w.dx;
    a.fps = 24;
    a.channel = VisChannel::Temperature;
    for (int f = 0; f < 4; ++f) {
        a.push_from_world_2d(w);
        for (int s = 0; s < 3; ++s) w.step(0.01f);
    }
    return a;
}

BakedAnimation baked_3d() {
    ContinuumWorld3D w(1.3f);
    fill_mixed<ContinuumWorld3D, glm::vec3>(w, [](int k) {
        return glm::vec3(1.3f * float(k % 4), 1.3f * float((k / 4) % 4), 1.3f * float(k / 16));
    });
    BakedAnimation a;
    a.name = "Ω planet ±impact";
    a.dx = w.dx;
    a.fps = 60;
    a.is_3d = true;
    a.channel = VisChannel::Speed;
    for (int f = 0; f < 3; ++f) {
        a.push_from_world_3d(w);
        for (int s = 0; s < 2; ++s) w.step(0.02f);
    }
    return a;
}

// The first difference between two animations, bit for bit; empty when none.
std::string difference(const BakedAnimation& a, const BakedAnimation& b) {
    if (a.name != b.name) return "name";
    if (a.fps != b.fps || a.is_3d != b.is_3d || a.channel != b.channel) return "header";
    if (std::bit_cast<std::uint32_t>(a.dx) != std::bit_cast<std::uint32_t>(b.dx)) return "dx";
    if (a.frames.size() != b.frames.size()) return "frame count";
    for (std::size_t f = 0; f < a.frames.size(); ++f) {
        const BakedFrame& fa = a.frames[f];
        const BakedFrame& fb = b.frames[f];
        if (std::bit_cast<std::uint32_t>(fa.time_us) != std::bit_cast<std::uint32_t>(fb.time_us))
            return "time of frame " + std::to_string(f);
        if (fa.particles.size() != fb.particles.size() ||
            (!fa.particles.empty() &&
             std::memcmp(fa.particles.data(), fb.particles.data(), fa.particles.size() * 16) != 0))
            return "particles of frame " + std::to_string(f);
    }
    return {};
}

std::string hex(const std::string& bytes) {
    std::string out;
    char buf[3];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        out += buf;
    }
    return out;
}

// What the independent reader is asked to confirm about a saved animation.
std::string reader_expectations(const BakedAnimation& a) {
    char buf[64];
    std::string counts, times;
    std::size_t reacted = 0, glow = 0, metal = 0, molten = 0;
    std::uint32_t packed_xor = 0;
    for (const BakedFrame& f : a.frames) {
        if (!counts.empty()) {
            counts += ',';
            times += ',';
        }
        counts += std::to_string(f.particles.size());
        std::snprintf(buf, sizeof buf, "%08x", std::bit_cast<std::uint32_t>(f.time_us));
        times += buf;
        for (const BakedParticle& p : f.particles) {
            reacted += p.reacted();
            glow += p.glow();
            metal += p.metal();
            molten += p.molten();
            packed_xor ^= p.packed;
        }
    }
    std::string out = "name_hex=" + hex(a.name) + " is_3d=" + (a.is_3d ? "1" : "0") +
                      " channel=" + std::to_string(static_cast<int>(a.channel)) +
                      " fps=" + std::to_string(a.fps) +
                      " frames=" + std::to_string(a.frames.size()) + " counts=" + counts +
                      " times=" + times + " reacted=" + std::to_string(reacted) +
                      " glow=" + std::to_string(glow) + " metal=" + std::to_string(metal) +
                      " molten=" + std::to_string(molten);
    std::snprintf(buf, sizeof buf, " dx_bits=%08x packed_xor=%08x",
                  std::bit_cast<std::uint32_t>(a.dx), packed_xor);
    return out + buf;
}

int run_reader(const fs::path& file, const std::string& args) {
    const std::string cmd =
        "python3 " QUILM_TEST_SOURCE_DIR "/qmv_reader.py '" + file.string() + "' " + args;
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// ---------------------------------------------------------- crafted files

struct Bytes {
    std::string b;
    Bytes& u8(std::uint8_t v) {
        b.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& f32(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }
    Bytes& raw(const std::string& s) {
        b += s;
        return *this;
    }
    Bytes& zeros(std::size_t n) {
        b.append(n, '\0');
        return *this;
    }
};

// Magic and header up to the name length; the caller adds the rest.
Bytes head(std::uint16_t name_len, std::uint8_t is_3d = 0, std::uint8_t channel = 0,
           std::uint16_t fps = 30, float dx = 0.35f) {
    Bytes out;
    out.raw("QUILM_PLAY01").u8(is_3d).u8(channel).u16(fps).f32(dx).u16(name_len);
    return out;
}

// A whole file: the header, the name, one frame per count given.
std::string file_of(const std::string& name, const std::vector<std::uint32_t>& counts,
                    std::uint8_t is_3d = 0, std::uint8_t channel = 0, std::uint16_t fps = 30,
                    float dx = 0.35f) {
    Bytes out = head(static_cast<std::uint16_t>(name.size()), is_3d, channel, fps, dx);
    out.raw(name).u32(static_cast<std::uint32_t>(counts.size()));
    for (std::size_t f = 0; f < counts.size(); ++f) {
        out.f32(0.5f * float(f)).u32(counts[f]);
        for (std::uint32_t k = 0; k < counts[f]; ++k)
            out.f32(float(k)).f32(-float(k)).f32(0).u32(0x10FF0000u + k);
    }
    return out.b;
}

// The application state a load may change, with values no load sets.
BakeHost busy_host() {
    BakeHost h;
    h.run_mode = RunMode::Live;
    h.bake_job.emplace();
    h.bake_job->world = std::make_unique<ContinuumWorld>(0.5f);
    BakedAnimation old;
    old.name = "previous";
    old.frames.resize(2);
    h.baked_animation = old;
    h.bake_generation = 5;
    h.playhead = 1.5f;
    h.baked_playing = false;
    h.has_interaction = true;
    h.has_render_key_baked = true;
    return h;
}

void expect_untouched_but_bake(const BakeHost& h, const std::string& what) {
    EXPECT_FALSE(h.bake_job.has_value()) << what;
    EXPECT_EQ(h.run_mode, RunMode::Live) << what;
    EXPECT_FALSE(h.playback_began) << what;
    ASSERT_TRUE(h.baked_animation.has_value()) << what;
    EXPECT_EQ(h.baked_animation->name, "previous") << what;
    EXPECT_EQ(h.bake_generation, 5u) << what;
    EXPECT_EQ(h.playhead, 1.5f) << what;
    EXPECT_FALSE(h.baked_playing) << what;
    EXPECT_TRUE(h.has_interaction) << what;
    EXPECT_TRUE(h.has_render_key_baked) << what;
}

class Replay : public testing::TempHome {
  protected:
    fs::path put(const std::string& name, const std::string& bytes) {
        put_file("replays", name, bytes);
        return data_dir("replays") / name;
    }

    // Saves `a` as the host's baked animation; returns the written path.
    fs::path save(const BakedAnimation& a) {
        BakeHost host;
        host.baked_animation = a;
        std::vector<SavedReplay> listed;
        save_baked_qmv_now(host, tl_2d, tl_3d, w2, w3, BakeSettings{}, listed);
        const std::string prefix =
            "Saved Movable Replay (" + std::to_string(a.frames.size()) + "f): ";
        EXPECT_EQ(host.toast.value_or("").rfind(prefix, 0), 0u) << host.toast.value_or("");
        EXPECT_EQ(listed.size(), 1u);
        return listed.empty() ? fs::path{} : listed[0].second;
    }

    BakeHost load(const fs::path& path) {
        BakeHost host = busy_host();
        loaded = load_qmv(host, w2, w3, path);
        return host;
    }

    // A replay of `frames` frames of `count` particles in which only the
    // headers are written: the particles are holes that read as zeros and
    // cost no disk.
    fs::path sparse(const std::string& name, std::uint32_t frames, std::uint32_t count) {
        const fs::path path = put(name, head(0).u32(frames).b);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0) << path;
        const std::uint64_t record = 8 + 16ull * count;
        bool ok = fd >= 0;
        for (std::uint32_t f = 0; ok && f < frames; ++f) {
            const std::string fh = Bytes().f32(float(f)).u32(count).b;
            ok = ::pwrite(fd, fh.data(), fh.size(), off_t(26 + f * record)) == 8;
        }
        ok = ok && ::ftruncate(fd, off_t(26 + frames * record)) == 0;
        if (fd >= 0) ::close(fd);
        EXPECT_TRUE(ok) << path;
        return path;
    }

    TimelineRecorder tl_2d;
    TimelineRecorder3D tl_3d;
    ContinuumWorld w2{0.35f};
    ContinuumWorld3D w3{1.0f};
    bool loaded = false;
};

// ------------------------------------------------------------------ tests

TEST_F(Replay, BakedRunsComeBackBitForBitInAFileOfTheirExactSize) {
    for (const BakedAnimation& a : {baked_2d(), baked_3d()}) {
        ASSERT_GT(a.particle_total(), 100u);
        const fs::path path = save(a);
        ASSERT_TRUE(fs::is_regular_file(path)) << path;
        EXPECT_EQ(fs::file_size(path),
                  26 + a.name.size() + 8 * a.frames.size() + 16 * a.particle_total());
        EXPECT_EQ(encode_qmv(a).size(), fs::file_size(path));

        BakeHost host = load(path);
        ASSERT_TRUE(loaded) << host.toast.value_or("");
        ASSERT_TRUE(host.baked_animation.has_value());
        EXPECT_EQ(difference(a, *host.baked_animation), "") << a.name;
        // The new animation takes over the view in playback.
        EXPECT_FALSE(host.bake_job.has_value());
        EXPECT_EQ(host.bake_generation, 6u);
        EXPECT_EQ(host.run_mode, RunMode::Playback);
        EXPECT_TRUE(host.playback_began);
        EXPECT_EQ(host.playhead, 0.0f);
        EXPECT_TRUE(host.baked_playing);
        EXPECT_FALSE(host.has_interaction);
        EXPECT_FALSE(host.has_render_key_baked);
        char mb[32];
        std::snprintf(mb, sizeof mb, "%.1f", double(a.particle_total()) * 16 / 1048576);
        EXPECT_EQ(host.toast, std::string("Loaded ") + (a.is_3d ? "3D" : "2D") +
                                  " Movable Replay '" + a.name + "' (" +
                                  std::to_string(a.frames.size()) + "f, " + mb +
                                  " MB) — Zero-lag playback");
        fs::remove(path);
    }
}

TEST_F(Replay, AnIndependentReaderAgreesWithEverySavedHeaderCountAndBitField) {
    for (const BakedAnimation& a : {baked_2d(), baked_3d()}) {
        std::size_t reacted = 0, molten = 0;
        for (const BakedFrame& f : a.frames)
            for (const BakedParticle& p : f.particles) reacted += p.reacted(), molten += p.molten();
        ASSERT_GT(reacted, 0u);
        ASSERT_GT(molten, 0u);
        const fs::path path = save(a);
        EXPECT_EQ(run_reader(path, reader_expectations(a)), 0) << a.name;
        fs::remove(path);
    }
    // The reader is not a rubber stamp: a wrong expectation and a file with
    // a byte more than its records both fail it.
    const BakedAnimation a = baked_2d();
    const fs::path path = save(a);
    EXPECT_EQ(run_reader(path, "frames=" + std::to_string(a.frames.size() + 1)), 1);
    fs::resize_file(path, fs::file_size(path) + 1);
    EXPECT_EQ(run_reader(path, ""), 1);
}

TEST_F(Replay, RecordsAreDataNonFinitePositionsAndOddWordsIncluded) {
    BakedAnimation a;
    a.name = "odd";
    a.dx = 0.35f;
    a.frames.resize(3);
    const float nan = std::bit_cast<float>(0x7FC01234u);  // a NaN with a payload
    const float inf = std::numeric_limits<float>::infinity();
    a.frames[0].particles = {
        {nan, 1, 2, 0xFFFFFFFFu}, {inf, -inf, 0, 0}, {-0.0f, 3, 4, 0xF1234567u}};
    a.frames[1].time_us = std::numeric_limits<float>::quiet_NaN();  // an empty frame
    a.frames[2].time_us = 2.5f;
    a.frames[2].particles.resize(1000, BakedParticle{1.25f, -7.5f, 0, 0x2A00FF00u});
    BakeHost host = load(save(a));
    ASSERT_TRUE(loaded) << host.toast.value_or("");
    EXPECT_EQ(difference(a, *host.baked_animation), "");
}

TEST_F(Replay, EveryReaderRefusalHasItsMessageAndInstallsNothing) {
    const std::string name10 = "0123456789";
    const struct {
        const char* what;
        std::string bytes;
        std::string error;
    } cases[] = {
        {"25 bytes", file_of("", {}).substr(0, 25), "Invalid .qmv header"},
        {"empty file", "", "Invalid .qmv header"},
        {"wrong magic", "QUILM_PLAY02" + file_of("", {}).substr(12), "Invalid .qmv header"},
        {"name_len 10 in 30 bytes", (head(10).raw("abcdefgh")).b, "Truncated .qmv metadata"},
        {"name without frame count", (head(10).raw(name10).u16(0)).b, "Truncated .qmv metadata"},
        {"4097 frames", (head(0).u32(4097).zeros(4097 * 8)).b,
         "Frame count exceeds .qmv safety limit"},
        {"frame count 2^32-1", (head(0).u32(0xFFFFFFFFu)).b,
         "Frame count exceeds .qmv safety limit"},
        {"no frame header", (head(0).u32(1).u32(0)).b, "Truncated .qmv frame header"},
        {"second frame header cut", (head(0).u32(2).f32(0).u32(1).zeros(16).raw("\x01\x02")).b,
         "Truncated .qmv frame header"},
        {"500001 particles, all present", (head(0).u32(1).f32(0).u32(500001).zeros(500001u * 16)).b,
         "Truncated .qmv particle buffer"},
        {"16n wraps in 32 bits", (head(0).u32(1).f32(0).u32(0x10000000u).zeros(64)).b,
         "Truncated .qmv particle buffer"},
        {"particle buffer one byte short", file_of(name10, {3}).substr(0, 26 + 10 + 8 + 47),
         "Truncated .qmv particle buffer"},
        {"no frames", file_of("empty", {}), "No frames in .qmv"},
    };
    for (const auto& c : cases) {
        BakeHost host = load(put("crafted.qmv", c.bytes));
        EXPECT_FALSE(loaded) << c.what;
        EXPECT_EQ(host.toast, "Load .qmv failed: " + c.error) << c.what;
        expect_untouched_but_bake(host, c.what);
    }
}

TEST_F(Replay, OnlyRegularFilesWithinTheCapsAreRead) {
    fs::create_directories(data_dir("replays"));
    const fs::path fifo = data_dir("replays") / "pipe.qmv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path dir = data_dir("replays") / "folder.qmv";
    fs::create_directory(dir);
    // Sparse files: the largest size the caps allow is read (and fails on
    // its zero header), one byte more is refused unread.
    const fs::path at_cap = put("at_cap.qmv", "");
    fs::resize_file(at_cap, QMV_MAX_FILE_BYTES);
    const fs::path over_cap = put("over_cap.qmv", file_of("x", {1}));
    fs::resize_file(over_cap, QMV_MAX_FILE_BYTES + 1);

    const struct {
        fs::path path;
        std::string error;
    } cases[] = {
        {fifo, "Read failed: not a regular file"},  // must not block
        {"/dev/zero", "Read failed: not a regular file"},
        {dir, "Read failed: not a regular file"},
        {data_dir("replays") / "missing.qmv",
         "Read failed: No such file or directory (os error 2)"},
        {at_cap, "Invalid .qmv header"},
        {over_cap, "File too large for a .qmv: " + std::to_string(QMV_MAX_FILE_BYTES + 1) +
                       " bytes, at most " + std::to_string(QMV_MAX_FILE_BYTES)},
    };
    for (const auto& c : cases) {
        BakeHost host = load(c.path);
        EXPECT_FALSE(loaded) << c.path;
        EXPECT_EQ(host.toast, "Load .qmv failed: " + c.error) << c.path;
        expect_untouched_but_bake(host, c.path.string());
    }
    EXPECT_EQ(QMV_MAX_FILE_BYTES, 26u + 65535u + 4096ull * (8 + 16ull * 500000));
}

TEST_F(Replay, ParticlesBeyondTheMemoryBudgetAreRefusedBeforeAnyFrameIsRead) {
    const std::string over = "Not enough memory for the .qmv: its particles need ";
    const std::string two = file_of("x", {3, 5});  // 128 bytes of particles
    // Only the first frame's 32 bytes would be allocated before the parser
    // meets the second, which declares 500000 particles and is cut short.
    const std::string cut = head(0).u32(2).f32(0).u32(2).zeros(32).f32(1).u32(500000).zeros(64).b;
    const struct {
        const char* what;
        std::string bytes;
        std::uint64_t budget;
        std::string error;  // empty when it loads
    } cases[] = {
        {"exactly the budget", two, 128, ""},
        {"one byte over", two, 127, over + "128 bytes, at most 127"},
        {"no budget", two, 0, over + "128 bytes, at most 0"},
        {"empty frames in no budget", file_of("", {0, 0}), 0, ""},
        {"cut frame within the budget", cut, 32, "Truncated .qmv particle buffer"},
        {"cut frame beyond the budget", cut, 31, over + "32 bytes, at most 31"},
    };
    for (const auto& c : cases) {
        BakeHost host = busy_host();
        host.bake_job.reset();  // with no bake to cancel a refusal changes nothing at all
        w2.gpu_dirty = w3.gpu_dirty = false;
        loaded = load_qmv(host, w2, w3, put("b.qmv", c.bytes), c.budget);
        EXPECT_EQ(loaded, c.error.empty()) << c.what;
        if (loaded) {
            EXPECT_EQ(host.baked_animation->frames.size(), 2u) << c.what;
            EXPECT_LE(16 * host.baked_animation->particle_total(), c.budget) << c.what;
            continue;
        }
        EXPECT_EQ(host.toast, "Load .qmv failed: " + c.error) << c.what;
        expect_untouched_but_bake(host, c.what);
        EXPECT_FALSE(w2.gpu_dirty || w3.gpu_dirty) << c.what;
        EXPECT_EQ(w2.size() + w3.size(), 0u) << c.what;
    }

    // The fullest file the caps allow, 32.8 GB of particles, is weighed
    // from its frame headers alone.
    const fs::path full = sparse("full.qmv", QMV_MAX_FRAMES, QMV_MAX_PARTICLES);
    EXPECT_EQ(fs::file_size(full), QMV_MAX_FILE_BYTES - 65535);
    EXPECT_EQ(read_qmv(full, 1ull << 30).error, over + "32768000000 bytes, at most 1073741824");

    const long pages = ::sysconf(_SC_PHYS_PAGES);
    ASSERT_GT(pages, 0);
    EXPECT_GT(qmv_memory_budget(), 0u);
    EXPECT_LE(qmv_memory_budget(), std::uint64_t(pages) * ::sysconf(_SC_PAGESIZE) / 2);
}

TEST_F(Replay, UnderAnAddressSpaceCapALargeReplayIsRefusedInsteadOfEndingTheProgram) {
    // The sanitizers reserve vast address ranges, so the cap cannot be set
    // under them.
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "address-space caps do not work under AddressSanitizer";
#endif
    // 750 full frames: 6 GB of particles, within the caps.
    const fs::path path = sparse("large.qmv", 750, QMV_MAX_PARTICLES);
    const std::uint64_t headroom = 256ull << 20;
    const struct {
        const char* what;
        std::optional<std::uint64_t> budget;
        std::string toast;  // for the machine's budget, the text before its figure
    } cases[] = {
        // Weighed against what the cap leaves, it is refused unread.
        {"the machine's budget", std::nullopt,
         "Load .qmv failed: Not enough memory for the .qmv: its particles need 6000000000 "
         "bytes, at most "},
        // Let through, it runs out of memory part way and is still refused.
        {"no budget to speak of", std::numeric_limits<std::uint64_t>::max(),
         "Load .qmv failed: Not enough memory for the .qmv"},
    };
    for (const auto& c : cases) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::ifstream statm("/proc/self/statm");
            std::size_t pages = 0;
            statm >> pages;
            const rlim_t cap = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + headroom;
            const rlimit lim{cap, cap};
            if (::setrlimit(RLIMIT_AS, &lim) != 0) ::_exit(3);
            try {
                BakeHost host = busy_host();
                loaded = c.budget ? load_qmv(host, w2, w3, path, *c.budget)
                                  : load_qmv(host, w2, w3, path);
                const std::string toast = host.toast.value_or("");
                EXPECT_FALSE(loaded);
                expect_untouched_but_bake(host, c.what);
                if (c.budget) {
                    EXPECT_EQ(toast, c.toast);
                } else if (toast.rfind(c.toast, 0) == 0) {
                    EXPECT_LE(std::stoull(toast.substr(c.toast.size())), headroom / 2) << toast;
                } else {
                    ADD_FAILURE() << toast;
                }
                ::_exit(HasFailure() ? 2 : 0);
            } catch (...) {
                ::_exit(1);
            }
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << c.what << ": signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.what;
    }
}

// `frames` frames of `count` particles, every particle of a frame one
// record (frame f at x = f with its own colour, every third frame metal),
// so a file of hundreds of MB is quick to make and to read back.
void fill_uniform(BakedAnimation& a, std::uint32_t frames, std::uint32_t count) {
    a.name = "Large run";
    a.dx = 0.25f;
    a.fps = 48;
    a.channel = VisChannel::VonMises;
    a.frames.resize(frames);
    for (std::uint32_t f = 0; f < frames; ++f) {
        const std::uint32_t metal = f % 3 == 0 ? BAKED_METAL : 0;
        const BakedParticle p{float(f), -0.5f * float(f), 0.0f, (1u << 28) | metal | (f * 977u)};
        a.frames[f].time_us = 0.125f * float(f);
        a.frames[f].particles.assign(count, p);
    }
}

// The whole file, or nothing when it cannot be read.
std::optional<std::string> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool same_bytes(const std::optional<std::string>& file, const std::vector<std::uint8_t>& bytes) {
    return file && file->size() == bytes.size() &&
           std::memcmp(file->data(), bytes.data(), bytes.size()) == 0;
}

// Caps this process's address space so that about `room` more bytes can
// be allocated. Address space the process holds but does not use (the
// spare part of a malloc arena) would serve allocations beneath any cap,
// and how much there is depends on what ran before, so everything that
// can be had is taken first and `room` of it given back. For a child
// process only: the rest stays taken.
bool leave_only(std::uint64_t room) {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    const rlim_t cap = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + room;
    const rlimit lim{cap, cap};
    if (::setrlimit(RLIMIT_AS, &lim) != 0) return false;
    constexpr std::size_t MB = 1 << 20;
    static void* taken[16384];
    std::size_t n = 0;
    while (n < std::size(taken) && (taken[n] = ::malloc(MB)) != nullptr) ++n;
    if (n == std::size(taken)) return false;  // the cap did not hold
    for (std::size_t k = 0; k < room / MB && k < n; ++k) ::free(taken[n - 1 - k]);
    return true;
}

TEST_F(Replay, UnderAnAddressSpaceCapSavingFailsOrSucceedsButNeverEndsTheProgram) {
    if (testing::SANITIZED) GTEST_SKIP() << "address-space caps do not work under the sanitizers";
    // 24 full frames: a 192 MB file, with 64 MB left beside the animation.
    // Building the file in memory first cannot fit; streaming it must.
    BakeHost baked;
    fill_uniform(baked.baked_animation.emplace(), 24, QMV_MAX_PARTICLES);
    // No bake, and a timeline whose stand-in animation needs a world of
    // 300000 particles unpacked: over 30 MB, with 16 MB left.
    BakeHost unbaked;
    tl_2d.snapshots.resize(2);
    for (WorldSnapshot& snap : tl_2d.snapshots) reserve_snapshot(snap, 300000);
    tl_2d.snapshots[1].time = 1.0f;

    const struct {
        const char* what;
        BakeHost* host;
        std::uint64_t room;
        bool saved;
    } cases[] = {
        {"a bake larger than the memory left", &baked, 64ull << 20, true},
        {"a timeline too large to build", &unbaked, 16ull << 20, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(data_dir("replays"));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!leave_only(c.room)) ::_exit(3);
            try {
                std::vector<SavedReplay> listed;
                save_baked_qmv_now(*c.host, tl_2d, tl_3d, w2, w3, BakeSettings{}, listed);
                const std::string toast = c.host->toast.value_or("");
                const std::string want =
                    !c.saved         ? "Replay save failed: Not enough memory"
                    : listed.empty() ? "(nothing listed)"
                                     : "Saved Movable Replay (24f): " + listed[0].second.string();
                EXPECT_EQ(toast, want);
                EXPECT_EQ(listed.size(), c.saved ? 1u : 0u);
                ::_exit(toast == want && listed.size() == (c.saved ? 1u : 0u) ? 0 : 2);
            } catch (...) {
                ::_exit(1);
            }
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);  // 1: an exception left the save
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) continue;
        const std::vector<SavedReplay> files = bake::list_saved_qmvs();
        if (!c.saved) {
            EXPECT_TRUE(files.empty());
            continue;
        }
        ASSERT_EQ(files.size(), 1u);
        const BakedAnimation& a = *c.host->baked_animation;
        EXPECT_EQ(run_reader(files[0].second, reader_expectations(a)), 0);
        EXPECT_TRUE(same_bytes(file_bytes(files[0].second), encode_qmv(a)));
        fs::remove(files[0].second);
    }
}

TEST_F(Replay, TheStreamedFileHoldsExactlyTheEncodedBytes) {
    BakedAnimation unnamed = baked_2d();
    unnamed.name.clear();
    BakedAnimation long_name = baked_3d();
    long_name.name = std::string(QMV_MAX_NAME_BYTES + 100, 'n');  // cut at the cap
    for (const BakedAnimation* a : {&unnamed, &long_name}) ASSERT_GT(a->particle_total(), 0u);
    const struct {
        const char* what;
        BakedAnimation a;
    } cases[] = {
        {"2D", baked_2d()}, {"3D", baked_3d()}, {"no name", unnamed}, {"long name", long_name}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> encoded = encode_qmv(c.a);
        const fs::path path = save(c.a);
        EXPECT_TRUE(same_bytes(file_bytes(path), encoded));
        // The name's hex is longer than one argument may be; the header
        // is compared byte for byte above.
        const std::string expect = c.a.name.size() > 1000
                                       ? "frames=" + std::to_string(c.a.frames.size())
                                       : reader_expectations(c.a);
        EXPECT_EQ(run_reader(path, expect), 0);
        fs::remove(path);

        // Straight from the writer: the pieces add up to the same bytes,
        // and a sink that refuses one is handed nothing more.
        std::vector<std::uint8_t> streamed;
        std::size_t pieces = 0;
        EXPECT_TRUE(stream_qmv(c.a, [&](std::span<const std::uint8_t> piece) {
            ++pieces;
            streamed.insert(streamed.end(), piece.begin(), piece.end());
            return true;
        }));
        EXPECT_EQ(streamed, encoded);
        for (std::size_t refuse : {std::size_t{1}, pieces / 2, pieces}) {
            std::size_t calls = 0;
            EXPECT_FALSE(
                stream_qmv(c.a, [&](std::span<const std::uint8_t>) { return ++calls < refuse; }));
            EXPECT_EQ(calls, refuse);
        }
    }
}

TEST_F(Replay, ASaveThatFailsPartWayNamesTheReasonAndLeavesTheEarlierFileWhole) {
    // One frame of 20000 particles, 320 kB, under a file-size limit of
    // 64 kB: the write fails part way. An earlier file stands under every
    // name the save can pick in the next seconds.
    BakedAnimation a;
    fill_uniform(a, 1, 20000);
    const std::uint64_t now = unix_seconds_now();
    std::vector<std::pair<fs::path, std::string>> earlier;
    for (std::uint64_t t = now; t < now + 10; ++t) {
        const std::string bytes = file_of("earlier " + std::to_string(t), {3, 1});
        earlier.emplace_back(put(qmv_file_name(a, t), bytes), bytes);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
        const rlimit lim{64 << 10, 64 << 10};
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(3);
        BakeHost host;
        host.baked_animation = a;
        std::vector<SavedReplay> listed;
        save_baked_qmv_now(host, tl_2d, tl_3d, w2, w3, BakeSettings{}, listed);
        EXPECT_EQ(host.toast, "Replay save failed: File too large (os error 27)");
        EXPECT_EQ(listed.size(), earlier.size());  // still refreshed
        ::_exit(::testing::Test::HasFailure() ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (const auto& [path, bytes] : earlier) EXPECT_EQ(file_bytes(path), bytes) << path;
    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator(data_dir("replays")))
        entries.push_back(e.path().filename().string());
    EXPECT_EQ(entries.size(), earlier.size());  // no temporary left
}

TEST_F(Replay, HeaderValuesAreBroughtIntoTheirRanges) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        std::uint8_t is_3d, channel;
        std::uint16_t fps;
        float dx;
        bool want_3d;
        VisChannel want_channel;
        std::uint16_t want_fps;
        float want_dx;
    } cases[] = {
        {0, 7, 10, 0.35f, false, VisChannel::XRay, 10, 0.35f},
        {1, 8, 120, 10.0f, true, VisChannel::Material, 120, 10.0f},
        {7, 9, 0, 0.01f, true, VisChannel::Material, 10, 0.05f},
        {255, 255, 1000, 50.0f, true, VisChannel::Material, 120, 10.0f},
        {0, 3, 65535, nan, false, VisChannel::FracturePhase, 120, 0.05f},
        {0, 0, 9, inf, false, VisChannel::Material, 10, 0.05f},
        {0, 0, 121, -inf, false, VisChannel::Material, 120, 0.05f},
        {0, 0, 30, -1.0f, false, VisChannel::Material, 30, 0.05f},
    };
    for (const auto& c : cases) {
        // Bytes after the last frame are ignored.
        BakeHost host =
            load(put("h.qmv", file_of("n", {2}, c.is_3d, c.channel, c.fps, c.dx) + "trailing"));
        ASSERT_TRUE(loaded) << host.toast.value_or("");
        const BakedAnimation& a = *host.baked_animation;
        EXPECT_EQ(a.is_3d, c.want_3d) << int(c.is_3d);
        EXPECT_EQ(a.channel, c.want_channel) << int(c.channel);
        EXPECT_EQ(a.fps, c.want_fps) << c.fps;
        EXPECT_EQ(a.dx, c.want_dx) << c.dx;
        ASSERT_EQ(a.frames.size(), 1u);
        ASSERT_EQ(a.frames[0].particles.size(), 2u);
        EXPECT_EQ(a.frames[0].particles[1].packed, 0x10FF0001u);
        EXPECT_EQ(a.frames[0].particles[1].y, -1.0f);
    }
}

TEST_F(Replay, TheCapsThemselvesAreAcceptedAndNamesDecodeLeniently) {
    // 4096 empty frames.
    BakeHost host = load(put("f.qmv", head(0).u32(4096).zeros(4096 * 8).b));
    ASSERT_TRUE(loaded) << host.toast.value_or("");
    EXPECT_EQ(host.baked_animation->frames.size(), 4096u);
    EXPECT_EQ(host.toast, "Loaded 2D Movable Replay '' (4096f, 0.0 MB) — Zero-lag playback");

    // One frame of 500000 particles.
    host = load(put("p.qmv", head(0).u32(1).f32(1).u32(500000).zeros(500000u * 16).b));
    ASSERT_TRUE(loaded) << host.toast.value_or("");
    EXPECT_EQ(host.baked_animation->frames[0].particles.size(), 500000u);
    EXPECT_EQ(host.toast, "Loaded 2D Movable Replay '' (1f, 7.6 MB) — Zero-lag playback");

    const struct {
        std::string bytes, name;
    } names[] = {
        {"plain", "plain"},
        {"A\xFF"
         "B",
         "A\uFFFDB"},
        {"\xE2\x82", "\uFFFD"},  // a cut sequence is one character
        {"\xE2\x82x\xF0\x9F\x98", "\uFFFDx\uFFFD"},
        {"\xC0\xAF", "\uFFFD\uFFFD"},            // overlong: two stray bytes
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // surrogate
        {"Ω\x80", "Ω\uFFFD"},
    };
    for (const auto& n : names) {
        host = load(put("n.qmv", file_of(n.bytes, {0})));
        ASSERT_TRUE(loaded) << host.toast.value_or("");
        EXPECT_EQ(host.baked_animation->name, n.name) << hex(n.bytes);
    }
}

TEST_F(Replay, FileNamesCarryThePrefixTheKindAndTheSeconds) {
    const struct {
        std::string name;
        bool is_3d;
        std::string file;
    } cases[] = {
        {"13. Empty Continuum Space", false, "13__Empty_Continuum_Space_2d_1700000123.qmv"},
        {"?!.,", true, "quilm_3d_1700000123.qmv"},
        {"\u00b1Tank-Hull", false, "Tank_Hull_2d_1700000123.qmv"},
        {"abcdefghijklmnopqrstuvwxyz0123", false, "abcdefghijklmnopqrstuvwxyz01_2d_1700000123.qmv"},
        {"../up", true, "up_3d_1700000123.qmv"},
    };
    for (const auto& c : cases) {
        BakedAnimation a;
        a.name = c.name;
        a.is_3d = c.is_3d;
        EXPECT_EQ(qmv_file_name(a, 1700000123), c.file);
    }
}

TEST_F(Replay, SavingReportsEachOutcomeAndLeavesPlaybackAlone) {
    std::vector<SavedReplay> listed = {{"stale", "/nowhere/stale.qmv"}};
    BakeSettings settings;  // the empty-space preset names a timeline's animation

    // No animation, and a timeline too short to stand in.
    BakeHost host;
    w2.push_particle({0, 0}, {0, 0}, MaterialId{mat::RHA}, 1);
    tl_2d.snapshots.push_back(w2.capture_snapshot());
    save_baked_qmv_now(host, tl_2d, tl_3d, w2, w3, settings, listed);
    EXPECT_EQ(host.toast, "Bake frames first (or run simulation to record timeline)");
    EXPECT_EQ(listed.size(), 1u);
    EXPECT_FALSE(fs::exists(data_dir("replays")) && !fs::is_empty(data_dir("replays")));

    // An animation without frames.
    host.baked_animation.emplace();
    save_baked_qmv_now(host, tl_2d, tl_3d, w2, w3, settings, listed);
    EXPECT_EQ(host.toast, "Replay save failed: No baked frames to save");

    // The timeline stands in for this save only.
    host.baked_animation.reset();
    w2.time = 1.0f;
    tl_2d.snapshots.push_back(w2.capture_snapshot());
    w2.time = 2.0f;
    tl_2d.snapshots.push_back(w2.capture_snapshot());
    save_baked_qmv_now(host, tl_2d, tl_3d, w2, w3, settings, listed);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].first.rfind("13__Empty_Continuum_Space_2d_", 0), 0u) << listed[0].first;
    EXPECT_EQ(listed[0].second.filename().string(), listed[0].first + ".qmv");
    EXPECT_EQ(host.toast, "Saved Movable Replay (3f): " + listed[0].second.string());
    EXPECT_FALSE(host.baked_animation.has_value());
    EXPECT_EQ(host.run_mode, RunMode::Staging);
    EXPECT_EQ(host.bake_generation, 0u);
    BakeHost back = load(listed[0].second);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(back.baked_animation->frames.size(), 3u);
    EXPECT_EQ(back.baked_animation->frames[2].time_us, 2.0f);

    // A frame fuller than any reader takes would be saved for nothing.
    host.baked_animation.emplace();
    host.baked_animation->frames.resize(2);
    host.baked_animation->frames[1].particles.resize(QMV_MAX_PARTICLES + 1);
    save_baked_qmv_now(host, tl_2d, tl_3d, w2, w3, settings, listed);
    EXPECT_EQ(host.toast,
              "Replay save failed: frame 1 holds 500001 particles, more than the 500000 a .qmv "
              "frame can hold");
    EXPECT_EQ(bake::list_saved_qmvs().size(), 1u);
    host.baked_animation->frames[1].particles.resize(QMV_MAX_PARTICLES);
    save_baked_qmv_now(host, tl_2d, tl_3d, w2, w3, settings, listed);
    ASSERT_EQ(listed.size(), 2u) << host.toast.value_or("");
    back = load(listed[0].second);  // "quilm_2d_..." sorts first
    EXPECT_TRUE(loaded) << back.toast.value_or("");

    // A failed write says why and still refreshes the list.
    fs::remove_all(data_dir("replays"));
    put_file("", "replays", "a file where the folder should be");
    host.baked_animation = baked_2d();
    save_baked_qmv_now(host, tl_2d, tl_3d, w2, w3, settings, listed);
    EXPECT_EQ(host.toast.value_or("").rfind("Replay save failed: ", 0), 0u) << *host.toast;
    EXPECT_GT(host.toast->size(), std::string("Replay save failed: ").size());
    EXPECT_TRUE(listed.empty());
}

TEST_F(Replay, TheListHoldsRegularQmvFilesNewestFirst) {
    for (const char* name : {"b_2d_100.qmv", "a_2d_300.qmv", "b_2d_200.qmv", ".qmv", "x.QMV",
                             "y.qmv.bak", "qmv", "z.qmvx", "\xff\xfe.qmv"})
        put(name, file_of("", {0}));
    fs::create_directory(data_dir("replays") / "dir.qmv");
    ASSERT_EQ(::mkfifo((data_dir("replays") / "fifo.qmv").c_str(), 0600), 0);
    const std::vector<SavedReplay> listed = bake::list_saved_qmvs();
    std::vector<std::string> stems;
    for (const auto& [stem, path] : listed) {
        stems.push_back(stem);
        EXPECT_EQ(path, data_dir("replays") / (stem + ".qmv"));
    }
    EXPECT_EQ(stems, (std::vector<std::string>{"b_2d_200", "b_2d_100", "a_2d_300"}));
}

}  // namespace
}  // namespace quilm
