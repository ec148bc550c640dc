/*
 * Feeds mouse button events into SDL's own queue and checks what the SDL back end reports after
 * each update, with no real mouse needed. A second test checks the names given to key character
 * codes.
 */
#include "input/InputBackEnd.h"
#include "input/KeyName.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// A failed ASSERT here leaves only this helper, and the calling test runs on.
void pushButton(Uint32 type, Uint8 button)
{
    SDL_Event event{};
    event.type = type;
    event.button.type = type;
    event.button.button = button;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// A button that goes down and up again between two updates is seen down by the next update, once;
// one held over an update is not latched again after its release.
TEST(SdlInputBackEnd, AClickBetweenTwoUpdatesCountsOnce)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    std::string error;
    std::unique_ptr<Platform::InputBackEnd> input = Platform::createSdlInputBackEnd(error);
    ASSERT_NE(input, nullptr) << error;
    input->update();
    EXPECT_FALSE(input->getMouse().buttons[0]);
    const struct
    {
        // SDL numbers these buttons 1, 2 and 3, while the back end's array starts at 0, hence the
        // explicit pairs.
        Uint8 button;
        int index;
    } buttons[] = {{SDL_BUTTON_LEFT, 0}, {SDL_BUTTON_MIDDLE, 1}, {SDL_BUTTON_RIGHT, 2}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.index);
        pushButton(SDL_MOUSEBUTTONDOWN, b.button);
        pushButton(SDL_MOUSEBUTTONUP, b.button);
        input->update();
        for (int other = 0; other < Platform::kMouseButtonCount; ++other) {
            EXPECT_EQ(input->getMouse().buttons[other], other == b.index) << other;
        }
        // With no new event queued, the second update must drop the click.
        input->update();
        EXPECT_FALSE(input->getMouse().buttons[b.index]);
    }
    // The back end goes before the SDL subsystem it was created on.
    input.reset();
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST(KeyName, NamesTheKeyOfACharacterCodeAsSdlDoes)
{
    const struct
    {
        int code;
        // Both letter cases give the capital, and codes without a name give an empty string.
        const char* name;
    } cases[] = {{'t', "T"}, {'T', "T"}, {'7', "7"}, {13, "Return"}, {27, "Escape"}, {' ', "Space"},
                 {30, "Up"},  {29, "Left"}, {';', ";"}, {0, ""},       {127, ""},     {200, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(Platform::getKeyName(c.code), c.name) << c.code;
    }
}

} // namespace
