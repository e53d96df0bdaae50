// How a detonation front crosses an explosive charge, in both worlds.
//
// Products ignite the explosive within FRONT_REACH spacings of them, and the
// particle counts down the front's travel time r / D over its distance r
// from the products. Read over the distances of the moment, that relay
// outruns the explosive. The products push the counting-down particles
// ahead of them and together (products driving a solid press harder than
// their bare pressure, and ram it besides), so every hop reads a distance
// the hop before has already shortened; a lit slab carried its front 40 to
// 110 % faster than its detonation velocity in the plane, faster at a finer
// spacing, and some 25 % faster in 3D. A real front runs at D through
// explosive that is still at rest ahead of it: its timing belongs to the
// charge as it stood before the front came.
//
// So the front is also scheduled ahead of itself through its own charge,
// the particles of one body and one material. An intact particle takes as
// its due time the earliest (due time of a lit or scheduled neighbour +
// r / D) over its neighbours within FRONT_REACH; within a few steps the
// schedule covers the charge, long before the front has disturbed it. It
// lights nothing and shows nothing: the particle stays intact until
// products come within reach, as before, and then counts down what is left
// of its schedule instead of the travel time over the shortened distance.
// Products of another charge still light it by the plain travel time, when
// that is sooner.
//
// Near the front the charge is no longer at rest: ahead of the products the
// explosive is pushed and shocked over several spacings, and the front's
// own shock would light it there by pressure or heat. A schedule due within
// the front's travel time over FRONT_SETTLE spacings has settled: it takes
// no earlier relays, and neither pressure nor heat lights the particle,
// since the shock it feels is the front's own and the front is already on
// its way. Farther ahead a schedule still moves earlier when a second front
// lit elsewhere in the charge would come sooner, so both spread.
//
// The products of a charge press its own unreacted explosive with their
// bare pressure: the amplification and the ram by which products drive a
// liner or a plate would push the explosive ahead of the front to several
// km/s, and the front with it.
//
// A gap still stops a front, since without products nearby nothing is lit.
// A schedule that runs out before products come is overdue for good: the
// front was held up, and the plain travel time takes over when it arrives.
// A designed round is one body of several materials (fuze, firing wire,
// charge, liner): its charge must light from the products at the end of the
// wire, not from a schedule racing down the wire, hence one material. The
// delay fuze keeps its fixed delay and takes no part.
//
// While a particle is intact its ignition_timer, otherwise idle until
// ignition, holds the schedule, so snapshots and device records carry it as
// they are. The force pass hands the integration a relayed schedule as a
// negative ignition delay (see run_reaction).
#pragma once

#include <cstdint>

#include "common/numeric.hpp"
#include "sim/materials.hpp"

namespace quilm {

// Reach of a front from products or from a lit or scheduled neighbour, in
// spacings.
inline constexpr float FRONT_REACH = 2.25f;

// Depth ahead of the products, in spacings, over which the front disturbs
// its charge; a schedule due within the front's travel time over it is
// settled. The lit band (FRONT_REACH), the products' kernel beyond it and
// the shock smeared over a few spacings make up about that: schedules still
// moving at 6 spacings ahead let a plane front gain 1 to 3 %, at 4.5
// spacings 3 to 7 %, and from 9 on it gains nothing more.
inline constexpr float FRONT_SETTLE = 9.0f;

// ignition_timer of an intact particle whose schedule ran out without the
// front.
inline constexpr float FRONT_OVERDUE = -1.0f;

// Explosives whose fronts are scheduled through their own charge.
constexpr bool relays_front(const MaterialProps& m, std::uint32_t id) {
    return m.detonable && id != mat::DFUZE;
}

// Whether particle j (material and body) belongs to the charge of particle i
// for the schedule and for the push of its products.
constexpr bool same_charge_front(const MaterialProps& mi, std::uint32_t mat_i, std::uint16_t body_i,
                                 std::uint32_t mat_j, std::uint16_t body_j) {
    return mat_j == mat_i && body_j == body_i && relays_front(mi, mat_i);
}

// Time (us) within which a pending schedule has settled, at spacing dx.
constexpr float front_settle_time(float dx, float det_velocity) {
    return FRONT_SETTLE * dx / maxf(det_velocity, 0.25f);
}

// The earliest due time met so far (0: none) after a neighbour of the same
// charge at distance r whose ignition_timer is `due_j`: a lit neighbour's
// countdown or an intact one's schedule hands the front on r / D later.
constexpr float relay_front(float relayed, float due_j, float r, float det_velocity) {
    if (!(due_j > 0.0f)) return relayed;
    const float d = due_j + r / maxf(det_velocity, 0.25f);
    return relayed == 0.0f ? d : minf(relayed, d);
}

// The force pass's ignition delay: the delay after which products or a
// fuze light the particle, else the schedule its charge hands it, as a
// negative number, else 0.
constexpr float front_ignition_delay(float delay, float relayed) {
    if (delay > 0.0f) return delay;
    return relayed > 0.0f ? -relayed : 0.0f;
}

// Whether an intact particle's schedule `due` has settled (see above).
constexpr bool front_settled(float due, float settle) {
    return due > 0.0f && due <= settle;
}

// The schedule of an intact explosive after a step of dt. `due` is its
// ignition_timer: 0 for none, the time until the front is due, or
// FRONT_OVERDUE. `relayed` is the earliest due time its charge hands it this
// step (0 for none); it is taken when the particle has no schedule, or an
// earlier one that has not settled within `settle`.
constexpr float advance_front_schedule(float due, float relayed, float settle, float dt) {
    if (relayed > 0.0f) {
        if (due == 0.0f) {
            due = relayed;
        } else if (due > settle) {
            due = minf(due, relayed);
        }
    }
    if (!(due > 0.0f)) return due;
    due -= dt;
    return due > 0.0f ? due : FRONT_OVERDUE;
}

}  // namespace quilm
