// The floating scenario library: the built-in presets, one row each, with
// the one loaded last marked. Choosing a row hands the preset back to the
// caller, which loads it and closes the window in the same frame. The
// window's frame is final; its body is a plain list until the scenario
// cards arrive, and already takes the category filter they will use.
#pragma once

#include <optional>
#include <string_view>

#include "scene/scenarios.hpp"

namespace quilm {

inline constexpr std::string_view LIBRARY_TITLE = "📂 Scenario & Astrophysics Library";

// Shows the window while `open` is set; its close button clears `open`.
// Returns the preset chosen this frame, if any.
std::optional<ScenarioPreset> draw_scenario_browser_modal(bool& open, ScenarioPreset current,
                                                          ScenarioCategory& category);

}  // namespace quilm
