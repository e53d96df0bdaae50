// The top bar's body; see bars.hpp.
#include "app/bars.hpp"

namespace quilm {

void draw_top_bar(QuillmereApp&) {}

}  // namespace quilm
