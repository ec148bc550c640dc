#include "MenuGLFixture.h"
#include "MenusGLEnvironment.h"

#include "Menus/ConsoleSprite.h"
#include "Menus/FrontEndServices.h"
#include "Menus/Menu.h"

#include "Client/Sprite.h"

#include "scene/PNode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using ConsoleSpriteGL = MenusTest::MenuGL;

// The frame's pixel at a point in menu units.
const uint8_t* pixelAt(const GLTest::RgbImage& frame, float x, float y)
{
    const float halfHeight = static_cast<float>(MenusTest::kFrameHeight) / 2.0f;
    const auto column =
        static_cast<uint32_t>(static_cast<float>(MenusTest::kFrameWidth) / 2.0f + x * halfHeight);
    const auto row = static_cast<uint32_t>(halfHeight + y * halfHeight);
    return &frame.pixels[(static_cast<size_t>(row) * frame.width + column) * 3];
}

// Within two levels of the clear colour (0.93, 0.9, 0.84) scaled by the factor.
bool isClearColourTimes(const uint8_t* pixel, float factor)
{
    const float clear[] = {0.93f, 0.9f, 0.84f};
    for (int c = 0; c < 3; ++c) {
        if (std::abs(static_cast<float>(pixel[c]) - clear[c] * factor * 255.0f) > 2.0f) {
            return false;
        }
    }
    return true;
}

// The console's panel from the menus' services: a white quad whose top-left corner is its position,
// sized in scene units, tinted translucent black, drawn wherever the console hangs it.
TEST_F(ConsoleSpriteGL, ThePanelCoversItsSizeFromItsTopLeftCornerUnderTheGivenNode)
{
    // The node outlives the panel, as the console's root does.
    Menu holder("nosuchmenu");
    holder.show();
    FrontEndServices services;
    std::unique_ptr<ConsolePanel> panel = services.createConsolePanel("white", -1, true);
    ASSERT_NE(panel, nullptr);
    const Sprite& sprite = static_cast<const ConsoleSprite&>(*panel).getSprite();
    ASSERT_NE(sprite.getNode(), nullptr);

    panel->setPosition(Vector2(-1.0f, -0.5f));
    panel->setTint(Vectormath::Aos::Vector4(0.0f, 0.0f, 0.0f, 0.6f));
    panel->setSize(Vector2(1.0f, 0.5f));
    panel->moveUnder(holder.getRoot());
    EXPECT_EQ(sprite.getNode()->getParent(), holder.getRoot());

    const struct
    {
        const char* where;
        float x;
        float y;
        bool covered;
    } cases[] = {{"inside its top-left corner", -0.97f, -0.47f, true},
                 {"inside its bottom-right corner", -0.03f, -0.03f, true},
                 {"left of it", -1.03f, -0.25f, false},
                 {"above it", -0.5f, -0.53f, false},
                 {"right of it", 0.03f, -0.25f, false},
                 {"below it", -0.5f, 0.03f, false}};
    const GLTest::RgbImage frame = draw();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_TRUE(isClearColourTimes(pixelAt(frame, c.x, c.y), c.covered ? 0.4f : 1.0f));
    }
    // It goes with the node it hangs under.
    holder.hide();
    EXPECT_TRUE(isClearColourTimes(pixelAt(draw(), -0.5f, -0.25f), 1.0f));
}

} // namespace
