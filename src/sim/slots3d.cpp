// The slot layout of the 3D neighbour grid and the candidate walk over it.
//
// The layout holds the capped prefix of each bucket's list as one run of
// slots. The runs are ordered by the cell of each list's last entry, the
// last axis outermost and x innermost, so the three cells of an x-row of a
// block, which the walk visits one after another, usually sit back to back
// in memory: the walk then tests one long run per row instead of three
// short ones, with a third of the masked lanes at run ends, and the
// particles, walked in slot order, go through space row by row and find
// their neighbourhoods in nearby memory. Only adjacency is exploited: a
// run that does not follow its predecessor in memory (an empty cell, a
// bucket shared by two cells, a list that ends in another cell) is simply
// tested on its own, so the candidates and their order never depend on how
// well the layout turned out. Each run keeps the y-z bounds of its slots,
// and a particle passes over a run that lies wholly out of its reach (the
// corner rows of a block, mostly), which again changes no candidate.
//
// The candidate test takes sixteen slots at a time with AVX-512 where the
// processor has it, eight with AVX2, and four with SSE2 or plain code
// otherwise (chosen at run time; the build targets the x86-64 base): the
// same float operations per lane, no fused multiply-add, so the same
// candidates in the same order whichever runs. AVX-512 packs the hits of a
// group with one compress per field where AVX2 looks up a lane list.
#include "sim/slots3d.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <iterator>

#include <tbb/parallel_sort.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "sim/lanes16.hpp"
#include "sim/lanes8.hpp"
#include "sim/widest_lanes.hpp"
#if defined(QUILM_HAVE_LANES8)
#define QUILM_WIDE_WALK 1
#endif
#if defined(QUILM_HAVE_LANES16)
#define QUILM_WIDEST_WALK 1
#endif

#include "common/invariant.hpp"
#include "common/pool.hpp"

