// The eight built-in warhead and penetrator designs. Every stroke is drawn
// mirrored top to bottom, so a design is symmetric about its axis of flight
// by construction; strokes later in a design overwrite earlier ones, which is
// how cavities are cut out of charges and liners laid into them.
#include "common/invariant.hpp"
#include "scene/builtin_designs.hpp"
#include "scene/design_strokes.hpp"

namespace quilm {

namespace {

using namespace mat;
using design_strokes::EMPTY;
using design_strokes::Pen;

// Only the upper walls are listed; the mirror supplies the lower ones. In 67 rows, row 13 comes
// back as row 53.
PixelBlueprint pg7_heat() {
    auto bp = PixelBlueprint::new_empty("PG-7 HEAT Warhead", 92, 67);
    Pen p{bp, SymmetryMode::TopBottom};
    p.fill(10, 48, 15, 51, COMPB);
    // The cut must follow the charge, or the fill would close it again, and come before the liner,
    // or it would erase the copper. Column 34 is halfway, where 2.5 rounds to a half-height of 3.
    p.wedge(19, 49, 28, 0, 5, EMPTY);
    p.line(8, 13, 49, 13, 0, MILD);
    p.line(8, 14, 49, 14, 0, MILD);
    p.line(8, 13, 8, 31, 0, MILD);
    p.line(9, 14, 9, 31, 0, MILD);
    p.fill(1, 5, 30, 36, AL);
    p.line(48, 24, 19, 28, 0, CU);
    p.line(48, 32, 19, 28, 0, CU);
    p.line(47, 24, 18, 28, 0, CU);
    p.line(47, 32, 18, 28, 0, CU);
    p.line(49, 14, 79, 25, 0, AL);
    p.line(50, 12, 79, 24, 0, FUZE);
    p.line(6, 12, 50, 12, 0, FUZE);
    p.line(6, 12, 6, 33, 0, FUZE);
    p.fill(79, 85, 25, 28, FUZE);
    // The rear walls stop at row 31 and their mirror starts at row 35, so this block closes the
    // three rows between and overwrites the first charge column there.
    p.fill(6, 10, 32, 34, FUZE);
    return bp;
}

PixelBlueprint pg7vr_tandem() {
    auto bp = PixelBlueprint::new_empty("PG-7VR Tandem HEAT", 108, 57);
    Pen p{bp, SymmetryMode::TopBottom};
    // Main charge.
    p.fill(12, 46, 15, 41, COMPB);
    p.wedge(19, 47, 23, 0, 4, EMPTY);
    p.line(46, 20, 19, 24, 0, CU);
    p.line(46, 28, 19, 24, 0, CU);
    p.line(45, 20, 18, 24, 0, CU);
    p.line(45, 28, 18, 24, 0, CU);
    p.line(9, 13, 62, 13, 0, MILD);
    p.line(9, 14, 62, 14, 0, MILD);
    p.line(9, 13, 9, 26, 0, MILD);
    // In 57 rows this wall mirrors to rows 29..42, which leaves row 28, the axis, open.
    p.line(62, 14, 62, 27, 0, MILD);
    p.fill(10, 13, 27, 29, DFUZE);
    p.line(7, 12, 66, 12, 0, FUZE);
    p.line(7, 12, 7, 28, 0, FUZE);
    p.fill(7, 9, 27, 29, FUZE);
    // Precursor charge.
    p.fill(68, 84, 21, 35, COMPB);
    // The cut runs one column past the charge, which ends at column 84. Its half-height is 0 up to
    // column 75, 1 up to column 81 and 2 from there on.
    p.wedge(72, 85, 25, 0, 2, EMPTY);
    p.line(84, 24, 72, 26, 0, CU);
    p.line(84, 28, 72, 26, 0, CU);
    p.line(83, 24, 71, 26, 0, CU);
    p.line(83, 28, 71, 26, 0, CU);
    p.line(66, 12, 98, 23, 0, FUZE);
    p.line(65, 12, 65, 28, 0, FUZE);
    p.fill(65, 67, 27, 29, FUZE);
    p.fill(98, 103, 23, 25, FUZE);
    return bp;
}

PixelBlueprint efp_dish() {
    auto bp = PixelBlueprint::new_empty("EFP Self-Forging Dish", 92, 51);
    Pen p{bp, SymmetryMode::TopBottom};
    p.fill(10, 45, 12, 38, RHA);
    // Laid over the steel block, the charge leaves steel two rows thick above and below and four
    // columns thick behind, with an open front at column 45.
    p.fill(14, 45, 14, 36, COMPB);
    p.wedge(39, 46, 19, 0, 5, EMPTY);
    p.line(45, 15, 39, 20, 1, CU);
    p.line(45, 25, 39, 20, 1, CU);
    p.line(44, 15, 38, 20, 1, CU);
    p.line(44, 25, 38, 20, 1, CU);
    p.line(46, 11, 84, 23, 0, FUZE);
    p.line(8, 11, 46, 11, 0, FUZE);
    p.line(8, 11, 8, 25, 0, FUZE);
    // Drawn late so that it pierces the rear steel, columns 10..13, and reaches the first charge
    // column, 14.
    p.fill(8, 14, 24, 26, FUZE);
    p.fill(83, 88, 23, 27, FUZE);
    return bp;
}

PixelBlueprint m829_tungsten() {
    auto bp = PixelBlueprint::new_empty("M829 Tungsten APFSDS", 96, 36);
    Pen p{bp, SymmetryMode::TopBottom};
    // The fin comes before the rod, so the rod covers its root. With 36 rows the axis falls
    // between rows 17 and 18.
    p.line(4, 7, 16, 15, 1, AL);
    p.fill(10, 76, 14, 21, WHA);
    p.wedge(76, 88, 16, 1, 0, WHA);
    // Overwrites the last three wedge columns, 86..88, so the tip changes material there.
    p.fill(86, 89, 16, 19, AL);
    p.fill(90, 93, 17, 18, AL);
    return bp;
}

PixelBlueprint m829a3_depleted_u() {
    auto bp = PixelBlueprint::new_empty("M829A3 Depleted U APFSDS", 96, 36);
    Pen p{bp, SymmetryMode::TopBottom};
    p.line(4, 7, 16, 15, 1, AL);
    p.fill(10, 74, 14, 21, DU);
    p.wedge(74, 86, 16, 1, 0, DU);
    // The titanium starts two columns before the uranium wedge ends and is drawn last, so it takes
    // columns 84..86.
    p.wedge(84, 92, 17, 1, 0, TI);
    return bp;
}

PixelBlueprint pzgr39_aphe() {
    auto bp = PixelBlueprint::new_empty("88mm PzGr.39 APHE", 72, 40);
    Pen p{bp, SymmetryMode::TopBottom};
    p.fill(10, 46, 9, 30, RHA);
    p.wedge(46, 60, 15, 5, 0, HHA);
    p.wedge(56, 67, 17, 3, 0, AL);
    p.fill(14, 18, 9, 10, CU);
    // Filling the solid body leaves walls of four rows above and below, five columns behind and
    // six in front.
    p.fill(15, 40, 13, 26, TNT);
    // Drawn after the filler so that it passes through the rear wall and into the first filler
    // column, 15.
    p.fill(10, 15, 14, 25, DFUZE);
    return bp;
}

PixelBlueprint hesh_squash_head() {
    auto bp = PixelBlueprint::new_empty("120mm HESH Squash-Head", 68, 42);
    Pen p{bp, SymmetryMode::TopBottom};
    p.ellipse(12, 9, 62, 33, true, 1, C4);
    p.fill(10, 38, 9, 33, C4);
    // The unfilled ellipse uses the same box as the filled one and must follow both charge
    // strokes, or they would paint over the copper.
    p.ellipse(12, 9, 62, 33, false, 2, CU);
    p.line(9, 9, 38, 9, 0, MILD);
    p.line(9, 9, 9, 21, 0, MILD);
    p.fill(10, 16, 14, 27, DFUZE);
    return bp;
}

PixelBlueprint octol_he_frag() {
    auto bp = PixelBlueprint::new_empty("155mm Octol HE-Frag Shell", 78, 45);
    Pen p{bp, SymmetryMode::TopBottom};
    p.fill(11, 46, 10, 34, OCTOL);
    p.wedge(46, 69, 16, 6, 0, OCTOL);
    p.line(9, 8, 47, 8, 1, HHA);
    p.line(47, 8, 71, 22, 1, MILD);
    p.line(9, 8, 9, 22, 1, MILD);
    p.fill(67, 73, 20, 24, FUZE);
    // The band has to follow the casing line along row 8, which would otherwise cover it.
    p.fill(14, 18, 7, 8, CU);
    return bp;
}

}  // namespace

PixelBlueprint BuiltinProjectileBp::build(Design design) {
    switch (design) {
        case Pg7Heat:
            return pg7_heat();
        case Pg7vrTandem:
            return pg7vr_tandem();
        case EfpDish:
            return efp_dish();
        case M829Tungsten:
            return m829_tungsten();
        case M829a3DepletedU:
            return m829a3_depleted_u();
        case PzGr39Aphe:
            return pzgr39_aphe();
        case HeshSquashHead:
            return hesh_squash_head();
        case OctolHeFrag:
            return octol_he_frag();
    }
    // Reached only by a value outside the enumerators, such as a cast 8. Nothing is returned after
    // it, so the call must not come back.
    invariant_failed("built-in projectile design out of range", __FILE__, __LINE__);
}

// The views point at string literals, so they stay valid for the whole run. These menu texts are
// separate from the names stored in the grids.
std::string_view BuiltinProjectileBp::label(Design design) {
    switch (design) {
        case Pg7Heat:
            return "HEAT Shaped-Charge (PG-7)";
        case Pg7vrTandem:
            return "Tandem HEAT Anti-ERA";
        case EfpDish:
            return "EFP Self-Forging Dish Liner";
        case M829Tungsten:
            return "APFSDS Tungsten Long-Rod";
        case M829a3DepletedU:
            return "APFSDS Depleted Uranium";
        case PzGr39Aphe:
            return "APHE Armor-Piercing HE (88mm)";
        case HeshSquashHead:
            return "HESH Squash-Head (120mm)";
        case OctolHeFrag:
            return "155mm Octol HE-Frag Shell";
    }
    invariant_failed("built-in projectile design out of range", __FILE__, __LINE__);
}

}  // namespace quilm
