// Quantising, the LZW coder and the GIF89a file layout. The coder's string
// table is a fixed open-addressing table (32 KB of keys, 16 KB of codes)
// cleared whenever the 4096 codes run out, so coding allocates nothing
// beyond its output.
#include "record/gif.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "record/export_names.hpp"

namespace quilm::analysis {
namespace {

constexpr std::uint32_t CLEAR_CODE = 256;
constexpr std::uint32_t END_CODE = 257;
constexpr std::uint32_t FIRST_FREE_CODE = 258;
constexpr std::uint32_t CODE_LIMIT = 4096;
constexpr std::uint32_t MIN_WIDTH = 9;
constexpr std::uint32_t MAX_WIDTH = 12;
constexpr std::size_t TABLE_SLOTS = 8192;
constexpr std::size_t SUB_BLOCK = 255;
constexpr std::size_t MAX_SIDE = 65535;

// Codes packed least significant bit first.
struct BitWriter {
    std::vector<std::uint8_t>& out;
    std::uint64_t acc = 0;
    std::uint32_t bits = 0;

    void put(std::uint32_t code, std::uint32_t width) {
        acc |= std::uint64_t{code} << bits;
        bits += width;
        while (bits >= 8) {
            out.push_back(static_cast<std::uint8_t>(acc));
            acc >>= 8;
            bits -= 8;
        }
    }
    void flush() {
        if (bits > 0) out.push_back(static_cast<std::uint8_t>(acc));
        acc = 0;
        bits = 0;
    }
};

// (prefix code, next byte) -> code. A key is prefix * 256 + byte + 1, so an
// empty slot (key 0) never matches.
struct StringTable {
    std::array<std::uint32_t, TABLE_SLOTS> keys{};
    std::array<std::uint16_t, TABLE_SLOTS> codes{};