namespace quilm {

namespace {

// Buckets per task of the layout build, and runs per task: a run holds a
// cell's particles (a dozen or so in a solid) and its fill gathers each
// one's side, so run tasks are kept small enough for every worker to get
// some in a world of a few thousand cells.
constexpr std::size_t SLOT_CHUNK = 512;
constexpr std::size_t RUN_CHUNK = 32;

// Where a run goes in the layout: the cell of its list's last entry, the
// last axis first, then the bucket, which makes every key distinct so any
// sort gives the same order. The signed coordinates are stored with their
// sign bit flipped, so the order of the signed values is that of two
// unsigned words compared whole; the run's length rides below the bucket
// (which alone decides between distinct keys) so the sums over the sorted
// runs read the keys in order instead of the lengths scattered by bucket.
struct RunKey {
    std::uint64_t zy;   // z, then y
    std::uint64_t xbl;  // x, then bucket and length
    std::uint32_t bucket() const { return static_cast<std::uint32_t>(xbl) >> LEN_BITS; }
    std::uint32_t length() const {
        return static_cast<std::uint32_t>(xbl) & ((1u << LEN_BITS) - 1u);
    }
    static constexpr unsigned LEN_BITS = 9;
};
static_assert(WALK_CAP_3D < (1u << RunKey::LEN_BITS));
static_assert(GRID_BUCKETS <= (std::size_t{1} << (32 - RunKey::LEN_BITS)));

RunKey run_key(std::uint32_t cx, std::uint32_t cy, std::uint32_t cz, std::uint32_t bucket,
               std::uint32_t length) {
    constexpr std::uint32_t SIGN = 0x80000000u;
    return RunKey{(std::uint64_t{cz ^ SIGN} << 32) | (cy ^ SIGN),
                  (std::uint64_t{cx ^ SIGN} << 32) | (bucket << RunKey::LEN_BITS) | length};
}

struct RunBefore {
    bool operator()(const RunKey& a, const RunKey& b) const {
        return a.zy != b.zy ? a.zy < b.zy : a.xbl < b.xbl;
    }
};

// The bounds of the cells of a set of run keys, per axis (z, y, x), in
// their flipped unsigned form.
struct CellSpan {
    std::uint32_t lo[3] = {~0u, ~0u, ~0u};
    std::uint32_t hi[3] = {0, 0, 0};
    void add(const RunKey& k) {
        const std::uint32_t v[3] = {static_cast<std::uint32_t>(k.zy >> 32),
                                    static_cast<std::uint32_t>(k.zy),
                                    static_cast<std::uint32_t>(k.xbl >> 32)};
        for (int a = 0; a < 3; ++a) {
            lo[a] = v[a] < lo[a] ? v[a] : lo[a];
            hi[a] = v[a] > hi[a] ? v[a] : hi[a];
        }
    }
    void add(const CellSpan& o) {
        for (int a = 0; a < 3; ++a) {
            lo[a] = o.lo[a] < lo[a] ? o.lo[a] : lo[a];
            hi[a] = o.hi[a] > hi[a] ? o.hi[a] : hi[a];
        }
    }
};

// Layout scratch besides ForceSlots3D's own, reused across builds.
struct LayoutScratch {
    std::vector<RunKey> keys;            // per bucket chunk, from the chunk's first bucket on
    std::vector<RunKey> sorted;          // the runs in layout order
    std::vector<std::uint8_t> chunk_ok;  // per chunk of a phase that can fail
    std::vector<CellSpan> spans;         // per chunk of buckets
    std::vector<std::uint64_t> packed, packed_tmp;
    std::vector<std::uint32_t> set_lengths;  // buckets whose length the last build set above 0
};

constexpr std::uint64_t shift_left(std::uint64_t v, unsigned s) {
    return s >= 64 ? 0 : v << s;
}

// Sorts the keys into the layout order by their cells' offsets from the
// lowest cell, packed with the bucket and length into one word when they
// fit (the bit widths of the three extents, in cells, summing to 38 at
// most: any world but one flung across space), with a least-significant-
// digit radix sort: a few passes over the keys instead of the comparison
// sort's dozen or more, which was the layout's largest serial part. The packed word
// orders as the key does and, the buckets being distinct, no two are
// equal, so the order is the comparison sort's. The keys come chunk by
// chunk (`count[c]` of them from `chunk * c` on), the order of the input
// being of no account; only the bucket and length of each sorted key are
// set. Returns false (nothing done) when the cells span too far to pack.
bool sort_by_cells(const RunKey* keys, const std::uint64_t* count, std::size_t chunks,
                   std::size_t chunk, std::size_t runs, const CellSpan& span, RunKey* out,
                   LayoutScratch& ls) {
    constexpr unsigned BUCKET_BITS = std::bit_width(GRID_BUCKETS - 1);
    constexpr unsigned LOW_BITS = BUCKET_BITS + RunKey::LEN_BITS;
    constexpr std::uint64_t LOW_MASK = (std::uint64_t{1} << LOW_BITS) - 1u;
    unsigned width[3];
    for (int a = 0; a < 3; ++a)
        width[a] = static_cast<unsigned>(std::bit_width(span.hi[a] - span.lo[a]));
    const unsigned bits = width[0] + width[1] + width[2] + LOW_BITS;
    if (bits > 64) return false;
    const unsigned at_x = LOW_BITS, at_y = at_x + width[2], at_z = at_y + width[1];
    ls.packed.resize(runs);
    ls.packed_tmp.resize(runs);
    std::uint64_t* src = ls.packed.data();
    std::uint64_t* dst = ls.packed_tmp.data();
    std::size_t r = 0;
    for (std::size_t c = 0; c < chunks; ++c)
        for (const RunKey *k = keys + c * chunk, *end = k + count[c]; k != end; ++k, ++r)
            src[r] = shift_left(static_cast<std::uint32_t>(k->zy >> 32) - span.lo[0], at_z) |
                     shift_left(static_cast<std::uint32_t>(k->zy) - span.lo[1], at_y) |
                     shift_left(static_cast<std::uint32_t>(k->xbl >> 32) - span.lo[2], at_x) |
                     (k->xbl & LOW_MASK);
    // The lengths below the bucket never decide, so the digits start above
    // them.
    constexpr unsigned DIGIT = 11;
    std::uint32_t digits[1u << DIGIT];
    for (unsigned lo = RunKey::LEN_BITS; lo < bits; lo += DIGIT) {
        std::fill(std::begin(digits), std::end(digits), 0u);
        for (r = 0; r < runs; ++r) ++digits[(src[r] >> lo) & ((1u << DIGIT) - 1u)];
        std::uint32_t sum = 0;
        for (std::uint32_t& d : digits) {
            const std::uint32_t here = d;
            d = sum;
            sum += here;
        }
        for (r = 0; r < runs; ++r) dst[digits[(src[r] >> lo) & ((1u << DIGIT) - 1u)]++] = src[r];
        std::swap(src, dst);
    }
    for (r = 0; r < runs; ++r) out[r] = RunKey{0, src[r] & LOW_MASK};
    return true;
}

LayoutScratch& layout_scratch() {
    thread_local LayoutScratch s;
    return s;
}

template <std::uint32_t Width>
void cell_groups(const ForceSlots3D& sl, std::uint32_t cx, std::uint32_t cy, std::uint32_t cz,
                 CellGroups& out) {
    static_assert(Width == 4 || Width == 8 || Width == 16);
    static_assert(Width <= SLOT_PAD_3D);
    const BucketRun3D* const bucket = sl.bucket.data();
    std::uint32_t buckets[27];
    block_buckets_3d(cx, cy, cz, buckets);
    // The hash scatters the 27 records over as many lines; asked for all at
    // once, they arrive together instead of one miss after another, which
    // was two thirds of this function's time.
    for (std::size_t q = 0; q < 27; ++q) __builtin_prefetch(bucket + buckets[q]);
    std::uint32_t g = 0, runs = 0;
    std::uint32_t run0 = 0, run1 = 0;  // the run being joined, [run0, run1)
    SlotBox run_box{};
    auto cut = [&] {
        if (run1 == run0) return;
        for (std::uint32_t s0 = run0; s0 < run1; s0 += Width, ++g) {
            const std::uint32_t left = run1 - s0;
            out.first[g] = s0;
            out.lanes[g] =
                static_cast<std::uint16_t>(left < Width ? (1u << left) - 1u : (1u << Width) - 1u);
        }
        out.run_box[runs] = run_box;
        out.run_end[runs++] = g;
    };
    // The buckets met so far, in a small open-addressed set: the same
    // answer as bucket_seen at a fraction of its 351 comparisons.
    std::uint32_t met[64];
    std::fill(std::begin(met), std::end(met), NO_INDEX);
    for (std::size_t q = 0; q < 27; ++q) {
        const std::uint32_t b = buckets[q];
        std::uint32_t h = (b * 0x9E3779B1u) >> 26;
        bool seen = false;
        for (; met[h] != NO_INDEX; h = (h + 1) & 63u)
            if (met[h] == b) {
                seen = true;
                break;
            }
        if (seen) continue;
        met[h] = b;
        const BucketRun3D& br = bucket[b];
        if (br.len == 0) continue;
        const SlotBox& bb = br.box;
        if (br.start == run1 && run1 != run0) {
            run1 += br.len;
            run_box.y0 = bb.y0 < run_box.y0 ? bb.y0 : run_box.y0;
            run_box.y1 = bb.y1 > run_box.y1 ? bb.y1 : run_box.y1;
            run_box.z0 = bb.z0 < run_box.z0 ? bb.z0 : run_box.z0;
            run_box.z1 = bb.z1 > run_box.z1 ? bb.z1 : run_box.z1;
            continue;
        }
        cut();
        run0 = br.start;
        run1 = run0 + br.len;
        run_box = bb;
    }
    cut();
    out.count = g;
    out.runs = runs;
    out.cx = cx;
    out.cy = cy;
    out.cz = cz;
    out.width = Width;
}

// The lanes of a four-bit mask, in order, and how many there are.
struct alignas(16) LaneList {
    std::uint32_t lane[4];
    std::uint32_t count;
};

constexpr std::array<LaneList, 16> make_lane_lists() {
    std::array<LaneList, 16> t{};
    for (std::uint32_t m = 0; m < 16; ++m) {
        std::uint32_t c = 0;
        for (std::uint32_t l = 0; l < 4; ++l)
            if (m & (1u << l)) t[m].lane[c++] = l;
        t[m].count = c;
    }
    return t;
}

alignas(16) constexpr std::array<LaneList, 16> LANE_LISTS = make_lane_lists();

// A run lies out of reach when the y-z distance to its box already fails
// the distance filter. The test is exact, not a guess with a margin: for a
// slot in the box, |y_i - y_j| rounds to no less than the distance to the
// box's face, and the filter's sum only adds to the rounded squares, so it
// rounds to no less than the sum taken here (neither path fuses a multiply
// with an add). A particle position that is not a number culls nothing
// (its slots fail the filter anyway).
inline bool run_out_of_reach(const SlotBox& b, float py, float pz, float r2max) {
    const float ay = b.y0 - py, by = py - b.y1, az = b.z0 - pz, bz = pz - b.z1;
    const float dy = ay > 0.0f ? ay : (by > 0.0f ? by : 0.0f);
    const float dz = az > 0.0f ? az : (bz > 0.0f ? bz : 0.0f);
    return dy * dy + dz * dz >= r2max;
}

// Every group is tested and the slots in reach are packed into `cand`
// without a branch on the data. The particle's own slot, at distance 0,
// fails the filter as the linked walk's j != i test would.
template <bool Geometry>
std::uint32_t test_groups_narrow(const ForceSlots3D& sl, float r2max, glm::vec3 pi,
                                 const CellGroups& cache, std::uint32_t* cand,
                                 CandidateGeometry* geo) {
    const float* const px = sl.x.data();
    const float* const py = sl.y.data();
    const float* const pz = sl.z.data();
    const std::uint32_t groups = cache.count;
    std::uint32_t c = 0;
#if defined(__SSE2__)
    const __m128 vx = _mm_set1_ps(pi.x), vy = _mm_set1_ps(pi.y), vz = _mm_set1_ps(pi.z);
    const __m128 vmax = _mm_set1_ps(r2max), vmin = _mm_set1_ps(1e-10f);
    std::uint32_t g = 0;
    for (std::uint32_t r = 0; r < cache.runs; ++r) {
        const std::uint32_t end = cache.run_end[r];
        if (run_out_of_reach(cache.run_box[r], pi.y, pi.z, r2max)) {
            g = end;
            continue;
        }
        for (; g < end; ++g) {
            // The arrays are padded, so a group may run past its run; the lanes
            // beyond it are masked off.
            const std::uint32_t s0 = cache.first[g];
            const __m128 ex = _mm_sub_ps(vx, _mm_loadu_ps(px + s0));
            const __m128 ey = _mm_sub_ps(vy, _mm_loadu_ps(py + s0));
            const __m128 ez = _mm_sub_ps(vz, _mm_loadu_ps(pz + s0));
            const __m128 d2 =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey)), _mm_mul_ps(ez, ez));
            const unsigned hits = static_cast<unsigned>(_mm_movemask_ps(_mm_andnot_ps(
                                      _mm_cmplt_ps(d2, vmin), _mm_cmplt_ps(d2, vmax)))) &
                                  cache.lanes[g];
            const LaneList& ll = LANE_LISTS[hits];
            const __m128i lanes = _mm_load_si128(reinterpret_cast<const __m128i*>(ll.lane));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cand + c),
                             _mm_add_epi32(lanes, _mm_set1_epi32(static_cast<int>(s0))));
            if constexpr (Geometry) {
                // SSE2 has no lane shuffle by a table, so the kept lanes
                // are copied one by one (padding lanes repeat lane 0).
                alignas(16) float tx[4], ty[4], tz[4], t2[4];
                _mm_store_ps(tx, ex);
                _mm_store_ps(ty, ey);
                _mm_store_ps(tz, ez);
                _mm_store_ps(t2, d2);
                for (std::uint32_t l = 0; l < 4; ++l) {
                    const std::uint32_t from = ll.lane[l];
                    geo->x[c + l] = tx[from];
                    geo->y[c + l] = ty[from];
                    geo->z[c + l] = tz[from];
                    geo->r2[c + l] = t2[from];
                }
            }
            c += ll.count;
        }
    }
    (void)groups;
