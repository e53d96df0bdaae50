// Card 5 of the Simulation tab: the compute device and the solver's
// settings.
#include "panels/simulation_tab.hpp"

namespace quilm {

void draw_solver_card(QuillmereApp&) {}

}  // namespace quilm
