// The width of the self-gravity evaluation, for the tests that hold its
// vector forms to the same bits. Each particle's sum runs in node order in
// every form, so the width changes no result, only the time.
#pragma once

namespace quilm {

// The widest vector the evaluation may use: 4 pins blocks of eight
// particles as two SSE2 halves, 8 one AVX2 vector where the processor runs
// it, 16 sixteen particles to an AVX-512 vector where it runs that; each
// falls back to the next narrower. 0: the widest it runs.
void pin_gravity_lanes(unsigned lanes);

// The width in use: 4, 8 or 16.
unsigned gravity_lanes();

}  // namespace quilm
