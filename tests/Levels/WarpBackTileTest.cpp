/*
 * Checks three independent parts of a tile built from a size, a position and a vertical flag. A
 * probed value turns the texture corners, the size and the flag decide which neighbouring cell is
 * probed, and update advances two phases that wrap at 1. The first two tests are tables of cases,
 * while the last steps a fresh tile at several frame rates.
 */
#include "Levels/WarpBackTile.h"

#include "Foundation/Constants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using Corners = WarpBackTile::TextureCorners;

TEST(WarpBackTile, TheTextureTurnsItsTopEdgeTowardsTheDownSide)
{
    const struct
    {
        const char* what;
        bool vertical;
        int32_t probed;
        Corners corners;
    } cases[] = {
        {"vertical, down side left of it", true, 1, {{{1, 1}, {1, 0}, {0, 0}, {0, 1}}}},
        {"vertical, up side left of it", true, 0, {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}},
        {"horizontal, down side above it", false, 1, {{{0, 1}, {1, 1}, {1, 0}, {0, 0}}}},
        {"horizontal, up side above it", false, 0, {{{1, 0}, {0, 0}, {0, 1}, {1, 1}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WarpBackTile tile(2, 2, Vector2i(0, 0), c.vertical);
        tile.orientTexture(c.probed);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(tile.getTextureCorners()[i], c.corners[i]) << "corner " << i;
        }
    }
}

TEST(WarpBackTile, TheProbeCellLiesBesideTheRectanglesMiddle)
{
    const struct
    {
        const char* what;
        int32_t width;
        int32_t height;
        Vector2i probe;
    } cases[] = {
        {"1 x 3 is vertical: left of it, one down", 1, 3, {9, 21}},
        {"2 x 2 is vertical", 2, 2, {9, 21}},
        {"3 wide: above it, one across", 3, 1, {11, 19}},
        {"4 wide: above it, two across", 4, 2, {12, 19}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The flag follows the shape, and a square counts as vertical. Halves round down: height 3
        // gives 20 + 3 / 2 = 21, width 3 gives 10 + 3 / 2 = 11.
        const WarpBackTile tile(c.width, c.height, Vector2i(0, 0), c.width <= c.height);
        EXPECT_EQ(tile.getProbeCell(10, 20), c.probe);
    }
}

TEST(WarpBackTile, PhasesLoopInTheirOwnLengthsWhateverTheFrameRate)
{
    // The frame count and the expected wave phase below use 6 and 4.12 as literals, so a changed
    // constant stops the test here.
    ASSERT_FLOAT_EQ(MISC_WARP_SCROLL_TIME, 6.0f);
    ASSERT_FLOAT_EQ(MISC_WARP_WAVE_TIME, 4.12f);
    for (const int32_t framesPerSecond : {30, 60, 144}) {
        SCOPED_TRACE(framesPerSecond);
        WarpBackTile tile(1, 3, Vector2i(0, 0), true);
        const float dt = 1.0f / float(framesPerSecond);
        for (int32_t frame = 0; frame < 6 * framesPerSecond; ++frame) {
            tile.update(dt);
            ASSERT_GE(tile.getScrollTime(), 0.0f);
            ASSERT_LT(tile.getScrollTime(), 1.0f);
            ASSERT_GE(tile.getWaveTime(), 0.0f);
            ASSERT_LT(tile.getWaveTime(), 1.0f);
        }
        // Back at the start of the loop: 0, or a hair below 1 from the float sums.
        const float scroll = tile.getScrollTime();
        EXPECT_LT(std::min(scroll, 1.0f - scroll), 1e-4f);
        // Six seconds hold 6 / 4.12 = 1.456 waves, so the phase ends near 0.456 at each rate.
        EXPECT_NEAR(tile.getWaveTime(), std::fmod(6.0f / 4.12f, 1.0f), 1e-4f);
    }
    WarpBackTile still(1, 3, Vector2i(0, 0), true);
    still.update(0.0f);
    EXPECT_EQ(still.getScrollTime(), 0.0f);
    EXPECT_EQ(still.getWaveTime(), 0.0f);
}

} // namespace
