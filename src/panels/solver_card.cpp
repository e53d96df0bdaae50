// Card 5 of the Simulation tab: the compute device and the solver's
// settings.
//
// The card only edits fields; the frame update and the views act on them.
// Self-gravity is the one setting that lives in two places: before the
// launch it belongs to the staged scene, whose world is rebuilt to show it,
// and from the launch on to the running world, which takes a change at its
// next step and must not be rebuilt under the run.
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "app/solver_readouts.hpp"
#include "editor/sidebar_widgets.hpp"
#include "panels/simulation_tab.hpp"
#include "view/gui_text.hpp"
#include "view/ui_theme.hpp"

namespace quilm {

namespace {

using ui_theme::label;
using ui_theme::Wrap;

constexpr std::string_view GPU_CHECK = "⚡ Vulkan GPU Compute Acceleration";
constexpr std::string_view GRAVITY_CHECK = "Planetary Self-Gravity";
constexpr std::string_view GRAVITY_CHECK_3D = "Planetary Self-Gravity (3D)";
constexpr std::string_view GRAVITY_SLIDER = "Gravity G";
constexpr std::string_view GRAVITY_SLIDER_3D = "3D Gravity G";
constexpr std::string_view AUTO_ACTIVE = "Auto-active (Attractor / Repulsor material)";
// The toolkit rounds a dragged value to the decimals of its format, and a
// logarithmic rail treats magnitudes below the last decimal as zero (an
// exponent format gives it no decimals at all, and the whole rail then
// reads as 10). Fixed decimals reaching a tenth of each rail's lower end
// keep both out of the way.
constexpr const char* GRAVITY_FORMAT = "%.7f";
constexpr const char* GRAVITY_FORMAT_3D = "%.8f";

constexpr float READOUT_SIZE = 10.0f;
constexpr Rgba8 AUTO_ACTIVE_COLOR{95, 215, 255, 255};
constexpr float PRESET_SPACING = 3.0f;
constexpr float TOGGLE_SPACING_X = 8.0f, TOGGLE_SPACING_Y = 4.0f;
constexpr float TRACK_LABEL_SIZE = 11.0f;

constexpr float TIME_SCALE_MIN = 0.05f, TIME_SCALE_MAX = 4.0f;
constexpr int SUBSTEPS_MIN = 1, SUBSTEPS_MAX = 32;
constexpr float SLING_GAIN_MIN = 0.2f, SLING_GAIN_MAX = 10.0f;

struct TrackChoice {
    std::string_view label;
    FollowMode mode;
};
constexpr std::array<TrackChoice, 3> TRACK_CHOICES = {{
    {"Free", FollowMode::Free},
    {"Fastest Core", FollowMode::FastestCore},
    {"System CoM", FollowMode::SystemCom},
}};

bool check_box(std::string_view text, bool& value) {
    return ui_theme::checkbox(gui::gui_text(text).c_str(), &value);
}

void device_block(QuillmereApp& app) {
    if (!app.gpu_2d) {
        // Without an engine there is nothing to switch: the reason says why
        // the run is on the CPU, whether the engine never opened or was
        // dropped after a device fault.
        label(gpu_unavailable_text(app.gpu_error), gui::FontStyle::Regular, gui::BODY_SIZE,
              ui_theme::ACCENT_AMBER, Wrap::Yes);
        return;
    }
    ImGui::PushFont(gui::font(gui::FontStyle::Strong, gui::BODY_SIZE));
    ImGui::PushStyleColor(ImGuiCol_Text, ui_theme::painter_color(ui_theme::ACCENT_GREEN));
    check_box(GPU_CHECK, app.use_gpu);
    ImGui::PopStyleColor();
    ImGui::PopFont();
    // A long device name wraps rather than running past the card.
    label(gpu_status_text(app.gpu_2d->device_name, app.gpu_2d->unified_memory, app.physics_ms_ema),
          gui::FontStyle::Mono, READOUT_SIZE, ui_theme::TEXT_BODY, Wrap::Yes);
}

void speed_block(QuillmereApp& app) {
    // Speeds matter by ratio, from a twentieth to four times real time.
    sidebar::slider_log("Slow-Mo / Speed", app.time_scale, TIME_SCALE_MIN, TIME_SCALE_MAX, "%.2f");
    {
        sidebar::WrapRow row(PRESET_SPACING);
        for (const TimeScalePreset& preset : TIME_SCALE_PRESETS) {
            row.next(sidebar::choice_width(preset.label));
            const bool selected = time_scale_preset_selected(app.time_scale, preset.value);
            if (sidebar::choice(preset.label, selected)) app.time_scale = preset.value;
        }
    }
    int substeps = static_cast<int>(
        std::clamp<std::size_t>(app.steps_per_frame, static_cast<std::size_t>(SUBSTEPS_MIN),
                                static_cast<std::size_t>(SUBSTEPS_MAX)));
    sidebar::slider_int("Substeps / Frame", substeps, SUBSTEPS_MIN, SUBSTEPS_MAX);
    app.steps_per_frame = static_cast<std::size_t>(substeps);

    const float dt = app.dim_3d ? app.world_3d.last_dt : app.world_2d.last_dt;
    label(cfl_readout(dt), gui::FontStyle::Mono, READOUT_SIZE, ui_theme::ACCENT_GREEN, Wrap::Yes);
}

// Before the launch: the scene's switch and constant. Attractor and
// repulsor materials switch self-gravity on whatever the switch says, so
// the constant is offered whenever gravity is in effect, and the label
// explains why it is while the switch is off.
void staged_gravity(QuillmereApp& app) {
    SceneSpec& scene = app.scene;
    // Decided before the switch is drawn, so the slider comes and goes with
    // the world that was built, not with a click the world has not seen yet.
    const bool in_effect = scene.effective_self_gravity().on;
    bool rebuild = check_box(GRAVITY_CHECK, scene.self_gravity);
    if (in_effect) {
        // The worlds are already built with this constant for one that is
        // not positive, so taking it over changes nothing to rebuild.
        scene.grav_g = gravity_g_in_force(scene.grav_g, STAGED_GRAVITY_G);
        // Only while the materials are the reason: in the frame the switch
        // is cleared on a scene without them, the slider still shows but
        // the label would say something untrue.
        if (!scene.self_gravity && scene.effective_self_gravity().on) {
            label(AUTO_ACTIVE, gui::FontStyle::Regular, READOUT_SIZE, AUTO_ACTIVE_COLOR, Wrap::Yes);
        }
        // A constant pulled into the rail's range changes the world too.
        const float before = scene.grav_g;
        sidebar::slider_log(GRAVITY_SLIDER, scene.grav_g, GRAVITY_G_RANGE_2D.lo,
                            GRAVITY_G_RANGE_2D.hi, GRAVITY_FORMAT);
        rebuild = rebuild || scene.grav_g != before;
    }
    if (rebuild) app.rebuild_staging_world();
}

// After the launch: the running world's own switch and constant.
struct LiveGravityControls {
    std::string_view check, slider;
    GravityRange range;
    float fallback;
    const char* format;
};
constexpr LiveGravityControls LIVE_GRAVITY_2D{GRAVITY_CHECK, GRAVITY_SLIDER, GRAVITY_G_RANGE_2D,
                                              LIVE_GRAVITY_G_2D, GRAVITY_FORMAT};
constexpr LiveGravityControls LIVE_GRAVITY_3D{
    GRAVITY_CHECK_3D, GRAVITY_SLIDER_3D, GRAVITY_G_RANGE_3D, LIVE_GRAVITY_G_3D, GRAVITY_FORMAT_3D};

template <class World>
void live_gravity(World& world, const LiveGravityControls& c) {
    check_box(c.check, world.self_gravity_on);
    if (!world.self_gravity_on) return;
    world.self_gravity_g = gravity_g_in_force(world.self_gravity_g, c.fallback);
    sidebar::slider_log(c.slider, world.self_gravity_g, c.range.lo, c.range.hi, c.format);
}

void gravity_block(QuillmereApp& app) {
    if (app.run_mode == RunMode::Staging) {
        staged_gravity(app);
    } else if (app.dim_3d) {
        live_gravity(app.world_3d, LIVE_GRAVITY_3D);
    } else {
        live_gravity(app.world_2d, LIVE_GRAVITY_2D);
    }
}

// Two columns of check boxes, each starting at its column's left edge.
void view_toggles(QuillmereApp& app) {
    struct Toggle {
        std::string_view label;
        bool* value;
    };
    const Toggle rows[3][2] = {
        {{"Motion Trails", &app.show_motion_trails}, {"Parallax Stars", &app.show_starfield}},
        {{"Vectors (V)", &app.show_flow_vectors}, {"HUD Graphs", &app.show_hud}},
        {{"Bullet-Time", &app.auto_bullet_time}, {{}, nullptr}},
    };
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(TOGGLE_SPACING_X, TOGGLE_SPACING_Y));
    const float left = ImGui::GetCursorPosX();
    const float column = (ImGui::GetContentRegionAvail().x - TOGGLE_SPACING_X) / 2;
    ImGui::BeginGroup();
    for (const auto& row : rows) {
        check_box(row[0].label, *row[0].value);
        if (row[1].value == nullptr) continue;
        ImGui::SameLine(left + column + TOGGLE_SPACING_X);
        check_box(row[1].label, *row[1].value);
    }
    ImGui::EndGroup();
    ImGui::PopStyleVar();
}

// One line, down to the narrowest panel with the presets' close spacing;
// it would wrap rather than run past a narrower card.
void tracking_row(QuillmereApp& app) {
    sidebar::WrapRow row(PRESET_SPACING);
    ImGui::PushFont(gui::font(gui::FontStyle::Regular, TRACK_LABEL_SIZE));
    const std::string_view track_label = "Cam Track:";
    row.next(sidebar::label_width(track_label));
    sidebar::row_label(track_label, ui_theme::TEXT_BODY);
    ImGui::PopFont();
    for (const TrackChoice& c : TRACK_CHOICES) {
        row.next(sidebar::choice_width(c.label));
        if (sidebar::choice(c.label, app.follow_mode == c.mode)) app.follow_mode = c.mode;
    }
}

}  // namespace

void draw_solver_card(QuillmereApp& app) {
    ui_theme::studio_card(SOLVER_CARD_TITLE, ui_theme::ACCENT_VIOLET, [&] {
        // A slider's label follows its rail on the same line; at the
        // narrowest panel the longest ones would run past the card, so
        // labels wrap at its edge instead (text that fits is untouched).
        ImGui::PushTextWrapPos(0.0f);
        device_block(app);
        speed_block(app);
        gravity_block(app);
        sidebar::slider_float("Right-Drag Fire Speed ×", app.sling_gain, SLING_GAIN_MIN,
                              SLING_GAIN_MAX, "%.1f");
        view_toggles(app);
        tracking_row(app);
        ImGui::PopTextWrapPos();
    });
}

}  // namespace quilm
