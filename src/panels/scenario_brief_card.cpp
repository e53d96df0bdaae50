// Card 8 of the Simulation tab: what the loaded scenario is about.
#include "panels/simulation_tab.hpp"

namespace quilm {

void draw_scenario_brief_card(QuillmereApp&) {}

}  // namespace quilm
