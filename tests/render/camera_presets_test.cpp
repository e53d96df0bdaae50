// The 3D camera's snap views turn the camera and nothing else (the cutaway
// view also opens the cut at z = 0), and the readout line reports spacing,
// angles in whole degrees and distance.
#include "render/camera_presets.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quilm {
namespace {

TEST(CameraPresets, EachViewSetsYawAndPitchAndKeepsTargetDistanceAndLens) {
    struct Case {
        std::string_view label;
        float yaw, pitch;
        bool opens_cutaway;
    };
    const Case cases[] = {
        {"Iso 3/4", 0.56f, 0.34f, false}, {"Front", 0.0f, 0.0f, false},
        {"Top", 0.0f, 1.46f, false},      {"Side", 1.5707964f, 0.08f, false},
        {"Cutaway", 0.42f, 0.26f, true},
    };
    ASSERT_EQ(CAMERA_PRESETS_3D.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(CAMERA_PRESETS_3D[i].label, c.label);
        // From a zoomed, panned camera, with the cut off and with it on at
        // another plane.
        for (const bool cut_before : {false, true}) {
            const Camera3D before{{3.0f, -2.0f, 5.0f}, -1.2f, 0.7f, 41.5f, 36.0f};
            Camera3D camera = before;
            bool cutaway = cut_before;
            float plane = 7.5f;
            apply_camera_preset(CAMERA_PRESETS_3D[i], camera, cutaway, plane);
            SCOPED_TRACE(std::string(c.label) + (cut_before ? ", cut on" : ", cut off"));
            EXPECT_EQ(camera.yaw, c.yaw);
            EXPECT_EQ(camera.pitch, c.pitch);
            EXPECT_EQ(camera.target, before.target);
            EXPECT_EQ(camera.distance, before.distance);
            EXPECT_EQ(camera.fov_deg, before.fov_deg);
            EXPECT_EQ(cutaway, c.opens_cutaway || cut_before);
            EXPECT_EQ(plane, c.opens_cutaway ? 0.0f : 7.5f);
        }
    }
}

TEST(CameraPresets, TheReadoutShowsSpacingWholeDegreesAndDistance) {
    struct Case {
        float dx, yaw, pitch, distance;
        const char* want;
    };
    const Case cases[] = {
        // The views as the card's presets leave them: top down is 84°,
        // side on is a yaw of 90°.
        {0.55f, 0.0f, 1.46f, 92.0f, "3D Spacing dx=0.55 cm | Yaw 0° Pitch 84° Dist 92 cm"},
        {0.55f, 1.5707964f, 0.08f, 92.0f, "3D Spacing dx=0.55 cm | Yaw 90° Pitch 5° Dist 92 cm"},
        {0.55f, 0.56f, 0.34f, 92.0f, "3D Spacing dx=0.55 cm | Yaw 32° Pitch 19° Dist 92 cm"},
        // Orbiting past a turn and below the target, and a finer grid.
        {0.275f, -3.5f, -0.3f, 140.6f, "3D Spacing dx=0.28 cm | Yaw -201° Pitch -17° Dist 141 cm"},
    };
    for (const Case& c : cases) {
        Camera3D camera;
        camera.yaw = c.yaw;
        camera.pitch = c.pitch;
        camera.distance = c.distance;
        EXPECT_EQ(camera_readout(c.dx, camera), c.want);
    }
}

}  // namespace
}  // namespace quilm
