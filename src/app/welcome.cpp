// The welcome cards' texts and buttons; see welcome.hpp.
#include "app/welcome.hpp"

#include <array>

#include "common/text.hpp"
#include "render/palette.hpp"

namespace quilm {

namespace {

// Supplies the welcome card's texts, button rows and labels for each view, and carries out a
// clicked button. A WelcomeAction ties the parts together: welcome_buttons lists the actions in
// row order, welcome_label names each one, and apply_welcome_action turns the chosen one into
// changes to the application.
constexpr std::array<WelcomeAction, 4> BUTTONS_2D = {
    WelcomeAction::OpenLibrary, WelcomeAction::TargetsEditor, WelcomeAction::WarheadEditor,
    WelcomeAction::PaintBrush};
constexpr std::array<WelcomeAction, 3> BUTTONS_3D = {
    WelcomeAction::OpenLibrary, WelcomeAction::PaintBrush, WelcomeAction::SwitchTo2D};

}  // namespace

// The texts are views of string literals, which live as long as the program, so the result can be
// kept without owning them.
WelcomeTexts welcome_texts(bool three_d) {
    if (three_d) {
        return {"QUILLMERE · 3D MODE", palette::ACCENT_VIOLET,
                "True 3D Volumetric Vulkan 1.2 Continuum Shock, Detonation & Planetary Hydrocode",
                "Left-Drag: Orbit 3D  ·  Shift/Mid-Drag: Pan  ·  Scroll: Zoom  ·  Right-Drag: "
                "Fire 3D"};
    }
    return {"QUILLMERE", palette::ACCENT_SKY,
            "Borderless Vulkan 1.2 Continuum Impact, Detonation & Planetary Hydrocode",
            "Right-Drag: Sling projectile  ·  Scroll: Zoom  ·  Middle-Drag: Pan  ·  F1: Help"};
}

// The spans point at constants with static storage, four buttons in 2D and three in 3D, so they
// stay valid after the return.
std::span<const WelcomeAction> welcome_buttons(bool three_d) {
    if (three_d) return BUTTONS_3D;
    return BUTTONS_2D;
}

std::string welcome_label(WelcomeAction action, bool three_d) {
    switch (action) {
        case WelcomeAction::OpenLibrary:
            return printf_string("📂 Browse %d Scenarios", WELCOME_SCENARIO_COUNT);
        case WelcomeAction::TargetsEditor:
            return "🎯 Targets CAD";
        case WelcomeAction::WarheadEditor:
            return "🚀 Warhead CAD";
        case WelcomeAction::PaintBrush:
            return three_d ? "✏ 3D Brush (B)" : "✏ Paint (B)";
        case WelcomeAction::SwitchTo2D:
            return "Switch to 2D (F3)";
    }
    // Reached only by a value outside the enum. With no default case, compilers can warn when a
    // new action lacks a label.
    return {};
}

// Takes no view flag because an action does the same from either card; the brush, offered on both,
// sets the one live tool.
void apply_welcome_action(QuillmereApp& app, WelcomeAction action) {
    switch (action) {
        case WelcomeAction::OpenLibrary:
            app.library_open = true;
            break;
        case WelcomeAction::TargetsEditor:
            app.active_tab = AppTab::Targets;
            // Written along with the tab, so the click lands on the same side of it whatever was
            // open there before.
            app.targets_tab_designer = false;
            break;
        case WelcomeAction::WarheadEditor:
            app.active_tab = AppTab::Projectiles;
            app.projectiles_tab_designer = false;
            break;
        case WelcomeAction::PaintBrush:
            // The first stroke starts the run; choosing the tool does not.
            app.live_tool = LiveTool::MatterBrush;
            break;
        case WelcomeAction::SwitchTo2D:
            app.set_sim_dimension(false);
            break;
    }
}

}  // namespace quilm
