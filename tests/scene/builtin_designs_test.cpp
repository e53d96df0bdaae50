// The built-in designs: per-material cell counts and occupied boxes, a few
// rows and columns read cell by cell where overlapping strokes decide the
// outcome, mirror symmetry of the warheads, and that every build is fresh,
// identical and survives the text format.
#include "scene/builtin_designs.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace quilm {
namespace {

using Counts = std::map<std::string, int>;

// A material with no cells gets no entry, so comparing this map with an expected one fails on a
// stray material as well as on a wrong number.
Counts material_counts(const PixelBlueprint& bp) {
    Counts out;
    // The empty test comes before the table lookup, so the empty value never serves as an index
    // into MATERIALS.
    for (MaterialId c : bp.cells)
        if (c != blueprint_cell_empty) ++out[std::string(MATERIALS[c.value].code)];
    return out;
}

int total(const Counts& c) {
    int n = 0;
    for (const auto& [code, k] : c) n += k;
    return n;
}

// The runs of equal cells along a row or a column, e.g. "FUZE 6, MILD 8-9";
// empty runs are left out.
std::string runs(const PixelBlueprint& bp, bool along_row, int fixed) {
    std::string out;
    const int n = static_cast<int>(along_row ? bp.width : bp.height);
    int i = 0;
    while (i < n) {
        // For a row `fixed` is the y and i runs over x; for a column the roles swap.
        const MaterialId m = along_row ? bp.get(i, fixed) : bp.get(fixed, i);
        // j ends as the last cell of the run, inclusive, and j + 1 is checked against n before it
        // is read. With MILD in 8 and 9 and COMPB from 10, i = 8 stops at j = 9, giving "MILD
        // 8-9".
        int j = i;
        while (j + 1 < n && (along_row ? bp.get(j + 1, fixed) : bp.get(fixed, j + 1)) == m) ++j;
        if (m != blueprint_cell_empty) {
            // The separator depends on what has been written, not on i, so empty cells at the
            // start leave no leading comma.
            if (!out.empty()) out += ", ";
            out += std::string(MATERIALS[m.value].code) + " " + std::to_string(i);
            if (j > i) out += "-" + std::to_string(j);
        }
        // Empty runs are stepped over here too, so a gap splits one material into two entries, as
        // in "HHA 25-31, HHA 43-44". Since j is at least i, the loop always advances.
        i = j + 1;
    }
    return out;
}
std::string row(const PixelBlueprint& bp, int y) {
    return runs(bp, true, y);
}
std::string column(const PixelBlueprint& bp, int x) {
    return runs(bp, false, x);
}

// One expected design, filled by position. The bounds read as first x, first y, last x, last y,
// all inclusive.
struct Expect {
    const char* name;
    const char* label;
    std::size_t width, height;
    Counts counts;
    CellBounds bounds;
};

TEST(BuiltinProjectileBp, CountsAndBounds) {
    using B = BuiltinProjectileBp;
    const std::vector<Expect> want = {
        {"PG-7 HEAT Warhead",
         "HEAT Shaped-Charge (PG-7)",
         92,
         67,
         {{"COMPB", 1081}, {"FUZE", 257}, {"MILD", 234}, {"CU", 130}, {"AL", 95}},
         {1, 12, 85, 54}},
        {"PG-7VR Tandem HEAT",
         "Tandem HEAT Anti-ERA",
         108,
         57,
         {{"COMPB", 759}, {"FUZE", 292}, {"MILD", 266}, {"CU", 167}, {"DFUZE", 12}},
         {7, 12, 103, 44}},
        {"EFP Self-Forging Dish",
         "EFP Self-Forging Dish Liner",
         92,
         51,
         {{"COMPB", 602}, {"FUZE", 225}, {"RHA", 224}, {"CU", 100}},
         {8, 11, 88, 39}},
        {"M829 Tungsten APFSDS",
         "APFSDS Tungsten Long-Rod",
         96,
         36,
         {{"WHA", 578}, {"AL", 88}},
         {3, 6, 93, 29}},
        {"M829A3 Depleted U APFSDS",
         "APFSDS Depleted Uranium",
         96,
         36,
         {{"DU", 562}, {"AL", 64}, {"TI", 28}},
         {3, 6, 92, 29}},
        {"88mm PzGr.39 APHE",
         "APHE Armor-Piercing HE (88mm)",
         72,
         40,
         {{"TNT", 352}, {"RHA", 350}, {"HHA", 158}, {"AL", 92}, {"DFUZE", 72}, {"CU", 20}},
         {10, 9, 67, 30}},
        {"120mm HESH Squash-Head",
         "HESH Squash-Head (120mm)",
         68,
         42,
         {{"C4", 748}, {"CU", 334}, {"DFUZE", 98}, {"MILD", 82}},
         {9, 8, 62, 33}},
        {"155mm Octol HE-Frag Shell",
         "155mm Octol HE-Frag Shell",
         78,
         45,
         {{"OCTOL", 1141}, {"MILD", 215}, {"HHA", 196}, {"FUZE", 35}, {"CU", 20}},
         {8, 7, 73, 37}},
    };
    // Each total is the sum of its row's counts, e.g. 1081 + 257 + 234 + 130 + 95 = 1797, so a
    // changed design needs both updated. The size check below covers only `want`; a new design
    // needs an entry here as well.
    const int totals[] = {1797, 1496, 1151, 666, 654, 1044, 1262, 1607};
    ASSERT_EQ(B::ALL.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        // `want` and `totals` are matched to designs by position alone, so each enumerator's value
        // must equal its place in ALL.
        ASSERT_EQ(static_cast<std::size_t>(B::ALL[i]), i);
        const PixelBlueprint bp = B::build(B::ALL[i]);
        const Expect& e = want[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(bp.name, e.name);
        EXPECT_EQ(B::label(B::ALL[i]), e.label);
        EXPECT_EQ(bp.width, e.width);
        EXPECT_EQ(bp.height, e.height);
        EXPECT_EQ(material_counts(bp), e.counts);
        EXPECT_EQ(total(material_counts(bp)), totals[i]);
        EXPECT_EQ(bp.occupied_bounds(), e.bounds);

        // Mirror-symmetric about the horizontal centre line.
        for (int y = 0; y < static_cast<int>(bp.height); ++y)
            for (int x = 0; x < static_cast<int>(bp.width); ++x)
                ASSERT_EQ(bp.get(x, y), bp.get(x, static_cast<int>(bp.height) - 1 - y))
                    << x << "," << y;

        EXPECT_EQ(B::build(B::ALL[i]), bp);
        EXPECT_EQ(PixelBlueprint::deserialize_text(bp.serialize_text()), bp);
    }
}

// Counts and bounds stay the same when two cells swap materials inside a shape; these readings pin
// where each material ends up.
TEST(BuiltinProjectileBp, OverlappingStrokesResolveInOrder) {
    const auto heat = BuiltinProjectileBp::build(BuiltinProjectileBp::Pg7Heat);
    // The column is its own mirror image about row 33, the middle of 67 rows: 12 pairs with 54,
    // and FUZE 32-34 straddles the centre.
    EXPECT_EQ(column(heat, 8), "FUZE 12, MILD 13-31, FUZE 32-34, MILD 35-53, FUZE 54");
    EXPECT_EQ(row(heat, 28), "FUZE 6, MILD 8-9, COMPB 10-17, CU 18-22, FUZE 79-85");
    EXPECT_EQ(row(heat, 33), "AL 1-5, FUZE 6-10, COMPB 11-45");

    const auto rod = BuiltinProjectileBp::build(BuiltinProjectileBp::M829Tungsten);
    // An even height of 36 has no middle row. The centre line falls between 17 and 18, which
    // mirror each other, so both must read the same.
    for (int y : {17, 18}) EXPECT_EQ(row(rod, y), "WHA 10-82, AL 86-93") << y;

    const auto hesh = BuiltinProjectileBp::build(BuiltinProjectileBp::HeshSquashHead);
    EXPECT_EQ(row(hesh, 8), "C4 10-31, CU 32-42");
    // Row 33 mirrors row 8, as 42 - 1 - 8 = 33; they are the last and first occupied rows in the
    // bounds above.
    EXPECT_EQ(row(hesh, 33), row(hesh, 8));
    EXPECT_EQ(row(hesh, 20), "MILD 9, DFUZE 10-16, C4 17-59, CU 60-62");
}

// Unlike the projectiles, targets get no mirror check: rows 6 to 122 of 128, for instance, cannot
// mirror, since 6 + 122 is not 127.
TEST(BuiltinTargetBp, CountsAndBounds) {
    using B = BuiltinTargetBp;
    const std::vector<Expect> want = {
        {"Kontakt-5 ERA Hull",
         "Kontakt-5 ERA + Composite Glacis",
         128,
         128,
         {{"RHA", 1697},
          {"TEX", 1021},
          {"SIC", 676},
          {"KEV", 553},
          {"C4", 429},
          {"HHA", 348},
          {"MILD", 249}},
         {20, 6, 103, 122}},
        {"Chobham NERA Cheek",
         "Chobham NERA + Ceramic Turret Cheek",
         136,
         128,
         {{"B4C", 1225}, {"HHA", 1165}, {"RHA", 985}, {"RUB", 824}, {"MILD", 610}, {"KEV", 533}},
         {17, 7, 118, 121}},
        {"Tank Hull + Ammo Rack",
         "Tank Hull Cutaway + Ammo Rack",
         142,
         120,
         {{"RHA", 2405}, {"COMPB", 852}, {"CU", 228}, {"AL", 212}, {"MILD", 54}},
         {22, 13, 128, 108}},
        {"Armored Vision Block",
         "Multi-Layer Ballistic Glass + Ceramic",
         110,
         120,
         {{"GLASS", 3560}, {"RUB", 1068}, {"RHA", 650}},
         {22, 11, 86, 109}},
        {"Reinforced Concrete Bunker",
         "Reinforced Concrete + Rebar Bunker",
         120,
         128,
         {{"CONC", 5586}, {"MILD", 1499}},
         {28, 10, 92, 118}},
    };
    // The last total equals its whole bounding box, 65 columns by 109 rows = 7085, so the bunker
    // has no empty cell inside its bounds.
    const int totals[] = {4973, 5342, 3751, 5278, 7085};
    ASSERT_EQ(B::ALL.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(static_cast<std::size_t>(B::ALL[i]), i);
        const PixelBlueprint bp = B::build(B::ALL[i]);
        const Expect& e = want[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(bp.name, e.name);
        EXPECT_EQ(B::label(B::ALL[i]), e.label);
        EXPECT_EQ(bp.width, e.width);
        EXPECT_EQ(bp.height, e.height);
        EXPECT_EQ(material_counts(bp), e.counts);
        EXPECT_EQ(total(material_counts(bp)), totals[i]);
        EXPECT_EQ(bp.occupied_bounds(), e.bounds);
        EXPECT_EQ(B::build(B::ALL[i]), bp);
        EXPECT_EQ(PixelBlueprint::deserialize_text(bp.serialize_text()), bp);
    }
}

TEST(BuiltinTargetBp, OverlappingStrokesResolveInOrder) {
    using B = BuiltinTargetBp;
    EXPECT_EQ(row(B::build(B::Kontakt5Era), 20),
              "HHA 21-24, C4 25-29, MILD 30-32, RHA 44-49, TEX 50-58, SIC 59-64, RHA 65-73, "
              "KEV 74-78");
    EXPECT_EQ(row(B::build(B::ChobhamNera), 60),
              "HHA 25-31, HHA 43-44, RUB 45-48, MILD 49-51, HHA 63-64, RUB 65-68, MILD 69-71, "
              "B4C 83-93, RHA 94-102, KEV 104-108");
    const auto hull = B::build(B::TankHullAmmoRack);
    EXPECT_EQ(row(hull, 48), "RHA 28-32, AL 60-63, MILD 74-76, COMPB 77-104, CU 105, RHA 120-128");
    EXPECT_EQ(row(hull, 101), "RHA 41-128");
    const auto glass = B::build(B::VisionBlock);
    // These 89 rows hold all the glass and rubber: 40 x 89 = 3560 and 12 x 89 = 1068. The 650 RHA
    // cells therefore fill rows 11-15 and 105-109 across columns 22-86, 10 x 65.
    for (int y = 16; y <= 104; ++y)
        ASSERT_EQ(row(glass, y),
                  "GLASS 26-35, RUB 36-39, GLASS 40-49, RUB 50-53, GLASS 54-63, RUB 64-67, "
                  "GLASS 68-77")
            << y;
    const auto bunker = B::build(B::ConcreteBunker);
    // Row 26 runs along a horizontal band of MILD, while row 60 below crosses three upright ones,
    // 22 columns apart.
    EXPECT_EQ(row(bunker, 26), "CONC 28-30, MILD 31-89, CONC 90-92");
    EXPECT_EQ(row(bunker, 60),
              "CONC 28-36, MILD 37-39, CONC 40-58, MILD 59-61, CONC 62-80, MILD 81-83, CONC 84-92");
}

// EXPECT_DEATH runs the call in a child process and matches "design" against its error output, so
// the failure message must keep that word.
TEST(BuiltinDesigns, NumbersPastTheListEndTheProgram) {
    // 8 and 5 are the first values past the two lists; when a design is added they become valid
    // and must move up.
    EXPECT_DEATH(BuiltinProjectileBp::build(BuiltinProjectileBp::Design{8}), "design");
    EXPECT_DEATH(BuiltinProjectileBp::label(BuiltinProjectileBp::Design{255}), "design");
    EXPECT_DEATH(BuiltinTargetBp::build(BuiltinTargetBp::Design{5}), "design");
    EXPECT_DEATH(BuiltinTargetBp::label(BuiltinTargetBp::Design{5}), "design");
}

}  // namespace
}  // namespace quilm
