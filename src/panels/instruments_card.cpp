// Card 7 of the Simulation tab: the lab's instruments and captures.
#include "panels/simulation_tab.hpp"

namespace quilm {

void draw_instruments_card(QuillmereApp&) {}

}  // namespace quilm
