// The application's run mode as a one-byte code. It lives below the
// application because the recording core changes it too: a finished bake or
// a loaded replay switches the run to playback.
#pragma once

#include <cstdint>

namespace quilm {

enum class RunMode : std::uint8_t { Staging = 0, Live = 1, Playback = 2 };

}  // namespace quilm
