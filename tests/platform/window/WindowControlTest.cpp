/*
 * Drives the window control functions through the native handle of a window that the fixture opens
 * for each test. Placement changes are read back through getWindowPlacement, while the frame and
 * show state calls are only required to leave the window open. The last test needs no window and
 * passes null handles throughout.
 */
#include "window/GLWindow.h"
#include "window/WindowControl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class WindowControlTest : public testing::Test
{
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        Platform::GLWindowSettings settings;
        settings.title = "control";
        settings.width = 320;
        settings.height = 200;
        std::string error;
        // A fatal failure here makes GoogleTest skip the test body, so no test runs with a null
        // handle by accident.
        ASSERT_TRUE(window.create(settings, error)) << error;
        handle = window.getNativeHandle();
    }

    // The handle comes from this window, so the window has to stay open as long as a test uses it.
    Platform::GLWindow window;
    void* handle = nullptr;
};

TEST_F(WindowControlTest, MovesAndSizesTheClientArea)
{
    Platform::setWindowPosition(handle, 30, 40);
    Platform::setWindowClientSize(handle, 888, 500);
    Platform::WindowRect placement;
    ASSERT_TRUE(Platform::getWindowPlacement(handle, placement));
    EXPECT_EQ(placement.x, 30);
    EXPECT_EQ(placement.y, 40);
    EXPECT_EQ(placement.width, 888);
    EXPECT_EQ(placement.height, 500);
    // A size of nothing is not asked for.
    Platform::setWindowClientSize(handle, 0, 500);
    // The call with width 0 must leave the earlier 888 in place.
    ASSERT_TRUE(Platform::getWindowPlacement(handle, placement));
    EXPECT_EQ(placement.width, 888);
}

TEST_F(WindowControlTest, KnowsTheMonitorOfTheWindow)
{
    Platform::WindowRect monitor;
    ASSERT_TRUE(Platform::getWindowDisplayBounds(handle, monitor));
    EXPECT_GT(monitor.width, 0);
    EXPECT_GT(monitor.height, 0);
}

TEST_F(WindowControlTest, ChangesTheFrameAndShowStateWithoutLosingTheWindow)
{
    Platform::setWindowBordered(handle, false);
    Platform::setWindowResizable(handle, false);
    Platform::setWindowOnTop(handle, true);
    Platform::maximizeWindow(handle);
    Platform::setWindowBordered(handle, true);
    Platform::setWindowResizable(handle, true);
    Platform::restoreWindow(handle);
    Platform::setCursorVisible(false);
    Platform::setCursorVisible(true);
    // Starts as null so that the check below proves the call filled it in. An empty string goes
    // with success and a non-empty one with failure, so the test passes whether or not the driver
    // accepts the interval.
    const char* error = nullptr;
    bool set = Platform::setSwapInterval(1, error);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(set, error[0] == '\0');
    EXPECT_TRUE(window.isOpen());
}

TEST_F(WindowControlTest, AHeadlessRunCountsAsFocused)
{
    const char* previous = std::getenv("PIMLOX_NONINTERACTIVE");
    setenv("PIMLOX_NONINTERACTIVE", "1", 1);
    EXPECT_TRUE(Platform::isNonInteractive());
    EXPECT_TRUE(Platform::hasKeyboardFocus(handle));
    EXPECT_FALSE(Platform::hasKeyboardFocus(nullptr));
    // An unset variable and an empty one differ, so each is put back in its own way.
    if (previous == nullptr) {
        unsetenv("PIMLOX_NONINTERACTIVE");
    } else {
        setenv("PIMLOX_NONINTERACTIVE", previous, 1);
    }
}

TEST(WindowControl, ANullWindowDoesNothing)
{
    Platform::WindowRect rect;
    EXPECT_FALSE(Platform::getWindowDisplayBounds(nullptr, rect));
    EXPECT_FALSE(Platform::getWindowPlacement(nullptr, rect));
    Platform::setWindowPosition(nullptr, 1, 2);
    Platform::setWindowClientSize(nullptr, 3, 4);
    Platform::setWindowBordered(nullptr, true);
    Platform::restoreWindow(nullptr);
    Platform::maximizeWindow(nullptr);
    // The refused calls must also leave the rectangle at its default.
    EXPECT_EQ(rect.width, 0);
}

} // namespace
