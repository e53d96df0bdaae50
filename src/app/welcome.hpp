// When a live view greets the user instead of showing its world: only an
// empty world with nothing in hand and no window over it gets the card.
#pragma once

#include "app/quillmere_app.hpp"

namespace quilm {

// Whether the 2D view (three_d false) or the 3D view (true) shows its
// welcome card this frame.
inline bool welcome_card_due(const QuillmereApp& app, bool three_d) {
    const std::size_t n = three_d ? app.world_3d.size() : app.world_2d.size();
    return n == 0 && !app.interaction && !app.library_open && !app.help_open;
}

}  // namespace quilm