#else
    for (std::uint32_t g = 0; g < groups; ++g) {
        const std::uint32_t s0 = cache.first[g];
        unsigned hits = 0;
        for (std::uint32_t l = 0; l < 4; ++l) {
            const float dx = pi.x - px[s0 + l], dy = pi.y - py[s0 + l], dz = pi.z - pz[s0 + l];
            float d2 = dx * dx + dy * dy;
            d2 += dz * dz;
            hits |= static_cast<unsigned>((d2 < r2max) & !(d2 < 1e-10f)) << l;
        }
        hits &= cache.lanes[g];
        const LaneList& ll = LANE_LISTS[hits];
        for (std::uint32_t l = 0; l < 4; ++l) {
            const std::uint32_t s = s0 + ll.lane[l];
            cand[c + l] = s;
            if constexpr (Geometry) {
                const float dx = pi.x - px[s], dy = pi.y - py[s], dz = pi.z - pz[s];
                float d2 = dx * dx + dy * dy;
                d2 += dz * dz;
                geo->x[c + l] = dx;
                geo->y[c + l] = dy;
                geo->z[c + l] = dz;
                geo->r2[c + l] = d2;
            }
        }
        c += ll.count;
    }
#endif
    return c;
}

#if defined(QUILM_WIDE_WALK)
// The lanes of an eight-bit mask, in order, padded with lane 0.
struct alignas(32) LaneList8 {
    std::uint32_t lane[8];
};

