// The PNG encoder of screenshots: 8-bit RGB, one IDAT chunk holding a zlib
// stream of stored (uncompressed) deflate blocks. Compression would buy
// little on noisy renders and cost a frame's time; stored blocks keep the
// encoder a few dozen lines that any PNG reader accepts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "render/pixel.hpp"

namespace quilm::analysis {

// Longest stored deflate block, bytes.
inline constexpr std::size_t DEFLATE_STORED_MAX = 65535;

// The CRC-32 of PNG chunks and zlib (reflected polynomial 0xEDB88320),
// continued from `crc` (0 to start).
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);
std::uint32_t adler32(std::span<const std::uint8_t> bytes);

// Appends one chunk: data length, the 4-byte type, the data, and the CRC of
// type and data.
void push_png_chunk(std::vector<std::uint8_t>& out, std::string_view type,
                    std::span<const std::uint8_t> data);

// A zlib stream (header 78 01, stored blocks, Adler-32) of `raw`.
std::vector<std::uint8_t> zlib_stored(std::span<const std::uint8_t> raw);

// The whole PNG file of a width x height RGBA image (alpha dropped); the
// image must hold at least width * height pixels, both sides at least 1.
std::vector<std::uint8_t> encode_png_rgb(std::span<const Rgba8> pixels, std::size_t width,
                                         std::size_t height);

}  // namespace quilm::analysis
