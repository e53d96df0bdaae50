// The editor's files under a temporary HOME: the file name a design name
// saves to, the status texts of a save and a failed save, the file read
// back by an independent reader, the saved list (sorted, leaving out what
// does not parse) and the save, list, load round trip.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "editor/blueprint_editor.hpp"
#include "editor_util.hpp"
#include "scene/builtin_designs.hpp"
#include "scene/temp_home.hpp"

namespace quilm {
namespace {

namespace fs = std::filesystem;

class EditorFiles : public testing::TempHome {};

const Instant T0 = Instant{} + std::chrono::hours(2);

// The reader's summary of a file, or its error output.
std::string read_back(const fs::path& file) {
    const std::string cmd =
        "python3 " QUILM_TEST_SOURCE_DIR "/qbp_reader.py '" + file.string() + "' 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return "cannot run the reader";
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    const int rc = ::pclose(p);
    return WIFEXITED(rc) && WEXITSTATUS(rc) == 0 ? out : "reader failed: " + out;
}

// The same summary made from the design itself.
std::string summary(const PixelBlueprint& bp) {
    std::map<std::string, std::size_t> counts;
    for (MaterialId m : bp.cells)
        ++counts[m.is_valid() ? std::string(MATERIALS[m.value].code) : std::string(".")];
    std::string out =
        bp.name + "\n" + std::to_string(bp.width) + " " + std::to_string(bp.height) + "\n";
    for (const auto& [code, n] : counts) out += code + " " + std::to_string(n) + "\n";
    return out;
}

TEST(EditorFileNames, LettersDigitsAndDashStayEverythingElseIsUnderscore) {
    struct Case {
        std::string_view name, file;
    };
    const Case cases[] = {
        {" Mk 2", "_Mk_2.qbp"},
        {"!!", "custom_blueprint.qbp"},
        {"Ü-Boot 7", "Ü-Boot_7.qbp"},
        {"___", "custom_blueprint.qbp"},
        {"_a_", "_a_.qbp"},
        {"", "custom_blueprint.qbp"},
        {"../../etc/passwd", "______etc_passwd.qbp"},
        {"bad\xFF byte", "bad__byte.qbp"},
    };
    for (const Case& c : cases) EXPECT_EQ(blueprint_file_name(c.name), c.file) << c.name;
}

TEST_F(EditorFiles, SaveWritesTheFileListsItAndSaysWhere) {
    BlueprintEditor ed = make_projectile_editor();
    EXPECT_TRUE(ed.saved_blueprints.empty());
    ed.load_blueprint(BuiltinProjectileBp::build(BuiltinProjectileBp::Pg7Heat), std::nullopt);
    ed.blueprint.name = "Ü-Boot 7";
    ed.save_now(T0);
    ASSERT_TRUE(ed.status);
    EXPECT_EQ(ed.status->text, "Saved Ü-Boot_7.qbp");
    EXPECT_EQ(ed.status->at, T0);
    const fs::path file = data_dir("projectiles") / "Ü-Boot_7.qbp";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(read_back(file), summary(ed.blueprint));

    // The list was re-read, and loading from it gives the design back.
    ASSERT_EQ(ed.saved_blueprints.size(), 1u);
    EXPECT_EQ(ed.saved_blueprints[0], ed.blueprint);
    const PixelBlueprint saved = ed.blueprint;
    BlueprintEditor other = make_projectile_editor();
    ASSERT_EQ(other.saved_blueprints.size(), 1u);
    other.load_blueprint(other.saved_blueprints[0], std::nullopt);
    EXPECT_EQ(other.blueprint, saved);
    // The target editor keeps its own folder.
    EXPECT_TRUE(make_target_editor().saved_blueprints.empty());

    // Shown for 4.5 s, then hidden; the text itself stays.
    using std::chrono::milliseconds;
    EXPECT_TRUE(ed.visible_status(T0 + milliseconds(4499)));
    EXPECT_FALSE(ed.visible_status(T0 + milliseconds(4500)));
    EXPECT_TRUE(ed.status);
}

TEST_F(EditorFiles, AFailedSaveOnlySetsTheErrorText) {
    // A file where the folder should be: the folder cannot be made.
    fs::create_directories(data_dir(""));
    std::ofstream(data_dir("targets")) << "not a folder";
    BlueprintEditor ed = make_target_editor();
    ed.blueprint.set(1, 1, MaterialId{mat::CU});
    const PixelBlueprint before = ed.blueprint;
    ed.save_now(T0);
    ASSERT_TRUE(ed.status);
    EXPECT_EQ(ed.status->text.rfind("Save error: ", 0), 0u) << ed.status->text;
    EXPECT_NE(ed.status->text.find("os error"), std::string::npos) << ed.status->text;
    EXPECT_EQ(ed.blueprint, before);
    EXPECT_TRUE(ed.undo_stack.empty());
    EXPECT_TRUE(ed.saved_blueprints.empty());
}

TEST_F(EditorFiles, TheListIsSortedByNameAndSkipsFilesThatDoNotParse) {
    const auto text = [](const char* name) {
        return PixelBlueprint::new_empty(name, 8, 8).serialize_text();
    };
    put_file("targets", "b.qbp", text("beta"));
    put_file("targets", "a.qbp", text("alpha plate"));
    put_file("targets", "c.qbp", text("alpha"));
    put_file("targets", "cut.qbp", "QUILM_BP_V1\nname=cut\nsi");  // header cut short
    put_file("targets", "other.txt", text("not a blueprint file"));
    const BlueprintEditor ed = make_target_editor();
    ASSERT_EQ(ed.saved_blueprints.size(), 3u);
    EXPECT_EQ(ed.saved_blueprints[0].name, "alpha");
    EXPECT_EQ(ed.saved_blueprints[1].name, "alpha plate");
    EXPECT_EQ(ed.saved_blueprints[2].name, "beta");
}

}  // namespace
}  // namespace quilm