constexpr std::array<LaneList8, 256> make_lane_lists_8() {
    std::array<LaneList8, 256> t{};
    for (std::uint32_t m = 0; m < 256; ++m) {
        std::uint32_t c = 0;
        for (std::uint32_t l = 0; l < 8; ++l)
            if (m & (1u << l)) t[m].lane[c++] = l;
    }
    return t;
}

alignas(64) constexpr std::array<LaneList8, 256> LANE_LISTS_8 = make_lane_lists_8();

// The narrow test eight lanes at a time: the same subtractions, products
// and sums in the same order per lane, and the same ordered comparisons, so
// the same hits, packed in the same order. The count of hits comes from a
// population count rather than a table, so the next group's store does not
// wait on a load.
template <bool Geometry>
__attribute__((target("avx2,popcnt"))) std::uint32_t test_groups_wide(const ForceSlots3D& sl,
                                                                      float r2max, glm::vec3 pi,
                                                                      const CellGroups& cache,
                                                                      std::uint32_t* cand,
                                                                      CandidateGeometry* geo) {
    const float* const px = sl.x.data();
    const float* const py = sl.y.data();
    const float* const pz = sl.z.data();
    std::uint32_t c = 0;
    const __m256 vx = _mm256_set1_ps(pi.x), vy = _mm256_set1_ps(pi.y), vz = _mm256_set1_ps(pi.z);
    const __m256 vmax = _mm256_set1_ps(r2max), vmin = _mm256_set1_ps(1e-10f);
    std::uint32_t g = 0;
    for (std::uint32_t r = 0; r < cache.runs; ++r) {
        const std::uint32_t end = cache.run_end[r];
        if (run_out_of_reach(cache.run_box[r], pi.y, pi.z, r2max)) {
            g = end;
            continue;
        }
        for (; g < end; ++g) {
            const std::uint32_t s0 = cache.first[g];
            const __m256 ex = _mm256_sub_ps(vx, _mm256_loadu_ps(px + s0));
            const __m256 ey = _mm256_sub_ps(vy, _mm256_loadu_ps(py + s0));
            const __m256 ez = _mm256_sub_ps(vz, _mm256_loadu_ps(pz + s0));
            const __m256 d2 = _mm256_add_ps(
                _mm256_add_ps(_mm256_mul_ps(ex, ex), _mm256_mul_ps(ey, ey)), _mm256_mul_ps(ez, ez));
            const __m256 in = _mm256_andnot_ps(_mm256_cmp_ps(d2, vmin, _CMP_LT_OQ),
                                               _mm256_cmp_ps(d2, vmax, _CMP_LT_OQ));
            const unsigned hits = static_cast<unsigned>(_mm256_movemask_ps(in)) & cache.lanes[g];
            const __m256i lanes =
                _mm256_load_si256(reinterpret_cast<const __m256i*>(LANE_LISTS_8[hits].lane));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(cand + c),
                                _mm256_add_epi32(lanes, _mm256_set1_epi32(static_cast<int>(s0))));
            if constexpr (Geometry) {
                // The kept lanes moved to the front by the same lane list.
                _mm256_storeu_ps(geo->x + c, _mm256_permutevar8x32_ps(ex, lanes));
                _mm256_storeu_ps(geo->y + c, _mm256_permutevar8x32_ps(ey, lanes));
                _mm256_storeu_ps(geo->z + c, _mm256_permutevar8x32_ps(ez, lanes));
                _mm256_storeu_ps(geo->r2 + c, _mm256_permutevar8x32_ps(d2, lanes));
            }
            c += static_cast<std::uint32_t>(__builtin_popcount(hits));
        }
    }
    return c;
}

