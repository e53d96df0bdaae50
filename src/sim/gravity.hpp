// The width of the self-gravity evaluation, for the tests that hold its
// vector forms to the same bits. Each particle's sum runs in node order in
// every form, so the width changes no result, only the time.
#pragma once

namespace quilm {

// 8 pins blocks of eight particles (the SSE2 form), 16 sixteen to a vector
// where the processor runs AVX-512 (else eight), 0 the widest it runs.
void pin_gravity_lanes(unsigned lanes);

// The width in use: 8 or 16.
unsigned gravity_lanes();

}  // namespace quilm
