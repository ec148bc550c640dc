/*
 * Adds two commands to the application's script runner: Pad, which works a virtual gamepad, and
 * AwaitLoading, which runs frames until a level is in play and loaded. Both get their arguments as
 * one text and return false, after a log line, when it is badly formed. The pad is kept between
 * commands, so a later Pad call works on the same device until unplug removes it.
 */
#include "Application/ScriptCommands.h"

#include "Application/GameState.h"
#include "Application/StateManager.h"
#include "Presentation/LevelServices.h"

#include "Foundation/Log.h"

#include "base/PFrameAllocator.h"
#include "framework/PApplication.h"
#include "framework/PApplicationScript.h"
#include "input/VirtualGamepad.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

namespace {

constexpr float kFrameSeconds = 1.0f / 60.0f;
constexpr float kDefaultLoadingTimeOut = 30.0f;
// The longest time-out a script may ask for.
constexpr float kLongestLoadingTimeOut = 600.0f;

// Axes and buttons are numbered separately: lx and a are both 0, so stick decides whether setAxis
// or setButton receives the number.
struct PadControl
{
    const char* name;
    // The back-end's axis (stick) or button number.
    int number;
    bool stick;
    // Sticks read y upwards in a script and downwards in the back-end.
    bool flipped;
};

constexpr PadControl kPadControls[] = {
    {"lx", 0, true, false},    {"ly", 1, true, true},      {"rx", 2, true, false},   {"ry", 3, true, true},
    {"a", 0, false, false},    {"b", 1, false, false},     {"x", 2, false, false},   {"y", 3, false, false},
    {"back", 6, false, false}, {"start", 7, false, false}, {"up", 11, false, false}, {"down", 12, false, false},
    {"left", 13, false, false}, {"right", 14, false, false},
};

// Starts out empty; returning a reference lets padCommand create and remove the pad in place.
std::unique_ptr<Platform::VirtualGamepad>& virtualPad()
{
    static std::unique_ptr<Platform::VirtualGamepad> pad;
    return pad;
}

const PadControl* findControl(const std::string& name)
{
    for (const PadControl& control : kPadControls) {
        if (name == control.name) {
            return &control;
        }
    }
    return nullptr;
}

bool padCommand(Ruviv::PApplication&, const char* arguments)
{
    std::unique_ptr<Platform::VirtualGamepad>& pad = virtualPad();
    if (std::strcmp(arguments, "unplug") == 0) {
        pad.reset();
        return true;
    }
    if (pad == nullptr) {
        pad = std::make_unique<Platform::VirtualGamepad>();
        // A pad that could not be plugged in is dropped, so the next Pad command tries again with
        // a new one.
        if (!pad->isPluggedIn()) {
            pad.reset();
            Log::write("Pad: the virtual pad cannot be plugged in");
            return false;
        }
    }
    std::istringstream words(arguments);
    std::string name;
    // Pairs are applied as they are read, so those before a badly formed one have already been
    // sent to the pad. Empty arguments just plug the pad in.
    while (words >> name) {
        const PadControl* control = findControl(name);
        float value = 0.0f;
        if (control == nullptr || !(words >> value) || !std::isfinite(value) ||
            (!control->stick && value != 0.0f && value != 1.0f)) {
            Log::write(std::string("Pad: badly formed command Pad(") + arguments +
                       "): a stick lx, ly, rx, ry and -1..1 or a button and 0 or 1");
            return false;
        }
        if (control->stick) {
            // The clamp keeps the product within int16_t. For example, lx 0.5 gives 16383.5,
            // rounded to 16384, and ly 1 is flipped to -32767.
            const float scaled = std::fmax(-1.0f, std::fmin(1.0f, control->flipped ? -value : value)) * 32767.0f;
            pad->setAxis(control->number, static_cast<int16_t>(std::lround(scaled)));
        } else {
            pad->setButton(control->number, value != 0.0f);
        }
    }
    return true;
}

// A level is in play and none of its chunks is loading.
bool isStreamingIdle()
{
    // The cast gives null when there is no game state or it has another type. Comparing with the
    // current state also rules out a game that exists while another state is current.
    const auto* game = dynamic_cast<const GameState*>(StateManager::getInstance().getGameState());
    return game != nullptr && StateManager::getInstance().getCurrentState() == game &&
           game->getPhase() == kPhasePlaying && !getLevelServices().isLoading();
}

bool awaitLoadingCommand(Ruviv::PApplication& application, const char* arguments)
{
    float timeOut = kDefaultLoadingTimeOut;
    char rest = 0;
    // The %c catches trailing text: "5 s" reads two items and is refused, while "5" reads one.
    // Writing the test as not above 0 refuses NaN as well. Empty arguments skip the parsing and
    // keep the default.
    if (arguments[0] != '\0' && (std::sscanf(arguments, "%f %c", &timeOut, &rest) != 1 || !(timeOut > 0.0f) ||
                                 timeOut > kLongestLoadingTimeOut)) {
        Log::write(std::string("AwaitLoading: badly formed command AwaitLoading(") + arguments +
                   "): a time-out above 0 and up to 600 seconds");
        return false;
    }
    // 30 seconds become 1800 frames; rounding up gives even 0.01 seconds one frame.
    const auto frames = static_cast<int>(std::ceil(timeOut / kFrameSeconds));
    for (int frame = 0; frame < frames; ++frame) {
        // Tested before advancing, so a level that is already loaded costs no frame.
        if (isStreamingIdle()) {
            return true;
        }
        if (!Ruviv::PApplicationScriptProxy::advance(application, kFrameSeconds)) {
            return false;
        }
        Ruviv::beginFrameAllocation();
        if (!application.Render()) {
            return false;
        }
    }
    // The loop tests ahead of each frame, so what the last frame achieved is seen only here.
    if (isStreamingIdle()) {
        return true;
    }
    Log::write("AwaitLoading: no level is in play with its chunks loaded after " + std::to_string(frames) +
               " frames; the script ends");
    return false;
}

} // namespace

void registerScriptCommands()
{
    Ruviv::PApplicationScriptProxy::registerCommand(padCommand, "Pad");
    Ruviv::PApplicationScriptProxy::registerCommand(awaitLoadingCommand, "AwaitLoading");
}
