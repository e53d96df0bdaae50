// The five built-in target structures, drawn without mirror images: their
// layers are sloped, so they are not symmetric. Later strokes overwrite
// earlier ones, which is how a thicker layer covers the edge of the one in
// front of it.
#include "common/invariant.hpp"
#include "scene/builtin_designs.hpp"
#include "scene/design_strokes.hpp"

namespace quilm {

namespace {

using namespace mat;
using design_strokes::Pen;

PixelBlueprint kontakt5_era() {
    auto bp = PixelBlueprint::new_empty("Kontakt-5 ERA Hull", 128, 128);
    Pen p{bp, SymmetryMode::None};
    // Three reactive bricks, each 6 columns and 32 rows below the last.
    for (std::int32_t b = 0; b < 3; ++b) {
        // The last brick, b = 2, is moved by 12 columns and 64 rows, so its front plate runs from
        // (34, 82) to (50, 108).
        const std::int32_t dx = 6 * b, dy = 32 * b;
        // The three layers start four columns apart and are drawn from the face inward, so the
        // inner one wins wherever strokes overlap.
        p.line(22 + dx, 18 + dy, 38 + dx, 44 + dy, 2, HHA);
        p.line(26 + dx, 18 + dy, 42 + dx, 44 + dy, 2, C4);
        p.line(30 + dx, 18 + dy, 46 + dx, 44 + dy, 1, MILD);
    }
    // Composite glacis.
    p.line(44, 10, 72, 118, 3, RHA);
    // Each glacis layer shifts 28 columns over the same 108 rows, which keeps the five parallel.
    // Changing one end point alone would open a gap or pinch a neighbour.
    p.line(51, 10, 79, 118, 4, TEX);
    p.line(59, 10, 87, 118, 3, SIC);
    p.line(66, 10, 94, 118, 4, RHA);
    p.line(73, 10, 101, 118, 2, KEV);
    return bp;
}

PixelBlueprint chobham_nera() {
    auto bp = PixelBlueprint::new_empty("Chobham NERA Cheek", 136, 128);
    Pen p{bp, SymmetryMode::None};
    p.line(20, 12, 38, 116, 3, HHA);
    // Two non-explosive reactive sandwiches, 20 columns apart.
    for (std::int32_t dx : {0, 20}) {
        // For dx = 20 the layers start at columns 56, 59 and 62. The rubber goes between the two
        // plate strokes in drawing order, so it may cover the edge of the front plate and is
        // itself covered by the rear one.
        p.line(36 + dx, 14, 54 + dx, 114, 1, HHA);
        p.line(39 + dx, 14, 57 + dx, 114, 2, RUB);
        p.line(42 + dx, 14, 60 + dx, 114, 1, MILD);
    }
    p.line(80, 12, 98, 116, 5, B4C);
    p.line(90, 12, 108, 116, 4, RHA);
    p.line(98, 12, 116, 116, 2, KEV);
    return bp;
}

PixelBlueprint tank_hull_ammo_rack() {
    auto bp = PixelBlueprint::new_empty("Tank Hull + Ammo Rack", 142, 120);
    Pen p{bp, SymmetryMode::None};
    // The two sloped front plates share the point (24, 58) and end where the roof and floor fills
    // begin, at columns 48 and 44.
    p.line(24, 58, 48, 16, 2, RHA);
    p.line(24, 58, 44, 104, 2, RHA);
    // Rows 20..100 fit exactly between the roof's last row, 19, and the floor's first, 101.
    p.fill(120, 128, 20, 100, RHA);
    p.fill(48, 128, 13, 19, RHA);
    p.fill(44, 128, 101, 108, RHA);
    // Three stowed cartridges, 15 rows apart.
    for (std::int32_t dy : {0, 15, 30}) {
        p.fill(76, 104, 44 + dy, 53 + dy, COMPB);
        // The frame lies one cell outside the charge, so it overwrites none of it. The next
        // cartridge's frame starts at row 58, leaving rows 55..57 clear.
        p.frame(75, 105, 43 + dy, 54 + dy, CU);
        // Drawn last, so it replaces part of the frame's left column, 75, and of the first charge
        // column, 76.
        p.fill(74, 76, 46 + dy, 51 + dy, MILD);
    }
    p.fill(60, 63, 34, 86, AL);
    return bp;
}

PixelBlueprint vision_block() {
    auto bp = PixelBlueprint::new_empty("Armored Vision Block", 110, 120);
    Pen p{bp, SymmetryMode::None};
    // Glass panes are 10 columns wide and rubber layers 4, laid edge to edge on a pitch of 14
    // columns. Moving one pane means moving all that follow.
    p.fill(26, 35, 16, 104, GLASS);
    p.fill(36, 39, 16, 104, RUB);
    p.fill(40, 49, 16, 104, GLASS);
    p.fill(50, 53, 16, 104, RUB);
    p.fill(54, 63, 16, 104, GLASS);
    p.fill(64, 67, 16, 104, RUB);
    p.fill(68, 77, 16, 104, GLASS);
    // The two steel bars touch the stack at rows 15 and 105 without overlapping it, so their order
    // does not matter.
    p.fill(22, 86, 11, 15, RHA);
    p.fill(22, 86, 105, 109, RHA);
    return bp;
}

PixelBlueprint concrete_bunker() {
    auto bp = PixelBlueprint::new_empty("Reinforced Concrete Bunker", 120, 128);
    Pen p{bp, SymmetryMode::None};
    p.fill(28, 92, 10, 118, CONC);
    // The bars must follow the concrete, which would hide them. Their end points lie four cells
    // inside its edges.
    for (std::int32_t x : {38, 60, 82}) p.line(x, 14, x, 114, 1, MILD);
    for (std::int32_t y : {26, 48, 70, 92}) p.line(32, y, 88, y, 1, MILD);
    return bp;
}

}  // namespace

PixelBlueprint BuiltinTargetBp::build(Design design) {
    switch (design) {
        case Kontakt5Era:
            return kontakt5_era();
        case ChobhamNera:
            return chobham_nera();
        case TankHullAmmoRack:
            return tank_hull_ammo_rack();
        case VisionBlock:
            return vision_block();
        case ConcreteBunker:
            return concrete_bunker();
    }
    // Each listed design returns from the switch, so only a number outside the enumerators gets
    // here.
    invariant_failed("built-in target design out of range", __FILE__, __LINE__);
}

// Returns views of string literals, so a caller may keep them without owning a copy.
std::string_view BuiltinTargetBp::label(Design design) {
    switch (design) {
        case Kontakt5Era:
            return "Kontakt-5 ERA + Composite Glacis";
        case ChobhamNera:
            return "Chobham NERA + Ceramic Turret Cheek";
        case TankHullAmmoRack:
            return "Tank Hull Cutaway + Ammo Rack";
        case VisionBlock:
            return "Multi-Layer Ballistic Glass + Ceramic";
        case ConcreteBunker:
            return "Reinforced Concrete + Rebar Bunker";
    }
    invariant_failed("built-in target design out of range", __FILE__, __LINE__);
}

}  // namespace quilm
