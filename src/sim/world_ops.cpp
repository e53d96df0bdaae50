// Body-id allocation and removal maps shared by both worlds.
#include "sim/world_ops.hpp"

#include <array>

namespace quilm {

std::uint16_t take_body_id(std::uint16_t& next, std::span<const std::uint16_t> live_ids) {
    auto advance = [](std::uint16_t v) -> std::uint16_t { return v == 0xFFFF ? 1 : v + 1; };
    std::uint16_t v = next == 0 ? 1 : next;
    if (!live_ids.empty()) {
        std::array<std::uint64_t, 1024> used{};
        for (std::uint16_t id : live_ids) used[id >> 6] |= std::uint64_t{1} << (id & 63);
        for (int tries = 0; tries < 0xFFFF; ++tries) {
            if (!(used[v >> 6] >> (v & 63) & 1)) break;
            v = advance(v);
        }
    }
    next = advance(v);
    return v;
}

std::vector<std::uint32_t> keep_map(std::span<const std::uint8_t> keep, std::size_t& kept) {
    std::vector<std::uint32_t> map(keep.size(), NO_INDEX);
    std::uint32_t j = 0;
    for (std::size_t i = 0; i < keep.size(); ++i) {
        if (keep[i]) map[i] = j++;
    }
    kept = j;
    return map;
}

}  // namespace quilm
