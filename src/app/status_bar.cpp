// The status bar's body; see bars.hpp.
#include "app/bars.hpp"

namespace quilm {

void draw_status_bar(const QuillmereApp&) {}

}  // namespace quilm
