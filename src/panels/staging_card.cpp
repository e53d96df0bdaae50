// Card 1 of the Simulation tab: the staged scene's bodies, the start
// button and saving and loading scenes.
#include "panels/simulation_tab.hpp"

namespace quilm {

void draw_staging_card(QuillmereApp&) {}

}  // namespace quilm
