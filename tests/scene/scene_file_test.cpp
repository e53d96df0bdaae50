// Scene files: the file-name rule, names that share a file name or are not
// UTF-8 each saved to a file of their own (read back by an independent
// reader), the strict reader over a table of hand-made texts, and a
// save/list round trip of every target kind and projectile shape, all under
// a temporary HOME.
#include "scene/scene_file.hpp"
#include "temp_home.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace quilm {
namespace {

namespace fs = std::filesystem;

// Both helpers name the same "scenes" folder, so a file placed by hand lies exactly where the save
// and list calls of these tests look for it.
class SceneFolder : public testing::TempHome {
  protected:
    fs::path dir() const { return data_dir("scenes"); }
    // Writes the bytes as given, past the scene writer, so that a test can place texts the writer
    // would not produce, such as a cut-short header or a stray 0xFF byte.
    void put(const std::string& name, const std::string& bytes) const {
        put_file("scenes", name, bytes);
    }
};

// The four header lines must stand in this order and all be present. Cases append body lines
// directly, so the text has to end in a line break.
const std::string HEADER = "QUILM_SCENE_V1\nname=S\nself_gravity=false\ngrav_g=0.00007000\n";
// After the tag come seven fields: name, x, y, angle in degrees, vx, one more number, and the
// temperature in kelvin. The line is half a body: a KIND_ line must follow it directly.
const std::string TARGET = "TARGET|T|1.00000|2.00000|0.00000|0.000000|0.000000|293.000\n";
const std::string BOX = "KIND_BOX|4.00000|2.00000|RHA\n";
// After the tag come twelve fields: name, shape, x, y, speed, angle, material, core material,
// size_a, size_b, core fraction and temperature. The next line must say whether a drawing follows,
// as PROJ_NOBP or PROJ_BP.
const std::string PROJ =
    "PROJ|P|ROD|0.00000|0.00000|2.00000|0.00000|WHA|COMPB|5.00000|0.50000|0.45000|293.000\n";

// The grid is 8 by 9 rather than square, and the two marked cells differ in material and place,
// with (7, 8) in the last column and row. A reader that swaps the axes or stops one cell early
// therefore gives back a different drawing.
PixelBlueprint small_drawing(const char* name) {
    PixelBlueprint bp = PixelBlueprint::new_empty(name, 8, 9);
    bp.set(1, 2, MaterialId{mat::CU});
    bp.set(7, 8, MaterialId{mat::COMPB});
    return bp;
}

// Gives what follows the bar of a KIND_BP or PROJ_BP line: the number of lines the drawing takes,
// then those lines. The count is of line breaks, so it is right as long as the serialized text
// ends in one.
std::string embedded(const PixelBlueprint& bp) {
    const std::string text = bp.serialize_text();
    return std::to_string(std::count(text.begin(), text.end(), '\n')) + "\n" + text;
}

// Letters and digits of any script, '-' and '_' stay, and each other character becomes one '_'.
// "Steel Plate #1" has a blank and a '#' side by side, hence the double underscore in
// Steel_Plate__1. A stem of nothing but underscores, or an empty one, gives way to custom_scene.
TEST_F(SceneFolder, NamesMapToFileStems) {
    const struct {
        std::string name, file;
    } cases[] = {
        {"Steel Plate #1", "Steel_Plate__1.qsc"},
        {"-x-", "-x-.qsc"},
        {"_a_", "_a_.qsc"},
        {"   ", "custom_scene.qsc"},
        {"#!?.", "custom_scene.qsc"},
        {"___", "custom_scene.qsc"},
        {"", "custom_scene.qsc"},
        {"..", "custom_scene.qsc"},
        {"../up", "___up.qsc"},
        {"Panzerplatte Ü ß", "Panzerplatte_Ü_ß.qsc"},
        {"Броня 2", "Броня_2.qsc"},
        {"Πλάκα", "Πλάκα.qsc"},
        {"שריון", "שריון.qsc"},
        {"درع٣", "درع٣.qsc"},
        {"कवच", "कवच.qsc"},
        {"装甲板 かな カナ", "装甲板_かな_カナ.qsc"},
        {"장갑", "장갑.qsc"},
        {"x²", "x².qsc"},
        {"a😀b", "a_b.qsc"},  // one blank per character, not per byte
        {std::string("a\xff"
                     "b"),
         "a_b.qsc"},  // a stray byte is one character
        {"a\tb\nc", "a_b_c.qsc"},
    };
    for (const auto& c : cases) {
        // The rule is checked twice, once as a bare function and once through a real save, so that
        // the saved path cannot drift from what scene_file_name promises.
        EXPECT_EQ(scene_file_name(c.name), c.file) << c.name;
        // Into an empty folder, so no other scene holds the file.
        fs::remove_all(dir());
        const StoreResult r = save_scene_to_disk(c.name, SceneSpec{});
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.path, dir() / c.file);
    }
}

// The independent reader's summaries of files (for each its name, then
// the numbers of targets and projectiles), or its error output.
std::string read_back(const std::vector<fs::path>& files) {
    // The macro must expand to a string literal, since it is joined to its neighbours at compile
    // time.
    std::string cmd = "python3 " QUILM_TEST_SOURCE_DIR "/qsc_reader.py";
    // Single quotes keep the shell from splitting or expanding a path with unusual characters. A
    // path handed in here must not hold a single quote itself.
    for (const fs::path& f : files) cmd += " '" + f.string() + "'";
    // Error output joins the normal output, so a Python traceback shows up in the failed
    // comparison instead of being lost.
    cmd += " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return "cannot run the reader";
    std::string out;
    // A line longer than the buffer arrives in several pieces, which the loop simply joins again.
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    // pclose gives a wait status, not an exit code. A reader ended by a signal has no exit code,
    // so WIFEXITED is asked first; either kind of failure puts a prefix before the output, which
    // then cannot equal an expected summary.
    const int rc = ::pclose(p);
    return WIFEXITED(rc) && WEXITSTATUS(rc) == 0 ? out : "reader failed: " + out;
}

