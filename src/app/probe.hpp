// The particle probe of the 2D view: which particle it reads (the one
// pinned with I, else the one nearest the pointer) and what it says of it
// (a state word and fourteen values). Plain functions of the world, tested
// without a GUI; the view paints the text and the pin's marker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <glm/vec2.hpp>

#include "sim/world2d.hpp"

namespace quilm {

// A probe's glass panel and where its text starts.
struct ProbePanel {
    glm::vec2 min{0.0f}, max{0.0f};
    glm::vec2 text_at{0.0f};  // left-top corner of the text
};
// The panel from `left` to `right` along the bottom of a view whose lower
// edge is `bottom`; in a view too narrow for it beside the telemetry HUD
// whose top-left corner is `hud_top_left`, lifted to sit just above the
// HUD instead of under it. The 2D and 3D probes differ only in their left
// and right edges.
ProbePanel probe_panel(float left, float right, float bottom,
                       std::optional<glm::vec2> hud_top_left);

struct ProbeChoice {
    std::size_t index = 0;
    bool pinned = false;
    friend bool operator==(const ProbeChoice&, const ProbeChoice&) = default;
};

// The probed particle: the pinned one while its index is below the
// particle count (a pin past it is ignored, not cleared); otherwise, with
// the pointer over the view at world point `hover_world`, the particle
// nearest to it strictly within 2.8 dx, the lower index on a tie, gas
// included; otherwise none. The search runs on the worker pool.
std::optional<ProbeChoice> choose_probe_particle(const ContinuumWorld& world,
                                                 std::optional<std::size_t> pinned,
                                                 std::optional<glm::vec2> hover_world);

// The plain-language state of particle i: "ARMED / BURNING FUZE",
// "DETONATION GAS (JWL)", "MOLTEN FLUID", "SPALLED FRAGMENT", "CRACKING",
// "PLASTIC SOLID" or "ELASTIC SOLID", the first rule that holds.
std::string_view probe_state_word(const ContinuumWorld& world, std::size_t i);
// The same rules over one particle's fields, shared by the 2D and 3D probes.
std::string_view probe_state_word_of(std::uint8_t status, std::uint8_t material, float temperature,
                                     float damage, float plastic_strain);

// The probe's three lines for particle i, titled "[PINNED · I]" when
// pinned and "PROBE (I:Pin)" otherwise.
std::string probe_text(const ContinuumWorld& world, std::size_t i, bool pinned);

}  // namespace quilm
