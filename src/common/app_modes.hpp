// The application's run mode and side-panel tab as one-byte codes. They
// live below the application because the recording core changes them too:
// a finished bake or a loaded replay switches the run to playback on the
// Simulation tab.
#pragma once

#include <cstdint>

namespace quilm {

enum class RunMode : std::uint8_t { Staging = 0, Live = 1, Playback = 2 };
enum class AppTab : std::uint8_t { Targets = 0, Projectiles = 1, Simulation = 2 };

}  // namespace quilm
