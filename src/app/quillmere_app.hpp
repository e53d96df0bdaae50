// The application object: every piece of state of the interactive program,
// owned in one place for as long as the window is open, grouped by topic.
// It holds state only: the frame update (app_update.hpp) and the commands
// are free functions or methods over it, and everything from outside (time,
// textures, compute engines, the saved lists) comes in through AppServices,
// so the whole object can be built and driven without a window or a GPU.
//
// The commands that change the scene, the run mode and the cameras are
// methods, defined beside their concern: scene_commands.cpp, run_modes.cpp,
// camera_fit.cpp, drag_target.cpp, detonation.cpp and live_tool_strokes.cpp.
// None of them needs a GUI frame.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "app/app_types.hpp"
#include "app/caliper.hpp"
#include "app/canvas_interaction.hpp"
#include "app/frame_input.hpp"
#include "app/render_keys.hpp"
#include "app/services.hpp"
#include "app/staging_preview.hpp"
#include "editor/blueprint_editor.hpp"
#include "gpu/vulkan_engine.hpp"
#include "record/bake_job.hpp"
#include "record/baked.hpp"
#include "record/baked_canvas.hpp"
#include "record/captures.hpp"
#include "record/gauges.hpp"
#include "record/remnants.hpp"
#include "record/timeline.hpp"
#include "render/camera3d.hpp"
#include "render/canvas2d.hpp"
#include "render/canvas3d.hpp"
#include "render/colormap.hpp"
#include "scene/scenarios.hpp"
#include "scene/scene.hpp"
#include "scene/scene_hit.hpp"
#include "sim/materials.hpp"
#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

namespace quilm {

inline constexpr std::size_t UNDO_DEPTH = 64;
inline constexpr const char* DEFAULT_SCENE_NAME = "Custom_Armor_Range";

struct QuillmereApp {
    // Creation without the GUI: the empty scene and its staging world, the
    // compute engines (none here: their reason is kept), the empty 3D
    // world, the templates and the saved lists. The theme belongs to the
    // GUI context: the window shell installs it (create_app, shell.hpp).
    explicit QuillmereApp(AppServices services);

    AppServices services;

    // Scene, selection and undo.
    SceneSpec scene;
    Selection selection = selection::None{};
    std::string scene_name = DEFAULT_SCENE_NAME;
    ScenarioPreset current_preset = ScenarioPreset::EmptySpace;
    std::vector<SceneSnapshot> undo_stack, redo_stack;  // oldest first, at most UNDO_DEPTH
    std::optional<SceneSnapshot> drag_undo_snapshot;
    std::optional<SceneSnapshot> pending_edit_snapshot;
    std::vector<std::pair<std::string, SceneSpec>> saved_scenes;
    // Box, ellipse, ring, wedge, composite, planet.
    std::array<TargetSpec, 6> target_templates;
    ProjectileSpec projectile_template;

    // Worlds and compute engines.
    ContinuumWorld world_2d{spacing_2d(ResolutionLevel::Balanced)};
    ContinuumWorld3D world_3d{spacing_3d(ResolutionLevel::Balanced)};
    bool dim_3d = false;
    ResolutionLevel resolution = ResolutionLevel::Balanced;
    std::unique_ptr<VulkanPhysicsEngine> gpu_2d;    // none: no capable device
    std::unique_ptr<VulkanPhysicsEngine3D> gpu_3d;  // opened only beside gpu_2d
    std::optional<std::string> gpu_error;           // why the 2D engine did not open
    bool use_gpu = false;

    // Run state, clocks and statistics.
    RunMode run_mode = RunMode::Staging;
    bool paused = false;
    Instant last_frame_instant;
    float frame_dt = 0.016f;  // s, clamped
    float fps_ema = 60.0f;
    float physics_ms_ema = 0.0f;
    float render_ms_ema = 0.0f;
    float time_scale = 1.0f;
    std::size_t steps_per_frame = 8;
    float step_accumulator = 0.0f;  // [0, 1]
    bool auto_bullet_time = false;
    float bullet_time_left_s = 0.0f;
    std::uint64_t reacted_baseline = 0;
    float session_peak_speed_kms = 0.0f;
    float session_peak_pressure_gpa = 0.0f;

    // Cameras and view options.
    Camera2D camera_2d{{0.0f, 0.0f}, 12.5f};
    Camera3D camera_3d{{2.0f, 0.0f, 0.0f}, 0.56f, 0.34f, 92.0f, 42.0f};
    float cut_plane_z = 0.0f;  // cm
    bool cutaway_3d = false;
    bool show_grid_3d = true;
    FollowMode follow_mode = FollowMode::Free;
    VisChannel vis_channel = VisChannel::Material;
    bool show_motion_trails = false;
    bool show_starfield = true;
    bool show_flow_vectors = false;
    bool show_hud = true;
    PixelCanvas canvas_2d;
    PixelCanvas3D canvas_3d;
    BakedCanvas baked_canvas;
    std::optional<TextureHandle> viewport_texture;
    // What each central view last drew; absent asks for a fresh picture.
    std::optional<RenderKey2D> render_key_2d;
    std::optional<RenderKey3D> render_key_3d;
    std::optional<RenderKeyBaked> render_key_baked;

