// Setting off the charges of the active world by hand. The two worlds arm
// differently because their solvers burn differently: the 2D step runs a
// detonation front from an ignited particle, so arming only lights the
// fuse, while the 3D step has no front and turns a charge into hot
// detonation products at once. Impact fuzes are never set off by hand:
// they are the trigger of a design, not its charge.
#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>

#include <glm/geometric.hpp>

#include "app/quillmere_app.hpp"
#include "common/numeric.hpp"
#include "common/pool.hpp"
#include "sim/particles.hpp"

namespace quilm {
namespace {

constexpr std::uint8_t INTACT = status_code(ParticleStatus::Intact);
constexpr std::uint8_t IGNITED = status_code(ParticleStatus::Ignited);
constexpr std::uint8_t REACTED = status_code(ParticleStatus::Reacted);

// Arming radius around the cursor: three brush radii, at least this, cm.
constexpr float MIN_ARMING_RADIUS_2D = 6.0f;
constexpr float MIN_ARMING_RADIUS_3D = 8.0f;
// A 2D charge is lit with this much fuse left, us.
constexpr float FUSE_2D_US = 0.01f;
// Thermite is lit at no less than these temperatures, K.
constexpr float THERMITE_LIGHT_2D_K = 1280.0f;
constexpr float THERMITE_LIGHT_3D_K = 1600.0f;
// The temperature range of fresh 3D detonation products, K.
constexpr float PRODUCTS_MIN_K = 2600.0f;
constexpr float PRODUCTS_MAX_K = 5200.0f;

bool energetic(std::uint8_t status, std::uint8_t material) {
    if (status != INTACT) return false;
    if (material == mat::THERM) return true;
    return material != mat::FUZE && material_props(material).detonable;
}

void arm_particle(ContinuumWorld& w, std::size_t i) {
    w.status[i] = IGNITED;
    if (w.material[i] == mat::THERM) {
        w.reaction_age[i] = 0.0f;
        w.temperature[i] = maxf(w.temperature[i], THERMITE_LIGHT_2D_K);
    } else {
        w.ignition_timer[i] = FUSE_2D_US;
    }
}

void arm_particle(ContinuumWorld3D& w, std::size_t i) {
    w.reaction_age[i] = 0.0f;
    if (w.material[i] == mat::THERM) {
        w.status[i] = IGNITED;
        w.temperature[i] = maxf(w.temperature[i], THERMITE_LIGHT_3D_K);
        return;
    }
    const MaterialProps& m = material_props(w.material[i]);
    w.status[i] = REACTED;
    w.ignition_timer[i] = 0.0f;
    w.damage[i] = 1.0f;
    w.s_xx[i] = w.s_yy[i] = w.s_xy[i] = w.s_xz[i] = w.s_yz[i] = 0.0f;
    w.energy[i] += m.chem_energy;
    w.temperature[i] = clampf(w.temperature[i] + m.chem_energy / maxf(m.cv, 1e-7f), PRODUCTS_MIN_K,
                              PRODUCTS_MAX_K);
}

// Arms every energetic particle within `radius` of `centre` (all of them
// without a centre); returns how many.
template <class World, class Vec>
std::size_t arm_charges(World& w, std::optional<Vec> centre, float radius) {
    const std::size_t armed = pool::map_reduce(
        std::size_t{0}, w.size(), std::size_t{0},
        [&](std::size_t i) -> std::size_t {
            if (!energetic(w.status[i], w.material[i])) return 0;
            if (centre && !(glm::distance(w.pos[i], *centre) <= radius)) return 0;
            arm_particle(w, i);
            return 1;
        },
        [](std::size_t a, std::size_t b) { return a + b; });
    if (armed > 0) {
        // The 3D charges became products, which the counts must show; the
        // 2D ones are only lit and the step counts them when they react.
        if constexpr (std::is_same_v<World, ContinuumWorld3D>) w.recount_status();
        w.mark_host_changed();
    }
    return armed;
}

template <class World>
bool any_energetic(const World& w) {
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (energetic(w.status[i], w.material[i])) return true;
    }
    return false;
}

}  // namespace

bool QuillmereApp::has_unreacted_energetics() const {
    return dim_3d ? any_energetic(world_3d) : any_energetic(world_2d);
}

void QuillmereApp::command_detonate_now(bool near_cursor) {
    if (active_world_size() == 0) return;
    // A staged scene starts its run from the staged state, as a launch does.
    if (run_mode == RunMode::Staging) launch();

    std::size_t armed = 0;
    const float radius =
        maxf(3.0f * brush_radius, dim_3d ? MIN_ARMING_RADIUS_3D : MIN_ARMING_RADIUS_2D);
    if (dim_3d) {
        timeline_3d.commit_branch(world_3d);
        armed = arm_charges(world_3d, near_cursor ? cursor_world_3d : std::optional<glm::vec3>{},
                            radius);
    } else {
        timeline_2d.commit_branch(world_2d);
        armed = arm_charges(world_2d, near_cursor ? cursor_world_2d : std::optional<glm::vec2>{},
                            radius);
    }

    if (armed == 0) {
        set_toast("No unreacted high explosives found");
        return;
    }
    paused = false;
    set_toast("Detonated " + std::to_string(armed) + " energetic charge cell(s)!");
}

}  // namespace quilm
