// The data folder: paths under a temporary HOME, atomic replacing writes,
// streamed writes that land whole or leave the earlier file, refused names,
// and listings that skip what they cannot or must not read.
#include "scene/storage.hpp"
#include "scene/scene_file.hpp"

#include "temp_home.hpp"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quilm {
namespace {

namespace fs = std::filesystem;

class DataFolder : public testing::TempHome {
protected:
    fs::path dir(const char* sub) const { return data_dir(sub); }
    void put(const char* sub, const std::string& name, const std::string& bytes) const {
        put_file(sub, name, bytes);
    }
};

TEST_F(DataFolder, StorageDirIsCreatedBelowHomeOrTheWorkingDirectory) {
    const fs::path p = storage_dir("scenes");
    EXPECT_EQ(p, home_ / ".local/share/quilm/scenes");
    EXPECT_TRUE(fs::is_directory(p));

    ::unsetenv("HOME");
    const fs::path cwd = fs::current_path();
    fs::current_path(home_);
    const fs::path rel = storage_dir("replays");
    EXPECT_EQ(rel, fs::path(".") / ".local/share/quilm/replays");
    EXPECT_TRUE(fs::is_directory(home_ / ".local/share/quilm/replays"));
    fs::current_path(cwd);
}

TEST_F(DataFolder, SavesReplaceWholeFilesAndLeaveNoTemporaries) {
    StoreResult r = save_text_item("scenes", "a.qsc", "a long first version");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.path, dir("scenes") / "a.qsc");
    ASSERT_TRUE(save_text_item("scenes", "a.qsc", "short").ok());
    std::ifstream in(r.path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "short");

    const std::uint8_t bytes[] = {0, 1, 2, 255};
    r = export_binary_asset("captures", "x.bin", bytes);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(fs::file_size(r.path), 4u);

    // A write that cannot land reports the system's text and leaves the
    // folder as it was: here the target name is taken by a directory.
    fs::create_directories(dir("scenes") / "taken.qsc");
    r = save_text_item("scenes", "taken.qsc", "x");
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error.find(" (os error "), std::string::npos) << r.error;
    std::size_t entries = 0;
    for (const auto& e : fs::directory_iterator(dir("scenes"))) entries += !e.path().filename().empty();
    EXPECT_EQ(entries, 2u);  // a.qsc and the directory, no temporary
}

TEST_F(DataFolder, WriteErrorsCarryTheSystemText) {
    // HOME naming a plain file: the folder cannot exist, the write says why.
    const fs::path file = home_ / "plain";
    std::ofstream(file) << "x";
    ::setenv("HOME", file.c_str(), 1);
    const StoreResult r = save_text_item("scenes", "a.qsc", "x");
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error, "Not a directory (os error 20)");
    EXPECT_TRUE(list_text_items("scenes", "qsc").empty());
}

// Entries of a folder whose names start with a dot: temporaries.
std::vector<std::string> hidden_entries(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n.starts_with('.')) out.push_back(n);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Runs `save` in a child process that permission bits apply to, and hands
// back its result. As root the child hands the temporary HOME to `nobody`
// and becomes that user, so folders made read-only or unreadable bite there
// too; nullopt when no such user can be had.
std::optional<StoreResult> unprivileged(const fs::path& home,
                                        const std::function<StoreResult()>& save) {
    constexpr uid_t NOBODY = 65534;
    const bool root = ::geteuid() == 0;
    if (root) {
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(home, ec))
            if (::lchown(e.path().c_str(), NOBODY, NOBODY) != 0) return std::nullopt;
        if (ec || ::chown(home.c_str(), NOBODY, NOBODY) != 0) return std::nullopt;
    }
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        ::close(pipe_fds[0]);
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 ||
                     ::setuid(NOBODY) != 0 || ::geteuid() == 0))
            ::_exit(77);
        const StoreResult r = save();
        const std::string out = r.error + '\0' + r.path.string() + '\0' + r.note;
        const bool sent =
            ::write(pipe_fds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(pipe_fds[1]);
    std::string got;
    char buf[512];
    for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;)
        got.append(buf, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    const std::size_t a = got.find('\0');
    const std::size_t b = got.find('\0', a + 1);
    if (b == std::string::npos) return std::nullopt;
    return StoreResult{got.substr(a + 1, b - a - 1), got.substr(0, a), got.substr(b + 1)};
}