// The rows depend on their order: each save meets the files left by the rows before it. Moving or
// inserting a row changes the numbered file names and the target counts of later ones.
TEST_F(SceneFolder, NamesSharingAFileNameEachGetTheirOwnFile) {
    // Saved one after another into one folder. Each case's scene has as
    // many targets as its row number, so every file tells whose it is.
    const std::string R = "\uFFFD";  // what a byte that is not UTF-8 becomes
    const struct {
        std::string name;    // as typed
        std::string listed;  // as the list and the file's name line show it
        std::string file;
        // Empty means that no note is expected, except where the file name contains "_scene_":
        // there the note must still end up naming the file, but its full wording is not compared.
        std::string note;
    } cases[] = {
        {"\xFF\xFE", R + R, "custom_scene.qsc",
         "the name was not valid UTF-8 and was saved as \"" + R + R + "\""},
        {"!!!", "!!!", "custom_scene_2.qsc",
         "custom_scene.qsc holds another scene, \"" + R + R +
             "\", so this one was saved as custom_scene_2.qsc"},
        {".", ".", "custom_scene_3.qsc",
         "custom_scene.qsc holds another scene, \"" + R + R +
             "\", so this one was saved as custom_scene_3.qsc"},
        {"..", "..", "custom_scene_4.qsc", ""},
        {"", "", "custom_scene_5.qsc", ""},
        {"a b", "a b", "a_b.qsc", ""},
        {"a_b", "a_b", "a_b_2.qsc",
         "a_b.qsc holds another scene, \"a b\", so this one was saved as a_b_2.qsc"},
        {"Броня 2", "Броня 2", "Броня_2.qsc", ""},
        {"Броня_2", "Броня_2", "Броня_2_2.qsc",
         "Броня_2.qsc holds another scene, \"Броня 2\", so this one was saved as Броня_2_2.qsc"},
        // A stray byte among letters: repaired, and "ab\uFFFDc" is its
        // own name, so the file of "ab_c" is not its to take.
        {"ab_c", "ab_c", "ab_c.qsc", ""},
        {"ab\xC3"
         "c",
         "ab" + R + "c", "ab_c_2.qsc",
         "the name was not valid UTF-8 and was saved as \"ab" + R +
             "c\"; ab_c.qsc holds another scene, \"ab_c\", so this one was saved as ab_c_2.qsc"},
        // A line break in the name is a blank in the file, and the file
        // of "x y" holds that name already: it is the same scene's file.
        {"x\ny", "x y", "x_y.qsc", ""},
        {"x y", "x y", "x_y.qsc", ""},
    };
    // Keyed by the listed name, so a scene saved twice under one name keeps the later count.
    // "x\ny" is saved with 12 targets and then "x y" with 13, and 13 is what must be listed.
    std::map<std::string, std::size_t> targets_of;  // by listed name
    // The order of this map is also the order in which the files go to the reader, which is what
    // lets the joined summaries be compared as one string.
    std::map<fs::path, std::string> summary_of;     // what the reader must find
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i));
        SceneSpec scene;
        // The bound includes i, so row 0 gets one target and no scene is empty. A file overwritten
        // by another row is then noticed by its count.
        for (std::size_t k = 0; k <= i; ++k)
            scene.targets.push_back(TargetSpec{"T", target_kind::Box{1, 1, MaterialId{mat::RHA}}});
        const StoreResult r = save_scene_to_disk(c.name, scene);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.path, dir() / c.file);
        if (!c.note.empty()) {
            EXPECT_EQ(r.note, c.note);
        } else if (c.file.find("_scene_") != std::string::npos) {
            // These rows meet several files taken before theirs. For ".." the first three
            // custom_scene names are gone and it gets number 4; the test fixes the number but
            // leaves open which holder the note mentions.
            EXPECT_NE(r.note.find(" so this one was saved as " + c.file), std::string::npos)
                << r.note;
        } else {
            EXPECT_EQ(r.note, "");
        }
        // Assigning replaces an earlier summary for the same path. After the last two rows x_y.qsc
        // expects "x y" followed by "13 0", not the 12 targets of the first save.
        summary_of[r.path] = c.listed + "\n" + std::to_string(i + 1) + " 0\n";
        targets_of[c.listed] = i + 1;
    }
    // Each file as another program reads it: UTF-8 with its name line.
    std::vector<fs::path> files;
    std::string summaries;
    // Paths and expected text are collected in one pass, so the two cannot get out of step.
    for (const auto& [path, summary] : summary_of) {
        files.push_back(path);
        summaries += summary;
    }
    EXPECT_EQ(read_back(files), summaries);
    // Every name is listed once, with the scene last saved under it.
    const auto scenes = list_saved_scenes();
    std::map<std::string, std::size_t> listed;
    for (const auto& [name, scene] : scenes) {
        // Asked before the assignment below, because operator[] would quietly overwrite a repeated
        // name and hide the duplicate.
        EXPECT_FALSE(listed.contains(name)) << name;
        listed[name] = scene.targets.size();
    }
    EXPECT_EQ(listed, targets_of);
}

