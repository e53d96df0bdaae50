// The editor's sidebar in the side panel: four cards, top to bottom, the
// design and grid card, the tools card, the material palette and the
// placement card. Only the placement card produces an action; every other
// control acts on the editor at once. Each card is its own function so a
// panel can show one alone; draw_sidebar stacks all four with their
// spacing. All of them draw at the cursor of the current window, as wide
// as its content region.
#pragma once

#include "app/app_types.hpp"
#include "editor/blueprint_editor.hpp"

namespace quilm {

// The four cards; NoAction unless a placement button was clicked. `now`
// dates the save status.
BlueprintEditorAction draw_sidebar(BlueprintEditor& ed, float cell_cm, Instant now);

// Name, preset and saved-design menus, save and its status, grid size and
// the whole-design transforms (editor_sidebar.cpp).
void draw_design_card(BlueprintEditor& ed, Instant now);
// Tool grid and hint, symmetry, filled or hollow, sizes (sidebar_tools.cpp).
void draw_tools_card(BlueprintEditor& ed);
// Category filter, material buttons and the material's description
// (sidebar_tools.cpp).
void draw_palette_card(BlueprintEditor& ed);
// Size, mass and Gurney read-outs, placement and speed, and the Update /
// Place / Stamp buttons (sidebar_placement.cpp).
BlueprintEditorAction draw_placement_card(BlueprintEditor& ed, float cell_cm);

}  // namespace quilm
