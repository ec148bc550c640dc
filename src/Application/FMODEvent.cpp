/*
 * Wraps one sound event and decides who releases it. The destructor does so unless stop has run,
 * which either releases the event itself or passes it to the sound manager for its fade. Parameter
 * changes go through setEventParameter, which skips values already set.
 */
#include "Application/FMODEvent.h"

#include "Application/SoundCamera.h"
#include "Application/SoundManager.h"
#include "Foundation/Constants.h"
#include "Foundation/Log.h"
#include "Foundation/StringUtils.h"

#include <algorithm>

FMODEvent::FMODEvent(FMOD::Event event, FMOD::EventGroup group, float volume)
    : event(event), group(group), volume(volume)
{
}

FMODEvent::~FMODEvent()
{
    // stop clears owned, so an event it has dealt with is not released a second time here.
    if (owned)
        event.release(false, true);
}

void FMODEvent::setVolume(float value)
{
    volume = value;
    event.setVolume(value);
}

void FMODEvent::start()
{
    // The constructor just stores the volume; this is where it reaches the event.
    setVolume(volume);
    event.start();
}

void FMODEvent::startWithValue(float value)
{
    FMOD::EventParameter parameter;
    // Set before start, so the event begins with the value. An event without parameters starts all
    // the same.
    if (event.getParameterByIndex(0, &parameter) == FMOD::kOk)
        setEventParameter(event, parameter, value);
    start();
}

void FMODEvent::stop(bool immediate)
{
    owned = false;
    FMOD::EventParameter keyOff;
    const bool found = event.getParameter(SFX_PARAMETER_KEY_OFF.c_str(), &keyOff) == FMOD::kOk;
    SoundManager* manager = getSoundManager();
    // Without a manager nobody would release the event after its fade, so it stops at once.
    if (found && !immediate && manager != nullptr) {
        // The event is still fading, so its release is left to the manager.
        keyOff.keyOff();
        manager->addFadingEvent(event);
        return;
    }
    event.stop(false);
    event.release(false, true);
}

float FMODEvent::panFromPosition(float x, float left, float right, float range)
{
    // With a view from 0 to 10 and a range of 4, x = -2 gives 0.125, x = 5 gives 0.5 and x = 12
    // gives 0.875. This test comes first, so with a range of 0 the division below is not reached.
    if (x <= left - range)
        return 0.0f;
    if (x < left)
        return 0.25f * (x - (left - range)) / range;
    if (x < right)
        return 0.25f + 0.5f * (x - left) / (right - left);
    // A play range of 0 puts everything right of the view fully right.
    const float beyond = range > 0.0f ? std::clamp((x - right) / range, 0.0f, 1.0f) : 1.0f;
    return 0.75f + 0.25f * beyond;
}

void FMODEvent::setPanFromPosition(float x)
{
    FMOD::EventParameter parameter;
    // An event without the pan parameter is left as it is, and so is one for which no camera view
    // is available.
    if (event.getParameter(SFX_3DMODIFIER.c_str(), &parameter) != FMOD::kOk)
        return;
    SoundCameraView view;
    if (!getSoundCameraView(view))
        return;
    setEventParameter(event, parameter, panFromPosition(x, view.visibleLeft, view.visibleRight, SFX_PLAY_RANGE));
}

void FMODEvent::setEventParameter(FMOD::Event& event, FMOD::EventParameter& parameter, float value)
{
    float current = 0.0f;
    parameter.getValue(&current);
    // An unchanged value is neither written nor logged, so repeated calls with the same position
    // add no log lines.
    if (current == value)
        return;
    parameter.setValue(value);
    if (!isDebugSwitchOn(DEBUGGING_ENABLE_SFX_LOGGING))
        return;
    const char* parameterName = nullptr;
    const char* eventName = nullptr;
    parameter.getInfo(nullptr, &parameterName);
    event.getInfo(nullptr, &eventName, nullptr);
    std::string text = "Modify parameter {0} for sound {1}: {2}";
    text = replaceAll(text, "{0}", parameterName != nullptr ? parameterName : "");
    text = replaceAll(text, "{1}", eventName != nullptr ? eventName : "");
    text = replaceAll(text, "{2}", floatToString(value));
    Log::write(text);
}
