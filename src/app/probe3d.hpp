// The particle probe of the 3D view: which particle it reads (the one
// pinned with I, else the nearest one along the pointer's ray) and what it
// says of it (a state word, the position and fourteen values). Plain
// functions of the world, tested without a GUI; the view paints the text
// and the pin's marker.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/probe.hpp"
#include "render/camera3d.hpp"
#include "sim/world3d.hpp"

namespace quilm {

// How far from the pointer's ray (cm) a particle can be picked: a little
// more than a particle's drawn radius, and never less than 1.2 cm.
float probe_pick_radius_3d(float dx);

// The probed particle: the pinned one while its index is below the
// particle count (a pin past it is ignored, not cleared); otherwise, with
// the pointer over the view along `hover_ray`, the particle that ray picks
// (cut away as the picture is); otherwise none.
std::optional<ProbeChoice> choose_probe_particle_3d(const ContinuumWorld3D& world,
                                                    std::optional<std::size_t> pinned,
                                                    std::optional<Ray3D> hover_ray, bool cutaway,
                                                    float cut_z);

// The plain-language state of particle i, the first rule that holds:
// "DETONATION GAS (JWL)", "ARMED / BURNING FUZE", "MOLTEN FLUID",
// "SPALLED FRAGMENT", "CRACKING", "PLASTIC SOLID" or "ELASTIC SOLID".
std::string_view probe_state_word_3d(const ContinuumWorld3D& world, std::size_t i);

// The probe's three lines for particle i, headed "[3D PIN · I]" when
// pinned and "3D PROBE (I:Pin)" otherwise.
std::string probe_text_3d(const ContinuumWorld3D& world, std::size_t i, bool pinned);

}  // namespace quilm