// `n` bytes that differ from their neighbours, so a piece out of place or
// lost shows.
std::string pattern(std::size_t n, unsigned seed) {
    std::string out(n, '\0');
    for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<char>((k * 7 + k / 251 + seed) & 0xFF);
    return out;
}

// Hands `bytes` to the sink in pieces of the sizes given, cycled (0 is an
// empty piece); the optional `stop` is called instead once `stop_at` bytes
// are out, and what it returns is the producer's answer.
ByteProducer pieces_of(const std::string& bytes, std::vector<std::size_t> sizes,
                       std::size_t stop_at = SIZE_MAX,
                       std::function<std::string()> stop = nullptr) {
    return [&bytes, sizes, stop_at, stop](const ByteSink& write) {
        std::size_t at = 0;
        for (std::size_t i = 0; at < bytes.size(); ++i) {
            if (stop && at >= stop_at) return stop();
            const std::size_t n = std::min(sizes[i % sizes.size()], bytes.size() - at);
            if (!write({reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, n}))
                return std::string("the sink refused");
            at += n;
        }
        return std::string();
    };
}

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(DataFolder, StreamedFilesLandWholeWhateverThePieces) {
    const std::size_t B = STREAM_BUFFER_BYTES;
    const struct {
        std::size_t total;
        std::vector<std::size_t> sizes;
    } cases[] = {
        {0, {1}},
        {1000, {1}},
        {3 * B + 5, {7, B, 3}},
        {4 * B, {B - 1, 1, B + 1, 0}},
        {B / 2, {B / 2}},
        {5 * B + 17, {1 << 20}},
        {3 * B, {B - 8, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + " bytes in pieces of " + std::to_string(c.sizes[0]) +
                     "...");
        const std::string bytes = pattern(c.total, 1);
        const StoreResult r = export_streamed_asset("replays", "s.qmv", pieces_of(bytes, c.sizes));
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.path, dir("replays") / "s.qmv");
        EXPECT_TRUE(contents(r.path) == bytes);
        EXPECT_TRUE(hidden_entries(dir("replays")).empty());
    }
}

