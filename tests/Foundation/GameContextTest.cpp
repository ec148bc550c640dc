/*
 * Creates game contexts around a small application of chosen size, and checks what the global
 * accessors return while a context lives and after it is gone.
 */
#include "Foundation/GameContext.h"

#include "Foundation/RootDirectory.h"

#include "framework/PApplication.h"

#include <gtest/gtest.h>

namespace {

// An application whose drawing size the test sets.
class SizedApplication : public Ruviv::PApplication
{
public:
    // Sets the inherited size directly, so no window is needed.
    SizedApplication(uint32_t drawingWidth, uint32_t drawingHeight)
    {
        width = drawingWidth;
        height = drawingHeight;
    }
};

TEST(GameContext, IsCurrentFromItsConstructionAndHandsOverTheRoot)
{
    EXPECT_EQ(getGameContext(), nullptr);
    EXPECT_EQ(getApplication(), nullptr);
    // Constructing a context replaces the global root, so the old one is kept and restored at the
    // end for later tests.
    std::string previousRoot = getRootDirectory();
    SizedApplication application(640, 480);
    {
        GameContext context(&application, 7, nullptr, "file:/games/pimlox/data");
        EXPECT_EQ(getGameContext(), &context);
        EXPECT_EQ(getApplication(), &application);
        EXPECT_EQ(context.getMainRenderDatabase(), 7u);
        EXPECT_EQ(getRootDirectory(), "file:/games/pimlox/data");
        EXPECT_EQ(context.getRootDirectory(), "file:/games/pimlox/data");
    }
    // The context left its scope above, and its destruction must clear the global pointer.
    EXPECT_EQ(getGameContext(), nullptr);
    setRootDirectory(previousRoot);
}

TEST(GameContext, AspectRatioIsWidthOverHeightAndOneWithoutHeight)
{
    struct Case
    {
        uint32_t width;
        uint32_t height;
        float ratio;
    };
    // 1280 / 720 gives 1.7777778; a height of 0 gives 1 instead of a division by zero.
    const Case cases[] = {
        {1280, 720, 1.7777778f}, {1280, 0, 1.0f}, {0, 0, 1.0f}, {720, 1280, 0.5625f}, {888, 500, 1.776f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        SizedApplication application(c.width, c.height);
        // Passing the current root leaves the global setting unchanged.
        GameContext context(&application, 0, nullptr, getRootDirectory());
        EXPECT_EQ(context.getDisplaySize().x, static_cast<int32_t>(c.width));
        EXPECT_EQ(context.getDisplaySize().y, static_cast<int32_t>(c.height));
        EXPECT_FLOAT_EQ(context.getAspectRatio(), c.ratio);
    }
}

} // namespace
