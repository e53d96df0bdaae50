// The keyboard map; see key_commands.hpp. All key states are read first into
// one record; the cheap toggles and field changes then act in table order,
// and the commands that load, save, switch worlds or step them act after
// those in a fixed order, so a frame with several keys always does the same
// thing (F3 with Cmd+Z switches the dimension, then undoes).
#include "app/key_commands.hpp"

#include <cmath>
#include <string>

#include "app/dock_commands.hpp"
#include "common/numeric.hpp"
#include "scene/scene_file.hpp"

namespace quilm {

namespace {

// The modifiers mean something only together with `pressed`: a key that did not arrive still
// carries the frame's modifiers, so each test has to look at `pressed` first.
struct KeyState {
    bool pressed = false;
    Modifiers mods;  // the frame's modifiers and those of its presses
};

// A key is pressed when any press of it (auto-repeats included) arrived
// this frame; several presses act once.
KeyState read_key(const FrameInput& in, Key k) {
    // Starts from the frame's modifiers and ORs in those of each press, so Cmd+Z still counts as
    // Cmd+Z when Cmd was let go before the frame ended. The cost is that a bare press and a Cmd
    // press of the same key in one frame merge into a single Cmd press.
    KeyState s{false, in.mods};
    for (const KeyPress& p : in.keys) {
        if (p.key != k) continue;
        s.pressed = true;
        s.mods.shift |= p.mods.shift;
        s.mods.ctrl |= p.mods.ctrl;
        s.mods.alt |= p.mods.alt;
        s.mods.super |= p.mods.super;
    }
    return s;
}

// A snapshot of the keys the map knows, taken before a command runs, so nothing a command does can
// change which other keys count in the same frame.
struct Keys {
    KeyState f1, slash, f3, escape, f12, space, z, y, s, r, c, d, i, v, m, f, q, b, e, l, g, x,
        left_bracket, right_bracket, left, right, del;
    KeyState digit[8];  // 1 to 8

