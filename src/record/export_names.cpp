// Export prefixes over the shared letter-or-digit table.
#include "record/export_names.hpp"

#include <chrono>

#include "common/text.hpp"

namespace quilm {

// Builds the name part and the time part of export file names. The name is walked as UTF-8, its
// letters and digits copied byte for byte and the rest turned to '_', and safe_prefix calls
// export_prefix and swaps an empty result for a fixed word. The clock function stands apart and
// shares no state with them.
std::string export_prefix(std::string_view name, std::size_t max_chars) {
    std::string out;
    std::size_t pos = 0;
    for (std::size_t chars = 0; chars < max_chars && pos < name.size(); ++chars) {
        char32_t cp = 0;
        const std::size_t len = decode_utf8(name, pos, cp);
        if (len > 0 && is_unicode_alphanumeric(cp)) {
            out.append(name.substr(pos, len));
        } else {
            out.push_back('_');
        }
        // A failed decode gives length 0; stepping one byte keeps the loop moving and lets
        // decoding pick up again at the next valid character.
        pos += len > 0 ? len : 1;
    }
    // Trimming comes after the cut, so the result can be shorter than max_chars: "  ab" with a
    // limit of 3 becomes "__a", then "a".
    const std::size_t first = out.find_first_not_of('_');
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of('_') - first + 1);
}

std::uint64_t unix_seconds_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // A negative count cast to unsigned would wrap to a huge time.
    return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}

namespace bake {

std::string safe_prefix(std::string_view name) {
    std::string p = export_prefix(name, 28);
    return p.empty() ? std::string("quilm") : p;
}

}  // namespace bake

}  // namespace quilm
