// The Simulation tab's card order; see simulation_tab.hpp.
#include "panels/simulation_tab.hpp"

namespace quilm {

void draw_simulation_tab(QuillmereApp& app) {
    if (app.run_mode == RunMode::Staging) draw_staging_card(app);
    draw_live_tools_card(app);
    if (app.dim_3d) draw_camera_card(app);
    draw_channels_card(app);
    draw_solver_card(app);
    draw_export_card(app);
    draw_instruments_card(app);
    draw_scenario_brief_card(app);
}

}  // namespace quilm
