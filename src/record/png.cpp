// PNG bytes: scanlines with filter 0, cut into stored deflate blocks, and
// the three chunks around them. Each stage writes one pre-sized buffer.
#include "record/png.hpp"

#include <algorithm>
#include <array>

#include "common/invariant.hpp"

namespace quilm::analysis {
namespace {

// Builds a PNG file in memory without compressing it. encode_png_rgb lays the pixels out as
// scanlines, zlib_stored wraps them in a zlib stream, and push_png_chunk frames that stream
// between the header and end chunks. Two checksums cover different layers: Adler-32 the scanlines
// inside the stream, CRC-32 each chunk's type and data.
constexpr std::array<std::uint32_t, 256> CRC_TABLE = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        // Advances the remainder by one bit, lowest first. Entry 128 shifts down to 1 in seven
        // steps, and the eighth makes it 0xEDB88320.
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}();

// PNG fields and the zlib checksum put the high byte first, while the deflate block lengths put
// the low byte first; hence the two helpers.
void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

void put_le16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Empty input still counts as one block, matching the do-while in zlib_stored; 65536 bytes need
// two.
std::size_t block_count(std::size_t raw) {
    return raw == 0 ? 1 : (raw + DEFLATE_STORED_MAX - 1) / DEFLATE_STORED_MAX;
}

}  // namespace

// The inversion on entry undoes the one on the previous exit, so passing a result back in
// continues the same CRC over the next bytes.
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
    crc = ~crc;
    for (std::uint8_t b : bytes) crc = CRC_TABLE[(crc ^ b) & 255u] ^ (crc >> 8);
    return ~crc;
}

// Empty input gives 1. For the single byte 97 both sums are 98, so the result is 0x00620062.
std::uint32_t adler32(std::span<const std::uint8_t> bytes) {
    constexpr std::uint32_t MOD = 65521;
    // 5552 bytes is the longest run whose sums cannot overflow 32 bits.
    std::uint32_t a = 1, b = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t end = std::min(bytes.size(), at + 5552);
        for (; at < end; ++at) {
            a += bytes[at];
            b += a;
        }
        a %= MOD;
        b %= MOD;
    }
    return (b << 16) | a;
}

// The length counts the data alone, and the CRC leaves the length out. data must not point into
// out, whose storage may move while it grows.
void push_png_chunk(std::vector<std::uint8_t>& out, std::string_view type,
                    std::span<const std::uint8_t> data) {
    QUILM_INVARIANT(type.size() == 4, "PNG chunk type of four bytes");
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    // Reads the type back from out before the next insert can move the buffer.
    const std::uint32_t crc = crc32(data, crc32({out.data() + start, 4}));
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, crc);
}

std::vector<std::uint8_t> zlib_stored(std::span<const std::uint8_t> raw) {
    std::vector<std::uint8_t> z;
    // Two header bytes, five per block, the data and four for the checksum: 10 raw bytes give 21.
    z.reserve(2 + raw.size() + 5 * block_count(raw.size()) + 4);
    z.push_back(0x78);
    z.push_back(0x01);
    std::size_t at = 0;
    // Runs at least once, so that empty input still yields the final block a deflate stream needs.
    do {
        const std::size_t len = std::min(DEFLATE_STORED_MAX, raw.size() - at);
        const bool last = at + len == raw.size();
        // Bit 0 marks the last block; the zero type bits above it mean stored.
        z.push_back(last ? 0x01 : 0x00);
        put_le16(z, static_cast<std::uint32_t>(len));
        // The length is repeated as its complement, as the format requires: 5 goes out as 05 00 FA
        // FF.
        put_le16(z, static_cast<std::uint32_t>(~len & 0xFFFFu));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                 raw.begin() + static_cast<std::ptrdiff_t>(at + len));
        at += len;
    } while (at < raw.size());
    put_be32(z, adler32(raw));
    return z;
}

std::vector<std::uint8_t> encode_png_rgb(std::span<const Rgba8> pixels, std::size_t width,
                                         std::size_t height) {
    // Dividing avoids the overflow that width * height could suffer, and the width test comes
    // first to rule out division by zero.
    QUILM_INVARIANT(width >= 1 && height >= 1 && pixels.size() / width >= height,
                    "PNG of an image smaller than its size");
    std::vector<std::uint8_t> raw;
    raw.reserve((3 * width + 1) * height);
    for (std::size_t y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none
        for (const Rgba8& p : pixels.subspan(y * width, width)) {
            raw.push_back(p.r);
            raw.push_back(p.g);
            raw.push_back(p.b);
        }
    }
    const std::vector<std::uint8_t> z = zlib_stored(raw);

    std::vector<std::uint8_t> out;
    // The signature, IHDR with 13 data bytes and 12 of framing, then the framed IDAT and an empty
    // IEND.
    out.reserve(8 + 25 + 12 + z.size() + 12);
    out.insert(out.end(), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
    std::vector<std::uint8_t> ihdr;
    ihdr.reserve(13);
    put_be32(ihdr, static_cast<std::uint32_t>(width));
    put_be32(ihdr, static_cast<std::uint32_t>(height));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, filter 0, no interlace
    push_png_chunk(out, "IHDR", ihdr);
    push_png_chunk(out, "IDAT", z);
    push_png_chunk(out, "IEND", {});
    return out;
}

}  // namespace quilm::analysis
