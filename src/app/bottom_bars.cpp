// The context bars at the bottom of the window; see bars.hpp.
#include "app/bars.hpp"

namespace quilm {

void draw_bake_bar(QuillmereApp&, std::size_t, std::size_t, double, bool) {}

TransportRequests draw_transport_bar(QuillmereApp&, const TransportValues&) { return {}; }

void draw_timeline_bar(QuillmereApp&, std::size_t) {}

}  // namespace quilm
