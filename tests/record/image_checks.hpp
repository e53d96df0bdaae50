// Helpers of the image tests: pixel hashes, PNGs of renders for a person to
// look at (written through the program's own encoder), and the independent
// readers (pngcheck and the Pillow scripts beside these tests) run as child
// processes whose exit status is the verdict.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "record/gif.hpp"
#include "record/png.hpp"
#include "render/pixel.hpp"

namespace quilm::testing {

// FNV-1a over the RGBA bytes.
inline std::uint64_t pixel_hash(std::span<const Rgba8> pixels) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (const Rgba8& p : pixels)
        for (std::uint8_t b : {p.r, p.g, p.b, p.a}) h = (h ^ b) * 0x100000001B3ull;
    return h;
}

inline void write_bytes(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(static_cast<bool>(f)) << path;
}

// Writes a render as a PNG into the test temp folder and says where.
inline std::string look_png(const std::string& name, std::span<const Rgba8> pixels,
                            std::size_t width, std::size_t height) {
    const std::string path = ::testing::TempDir() + "quilm_" + name + ".png";
    write_bytes(path, analysis::encode_png_rgb(pixels, width, height));
    std::printf("wrote %s\n", path.c_str());
    return path;
}

// The Python that has Pillow: the system interpreter the Debian package
// installs into, even when another python3 comes first on PATH.
inline std::string python() {
    return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

inline std::string script(const char* name) {
    return std::string(QUILM_TEST_SOURCE_DIR) + "/" + name;
}

// A scratch file in the test temp folder of this process only: ctest runs
// the tests of one program in parallel processes.
inline std::string scratch_path(const std::string& name) {
    return ::testing::TempDir() + "quilm_" + std::to_string(::getpid()) + "_" + name;
}

// Runs a shell command with its output in a log; returns the exit status
// (-1 when it did not exit normally) and leaves the log in `output`.
inline int run_checker(const std::string& command, std::string& output) {
    const std::string log = scratch_path("checker.log");
    const int status = std::system((command + " > '" + log + "' 2>&1").c_str());
    std::ifstream in(log);
    std::stringstream ss;
    ss << in.rdbuf();
    output = ss.str();
    std::remove(log.c_str());
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// What the GIF checker compares a file against: the frames and the delay
// the encoder was given.
inline void write_gif_expectation(const std::string& path,
                                  std::span<const analysis::GifFrame> frames, std::uint16_t delay) {
    std::vector<std::uint8_t> out = {'Q', 'G', 'I', 'F', 'E', 'X', 'P', '1'};
    const auto le = [&](std::uint32_t v, int bytes) {
        for (int k = 0; k < bytes; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    };
    le(static_cast<std::uint32_t>(frames.size()), 4);
    le(delay, 2);
    for (const analysis::GifFrame& f : frames) {
        le(f.width, 2);
        le(f.height, 2);
        out.insert(out.end(), f.indices.begin(), f.indices.end());
    }
    write_bytes(path, out);
}

// Pillow decodes the GIF back to the expected frames, delays, loop and
// palette; returns the checker's exit status.
inline int check_gif(const std::string& gif_path, std::span<const analysis::GifFrame> frames,
                     std::uint16_t delay, std::string& output) {
    const std::string expect = scratch_path("gif_expect.bin");
    write_gif_expectation(expect, frames, delay);
    const int status = run_checker(
        python() + " '" + script("gif_check.py") + "' '" + gif_path + "' '" + expect + "'", output);
    std::remove(expect.c_str());
    return status;
}

}  // namespace quilm::testing
