// The pairs of one particle whose work is booked after the kick: the
// contact interface pressure in both worlds, and in 3D the pull of
// stretched bonds. The force pass applies such a force at the predicted
// positions; the kick turns it into kinetic energy at the velocities of the
// end of the step, and the work must be taken out of (or put into)
// internal energy at those same velocities, or every stiff contact gains a
// little energy per step. Those velocities exist only once
// every particle has been kicked, so the force pass leaves each particle a
// short fixed list of its contacts (a fixed number of slots, so neither
// pass allocates and a compute shader can keep the same layout), and one
// pass after the kick books the work (contact_work.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace quilm {

template <class V, std::size_t K>
struct ContactLinks {
    static constexpr std::size_t CAPACITY = K;
    std::uint32_t count = 0;
    std::uint32_t j[K];
    // Specific energy rate per unit relative normal velocity (v_i - v_j) . e,
    // taken with a minus sign: F_p s_j / m_i for a contact's pressure.
    float rate[K];
    V e[K];  // unit normal from j towards i

    // Keeps a pair; false when the slots are full, in which case the
    // caller books that contact's work at once, as it can.
    bool add(std::uint32_t jj, float r, V ee) {
        if (count == K) return false;
        j[count] = jj;
        rate[count] = r;
        e[count] = ee;
        ++count;
        return true;
    }
};

// A 2D particle touches about six neighbours, a 3D one up to a dozen in
// crushed or molten matter; the slots leave room above that.
using ContactLinks2D = ContactLinks<glm::vec2, 10>;
using ContactLinks3D = ContactLinks<glm::vec3, 16>;

}  // namespace quilm
