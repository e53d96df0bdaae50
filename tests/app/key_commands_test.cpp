// The keyboard map, driven with injected key events through the frame's key
// handler: which keys act in which run mode, what Cmd and a shown pixel
// editor change, the clamps of the brush keys, scrubbing with the arrows,
// the saves and pins with their toasts, and a focused text field that
// silences every key.
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_update.hpp"
#include "app/staging_commands.hpp"
#include "app_fixture.hpp"
#include "panels/window_frame.hpp"
#include "record/image_checks.hpp"

namespace quilm {
namespace {

using test::AppCommands;
using test::small_scene;

// The flags are set by position: first Shift, second Ctrl, fourth Super. Reordering the fields of
// Modifiers would still compile here but change what these constants mean.
constexpr Modifiers NONE{};
constexpr Modifiers SHIFT{true, false, false, false};
constexpr Modifiers CTRL{false, true, false, false};
constexpr Modifiers SUPER{false, false, false, true};
constexpr Modifiers CTRL_SHIFT{true, true, false, false};

// Puts several presses into a single frame, in the order given. The held modifiers belong to the
// frame as a whole and are separate from the ones each press carries, so a test can set either
// without the other.
FrameInput keys(std::initializer_list<KeyPress> k, Modifiers held = {}) {
    FrameInput in;
    in.keys = k;
    in.mods = held;
    return in;
}
// One fresh press, not an auto-repeat. The modifiers travel on the press itself and the frame's
// own stay at their default.
FrameInput key(Key k, Modifiers m = NONE) {
    return keys({{k, false, m}});
}

// Without a GUI context the handler has no focus to ask about, so these run
// the map directly; the focus test brings its own context.
class Keys : public AppCommands {
  protected:
    void press(const FrameInput& in) { handle_keys(*app, in); }
    void press(Key k, Modifiers m = NONE) { press(key(k, m)); }
    // Gives an empty string when no toast is shown, so a text comparison simply fails instead of
    // reading an empty optional.
    std::string toast() const { return app->toast ? app->toast->text : std::string(); }
};

// Puts a job with only a world into the app. That is enough for bake_job to count as present,
// which is all the Escape and text focus tests need; no baking is done here.
void give_a_running_bake(QuillmereApp& app) {
    BakeJob job;
    job.world = std::make_unique<ContinuumWorld>(0.35f);
    app.bake_job = std::move(job);
}

// Each row prepares a new app, sends one frame through the handler and checks the state that
// results.
TEST_F(Keys, KeyTable) {
    struct Case {
        const char* what;
        std::function<void(QuillmereApp&)> before;
        FrameInput in;
        std::function<bool(const QuillmereApp&)> after;
    };
    // The value is captured by copy at both levels, because the returned function is called long
    // after the parameter is gone.
    const auto radius = [](float r) { return [r](QuillmereApp& a) { a.brush_radius = r; }; };
    // The comparison is exact, so the handler's arithmetic has to land on the same float as the
    // literal in the row.
    const auto radius_is = [](float r) {
        return [r](const QuillmereApp& a) { return a.brush_radius == r; };
    };
    const auto tool = [](LiveTool t) { return [t](QuillmereApp& a) { a.live_tool = t; }; };
    const auto tool_is = [](LiveTool t) {
        return [t](const QuillmereApp& a) { return a.live_tool == t; };
    };
    const auto channel = [](VisChannel c) { return [c](QuillmereApp& a) { a.vis_channel = c; }; };
    const auto channel_is = [](VisChannel c) {
        return [c](const QuillmereApp& a) { return a.vis_channel == c; };
    };
    // Two targets and one projectile, with the staging world rebuilt from them. The rebuild
    // matters to the C row, which expects the world to end up empty as well as the scene.
    const auto staged = [](QuillmereApp& a) {
        a.scene = small_scene(2, 1);
        a.rebuild_staging_world();
    };
    // The count matches the two targets that staged puts in; it shows that a key left the scene
    // alone.
    const auto has_scene = [](const QuillmereApp& a) { return a.scene.targets.size() == 2; };
    // A running scene with a block of TNT.
    const auto charged_run = [](QuillmereApp& a) {
        // The block is the whole scene, with no projectile, so every particle of the launched
        // world is a charge. The D row relies on this when it expects the world's size as the
        // number detonated. The kind must be replaced before the launch.
        a.scene = small_scene(1, 0);
        a.scene.targets[0].kind = target_kind::Box{2.0f, 2.0f, MaterialId{mat::TNT}};
        a.launch();
    };
    // The bracket rows fix a step of 0.6 and a range of 0.8 to 22: 3.5 becomes 2.9 or 4.1, 1.0 -
    // 0.6 = 0.4 is raised to 0.8, and 21.8 + 0.6 = 22.4 is lowered to 22. A press and its repeat
    // in one frame give 2.9, not 2.3. Ctrl and Super block the tool letters but not the digits or
    // brackets.
    const Case cases[] = {
        {"1 picks the material channel", channel(VisChannel::Speed), key(Key::Num1),
         channel_is(VisChannel::Material)},
        {"Ctrl+1 still picks it", channel(VisChannel::Speed), key(Key::Num1, CTRL),
         channel_is(VisChannel::Material)},
        {"8 picks X-ray", {}, key(Key::Num8), channel_is(VisChannel::XRay)},
        {"9 does nothing", channel(VisChannel::Speed), key(Key::Num9),
         channel_is(VisChannel::Speed)},
        {"0 does nothing", channel(VisChannel::Speed), key(Key::Num0),
         channel_is(VisChannel::Speed)},
        {"[ at 1.0 gives 0.8", radius(1.0f), key(Key::LeftBracket), radius_is(0.8f)},
        {"] at 21.8 gives 22", radius(21.8f), key(Key::RightBracket), radius_is(22.0f)},
        {"] above the range comes down to 22", radius(40.0f), key(Key::RightBracket),
         radius_is(22.0f)},
        {"Ctrl+[ still shrinks", radius(3.5f), key(Key::LeftBracket, CTRL), radius_is(2.9f)},
        {"a press and its repeats in one frame act once", radius(3.5f),
         keys({{Key::LeftBracket, false, {}}, {Key::LeftBracket, true, {}}}), radius_is(2.9f)},
        {"an auto-repeat alone counts as a press", radius(3.5f),
         keys({{Key::RightBracket, true, {}}}), radius_is(4.1f)},
        {"B picks the brush", {}, key(Key::B), tool_is(LiveTool::MatterBrush)},
        {"E picks the eraser", {}, key(Key::E), tool_is(LiveTool::VoidEraser)},
        {"L picks the laser", {}, key(Key::L), tool_is(LiveTool::ThermalLaser)},
        {"G picks the vortex", {}, key(Key::G), tool_is(LiveTool::GravityVortex)},
        {"X picks the blast", {}, key(Key::X), tool_is(LiveTool::ShockBlast)},
        {"Q goes back to interact", tool(LiveTool::ShockBlast), key(Key::Q),
         tool_is(LiveTool::Interact)},
        {"Ctrl+Q does nothing", tool(LiveTool::MatterBrush), key(Key::Q, CTRL),
         tool_is(LiveTool::MatterBrush)},
        {"Super+Q does nothing", tool(LiveTool::MatterBrush), key(Key::Q, SUPER),
         tool_is(LiveTool::MatterBrush)},
        {"Ctrl held over the frame counts too", tool(LiveTool::MatterBrush),
         keys({{Key::Q, false, {}}}, CTRL), tool_is(LiveTool::MatterBrush)},
        {"C clears the scene", staged, key(Key::C),
         [](const QuillmereApp& a) { return a.scene.targets.empty() && a.world_2d.size() == 0; }},
        {"Ctrl+C does nothing", staged, key(Key::C, CTRL), has_scene},
        {"V shows flow vectors",
         {},
         key(Key::V),
         [](const QuillmereApp& a) { return a.show_flow_vectors; }},
        {"M turns the caliper on and keeps its segment",
         [](QuillmereApp& a) {
             // Only the segment is set, not caliper_on, so the check sees both the switch made by
             // M and the survival of an earlier measurement.
             a.caliper = std::pair{glm::vec2(1, 2), glm::vec2(3, 4)};
         },
         key(Key::M), [](const QuillmereApp& a) { return a.caliper_on && a.caliper; }},
        {"F1 opens help", {}, key(Key::F1), [](const QuillmereApp& a) { return a.help_open; }},
        {"Shift+/ opens help",
         {},
         key(Key::Slash, SHIFT),
         [](const QuillmereApp& a) { return a.help_open; }},
        {"F1 with Shift+/ toggles once",
         {},
         keys({{Key::F1, false, {}}, {Key::Slash, false, SHIFT}}),
         [](const QuillmereApp& a) { return a.help_open; }},
        {"F3 switches to 3D", staged, key(Key::F3),
         [](const QuillmereApp& a) { return a.dim_3d && a.world_3d.size() > 0; }},
        {"Space launches a staged scene", staged, key(Key::Space),
         [](const QuillmereApp& a) { return a.run_mode == RunMode::Live && !a.paused; }},
        {"Space pauses a run",
         [&](QuillmereApp& a) {
             staged(a);
             a.launch();
         },
         key(Key::Space), [](const QuillmereApp& a) { return a.paused; }},
        {"Space with nothing staged does nothing",
         {},
         key(Key::Space),
         [](const QuillmereApp& a) { return a.run_mode == RunMode::Staging; }},
        {"Delete removes the selection while staging",
         [&](QuillmereApp& a) {
             staged(a);
             // With two targets staged, exactly one left shows that the selected one went and the
             // other stayed.
             a.selection = selection::Target{0};
         },
         key(Key::Delete), [](const QuillmereApp& a) { return a.scene.targets.size() == 1; }},
        {"Delete does nothing in a run",
         [&](QuillmereApp& a) {
             staged(a);
             a.launch();
             // Selected after the launch, so a selection surely exists when Delete arrives and the
             // run mode is the only reason for it to do nothing.
             a.selection = selection::Target{0};
         },
         key(Key::Delete), has_scene},
        {"R in a run goes back to staging",
         [&](QuillmereApp& a) {
             staged(a);
             a.launch();
         },
         key(Key::R), [](const QuillmereApp& a) { return a.run_mode == RunMode::Staging; }},
        {"R in playback at time 0 goes back to staging",
         [](QuillmereApp& a) { a.run_mode = RunMode::Playback; }, key(Key::R),
         [](const QuillmereApp& a) { return a.run_mode == RunMode::Staging; }},
        {"R in playback after a run goes back to it, paused",
         [&](QuillmereApp& a) {
             staged(a);
             // The time is what tells this row from the one before: at 0 playback has no run to
             // return to and R goes to staging, while at 12.5 it returns to the live run. The
             // world is never stepped; the time is simply written in.
             a.world_2d.time = 12.5f;
             a.run_mode = RunMode::Playback;
         },
         key(Key::R),
         [](const QuillmereApp& a) {
             // An unchanged time proves that the run was resumed and not rebuilt from the scene.
             // 12.5 is exact in binary, so plain equality is sound.
             return a.run_mode == RunMode::Live && a.paused && a.world_2d.time == 12.5f;
         }},
        {"Ctrl+R does nothing", [](QuillmereApp& a) { a.run_mode = RunMode::Playback; },
         key(Key::R, CTRL), [](const QuillmereApp& a) { return a.run_mode == RunMode::Playback; }},
        {"S steps a staged world once, as it stands, and pauses", staged, key(Key::S),
         [](const QuillmereApp& a) {
             // The key moves the app from staging to a live run, takes one step and leaves it
             // paused, with at least one snapshot to scrub back to.
             return a.run_mode == RunMode::Live && a.paused && a.world_2d.step_count == 1 &&
                    a.timeline_2d.size() >= 1;
         }},
        {"S steps a running 3D world once",
         [&](QuillmereApp& a) {
             staged(a);
             // The dimension is chosen before the launch, so that the run starts in 3D and the
             // step is counted on world_3d.
             a.set_sim_dimension(true);
             a.launch();
         },
         key(Key::S), [](const QuillmereApp& a) { return a.paused && a.world_3d.step_count == 1; }},
        {"S does nothing in playback",
         [&](QuillmereApp& a) {
             // There is matter to step, so a step count of 0 comes from the playback mode and not
             // from an empty world.
             staged(a);
             a.run_mode = RunMode::Playback;
         },
         key(Key::S),
         [](const QuillmereApp& a) {
             return a.run_mode == RunMode::Playback && a.world_2d.step_count == 0;
         }},
        {"D in a run sets off every charge", charged_run, key(Key::D),
         [](const QuillmereApp& a) {
             // The expected text is built after the key has acted, so it also relies on a
             // detonation leaving the particle count as it was.
             return a.toast && a.toast->text == "Detonated " + std::to_string(a.world_2d.size()) +
                                                    " energetic charge cell(s)!";
         }},
        {"Ctrl+D does nothing", charged_run, key(Key::D, CTRL),
         [](const QuillmereApp& a) { return !a.toast && a.world_2d.reacted_count == 0; }},
        {"Shift+D in playback does nothing",
         [&](QuillmereApp& a) {
             charged_run(a);
             a.run_mode = RunMode::Playback;
         },
         key(Key::D, SHIFT), [](const QuillmereApp& a) { return !a.toast; }},
        {"Escape closes both windows", [](QuillmereApp& a) { a.help_open = a.library_open = true; },
         key(Key::Escape),
         [](const QuillmereApp& a) { return !a.help_open && !a.library_open && !a.toast; }},
        {"Escape cancels a bake and says so", give_a_running_bake, key(Key::Escape),
         [](const QuillmereApp& a) {
             return !a.bake_job && a.toast && a.toast->text == "Bake cancelled";
         }},
    };
    for (const Case& c : cases) {
        // A new app for each row, on the fixture's clock, keeps any row from depending on what an
        // earlier one left behind.
        app = std::make_unique<QuillmereApp>(test::test_services(clock));
        // Rows that start from the default state leave this function empty, and calling an empty
        // std::function would throw.
        if (c.before) c.before(*app);
        press(c.in);
        // A failed row reports its own description and the rows after it still run.
        EXPECT_TRUE(c.after(*app)) << c.what;
    }
}

TEST_F(Keys, ArrowsScrubTheTimelineOfALiveRun) {
    // Five snapshots, nothing pending: Left three times shows 3, 2 and 1 and
    // pauses; Right at the last snapshot shows it again.
    app->scene = small_scene(1, 0);
    app->launch();
    ContinuumWorld& w = app->world_2d;
    // The launch has already recorded the state at time 0, so four more make five. Snapshot k
    // holds time k, which lets the checks below compare a restored time directly with an index.
    for (int k = 1; k < 5; ++k) {
        w.time = float(k);
        app->timeline_2d.maybe_record(w);
    }
    ASSERT_EQ(app->timeline_2d.size(), 5u);
    // With no pending branch the walk starts from the last snapshot, index 4, so the first Left
    // lands on 3. Each further press moves on from the pending index.
    for (std::size_t want : {3u, 2u, 1u}) {
        // A time that no snapshot holds; it can only turn into the wanted one if the snapshot was
        // really restored into the world.
        w.time = 99.0f;
        press(Key::Left);
        EXPECT_EQ(app->timeline_2d.pending_branch, std::optional<std::size_t>(want));
        EXPECT_EQ(w.time, float(want));
        EXPECT_TRUE(app->paused);
    }
    EXPECT_EQ(app->timeline_2d.size(), 5u);  // scrubbing keeps the future
    // Left wins over Right.
    press(keys({{Key::Right, false, {}}, {Key::Left, false, {}}}));
    // The pending index was 1, so Left gives 0 where Right would have given 2.
    EXPECT_EQ(app->timeline_2d.pending_branch, std::optional<std::size_t>(0));
    // Without a pending branch Right also starts from the last snapshot. It cannot go past index
    // 4, so it restores that one, and 99 becomes 4.
    app->timeline_2d.pending_branch.reset();
    w.time = 99.0f;
    press(Key::Right);
    EXPECT_EQ(app->timeline_2d.pending_branch, std::optional<std::size_t>(4));
    EXPECT_EQ(w.time, 4.0f);

    // In 3D the 3D recorder is scrubbed.
    app->dim_3d = true;
    // The 3D recorder gets two snapshots, one at time 0 from the reset and one at 5. Left from the
    // last, index 1, therefore lands on index 0 and time 0.
    app->world_3d.push_particle({0, 0, 0}, {0, 0, 0}, MaterialId{mat::AL}, 1, 293.0f);
    app->timeline_3d.reset(app->world_3d);
    app->world_3d.time = 5.0f;
    app->timeline_3d.maybe_record(app->world_3d);
    press(Key::Left);
    EXPECT_EQ(app->timeline_3d.pending_branch, std::optional<std::size_t>(0));
    EXPECT_EQ(app->world_3d.time, 0.0f);

    // Staging ignores the arrows; an empty recorder does nothing.
    app->dim_3d = false;
    app->run_mode = RunMode::Staging;
    // Cleared first, so that a value found after the key could only have come from it.
    app->timeline_2d.pending_branch.reset();
    press(Key::Left);
    EXPECT_FALSE(app->timeline_2d.pending_branch);
    app->run_mode = RunMode::Live;
    app->timeline_2d.snapshots.clear();
    // The mode is live again, which leaves the empty recorder as the only reason for Left to do
    // nothing; a scrub would have set this flag.
    app->paused = false;
    press(Key::Left);
    EXPECT_FALSE(app->paused);
}

// The playhead is cut down to a whole frame before the step and then kept within the frames. Left
// from 3.7 goes by 3 to 2, where rounding would give 3; Right from 9.2 goes by 9 to 10 and is held
// at 9, the last of ten.
TEST_F(Keys, ArrowsStepWholeBakedFramesInPlayback) {
    app->run_mode = RunMode::Playback;
    struct Case {
        const char* what;
        std::size_t frames;
        float playhead;
        Key k;
        float want;
    };
    const Case cases[] = {
        {"Left at 0 stays", 10, 0.0f, Key::Left, 0.0f},
        {"Left from 3.7 goes to 2", 10, 3.7f, Key::Left, 2.0f},
        {"Right from 9.2 of 10 stays on the last", 10, 9.2f, Key::Right, 9.0f},
        {"Right from 4.5 goes to 5", 10, 4.5f, Key::Right, 5.0f},
        {"one frame", 1, 0.0f, Key::Right, 0.0f},
    };
    for (const Case& c : cases) {
        app->baked_animation = BakedAnimation{};
        // Only the number of frames matters to the arrows, so their contents stay at the default.
        app->baked_animation->frames.resize(c.frames);
        app->playhead = c.playhead;
        // Set again for each row, because an arrow stops playback even when the playhead has
        // nowhere to go, as with Left at 0.
        app->baked_playing = true;
        press(c.k);
        EXPECT_EQ(app->playhead, c.want) << c.what;
        EXPECT_FALSE(app->baked_playing) << c.what;
    }
    // Without an animation nothing happens.
    app->baked_animation.reset();
    // A fractional playhead would show even a mere cut to the whole frame.
    app->playhead = 2.5f;
    app->baked_playing = true;
    press(Key::Left);
    EXPECT_EQ(app->playhead, 2.5f);
    EXPECT_TRUE(app->baked_playing);
}

TEST_F(Keys, AShownPixelEditorTakesCmdSAndUndoAndSilencesTheSceneKeys) {
    // These two settings bring up the target editor. The assertion below holds the premise of the
    // whole test: without a shown editor the same keys would act on the scene.
    app->active_tab = AppTab::Targets;
    app->targets_tab_designer = false;
    ASSERT_EQ(app->shown_pixel_editor(), std::optional<EditorSlot>(EditorSlot::Targets));
    stage(small_scene(1, 0));
    app->selection = selection::Target{0};
    // The tool, channel and radius are all set to values that Q, 1 and [ would change, so an
    // unchanged state means the keys were silenced.
    app->live_tool = LiveTool::MatterBrush;
    app->vis_channel = VisChannel::Speed;
    app->brush_radius = 3.5f;
    for (Key k : {Key::Q, Key::Num1, Key::LeftBracket, Key::Delete, Key::C, Key::R}) press(k);
    EXPECT_EQ(app->live_tool, LiveTool::MatterBrush);
    EXPECT_EQ(app->vis_channel, VisChannel::Speed);
    EXPECT_EQ(app->brush_radius, 3.5f);
    EXPECT_EQ(app->scene.targets.size(), 1u);

    // Cmd+Z undoes in the editor, not in the scene.
    BlueprintEditor& ed = app->target_editor;
    // A copy, since the edit below changes the blueprint in place. The state before the edit is
    // pushed first, and that is the one undo brings back.
    const PixelBlueprint before = ed.blueprint;
    ed.push_undo(ed.blueprint);
    ed.blueprint.cells[0] = MaterialId{mat::CU};
    // Undo is sent with Ctrl and the save below with Super, so both are shown to count as Cmd.
    press(Key::Z, CTRL);
    EXPECT_EQ(ed.blueprint.cells, before.cells);
    EXPECT_EQ(app->scene.targets.size(), 1u);

    // Cmd+S saves the target design.
    press(Key::S, SUPER);
    // The editor reports on its own status line, which must exist before its text is read; the
    // app's toast stays empty.
    ASSERT_TRUE(ed.status);
    EXPECT_EQ(ed.status->text.rfind("Saved ", 0), 0u) << ed.status->text;
    EXPECT_FALSE(std::filesystem::is_empty(data_dir("targets")));
    EXPECT_FALSE(app->toast);

    // Space still launches.
    press(Key::Space);
    EXPECT_EQ(app->run_mode, RunMode::Live);
}

TEST_F(Keys, BothSceneSavesSayWhenTheNamesUsualFileHeldAnotherScene) {
    // Cmd+S and the staging card's Save button toast alike: the path, then
    // what happened to the name.
    stage(small_scene(1, 0));
    const std::string dir = data_dir("scenes").string();
    // The order of the rows matters, as each finds the files of those before it. The names "a b",
    // "a_b" and the invalid one all lead to a_b.qsc: the first takes it, the second gets _2 and
    // the third _3. The last row saves "a b" again and writes over its own file, so no note is
    // added. The split literal keeps the letter b out of the hex escape.
    const struct {
        std::string name;
        std::function<void()> save;
        std::string toast;
    } cases[] = {
        {"a b", [&] { press(Key::S, CTRL); }, "Saved scene: " + dir + "/a_b.qsc"},
        {"a_b", [&] { press(Key::S, CTRL); },
         "Saved scene: " + dir +
             "/a_b_2.qsc (a_b.qsc holds another scene, \"a b\", so this one was saved as "
             "a_b_2.qsc)"},
        {"a\xFF"
         "b",
         [&] { save_scene_from_staging(*app); },
         "Saved scene: " + dir +
             "/a_b_3.qsc (the name was not valid UTF-8 and was saved as \"a\uFFFDb\"; a_b.qsc "
             "holds another scene, \"a b\", so this one was saved as a_b_3.qsc)"},
        {"a b", [&] { save_scene_from_staging(*app); }, "Saved scene: " + dir + "/a_b.qsc"},
    };
    for (const auto& c : cases) {
        app->scene_name = c.name;
        c.save();
        EXPECT_EQ(toast(), c.toast);
    }
    // Four saves leave three scenes because the last replaced the first. The third is listed under
    // its repaired name, with the replacement character in place of the bad byte.
    ASSERT_EQ(app->saved_scenes.size(), 3u);  // the list is read again
    EXPECT_EQ(app->saved_scenes[0].first, "a b");
    EXPECT_EQ(app->saved_scenes[1].first, "a_b");
    EXPECT_EQ(app->saved_scenes[2].first, "a\uFFFDb");
}

TEST_F(Keys, CmdSSavesTheSceneOrSaysWhyNot) {
    stage(small_scene(1, 1));
    app->scene_name = "Range One";
    press(Key::S, CTRL);
    ASSERT_TRUE(app->toast);
    EXPECT_EQ(toast().rfind("Saved scene: ", 0), 0u) << toast();
    // The rest of the toast is taken as the path, which works because a first save under a free
    // name adds no note after it.
    const std::filesystem::path path = toast().substr(std::string("Saved scene: ").size());
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
    EXPECT_TRUE(std::filesystem::equivalent(path.parent_path(), data_dir("scenes")));
    ASSERT_EQ(app->saved_scenes.size(), 1u);  // the list is read again
    EXPECT_EQ(app->saved_scenes[0].first, "Range One");
    EXPECT_EQ(app->saved_scenes[0].second.targets.size(), 1u);
    EXPECT_EQ(app->saved_scenes[0].second.projectiles.size(), 1u);
    // Plain S is the single step, not a save.
    app->toast.reset();
    press(Key::S, NONE);
    EXPECT_NE(toast().rfind("Saved scene", 0), 0u);

    // A file where the scenes folder should be: the save fails and the list
    // stays as it was.
    std::filesystem::remove_all(data_dir("scenes"));
    // The temporary stream closes at the end of the statement, so the plain file is on disk before
    // the key is pressed.
    std::ofstream(data_dir("scenes")) << "not a folder";
    press(Key::S, CTRL);
    EXPECT_EQ(toast().rfind("Scene save failed: ", 0), 0u) << toast();
    // Some reason must follow the prefix; its wording is left open because it may differ between
    // systems.
    EXPECT_GT(toast().size(), std::string("Scene save failed: ").size());
    EXPECT_EQ(app->saved_scenes.size(), 1u);
}

TEST_F(Keys, F12SavesTheShownViewAsAPng) {
    press(Key::F12);
    // A new app has drawn nothing yet, so the export has no pixels to write and says so.
    EXPECT_EQ(toast(), "PNG export failed: Viewport buffer is empty");
    app->canvas_2d.width = 6;
    app->canvas_2d.height = 4;
    // 6 by 4 makes 24 pixels; the buffer has to agree with the width and height set above.
    app->canvas_2d.pixels.assign(24, Rgba8{200, 40, 10, 255});
    press(Key::F12, CTRL);
    const std::string prefix = "Saved PNG capture: ";
    ASSERT_EQ(toast().rfind(prefix, 0), 0u) << toast();
    const std::string path = toast().substr(prefix.size());
    std::string log;
    // The written file is judged by the external pngcheck tool. The quotes keep a path with spaces
    // in one piece.
    EXPECT_EQ(quilm::testing::run_checker("pngcheck -v '" + path + "'", log), 0) << log;
    // Unequal sides would expose a swapped width and height.
    EXPECT_NE(log.find("6 x 4 image"), std::string::npos) << log;
}

TEST_F(Keys, IPinsTheNearestParticleAndUnpinsAnywhere) {
    ContinuumWorld& w = app->world_2d;
    // Positions are given in particle spacings, the unit of the pick radius, so the distances hold
    // whatever the spacing is.
    const float dx = w.dx;
    w.push_particle({0, 0}, {0, 0}, MaterialId{mat::RHA}, 1);
    w.push_particle({2.0f * dx, 0}, {0, 0}, MaterialId{mat::CU}, 1);
    w.push_particle({-2.0f * dx, 0}, {0, 0}, MaterialId{mat::AL}, 1);  // a tie with #1

    // Without a cursor, or with nothing within 3.5 spacings: no pin, no toast.
    press(Key::I);
    EXPECT_FALSE(app->pinned_particle_2d || app->toast);
    // Just beyond the limit from #0, the nearest. The other two are farther still, at about 4.03
    // spacings.
    app->cursor_world_2d = glm::vec2(0.0f, 3.5f * dx + 0.01f);
    press(Key::I);
    EXPECT_FALSE(app->pinned_particle_2d || app->toast);

    // From here #1 and #2 are each about 2.69 spacings away, the root of 2 squared plus 1.8
    // squared. The tie goes to the lower index.
    app->cursor_world_2d = glm::vec2(0.0f, 1.8f * dx);
    w.pos[0] = {0.0f, -5.0f};  // out of range now: #1 and #2 tie
    press(Key::I);
    EXPECT_EQ(app->pinned_particle_2d, std::optional<std::size_t>(1));
    EXPECT_EQ(toast(),
              "Pinned inspector on #1 (" + std::string(MATERIALS[mat::CU].short_name) + ")");
    // Unpinning must work with the cursor outside the view, so it is taken away before the second
    // press.
    app->cursor_world_2d.reset();
    press(Key::I);
    EXPECT_FALSE(app->pinned_particle_2d);
    EXPECT_EQ(toast(), "Unpinned particle inspector");
    press(Key::I, CTRL);  // Cmd+I is not the inspector
    EXPECT_FALSE(app->pinned_particle_2d);

    // 3D: within 3.8 spacings; the cutaway hides solid matter above the cut
    // but never gas.
    app->dim_3d = true;
    ContinuumWorld3D& w3 = app->world_3d;
    w3.push_particle({0, 0, 1.0f}, {0, 0, 0}, MaterialId{mat::RHA}, 1, 293.0f);
    w3.push_particle({0, 0, 2.0f}, {0, 0, 0}, MaterialId{mat::TNT}, 1, 293.0f);
    w3.push_particle({0, 0, -2.0f}, {0, 0, 0}, MaterialId{mat::CU}, 1, 293.0f);
    // Distances from the cursor are 0.2 to #0, 0.8 to #1 and 3.2 to #2. The cut at 0 hides the
    // first two, which are solid, so the farthest one is pinned.
    app->cursor_world_3d = glm::vec3(0, 0, 1.2f);
    app->cutaway_3d = true;
    app->cut_plane_z = 0.0f;
    press(Key::I);
    EXPECT_EQ(app->pinned_particle_3d, std::optional<std::size_t>(2));
    EXPECT_EQ(toast(),
              "Pinned 3D inspector on #2 (" + std::string(MATERIALS[mat::CU].short_name) + ")");
    press(Key::I);
    EXPECT_EQ(toast(), "Unpinned 3D particle inspector");
    w3.status[1] = status_code(ParticleStatus::Reacted);
    press(Key::I);
    EXPECT_EQ(app->pinned_particle_3d, std::optional<std::size_t>(1));
    EXPECT_FALSE(app->pinned_particle_2d);
}

TEST_F(Keys, NothingActsWhileATextFieldHasFocus) {
    // The staged scene and the bake give Space, C and Escape something to act on, so an unchanged
    // state means they were held back.
    stage(small_scene(1, 0));
    give_a_running_bake(*app);
    test::HeadlessGui gui;
    char name[32] = "scene";
    // One whole GUI frame. Input is fed before NewFrame, where ImGui takes it in, and the focus
    // request comes just before the field because it applies to the next widget. It is repeated
    // only until the field holds the keyboard.
    const auto field_frame = [&](const FrameInput& in) {
        gui.feed(in);
        ImGui::NewFrame();
        ImGui::Begin("panel");
        if (!ImGui::GetIO().WantTextInput) ImGui::SetKeyboardFocusHere();
        ImGui::InputText("name", name, sizeof name);
        ImGui::End();
        // The window's frame hands the keys on with the field's hold.
        handle_keys(*app, gui_frame_input(in));
        ImGui::Render();
    };
    // Focus asked for in one frame takes effect in a later one, so a few empty frames pass before
    // the keys are sent. The assertion makes sure the field really has the keyboard.
    for (int k = 0; k < 4; ++k) field_frame({});
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    // Opened only now, so Escape has a window to close as well as a bake to cancel; both must
    // survive.
    app->library_open = true;
    field_frame(keys({{Key::Space, false, {}},
                      {Key::Escape, false, {}},
                      {Key::F1, false, {}},
                      {Key::C, false, {}}}));
    EXPECT_EQ(app->run_mode, RunMode::Staging);
    EXPECT_TRUE(app->library_open);
    EXPECT_TRUE(app->bake_job);
    EXPECT_FALSE(app->help_open);
    EXPECT_EQ(app->scene.targets.size(), 1u);
}

}  // namespace
}  // namespace quilm
