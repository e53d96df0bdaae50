// The PNG encoder: the checksums against their published values, a 1 x 1
// file byte for byte, the stored-block split at 65535 bytes, and images of
// every block count read back by pngcheck and Pillow.
#include "record/png.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image_checks.hpp"

namespace quilm {
namespace {

// The view ends before the terminating zero, so "" gives an empty span, and it borrows the
// characters without copying them.
std::span<const std::uint8_t> bytes_of(const char* s) {
    return {reinterpret_cast<const std::uint8_t*>(s), std::strlen(s)};
}

// Reads four bytes with the highest first, as PNG stores its integers. Indexing is unchecked, so
// at + 3 must lie inside the vector. Widening before the shift keeps a top byte of 0x80 or more
// out of an int's sign bit.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

TEST(Png, ChecksumsMatchTheirPublishedValues) {
    EXPECT_EQ(analysis::crc32(bytes_of("123456789")), 0xCBF43926u);
    EXPECT_EQ(analysis::crc32(bytes_of("")), 0u);
    // Continuing a CRC equals one pass over the whole.
    EXPECT_EQ(analysis::crc32(bytes_of("56789"), analysis::crc32(bytes_of("1234"))), 0xCBF43926u);
    EXPECT_EQ(analysis::adler32(bytes_of("Wikipedia")), 0x11E60398u);
    // With no input the two sums keep their starting values, a = 1 and b = 0, which pack to 1.
    EXPECT_EQ(analysis::adler32(bytes_of("")), 1u);
    // Long runs of 0xFF test the deferred modulo.
    const std::vector<std::uint8_t> ff(100000, 0xFF);
    std::uint32_t a = 1, b = 0;
    // This reference reduces both sums after every byte, so neither can overflow. The comma makes
    // b add the a just updated, as Adler-32 requires.
    for (std::uint8_t v : ff) a = (a + v) % 65521, b = (b + a) % 65521;
    EXPECT_EQ(analysis::adler32(ff), (b << 16) | a);
}

TEST(Png, OnePixelFileByteForByte) {
    // The alpha 0x9A appears nowhere in the expected pixel data: the row is a zero filter byte
    // followed by 12 34 56.
    const std::vector<Rgba8> px = {{0x12, 0x34, 0x56, 0x9A}};
    // Checksums from Python's zlib.
    const std::vector<std::uint8_t> want = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44,
        0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90,
        0x77, 0x53, 0xDE, 0x00, 0x00, 0x00, 0x0F, 0x49, 0x44, 0x41, 0x54, 0x78, 0x01, 0x01, 0x04,
        0x00, 0xFB, 0xFF, 0x00, 0x12, 0x34, 0x56, 0x00, 0xF8, 0x00, 0x9D, 0xF8, 0xD7, 0x64, 0x8C,
        0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    EXPECT_EQ(analysis::encode_png_rgb(px, 1, 1), want);
}

TEST(Png, ChunksCarryLengthTypeDataAndCrc) {
    std::vector<std::uint8_t> out = {0xAA};
    const std::vector<std::uint8_t> data = {1, 2, 3};
    analysis::push_png_chunk(out, "tEXt", data);
    // The byte already in the buffer shifts every offset by one: length at 1, type at 5, data at
    // 9, CRC at 12. A wrong size stops the test before those reads.
    ASSERT_EQ(out.size(), 1u + 4 + 4 + 3 + 4);
    EXPECT_EQ(be32(out, 1), 3u);
    EXPECT_EQ(std::string(out.begin() + 5, out.begin() + 9), "tEXt");
    // The CRC covers type and data but not the length, hence 4 + 3 = 7 bytes from offset 5.
    EXPECT_EQ(be32(out, 12), analysis::crc32({out.data() + 5, 7}));
}

// Stored blocks of the zlib stream: (length, final flag) in order, checking
// each block's one's-complement length on the way.
std::vector<std::pair<std::size_t, bool>> stored_blocks(const std::vector<std::uint8_t>& z) {
    std::vector<std::pair<std::size_t, bool>> out;
    EXPECT_EQ(z[0], 0x78);
    EXPECT_EQ(z[1], 0x01);
    std::size_t at = 2;
    // The last four bytes are the Adler-32, so a five-byte block header has to end before them.
    while (at + 5 <= z.size() - 4) {
        const std::uint8_t head = z[at];
        // Deflate stores these lengths low byte first, unlike the PNG chunk length: 04 00 means 4.
        const std::size_t len = z[at + 1] | (z[at + 2] << 8);
        const std::size_t nlen = z[at + 3] | (z[at + 4] << 8);
        EXPECT_EQ(head & 0xFE, 0);  // block type 00
        EXPECT_EQ(len ^ nlen, 0xFFFFu);
        out.emplace_back(len, head & 1);
        at += 5 + len;
        if (head & 1) break;
    }
    // Only the checksum may follow the last block walked.
    EXPECT_EQ(at + 4, z.size());
    return out;
}

TEST(Png, RawDataIsCutIntoStoredBlocksOf65535Bytes) {
    using Blocks = std::vector<std::pair<std::size_t, bool>>;
    const struct {
        // The extra byte per row is the filter type. For 500 x 100 that makes 1501 * 100 = 150100
        // bytes, or 2 * 65535 + 19030.
        std::size_t width, height;  // raw bytes (3 w + 1) h
        Blocks blocks;
    } cases[] = {
        {1456, 15, {{65535, true}}},             // exactly 65535
        {85, 256, {{65535, false}, {1, true}}},  // 65536
        {1, 1, {{4, true}}},
        {1456, 30, {{65535, false}, {65535, true}}},  // two full blocks
        {500, 100, {{65535, false}, {65535, false}, {19030, true}}},
    };
    for (const auto& k : cases) {
        std::vector<Rgba8> px(k.width * k.height);
        // Each channel follows its own pattern, wrapping at 256, so swapped channels would show in
        // the pixel comparison.
        for (std::size_t i = 0; i < px.size(); ++i)
            px[i] = {std::uint8_t(i * 7), std::uint8_t(i >> 3), std::uint8_t(i * 13 + 5), 255};
        const std::vector<std::uint8_t> png = analysis::encode_png_rgb(px, k.width, k.height);
        // The IDAT chunk follows the signature and IHDR.
        const std::size_t idat = 8 + 25;
        // IHDR takes 25 bytes: 4 length, 4 type, 13 data, 4 CRC. Stopping here keeps a misplaced
        // chunk from supplying a bogus length to the slice below.
        ASSERT_EQ(std::string(png.begin() + idat + 4, png.begin() + idat + 8), "IDAT");
        const std::size_t len = be32(png, idat);
        const std::vector<std::uint8_t> z(png.begin() + idat + 8, png.begin() + idat + 8 + len);
        EXPECT_EQ(stored_blocks(z), k.blocks) << k.width << "x" << k.height;

        const std::string path = testing::scratch_path("png_blocks.png");
        testing::write_bytes(path, png);
        std::string log;
        EXPECT_EQ(testing::run_checker("pngcheck -v '" + path + "'", log), 0) << log;
        std::vector<std::uint8_t> rgb;
        // Alpha is dropped because the encoded file holds only RGB.
        for (const Rgba8& p : px) rgb.insert(rgb.end(), {p.r, p.g, p.b});
        const std::string expect = testing::scratch_path("png_blocks.rgb");
        testing::write_bytes(expect, rgb);
        EXPECT_EQ(testing::run_checker(testing::python() + " '" + testing::script("png_check.py") +
                                           "' '" + path + "' '" + expect + "' " +
                                           std::to_string(k.width) + " " + std::to_string(k.height),
                                       log),
                  0)
            << log;
        // The only fatal check comes before the files are written, so a failed expectation still
        // reaches this cleanup.
        std::remove(path.c_str());
        std::remove(expect.c_str());
    }
}

}  // namespace
}  // namespace quilm