    // Pointer and live tools.
    std::optional<CanvasInteraction> interaction;
    LiveTool live_tool = LiveTool::Interact;
    CreateShape create_shape = CreateShape::Rect;
    float brush_radius = 3.5f;  // cm
    MaterialId brush_material{mat::RHA};
    float brush_temperature_k = 293.0f;
    float laser_power = 2.5f;
    float laser_angle_deg = -25.0f;
    float vortex_strength = 0.22f;
    float vortex_swirl = 0.14f;
    float blast_radius_cm = 6.0f;
    float blast_impulse = 0.38f;  // cm/us
    float sling_gain = 1.0f;
    std::optional<std::pair<glm::vec2, glm::vec2>> laser_beam_2d;
    std::optional<std::pair<glm::vec3, glm::vec3>> laser_beam_3d;
    std::optional<std::pair<glm::vec2, bool>> vortex_2d;  // centre, repel
    std::optional<std::pair<glm::vec3, bool>> vortex_3d;
    std::optional<glm::vec2> cursor_world_2d;
    std::optional<glm::vec3> cursor_world_3d;
    bool caliper_on = false;
    std::optional<std::pair<glm::vec2, glm::vec2>> caliper;
    // The caliper's last readout, measured again only when the world or the
    // segment changed.
    CaliperCache caliper_cache;
    // The staged bodies' predicted paths, predicted again only when the
    // scene or the resolution changed.
    StagingPreviewCache staging_preview;

    // Timeline, probe and gauges. The recorders reserve their whole history
    // when they are made.
    TimelineRecorder timeline_2d;
    TimelineRecorder3D timeline_3d;
    std::optional<std::size_t> pinned_particle_2d, pinned_particle_3d;
    GaugeBank gauge_bank;
    std::optional<analysis::RemnantStats> remnant_stats;

    // Bake, playback and recording.
    std::optional<BakeJob> bake_job;
    std::size_t bake_frames = 120;
    std::size_t bake_substeps = 6;
    std::uint16_t export_fps = 30;
    Mp4Quality mp4_quality = Mp4Quality::Hd720;
    std::optional<BakedAnimation> baked_animation;
    std::uint64_t bake_generation = 0;
    float playhead = 0.0f;  // frames
    float playback_speed = 1.0f;
    bool baked_playing = true;
    bool baked_loop = true;
    std::vector<std::pair<std::string, std::filesystem::path>> saved_replays;
    LiveGifCapture gif;  // live GIF recording: flag, frames, last captured step

    // Editors and windows.
    bool targets_tab_designer = false;
    bool projectiles_tab_designer = false;
    // The pixel editors keep their own designs and histories; undo and
    // redo reach the one shown (shown_pixel_editor).
    BlueprintEditor target_editor, projectile_editor;
    BlueprintEditor& editor(EditorSlot slot) {
        return slot == EditorSlot::Targets ? target_editor : projectile_editor;
    }
    AppTab active_tab = AppTab::Simulation;
    bool library_open = false;
    bool help_open = false;
    ScenarioCategory library_category = ScenarioCategory::All;
    std::optional<Toast> toast;

    // Replaces the status message with `text`, stamped now, whatever state
    // the old one was in.
    void set_toast(std::string text);

    // --- Scene commands and undo. Every scene edit follows one pattern: a
    // snapshot of the state before goes to push_undo, then the scene and the
    // selection change, then rebuild_staging_world.

    // Drops a running bake (nothing saved, nothing reported) and marks both
    // worlds for upload; the baked animation stays.
    void cancel_bake();
    // The same from a control the user pressed: says "Bake cancelled".
    void cancel_bake_announced();
    SceneSnapshot snapshot() const;
    // Records the state before a change, unless its scene equals the newest
    // entry's; keeps the newest UNDO_DEPTH; empties redo when it records.
    void push_undo(SceneSnapshot snap);
    // Undo and redo in the active context: the pixel editor when one is
    // shown, else the scene while staging.
    void undo_active();
    void redo_active();
    // The pixel editor the side panel shows, if any.
    std::optional<EditorSlot> shown_pixel_editor() const;
    void clear_scene();
    void load_preset(ScenarioPreset preset);
    void delete_selected();
    void set_sim_dimension(bool is_3d);
    // The active world afresh from the scene, with its timeline restarted.
    void rebuild_staging_world();

