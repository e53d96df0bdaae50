// Code lookup and category labels of the material library.
#include "sim/materials.hpp"

namespace quilm {

// Maps a category to its heading and a code string to its table index, giving an empty label or
// NONE when nothing matches.
std::string_view category_label(MaterialCategory c) {
    switch (c) {
        case MaterialCategory::Metals: return "Metals";
        case MaterialCategory::CeramicsRock: return "Ceramics & Rock";
        case MaterialCategory::PolymersNera: return "Polymers & NERA";
        case MaterialCategory::ExplosivesFuzes: return "Explosives & Fuzes";
        case MaterialCategory::GravitySpace: return "Gravity & Space";
    }
    // Reached only by a value outside the five enumerators, such as a cast 5.
    return "";
}

MaterialId MaterialId::from_code(std::string_view code) {
    // A material absent from the display order cannot be found here, even if its row exists.
    for (std::uint8_t id : MATERIAL_DISPLAY_ORDER) {
        if (MATERIALS[id].code == code) return MaterialId{id};
    }
    return MaterialId{};
}

}  // namespace quilm