// Runs `save` in a child process whose files may grow to `limit` bytes,
// and hands back its error text; nullopt when the child did not report.
std::optional<std::string> under_file_size_limit(rlim_t limit,
                                                 const std::function<StoreResult()>& save) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        ::close(pipe_fds[0]);
        ::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
        const rlimit lim{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(3);
        const std::string error = save().error;
        const bool sent =
            ::write(pipe_fds[1], error.data(), error.size()) == static_cast<ssize_t>(error.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(pipe_fds[1]);
    std::string got;
    char buf[512];
    for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;)
        got.append(buf, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return got;
}

TEST_F(DataFolder, AStreamThatFailsPartWayLeavesTheEarlierFileWhole) {
    const std::size_t B = STREAM_BUFFER_BYTES;
    const std::string earlier = pattern(B + 3, 2);
    const std::string bytes = pattern(6 * B, 3);
    const auto gives_up = [] { return std::string("the frames ran out"); };
    const auto throws = []() -> std::string { throw std::runtime_error("producer broke"); };
    const struct {
        const char* what;
        ByteProducer produce;
        rlim_t size_limit;  // 0: none
        std::string error;
    } cases[] = {
        {"the producer gives up half way", pieces_of(bytes, {1000, B}, 3 * B, gives_up), 0,
         "the frames ran out"},
        {"the producer gives up before writing", pieces_of(bytes, {B}, 0, gives_up), 0,
         "the frames ran out"},
        {"the producer throws half way", pieces_of(bytes, {B + 5}, 3 * B, throws), 0,
         "producer broke"},
        // The producer answers the refusal with a reason of its own; the
        // failed write is the cause all the same.
        {"a file-size limit half way", pieces_of(bytes, {B / 3}), 3 * B,
         "File too large (os error 27)"},
        {"the limit with a producer that writes on regardless",
         [&](const ByteSink& write) {
             for (std::size_t at = 0; at < bytes.size(); at += 4096)
                 write({reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, 4096});
             return std::string();
         },
         3 * B, "File too large (os error 27)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put("replays", "run.qmv", earlier);
        const auto attempt = [&] { return export_streamed_asset("replays", "run.qmv", c.produce); };
        std::optional<std::string> error;
        if (c.size_limit != 0) {
            error = under_file_size_limit(c.size_limit, attempt);
        } else {
            try {
                error = attempt().error;
            } catch (const std::runtime_error& e) {
                error = e.what();
            }
        }
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(contents(dir("replays") / "run.qmv") == earlier);
        EXPECT_TRUE(hidden_entries(dir("replays")).empty());
    }
}

TEST_F(DataFolder, SaveIntoAFolderThatCannotBeReadSucceeds) {
    // Write and search permission but no read: the file can be created and
    // renamed, only the folder sync after the rename cannot open the folder.
    // The save has taken by then, so it must say so.
    const std::string text = "QUILM_SCENE_V1\nthe new version\n";
    put("scenes", "locked.qsc", "the old version");
    ASSERT_EQ(::chmod(dir("scenes").c_str(), 0300), 0);
    const std::optional<StoreResult> r =
        unprivileged(home_, [&] { return save_text_item("scenes", "locked.qsc", text); });
    ASSERT_EQ(::chmod(dir("scenes").c_str(), 0700), 0);
    if (!r) GTEST_SKIP() << "no unprivileged user to save as";
    EXPECT_TRUE(r->ok()) << r->error;
    EXPECT_EQ(r->error, "");
    EXPECT_EQ(r->path, dir("scenes") / "locked.qsc");
    EXPECT_EQ(r->note, "the folder could not be synced: Permission denied (os error 13)");
    std::ifstream in(dir("scenes") / "locked.qsc", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
    EXPECT_TRUE(hidden_entries(dir("scenes")).empty());

    // A save that could sync carries no note.
    const StoreResult plain = save_text_item("scenes", "open.qsc", "x");
    ASSERT_TRUE(plain.ok()) << plain.error;
    EXPECT_EQ(plain.note, "");
}

// What stands where a folder of the data folder has to be made.
enum class InTheWay { FileForTheDataFolder, DanglingLinkForTheSubFolder, ReadOnlyParent };

TEST_F(DataFolder, AFolderThatCannotBeMadeIsNamedAsTheCause) {
    // The first save into a fresh data folder makes its sub-folder. When
    // that fails, the message names why, not the "No such file or
    // directory" of opening a file in a folder that was never made.
    struct Case {
        InTheWay what;
        bool unprivileged;
        const char* error;
    };
    const Case cases[] = {
        {InTheWay::FileForTheDataFolder, false, "Not a directory (os error 20)"},
        {InTheWay::DanglingLinkForTheSubFolder, false, "File exists (os error 17)"},
        {InTheWay::ReadOnlyParent, true, "Permission denied (os error 13)"},
    };
    const fs::path share = home_ / ".local/share";
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.what));
        std::error_code ec;
        fs::remove_all(home_ / ".local", ec);
        fs::create_directories(share);
        switch (c.what) {
            case InTheWay::FileForTheDataFolder:
                std::ofstream(share / "quilm") << "not a folder";
                break;
            case InTheWay::DanglingLinkForTheSubFolder:
                fs::create_directories(share / "quilm");
                fs::create_symlink("gone", share / "quilm/scenes");
                fs::create_symlink("gone", share / "quilm/captures");
                break;
            case InTheWay::ReadOnlyParent:
                ::chmod(share.c_str(), 0500);
                break;
        }
        const auto attempt = [&](const std::function<StoreResult()>& save) {
            return c.unprivileged ? unprivileged(home_, save) : std::optional(save());
        };
        const SceneSpec scene;
        const std::uint8_t png[] = {0x89, 'P', 'N', 'G'};
        const std::optional<StoreResult> scene_save =
            attempt([&] { return save_scene_to_disk("First", scene); });
        const std::optional<StoreResult> capture =
            attempt([&] { return export_binary_asset("captures", "shot.png", png); });
        ::chmod(share.c_str(), 0700);
        // Only the last case needs another user, so nothing is missed but it.
        if (!scene_save || !capture) GTEST_SKIP() << "no unprivileged user to save as";
        EXPECT_EQ(scene_save->error, c.error);
        EXPECT_EQ(capture->error, c.error);
        EXPECT_TRUE(scene_save->path.empty());
    }
    // With the obstacle gone the same saves land.
    fs::remove_all(home_ / ".local");
    EXPECT_TRUE(save_scene_to_disk("First", SceneSpec{}).ok());
}

