// Toast timing; see app_types.hpp.
#include "app/app_types.hpp"

#include <algorithm>

namespace quilm {

float Toast::age_s(Instant now) const {
    if (now <= shown_at) return 0.0f;
    return std::chrono::duration<float>(now - shown_at).count();
}

float Toast::opacity(Instant now) const {
    // At age 3.6 s this gives 0.4 / 0.8 = 0.5.
    return std::clamp((LIFETIME_S - age_s(now)) / FADE_S, 0.0f, 1.0f);
}

bool expire_toast(std::optional<Toast>& toast, Instant now) {
    // An age of exactly 4 s already counts as expired; an empty optional just yields false.
    if (toast && !toast->visible(now)) toast.reset();
    return toast.has_value();
}

}  // namespace quilm
