// The editor's files under a temporary HOME: the file name a design name
// saves to, the status texts of a save and a failed save, the file read
// back by an independent reader, names that share a file name or are not
// UTF-8 each saved to a file of their own, the saved list (sorted, leaving
// out what does not parse) and the save, list, load round trip.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "editor/blueprint_editor.hpp"
#include "editor_util.hpp"
#include "scene/builtin_designs.hpp"
#include "scene/temp_home.hpp"

namespace quilm {
namespace {

namespace fs = std::filesystem;

class EditorFiles : public testing::TempHome {};

const Instant T0 = Instant{} + std::chrono::hours(2);

// The reader's summaries of files, one after another, or its error output.
std::string read_back(const std::vector<fs::path>& files) {
    std::string cmd = "python3 " QUILM_TEST_SOURCE_DIR "/qbp_reader.py";
    for (const fs::path& f : files) cmd += " '" + f.string() + "'";
    cmd += " 2>&1";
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
    EXPECT_EQ(read_back({file}), summary(ed.blueprint));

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

TEST_F(EditorFiles, NamesSharingAFileNameEachGetTheirOwnFile) {
    // Saved one after another from one editor. Each case's design has as
    // many cells of copper as its row number, so every file tells whose it
    // is.
    const std::string R = "\uFFFD";  // what a byte that is not UTF-8 becomes
    const struct {
        std::string name;    // as typed
        std::string listed;  // as the list and the file's name line show it
        std::string file;
        std::string status;
    } cases[] = {
        {"\xFF\xFE", R + R, "custom_blueprint.qbp",
         "Saved custom_blueprint.qbp (the name was not valid UTF-8 and was saved as \"" + R + R +
             "\")"},
        {"!!!", "!!!", "custom_blueprint_2.qbp",
         "Saved custom_blueprint_2.qbp (custom_blueprint.qbp holds another blueprint, \"" + R + R +
             "\", so this one was saved as custom_blueprint_2.qbp)"},
        {".", ".", "custom_blueprint_3.qbp", ""},
        {"..", "..", "custom_blueprint_4.qbp", ""},
        {"", "", "custom_blueprint_5.qbp", ""},
        {"a b", "a b", "a_b.qbp", "Saved a_b.qbp"},
        {"a_b", "a_b", "a_b_2.qbp",
         "Saved a_b_2.qbp (a_b.qbp holds another blueprint, \"a b\", so this one was saved as "
         "a_b_2.qbp)"},
        {"Броня Т-34", "Броня Т-34", "Броня_Т-34.qbp", "Saved Броня_Т-34.qbp"},
        // The same names again replace their own files; a_b_2.qbp is still
        // not the name's usual file, so its note stays.
        {"a_b", "a_b", "a_b_2.qbp",
         "Saved a_b_2.qbp (a_b.qbp holds another blueprint, \"a b\", so this one was saved as "
         "a_b_2.qbp)"},
        {"a b", "a b", "a_b.qbp", "Saved a_b.qbp"},
    };
    BlueprintEditor ed = make_target_editor();
    std::map<std::string, std::size_t> cells_of;  // by listed name
    std::map<fs::path, std::string> summary_of;   // what the reader must find
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i));
        ed.blueprint = PixelBlueprint::new_empty(c.name, 16, 16);
        for (std::size_t k = 0; k <= i; ++k)
            ed.blueprint.set(static_cast<std::int32_t>(k), 0, MaterialId{mat::CU});
        ed.save_now(T0);
        ASSERT_TRUE(ed.status);
        if (!c.status.empty()) {
            EXPECT_EQ(ed.status->text, c.status);
        } else {
            EXPECT_EQ(ed.status->text.rfind("Saved " + c.file + " (", 0), 0u) << ed.status->text;
            EXPECT_NE(ed.status->text.find("so this one was saved as " + c.file + ")"),
                      std::string::npos)
                << ed.status->text;
        }
        // The design keeps its name as typed; the file has it repaired.
        EXPECT_EQ(ed.blueprint.name, c.name);
        PixelBlueprint expected = ed.blueprint;
        expected.name = c.listed;
        summary_of[data_dir("targets") / c.file] = summary(expected);
        cells_of[c.listed] = i + 1;
    }
    // Each file as another program reads it: UTF-8 with its name line.
    std::vector<fs::path> files;
    std::string summaries;
    for (const auto& [path, s] : summary_of) {
        files.push_back(path);
        summaries += s;
    }
    EXPECT_EQ(read_back(files), summaries);
    // Every name is listed once, with the design last saved under it.
    std::map<std::string, std::size_t> listed;
    for (const PixelBlueprint& bp : ed.saved_blueprints) {
        EXPECT_FALSE(listed.contains(bp.name)) << bp.name;
        listed[bp.name] = static_cast<std::size_t>(std::count_if(
            bp.cells.begin(), bp.cells.end(), [](MaterialId m) { return m.is_valid(); }));
    }
    EXPECT_EQ(listed, cells_of);

    // A file that does not read (a damaged save, perhaps) is never replaced.
    put_file("targets", "Plate.qbp", "QUILM_BP_V1\nname=Plate\nsi");
    ed.blueprint = PixelBlueprint::new_empty("Plate", 8, 8);
    ed.save_now(T0);
    EXPECT_EQ(ed.status->text,
              "Saved Plate_2.qbp (Plate.qbp does not read as a blueprint and was left as it is, so "
              "this one was saved as Plate_2.qbp)");
    std::ifstream in(data_dir("targets") / "Plate.qbp", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "QUILM_BP_V1\nname=Plate\nsi");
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
