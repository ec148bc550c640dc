/*
 * Opens a window with a GL context and checks what a caller can observe: the drawable size, the
 * cleared colour read back, and the closed state. One test takes a window from create to destroy,
 * the other opens two in turn.
 */
#include "window/GLWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class GLWindowTest : public testing::Test
{
protected:
    // Headless unless the run chose a display of its own (xvfb-run).
    void SetUp() override { setenv("SDL_VIDEODRIVER", "offscreen", 0); }
};

TEST_F(GLWindowTest, OpensAMultisampledContextClearsAndReadsBack)
{
    Platform::GLWindow window;
    Platform::GLWindowSettings settings;
    settings.title = "test";
    settings.width = 101;
    settings.height = 7;
    settings.multisample = true;
    std::string error;
    ASSERT_TRUE(window.create(settings, error)) << error;
    EXPECT_TRUE(window.isOpen());
    EXPECT_NE(window.getContextHandle(), nullptr);
    EXPECT_TRUE(window.getSamples() == 0 || window.getSamples() == 2 || window.getSamples() == 4);
    int width = 0;
    int height = 0;
    window.getDrawableSize(width, height);
    ASSERT_EQ(width, 101);
    ASSERT_EQ(height, 7);
    window.clear(0.2f, 0.4f, 0.6f, 1.0f);
    // A row of 101 RGB pixels takes 303 bytes, and 304 is that rounded up to a multiple of four;
    // the unrounded stride is refused.
    std::vector<uint8_t> pixels(304 * 7, 0xEE);
    EXPECT_FALSE(window.readPixels(pixels.data(), 101, 7, 303));
    ASSERT_TRUE(window.readPixels(pixels.data(), 101, 7, 304));
    for (int row = 0; row < 7; ++row) {
        for (int x = 0; x < 101; x += 25) {
            // Steps of 25 reach column 100, the last one. A clear value of 0.2 reads back as 0.2 *
            // 255 = 51.
            const uint8_t* pixel = &pixels[static_cast<size_t>(row) * 304 + 3 * static_cast<size_t>(x)];
            EXPECT_EQ(pixel[0], 51);
            EXPECT_EQ(pixel[1], 102);
            EXPECT_EQ(pixel[2], 153);
        }
        EXPECT_EQ(pixels[static_cast<size_t>(row) * 304 + 303], 0xEE);
    }
    window.swapBuffers();
    window.destroy();
    EXPECT_FALSE(window.isOpen());
    EXPECT_FALSE(window.readPixels(pixels.data(), 101, 7, 304));
}

TEST_F(GLWindowTest, AWindowCanBeOpenedAgainAfterItWasClosed)
{
    Platform::GLWindowSettings settings;
    for (int i = 0; i < 2; ++i) {
        // Each pass ends by destroying the window without an explicit destroy().
        Platform::GLWindow window;
        std::string error;
        ASSERT_TRUE(window.create(settings, error)) << error;
        EXPECT_EQ(window.getSamples(), 0);
    }
}

} // namespace