// A file under the wanted name that cannot be read as a scene might still matter to its owner, so
// saving must go on to the next number, leave the bytes untouched and say so in the note.
TEST_F(SceneFolder, AFileThatDoesNotReadIsLeftForTheNextNumber) {
    const struct {
        const char* what;
        std::string bytes;
    } damaged[] = {
        {"cut short", "QUILM_SCENE_V1\nname=Plate\nself_grav"},
        {"not UTF-8", "QUILM_SCENE_V1\nname=Plate\xFF\nself_gravity=false\ngrav_g=1.0\n"},
        {"not a scene at all", "my notes about the plate"},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.what);
        fs::remove_all(dir());
        // Put under exactly the name that saving "Plate" tries first; under another name the save
        // would not meet it.
        put("Plate.qsc", d.bytes);
        const StoreResult r = save_scene_to_disk("Plate", SceneSpec{});
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.path, dir() / "Plate_2.qsc");
        EXPECT_EQ(r.note,
                  "Plate.qsc does not read as a scene and was left as it is, so this one was "
                  "saved as Plate_2.qsc");
        std::ifstream in(dir() / "Plate.qsc", std::ios::binary);
        // Compared byte for byte in binary mode, since a save that rewrote or repaired the damaged
        // file would also count as losing it.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), d.bytes);
        // Saved again, the scene finds its own file and replaces it.
        SceneSpec one;
        one.targets.push_back(TargetSpec{"T", target_kind::Box{1, 1, MaterialId{mat::RHA}}});
        // Plate.qsc is still unreadable and is passed over again, but Plate_2.qsc reads as a scene
        // named Plate. It is replaced, so repeated saves do not climb to Plate_3.qsc.
        EXPECT_EQ(save_scene_to_disk("Plate", one).path, dir() / "Plate_2.qsc");
        const auto scenes = list_saved_scenes();
        // Two files lie in the folder, yet one scene is listed: the damaged file is skipped
        // without spoiling the list.
        ASSERT_EQ(scenes.size(), 1u);
        EXPECT_EQ(scenes[0].second, one);
    }
    // A folder where the file would be is passed over the same way.
    fs::remove_all(dir());
    // A path that exists but is no regular file has no scene text to read, so it must count as
    // taken rather than make the save fail.
    fs::create_directories(dir() / "Plate.qsc");
    EXPECT_EQ(save_scene_to_disk("Plate", SceneSpec{}).path, dir() / "Plate_2.qsc");
}

