// The Simulation tab of the side panel: eight cards stacked in a fixed
// order, some shown only in one run mode or dimension. Each card is drawn
// by its own function beside its concern and edits the application in
// place; the side panel's edit capture makes one undo step of each gesture.
#pragma once

#include <string_view>

#include "app/quillmere_app.hpp"

namespace quilm {

// The cards' titles, in their order on the tab.
inline constexpr std::string_view STAGING_CARD_TITLE = "SCENE STAGING & PERSISTENCE";
inline constexpr std::string_view LIVE_TOOLS_CARD_TITLE = "LIVE INTERACTIVE TOOLS (Q/B/E/L/G/X)";
inline constexpr std::string_view CAMERA_CARD_TITLE = "3D CAMERA & CROSS-SECTION CUTAWAY";
inline constexpr std::string_view CHANNELS_CARD_TITLE = "VISUALIZATION CHANNELS (KEYS 1–8)";
inline constexpr std::string_view SOLVER_CARD_TITLE = "VULKAN GPU & CONTINUUM SOLVER";
inline constexpr std::string_view EXPORT_CARD_TITLE = "RENDER, BAKE & EXPORT (MP4 / MOVABLE)";
inline constexpr std::string_view INSTRUMENTS_CARD_TITLE = "LAB INSTRUMENTATION & CAPTURES";
inline constexpr std::string_view BRIEF_CARD_TITLE = "SCENARIO BRIEF & REFERENCE";

// The whole tab, card by card.
void draw_simulation_tab(QuillmereApp& app);

// 1, only while staging (staging_card.cpp).
void draw_staging_card(QuillmereApp& app);
// 2 (live_tools_card.cpp).
void draw_live_tools_card(QuillmereApp& app);
// 3, only in 3D, and 4 (view_cards.cpp).
void draw_camera_card(QuillmereApp& app);
void draw_channels_card(QuillmereApp& app);
// 5 (solver_card.cpp).
void draw_solver_card(QuillmereApp& app);
// 6 (export_card.cpp).
void draw_export_card(QuillmereApp& app);
// 7 (instruments_card.cpp).
void draw_instruments_card(QuillmereApp& app);
// 8 (scenario_brief_card.cpp).
void draw_scenario_brief_card(QuillmereApp& app);

}  // namespace quilm
