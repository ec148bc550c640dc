/*
 * Runs the event mode helper with simulated keys, pads and dialogs, and checks when it asks its
 * question, when it restarts the game and which input devices a restart hands out. The main test
 * walks one helper through a table of steps, feeding it frames and then answering the latest
 * dialog through its callback. The others call the restart directly or take the save services
 * away. Dialogs and restarts are counted by the fixture's fake services, so the expected counts
 * are running totals.
 */
#include "Application/EventModeHelper.h"

#include "Application/InputManager.h"
#include "Application/Joystick.h"
#include "Application/Keyboard.h"
#include "Application/MenuInputManager.h"

#include "Foundation/Constants.h"
#include "Foundation/Log.h"

#include "InputTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using EventModeHelperTest = InputFixture;

// What is held down during all frames of a step. The keys are released at the start of each step,
// so nothing carries over from the one before.
enum class Hold {
    Nothing,
    PauseAndSelect, // return and V: layout 0's pause and select
    Stick,          // layout 1's left
};

// The reply given once the frames of a step have run. In the table only Yes, No, Cancel and Back
// end the question; Ok leaves it pending.
enum class Answer {
    None,
    Yes,
    No,
    Cancel,
    Ok,
    Back,
};

// One row of the table: the input, the frames, the answer, and then the state expected after all
// of them. The dialog and restart numbers are totals since the start of the test, so a row that
// adds none repeats those of the row above.
struct Step
{
    const char* name;
    Hold hold;
    int frames;
    float dt;
    Answer answer; // given after the frames
    // Afterwards:
    bool pending;
    bool on;
    size_t dialogs;
    size_t restarts;
    float idle;
};

// One run through the helper's states; each step continues from the one before.
const Step kSteps[] = {
    {"off: rest restarts nothing", Hold::Nothing, 100, 1.0f, Answer::None, false, false, 0, 0, 0.0f},
    {"pause and select held ask once", Hold::PauseAndSelect, 50, 0.5f, Answer::None, true, false, 1, 0, 0.0f},
    {"no leaves event mode off", Hold::Nothing, 1, 0.5f, Answer::No, false, false, 1, 0, 0.0f},
    {"off again: rest restarts nothing", Hold::Nothing, 60, 1.0f, Answer::None, false, false, 1, 0, 0.0f},
    {"asked again", Hold::PauseAndSelect, 3, 0.5f, Answer::None, true, false, 2, 0, 0.0f},
    {"ok keeps the question", Hold::Nothing, 1, 0.5f, Answer::Ok, true, false, 2, 0, 0.0f},
    {"cancel leaves it off", Hold::Nothing, 1, 0.5f, Answer::Cancel, false, false, 2, 0, 0.0f},
    {"asked a third time", Hold::PauseAndSelect, 1, 0.5f, Answer::None, true, false, 3, 0, 0.0f},
    {"back leaves it off", Hold::Nothing, 1, 0.5f, Answer::Back, false, false, 3, 0, 0.0f},
    {"asked a fourth time", Hold::PauseAndSelect, 1, 0.5f, Answer::None, true, false, 4, 0, 0.0f},
    {"idle time frozen while asked", Hold::Nothing, 100, 0.5f, Answer::None, true, false, 4, 0, 0.0f},
    {"yes restarts and turns it on", Hold::Nothing, 1, 0.5f, Answer::Yes, false, true, 4, 1, 0.0f},
    {"19 s of rest", Hold::Nothing, 38, 0.5f, Answer::None, false, true, 4, 1, 19.0f},
    {"a touch resets the idle time", Hold::Stick, 1, 0.5f, Answer::None, false, true, 4, 1, 0.0f},
    {"19 s of rest again", Hold::Nothing, 38, 0.5f, Answer::None, false, true, 4, 1, 19.0f},
    {"and a touch again", Hold::Stick, 1, 0.5f, Answer::None, false, true, 4, 1, 0.0f},
    {"20 s of rest do not restart", Hold::Nothing, 40, 0.5f, Answer::None, false, true, 4, 1, 20.0f},
    {"the next frame does", Hold::Nothing, 1, 0.5f, Answer::None, false, true, 4, 2, 0.0f},
    {"asked while on", Hold::PauseAndSelect, 10, 0.5f, Answer::None, true, true, 5, 2, 0.0f},
    {"frozen while asked, on", Hold::Nothing, 60, 0.5f, Answer::None, true, true, 5, 2, 0.0f},
    {"yes restarts at once", Hold::Nothing, 1, 0.5f, Answer::Yes, false, true, 5, 3, 0.0f},
    {"no while on keeps it on", Hold::PauseAndSelect, 1, 0.5f, Answer::No, false, true, 6, 3, 0.0f},
};

