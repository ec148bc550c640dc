/*
 * Holds the working parts of the input tests' doubles, the text form of an input record and the
 * fixture's set-up and clean-up. The fixture puts its own members behind the global service
 * pointers and the XInput layer, and resets the shared managers, which live on from test to test.
 * Pad values set by a test first reach the headless back-end; readPads then carries them on to
 * PadInputManager, where joysticks read them. SetUp and TearDown must stay in step: whatever one
 * installs the other has to take out, because the members are destroyed right after.
 */
#include "InputTestSupport.h"

#include "Application/InputManager.h"
#include "Application/PadInputManager.h"
#include "Application/State.h"

#include "Foundation/RootDirectory.h"

#include "framework/FWInputDevice.h"
#include "framework/FWKeyMap.h"
#include "xinput/XInput.h"

#include <cmath>
#include <cstdio>

KeyboardApp::KeyboardApp(Platform::InputBackEnd& backEnd)
    : keyboard(std::make_unique<Ruviv::FWInputDeviceKeyboard>(backEnd)),
      context(std::make_unique<GameContext>(this, 0, nullptr, getRootDirectory()))
{
    keyboards[0] = keyboard.get();
}

KeyboardApp::~KeyboardApp()
{
    // The base class outlives this class's members during destruction, so its table must not keep
    // pointing at the keyboard that is about to be freed.
    keyboards[0] = nullptr;
}

void KeyboardApp::hold(int code)
{
    int source = Ruviv::getCharacterSource(code);
    // A failed ASSERT only returns from this function. The calling test is marked as failed but
    // runs on, with no key held.
    ASSERT_GE(source, 0) << "code " << code << " reads no key";
    for (int c = 0; c < 256; ++c) {
        if (Ruviv::getCharacterSource(c) == source) {
            setKeyState(c, 1, 0);
        }
    }
}

void KeyboardApp::releaseAll()
{
    for (int c = 0; c < 256; ++c) {
        setKeyState(c, 0, 0);
    }
}

std::unique_ptr<State> RecordingInputNetwork::createMultiplayerSetupState()
{
    return nullptr;
}

std::string RecordingEventModeSaves::getLevelName(int32_t index) const
{
    // Recorded before the range check, so a query for a level that does not exist shows up too.
    // With the two default names, index 2 or -1 is noted and answered with an empty string.
    levelQueries.push_back(index);
    return index >= 0 && static_cast<size_t>(index) < levelNames.size()
               ? levelNames[static_cast<size_t>(index)]
               : std::string();
}

void RecordingEventModeSaves::showDialogText(const std::wstring& text, int32_t type, DialogCallback* callback,
                                           const std::string& id)
{
    // The callback is stored and not called, so the dialog counts as still open until the test
    // itself answers through the stored pointer.
    dialogs.push_back(ShownDialog{text, type, callback, id});
}

bool FakeClientPlayers::getPlayerPosition(int32_t slot, Vector2& position)
{
    auto found = positions.find(slot);
    if (found == positions.end()) {
        // The caller's position stays as it was for a slot without an entry.
        return false;
    }
    position = found->second;
    return true;
}

namespace {

void addNumber(std::string& out, const char* name, float value)
{
    // Leaves out negative zero as well, since it compares equal to zero; a centred stick whose
    // sign was flipped still gives no text.
    if (value != 0.0f) {
        char buffer[32];
        // Three significant digits hide the rounding of floats and of the 16-bit stick values, so
        // 0.7f prints as "0.7" and tables can use short numbers. The space at the end parts it
        // from the next entry.
        std::snprintf(buffer, sizeof(buffer), "%s=%.3g ", name, static_cast<double>(value));
        out += buffer;
    }
}

void addFlag(std::string& out, const char* name, uint8_t value)
{
    if (value != 0) {
        out += name;
        out += ' ';
    }
}

} // namespace

// The player number is not part of the text, so tests that care about it compare it separately.
std::string summary(const PlayerInputState& s)
{
    std::string out;
    addNumber(out, "x", s.moveX);
    addNumber(out, "y", s.moveY);
    addNumber(out, "tx", s.trailX);
    addNumber(out, "ty", s.trailY);
    addFlag(out, "U", s.dpadUp);
    addFlag(out, "D", s.dpadDown);
    addFlag(out, "L", s.dpadLeft);
    addFlag(out, "R", s.dpadRight);
    addFlag(out, "jd", s.jumpDown);
    addFlag(out, "ju", s.jumpUp);
    addFlag(out, "pause", s.pause);
    addFlag(out, "confirm", s.confirm);
    addFlag(out, "back", s.back);
    addFlag(out, "select", s.select);
    if (!out.empty()) {
        out.pop_back();
    }
    return out;
}

void InputFixture::SetUp()
{
    Platform::setXInputBackEnd(&pads);
    setSaveServices(&saves);
    setNetworkServices(&role);
    setClientServices(&players);
    // Comes after the back-end is set, so the pad manager starts over with the headless pads in
    // place.
    PadInputManager::getInstance().init();
    InputManager& input = InputManager::getInstance();
    for (int32_t slot = 0; slot < InputManager::kSlotCount; ++slot) {
        input.resetPlayer(slot);
    }
    input.releaseControl();
    input.setAutoAssign(false);
}

void InputFixture::TearDown()
{
    InputManager& input = InputManager::getInstance();
    // Devices go first, while the back-end and the services they may use are still installed.
    for (int32_t slot = 0; slot < InputManager::kSlotCount; ++slot) {
        input.resetPlayer(slot);
    }
    Platform::setXInputBackEnd(nullptr);
    PadInputManager::getInstance().init();
    // The rumble setting belongs to the shared instance, so a test that switched it off would
    // otherwise change the tests after it.
    input.setRumbleEnabled(true);
    setSaveServices(nullptr);
    setNetworkServices(nullptr);
    setClientServices(nullptr);
}

void InputFixture::readPads()
{
    // The back-end must move on first; in the other order the pad manager would read the state of
    // the frame before.
    pads.update();
    PadInputManager::getInstance().update();
}

void InputFixture::setAxis(uint32_t pad, int axis, float value)
{
    // Scales by 32767 on both sides, so -1 becomes -32767 and the lowest raw value, -32768, cannot
    // be reached this way; 0.5 becomes 16384 after rounding. Values beyond -1..1 do not fit into
    // int16_t.
    pads.setPadAxis(pad, axis, static_cast<int16_t>(std::lround(value * 32767.0f)));
}