    void clear() { keys.fill(0); }
    static std::uint32_t key_of(std::uint32_t prefix, std::uint8_t byte) {
        return prefix * 256u + byte + 1u;
    }
    // The slot holding the key, or the empty slot where it belongs.
    std::size_t slot_of(std::uint32_t prefix, std::uint8_t byte) const {
        const std::uint32_t key = key_of(prefix, byte);
        std::size_t slot = ((prefix * 37u) & (TABLE_SLOTS - 1)) ^ byte;
        while (keys[slot] != 0 && keys[slot] != key) slot = (slot + 1) & (TABLE_SLOTS - 1);
        return slot;
    }
};

void put_le16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

GifFrame background_frame() {
    GifFrame f;
    f.width = f.height = GIF_MIN_SIDE;
    f.indices.assign(std::size_t{GIF_MIN_SIDE} * GIF_MIN_SIDE, GIF_BACKGROUND_INDEX);
    return f;
}

}  // namespace

GifFrame quantize_rgba_downsampled(std::span<const Rgba8> pixels, std::size_t width,
                                   std::size_t height, std::size_t max_width) {
    // A zero side would divide by zero below (and a zero-height image has
    // no row to sample), so it is treated like a short image.
    if (width == 0 || height == 0 || max_width == 0 || pixels.size() / width < height)
        return background_frame();
    const std::size_t out_w = std::min({max_width, width, MAX_SIDE});
    const std::size_t out_h =
        std::min(std::max<std::size_t>(height * out_w / width, GIF_MIN_SIDE), MAX_SIDE);
    GifFrame f;
    f.width = static_cast<std::uint16_t>(out_w);
    f.height = static_cast<std::uint16_t>(out_h);
    f.indices.resize(out_w * out_h);
    for (std::size_t j = 0; j < out_h; ++j) {
        const Rgba8* src = pixels.data() + (height * j / out_h) * width;
        std::uint8_t* dst = f.indices.data() + j * out_w;
        for (std::size_t k = 0; k < out_w; ++k) {
            const Rgba8 p = src[k * width / out_w];
            dst[k] = gif_palette_index(p.r, p.g, p.b);
        }
    }
    return f;
}

std::vector<std::uint8_t> lzw_encode(std::span<const std::uint8_t> indices) {
    std::vector<std::uint8_t> out;
    out.reserve(indices.size() + indices.size() / 4 + 16);
    BitWriter w{out};
    std::uint32_t width = MIN_WIDTH;
    w.put(CLEAR_CODE, width);
    if (indices.empty()) {
        w.put(END_CODE, width);
        w.flush();
        return out;
    }
    // Heap-held: 48 KB is too much for a worker's stack.
    auto table = std::make_unique<StringTable>();
    std::uint32_t next = FIRST_FREE_CODE;
    std::uint32_t prefix = indices[0];
    for (std::size_t i = 1; i < indices.size(); ++i) {
        const std::uint8_t byte = indices[i];
        const std::size_t slot = table->slot_of(prefix, byte);
        if (table->keys[slot] != 0) {
            prefix = table->codes[slot];
            continue;
        }
        w.put(prefix, width);
        if (next < CODE_LIMIT) {
            table->keys[slot] = StringTable::key_of(prefix, byte);
            table->codes[slot] = static_cast<std::uint16_t>(next);
            if (next == (1u << width) && width < MAX_WIDTH) ++width;
            ++next;
        } else {
            w.put(CLEAR_CODE, width);
            table->clear();
            width = MIN_WIDTH;
            next = FIRST_FREE_CODE;
        }
        prefix = byte;
    }
    w.put(prefix, width);
    w.put(END_CODE, width);
    w.flush();
    return out;
}

std::vector<std::uint8_t> encode_gif(std::span<const GifFrame> frames, std::uint16_t delay) {
    // A frame must lie inside the logical screen; live frames change size
    // with the window, so the screen takes the largest of each side.
    std::uint16_t screen_w = 1, screen_h = 1;
    for (const GifFrame& f : frames) {
        screen_w = std::max(screen_w, f.width);
        screen_h = std::max(screen_h, f.height);
    }
    std::vector<std::uint8_t> out;
    std::size_t pixels = 0;
    for (const GifFrame& f : frames) pixels += f.indices.size();
    out.reserve(800 + 32 * frames.size() + pixels + pixels / 3);

    out.insert(out.end(), {'G', 'I', 'F', '8', '9', 'a'});
    put_le16(out, screen_w);
    put_le16(out, screen_h);
    out.insert(out.end(), {0xF7, GIF_BACKGROUND_INDEX, 0});  // global table of 256, 8-bit colour
    for (const Rgb8u& c : GIF_PALETTE) out.insert(out.end(), {c.r, c.g, c.b});
    out.insert(out.end(), {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0',
                           0x03, 0x01});
    put_le16(out, 0);  // loop for ever
    out.push_back(0);

    for (const GifFrame& f : frames) {
        out.insert(out.end(), {0x21, 0xF9, 0x04, 0x04});  // leave in place, no transparency
        put_le16(out, delay);
        out.insert(out.end(), {0, 0});
        out.push_back(0x2C);
        put_le16(out, 0);
        put_le16(out, 0);
        put_le16(out, f.width);
        put_le16(out, f.height);
        out.push_back(0);  // no local table, not interlaced
        out.push_back(8);  // LZW minimum code size
        const std::size_t count =
            std::min(f.indices.size(), std::size_t{f.width} * std::size_t{f.height});
        const std::vector<std::uint8_t> codes = lzw_encode({f.indices.data(), count});
        for (std::size_t at = 0; at < codes.size(); at += SUB_BLOCK) {
            const std::size_t len = std::min(SUB_BLOCK, codes.size() - at);
            out.push_back(static_cast<std::uint8_t>(len));
            out.insert(out.end(), codes.begin() + static_cast<std::ptrdiff_t>(at),
                       codes.begin() + static_cast<std::ptrdiff_t>(at + len));
        }
        out.push_back(0);
    }
    out.push_back(0x3B);
    return out;
}

StoreResult export_animated_gif(std::string_view name, std::span<const GifFrame> frames,
                                std::uint16_t delay) {
    if (frames.empty()) return {{}, "No frames recorded for GIF export"};
    const std::string file =
        export_prefix(name, 24) + "_" + std::to_string(unix_seconds_now()) + ".gif";
    const std::vector<std::uint8_t> bytes = encode_gif(frames, delay);
    return export_binary_asset("captures", file, bytes);
}

}  // namespace quilm::analysis