    // --- Run-mode transitions.
    void launch();
    void reset_to_staging();
    void leave_playback();
    // A bake of the active dimension (bake_commands.cpp): from a copy of the
    // live world when it runs and holds particles, else from the scene built
    // afresh; a running bake is dropped first. With `export_after` the MP4
    // export runs as soon as it completes.
    void start_bake(bool export_after);
    // Installs the replay at `path` for playback, framed by the camera; a
    // running bake is dropped first, without a message. A file that cannot
    // be read or parsed says why and changes nothing else. Returns whether
    // it was installed.
    bool load_qmv(const std::filesystem::path& path);
    // The Space key: play or stop the baked frames, pause or resume the run,
    // or launch a staged scene that has particles.
    void toggle_run();

    // --- Detonation and single steps, on the active world (detonation.cpp,
    // frame_stepping.cpp). Both commit a scrubbed timeline first.

    // Sets off every unreacted charge, or those within the arming radius of
    // the cursor when `near_cursor` is set and the cursor is over the view:
    // explosives (impact fuzes excepted) and thermite. A staged scene goes
    // live first. Reports the outcome as the toast.
    void command_detonate_now(bool near_cursor);
    // Whether anything is left for command_detonate_now to set off.
    bool has_unreacted_energetics() const;
    // One step of `dt` (us) with recording and the impact check. The run
    // mode and the pause stay as they are.
    void advance_physics_steps(float dt);

    // --- Captures and exports (export_commands.cpp), each reported as the
    // toast. The PNG is the picture the central view shows; the replay GIF
    // renders the active timeline; the replay file holds the baked
    // animation, or the timeline when none is baked, and so do the MP4
    // video (through the outside ffmpeg) and the standalone HTML viewer.
    void export_png_now();
    // Starts the live GIF recording, or stops it and saves what it holds.
    void toggle_or_save_gif_now();
    void export_replay_gif_now();
    // The 2D world's telemetry and the witness gauges (which exist only
    // there) as CSV named after the current preset, in 3D mode too.
    void export_telemetry_csv_now();
    void save_baked_qmv_now();
    void export_baked_mp4_now();
    void export_movable_html_now();
    // Keeps the fragments of the 2D world, also in 3D mode, in
    // remnant_stats; no toast, the card shows the result.
    void analyze_remnants_now();

    // --- Camera fitting and drag-built targets.
    void fit_camera_to_world();
    void fit_camera_to_baked();
    // The target a create-target drag from `start` to `end` (cm) describes,
    // from the shape's template, or none when the drag is too small for it.
    std::optional<TargetSpec> build_target_from_drag(CreateShape shape, glm::vec2 start,
                                                     glm::vec2 end) const;

    // The staged body under a world point (cm), projectiles first; reads
    // only.
    SceneHit hit_test_scene(glm::vec2 point) const { return quilm::hit_test_scene(scene, point); }

    // --- Live tools (live_tool_strokes.cpp). Once per frame while a brush,
    // eraser, laser or vortex stroke is held (`interaction` holds its
    // variant; anything else does nothing): commits a scrubbed timeline,
    // applies one frame of the tool at the cursor and sets its marker. In
    // 2D the cursor is the world point (cm); in 3D the point on the working
    // plane and the cursor's ray.
    void apply_live_tool_continuous(float x, float y);
    void apply_live_tool_continuous_3d(glm::vec3 point, glm::vec3 ray_origin, glm::vec3 ray_dir);

    // The particle count and clock of the world the run uses now.
    std::size_t active_world_size() const { return dim_3d ? world_3d.size() : world_2d.size(); }
    float active_world_time() const { return dim_3d ? world_3d.time : world_2d.time; }

    // The window shell's interface, besides the frame update. Nothing is
    // kept between runs: saving and exit do nothing.
    void save() {}
    void on_exit() {}
    std::chrono::seconds auto_save_interval() const { return std::chrono::seconds(30); }
    // The window's clear colour: (12, 12, 12) at alpha 180, premultiplied,
    // as fractions; whatever the theme.
    std::array<float, 4> clear_color() const;
    // Whether the toolkit's widget memory (window places, scroll offsets)
    // is meant to outlive a run. The shell writes no settings file, so it
    // lasts for the session.
    bool persist_widget_memory() const { return true; }
    void raw_input_hook(const FrameInput&) {}
};

// The six target templates and the projectile template the designers start
// from.
std::array<TargetSpec, 6> default_target_templates();
// The bake settings as the application holds them, with the spacings of its
// resolution level.
BakeSettings bake_settings_of(const QuillmereApp& app);
ProjectileSpec default_projectile_template();

}  // namespace quilm
