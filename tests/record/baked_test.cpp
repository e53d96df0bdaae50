// Packing worlds into baked frames: one table of particles through both
// worlds with the flags and size classes each must get (gas sprites differ
// between 2D and 3D), the metal set of materials, non-finite particles left
// out, the empty frame, and a packed frame that does not depend on the
// number of workers and follows the world's particle order.
#include "record/baked.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/pool.hpp"
#include "render/colormap.hpp"
#include "render/scene_world.hpp"
#include "sim/materials.hpp"

namespace quilm {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

// One particle and what packing must make of it. A flag bit named in neither mask is left
// unchecked, as with the glow of the reacted fuze.
struct PackCase {
    std::string what;
    std::uint8_t material;
    ParticleStatus status;
    float temperature;
    // Multiplied into the reference density, so NaN here gives the particle a NaN density.
    float density_ratio;  // rho / rho_ref
    VisChannel channel;
    std::uint32_t flags_set;    // flag bits (24-27) that must be set
    std::uint32_t flags_clear;  // and those that must be clear
    std::uint32_t class_2d;
    std::uint32_t class_3d;
};

constexpr std::uint32_t ALL_FLAGS = BAKED_REACTED | BAKED_GLOW | BAKED_METAL | BAKED_MOLTEN;
constexpr VisChannel MAT = VisChannel::Material;
constexpr ParticleStatus INTACT = ParticleStatus::Intact;
constexpr ParticleStatus IGNITED = ParticleStatus::Ignited;
constexpr ParticleStatus REACTED = ParticleStatus::Reacted;

// Built on the first call and shared by the 2D and 3D tests. The rows pin the edges: RHA is molten
// at exactly 1810 but not at 1809.9 or at NaN, reacted gas is never marked molten however hot, and
// thinner gas gets a larger class, up to 14 in 2D and 13 in 3D at a tenth of the density.
const std::vector<PackCase>& pack_cases() {
    static const std::vector<PackCase> cases = {
        {"intact RHA at room temperature", mat::RHA, INTACT, 293.0f, 1.0f, MAT, BAKED_METAL,
         ALL_FLAGS & ~BAKED_METAL, 1, 1},
        {"reacted fuze at reference density", mat::FUZE, REACTED, 293.0f, 1.0f, MAT, BAKED_REACTED,
         BAKED_METAL | BAKED_MOLTEN, 1, 1},
        {"reacted Comp-B at a tenth of its density", mat::COMPB, REACTED, 293.0f, 0.1f, MAT,
         BAKED_REACTED, BAKED_METAL | BAKED_MOLTEN, 14, 13},
        {"reacted Comp-B compressed twofold", mat::COMPB, REACTED, 293.0f, 2.0f, MAT, BAKED_REACTED,
         0, 2, 2},
        {"reacted TNT at half density", mat::TNT, REACTED, 293.0f, 0.5f, MAT, BAKED_REACTED, 0, 3,
         4},
        {"reacted Comp-B of unknown density", mat::COMPB, REACTED, 293.0f, NaN, MAT, BAKED_REACTED,
         0, 0, 0},
        {"reacted Comp-B hotter than its melt point", mat::COMPB, REACTED, 3000.0f, 1.0f, MAT,
         BAKED_REACTED, BAKED_MOLTEN, 2, 2},
        {"ignited Comp-B", mat::COMPB, IGNITED, 293.0f, 1.0f, MAT, BAKED_GLOW,
         BAKED_REACTED | BAKED_METAL, 1, 1},
        {"intact attractor", mat::ATTR, INTACT, 293.0f, 1.0f, MAT, BAKED_GLOW,
         BAKED_REACTED | BAKED_METAL | BAKED_MOLTEN, 1, 1},
        {"intact repulsor", mat::REPL, INTACT, 293.0f, 1.0f, MAT, BAKED_GLOW,
         BAKED_REACTED | BAKED_METAL | BAKED_MOLTEN, 1, 1},
        {"RHA exactly at its melt temperature", mat::RHA, INTACT, 1810.0f, 1.0f, MAT,
         BAKED_METAL | BAKED_MOLTEN, BAKED_REACTED, 1, 1},
        {"RHA just below its melt temperature", mat::RHA, INTACT, 1809.9f, 1.0f, MAT, BAKED_METAL,
         BAKED_MOLTEN, 1, 1},
        {"RHA of unknown temperature", mat::RHA, INTACT, NaN, 1.0f, MAT, BAKED_METAL, BAKED_MOLTEN,
         1, 1},
        {"white-hot RHA in the temperature channel", mat::RHA, INTACT, 2500.0f, 1.0f,
         VisChannel::Temperature, BAKED_GLOW | BAKED_METAL | BAKED_MOLTEN, BAKED_REACTED, 1, 1},
    };
    return cases;
}

template <class World>
void shape_particle(World& w, const PackCase& c) {
    // Works for both worlds because their arrays share these names. The particle must already have
    // been pushed, since index 0 is overwritten and rho_ref is read.
    w.status[0] = status_code(c.status);
    w.temperature[0] = c.temperature;
    w.rho[0] = w.rho_ref[0] * c.density_ratio;
}

// The caller passes the colour worked out from the same world after shaping, so this checks that
// packing carries the colour over unchanged, not which colour it is.
void check_packed(const PackCase& c, const BakedParticle& p, std::uint32_t color,
                  std::uint32_t size_class) {
    // Drops the colour and size bits, so the two masks are compared with flag bits alone.
    const std::uint32_t flags = p.packed & ALL_FLAGS;
    EXPECT_EQ(flags & c.flags_set, c.flags_set) << c.what;
    EXPECT_EQ(flags & c.flags_clear, 0u) << c.what;
    EXPECT_EQ(p.size_class(), size_class) << c.what;
    // Just the low 24 bits hold red, green and blue; the byte above them in the colour must not
    // reach rgb().
    EXPECT_EQ(p.rgb(), color & 0xFFFFFFu) << c.what;
}

TEST(BakedPacking, FlagsAndSizeClassesOf2DParticles) {
    for (const PackCase& c : pack_cases()) {
        ContinuumWorld w(0.35f);
        w.push_particle({1.5f, -2.0f}, {0, 0}, MaterialId{c.material}, 1);
        shape_particle(w, c);
        // The frame takes its time when it is pushed, so the clock has to be set first.
        w.time = 4.25f;
        BakedAnimation a;
        a.channel = c.channel;
        a.push_from_world_2d(w);
        ASSERT_EQ(a.frames.size(), 1u);
        ASSERT_EQ(a.frames[0].particles.size(), 1u) << c.what;
        const BakedParticle& p = a.frames[0].particles[0];
        // Exact comparison is right here: the position is copied, not computed, and these values
        // have exact float forms.
        EXPECT_EQ(p.x, 1.5f);
        EXPECT_EQ(p.y, -2.0f);
        // A 2D world has no depth, so its particles must land in the z = 0 plane.
        EXPECT_EQ(p.z, 0.0f);
        EXPECT_EQ(a.frames[0].time_us, 4.25f);
        check_packed(c, p, particle_color(w, 0, c.channel), c.class_2d);
    }
}

TEST(BakedPacking, FlagsAndSizeClassesOf3DParticles) {
    for (const PackCase& c : pack_cases()) {
        ContinuumWorld3D w(1.0f);
        // The height of 0.75 differs from x and y, so a mixed-up or missing coordinate would show.
        w.push_particle({1.5f, -2.0f, 0.75f}, {0, 0, 0}, MaterialId{c.material}, 1, 293.0f);
        shape_particle(w, c);
        BakedAnimation a;
        a.channel = c.channel;
        a.push_from_world_3d(w);
        ASSERT_EQ(a.frames[0].particles.size(), 1u) << c.what;
        const BakedParticle& p = a.frames[0].particles[0];
        EXPECT_EQ(p.z, 0.75f);
        check_packed(c, p, particle_color_3d(w, 0, c.channel), c.class_3d);
    }
}

TEST(BakedPacking, IntactRhaHasOnlyTheMetalFlagAndItsColour) {
    ContinuumWorld w(0.35f);
    w.push_particle({0, 0}, {0, 0}, MaterialId{mat::RHA}, 1);
    const std::uint32_t color = particle_color(w, 0, VisChannel::Material);
    // The comparison below leaves out BAKED_GLOW, so it holds only if this colour does not glow.
    ASSERT_FALSE(color_glows(color));
    BakedAnimation a;
    a.push_from_world_2d(w);
    // Compares the whole word, so a stray bit anywhere fails. The last term is size class 1 in the
    // top four bits.
    EXPECT_EQ(a.frames[0].particles[0].packed, color | BAKED_METAL | (1u << 28));
}

TEST(BakedPacking, MetalFlagMarksExactlyTheMetals) {
    const std::vector<std::uint8_t> metals = {mat::WHA, mat::RHA, mat::CU,   mat::AL,
                                              mat::DU,  mat::HHA, mat::MILD, mat::TI,
                                              mat::PB,  mat::AU,  mat::MG};
    ContinuumWorld w(0.35f);
    // Pushing one particle per material in id order makes the particle index equal the material id
    // in the checks below.
    for (int m = 0; m < MATERIAL_COUNT; ++m)
        w.push_particle({float(m), 0.0f}, {0, 0}, MaterialId{static_cast<std::uint8_t>(m)}, 1);
    BakedAnimation a;
    a.push_from_world_2d(w);
    ASSERT_EQ(a.frames[0].particles.size(), std::size_t(MATERIAL_COUNT));
    for (int m = 0; m < MATERIAL_COUNT; ++m) {
        // Materials missing from the list must come out unflagged, so a newly added metal has to
        // be entered here as well.
        const bool metal = std::find(metals.begin(), metals.end(), m) != metals.end();
        EXPECT_EQ(a.frames[0].particles[m].metal(), metal) << material_props(m).code;
    }
}

TEST(BakedPacking, NonFiniteParticlesAreLeftOut) {
    ContinuumWorld w(0.35f);
    for (int i = 0; i < 4; ++i) w.push_particle({float(i), 3.0f}, {0, 0}, MaterialId{mat::CU}, 1);
    // One particle has a bad x and the other a bad y, as either is enough to leave it out. The
    // survivors, 0 and 2, close up to places 0 and 1 in their old order.
    w.pos[1] = {NaN, 3.0f};
    w.pos[3] = {2.0f, -Inf};
    BakedAnimation a;
    a.push_from_world_2d(w);
    const auto& ps = a.frames[0].particles;
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_EQ(ps[0].x, 0.0f);
    EXPECT_EQ(ps[1].x, 2.0f);

    ContinuumWorld3D w3(1.0f);
    for (int i = 0; i < 3; ++i)
        w3.push_particle({float(i), 0, 0}, {0, 0, 0}, MaterialId{mat::CU}, 1, 293.0f);
    // Here just z is bad, which shows that the third coordinate is checked too.
    w3.pos[0].z = Inf;
    BakedAnimation a3;
    a3.push_from_world_3d(w3);
    ASSERT_EQ(a3.frames[0].particles.size(), 2u);
    EXPECT_EQ(a3.frames[0].particles[0].x, 1.0f);
}

TEST(BakedPacking, EmptyWorldGivesAnEmptyFrameAtItsTime) {
    ContinuumWorld w(0.35f);
    w.time = 7.5f;
    ContinuumWorld3D w3(1.0f);
    w3.time = 2.0f;
    // Both kinds of push add to the same list of frames, in call order, and an empty world still
    // adds one.
    BakedAnimation a;
    a.push_from_world_2d(w);
    a.push_from_world_3d(w3);
    ASSERT_EQ(a.frames.size(), 2u);
    EXPECT_TRUE(a.frames[0].particles.empty());
    EXPECT_EQ(a.frames[0].time_us, 7.5f);
    EXPECT_EQ(a.frames[1].time_us, 2.0f);
    // The size counts particle data, so two empty frames weigh nothing.
    EXPECT_EQ(a.megabytes(), 0.0f);
}

// Raw bytes compare position, colour, flags and size at once, and would tell even 0.0 from -0.0.
// The empty case skips memcpy, which must not be given a null pointer.
std::vector<unsigned char> frame_bytes(const BakedFrame& f) {
    std::vector<unsigned char> b(f.particles.size() * sizeof(BakedParticle));
    if (!b.empty()) std::memcpy(b.data(), f.particles.data(), b.size());
    return b;
}

TEST(BakedPacking, FrameIsTheWorldInOrderOnAnyNumberOfWorkers) {
    ContinuumWorld w = testing::impact_scene();
    // Scatter a few broken positions so the gaps fall in different chunks.
    for (std::size_t i = 7; i < w.size(); i += 997) w.pos[i].x = NaN;
    // The packed word depends on the channel, so the comparison is repeated for each one.
    for (int ch = 0; ch < VIS_CHANNEL_COUNT; ++ch) {
        BakedAnimation one, many;
        one.channel = many.channel = static_cast<VisChannel>(ch);
        pool::run_with_workers(1, [&] { one.push_from_world_2d(w); });
        pool::run_with_workers(4, [&] { many.push_from_world_2d(w); });
        ASSERT_EQ(frame_bytes(one.frames[0]), frame_bytes(many.frames[0])) << ch;

        // k walks the packed frame while i walks the world. It falls one further behind at each
        // broken particle: after index 7 is skipped, world particle 8 must be packed particle 7.
        std::size_t k = 0;
        const auto& ps = many.frames[0].particles;
        for (std::size_t i = 0; i < w.size(); ++i) {
            // Testing x is enough, because x is the coordinate broken above.
            if (std::isnan(w.pos[i].x)) continue;
            // Stops before reading past the end if the frame came out too short.
            ASSERT_LT(k, ps.size());
            ASSERT_EQ(ps[k].x, w.pos[i].x) << i;
            ASSERT_EQ(ps[k].y, w.pos[i].y) << i;
            // Packing the particle directly gives the expected word, so this checks its place in
            // the frame and not the packing rules, which the table above covers.
            ASSERT_EQ(ps[k].packed, pack_particle_2d(w, i, one.channel)) << i;
            ++k;
        }
        // The loop alone would miss extra particles at the end of the frame.
        EXPECT_EQ(k, ps.size());
    }
}

}  // namespace
}  // namespace quilm
