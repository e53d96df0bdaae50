// The data folder: paths under a temporary HOME, atomic replacing writes,
// refused names, and listings that skip what they cannot or must not read.
#include "scene/storage.hpp"

#include "temp_home.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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

TEST_F(DataFolder, NamesThatWouldLeaveTheFolderAreRefused) {
    const std::string names[] = {"", ".", "..", "../escape.qsc", "a/b.qsc", "/tmp/abs.qsc", std::string("a\0b", 3)};
    for (const std::string& name : names) {
        const StoreResult r = save_text_item("scenes", name, "x");
        EXPECT_FALSE(r.ok()) << name;
        EXPECT_FALSE(r.error.empty());
    }
    EXPECT_FALSE(fs::exists(home_ / ".local/share/quilm/escape.qsc"));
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
