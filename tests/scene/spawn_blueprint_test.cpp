// A drawing becoming one body: the worked placement of a two-material design,
// which cells are jittered and by how much, rotation and centring, order, and
// that an empty drawing leaves the world untouched.
#include "scene/blueprint.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "sim/world2d.hpp"

namespace quilm {
namespace {

MaterialId M(std::uint8_t id) {
    return MaterialId{id};
}

PixelBlueprint fill(PixelBlueprint bp, int x0, int y0, int x1, int y1, std::uint8_t m) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) bp.set(x, y, M(m));
    return bp;
}
PixelBlueprint empty_grid(std::size_t side = 8) {
    return PixelBlueprint::new_empty("t", side, side);
}

TEST(BlueprintSpawn, WorkedExampleOfTwoMaterials) {
    PixelBlueprint bp = fill(empty_grid(), 0, 0, 2, 2, mat::RHA);
    bp = fill(bp, 4, 0, 6, 2, mat::COMPB);
    ContinuumWorld w(0.35f);
    ASSERT_TRUE(bp.spawn_into(w, {10, 5}, 0.0f, {0.1f, -0.2f}, 300).ok());
    ASSERT_EQ(w.size(), 18u);
    EXPECT_EQ(w.next_body_id, 2);

    const float row_y[3] = {5.3031087f, 5.0f, 4.6968913f};
    const float even_x[6] = {8.95f, 9.30f, 9.65f, 10.35f, 10.70f, 11.05f};
    const float odd_x[6] = {9.125f, 9.475f, 9.825f, 10.525f, 10.875f, 11.225f};
    for (std::size_t i = 0; i < 18; ++i) {
        const std::size_t row = i / 6, k = i % 6;
        SCOPED_TRACE(i);
        EXPECT_EQ(w.body_id[i], 1);
        EXPECT_EQ(w.vel[i], glm::vec2(0.1f, -0.2f));
        EXPECT_EQ(w.temperature[i], 300.0f);
        EXPECT_EQ(w.material[i], k < 3 ? mat::RHA : mat::COMPB);
        if (row == 1 && k == 1) continue;  // the one jittered cell, below
        EXPECT_NEAR(w.pos[i].x, row == 1 ? odd_x[k] : even_x[k], 2e-6f);
        EXPECT_NEAR(w.pos[i].y, row_y[row], 2e-6f);
    }
    // Only the interior RHA cell moves; the interior COMPB cell (column 5) is
    // detonable and stays on the lattice.
    EXPECT_NEAR(w.pos[7].x, 9.4737577f, 2e-6f);
    EXPECT_NEAR(w.pos[7].y, 5.0021920f, 2e-6f);
    EXPECT_NEAR(w.pos[10].x, 10.875f, 2e-6f);
    EXPECT_EQ(w.pos[10].y, 5.0f);
}

