// The floating scenario library: a row of category filters over a scroll
// area of preset cards, two to a row, each with its category pill, title,
// brief and a load button; the preset loaded last is outlined and its button
// reads "Loaded ✔". Pressing a card's button hands the preset back to the
// caller, which loads it and closes the window in the same frame. The filter
// is the caller's, so it outlives the window.
//
// Widget ids: a card's button is its label (as gui text) under
// PushID(int preset value) directly under the window's own id, as if the
// card stood in the window itself; the scroll area around the cards adds
// nothing to the path, so a driver can name a button from the window title,
// the preset and the label alone. The filter buttons are their labels under
// the window's id.
#pragma once

#include <optional>
#include <string_view>

#include "render/pixel.hpp"
#include "scene/scenarios.hpp"

namespace quilm {

inline constexpr std::string_view LIBRARY_TITLE = "📂 Scenario & Astrophysics Library";
inline constexpr std::string_view LIBRARY_LOAD_LABEL = "▶ Load";
inline constexpr std::string_view LIBRARY_LOADED_LABEL = "Loaded ✔";

// A category's pill: accent for its text, tint for its fill.
struct CategoryColors {
    Rgba8 accent, tint;
};
CategoryColors category_colors(ScenarioCategory category);

// Whether the filter shows the preset: the "All Scenarios" filter shows
// every preset, any other only its own.
bool listed_under(ScenarioPreset preset, ScenarioCategory filter);

// Shows the window while `open` is set; its close button clears `open`.
// A filter button sets `category` at once, so the buttons after it and the
// cards of this same frame follow it. Returns the preset chosen this
// frame, if any.
std::optional<ScenarioPreset> draw_scenario_browser_modal(bool& open, ScenarioPreset current,
                                                          ScenarioCategory& category);

}  // namespace quilm