TEST_F(DataFolder, NamesUpToTheFileSystemLimitSave) {
    // The temporary beside the target must fit the limit too.
    const std::string names[] = {
        std::string(240, 'a') + ".qsc",
        std::string(251, 'b') + ".qsc",
        [] {  // 83 CJK letters: 249 bytes, and a cut inside one would be bad UTF-8
            std::string n;
            for (int i = 0; i < 83; ++i) n += "\u88C5";
            return n + ".qsc";
        }(),
    };
    for (const std::string& name : names) {
        ASSERT_LE(name.size(), 255u);
        const StoreResult r = save_text_item("scenes", name, "text");
        EXPECT_TRUE(r.ok()) << name.size() << ": " << r.error;
    }
    EXPECT_EQ(list_text_items("scenes", "qsc").size(), 3u);
    EXPECT_TRUE(hidden_entries(dir("scenes")).empty());
}

TEST_F(DataFolder, StaleTemporariesAreRemovedWhenTheFolderIsUsed) {
    // A writer that is gone: a child that has exited and been reaped.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string gone = std::to_string(child);
    const std::string self = std::to_string(::getpid());

    const auto make = [&](const char* sub, const std::string& name, bool old) {
        put(sub, name, "half a save");
        if (old) {
            const fs::path p = dir(sub) / name;
            fs::last_write_time(p, fs::last_write_time(p) - std::chrono::hours(2));
        }
    };
    make("scenes", ".a.qsc.part" + gone + "-0", false);  // writer gone
    make("scenes", ".b.qsc.part1-3", true);              // writer alive, but hours old
    make("scenes", ".c.qsc.part1-4", false);             // writer alive, fresh: may still finish
    make("scenes", ".d.qsc.part" + self + "-9", false);  // this process, fresh
    make("scenes", ".notes.part", false);                // not our pattern
    make("scenes", ".e.qsc.partx-1", false);             // not our pattern
    make("replays", ".r.qmv.part" + gone + "-2", false);
    make("targets", ".t.qbp.part" + gone + "-2", false);
    make("captures", ".shot.png.part" + gone + "-5", false);

    EXPECT_TRUE(list_text_items("scenes", "qsc").empty());
    EXPECT_EQ(hidden_entries(dir("scenes")),
              (std::vector<std::string>{".c.qsc.part1-4", ".d.qsc.part" + self + "-9",
                                        ".e.qsc.partx-1", ".notes.part"}));
    list_binary_files("replays", "qmv");
    EXPECT_TRUE(hidden_entries(dir("replays")).empty());
    list_saved_blueprints("targets");
    EXPECT_TRUE(hidden_entries(dir("targets")).empty());
    ASSERT_TRUE(export_binary_asset("captures", "shot.png", std::span<const std::uint8_t>{}).ok());
    EXPECT_TRUE(hidden_entries(dir("captures")).empty());
}

TEST_F(DataFolder, ListingFollowsLinksOnlyWithinTheDataFolder) {
    put("scenes", "real.qsc", "inside");
    put("targets", "other.qsc", "inside too");
    const fs::path outside = home_ / "outside.qsc";
    std::ofstream(outside) << "outside";
    fs::create_symlink(outside, dir("scenes") / "out.qsc");
    fs::create_symlink("../targets/other.qsc", dir("scenes") / "in.qsc");
    fs::create_symlink("missing.qsc", dir("scenes") / "dangling.qsc");

    auto texts = list_text_items("scenes", "qsc");
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"inside", "inside too"}));

    put("replays", "run_1.qmv", "x");
    fs::create_symlink(outside, dir("replays") / "run_2.qmv");
    fs::create_symlink("run_1.qmv", dir("replays") / "run_3.qmv");
    const auto files = list_binary_files("replays", "qmv");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].first, "run_3");
    EXPECT_EQ(files[1].first, "run_1");
}

