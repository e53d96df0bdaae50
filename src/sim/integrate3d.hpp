// The integration pass of the 3D step: applies each particle's force-pass
// record to its own state (contact load, density, the full deviatoric
// stress with plasticity, damage, reactions, velocity, heat) and returns the
// status counts. Like its 2D twin it is a free function over the world so
// the step driver, the tests and the benchmark can run it alone on
// hand-filled records.
#pragma once

#include <cstdint>

#include "sim/particle_response.hpp"
#include "sim/world3d.hpp"

namespace quilm {

// Integrates every particle of w over dt (us) from its record in
// w.step_out. dx is the particle spacing (cm) that bounds the kick and the
// drift; step_count is the number of steps completed before this one (0:
// the full kick and the drift happen here, later steps give the second half
// kick only). Updates the arrays in place; touches neither the clock nor
// the change counters. Arrays of unequal length, a step_out of another
// length or a material outside the table end the program.
StatusCounts integrate_3d(ContinuumWorld3D& w, float dt, float dx, std::uint64_t step_count);

// The width of this pass and of the 2D one, and of the other light
// per-particle passes of the steps (the prepare launches of both worlds,
// the step-length maps, the force sides of both passes), for the tests and
// benchmarks that hold their wide forms to the bits of the scalar ones: 1
// pins the scalar forms, 16 sixteen particles to a vector where the
// processor runs AVX-512 (else as 0), 8 eight where it runs AVX2 (else as
// 1), 0 the widest it runs. Every width gives the same result.
void pin_integrate_lanes(unsigned lanes);

// The width in use: 16, 8 or 1.
unsigned integrate_lanes();

// Whether the eight-lane forms are the ones in use: the sixteen-lane forms
// are not, the processor runs AVX2 and the passes are not held to the
// scalar forms.
bool eight_lanes();

}  // namespace quilm
