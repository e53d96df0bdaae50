// Body-id allocation, removal maps and the grid relinking shared by both
// worlds.
#include "sim/world_ops.hpp"

#include <array>

#include "common/invariant.hpp"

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

void compact_grid_links(std::vector<std::uint32_t>& heads, std::vector<std::uint32_t>& next,
                        std::span<const std::uint8_t> keep, std::span<const std::uint32_t> map,
                        std::size_t kept) {
    const std::size_t n = keep.size();
    QUILM_INVARIANT(next.size() >= n && map.size() == n, "grid links shorter than the keep flags");
    // succ[i]: new index of the first survivor after i along its list. Lists
    // run from high indices to low ones (rebuilds and the brush both push at
    // the front), so the link of i is resolved by the time a later particle
    // reaches it; a link that runs the other way is followed, at most n
    // hops, so a stale or looping link ends the list instead of the program.
    std::vector<std::uint32_t> succ(n, NO_INDEX);
    auto resolve = [&](std::uint32_t k, std::size_t i) -> std::uint32_t {
        for (std::size_t hops = 0; k < n && hops <= n; ++hops) {
            if (keep[k]) return map[k];
            if (k < i) return succ[k];
            k = next[k];
        }
        return NO_INDEX;
    };
    for (std::size_t i = 0; i < n; ++i) succ[i] = resolve(next[i], i);
    for (std::uint32_t& h : heads) h = resolve(h, n);
    for (std::size_t i = 0; i < n; ++i) {
        if (keep[i]) next[map[i]] = succ[i];
    }
    next.resize(kept);
}

}  // namespace quilm