TEST_F(DataFolder, ListingHoldsOneFileAtATime) {
    // Three sparse 32 MiB scene files (and as many blueprints) cost no
    // disk; read all at once they need 96 MiB, one at a time 32. A child
    // process with its address space capped at 72 MiB above what it uses
    // must list them without running out of memory. The sanitizers reserve
    // vast address ranges, so the cap cannot be set under them.
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "address-space caps do not work under AddressSanitizer";
#endif
    for (int i = 0; i < 3; ++i) {
        for (const fs::path& p : {dir("scenes") / ("big" + std::to_string(i) + ".qsc"),
                                  dir("targets") / ("big" + std::to_string(i) + ".qbp")}) {
            fs::create_directories(p.parent_path());
            { std::ofstream(p) << "x"; }
            fs::resize_file(p, 32ull << 20);
        }
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::ifstream statm("/proc/self/statm");
        std::size_t pages = 0;
        statm >> pages;
        const rlim_t cap =
            static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) +
            (72ull << 20);
        const rlimit lim{cap, cap};
        if (::setrlimit(RLIMIT_AS, &lim) != 0) ::_exit(3);
        try {
            const bool none =
                list_saved_scenes().empty() && list_saved_blueprints("targets").empty();
            ::_exit(none ? 0 : 2);
        } catch (...) {
            ::_exit(1);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(DataFolder, NamesThatWouldLeaveTheFolderAreRefused) {
    const std::string names[] = {"", ".", "..", "../escape.qsc", "a/b.qsc", "/tmp/abs.qsc", std::string("a\0b", 3)};
    for (const std::string& name : names) {
        const StoreResult r = save_text_item("scenes", name, "x");
        EXPECT_FALSE(r.ok()) << name;
        EXPECT_FALSE(r.error.empty());
    }
    EXPECT_FALSE(fs::exists(home_ / ".local/share/quilm/escape.qsc"));
    // The name is shown escaped, so a NUL or a line break cannot cut or
    // split the message.
    const std::string odd("a\0b/\n\"\\\x01\xff\xc3\xa9", 11);
    EXPECT_EQ(save_text_item("scenes", odd, "x").error,
              R"(the file name "a\0b/\n\"\\\x01\xFF)"
              "\xc3\xa9"
              R"(" is not allowed: it must be a single name without '/' and not "." or "..")");
    EXPECT_FALSE(save_text_item("../outside", "a.qsc", "x").ok());
    EXPECT_TRUE(save_text_item("scenes", "a..b.qsc", "x").ok());  // dots inside a name are fine
}

TEST_F(DataFolder, TextListingsMatchExtensionsAndSkipWhatTheyCannotRead) {
    put("scenes", "one.qsc", "1");
    put("scenes", "b.tar.qsc", "2");
    put("scenes", "a.qsc.bak", "no");
    put("scenes", ".qsc", "no");
    put("scenes", "UPPER.QSC", "no");
    put("scenes", "bad.qsc", std::string("\xff\xfe", 2));
    fs::create_directories(dir("scenes") / "folder.qsc");
    ASSERT_EQ(::mkfifo((dir("scenes") / "pipe.qsc").c_str(), 0600), 0);  // must not hang
    // A file past the size cap, made sparse so the test stays cheap.
    { std::ofstream(dir("scenes") / "huge.qsc") << "x"; }
    fs::resize_file(dir("scenes") / "huge.qsc", MAX_LISTED_FILE_BYTES + 1);

    auto texts = list_text_items("scenes", ".qsc");
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"1", "2"}));
    auto again = list_text_items("scenes", "qsc");
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again, texts);
}

TEST_F(DataFolder, BinaryListingSortsByStemDescending) {
    for (const char* n : {"run_100.qmv", "run_200.qmv", "run_150.qmv", "other.txt"}) put("replays", n, "x");
    const auto files = list_binary_files("replays", "qmv");
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].first, "run_200");
    EXPECT_EQ(files[1].first, "run_150");
    EXPECT_EQ(files[2].first, "run_100");
    EXPECT_EQ(files[0].second, dir("replays") / "run_200.qmv");
}

TEST_F(DataFolder, SavedBlueprintsParseAndSortByName) {
    PixelBlueprint plate = PixelBlueprint::new_empty("Plate", 8, 8);
    plate.set(1, 1, MaterialId{mat::RHA});
    PixelBlueprint armour = PixelBlueprint::new_empty("Armour", 8, 8);
    ASSERT_TRUE(save_text_item("targets", "p1.qbp", plate.serialize_text()).ok());
    ASSERT_TRUE(save_text_item("targets", "p2.qbp", plate.serialize_text()).ok());
    ASSERT_TRUE(save_text_item("targets", "a.qbp", armour.serialize_text()).ok());
    ASSERT_TRUE(save_text_item("targets", "broken.qbp", "NOT_A_BLUEPRINT\n").ok());
    const auto list = list_saved_blueprints("targets");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "Armour");
    EXPECT_EQ(list[1].name, "Plate");
    EXPECT_EQ(list[2].name, "Plate");
    EXPECT_EQ(list[1], plate);
}

}  // namespace
}  // namespace quilm