TEST(BlueprintSpawn, JitterDependsOnCellAndBody) {
    // Two 3x3 RHA blocks: only the centres (column 1, row 1) are interior.
    // At the drawing's own pitch every cell is one lattice point.
    const PixelBlueprint bp = fill(empty_grid(), 0, 0, 2, 2, mat::RHA);
    const float dx = 0.35f, a = 0.025f * dx;
    ContinuumWorld w(dx);
    ASSERT_TRUE(bp.spawn_into(w, {0, 0}, 0.0f, {0, 0}, 293).ok());
    ASSERT_TRUE(bp.spawn_into(w, {0, 0}, 0.0f, {0, 0}, 293).ok());
    ASSERT_EQ(w.size(), 18u);
    EXPECT_EQ(w.body_id[9], 2);
    const glm::vec2 lattice(0.5f * dx, 0.0f);  // row 1 is odd
    // Body 1 hashes the centre to 0x26C8ED54C0225BA9, body 2 to 0x0815A566D03173ED.
    EXPECT_NEAR(w.pos[4].x - lattice.x, -0.141947f * a, 1e-7f);
    EXPECT_NEAR(w.pos[4].y, 0.250530f * a, 1e-7f);
    EXPECT_NEAR(w.pos[13].x - lattice.x, -0.047158f * a, 1e-7f);
    EXPECT_NEAR(w.pos[13].y, 0.313260f * a, 1e-7f);
    for (std::size_t i = 0; i < 18; ++i) {
        if (i == 4 || i == 13) continue;
        const float col = static_cast<float>(i % 3), row = static_cast<float>(i % 9 / 3);
        const float shift = (i % 9 / 3) == 1 ? 0.5f * dx : 0.0f;
        EXPECT_EQ(w.pos[i].x, (col - 1.0f) * dx + shift) << i;
        EXPECT_EQ(w.pos[i].y, (1.0f - row) * 0.8660254f * dx) << i;
    }

    ContinuumWorld explosive(dx);
    ASSERT_TRUE(fill(empty_grid(), 0, 0, 2, 2, mat::COMPB)
                    .spawn_into(explosive, {0, 0}, 0.0f, {0, 0}, 293)
                    .ok());
    EXPECT_EQ(explosive.pos[4], glm::vec2(0.5f * dx, 0.0f));
}

TEST(BlueprintSpawn, SingleCellsSitOnTheLatticeCentredAndRotated) {
    const float dx = 0.35f;
    struct Case {
        int col, row;
        float angle;
        glm::vec2 want;  // offset from pos
    };
    const float half_pi = 1.5707964f;
    const Case cases[] = {
        {3, 5, 0.0f, {0.5f * dx, 0.0f}},  // odd row: shifted
        {3, 4, 0.0f, {0.0f, 0.0f}},
        {3, 5, half_pi, {0.0f, 0.5f * dx}},  // (px, py) lands at (-py, px)
    };
    for (const Case& c : cases) {
        PixelBlueprint bp = empty_grid(16);
        bp.set(c.col, c.row, M(mat::RHA));
        ContinuumWorld w(dx);
        ASSERT_TRUE(bp.spawn_into(w, {2, -1}, c.angle, {0, 0}, 293).ok());
        ASSERT_EQ(w.size(), 1u);
        EXPECT_NEAR(w.pos[0].x, 2.0f + c.want.x, 1e-6f) << c.row << ' ' << c.angle;
        EXPECT_NEAR(w.pos[0].y, -1.0f + c.want.y, 1e-6f) << c.row << ' ' << c.angle;
    }

    // The occupied box, wherever it lies in the grid, is centred on pos:
    // columns 10-19 and rows 4-9 centre on column 14.5 and row 6.5.
    PixelBlueprint bp = fill(empty_grid(32), 10, 4, 19, 9, mat::GLASS);
    bp.set(10, 4, M(mat::CU));
    ContinuumWorld w(dx);
    ASSERT_TRUE(bp.spawn_into(w, {0, 0}, 0.0f, {0, 0}, 293).ok());
    ASSERT_EQ(w.size(), 60u);
    // Row-major from the top row: the first particle is the CU corner.
    EXPECT_EQ(w.material[0], mat::CU);
    EXPECT_FLOAT_EQ(w.pos[0].x, -4.5f * dx);
    EXPECT_FLOAT_EQ(w.pos[0].y, 2.5f * 0.8660254f * dx);
    for (std::size_t i = 1; i < w.size(); ++i) {
        EXPECT_GE(w.pos[i - 1].y, w.pos[i].y - 0.03f * dx) << i;
    }
}

TEST(BlueprintSpawn, EmptyDrawingLeavesTheWorldAlone) {
    ContinuumWorld w(0.35f);
    const std::uint64_t rev = w.revision;
    ASSERT_TRUE(empty_grid().spawn_into(w, {0, 0}, 0.0f, {0, 0}, 293).ok());
    EXPECT_EQ(w.size(), 0u);
    EXPECT_EQ(w.next_body_id, 1);
    EXPECT_EQ(w.revision, rev);
}

}  // namespace
}  // namespace quilm
