// The one way the application calls into the recording core. The bake and
// replay functions take the fields they change as a BakeHost, a plain
// record, rather than the application object, so they can be tested on
// their own; the application keeps those fields itself. with_bake_host lends
// them out for one call and takes them back afterwards, by moving, since a
// bake job and a baked animation hold whole worlds and frame lists.
//
// While lent, the application's bake_job and baked_animation are absent;
// the call sees only the host. The host's toast starts empty: whatever
// message the call leaves there is its report and becomes the toast.
#pragma once

#include <utility>

#include "app/quillmere_app.hpp"
#include "record/bake_job.hpp"

namespace quilm {

// Moves the fields out of the application into a host.
BakeHost lend_bake_host(QuillmereApp& app);
// Moves them back; clears the gesture or the baked view's key when the call
// cleared them, and shows the call's message, if any.
void return_bake_host(QuillmereApp& app, BakeHost&& host);

// Runs f(host) on the lent fields and returns its result; the fields go
// back even when f throws.
template <class F>
decltype(auto) with_bake_host(QuillmereApp& app, F&& f) {
    struct Lease {
        QuillmereApp& app;
        BakeHost host;
        ~Lease() { return_bake_host(app, std::move(host)); }
    } lease{app, lend_bake_host(app)};
    return std::forward<F>(f)(lease.host);
}

}  // namespace quilm