#endif

#if defined(QUILM_WIDEST_WALK)
// The narrow test sixteen lanes at a time, the same operations per lane
// again. The two ordered comparisons become one masked by the other and by
// the group's lanes (a lane that is not a number fails the second, as it
// fails the narrow form's first), and each field's hits move to the front
// in lane order by one compress, kept in a register and stored whole: a
// compress straight to memory is microcoded on these processors. The
// store reaches up to sixteen entries past the count, which the
// candidates' slack allows.
template <bool Geometry>
QUILM_AVX512 std::uint32_t test_groups_widest(const ForceSlots3D& sl, float r2max, glm::vec3 pi,
                                              const CellGroups& cache, std::uint32_t* cand,
                                              CandidateGeometry* geo) {
    const float* const px = sl.x.data();
    const float* const py = sl.y.data();
    const float* const pz = sl.z.data();
    std::uint32_t c = 0;
    const __m512 vx = _mm512_set1_ps(pi.x), vy = _mm512_set1_ps(pi.y), vz = _mm512_set1_ps(pi.z);
    const __m512 vmax = _mm512_set1_ps(r2max), vmin = _mm512_set1_ps(1e-10f);
    const __m512i iota = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    std::uint32_t g = 0;
    for (std::uint32_t r = 0; r < cache.runs; ++r) {
        const std::uint32_t end = cache.run_end[r];
        if (run_out_of_reach(cache.run_box[r], pi.y, pi.z, r2max)) {
            g = end;
            continue;
        }
        for (; g < end; ++g) {
            const std::uint32_t s0 = cache.first[g];
            const __m512 ex = _mm512_sub_ps(vx, _mm512_loadu_ps(px + s0));
            const __m512 ey = _mm512_sub_ps(vy, _mm512_loadu_ps(py + s0));
            const __m512 ez = _mm512_sub_ps(vz, _mm512_loadu_ps(pz + s0));
            const __m512 d2 = _mm512_add_ps(
                _mm512_add_ps(_mm512_mul_ps(ex, ex), _mm512_mul_ps(ey, ey)), _mm512_mul_ps(ez, ez));
            const __mmask16 near = _mm512_mask_cmp_ps_mask(cache.lanes[g], d2, vmax, _CMP_LT_OQ);
            const __mmask16 hits = _mm512_mask_cmp_ps_mask(near, d2, vmin, _CMP_NLT_UQ);
            const __m512i slots = _mm512_add_epi32(iota, _mm512_set1_epi32(static_cast<int>(s0)));
            _mm512_storeu_si512(cand + c, _mm512_maskz_compress_epi32(hits, slots));
            if constexpr (Geometry) {
                _mm512_storeu_ps(geo->x + c, _mm512_maskz_compress_ps(hits, ex));
                _mm512_storeu_ps(geo->y + c, _mm512_maskz_compress_ps(hits, ey));
                _mm512_storeu_ps(geo->z + c, _mm512_maskz_compress_ps(hits, ez));
                _mm512_storeu_ps(geo->r2 + c, _mm512_maskz_compress_ps(hits, d2));
            }
            c += static_cast<std::uint32_t>(__builtin_popcount(hits));
        }
    }
    return c;
}

#endif

// The width tests pin, 0 for none.
std::atomic<std::uint32_t> pinned_width{0};

// The widest form this processor runs.
std::uint32_t widest_candidate_test() {
    return widest_lanes(4);
}

}  // namespace

void pin_candidate_test_width_3d(std::uint32_t width) {
    pinned_width.store(width, std::memory_order_relaxed);
}

std::uint32_t candidate_test_width_3d() {
    static const std::uint32_t widest = widest_candidate_test();
    const std::uint32_t pinned = pinned_width.load(std::memory_order_relaxed);
    if (pinned == 0 || pinned >= widest) return widest;
    return pinned >= 8 ? 8 : 4;
}

void pin_narrow_candidate_test_3d(bool narrow) {
    pin_candidate_test_width_3d(narrow ? 4 : 0);
}

