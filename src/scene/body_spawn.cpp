// Limits and undo shared by the body spawners.
#include "scene/body_spawn.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quilm {

namespace {

// A caller's limit can lower the world-wide ceiling but not raise it. Applying it twice changes
// nothing, so finish() can pass its already limited value on to the refusal text.
std::size_t effective_limit(std::size_t particle_limit) {
    return std::min(particle_limit, MAX_WORLD_PARTICLES);
}

// The shortest form that reads back as the same float, so 0.35f gives "0.35". to_chars writes no
// terminator, hence the string built from res.ptr.
std::string float_text(float x) {
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, x);
    return std::string(buf, res.ptr);
}

}  // namespace

std::string spawn_refusal_text(SpawnRefusal refusal, const std::string& subject, float dx,
                               std::size_t particle_limit) {
    switch (refusal) {
        case SpawnRefusal::None:
            return {};
        case SpawnRefusal::BadSpacing:
            return subject + " cannot be placed: the particle spacing " + float_text(dx) +
                   " cm is not a positive number";
        case SpawnRefusal::LatticeTooLarge:
            return subject + " is too large: it needs more than " +
                   std::to_string(MAX_BODY_LATTICE_POINTS) +
                   " lattice points at a particle spacing of " + float_text(dx) + " cm";
        case SpawnRefusal::ParticleCeiling:
            return subject + " would take the world past its limit of " +
                   std::to_string(effective_limit(particle_limit)) + " particles";
    }
    return {};
}

SpawnRefusal check_body(const ContinuumWorld& w, std::uint64_t points, double least_particles,
                        std::size_t particle_limit) {
    // The spacing comes first because the particle estimate divides by it.
    if (!(std::isfinite(w.dx) && w.dx > 0.0f)) return SpawnRefusal::BadSpacing;
    if (points > MAX_BODY_LATTICE_POINTS) return SpawnRefusal::LatticeTooLarge;
    // Summed in double so a huge estimate cannot wrap. Landing exactly on the limit is allowed:
    // 900 present plus 100 sure against 1000 passes.
    if (static_cast<double>(w.size()) + least_particles >
        static_cast<double>(effective_limit(particle_limit)))
        return SpawnRefusal::ParticleCeiling;
    return SpawnRefusal::None;
}

double least_particles(const ContinuumWorld& w, double area) {
    const double dx = w.dx;
    // Each particle covers dx times a row pitch of 0.866 dx. For 1 cm^2 at dx 0.1 that is about
    // 115 cells, halved to about 57.7.
    return 0.5 * area / (dx * (0.8660254 * dx));
}

SpawnResult refuse_body(SpawnRefusal refusal, const ContinuumWorld& w, std::size_t particle_limit) {
    return {refusal, spawn_refusal_text(refusal, "Body", w.dx, particle_limit)};
}

// Must be built before the spawner takes a body id or touches gravity, since finish() restores
// exactly what is copied here.
BodySpawn::BodySpawn(ContinuumWorld& w, std::size_t particle_limit)
    : world(w),
      limit(effective_limit(particle_limit)),
      start(w.size()),
      next_body_id(w.next_body_id),
      self_gravity_on(w.self_gravity_on),
      self_gravity_g(w.self_gravity_g) {}

bool BodySpawn::push(glm::vec2 p, glm::vec2 v, MaterialId m, std::uint16_t body,
                     float temperature) {
    // Once stopped, every later push is refused too.
    if (stopped || world.size() >= limit) {
        stopped = true;
        return false;
    }
    world.push_particle(p, v, m, body, temperature);
    return true;
}

SpawnResult BodySpawn::finish() {
    if (!stopped) return {};
    // Particles are only ever appended, so cutting the arrays back restores
    // them exactly; the scratch lists are not grown by a push.
    if (world.size() > start) world.for_each_particle_array([&](auto& a) { a.resize(start); });
    // Restored even when no particle was placed, because the id may already have been taken.
    world.next_body_id = next_body_id;
    world.self_gravity_on = self_gravity_on;
    world.self_gravity_g = self_gravity_g;
    world.mark_host_changed();
    return refuse_body(SpawnRefusal::ParticleCeiling, world, limit);
}

}  // namespace quilm
