// A minimal PNG writer for looking at test renders: 8-bit RGBA, one IDAT of
// stored (uncompressed) deflate blocks, so it needs no library.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "render/pixel.hpp"

namespace quilm::testing {

// Builds a whole PNG in memory and writes it out in one go. The pixels become filtered rows, the
// rows a zlib stream of stored blocks, and that stream one of three chunks, each closed by a
// checksum over its type and data. Two checksums are involved: CRC-32 for each chunk, and Adler-32
// over the uncompressed rows inside the zlib stream.
inline std::uint32_t crc32(const std::uint8_t* p, std::size_t n, std::uint32_t crc = 0) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // Inverting on entry and exit lets a previous result be passed back as `crc` to continue over
    // more bytes.
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 255u] ^ (crc >> 8);
    return ~crc;
}

// PNG integers and the zlib trailer are stored most significant byte first, whatever the machine's
// own order.
inline void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

inline void put_chunk(std::vector<std::uint8_t>& out, const char* type,
                      const std::vector<std::uint8_t>& data) {
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    // Taken after the length is written, because a chunk's CRC covers the type and data but not
    // the length.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, crc32(out.data() + start, out.size() - start));
}

// Writes width x height RGBA pixels (row 0 at the top); false on an I/O error.
inline bool write_png(const std::string& path, const std::vector<Rgba8>& px, std::uint32_t width,
                      std::uint32_t height) {
    std::vector<std::uint8_t> raw;
    // One filter byte precedes the 4 * width pixel bytes of every row.
    raw.reserve((std::size_t{width} * 4 + 1) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none
        for (std::uint32_t x = 0; x < width; ++x) {
            const Rgba8 p = px[std::size_t{y} * width + x];
            raw.insert(raw.end(), {p.r, p.g, p.b, p.a});
        }
    }
    std::vector<std::uint8_t> z = {0x78, 0x01};
    std::uint32_t a = 1, b = 0;
    // Adler-32: both sums are reduced at every byte, so they stay below 65521 and cannot overflow.
    for (std::uint8_t v : raw) a = (a + v) % 65521u, b = (b + a) % 65521u;
    // A stored block's length field has 16 bits, hence the step: 160200 raw bytes become blocks of
    // 65535, 65535 and 29130. The `off == 0` test still emits one final block for an empty image.
    for (std::size_t off = 0; off < raw.size() || off == 0; off += 65535) {
        const std::size_t len = std::min<std::size_t>(65535, raw.size() - off);
        // The low bit marks the last block; the zero type bits above it mean "stored".
        z.push_back(off + len >= raw.size() ? 1 : 0);
        z.push_back(static_cast<std::uint8_t>(len)),
            z.push_back(static_cast<std::uint8_t>(len >> 8));
        // The length, low byte first, is followed by its complement, which decoders check.
        z.push_back(static_cast<std::uint8_t>(~len)),
            z.push_back(static_cast<std::uint8_t>(~len >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(off),
                 raw.begin() + static_cast<std::ptrdiff_t>(off + len));
        if (raw.empty()) break;
    }
    put_be32(z, (b << 16) | a);

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    put_be32(ihdr, width), put_be32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
    put_chunk(out, "IHDR", ihdr);
    put_chunk(out, "IDAT", z);
    put_chunk(out, "IEND", {});
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(f);
}

}  // namespace quilm::testing
