// The staging scene: the editable description of an experiment, a list of
// target bodies, a list of projectiles and the self-gravity setting. Worlds
// are never edited to stage a scene; they are rebuilt from this description,
// so every type here is a plain value that copies deeply (undo keeps whole
// copies) and compares field by field. List order is meaningful: it is the
// order of spawning, of body ids and of the saved file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "scene/blueprint.hpp"
#include "scene/spawn_limits.hpp"
#include "sim/materials.hpp"
#include "sim/world2d.hpp"

namespace quilm {

// One plate of a layered armour composite.
struct ArmorLayer {
    float thickness = 0;  // cm, along the stack
    MaterialId material{mat::RHA};
    friend bool operator==(const ArmorLayer&, const ArmorLayer&) = default;
};

// One concentric shell of a planet; the first is the core.
struct PlanetShell {
    float thickness = 0;  // cm, radial; the core's is its radius
    float temperature_k = 293;
    MaterialId material{mat::ROCK};
    friend bool operator==(const PlanetShell&, const PlanetShell&) = default;
};

// The shapes a target can take. Sizes are in cm in the body's own frame.
namespace target_kind {
struct Box {
    float width = 0, height = 0;  // full extents
    MaterialId material{mat::RHA};
    friend bool operator==(const Box&, const Box&) = default;
};
struct Ellipse {
    float rx = 0, ry = 0;  // semi-axes
    MaterialId material{mat::RHA};
    friend bool operator==(const Ellipse&, const Ellipse&) = default;
};
struct Ring {
    float outer_radius = 0, wall = 0;  // wall: radial thickness
    MaterialId material{mat::RHA};
    friend bool operator==(const Ring&, const Ring&) = default;
};
// Base (length `height`) on the local -x side, apex `width` away at +x.
struct Wedge {
    float width = 0, height = 0;
    MaterialId material{mat::RHA};
    friend bool operator==(const Wedge&, const Wedge&) = default;
};
// Layers stacked along local +x, the first leftmost, the stack centred.
struct Composite {
    std::vector<ArmorLayer> layers;
    float height = 0;
    friend bool operator==(const Composite&, const Composite&) = default;
};
struct Planet {
    std::vector<PlanetShell> shells;
    friend bool operator==(const Planet&, const Planet&) = default;
};
struct Blueprint {
    PixelBlueprint blueprint;
    friend bool operator==(const Blueprint&, const Blueprint&) = default;
};
}  // namespace target_kind

// A target's shape; its code is the variant index (0 box .. 6 blueprint),
// the number the scene file and the panels use.
using TargetKind =
    std::variant<target_kind::Box, target_kind::Ellipse, target_kind::Ring, target_kind::Wedge,
                 target_kind::Composite, target_kind::Planet, target_kind::Blueprint>;

struct TargetSpec {
    std::string name;
    TargetKind kind;
    float x = 0, y = 0;         // cm, centre
    float angle_deg = 0;        // rotation about the centre; rings and planets ignore it
    float vx = 0, vy = 0;       // cm/us, drift of every particle
    float temperature_k = 293;  // planets use their shells' temperatures

    friend bool operator==(const TargetSpec&, const TargetSpec&) = default;

    // Mass per cm of depth (g/cm) from the geometry and the materials' rho0.
    // Sizes are taken as they are: a negative width gives a negative mass.
    float estimate_mass() const;

    // Appends the body to the world, or leaves the world as it was and says
    // why (spawn2d.cpp). The world's particle count stays within
    // min(particle_limit, MAX_WORLD_PARTICLES).
    [[nodiscard]] SpawnResult spawn_into(ContinuumWorld& world,
                                         std::size_t particle_limit = MAX_WORLD_PARTICLES) const;
};

// How a projectile body is built. The numeric code is what the world and
// the editors store; the text code is what the scene file writes.
struct ProjectileShape {
    enum Value : std::uint8_t {
        Blueprint = 0,
        Asteroid = 1,
        Sphere = 2,
        Ellipse = 3,
        Ring = 4,
        Rod = 5,
        Slug = 6,
        Wedge = 7,
        Jet = 8,
    };
    static constexpr std::size_t COUNT = 9;