// Each row is a whole file text with the verdict the reader must give. The reader drops a text as
// a whole: one bad body line loses the header and the good bodies too, instead of yielding a
// partial scene.
TEST(SceneText, HandMadeTextsReadOrAreDropped) {
    using Check = std::function<void(const SceneSpec&)>;
    const struct {
        const char* what;
        std::string text;
        bool reads;
        // Empty for rows that must not read, since there is then no scene to look at.
        Check check;
    } cases[] = {
        {"bare header", HEADER, true,
         [](const SceneSpec& s) {
             EXPECT_FALSE(s.self_gravity);
             // Exact equality is meant: the written 0.00007000 must turn into the same float as
             // the literal, not merely a close one.
             EXPECT_EQ(s.grav_g, 7.0e-5f);
             EXPECT_TRUE(s.targets.empty() && s.projectiles.empty());
         }},
        {"empty text", "", false, {}},
        {"three header lines", "QUILM_SCENE_V1\nname=S\nself_gravity=false\n", false, {}},
        {"blanks around the magic", " \tQUILM_SCENE_V1  \nname=S\nself_gravity=true\ngrav_g=1\n",
         true, [](const SceneSpec& s) { EXPECT_TRUE(s.self_gravity); }},
        {"lower-case magic", "quilm_scene_v1\nname=S\nself_gravity=false\ngrav_g=1\n", false, {}},
        {"name line with a leading blank",
         "QUILM_SCENE_V1\n name=S\nself_gravity=false\ngrav_g=1\n",
         false,
         {}},
        {"True", "QUILM_SCENE_V1\nname=S\nself_gravity=True\ngrav_g=1\n", false, {}},
        {"bool with a blank", "QUILM_SCENE_V1\nname=S\nself_gravity=true \ngrav_g=1\n", false, {}},
        {"CRLF throughout",
         "QUILM_SCENE_V1\r\nname=S\r\nself_gravity=false\r\ngrav_g=0.5\r\n" +
             TARGET.substr(0, TARGET.size() - 1) + "\r\n" + BOX.substr(0, BOX.size() - 1) + "\r\n",
         true, [](const SceneSpec& s) { EXPECT_EQ(s.targets.size(), 1u); }},
        {"empty, blank and comment lines between bodies",
         HEADER + "\n  \n# comment\n" + TARGET + BOX + "\n" + PROJ + "PROJ_NOBP\n\n", true,
         [](const SceneSpec& s) {
             // Empty, blank and comment lines are skipped where a new body may start. They are not
             // skipped inside a body, as the row with an empty line before KIND shows.
             EXPECT_EQ(s.targets.size(), 1u);
             EXPECT_EQ(s.projectiles.size(), 1u);
         }},
        {"indented body lines", HEADER + "  " + TARGET + "\t" + BOX, true,
         [](const SceneSpec& s) { EXPECT_EQ(s.targets.size(), 1u); }},
        {"empty line before KIND", HEADER + TARGET + "\n" + BOX, false, {}},
        {"TARGET as last line", HEADER + TARGET, false, {}},
        {"TARGET with 6 fields", HEADER + "TARGET|T|1|2|0|0|0\n" + BOX, false, {}},
        {"TARGET with 8 fields", HEADER + "TARGET|T|1|2|0|0|0|293|extra\n" + BOX, true,
         [](const SceneSpec& s) { EXPECT_EQ(s.targets.at(0).temperature_k, 293.0f); }},
        {"TARGET with a spaced number", HEADER + "TARGET|T| 1|2|0|0|0|293\n" + BOX, false, {}},
        {"name keeps inner blanks", HEADER + "TARGET|  A  B |1|2|0|0|0|293\n" + BOX, true,
         [](const SceneSpec& s) { EXPECT_EQ(s.targets.at(0).name, "  A  B "); }},
        {"box with two fields", HEADER + TARGET + "KIND_BOX|4|2\n", false, {}},
        {"box with an extra field", HEADER + TARGET + "KIND_BOX|4|2|RHA|x\n", true,
         [](const SceneSpec& s) {
             // Fields past the needed ones are ignored, so the trailing x changes nothing, while a
             // missing field drops the file.
             EXPECT_EQ(s.targets.at(0).kind,
                       TargetKind(target_kind::Box{4, 2, MaterialId{mat::RHA}}));
         }},
        {"lower-case material", HEADER + TARGET + "KIND_BOX|4|2|rha\n", false, {}},
        {"unknown kind", HEADER + TARGET + "KIND_CONE|4|2|RHA\n", false, {}},
        {"ellipse, ring, wedge",
         HEADER + TARGET + "KIND_ELLIPSE|3|1|AL\n" + TARGET + "KIND_RING|5|1|CU\n" + TARGET +
             "KIND_WEDGE|6|2|TI\n",
         true,
         [](const SceneSpec& s) {
             // Stops here on a wrong count, because the lines below index without a bounds check.
             ASSERT_EQ(s.targets.size(), 3u);
             EXPECT_EQ(s.targets[0].kind,
                       TargetKind(target_kind::Ellipse{3, 1, MaterialId{mat::AL}}));
             EXPECT_EQ(s.targets[1].kind, TargetKind(target_kind::Ring{5, 1, MaterialId{mat::CU}}));
             EXPECT_EQ(s.targets[2].kind,
                       TargetKind(target_kind::Wedge{6, 2, MaterialId{mat::TI}}));
         }},
        {"composite without layers", HEADER + TARGET + "KIND_COMP|5.00000|\n", true,
         [](const SceneSpec& s) {
             // The second bar must be there even without layers. An empty part after it means an
             // empty list, whereas a trailing comma after a layer means an unreadable empty item.
             EXPECT_EQ(s.targets.at(0).kind, TargetKind(target_kind::Composite{{}, 5.0f}));
         }},
        {"composite with layers", HEADER + TARGET + "KIND_COMP|5|1.5:RHA,0.25:B4C\n", true,
         [](const SceneSpec& s) {
             // Layer items keep their order from the text. Both 1.5 and 0.25 are exact in binary,
             // so plain equality works.
             const target_kind::Composite want{
                 {{1.5f, MaterialId{mat::RHA}}, {0.25f, MaterialId{mat::B4C}}}, 5.0f};
             EXPECT_EQ(s.targets.at(0).kind, TargetKind(want));
         }},
        {"composite without its second bar", HEADER + TARGET + "KIND_COMP|5.00000\n", false, {}},
        {"composite with a trailing comma", HEADER + TARGET + "KIND_COMP|5|1:RHA,\n", false, {}},
        {"composite item without colon", HEADER + TARGET + "KIND_COMP|5|1\n", false, {}},
        {"composite code with a second colon",
         HEADER + TARGET + "KIND_COMP|5|1:RHA:x\n",
         false,
         {}},
        {"planet without shells", HEADER + TARGET + "KIND_PLANET|\n", true,
         [](const SceneSpec& s) {
             EXPECT_EQ(s.targets.at(0).kind, TargetKind(target_kind::Planet{}));
         }},
        {"planet shells, extra parts ignored",
         HEADER + TARGET + "KIND_PLANET|2:FENI:900.5,3:ROCK:300:x\n", true,
         [](const SceneSpec& s) {
             // The order differs between text and struct: "2:FENI:900.5" has the material in the
             // middle, while the initializer puts it last. The fourth part of the second shell, x,
             // is ignored.
             const target_kind::Planet want{
                 {{2, 900.5f, MaterialId{mat::FENI}}, {3, 300, MaterialId{mat::ROCK}}}};
             EXPECT_EQ(s.targets.at(0).kind, TargetKind(want));
         }},
        {"planet shell with two parts", HEADER + TARGET + "KIND_PLANET|2:FENI\n", false, {}},
        {"planet with a trailing comma", HEADER + TARGET + "KIND_PLANET|2:FENI:900,\n", false, {}},
        {"drawn target", HEADER + TARGET + "KIND_BP|" + embedded(small_drawing("D")), true,
         [](const SceneSpec& s) {
             // Compares the whole drawing with a freshly made one, so the line count, the embedded
             // text and the blueprint reader all have to agree.
             EXPECT_EQ(s.targets.at(0).kind,
                       TargetKind(target_kind::Blueprint{small_drawing("D")}));
         }},
        {"drawn target count past the end",
         HEADER + TARGET + "KIND_BP|13\n" + small_drawing("D").serialize_text(),
         false,
         {}},
        {"drawn target count near 2^64",
         HEADER + TARGET + "KIND_BP|18446744073709551615\nQUILM_BP_V1\n",
         false,
         {}},
        {"drawn target count past 2^64",
         HEADER + TARGET + "KIND_BP|18446744073709551616\n",
         false,
         {}},
        {"drawn target signed count", HEADER + TARGET + "KIND_BP|-1\n", false, {}},
        {"drawn target that is no blueprint",
         HEADER + TARGET + "KIND_BP|1\nnot a blueprint\n",
         false,
         {}},
        {"projectile", HEADER + PROJ + "PROJ_NOBP\n", true,
         [](const SceneSpec& s) {
             // One field is picked from several parts of the line: the shape from the second, the
             // material from the seventh and size_a from the ninth. A shift by one field would
             // show in at least one of them.
             const ProjectileSpec& p = s.projectiles.at(0);
             EXPECT_EQ(p.shape, ProjectileShape::Rod);
             EXPECT_EQ(p.material, MaterialId{mat::WHA});
             EXPECT_EQ(p.size_a, 5.0f);
             EXPECT_FALSE(p.blueprint.has_value());
         }},
        {"PROJ as last line", HEADER + PROJ, false, {}},
        // Taking the TARGET line as "no drawing" would silently lose a body.
        {"PROJ followed by a TARGET line", HEADER + PROJ + TARGET + BOX, false, {}},
        {"PROJ followed by junk", HEADER + PROJ + "whatever\n", false, {}},
        {"PROJ followed by an empty line", HEADER + PROJ + "\nPROJ_NOBP\n", false, {}},
        {"indented PROJ_NOBP", HEADER + PROJ + "  PROJ_NOBP \n", true,
         [](const SceneSpec& s) { EXPECT_EQ(s.projectiles.size(), 1u); }},
        {"PROJ with 11 fields",
         HEADER + "PROJ|P|ROD|0|0|2|0|WHA|COMPB|5|0.5|0.45\nPROJ_NOBP\n",
         false,
         {}},
        {"lower-case shape",
         HEADER + "PROJ|P|rod|0|0|2|0|WHA|COMPB|5|0.5|0.45|293\nPROJ_NOBP\n",
         false,
         {}},
        {"bad core material",
         HEADER + "PROJ|P|ROD|0|0|2|0|WHA|COMP|5|0.5|0.45|293\nPROJ_NOBP\n",
         false,
         {}},
        {"projectile with a drawing", HEADER + PROJ + "PROJ_BP|" + embedded(small_drawing("W")),
         true,
         [](const SceneSpec& s) { EXPECT_EQ(s.projectiles.at(0).blueprint, small_drawing("W")); }},
        {"PROJ_BP without count", HEADER + PROJ + "PROJ_BP|\n", false, {}},
        {"PROJ_BP count past the end",
         HEADER + PROJ + "PROJ_BP|99999999999\nQUILM_BP_V1\n",
         false,
         {}},
        {"PROJ_BP without bar", HEADER + PROJ + "PROJ_BP\n", false, {}},
        {"non-finite target position", HEADER + "TARGET|T|nan|2|0|0|0|293\n" + BOX, false, {}},
        {"non-finite box size", HEADER + TARGET + "KIND_BOX|inf|2|RHA\n", false, {}},
        {"overflowing layer", HEADER + TARGET + "KIND_COMP|5|1e99:RHA\n", false, {}},
        {"non-finite shell temperature",
         HEADER + TARGET + "KIND_PLANET|2:FENI:-infinity\n",
         false,
         {}},
        {"non-finite projectile speed",
         HEADER + "PROJ|P|ROD|0|0|NaN|0|WHA|COMPB|5|0.5|0.45|293\nPROJ_NOBP\n",
         false,
         {}},
        {"bodies interleaved", HEADER + PROJ + "PROJ_NOBP\n" + TARGET + BOX + PROJ + "PROJ_NOBP\n",
         true,
         [](const SceneSpec& s) {
             // Targets and projectiles go into two lists, so mixing them in the file is allowed.
             // How the two sorts were interleaved is not kept in the scene.
             EXPECT_EQ(s.targets.size(), 1u);
             EXPECT_EQ(s.projectiles.size(), 2u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The result is an optional pair of the scene's name and the scene itself, which is why
        // the check below gets the second member.
        const auto read = read_scene_text(c.text);
        // A wrong verdict ends the whole test, so later rows are not tried until this one agrees;
        // the trace above names the row.
        ASSERT_EQ(read.has_value(), c.reads);
        if (read && c.check) c.check(read->second);
    }
}

// The numbers are tried through the grav_g line. A number is an optional sign, digits with an
// optional point and at least one digit beside it, then an optional exponent that has digits of
// its own. Blanks, digit separators, decimal commas and hexadecimal do not read.
TEST(SceneText, NumbersFollowOneGrammar) {
    // Only finite numbers read: a magnitude past the float range is as
    // unreadable as the words for infinity and NaN, one below its smallest
    // step is zero.
    const struct {
        const char* text;
        // Both long spellings around 3.4028234e38 give the largest finite float and so still read,
        // while 3.5e38 lies beyond it and drops the file.
        std::optional<float> value;  // nothing: the file is dropped
    } cases[] = {
        {"0.00007000", 7.0e-5f},
        {"1", 1.0f},
        {"+.5", 0.5f},
        {"-2.", -2.0f},
        {"1e-5", 1e-5f},
        {"2.5E+3", 2500.0f},
        {"-1e-99999999999999999999", -0.0f},
        {"1e-99", 0.0f},
        {"3.4028234e38", 3.4028234e38f},
        {"-340282346638528859811704183484516925440", -3.4028234e38f},
        {"INF", {}},
        {"-Infinity", {}},
        {"iNfInItY", {}},
        {"inf", {}},
        {"nan", {}},
        {"NaN", {}},
        {"-nan", {}},
        {"1e99", {}},
        {"-1e39", {}},
        {"3.5e38", {}},
        {"1e99999999999999999999", {}},
        {"", {}},
        {" 1", {}},
        {"1 ", {}},
        {"1,5", {}},
        {"1_000", {}},
        {".", {}},
        {"-", {}},
        {"1e", {}},
        {"e5", {}},
        {"0x10", {}},
        {"nan(1)", {}},
        {"infin", {}},
        {"++1", {}},
        {"1.2.3", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto read = read_scene_text(
            std::string("QUILM_SCENE_V1\nname=S\nself_gravity=false\ngrav_g=") + c.text + "\n");
        ASSERT_EQ(read.has_value(), c.value.has_value());
        if (read) {
            // Negative zero equals zero under ==, so the row with the huge negative exponent shows
            // that the value vanishes, not that its sign is kept.
            EXPECT_EQ(read->second.grav_g, *c.value);
        }
    }
}

// Gives a drawing of magic, name and size lines with no cell rows, which is why the count is 3. A
// few dozen bytes thus ask for side times side cells, and the bound has to act on the claimed size
// rather than the length of the text.
std::string drawing_header(std::size_t side) {
    return "KIND_BP|3\nQUILM_BP_V1\nname=\nsize=" + std::to_string(side) + "x" +
           std::to_string(side) + "\n";
}

TEST(SceneText, DrawingsTogetherClaimNoMoreCellsThanAWorldHolds) {
    // Three header lines claim a whole grid; the scene's drawings together
    // are held to the particle count of the largest world. 39 full grids
    // (3,993,600 cells) and a small one fit, a 40th full grid does not;
    // sizes past the grid count as the clamped grid they make.
    constexpr std::size_t FULL = PixelBlueprint::MAX_SIDE * PixelBlueprint::MAX_SIDE;
    // With 320 cells a side a full grid is 102,400 cells, so the limit must be at least 3,993,664
    // and below 4,096,000. If either constant moves out of that range the build stops, instead of
    // the test passing without reaching the edge.
    static_assert(39 * FULL + 64 <= MAX_SCENE_DRAWING_CELLS && 40 * FULL > MAX_SCENE_DRAWING_CELLS);
    std::string fits = HEADER;
    for (int i = 0; i < 39; ++i) fits += TARGET + drawing_header(320);
    fits += TARGET + drawing_header(4);  // clamped to 8 x 8
    const auto read = read_scene_text(fits);
    ASSERT_TRUE(read.has_value());
    // All 40 drawings count, the 39 full ones and the small one, so the text reaches the bound
    // from below without any body being dropped.
    EXPECT_EQ(read->second.targets.size(), 40u);

    // One more full grid brings the sum to 4,096,064 cells, past the limit, though no single
    // drawing is larger than allowed.
    EXPECT_FALSE(read_scene_text(fits + TARGET + drawing_header(320)).has_value());
    EXPECT_FALSE(read_scene_text(fits + TARGET + drawing_header(100000)).has_value());
    // Projectile drawings count towards the same bound.
    const std::string proj_drawing = PROJ + "PROJ_BP|3\nQUILM_BP_V1\nname=\nsize=320x320\n";
    // Added to the same nearly full text: a separate sum for projectiles would stand at just
    // 102,400 cells and let this one through.
    EXPECT_FALSE(read_scene_text(fits + proj_drawing).has_value());
}

// A scene holding every target kind and every projectile shape, with values
// that the written decimals round, and the scene the file must give back.
struct RoundTrip {
    // Keeping the expected scene beside the saved one lets the test compare with plain equality,
    // with no tolerance that could hide a lost digit.
    SceneSpec saved, expected;
};

RoundTrip every_kind_and_shape() {
    using namespace target_kind;
    RoundTrip rt;
    SceneSpec& s = rt.saved;
    s.self_gravity = true;
    // With eight decimals 3.3e-9 is written as 0.00000000, so zero is expected back.
    s.grav_g = 3.3e-9f;  // below the last written decimal
    // Positions matter: the expected scene is patched below through indexes 6 and 8, and std::get
    // throws if another kind stands there. Composite and Planet come both filled and empty,
    // because an empty list is written differently.
    const TargetKind kinds[] = {
        Box{4, 2, MaterialId{mat::RHA}},
        Ellipse{3.25f, 1.5f, MaterialId{mat::AL}},
        Ring{5, 0.75f, MaterialId{mat::CU}},
        Wedge{6, 2.5f, MaterialId{mat::TI}},
        Composite{{{1.5f, MaterialId{mat::HHA}}, {0.25f, MaterialId{mat::B4C}}}, 8},
        Composite{{}, 5},
        Planet{{{20, 1234.567f, MaterialId{mat::FENI}}, {12.5f, 300, MaterialId{mat::ROCK}}}},
        Planet{},
        Blueprint{small_drawing("Drawn|plate\r")},
    };
    for (const TargetKind& k : kinds) {
        TargetSpec t;
        // The size is read before the push, so names and x positions count from 0. Multiples of
        // 1.25 are exact in binary and fit five decimals, so they return unchanged.
        t.name = "tgt " + std::to_string(s.targets.size());
        t.kind = k;
        t.x = 1.25f * static_cast<float>(s.targets.size());
        t.y = -2.5f;
        t.angle_deg = 30;
        t.vx = 0.125f;
        t.temperature_k = 300.5f;
        s.targets.push_back(t);
    }
    // The bar separates fields and the line breaks separate lines, so in a name they would split
    // the TARGET line. Each is written as a blank.
    s.targets[0].name = "A|B\nC\rD";
    // These three show different precisions: x has five decimals and becomes 1.23457, vx has six
    // and becomes 0.123457, the temperature has three. 293.15 fits into three, so it needs no
    // patch in the expected scene.
    s.targets[1].x = 1.234567f;
    s.targets[1].vx = 0.1234567f;
    s.targets[1].temperature_k = 293.15f;
    s.targets[2].x = 1.0e7f;
    // Running to COUNT brings a newly added shape into the test by itself. The cast relies on the
    // shape values being numbered from 0 without gaps.
    for (std::size_t i = 0; i < ProjectileShape::COUNT; ++i) {
        ProjectileSpec p;
        p.name = "proj " + std::to_string(i);
        p.shape = ProjectileShape(static_cast<ProjectileShape::Value>(i));
        p.x = -10;
        p.y = 0.5f * static_cast<float>(i);
        p.speed_kms = 2.5f;
        p.angle_deg = -45;
        p.material = MaterialId{mat::DU};
        p.core_material = MaterialId{mat::C4};
        p.size_a = 6;
        p.size_b = 0.75f;
        p.core_fraction = 0.5f;
        p.temperature_k = 293;
        s.projectiles.push_back(p);
    }
    // Two different shapes carry a drawing and the others do not, so both PROJ_BP and PROJ_NOBP
    // are written, next to each other in one file. Index 5 needs at least six shapes.
    s.projectiles[0].blueprint = small_drawing("Warhead");
    s.projectiles[5].blueprint = small_drawing("Rod that carries a drawing");
    // Close to the largest float: in fixed point it takes 39 digits before the point, which a
    // short output buffer could not hold.
    s.projectiles[1].speed_kms = 3.4e38f;
    s.projectiles[2].core_fraction = 0.123456f;
    s.projectiles[3].name = "bar|name";

    // Copied after every saved value is set, so the lines below list just the differences that
    // writing makes. A change to the saved scene further down would be missing here.
    rt.expected = s;
    SceneSpec& e = rt.expected;
    e.grav_g = 0;
    e.targets[0].name = "A B C D";
    e.targets[1].x = 1.23457f;
    e.targets[1].vx = 0.123457f;
    // Shell temperatures have two decimals, one fewer than a target's own temperature: 1234.567
    // becomes 1234.57.
    std::get<Planet>(e.targets[6].kind).shells[0].temperature_k = 1234.57f;
    // The bar survives here, unlike in a target's name, because a drawing's name has a line of its
    // own with no fields to separate. The carriage return would still break that line and becomes
    // a blank.
    std::get<Blueprint>(e.targets[8].kind).blueprint.name = "Drawn|plate ";
    e.projectiles[2].core_fraction = 0.12346f;
    e.projectiles[3].name = "bar name";
    return rt;
}

TEST_F(SceneFolder, SavedScenesListBackEqualUpToTheWrittenRounding) {
    const RoundTrip rt = every_kind_and_shape();
    // The line break in the name takes two forms: an underscore in the file name and a blank in
    // the name line, which is what the list shows.
    const StoreResult r = save_scene_to_disk("Every kind\nand shape", rt.saved);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.path.filename(), "Every_kind_and_shape.qsc");

    const auto scenes = list_saved_scenes();
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0].first, "Every kind and shape");
    const SceneSpec& got = scenes[0].second;
    ASSERT_EQ(got.targets.size(), rt.expected.targets.size());
    // Comparing body by body first makes a failure name its index; the comparison of whole scenes
    // after it also covers the gravity settings.
    for (std::size_t i = 0; i < got.targets.size(); ++i)
        EXPECT_EQ(got.targets[i], rt.expected.targets[i]) << i;
    ASSERT_EQ(got.projectiles.size(), rt.expected.projectiles.size());
    for (std::size_t i = 0; i < got.projectiles.size(); ++i)
        EXPECT_EQ(got.projectiles[i], rt.expected.projectiles[i]) << i;
    EXPECT_EQ(got, rt.expected);

    // Fixed point, never an exponent, with the exact decimals of each field.
    const std::string text = write_scene_text("n", rt.saved).text;
    EXPECT_NE(text.find("\ngrav_g=0.00000000\n"), std::string::npos);
    // Reading back alone would accept any spelling of the same number. Searching the text pins the
    // decimals of each field, which other programs reading the file see.
    EXPECT_NE(text.find("TARGET|tgt 1|1.23457|-2.50000|30.00000|0.123457|0.000000|293.150\n"),
              std::string::npos);
    EXPECT_NE(text.find("KIND_PLANET|20.00000:FENI:1234.57,12.50000:ROCK:300.00\n"),
              std::string::npos);
    EXPECT_NE(text.find("KIND_COMP|5.00000|\n"), std::string::npos);
    // The exact decimal value of the float nearest 3.4e38, followed by the usual five decimals. No
    // digits are cut and no exponent appears.
    EXPECT_NE(text.find("|ASTEROID|-10.00000|0.50000|339999995214436424907732413799364296704.00000|"
                        "-45.00000|DU|C4|"),
              std::string::npos);
    // A value of ten million is where a shortest-form writer might switch to an exponent; fixed
    // point must not.
    EXPECT_NE(text.find("TARGET|tgt 2|10000000.00000|"), std::string::npos);
}

// The files are written out of name order, so a sorted result cannot come from the order of
// writing. Of the six, c.qsc does not read and f.txt has the wrong extension, which leaves four.
TEST_F(SceneFolder, ListingIsSortedStableAndSkipsBrokenFiles) {
    const std::string good = "QUILM_SCENE_V1\nname=Beta\nself_gravity=false\ngrav_g=1\n";
    put("b.qsc", good);
    put("a.qsc", "QUILM_SCENE_V1\nname=Alpha\nself_gravity=false\ngrav_g=1\n");
    put("c.qsc", good + "TARGET|T|1|2|0|0|0|293\n");                    // no KIND line
    put("d.qsc", good + "TARGET|T|1|2|0|0|0|293\nKIND_BOX|1|1|RHA\n");  // same name as b
    // An empty name is a valid name: the file is listed, and it sorts before all others.
    put("e.qsc", "QUILM_SCENE_V1\nname=\nself_gravity=false\ngrav_g=1\n");
    put("f.txt", "QUILM_SCENE_V1\nname=Other\nself_gravity=false\ngrav_g=1\n");

    const auto scenes = list_saved_scenes();
    ASSERT_EQ(scenes.size(), 4u);
    EXPECT_EQ(scenes[0].first, "");
    EXPECT_EQ(scenes[1].first, "Alpha");
    EXPECT_EQ(scenes[2].first, "Beta");
    EXPECT_EQ(scenes[3].first, "Beta");
    // The two Betas keep the order in which the directory lists them.
    bool box_first = false;
    for (const std::string& t : list_text_items("scenes", "qsc")) {
        if (t.starts_with(good)) {
            box_first = t.size() > good.size();
            break;
        }
    }
    EXPECT_EQ(scenes[2].second.targets.size(), box_first ? 1u : 0u);
}

// The writer holds to the reader's rules. A scene the reader would drop is refused at save time
// with a message, so the user does not end up with a file that silently goes missing from the
// list.
TEST_F(SceneFolder, ScenesThatCouldNotBeReadBackAreNotSaved) {
    constexpr float NAN_F = std::numeric_limits<float>::quiet_NaN();
    constexpr float INF = std::numeric_limits<float>::infinity();
    SceneSpec no_code;
    // The sizes are fine and the material is a default-made one, so the refusal can come from
    // nothing but the material.
    no_code.targets.push_back(TargetSpec{"T", target_kind::Box{1, 1, MaterialId{}}});
    SceneSpec no_shape;
    no_shape.projectiles.emplace_back();
    // The cast makes a shape value that no normal construction in these tests produces, to see
    // that the writer refuses it rather than writing some text for it.
    no_shape.projectiles[0].shape = ProjectileShape(static_cast<ProjectileShape::Value>(9));
    SceneSpec nan_x;
    // The line break in the name is there for the message: it is shown as a backslash and n, which
    // keeps the error on one line and the name recognizable.
    nan_x.targets.push_back(TargetSpec{"Plate\n1", target_kind::Box{1, 1, MaterialId{mat::RHA}}});
    nan_x.targets[0].x = NAN_F;
    SceneSpec inf_speed;
    inf_speed.projectiles.emplace_back();
    inf_speed.projectiles[0].name = "Dart";
    inf_speed.projectiles[0].speed_kms = INF;
    SceneSpec inf_layer;
    inf_layer.targets.push_back(
        TargetSpec{"Stack", target_kind::Composite{{{INF, MaterialId{mat::RHA}}}, 5}});
    SceneSpec nan_shell;
    nan_shell.targets.push_back(
        TargetSpec{"World", target_kind::Planet{{{10, NAN_F, MaterialId{mat::ROCK}}}}});
    SceneSpec nan_g;
    // This value belongs to the scene itself and not to a body, so the message has no target or
    // projectile to name.
    nan_g.grav_g = NAN_F;
    const struct {
        const SceneSpec* scene;
        const char* error;  // empty: any text
    } cases[] = {
        {&no_code, ""},
        {&no_shape, ""},
        {&nan_x, "target \"Plate\\n1\" holds a value that is not a finite number"},
        {&inf_speed, "projectile \"Dart\" holds a value that is not a finite number"},
        {&inf_layer, "target \"Stack\" holds a value that is not a finite number"},
        {&nan_shell, "target \"World\" holds a value that is not a finite number"},
        {&nan_g, "the scene holds a value that is not a finite number"},
    };
    for (const auto& c : cases) {
        const StoreResult r = save_scene_to_disk("broken", *c.scene);
        EXPECT_FALSE(r.ok());
        EXPECT_FALSE(r.error.empty());
        // An empty C string starts with its terminating zero, so this skips the wording check for
        // rows that accept any message.
        if (*c.error) {
            EXPECT_EQ(r.error, c.error);
        }
    }
    // Every row used the same name, so one look after the loop shows that none of the refused
    // saves left a file behind, not even an empty one.
    EXPECT_FALSE(fs::exists(dir() / "broken.qsc"));
}

TEST_F(SceneFolder, SaveReplacesAndReportsTheDiskError) {
    SceneSpec one;
    one.targets.push_back(TargetSpec{"T", target_kind::Box{1, 1, MaterialId{mat::RHA}}});
    ASSERT_TRUE(save_scene_to_disk("Same", one).ok());
    // The second scene is smaller than the first. If the old file were written over in place
    // without being cut, the old target would still be read back below.
    ASSERT_TRUE(save_scene_to_disk("Same", SceneSpec{}).ok());
    const auto scenes = list_saved_scenes();
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0].second, SceneSpec{});

    // HOME is about to point at a regular file, so no data folder can be made beneath it. This
    // fails for any user, whereas removing write permission would not stop root.
    const fs::path file = home_ / "plain";
    // The unnamed stream is closed at the end of this statement, so the file is there before the
    // save runs.
    std::ofstream(file) << "x";
    ::setenv("HOME", file.c_str(), 1);
    const StoreResult r = save_scene_to_disk("Same", one);
    // The system's own text and error number must reach the caller unchanged; 20 is ENOTDIR on
    // Linux, so the expected string is tied to that platform.
    EXPECT_EQ(r.error, "Not a directory (os error 20)");
}

}  // namespace
}  // namespace quilm
