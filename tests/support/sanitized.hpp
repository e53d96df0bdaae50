// Whether the test program runs under AddressSanitizer: the long physics
// runs drive the same code with fewer or smaller cases there.
#pragma once

namespace quilm::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool SANITIZED = true;
#else
inline constexpr bool SANITIZED = false;
#endif

}  // namespace quilm::testing