// The order of the rows matters, since a single helper lives through all of them. Idle time counts
// only while event mode is on and no question is open, and a restart needs more than 20 s: 40
// frames of 0.5 s reach exactly 20 and do nothing, and the next frame restarts and sets the time
// back to 0.
TEST_F(EventModeHelperTest, AsksRestartsAndStaysOnAsItsStatesSay)
{
    EventModeHelper helper;
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.name);
        keys.releaseAll();
        if (step.hold == Hold::PauseAndSelect) {
            keys.hold(kKeyReturn);
            keys.hold('v');
        } else if (step.hold == Hold::Stick) {
            keys.hold('a');
        }
        for (int frame = 0; frame < step.frames; ++frame) {
            // The devices are read first, then the menu input, then the helper, so the helper sees
            // the input of the same frame.
            readPads();
            MenuInputManager::getInstance().update(step.dt);
            helper.update(step.dt);
        }
        switch (step.answer) {
        case Answer::Yes:
            // The answer goes to the newest dialog by way of the callback and id the helper handed
            // over with it, as a real dialog would do.
            saves.dialogs.back().callback->onYes(saves.dialogs.back().id);
            break;
        case Answer::No:
            saves.dialogs.back().callback->onNo(saves.dialogs.back().id);
            break;
        case Answer::Cancel:
            saves.dialogs.back().callback->onCancel(saves.dialogs.back().id);
            break;
        case Answer::Ok:
            saves.dialogs.back().callback->onOk(saves.dialogs.back().id);
            break;
        case Answer::Back:
            saves.dialogs.back().callback->onBack(saves.dialogs.back().id);
            break;
        case Answer::None:
            break;
        }
        EXPECT_EQ(helper.isQuestionPending(), step.pending);
        EXPECT_EQ(helper.isEventModeOn(), step.on);
        EXPECT_EQ(saves.dialogs.size(), step.dialogs);
        // A restart sets the network mode once and reloads once, so both totals must match the
        // same number.
        EXPECT_EQ(role.modesSet.size(), step.restarts);
        EXPECT_EQ(static_cast<size_t>(saves.reloads), step.restarts);
        EXPECT_FLOAT_EQ(helper.getIdleTime(), step.idle);
    }
    for (const ShownDialog& dialog : saves.dialogs) {
        EXPECT_EQ(dialog.text, L"Would you like to enter event mode?");
        EXPECT_EQ(dialog.type, 3);
        EXPECT_EQ(dialog.id, "eventmode");
        EXPECT_EQ(dialog.callback, &helper);
    }
    // Each restart starts a local game of the first level.
    const std::vector<int32_t> restarts(kSteps[std::size(kSteps) - 1].restarts, 0);
    // The last row expects 3 restarts, so both lists must be {0, 0, 0}: level index 0 and mode 0
    // each time.
    EXPECT_EQ(saves.levelQueries, restarts);
    EXPECT_EQ(role.modesSet, restarts);
}

// What one player slot should hold after a restart: the index and mode of its pad, and the layout
// of its keyboard.
struct DeviceSet
{
    int32_t padIndex;
    int32_t mode;
    int32_t layout;
};

