// Card 2 of the Simulation tab: the live tool and its parameters.
#include "panels/simulation_tab.hpp"

namespace quilm {

void draw_live_tools_card(QuillmereApp&) {}

}  // namespace quilm