    explicit Keys(const FrameInput& in)
        : f1(read_key(in, Key::F1)),
          slash(read_key(in, Key::Slash)),
          f3(read_key(in, Key::F3)),
          escape(read_key(in, Key::Escape)),
          f12(read_key(in, Key::F12)),
          space(read_key(in, Key::Space)),
          z(read_key(in, Key::Z)),
          y(read_key(in, Key::Y)),
          s(read_key(in, Key::S)),
          r(read_key(in, Key::R)),
          c(read_key(in, Key::C)),
          d(read_key(in, Key::D)),
          i(read_key(in, Key::I)),
          v(read_key(in, Key::V)),
          m(read_key(in, Key::M)),
          f(read_key(in, Key::F)),
          q(read_key(in, Key::Q)),
          b(read_key(in, Key::B)),
          e(read_key(in, Key::E)),
          l(read_key(in, Key::L)),
          g(read_key(in, Key::G)),
          x(read_key(in, Key::X)),
          left_bracket(read_key(in, Key::LeftBracket)),
          right_bracket(read_key(in, Key::RightBracket)),
          left(read_key(in, Key::Left)),
          right(read_key(in, Key::Right)),
          del(read_key(in, Key::Delete)) {
        // The position in this list is the index later cast to a VisChannel, so the order has to
        // stay 1 to 8.
        const Key digits[8] = {Key::Num1, Key::Num2, Key::Num3, Key::Num4,
                               Key::Num5, Key::Num6, Key::Num7, Key::Num8};
        for (int k = 0; k < 8; ++k) digit[k] = read_key(in, digits[k]);
    }
};

// A letter key without Cmd; with Cmd only S, Y and Z mean anything.
bool plain(const KeyState& k) {
    // Shift and Alt do not disqualify a press, which is what lets Shift+D reach the detonate
    // command as a variant of D.
    return k.pressed && !k.mods.command();
}
bool with_cmd(const KeyState& k) {
    return k.pressed && k.mods.command();
}

void save_scene(QuillmereApp& app) {
    const StoreResult r = save_scene_to_disk(app.scene_name, app.scene);
    if (r.ok()) {
        // Listed again only after a successful write, so a new scene name shows up; a failed save
        // leaves the list as it was.
        app.saved_scenes = list_saved_scenes();
        app.set_toast(with_note("Saved scene: " + r.path.string(), r));
    } else {
        app.set_toast("Scene save failed: " + r.error);
    }
}

// The particle nearest to `cursor` strictly within `radius`, the lowest
// index on a tie; `skip(i)` leaves a particle out.
template <class Vec, class Skip>
std::optional<std::size_t> nearest_particle(const std::vector<Vec>& pos, Vec cursor, float radius,
                                            Skip&& skip) {
    std::optional<std::size_t> best;
    // Starting at the squared radius with a strict comparison gives both rules at once: with
    // radius 2 a particle at distance 2 gives 4 < 4 and is left out, and a later particle at an
    // equal distance never replaces an earlier one. A NaN distance fails the comparison too.
    float best_d2 = radius * radius;
    for (std::size_t i = 0; i < pos.size(); ++i) {
        if (skip(i)) continue;
        const Vec d = pos[i] - cursor;
        float d2 = d.x * d.x + d.y * d.y;
        // Has to be `if constexpr`: a 2D vector has no `z`, so an ordinary `if` would not compile.
        if constexpr (Vec::length() == 3) d2 += d.z * d.z;
        if (d2 < best_d2) {
            best_d2 = d2;
            best = i;
        }
    }
    return best;
}

// Each dimension has its own pin. An existing pin is removed before the cursor is looked at, so
// unpinning works with the pointer outside the view, while pinning needs a cursor position and a
// particle in reach; without them nothing changes and no toast appears.
void toggle_pin(QuillmereApp& app) {
    const std::uint8_t reacted = status_code(ParticleStatus::Reacted);
    if (app.dim_3d) {
        if (app.pinned_particle_3d) {
            app.pinned_particle_3d.reset();
            app.set_toast("Unpinned 3D particle inspector");
            return;
        }
        if (!app.cursor_world_3d) return;
        const ContinuumWorld3D& w = app.world_3d;
        // Under the cutaway, matter above the cut is hidden; gas never is.
        const auto hit =
            nearest_particle(w.pos, *app.cursor_world_3d, 3.8f * w.dx, [&](std::size_t i) {
                return app.cutaway_3d && w.status[i] != reacted && w.pos[i].z > app.cut_plane_z;
            });
        if (!hit) return;
        app.pinned_particle_3d = *hit;
        app.set_toast("Pinned 3D inspector on #" + std::to_string(*hit) + " (" +
                      std::string(MATERIALS[w.material[*hit]].short_name) + ")");
        return;
    }
    if (app.pinned_particle_2d) {
        app.pinned_particle_2d.reset();
        app.set_toast("Unpinned particle inspector");
        return;
    }
    if (!app.cursor_world_2d) return;
    const ContinuumWorld& w = app.world_2d;
    const auto hit = nearest_particle(w.pos, *app.cursor_world_2d, 3.5f * w.dx,
                                      [](std::size_t) { return false; });
    if (!hit) return;
    app.pinned_particle_2d = *hit;
    app.set_toast("Pinned inspector on #" + std::to_string(*hit) + " (" +
                  std::string(MATERIALS[w.material[*hit]].short_name) + ")");
}

// One frame or one snapshot back (-1) or forward (+1).
void step_back_or_forward(QuillmereApp& app, int d) {
    if (app.run_mode == RunMode::Playback) {
        if (!app.baked_animation || app.baked_animation->frames.empty()) return;
        // Relies on the empty check above: `size() - 1` on an empty list would wrap to a huge
        // unsigned number.
        const float last = static_cast<float>(app.baked_animation->frames.size() - 1);
        app.baked_playing = false;
        // The playhead can lie between frames, so it is floored before the step: from 7.6, forward
        // gives 8 and back gives 6. The clamp holds it at the first and last frame.
        app.playhead = minf(maxf(std::floor(app.playhead) + static_cast<float>(d), 0.0f), last);
        return;
    }
    if (app.dim_3d) {
        scrub_timeline(app.timeline_3d, app.world_3d, d, app.paused);
    } else {
        scrub_timeline(app.timeline_2d, app.world_2d, d, app.paused);
    }
}

}  // namespace

float stepped_brush_radius(float radius, int direction) {
    // The limits apply after the step, so the last one may be shorter: 1.0 down gives 0.8 rather
    // than 0.4, and 21.8 up gives 22.
    return minf(maxf(radius + 0.6f * static_cast<float>(direction), 0.8f), 22.0f);
}

void run_key_commands(QuillmereApp& app, const FrameInput& input) {
    const Keys k(input);
    // Read once before any command, so the keys gated by it follow the state at the start of the
    // frame even if a command changes what is shown.
    const bool editor = app.shown_pixel_editor().has_value();

    // Toggles and field changes, as the keys are read.
    if (k.f1.pressed || (k.slash.pressed && k.slash.mods.shift)) app.help_open = !app.help_open;
    if (k.escape.pressed) {
        app.library_open = false;
        app.help_open = false;
        if (app.bake_job) {
            app.cancel_bake();
            app.set_toast("Bake cancelled");
        }
    }
    // Acts with a pixel editor open as well, and before the run mode tests below, which therefore
    // see whatever mode it leaves.
    if (k.space.pressed) app.toggle_run();
    if (!editor) {
        if (plain(k.r)) {
            if (app.run_mode == RunMode::Playback) {
                app.leave_playback();
            } else {
                app.reset_to_staging();
            }
        }
        if (plain(k.c)) app.clear_scene();
        if (plain(k.v)) app.show_flow_vectors = !app.show_flow_vectors;
        if (plain(k.m)) app.caliper_on = !app.caliper_on;
        if (plain(k.f)) app.fit_camera_to_world();
        // The pairs hold references into `k`, which outlives the table. When several tool keys
        // arrive together the last row wins: Q with X selects ShockBlast.
        const std::pair<const KeyState&, LiveTool> tools[] = {
            {k.q, LiveTool::Interact},      {k.b, LiveTool::MatterBrush},
            {k.e, LiveTool::VoidEraser},    {k.l, LiveTool::ThermalLaser},
            {k.g, LiveTool::GravityVortex}, {k.x, LiveTool::ShockBlast},
        };
        for (const auto& [key, tool] : tools) {
            if (plain(key)) app.live_tool = tool;
        }
        // Both brackets in one frame shrink first and then grow, which cancels out except at the
        // lower limit, where 0.8 stays 0.8 and then becomes 1.4.
        if (k.left_bracket.pressed) app.brush_radius = stepped_brush_radius(app.brush_radius, -1);
        if (k.right_bracket.pressed) app.brush_radius = stepped_brush_radius(app.brush_radius, +1);
        for (int d = 0; d < 8; ++d) {
            // Key 1 selects channel 0 and key 8 channel 7, so the enumerator order of VisChannel
            // is part of the key map. The highest digit wins when several are pressed.
            if (k.digit[d].pressed) app.vis_channel = static_cast<VisChannel>(d);
        }
        if (k.del.pressed && app.run_mode == RunMode::Staging) app.delete_selected();
    }

    // Commands, in their fixed order.
    if (with_cmd(k.s)) {
        // Cmd+S sits outside the `editor` gate because it serves both cases: the shown editor's
        // slot if there is one, otherwise the scene.
        if (const std::optional<EditorSlot> slot = app.shown_pixel_editor()) {
            app.editor(*slot).save_now(app.services.now());
        } else {
            save_scene(app);
        }
    }
    // Comes before pinning, stepping and undo, so those act on the dimension just switched to.
    if (k.f3.pressed) app.set_sim_dimension(!app.dim_3d);
    if (k.f12.pressed) app.export_png_now();
    if (!editor && plain(k.d) && app.run_mode != RunMode::Playback)
        app.command_detonate_now(k.d.mods.shift);
    if (!editor && plain(k.i)) toggle_pin(app);
    if (!editor && (k.left.pressed || k.right.pressed) &&
        (app.run_mode == RunMode::Live || app.run_mode == RunMode::Playback)) {
        // Left wins when both arrows arrive in one frame.
        step_back_or_forward(app, k.left.pressed ? -1 : +1);
    }
    // Cannot fire together with the Cmd+S save, since both test the same merged modifiers.
    if (!editor && plain(k.s) && app.run_mode != RunMode::Playback) single_step(app);
    // Excluding Shift here keeps Cmd+Shift+Z from undoing and then redoing in the same frame.
    // Neither undo nor redo is gated by `editor`.
    if (with_cmd(k.z) && !k.z.mods.shift) app.undo_active();
    if ((with_cmd(k.z) && k.z.mods.shift) || with_cmd(k.y)) app.redo_active();
}

}  // namespace quilm