// The single-player mapping takes effect only together with the debug tools. Slots 0 and 1 then
// share pad 0 in modes 1 and 2, and slot 2 moves to pad 1; otherwise each slot has the pad of its
// own number in mode 0. The keyboard layout equals the slot number in all three cases.
TEST_F(EventModeHelperTest, ARestartGivesEachSlotAFreshPadAndKeyboardAndFreesTheOldOnes)
{
    struct Case
    {
        const char* name;
        bool singlePlayerMapping;
        bool debugging;
        DeviceSet slots[3];
    };
    const Case cases[] = {
        {"normal", false, false, {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}}},
        {"single-player mapping without debugging", true, false, {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}}},
        {"single-player mapping", true, true, {{0, 1, 0}, {0, 2, 1}, {1, 0, 2}}},
    };
    // Both switches are process-wide, so their values are kept here and put back after the loop.
    bool mapping = DEBUGGING_CONTROLLER_USE_SINGLE_PLAYER_MAPPING;
    bool master = DEBUGGING_DISABLE_ALL_DEBUG_STUFF;
    InputManager& input = InputManager::getInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DEBUGGING_CONTROLLER_USE_SINGLE_PLAYER_MAPPING = c.singlePlayerMapping;
        DEBUGGING_DISABLE_ALL_DEBUG_STUFF = !c.debugging;
        std::weak_ptr<InputDevice> before[3];
        for (int32_t slot = 0; slot < 3; ++slot) {
            // Layout 3 is not among the expected ones, so a keyboard left over from before would
            // be noticed. The local pointer ends with each pass, and the weak pointer then shows
            // whether anything still holds the device.
            auto device = std::make_shared<Keyboard>(3);
            before[slot] = device;
            input.addDevice(slot, device);
        }
        EventModeHelper helper;
        // Switched on first, so that finding it off afterwards is the work of the restart.
        input.setAutoAssign(true);
        helper.restartEvent();
        EXPECT_FALSE(input.isAutoAssign());
        for (int32_t slot = 0; slot < 3; ++slot) {
            SCOPED_TRACE(testing::Message() << "slot " << slot);
            EXPECT_TRUE(before[slot].expired());
            const InputManager::DeviceList& devices = input.getDevices(slot);
            ASSERT_EQ(devices.size(), 2u);
            auto pad = std::dynamic_pointer_cast<Joystick>(devices[0]);
            auto keyboard = std::dynamic_pointer_cast<Keyboard>(devices[1]);
            ASSERT_NE(pad, nullptr);
            ASSERT_NE(keyboard, nullptr);
            EXPECT_EQ(pad->getPadIndex(), c.slots[slot].padIndex);
            EXPECT_EQ(pad->getMode(), c.slots[slot].mode);
            EXPECT_EQ(keyboard->getLayout(), c.slots[slot].layout);
        }
    }
    DEBUGGING_CONTROLLER_USE_SINGLE_PLAYER_MAPPING = mapping;
    DEBUGGING_DISABLE_ALL_DEBUG_STUFF = master;
    // One restart for each of the three cases.
    EXPECT_EQ(role.modesSet.size(), 3u);
}

TEST_F(EventModeHelperTest, WithoutSaveServicesTheQuestionGoesToTheLogUnanswered)
{
    // With no services to show a dialog, the question can get no answer: it stays pending through
    // the three frames and event mode stays off.
    setSaveServices(nullptr);
    EventModeHelper helper;
    keys.hold(kKeyReturn);
    keys.hold('v');
    for (int frame = 0; frame < 3; ++frame) {
        MenuInputManager::getInstance().update(0.5f);
        helper.update(0.5f);
    }
    EXPECT_TRUE(helper.isQuestionPending());
    EXPECT_FALSE(helper.isEventModeOn());

    std::ifstream file(Log::getInstance().getPath());
    std::stringstream log;
    log << file.rdbuf();
    EXPECT_NE(log.str().find("dialog \"eventmode\" not shown: Would you like to enter event mode?"),
              std::string::npos);
    EXPECT_NE(log.str().find("save services: nothing registered"), std::string::npos);
}

} // namespace
