#include "ClientTestSupport.h"

#include "Client/Client.h"
#include "Client/PlayerPointer.h"
#include "Client/Sprite.h"

#include "Presentation/Camera.h"

#include <gtest/gtest.h>

namespace {

using ClientTest::ClientWorld;

// The marker hides while the character is within the view's vertical span, whatever its x; beyond
// the top or bottom edge it stands a tenth of the view's height inside that edge, right above or below
// the character, from scale 0.008 at 20 units or less beyond the edge to 0.02 at 70 or more.
TEST_F(ClientWorld, ThePointerMarksACharacterAboveOrBelowTheView)
{
    Camera* camera = Client::getInstance().getCamera();
    ASSERT_NE(camera, nullptr);
    camera->setPosition(Vector2(10.0f, -20.0f));
    camera->setZoom(70.0f);
    const Rectanglef view = camera->getVisibleRect();
    const float top = view.getTop();
    const float bottom = view.getBottom();
    const float height = bottom - top;
    ASSERT_GT(height, 0.0f);
    const struct
    {
        const char* name;
        Vector2 target;
        bool shown;
        float y;
        float scale;
    } cases[] = {
        {"inside the span", {10.0f, top + height / 2.0f}, false, 0.0f, 0.0f},
        {"inside the span, far to the side", {-1000.0f, bottom - 0.01f}, false, 0.0f, 0.0f},
        {"on the top edge", {12.0f, top}, true, top + 0.1f * height, 0.008f},
        {"on the bottom edge", {12.0f, bottom}, true, bottom - 0.1f * height, 0.008f},
        {"20 above", {12.0f, top - 20.0f}, true, top + 0.1f * height, 0.008f},
        {"45 below", {12.0f, bottom + 45.0f}, true, bottom - 0.1f * height, 0.014f},
        {"70 above", {12.0f, top - 70.0f}, true, top + 0.1f * height, 0.02f},
        {"far above", {12.0f, top - 500.0f}, true, top + 0.1f * height, 0.02f},
        {"above and far to the side", {900.0f, top - 30.0f}, true, top + 0.1f * height, 0.0104f},
    };
    for (int32_t index : {0, 1, 2, 7}) {
        PlayerPointer pointer(index);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "character " << index << ", " << c.name);
            pointer.update(c.target);
            EXPECT_EQ(pointer.isShown(), c.shown);
            if (c.shown) {
                EXPECT_FLOAT_EQ(pointer.getSprite().getPosition().x, c.target.x);
                EXPECT_NEAR(pointer.getSprite().getPosition().y, c.y, 1e-4f);
                EXPECT_NEAR(pointer.getSprite().getScale().x, c.scale, 1e-6f);
            }
        }
    }
}

// A disabled marker disappears at its next update and returns after enable.
TEST_F(ClientWorld, ADisabledPointerStaysHiddenUntilEnabled)
{
    const Rectanglef view = Client::getInstance().getCamera()->getVisibleRect();
    const Vector2 above(0.0f, view.getTop() - 30.0f);
    PlayerPointer pointer(1);
    pointer.update(above);
    EXPECT_TRUE(pointer.isShown());
    pointer.disable();
    EXPECT_TRUE(pointer.isShown());
    pointer.update(above);
    EXPECT_FALSE(pointer.isShown());
    pointer.enable();
    pointer.update(above);
    EXPECT_TRUE(pointer.isShown());
}

} // namespace
