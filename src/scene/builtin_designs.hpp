// The ready-made warhead and target blueprints the program carries. They are
// drawn in code on every call rather than shipped as files, so they can never
// go missing or be edited on disk, and each caller owns a fresh copy it may
// change freely. Designs are numbered because the editors, presets and scene
// builders refer to them by position in their menus.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "scene/blueprint.hpp"

namespace quilm {

// Warheads and penetrators: nose toward +x, mirror-symmetric top to bottom.
struct BuiltinProjectileBp {
    enum Design : std::uint8_t {
        Pg7Heat = 0,  // the default design of a blueprint projectile without one
        Pg7vrTandem = 1,
        EfpDish = 2,
        M829Tungsten = 3,
        M829a3DepletedU = 4,
        PzGr39Aphe = 5,
        HeshSquashHead = 6,
        OctolHeFrag = 7,
    };
    static constexpr std::size_t COUNT = 8;
    // In number order, the order the editors list them.
    static constexpr std::array<Design, COUNT> ALL = {
        Pg7Heat,         Pg7vrTandem, EfpDish,        M829Tungsten,
        M829a3DepletedU, PzGr39Aphe,  HeshSquashHead, OctolHeFrag,
    };

    // A design number past the list is an invariant violation.
    static PixelBlueprint build(Design design);
    static std::string_view label(Design design);
};

// Target structures: the face toward the projectile on the left.
struct BuiltinTargetBp {
    enum Design : std::uint8_t {
        Kontakt5Era = 0,
        ChobhamNera = 1,
        TankHullAmmoRack = 2,
        VisionBlock = 3,
        ConcreteBunker = 4,
    };
    static constexpr std::size_t COUNT = 5;
    static constexpr std::array<Design, COUNT> ALL = {
        Kontakt5Era, ChobhamNera, TankHullAmmoRack, VisionBlock, ConcreteBunker,
    };

    static PixelBlueprint build(Design design);
    static std::string_view label(Design design);
};

}  // namespace quilm