    Value value = Rod;

    constexpr ProjectileShape() = default;
    constexpr ProjectileShape(Value v) : value(v) {}
    friend constexpr bool operator==(ProjectileShape, ProjectileShape) = default;

    // The shape whose text code equals `text` exactly (case-sensitive, no
    // trimming), or none.
    static std::optional<ProjectileShape> from_code(std::string_view text);
    std::string_view code() const;
};

struct ProjectileSpec {
    std::string name;
    ProjectileShape shape;
    float x = 0, y = 0;                    // cm, centre
    float speed_kms = 0;                   // km/s
    float angle_deg = 0;                   // launch direction; the nose points along it
    MaterialId material{mat::RHA};         // the mantle, for an asteroid
    MaterialId core_material{mat::COMPB};  // used by asteroids only
    float size_a = 0;                      // cm, first size (per shape)
    float size_b = 0;                      // cm, second size (per shape)
    float core_fraction = 0.45f;
    float temperature_k = 293;
    std::optional<PixelBlueprint> blueprint;  // the drawn body of a blueprint projectile

    friend bool operator==(const ProjectileSpec&, const ProjectileSpec&) = default;

    // A blueprint projectile sized from the drawing's occupied cells.
    static ProjectileSpec from_blueprint(PixelBlueprint blueprint, float x, float y,
                                         float speed_kms, float angle_deg);

    // Appends the body to the world, or leaves the world as it was and says
    // why (spawn2d.cpp).
    [[nodiscard]] SpawnResult spawn_into(ContinuumWorld& world,
                                         std::size_t particle_limit = MAX_WORLD_PARTICLES) const;
};

struct StagingTrajectory;

// A proposed launch: speed in km/s and direction in degrees.
struct OrbitLaunch {
    float speed_kms = 0;
    float angle_deg = 0;
    friend bool operator==(const OrbitLaunch&, const OrbitLaunch&) = default;
};

struct SelfGravitySetting {
    bool on = false;
    float g = 0;  // cm^3/(g us^2); 0 when off
    friend bool operator==(const SelfGravitySetting&, const SelfGravitySetting&) = default;
};

// A world built from a scene, or the reason there is none.
struct WorldBuildResult {
    std::optional<ContinuumWorld> world;
    std::string error;  // empty on success

    bool ok() const { return world.has_value(); }
};

struct SceneSpec {
    std::vector<TargetSpec> targets;
    std::vector<ProjectileSpec> projectiles;
    float grav_g = 7.0e-5f;  // cm^3/(g us^2)
    bool self_gravity = false;

    friend bool operator==(const SceneSpec&, const SceneSpec&) = default;

    // Gravity materials switch self-gravity on whatever the user chose.
    SelfGravitySetting effective_self_gravity() const;

    // A ready 2D world of particle spacing dx (cm): targets in list order,
    // then projectiles, self-gravitating bodies pre-compressed
    // (build_world2d.cpp). Fails, with no world, when dx is not a positive
    // number or a body cannot be placed within the particle limit.
    WorldBuildResult build_world(float dx, std::size_t particle_limit = MAX_WORLD_PARTICLES) const;

    // The launch that puts one projectile on a circular orbit (factor 1) about
    // the target pulling on it most, or nothing when no orbit can be proposed
    // (orbit.cpp). Changes nothing; the caller writes the values.
    std::optional<OrbitLaunch> compute_orbit_velocity(std::size_t projectile, bool clockwise,
                                                      float factor) const;

    // Preview paths of every staged body, targets then projectiles, at the
    // 2D particle spacing dx (trajectory.cpp).
    std::vector<StagingTrajectory> predict_staging_trajectories_with_dx(float dx) const;
};

}  // namespace quilm