bool wide_candidate_test_3d() {
    return candidate_test_width_3d() > 4;
}

std::uint32_t find_candidates(const ForceSlots3D& sl, float cell_size, float r2max, glm::vec3 pi,
                              CellGroups& cache, std::uint32_t* cand, CandidateGeometry* geo) {
    const std::uint32_t cx = cell_of(pi.x, cell_size), cy = cell_of(pi.y, cell_size),
                        cz = cell_of(pi.z, cell_size);
    const std::uint32_t width = candidate_test_width_3d();
    if (!(cache.width == width && cache.cx == cx && cache.cy == cy && cache.cz == cz)) {
        if (width == 16)
            cell_groups<16>(sl, cx, cy, cz, cache);
        else if (width == 8)
            cell_groups<8>(sl, cx, cy, cz, cache);
        else
            cell_groups<4>(sl, cx, cy, cz, cache);
    }
    std::uint32_t c = 0;
    switch (width) {
#if defined(QUILM_WIDEST_WALK)
        case 16:
            c = geo ? test_groups_widest<true>(sl, r2max, pi, cache, cand, geo)
                    : test_groups_widest<false>(sl, r2max, pi, cache, cand, geo);
            break;
#endif
#if defined(QUILM_WIDE_WALK)
        case 8:
            c = geo ? test_groups_wide<true>(sl, r2max, pi, cache, cand, geo)
                    : test_groups_wide<false>(sl, r2max, pi, cache, cand, geo);
            break;
#endif
        default:
            c = geo ? test_groups_narrow<true>(sl, r2max, pi, cache, cand, geo)
                    : test_groups_narrow<false>(sl, r2max, pi, cache, cand, geo);
            break;
    }
    if (c > 0) {
        cand[c] = cand[c + 1] = cand[c + 2] = cand[0];
        if (geo)
            for (std::uint32_t m = c; m < c + 3; ++m) {
                geo->x[m] = geo->x[0];
                geo->y[m] = geo->y[0];
                geo->z[m] = geo->z[0];
                geo->r2[m] = geo->r2[0];
            }
    }
    return c;
}

GridListing3D& grid_listing_3d() {
    thread_local GridListing3D listing;
    return listing;
}

