/*
 * Runs the application's frame loop and keeps its input state and clock. onIdle calls the method
 * that frameFunction points at and asks to quit when it returns false. Frame goes through
 * PollInput, HandleInput, UpdateTime, Animate, any pending Resize and then drawing, while
 * ScriptedFrame runs one script command instead. Mouse state and inputActivity are refreshed
 * separately by onUpdate. Keys and pad buttons have a latched and a held byte; isKeyDown and
 * IsPadButtonDown read the latched one, so they answer as of the last PollInput or the last
 * explicit change.
 */
#include "framework/PApplication.h"

#include "framework/FWInputChannel.h"
#include "framework/FWInputDevice.h"
#include "framework/FWInputRegistry.h"
#include "framework/FWKeyMap.h"
#include "framework/FWTimer.h"
#include "framework/FWWindow.h"
#include "framework/PApplicationScript.h"
#include "framework/PSceneRenderer.h"

#include "base/PError.h"
#include "base/PFrameAllocator.h"

#include <cstring>

namespace Ruviv {

namespace {

// Seconds of frames after which the frame rate is measured again.
constexpr float kFrameRatePeriod = 2.0f;

// Sets the latched state when the polled state differs from the held one, then holds it: a latch
// the application cleared stays clear until the key or button changes again.
void latch(uint8_t& latched, uint8_t& held, uint8_t state)
{
    // Example: while a key stays down, state and held are both 1, so a latch zeroed by consumeKey
    // is left at 0. Release stores 0 in both, and the next press sets both to 1.
    if (state != held) {
        latched = state;
    }
    held = state;
}

} // namespace

void PApplication::onIdle()
{
    if (!(this->*frameFunction)()) {
        requestQuit(true);
    }
    // A negative unscriptedUntil means no unscripted stretch is running. The time is checked after
    // the frame, so the script resumes with the following onIdle.
    if (unscriptedUntil >= 0.0 && toSeconds(getCurrentTime()) - startTime >= unscriptedUntil) {
        unscriptedUntil = -1.0;
        frameFunction = &PApplication::ScriptedFrame;
    }
}

FWFramePacing PApplication::getFramePacing() const
{
    // Scripted frames take their time steps from the script rather than the clock, so they need
    // not wait for the display.
    if (frameFunction == &PApplication::ScriptedFrame) {
        return FWFramePacing::Unlimited;
    }
    return lowFrameRate ? FWFramePacing::Low : FWFramePacing::Display;
}

void PApplication::runUnscripted(double seconds)
{
    // Written as a negated comparison so that a NaN is refused along with zero and negative
    // values.
    if (script == nullptr || !(seconds > 0.0)) {
        return;
    }
    // The end is measured on the same clock as onIdle's test and capped at 600 seconds: at 12
    // seconds, a request for 5 ends at 17 and one for 900 ends at 612.
    unscriptedUntil = toSeconds(getCurrentTime()) - startTime + (seconds < 600.0 ? seconds : 600.0);
    frameFunction = &PApplication::Frame;
}

void PApplication::onSize(const FWDisplayInfo& info)
{
    width = info.width;
    height = info.height;
    // The new size is only noted here; Frame calls Resize for it between Animate and drawing.
    resizePending = true;
    stereo = info.stereo;
    displayInfo.displayParam0 = info.displayParam0;
}

bool PApplication::onUpdate()
{
    if (quitRequested) {
        return false;
    }
    // Activity is worked out afresh on each update: any mouse movement, deflected axis or pan
    // button below sets it again.
    inputActivity = false;
    if (padGeneration != getPadGeneration()) {
        gatherPads();
    }
    if (mouseXChannel != nullptr) {
        int32_t p = static_cast<int32_t>(mouseXChannel->getValue());
        if (p != 0) {
            // The delta is the old position minus the new one, so a move from 100 to 110 gives
            // -10. controlCamera's signs depend on this.
            mouseDeltaX = mouseX - p;
        }
        mouseX = p;
        inputActivity = inputActivity || mouseDeltaX != 0;
    }
    if (mouseYChannel != nullptr) {
        int32_t p = static_cast<int32_t>(mouseYChannel->getValue());
        if (p != 0) {
            mouseDeltaY = mouseY - p;
        }
        mouseY = p;
        inputActivity = inputActivity || mouseDeltaY != 0;
    }
    // The three buttons are read together or not at all. The down flags follow the channels, while
    // the latched flags can only be set here, so a short click remains visible until other code
    // clears it.
    if (mouseLeftChannel != nullptr && mouseMiddleChannel != nullptr && mouseRightChannel != nullptr) {
        mouseLeftDown = mouseLeftChannel->isDown();
        mouseMiddleDown = mouseMiddleChannel->isDown();
        mouseRightDown = mouseRightChannel->isDown();
        mouseLeftLatched = mouseLeftLatched || mouseLeftDown;
        mouseMiddleLatched = mouseMiddleLatched || mouseMiddleDown;
        mouseRightLatched = mouseRightLatched || mouseRightDown;
    }
    for (int axis = 0; axis < 4; ++axis) {
        inputActivity = inputActivity || GetPadAxis(axis, 0) != 0.0f;
    }
    // These answers come from the latches PollInput filled, whereas the axes above are read
    // directly from their channels.
    inputActivity = inputActivity || IsPadButtonDown(14, 0) || IsPadButtonDown(15, 0);
    return true;
}

void PApplication::PollInput()
{
    for (FWInputDeviceKeyboard* keyboard : keyboards) {
        if (keyboard == nullptr) {
            continue;
        }
        const bool scripted = keyboard == keyboards[0];
        for (int c = 0; c < 256; ++c) {
            int source = getCharacterSource(c);
            uint8_t state = source < 0 ? 0 : keyboard->getButton(source);
            // Keys held by the script are merged in before latching, so a scripted press or
            // release passes through the same change test as a real one. Only the first keyboard
            // receives them.
            if (scripted && scriptHeldKeys[c] != 0) {
                state = 1;
            }
            latch(keyboard->keyLatched[c], keyboard->keyHeld[c], state);
        }
    }
    if (keyboards[0] != nullptr) {
        // These are copies: a later consumeKey or setKeyState changes the keyboard's own latch,
        // and keyDown does not follow until the next poll.
        std::memcpy(keyDown, keyboards[0]->keyLatched, sizeof(keyDown));
        std::memcpy(keyHeld, keyboards[0]->keyHeld, sizeof(keyHeld));
    }
    for (FWInputDevicePad* pad : pads) {
        if (pad == nullptr) {
            continue;
        }
        for (int button = 0; button < 16; ++button) {
            latch(pad->buttonLatched[button], pad->buttonHeld[button],
                  pad->getButton(kFWSourceButton0 + button));
            pad->buttonAnalog[button] = pad->getButtonPressure(kFWSourceButton0 + button);
        }
    }
    if (pads[0] != nullptr) {
        std::memcpy(padLatched, pads[0]->buttonLatched, sizeof(padLatched));
        std::memcpy(padAnalog, pads[0]->buttonAnalog, sizeof(padAnalog));
    }
}

void PApplication::UpdateTime()
{
    double t = toSeconds(getCurrentTime()) - startTime;
    // frameTime must be taken before elapsedTime is overwritten: with 2.00 stored and a clock at
    // 2.02, it becomes 0.02.
    frameTime = t - elapsedTime;
    elapsedTime = t;
}

bool PApplication::Frame()
{
    if (quitRequested) {
        return false;
    }
    // ScriptedFrame advances the same counter, so this first Resize happens once, whichever kind
    // of frame runs first.
    if (frameCount == 0) {
        Resize();
    }
    ++frameCount;
    // Polling comes before HandleInput, which reads the latches, and the time is updated before
    // Animate so that it sees this frame's step.
    PollInput();
    if (!HandleInput()) {
        return false;
    }
    UpdateTime();
    ++rateFrames;
    rateSeconds += static_cast<float>(frameTime);
    // An average over just more than two seconds rather than a per-frame figure: 121 frames in
    // 2.01 seconds give about 60.2. framesPerSecondValid stays set once the first period is
    // complete.
    if (rateSeconds > kFrameRatePeriod) {
        framesPerSecond = static_cast<float>(rateFrames) / rateSeconds;
        framesPerSecondValid = true;
        rateFrames = 0;
        rateSeconds = 0.0f;
    }
    if (!Animate()) {
        print("PApplication::Frame: App failed during Animate with error: \"%s\"\n",
              PError::getLastErrorText().c_str());
        return false;
    }
    if (resizePending) {
        if (!Resize()) {
            print("PApplication::Frame: App failed during Resize with error: \"%s\"\n",
                  PError::getLastErrorText().c_str());
            return false;
        }
        // Reached only after a successful Resize; a failed one leaves the request pending and ends
        // the frame with false.
        resizePending = false;
    }
    beginFrameAllocation();
    if (!stereo) {
        if (!Render()) {
            print("PApplication::Frame: App failed during Render with error: \"%s\"\n",
                  PError::getLastErrorText().c_str());
            return false;
        }
        return true;
    }
    if (!RenderStereoCommon()) {
        print("PApplication::Frame: App failed during RenderStereoCommon with error: \"%s\"\n",
              PError::getLastErrorText().c_str());
        return false;
    }
    // Work common to both eyes has been done once above. Each eye is drawn and then closed with
    // endEye before the next begins, and a failure in the first skips the second.
    for (int eye = 0; eye < 2; ++eye) {
        if (!RenderStereoEye(eye)) {
            print("PApplication::Frame: App failed during RenderStereoEye(%d) with error: \"%s\"\n", eye,
                  PError::getLastErrorText().c_str());
            return false;
        }
        if (FWWindow* window = getWindow()) {
            window->endEye();
        }
    }
    return true;
}

bool PApplication::ScriptedFrame()
{
    if (quitRequested) {
        return false;
    }
    if (frameCount == 0) {
        Resize();
    }
    ++frameCount;
    // Input, time and drawing are left to the commands themselves. False, at the script's end or
    // from a failing command, makes onIdle ask to quit.
    return script != nullptr && script->runNextCommand();
}

bool PApplication::InitApplication(char**, int)
{
    return true;
}

bool PApplication::InitScene()
{
    return true;
}

bool PApplication::Animate()
{
    return true;
}

bool PApplication::HandleInput()
{
    for (FWInputDeviceKeyboard* keyboard : keyboards) {
        if (keyboard != nullptr && keyboard->keyLatched[static_cast<unsigned char>('Q')] != 0) {
            // Quitting is requested while HandleInput still returns true, so the current frame
            // runs to its end.
            requestQuit(true);
        }
    }
    return true;
}

bool PApplication::Render()
{
    const PRenderBackEnd* backEnd = getRenderBackEnd();
    if (renderInterface != nullptr && backEnd != nullptr) {
        // Each back end entry is optional and tested before its call, so a back end without
        // beginScene can still draw.
        if (backEnd->beginScene != nullptr) {
            backEnd->beginScene(renderInterface, 3);
        }
        if (sceneDatabase != 0) {
            // A scene that cannot be drawn this frame (still loading, say) leaves the frame cleared.
            (void)Extra::renderDatabaseFromZones(sceneDatabase, renderInterface, width, height, 0xFFFFFFFFu,
                                                 nullptr, nullptr);
        }
        if (backEnd->endScene != nullptr) {
            backEnd->endScene(renderInterface);
        }
    } else if (FWWindow* window = getWindow()) {
        // Without a render interface nothing is drawn, but the window is still cleared to the
        // application's colour.
        window->clearFrame(kPApplicationClearColour[0], kPApplicationClearColour[1],
                           kPApplicationClearColour[2], kPApplicationClearColour[3]);
    }
    return true;
}

bool PApplication::RenderStereoCommon()
{
    return true;
}

bool PApplication::RenderStereoEye(int)
{
    // Both eyes get the same picture from this implementation.
    return Render();
}

bool PApplication::Resize()
{
    const PRenderBackEnd* backEnd = getRenderBackEnd();
    if (renderInterface != nullptr && backEnd != nullptr && backEnd->setViewport != nullptr) {
        backEnd->setViewport(renderInterface, 0, 0, width, height);
    }
    return true;
}

bool PApplication::ExitScene()
{
    return true;
}

bool PApplication::ExitApplication()
{
    return true;
}

void PApplication::ReportError(const char* title, const char* text)
{
    print("%s : %s\n", title, text);
}

float PApplication::GetPadAxis(int axis, int pad)
{
    // The pad index is checked before pads is read, and the axis before its channel array. A
    // missing pad or channel reads as 0, the same as a centred stick, so controlCamera needs no
    // check of its own.
    if (pad < 0 || pad >= kPApplicationDevices || pads[pad] == nullptr || axis < 0 || axis > 3 ||
        pads[pad]->axisChannels[axis] == nullptr) {
        return 0.0f;
    }
    return pads[pad]->axisChannels[axis]->getValue();
}

int32_t PApplication::GetPadSensor(int axis, int pad)
{
    if (pad < 0 || pad >= kPApplicationDevices || pads[pad] == nullptr || axis < 0 || axis > 3 ||
        pads[pad]->sensorChannels[axis] == nullptr) {
        return 0;
    }
    return pads[pad]->sensorChannels[axis]->getMapped();
}

uint8_t PApplication::GetPadButtonValue(int button, int pad)
{
    // Buttons are named by source number, starting at kFWSourceButton0, and the array index is the
    // offset from it.
    if (pad < 0 || pad >= kPApplicationDevices || pads[pad] == nullptr || button < kFWSourceButton0 ||
        button >= kFWSourceButton0 + 16) {
        return 0;
    }
    return pads[pad]->buttonAnalog[button - kFWSourceButton0];
}

bool PApplication::IsPadButtonDown(int button, int pad)
{
    if (pad < 0 || pad >= kPApplicationDevices || pads[pad] == nullptr || button < kFWSourceButton0 ||
        button >= kFWSourceButton0 + 16) {
        return false;
    }
    return pads[pad]->buttonLatched[button - kFWSourceButton0] != 0;
}

bool PApplication::isKeyDown(int c, int keyboard) const
{
    if (c < 0 || c > 255 || keyboard < 0 || keyboard >= kPApplicationDevices ||
        keyboards[keyboard] == nullptr) {
        return false;
    }
    return keyboards[keyboard]->keyLatched[c] != 0;
}

void PApplication::setKeyState(int c, uint8_t value, int keyboard)
{
    if (c >= 0 && c <= 255 && keyboard >= 0 && keyboard < kPApplicationDevices &&
        keyboards[keyboard] != nullptr) {
        // Only the latch is written. The held byte keeps the last polled state, so the value given
        // here lasts until the key itself changes.
        keyboards[keyboard]->keyLatched[c] = value;
    }
}

bool PApplication::consumeKey(int c, int keyboard)
{
    if (!isKeyDown(c, keyboard)) {
        return false;
    }
    // isKeyDown has already checked both indices and the keyboard pointer. The key then reads as
    // up until it is released and pressed again.
    keyboards[keyboard]->keyLatched[c] = 0;
    return true;
}

} // namespace Ruviv
