// The editor's readouts and whole-design transforms on a design whose cell
// list is shorter or longer than its grid, as one handed over in code may
// be: each answers exactly as for the whole grid with the missing cells
// empty and the extra entries left out, and none reads past the list.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/cad_tools.hpp"
#include "editor/editor_readouts.hpp"
#include "editor/editor_transforms.hpp"
#include "scene/blueprint.hpp"

namespace quilm {
namespace {

MaterialId M(std::uint8_t id) {
    return MaterialId{id};
}

// A charge in a steel case, off centre so that crop and centre move it.
PixelBlueprint design() {
    // The grid has 600 entries, and cell (x, y) is entry y * 30 + x, which decides what each cut
    // below removes.
    PixelBlueprint bp = PixelBlueprint::new_empty("cut", 30, 20);
    for (int y = 3; y <= 14; ++y)
        for (int x = 2; x <= 17; ++x) bp.set(x, y, M(mat::RHA));
    // Set after the steel, so these 49 cells replace the middle of the block and leave steel on
    // all four sides.
    for (int y = 6; y <= 12; ++y)
        for (int x = 5; x <= 11; ++x) bp.set(x, y, M(mat::COMPB));
    // A lone cell below the case stretches the filled rows to 3 through 16. It is entry 489, so a
    // cut after row 9 removes it and changes the bounds that cropping and centring work from.
    bp.set(9, 16, M(mat::CU));
    return bp;
}

// Four characters per pixel, appended by count, so a channel of zero does not end the string
// early.
std::string image_text(const std::vector<Rgba8>& px) {
    std::string out;
    for (const Rgba8& p : px) out += {char(p.r), char(p.g), char(p.b), char(p.a)};
    return out;
}

// Each operation is reduced to a string, so one loop can compare them all whatever type they
// return.
struct Reader {
    const char* what;
    std::function<std::string(const PixelBlueprint&)> read;
};

TEST(EditorShortCellList, ReadoutsAndTransformsSeeTheWholeGridWithTheMissingCellsEmpty) {
    const auto text_of = [](const std::optional<PixelBlueprint>& bp) {
        return bp ? bp->serialize_text() : std::string("none");
    };
    const Reader readers[] = {
        {"design stats",
         [](const PixelBlueprint& bp) { return stats_text(design_stats(bp, 0.35f)); }},
        {"Gurney estimate",
         [](const PixelBlueprint& bp) {
             const auto g = gurney_estimate(bp, 0.35f);
             return g ? gurney_text(*g) : std::string("none");
         }},
        {"info bar over every cell",
         [](const PixelBlueprint& bp) {
             std::string out = info_bar_text(bp, std::nullopt, 0.35f);
             for (int y = 0; y < static_cast<int>(bp.height); ++y)
                 for (int x = 0; x < static_cast<int>(bp.width); ++x)
                     out += info_bar_text(bp, GridCell{x, y}, 0.35f);
             return out;
         }},
        {"canvas image", [](const PixelBlueprint& bp) { return image_text(blueprint_image(bp)); }},
        {"flipped across",
         [](PixelBlueprint bp) {
             // The flips work in place, so these readers take the design by value and leave the
             // caller's list as it was cut for the next reader.
             flip_horizontal(bp);
             return bp.serialize_text();
         }},
        {"flipped up and down",
         [](PixelBlueprint bp) {
             flip_vertical(bp);
             return bp.serialize_text();
         }},
        {"rotated",
         [](const PixelBlueprint& bp) { return rotated_clockwise(bp).serialize_text(); }},
        {"resized",
         [&](const PixelBlueprint& bp) { return resized_centred(bp, 36, 18).serialize_text(); }},
        {"cropped", [&](const PixelBlueprint& bp) { return text_of(cropped(bp)); }},
        {"centred", [&](const PixelBlueprint& bp) { return text_of(centred(bp)); }},
        {"flood-filled from an empty cell and from the case",
         [](PixelBlueprint bp) {
             // Copied before the first fill, so both fills start from the same design. The
             // returned flags go into the text too, and must agree like the cells do.
             PixelBlueprint other = bp;
             const bool a = flood_fill(bp, 25, 18, M(mat::AL));
             const bool b = flood_fill(other, 2, 3, M(mat::CU));
             return std::to_string(a) + bp.serialize_text() + std::to_string(b) +
                    other.serialize_text();
         }},
    };
    const PixelBlueprint full = design();
    const std::size_t w = full.width;
    struct Cut {
        const char* what;
        std::size_t keep;
    };
    // With w = 30 these keep 300, 157, 0 and 625 entries. The second ends inside row 5 after
    // column 6, and the last has 25 more than the grid's 600.
    const Cut cuts[] = {
        {"rows 0 to 9", 10 * w},
        {"in the middle of row 5", 5 * w + 7},
        {"an empty list", 0},
        {"entries past the grid", 20 * w + 25},
    };
    for (const Cut& cut : cuts) {
        PixelBlueprint listed = full;
        // The copper is used only where the list grows, so the surplus entries would change a
        // figure if they were counted.
        listed.cells.resize(cut.keep, M(mat::CU));
        // Asks for the spare capacity to be given up, since the old cells could otherwise still
        // lie behind the end and be read unnoticed.
        listed.cells.shrink_to_fit();
        PixelBlueprint whole = full;
        // Does nothing for the list that is too long, where the expected answer is that of the
        // full design.
        for (std::size_t i = cut.keep; i < whole.cells.size(); ++i)
            whole.cells[i] = blueprint_cell_empty;
        for (const Reader& r : readers)
            EXPECT_EQ(r.read(listed), r.read(whole)) << r.what << ", cut " << cut.what;
    }
}

}  // namespace
}  // namespace quilm
