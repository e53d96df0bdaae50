// The material library: code lookup, the derived sets other code relies on,
// the derived quantities.
#include "sim/materials.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace quilm {
namespace {

// Checks the material table and the functions derived from it, with the row index serving as the
// material id throughout. The helper runs a predicate over ids 0 to MATERIAL_COUNT - 1 and
// collects the codes of the matching rows, so expected sets are written as names and hold whatever
// the row order. The tests only read the table and share no other state, so they can run in any
// order.
std::set<std::string> codes_where(bool (*pred)(int)) {
    std::set<std::string> out;
    for (int id = 0; id < MATERIAL_COUNT; ++id)
        if (pred(id)) out.insert(std::string(MATERIALS[id].code));
    return out;
}

TEST(Materials, FromCodeIsExact) {
    struct Case {
        const char* code;
        int id;
    };
    // The whole string must match, case included: a prefix or a padded code gives 255, just as an
    // unknown one does.
    for (Case c : {Case{"RHA", 1}, {"REPL", 33}, {"UHMWPE", 29}, {"WHA", 0}, {"rha", 255},
                   {"RHA ", 255}, {" RHA", 255}, {"", 255}, {"RH", 255}, {"XYZ", 255}}) {
        EXPECT_EQ(MaterialId::from_code(c.code).value, c.id) << '"' << c.code << '"';
    }
    EXPECT_TRUE(MaterialId::from_code("nope").is_none());
    // The round trip also keeps codes unique: of two rows sharing a code, at least one would get
    // the other's id back.
    for (int id = 0; id < MATERIAL_COUNT; ++id)
        EXPECT_EQ(MaterialId::from_code(MATERIALS[id].code).value, id) << MATERIALS[id].code;
}

TEST(Materials, DisplayOrderIsAPermutationGroupedByCategory) {
    std::set<int> seen(MATERIAL_DISPLAY_ORDER.begin(), MATERIAL_DISPLAY_ORDER.end());
    EXPECT_EQ(seen.size(), 34u);
    // The ids are unsigned, so 34 distinct values with a largest of 33 can only be 0 to 33, with
    // none missing.
    EXPECT_EQ(*seen.rbegin(), 33);
    int last = 0;
    for (std::uint8_t id : MATERIAL_DISPLAY_ORDER) {
        const int c = static_cast<int>(MATERIALS[id].category);
        // Category numbers may never fall along the order, which keeps each category in one
        // unbroken run.
        EXPECT_GE(c, last) << MATERIALS[id].code;
        last = c;
    }
    EXPECT_EQ(category_label(MaterialCategory::CeramicsRock), "Ceramics & Rock");
    EXPECT_EQ(category_label(MaterialCategory::GravitySpace), "Gravity & Space");
}

TEST(Materials, DerivedSets) {
    using S = std::set<std::string>;
    EXPECT_EQ(codes_where([](int id) { return MATERIALS[id].category == MaterialCategory::Metals; }),
              (S{"WHA", "RHA", "CU", "AL", "DU", "HHA", "MILD", "TI", "PB", "AU", "MG"}));
    EXPECT_EQ(codes_where([](int id) { return MATERIALS[id].detonable; }),
              (S{"COMPB", "C4", "TNT", "FUZE", "DFUZE", "OCTOL"}));
    EXPECT_EQ(codes_where([](int id) { return is_ductile(MATERIALS[id]); }),
              (S{"WHA", "RHA", "CU", "AL", "KEV", "FENI", "DU", "MILD", "TI", "PB", "RUB", "TEX",
                 "C4", "DFUZE", "H2O", "AU", "MG", "UHMWPE", "ATTR", "REPL"}));
    EXPECT_EQ(codes_where([](int id) { return is_gravity_source(id); }), (S{"ATTR", "REPL"}));
    // The comparison is exact, so a material that is no gravity source must return 1.0f itself,
    // not a value near it.
    EXPECT_EQ(codes_where([](int id) { return gravity_factor(id) != 1.0f; }), (S{"ATTR", "REPL"}));
}

TEST(Materials, DerivedQuantities) {
    const MaterialProps& water = MATERIALS[mat::H2O];
    EXPECT_FLOAT_EQ(bulk_modulus(water), 0.021904f);
    EXPECT_NEAR(poisson_ratio(water), 0.3326f, 1e-4f);
    // The three water figures agree through nu = (3K - 2G) / (2(3K + G)): 0.049202 / 0.147934 =
    // 0.3326.
    EXPECT_NEAR(shear_modulus(water), 0.008255f, 1e-6f);
    EXPECT_EQ(poisson_ratio(MATERIALS[mat::B4C]), 0.14f);
    EXPECT_EQ(poisson_ratio(MATERIALS[mat::UHMWPE]), 0.14f);
    EXPECT_NEAR(poisson_ratio(MATERIALS[mat::PB]), 0.444f, 1e-3f);
    float largest = 0;
    for (const MaterialProps& m : MATERIALS) largest = std::max(largest, poisson_ratio(m));
    EXPECT_LT(largest, 0.485f);  // no row reaches the upper clamp
    EXPECT_EQ(gravity_factor(mat::ATTR), 3.5f);
    EXPECT_EQ(gravity_factor(mat::REPL), -3.5f);
    const JwlParams none = jwl_params(mat::UHMWPE), outside = jwl_params(mat::WHA);
    // Bytes are compared, not values, so even 0.0f against -0.0f in one field would fail.
    EXPECT_EQ(std::memcmp(&none, &outside, sizeof none), 0);
    EXPECT_EQ(jwl_params(mat::OCTOL).a, 18.2f);
    EXPECT_EQ(jc_thermal_m(mat::WC), 1.15f);
    EXPECT_EQ(jc_thermal_m(mat::UHMWPE), 1.2f);
}

}  // namespace
}  // namespace quilm
