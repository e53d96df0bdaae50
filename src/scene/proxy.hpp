// Light stand-ins for staged bodies. While a scene is staged its bodies have
// no particles, yet the viewport must warn of contacts and preview paths
// every frame; a proxy carries just enough of a body for that: boundary
// samples, an exact boundary shape, a few weighted mass nodes and the
// totals. Every offset is stored relative to the centre and already turned
// by the body angle, so moving a proxy is moving one point. Proxies are
// rebuilt from the description whenever they are needed and never stored,
// so they are plain values that own their lists, and every list they hold
// has a fixed bound whatever size the user typed.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <glm/vec2.hpp>

#include "scene/blueprint.hpp"
#include "scene/scene.hpp"

namespace quilm {

// One weighted sample of a body's mass; grav_mass is negative for repulsors.
struct MassNode {
    float x = 0, y = 0;   // cm, turned offset from the centre
    float mass = 0;       // g
    float grav_mass = 0;  // g, mass times the material's gravity factor
    friend bool operator==(const MassNode&, const MassNode&) = default;
};

namespace shape_geom {
struct Circle {
    float radius = 0;
};
struct Ring {
    float inner_radius = 0, outer_radius = 0;
};
struct OrientedBox {
    glm::vec2 axis{1, 0};  // (cos, sin) of the body angle
    glm::vec2 half_extents{0, 0};
};
struct Ellipse {
    glm::vec2 axis{1, 0};
    glm::vec2 semi_axes{0, 0};  // a along axis, b across
};
struct Polygon {
    std::vector<glm::vec2> points;  // turned offsets, in order
};
// Occupied cells on the staging hexagonal lattice of pitch `cell`.
struct Blueprint {
    PixelBlueprint blueprint;
    glm::vec2 axis{1, 0};
    float cell = 0.35f;
    float center_col = 0, center_row = 0;
};
}  // namespace shape_geom

// Nearest boundary point of a body to a query, and whether the query lies inside.
struct ClosestBoundary {
    bool inside = false;
    glm::vec2 point{0, 0};  // world cm
};

// The exact boundary of a proxy; the variant index is the shape code.
struct BodyShapeGeom {
    std::variant<shape_geom::Circle, shape_geom::Ring, shape_geom::OrientedBox, shape_geom::Ellipse,
                 shape_geom::Polygon, shape_geom::Blueprint>
        v;

    // Pure; allocates nothing (proxy_geometry.cpp).
    ClosestBoundary closest_boundary_world(glm::vec2 center, glm::vec2 query) const;
};

struct BodyProxy {
    std::vector<glm::vec2> outline;                      // boundary samples, turned offsets
    std::vector<std::pair<glm::vec2, glm::vec2>> edges;  // straight sides of polygonal bodies
    std::vector<MassNode> mass_nodes;                    // never empty
    BodyShapeGeom shape;
    glm::vec2 center{0, 0};    // world cm
    glm::vec2 velocity{0, 0};  // cm/us
    float mass = 1;            // g
    float grav_mass = 1;       // g, sum of the nodes'
    float radius = 0.6f;       // cm, for the broad tests
    float spread_sq = 0;       // cm^2, mean square radius of the nodes about the centre
    bool is_projectile = false;

    // dx is the 2D particle spacing. No part of a proxy depends on it: a
    // drawn body is laid at its own cell pitch (BLUEPRINT_CELL_CM) at every
    // spacing, as its particles are, so outline, contacts and body agree.
    static BodyProxy from_target(const TargetSpec& body, float dx);
    static BodyProxy from_projectile(const ProjectileSpec& body, float dx);

    struct BlueprintParts {
        std::vector<glm::vec2> outline;
        BodyShapeGeom shape;
        std::vector<MassNode> mass_nodes;
    };
    // The drawn-body part both constructors share; (c, s) is the body angle.
    static BlueprintParts build_blueprint_proxy(const PixelBlueprint& bp, float cell, float c,
                                                float s, float mass);
};

// Points a single straight side contributes to an outline at most: a side
// typed a kilometre long must not cost a million points every staging frame.
inline constexpr std::size_t MAX_OUTLINE_POINTS_PER_SIDE = 512;

// Blueprint outlines are thinned to at most this many samples.
inline constexpr std::size_t MAX_BLUEPRINT_OUTLINE = 72;

struct DiskShell {
    float outer_radius = 0;
    float weight = 1;
    float factor = 1;
};

// Hexagonal-lattice nodes of a disk (unturned), carrying `mass` in total.
std::vector<MassNode> sample_disk_mass_nodes(const std::vector<DiskShell>& shells, float radius,
                                             float mass);
// 16 nodes on a 4 x 4 grid of cell centres of a rectangle, turned by (c, s).
std::vector<MassNode> sample_rect_mass_nodes(float half_w, float half_h, float mass, float factor,
                                             float c, float s);

// Where two bodies placed at the given centres first touch, or nothing
// (proxy_geometry.cpp). The proxies' own centres are not read.
std::optional<glm::vec2> collide_bodies(const BodyProxy& a, const BodyProxy& b, glm::vec2 center_a,
                                        glm::vec2 center_b);

}  // namespace quilm
