// Cards 3 and 4 of the Simulation tab: the 3D camera and cutaway, and the
// visualisation channels.
#include "panels/simulation_tab.hpp"

namespace quilm {

void draw_camera_card(QuillmereApp&) {}
void draw_channels_card(QuillmereApp&) {}

}  // namespace quilm