SlotLayout build_slot_layout(const ContinuumWorld3D& w, ForceSlots3D& sl, SlotGather gather,
                             const std::vector<std::uint32_t>* occupied) {
    // Pool launches cost more than most of these loops, so every phase that
    // can share a launch with its neighbour does: two launches and the
    // sort. The owner marks are left clear by every build (the fill clears
    // the ones the measuring set), so no launch clears them first.
    const std::size_t n = w.size();
    const std::uint32_t* const heads = w.grid_heads.data();
    const std::uint32_t* const next = w.grid_next.data();
    sl.bucket.resize(GRID_BUCKETS, BucketRun3D{});
    sl.owner.resize(n, NO_INDEX);
    sl.slot_of.resize(n);
    BucketRun3D* const bucket = sl.bucket.data();
    std::uint32_t* const owner = sl.owner.data();
    std::uint32_t* const slot_of = sl.slot_of.data();
    // The capped length and the last entry (held in start for now) of each
    // list, and the key of each list that is not empty, from the chunk's
    // first bucket on, with their count and the bounds of their cells. Two
    // lists that end in one particle have merged. Each chunk also clears
    // its share of slot_of, which the fill phase sets.
    static_assert(GRID_BUCKETS % SLOT_CHUNK == 0);
    constexpr std::size_t BUCKET_CHUNKS = GRID_BUCKETS / SLOT_CHUNK;
    constexpr std::uint8_t MERGED = 1, OUT_OF_RANGE = 2;
    LayoutScratch& ls = layout_scratch();
    sl.chunk_base.resize(BUCKET_CHUNKS + 1);
    ls.chunk_ok.resize(BUCKET_CHUNKS);
    std::uint64_t* const base = sl.chunk_base.data();
    std::uint8_t* const fault = ls.chunk_ok.data();
    ls.keys.resize(GRID_BUCKETS);
    RunKey* const keys = ls.keys.data();
    ls.spans.resize(BUCKET_CHUNKS);
    CellSpan* const spans = ls.spans.data();
    const glm::vec3* const pos = w.pos.data();
    const float cell = w.cell_size;
    // Given the occupied buckets, the chunks take shares of that list (at
    // most SLOT_CHUNK each, as it holds each bucket once at most) and only
    // the lengths the last build set need clearing first; otherwise each
    // chunk scans its range of buckets and sets every length.
    const std::uint32_t* const listed =
        occupied && occupied->size() <= GRID_BUCKETS ? occupied->data() : nullptr;
    const std::size_t listed_count = listed ? occupied->size() : 0;
    if (listed)
        for (const std::uint32_t b : ls.set_lengths) bucket[b].len = 0;
    pool::for_chunks(GRID_BUCKETS, SLOT_CHUNK, [&](std::size_t c, std::size_t b0, std::size_t b1) {
        std::fill(slot_of + n * c / BUCKET_CHUNKS, slot_of + n * (c + 1) / BUCKET_CHUNKS, NO_INDEX);
        std::uint64_t used = 0;
        std::uint8_t found = 0;
        CellSpan span;
        RunKey* const mine = keys + c * SLOT_CHUNK;
        const std::size_t q0 = listed ? c * listed_count / BUCKET_CHUNKS : b0;
        const std::size_t q1 = listed ? (c + 1) * listed_count / BUCKET_CHUNKS : b1;
        for (std::size_t q = q0; q < q1; ++q) {
            const std::size_t b = listed ? listed[q] : q;
            if (b >= GRID_BUCKETS) continue;
            std::uint32_t count = 0, last = NO_INDEX;
            for (std::uint32_t j = heads[b]; j != NO_INDEX && count < WALK_CAP_3D; j = next[j]) {
                if (j >= n) {
                    found |= OUT_OF_RANGE;
                    break;
                }
                last = j;
                ++count;
            }
            BucketRun3D& run = bucket[b];
            if (count == 0) {
                // An empty bucket's start is never read; a scan of every
                // bucket writes none of the lines of those that stay empty.
                if (run.len != 0) run.len = 0;
                continue;
            }
            run.len = count;
            run.start = last;
            std::uint32_t expected = NO_INDEX;
            if (!std::atomic_ref<std::uint32_t>(owner[last])
                     .compare_exchange_strong(expected, static_cast<std::uint32_t>(b),
                                              std::memory_order_relaxed))
                found |= MERGED;
            const glm::vec3 p = pos[last];
            mine[used] = run_key(cell_of(p.x, cell), cell_of(p.y, cell), cell_of(p.z, cell),
                                 static_cast<std::uint32_t>(b), count);
            span.add(mine[used++]);
        }
        base[c] = used;
        fault[c] = found;
        spans[c] = span;
    });
    std::uint8_t found = 0;
    for (std::size_t c = 0; c < BUCKET_CHUNKS; ++c) found |= fault[c];
    // The buckets given a length, for the next listed build to clear.
    ls.set_lengths.clear();
    for (std::size_t c = 0; c < BUCKET_CHUNKS; ++c)
        for (std::size_t k = 0; k < base[c]; ++k)
            ls.set_lengths.push_back(keys[c * SLOT_CHUNK + k].bucket());
    // Rare, so the marks are cleared in one sweep rather than list by list.
    const auto clear_marks = [&] {
        pool::parallel_for(
            0, n, [&](std::size_t t) { owner[t] = NO_INDEX; }, 4096);
    };
    if (found) {
        clear_marks();
        return (found & OUT_OF_RANGE) ? SlotLayout::LinksOutOfRange : SlotLayout::Linked;
    }

    // The keys sorted into the layout order.
    std::size_t runs = 0;
    CellSpan span;
    for (std::size_t c = 0; c < BUCKET_CHUNKS; ++c) {
        runs += static_cast<std::size_t>(base[c]);
        span.add(spans[c]);
    }
    ls.sorted.resize(runs);
    RunKey* const sorted = ls.sorted.data();
    if (!sort_by_cells(keys, base, BUCKET_CHUNKS, SLOT_CHUNK, runs, span, sorted, ls)) {
        std::size_t r = 0;
        for (std::size_t c = 0; c < BUCKET_CHUNKS; ++c)
            for (std::size_t k = 0; k < base[c]; ++k) sorted[r++] = keys[c * SLOT_CHUNK + k];
        tbb::parallel_sort(ls.sorted.begin(), ls.sorted.end(), RunBefore{});
    }

    // Slots of each chunk of runs, then each run's place, entries and box,
    // the slot of each entry's particle and whatever the caller gathers
    // beside it.
    const std::size_t run_chunks = (runs + RUN_CHUNK - 1) / RUN_CHUNK;
    sl.chunk_base.resize(run_chunks + 1);
    std::uint64_t* const run_base = sl.chunk_base.data();
    // A pass over the keys in order costs less than a launch.
    std::uint64_t total = 0;
    for (std::size_t c = 0; c < run_chunks; ++c) {
        run_base[c] = total;
        const std::size_t r1 = std::min(runs, (c + 1) * RUN_CHUNK);
        for (std::size_t r = c * RUN_CHUNK; r < r1; ++r) total += sorted[r].length();
    }
    // Lists of a rebuilt grid hold each particle once at most.
    if (total > n) {
        clear_marks();
        return SlotLayout::Linked;
    }
    const std::size_t slots = static_cast<std::size_t>(total);
    sl.index.resize(slots);
    sl.x.resize(slots + SLOT_PAD_3D);
    sl.y.resize(slots + SLOT_PAD_3D);
    sl.z.resize(slots + SLOT_PAD_3D);
    for (std::size_t q = slots; q < slots + SLOT_PAD_3D; ++q) sl.x[q] = sl.y[q] = sl.z[q] = 0.0f;
    if (gather.size) gather.size(gather.ctx, slots);
    std::uint32_t* const index = sl.index.data();
    float* const sx = sl.x.data();
    float* const sy = sl.y.data();
    float* const sz = sl.z.data();
    pool::for_chunks(runs, RUN_CHUNK, [&](std::size_t c, std::size_t r0, std::size_t r1) {
        const std::uint32_t first = static_cast<std::uint32_t>(run_base[c]);
        std::uint32_t at = first;
        for (std::size_t r = r0; r < r1; ++r) {
            const std::uint32_t b = sorted[r].bucket();
            bucket[b].start = at;
            SlotBox bb{INFINITY, -INFINITY, INFINITY, -INFINITY};
            std::uint32_t j = heads[b], last = j;
            for (std::uint32_t q = sorted[r].length(); q != 0; --q, j = next[j], ++at) {
                last = j;
                const glm::vec3 p = pos[j];
                index[at] = j;
                sx[at] = p.x;
                sy[at] = p.y;
                sz[at] = p.z;
                // A coordinate that is not a number fails every comparison
                // and stays out of the box, as its slot stays out of reach.
                bb.y0 = p.y < bb.y0 ? p.y : bb.y0;
                bb.y1 = p.y > bb.y1 ? p.y : bb.y1;
                bb.z0 = p.z < bb.z0 ? p.z : bb.z0;
                bb.z1 = p.z > bb.z1 ? p.z : bb.z1;
                // A particle in two lists is stored twice; the check below
                // finds it.
                std::atomic_ref<std::uint32_t>(slot_of[j]).store(at, std::memory_order_relaxed);
                if (gather.each) gather.each(gather.ctx, at, j);
            }
            owner[last] = NO_INDEX;  // the list's own, the lists being disjoint
            bucket[b].box = bb;
        }
        if (gather.range) gather.range(gather.ctx, first, at);
    });
    // Lists of a rebuilt grid are disjoint. A particle in two of them names
    // only one of its slots, whichever was stored last, so the other slot
    // fails this check on any order of the stores, and the layout is left to
    // the linked walk. A locked exchange per particle in the fill cost more
    // than the fill's other work, waiting on lines other cores had cleared;
    // these loads wait on nothing.
    constexpr std::size_t CHECK_CHUNK = 4096;
    const std::size_t check_chunks = (slots + CHECK_CHUNK - 1) / CHECK_CHUNK;
    ls.chunk_ok.resize(std::max(check_chunks, BUCKET_CHUNKS));
    std::uint8_t* const slot_ok = ls.chunk_ok.data();
    pool::for_chunks(slots, CHECK_CHUNK, [&](std::size_t c, std::size_t q0, std::size_t q1) {
        bool ok = true;
        for (std::size_t q = q0; q < q1; ++q)
            ok &=
                std::atomic_ref<std::uint32_t>(slot_of[index[q]]).load(std::memory_order_relaxed) ==
                q;
        slot_ok[c] = ok;
    });
    for (std::size_t c = 0; c < check_chunks; ++c)
        if (!slot_ok[c]) return SlotLayout::Linked;
    return SlotLayout::Laid;
}

