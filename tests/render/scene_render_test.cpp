// A whole picture of a hand-built impact scene, checked where its parts must
// show and written as PNG files into the test's temporary folder for a look.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "png_write.hpp"
#include "render/canvas2d.hpp"
#include "scene_world.hpp"

namespace quilm {
namespace {

constexpr std::uint32_t W = 800, H = 500;
const Camera2D CAMERA{{-1.0f, 2.5f}, 20.0f};

// Screen pixel of a world point under CAMERA.
Rgba8 pixel_at(const PixelCanvas& c, float x, float y) {
    const auto sx = static_cast<std::uint32_t>(W / 2.0f + CAMERA.zoom * (x - CAMERA.pan.x));
    const auto sy = static_cast<std::uint32_t>(H / 2.0f - CAMERA.zoom * (y - CAMERA.pan.y));
    return c.pixels[std::size_t{sy} * W + sx];
}

int brightness(Rgba8 p) {
    return p.r + p.g + p.b;
}

// Mean brightness of the pixels within 1 cm of a world point.
float mean_brightness(const PixelCanvas& c, float x, float y) {
    float sum = 0;
    int n = 0;
    for (float oy = -1.0f; oy <= 1.0f; oy += 0.1f)
        for (float ox = -1.0f; ox <= 1.0f; ox += 0.1f)
            if (ox * ox + oy * oy <= 1.0f)
                sum += static_cast<float>(brightness(pixel_at(c, x + ox, y + oy))), ++n;
    return sum / static_cast<float>(n);
}

TEST(SceneRender, ImpactSceneShowsItsParts) {
    const ContinuumWorld w = testing::impact_scene();
    const char* names[] = {"material", "shock",       "strain",   "fracture",
                           "speed",    "temperature", "vonmises", "xray"};
    for (int ch = 0; ch < VIS_CHANNEL_COUNT; ++ch) {
        PixelCanvas c;
        c.render_with_opts(w, CAMERA, W, H, VisChannel(ch), false, true);
        const std::string path = ::testing::TempDir() + "quilm_impact_" + names[ch] + ".png";
        ASSERT_TRUE(testing::write_png(path, c.pixels, c.width, c.height)) << path;
        std::printf("wrote %s\n", path.c_str());

        if (VisChannel(ch) == VisChannel::Temperature) {
            // The crater glows on the thermal camera; the cold plate does not.
            EXPECT_GT(mean_brightness(c, 1.5f, 1.5f), 1.5f * mean_brightness(c, -11.0f, 0.0f));
        }
        if (VisChannel(ch) != VisChannel::Material) continue;
        // The intact plate far from the crater is near its steel colour.
        const Rgba8 plate = pixel_at(c, -11.0f, 0.1f);
        EXPECT_NEAR(plate.r, 112, 30);
        EXPECT_NEAR(plate.b, 150, 30);
        EXPECT_GT(plate.b, plate.r);
        // Empty space is dark, the young fireball bright.
        const float space = mean_brightness(c, 15.0f, 10.0f);
        EXPECT_LT(space, 120.0f);
        EXPECT_GT(mean_brightness(c, -9.0f, 7.0f), 4.0f * space);
        // The rod is lighter than the plate.
        EXPECT_GT(brightness(pixel_at(c, 0.0f, 10.0f)), brightness(plate));
    }
}

TEST(SceneRender, CloseUpsOfCraterAndFireball) {
    // At high zoom every crumb is a textured polygon and the plumes show
    // their noise; written out for a look at the detail.
    const ContinuumWorld w = testing::impact_scene();
    struct Shot {
        const char* name;
        Camera2D camera;
    };
    const Shot shots[] = {{"crater_z65", {{0.5f, 1.0f}, 65.0f}},
                          {"crater_z150", {{1.0f, 2.0f}, 150.0f}},
                          {"fireball_z65", {{-9.0f, 7.0f}, 65.0f}}};
    for (const Shot& s : shots) {
        PixelCanvas c;
        c.render_with_opts(w, s.camera, 720, 450, VisChannel::Material, false, false);
        const std::string path = ::testing::TempDir() + "quilm_impact_" + s.name + ".png";
        ASSERT_TRUE(testing::write_png(path, c.pixels, c.width, c.height)) << path;
        std::printf("wrote %s\n", path.c_str());
        const std::size_t lit = static_cast<std::size_t>(std::count_if(
            c.pixels.begin(), c.pixels.end(), [](Rgba8 p) { return brightness(p) > 120; }));
        EXPECT_GT(lit, c.pixels.size() / 5) << s.name;
    }
}

}  // namespace
}  // namespace quilm
