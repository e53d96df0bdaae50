// Creation of the application object and its own small operations; see
// quillmere_app.hpp.
#include "app/quillmere_app.hpp"

#include <string_view>

#include "render/palette.hpp"
#include "scene/builtin_designs.hpp"

namespace quilm {
namespace {

std::string with_material(std::uint8_t material, std::string_view what) {
    return std::string(material_props(material).short_name) + std::string(what);
}

TargetSpec target_at_range(std::string name, TargetKind kind, float angle_deg) {
    TargetSpec t;
    t.name = std::move(name);
    t.kind = std::move(kind);
    t.x = 10.0f;
    t.y = 0.0f;
    t.angle_deg = angle_deg;
    return t;
}

}  // namespace

std::array<TargetSpec, 6> default_target_templates() {
    using namespace target_kind;
    TargetSpec planet = target_at_range("Proto-Planet",
                                        Planet{{PlanetShell{5.5f, 950.0f, MaterialId{mat::FENI}},
                                                PlanetShell{7.5f, 420.0f, MaterialId{mat::ROCK}}}},
                                        0.0f);
    planet.temperature_k = 300.0f;
    return {
        target_at_range(with_material(mat::RHA, " Plate"), Box{8.0f, 48.0f, MaterialId{mat::RHA}},
                        0.0f),
        target_at_range(with_material(mat::RHA, " Ellipse"),
                        Ellipse{10.0f, 16.0f, MaterialId{mat::RHA}}, 0.0f),
        target_at_range(with_material(mat::AL, " Ring"), Ring{14.0f, 3.2f, MaterialId{mat::AL}},
                        0.0f),
        target_at_range(with_material(mat::RHA, " Wedge"),
                        Wedge{16.0f, 36.0f, MaterialId{mat::RHA}}, 180.0f),
        target_at_range("Chobham Armor",
                        Composite{{ArmorLayer{4.0f, MaterialId{mat::B4C}},
                                   ArmorLayer{4.8f, MaterialId{mat::RHA}},
                                   ArmorLayer{2.2f, MaterialId{mat::KEV}}},
                                  50.0f},
                        -20.0f),
        std::move(planet),
    };
}

ProjectileSpec default_projectile_template() {
    return ProjectileSpec::from_blueprint(BuiltinProjectileBp::build(BuiltinProjectileBp::Pg7Heat),
                                          -16.0f, 0.0f, 0.32f, 0.0f);
}

QuillmereApp::QuillmereApp(AppServices s) : services(std::move(s)) {
    // The staging world of the empty scene; an empty scene always builds,
    // and should it not, the empty world of the same spacing stands in.
    if (WorldBuildResult built = scene.build_world(spacing_2d(resolution)); built.ok()) {
        world_2d = std::move(*built.world);
    }
    // The 3D engine is tried only once the 2D one has opened, and its own
    // failure is not reported: the 3D view then steps on the CPU.
    const NoEngine declined = services.engines.open_2d();
    if (services.engines.opened && services.engines.opened->engine_2d) {
        gpu_2d = std::move(services.engines.opened->engine_2d);
        services.engines.open_3d();
        gpu_3d = std::move(services.engines.opened->engine_3d);
    } else {
        gpu_error = declined.reason;
    }
    use_gpu = gpu_2d != nullptr;
    saved_scenes = services.saved.scenes();
    target_templates = default_target_templates();
    projectile_template = default_projectile_template();
    last_frame_instant = services.now();
    saved_replays = services.saved.replays();
    target_editor = make_target_editor();
    projectile_editor = make_projectile_editor();
}

void QuillmereApp::set_toast(std::string text) {
    toast = Toast{std::move(text), services.now()};
}

std::array<float, 4> QuillmereApp::clear_color() const {
    const Rgba8 c = palette::premultiply({12, 12, 12, 180});
    return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}

}  // namespace quilm