WalkScratch& walk_scratch() {
    thread_local WalkScratch s;
    return s;
}

ForceSlots3D& slot_scratch() {
    thread_local ForceSlots3D slots;
    return slots;
}

bool count_slot_neighbours_3d(const ContinuumWorld3D& w, std::vector<std::uint32_t>& counts) {
    const std::size_t n = w.size();
    counts.assign(n, 0);
    QUILM_INVARIANT(w.grid_next.size() == n && w.grid_heads.size() == GRID_BUCKETS,
                    "neighbour grid not rebuilt for the particle count");
    ForceSlots3D& slots = slot_scratch();
    const SlotLayout laid = build_slot_layout(w, slots, {});
    QUILM_INVARIANT(laid != SlotLayout::LinksOutOfRange,
                    "neighbour grid links past the particle arrays");
    if (laid != SlotLayout::Laid) return false;
    const float cell_size = w.cell_size, r2max = w.support_radius * w.support_radius;
    const std::uint32_t* const index = slots.index.data();
    std::uint32_t* const out = counts.data();
    pool::for_chunks(slots.index.size(), 32, [&](std::size_t, std::size_t begin, std::size_t end) {
        WalkScratch& ws = walk_scratch();
        ws.groups.width = 0;
        for (std::size_t q = begin; q < end; ++q) {
            const glm::vec3 pi(slots.x[q], slots.y[q], slots.z[q]);
            out[index[q]] = find_candidates(slots, cell_size, r2max, pi, ws.groups, ws.candidates);
        }
    });
    // Particles in no slot (past a bucket's cap, or broken) as the pass
    // walks them; every slot holds a distinct particle, so there are none
    // when the slots number the particles.
    if (slots.index.size() == n) return true;
    const std::uint32_t* const slot_of = slots.slot_of.data();
    pool::for_chunks(n, 2048, [&](std::size_t, std::size_t begin, std::size_t end) {
        WalkScratch& ws = walk_scratch();
        ws.groups.width = 0;
        for (std::size_t i = begin; i < end; ++i)
            if (slot_of[i] == NO_INDEX)
                out[i] =
                    find_candidates(slots, cell_size, r2max, w.pos[i], ws.groups, ws.candidates);
    });
    return true;
}

}  // namespace quilm
