// The nineteen built-in scenarios. Each is a value of ScenarioPreset with a
// label, a description and a library category, and preset_to_scene builds
// its staging scene afresh on every call, so what the user edits afterwards
// never flows back into the preset.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "scene/scene.hpp"

namespace quilm {

struct ScenarioCategory {
    enum Value : std::uint8_t {
        All = 0,
        ArmorShapedCharges = 1,
        NavalBunkerStructural = 2,
        PlanetaryOrbital = 3,
    };
    Value value = All;

    constexpr ScenarioCategory() = default;
    constexpr ScenarioCategory(Value v) : value(v) {}
    friend constexpr bool operator==(ScenarioCategory, ScenarioCategory) = default;

    std::string_view label() const;
};

struct ScenarioPreset {
    enum Value : std::uint8_t {
        HeatVsRhaArmor = 0,
        ApfsdsVsKontakt5Era = 1,
        TandemHeatVsEra = 2,
        EfpVsSpacedArmor = 3,
        ApheTankAmmoRack = 4,
        HeshSquashSpall = 5,
        ApfsdsVsChobhamNera = 6,
        ApheVsConcreteBunker = 7,
        PlanetaryImpact = 8,
        IcyCometCollision = 9,
        HypervelocityWhipple = 10,
        LowSpeedPlasticRicochet = 11,
        RocheLimitRingFormation = 12,
        BinaryPlanetInspiral = 13,
        KineticRodBunkerBuster = 14,
        OceanMoonHyperImpact = 15,
        OctolFragDemolition = 16,
        GravitySlingshotOrbits = 17,
        EmptySpace = 18,
    };
    static constexpr std::size_t COUNT = 19;
    Value value = EmptySpace;

    constexpr ScenarioPreset() = default;
    constexpr ScenarioPreset(Value v) : value(v) {}
    friend constexpr bool operator==(ScenarioPreset, ScenarioPreset) = default;

    // Every preset in index order: the order of the library and the chooser.
    static const std::array<ScenarioPreset, COUNT> ALL;

    std::string_view label() const;
    std::string_view description() const;
    // What the scenario shows, for the side panel's brief and the library's
    // cards: one line of text the label wraps, the same as description().
    std::string_view brief() const;
    ScenarioCategory category() const;
    // The variant's own name, for debug output ("HeatVsRhaArmor").
    std::string_view debug_name() const;
};

inline constexpr std::array<ScenarioPreset, ScenarioPreset::COUNT> ScenarioPreset::ALL = [] {
    std::array<ScenarioPreset, ScenarioPreset::COUNT> all{};
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = ScenarioPreset(static_cast<ScenarioPreset::Value>(i));
    return all;
}();

// The staging scene of a preset: targets, projectiles and gravity.
SceneSpec preset_to_scene(ScenarioPreset preset);

}  // namespace quilm
