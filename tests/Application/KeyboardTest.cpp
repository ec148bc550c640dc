#include "Application/Keyboard.h"

#include "Foundation/Constants.h"
#include "Foundation/GameContext.h"
#include "Foundation/RootDirectory.h"

#include "InputTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using KeyboardTest = InputFixture;

struct KeyCase
{
    int32_t layout;
    bool cabinet;
    std::string held; // codes held together
    const char* expected;
};

const std::string kLeft(1, static_cast<char>(kKeyLeft));
const std::string kRight(1, static_cast<char>(kKeyRight));
const std::string kUp(1, static_cast<char>(kKeyUp));
const std::string kDown(1, static_cast<char>(kKeyDown));
const std::string kReturn(1, static_cast<char>(kKeyReturn));
const std::string kEscape(1, static_cast<char>(kKeyEscape));
const std::string kBackspace(1, static_cast<char>(kKeyBackspace));
const std::string kSpace(1, static_cast<char>(kKeySpace));

const KeyCase kKeyCases[] = {
    // Layout 1: right wins over left; up moves and jumps.
    {1, false, "ad", "x=1"},
    {1, false, "a", "x=-1"},
    {1, false, "w", "y=-1 jd ju"},
    {1, false, "W", "y=-1 jd ju"}, // either letter case reads the same key
    {1, false, "D", "x=1"},
    {1, false, "s", "y=1 jd ju"},
    {1, false, "ws", "y=1 jd ju"}, // down wins
    {1, false, kEscape, "pause back"},
    {1, false, kSpace, "confirm"},
    {1, false, "c", "select"},
    {7, false, "a", "x=-1"}, // other numbers act as layout 1
    // Layout 0: the arrows (codes 28-31) and return for both pause and confirm.
    {0, false, kLeft, "x=-1"},
    {0, false, kRight, "x=1"},
    {0, false, kUp, "y=-1 jd ju"},
    {0, false, kDown, "y=1 jd ju"},
    {0, false, kReturn, "pause confirm"},
    {0, false, kBackspace, "back"},
    {0, false, "v", "select"},
    {0, false, "ad", ""},
    // Layout 2.
    {2, false, "bm", "x=1"},
    {2, false, "h", "y=-1 jd ju"},
    {2, false, "N", "y=1 jd ju"},
    {2, false, kSpace + kEscape, "pause confirm back"},
    // Layout 3: space jumps, up jumps too.
    {3, false, kSpace, "jd ju"},
    {3, false, kUp, "y=-1 jd ju"},
    {3, false, kReturn, "pause confirm"},
    // The cabinet's sets.
    {0, true, "x", "jd ju"},
    {0, true, kEscape, "pause back"},
    {3, true, kSpace + "v", "confirm select"},
    {3, true, kLeft, "x=-1"},
    {1, true, "d", "x=-1"},
    {1, true, "G", "x=1"},
    {1, true, "r", "y=-1 jd ju"},
    {1, true, "f", "y=1 jd ju"},
    {1, true, "u", "jd ju"},
    {1, true, kReturn, "pause"},
    {1, true, "o", "confirm"},
    {1, true, kBackspace, "back"},
    {2, true, kSpace, "pause confirm"},
    {2, true, "b", "x=-1 back"},
};

TEST_F(KeyboardTest, LayoutsTurnHeldKeysIntoRecords)
{
    bool cabinet = DEBUGGING_KEYBOARD_USE_CABINET_MAPPING;
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(testing::Message() << "layout " << c.layout << (c.cabinet ? " cabinet" : "")
                                        << " holding " << testing::PrintToString(c.held));
        DEBUGGING_KEYBOARD_USE_CABINET_MAPPING = c.cabinet;
        Keyboard keyboard(c.layout);
        keys.releaseAll();
        for (char code : c.held) {
            keys.hold(code);
        }
        PlayerInputState state = keyboard.poll();
        EXPECT_EQ(summary(state), c.expected);
        EXPECT_EQ(state.player, PlayerInputState::kNoPlayer);
        EXPECT_EQ(keyboard.getKind(), InputDevice::KeyboardKind);
    }
    DEBUGGING_KEYBOARD_USE_CABINET_MAPPING = cabinet;
}

TEST_F(KeyboardTest, TheTicksMouseMotionSteersTheTrail)
{
    keys.onMouseDelta(10, -4);
    EXPECT_EQ(summary(Keyboard(2).poll()), "tx=0.5 ty=-0.2");

    // A streaming build leaves the trail to the stream's viewers, but only while debugging is on.
    bool streaming = DEBUGGING_STREAMING_BUILD;
    bool master = DEBUGGING_DISABLE_ALL_DEBUG_STUFF;
    DEBUGGING_STREAMING_BUILD = true;
    EXPECT_EQ(summary(Keyboard(2).poll()), "tx=0.5 ty=-0.2");
    DEBUGGING_DISABLE_ALL_DEBUG_STUFF = false;
    EXPECT_EQ(summary(Keyboard(2).poll()), "");
    DEBUGGING_DISABLE_ALL_DEBUG_STUFF = master;
    DEBUGGING_STREAMING_BUILD = streaming;
}

TEST(KeyboardWithoutApplication, ReadsNoKeys)
{
    ASSERT_EQ(getApplication(), nullptr);
    EXPECT_TRUE(Keyboard(0).poll().isIdle());
}

// The devices find the game's application through PimLoxApp::of, which must answer as a cast would:
// the application itself while it lives, null for null, for an application of another class and
// for one that is gone.
TEST(KeyboardWithoutApplication, FindsTheGamesApplicationOnlyWhileItLives)
{
    EXPECT_EQ(PimLoxApp::of(nullptr), nullptr);
    Ruviv::PApplication other;
    EXPECT_EQ(PimLoxApp::of(&other), nullptr);
    {
        GameContext context(&other, 0, nullptr, getRootDirectory());
        EXPECT_TRUE(Keyboard(1).poll().isIdle());
    }
    uintptr_t gone = 0;
    {
        Platform::HeadlessInputBackEnd pads;
        KeyboardApp first(pads);
        KeyboardApp second(pads);
        EXPECT_EQ(PimLoxApp::of(&static_cast<const Ruviv::PApplication&>(first)), &first);
        EXPECT_EQ(PimLoxApp::of(&static_cast<const Ruviv::PApplication&>(second)), &second);
        second.hold('a');
        EXPECT_EQ(summary(Keyboard(1).poll()), "x=-1");
        gone = reinterpret_cast<uintptr_t>(static_cast<const Ruviv::PApplication*>(&first));
    }
    EXPECT_EQ(PimLoxApp::of(reinterpret_cast<const Ruviv::PApplication*>(gone)), nullptr);
}

} // namespace
