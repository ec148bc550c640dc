/*
 * Drives one music event through its numbered parameters. stop releases the event but keeps the
 * handle, so start first asks for the state and, on an invalid handle, fetches a new instance by
 * name from the group. Channel values reach the event through setParameterValue, which applies the
 * scale, while musicLevels keeps the unscaled levels for reading back.
 */
#include "Application/SoundBank.h"

#include "Application/FMODEvent.h"
#include "Foundation/Constants.h"

namespace {

constexpr unsigned kMusicEventMode = 0x10000;
constexpr int kLifeParameterCount = 3;

} // namespace

SoundBank::SoundBank(std::string name, FMOD::Event event, FMOD::EventGroup group)
    : name(std::move(name)), event(event), group(group)
{
    FMOD::EventParameter first;
    if (this->event && this->event.getParameterByIndex(0, &first) == FMOD::kOk)
        FMODEvent::setEventParameter(this->event, first, 0.0f);
}

SoundBank::~SoundBank()
{
    // A track can go while it still plays (dropped from the catalogue): its event fades out rather
    // than play on without anyone holding it.
    if (!event)
        return;
    event.stop(false);
    event.release(true, false);
}

void SoundBank::start()
{
    if (!event)
        return;
    unsigned state = 0;
    if (event.getState(&state) == FMOD::kErrInvalidHandle) {
        // Released by an earlier stop: a new instance of the same music event takes its place.
        FMOD::Event fresh;
        // On failure the old handle stays in place, so the next start tries again.
        if (group.getEvent(name.c_str(), kMusicEventMode, &fresh) != FMOD::kOk)
            return;
        event = fresh;
        // The loop below begins at event parameter 1, so parameter 0 of the new instance is zeroed
        // here, as the constructor did for the first one.
        FMOD::EventParameter first;
        if (event.getParameterByIndex(0, &first) == FMOD::kOk)
            FMODEvent::setEventParameter(event, first, 0.0f);
        // The state read above belonged to the released handle; the ready test below needs that of
        // the new one.
        event.getState(&state);
    }
    const int count = getParameterCount();
    for (int i = 0; i < count; ++i)
        setParameterValue(i, 0.0f);
    // The kept levels go with the zeroed parameters, so getMusicLevel reads 0 again.
    musicLevels.clear();
    // An event in another state is not started again; it only has its parameters reset.
    if (state == FMOD::kEventStateReady)
        event.start();
    // Must follow the zeroing loop, which also clears the life parameters when they lie past
    // parameter 0; at 0 they would sound as with the death modifiers on.
    setLifeParameters(1.0f, false);
}

void SoundBank::stop()
{
    active = false;
    if (!event)
        return;
    event.stop(false);
    event.release(true, false);
}

void SoundBank::setParameterValue(int index, float value)
{
    FMOD::EventParameter parameter;
    // A value of 0.5 at scale 0.8 sends 0.4. A scale changed later is heard only when a value is
    // next sent.
    if (event && event.getParameterByIndex(index + 1, &parameter) == FMOD::kOk)
        FMODEvent::setEventParameter(event, parameter, value * scale);
}

float SoundBank::getParameterValue(int index) const
{
    FMOD::EventParameter parameter;
    float value = 0.0f;
    if (event && event.getParameterByIndex(index + 1, &parameter) == FMOD::kOk)
        parameter.getValue(&value);
    return value;
}

void SoundBank::setMusicLevel(int index, float level, float volume)
{
    if (index >= 0) {
        // Growing fills the gap with 0: a first level for channel 3 makes channels 0 to 2 read 0.
        if (musicLevels.size() <= size_t(index))
            musicLevels.resize(size_t(index) + 1, 0.0f);
        musicLevels[size_t(index)] = level;
    }
    // Level 0.8 at volume 0.5 and scale 0.5 is kept as 0.8, while the event gets 0.2.
    setParameterValue(index, level * volume);
}

float SoundBank::getMusicLevel(int index) const
{
    return index >= 0 && size_t(index) < musicLevels.size() ? musicLevels[size_t(index)] : 0.0f;
}

int SoundBank::getParameterCount() const
{
    int count = 0;
    if (!event || event.getNumParameters(&count) != FMOD::kOk)
        return 0;
    // An event without parameters gives -1, which start's loop treats as nothing to do.
    return count - 1;
}

void SoundBank::setDeathModifiers(bool on)
{
    setLifeParameters(on ? 0.0f : 1.0f, true);
}

void SoundBank::setLifeParameters(float value, bool stopAtMissing)
{
    if (!event)
        return;
    for (int i = 1; i <= kLifeParameterCount; ++i) {
        FMOD::EventParameter parameter;
        const std::string parameterName = SFX_TUK_DEATH_MODIFIER + std::to_string(i);
        if (event.getParameter(parameterName.c_str(), &parameter) != FMOD::kOk) {
            // If number 2 is missing, setDeathModifiers leaves 3 untouched, while start skips the
            // gap and still sets 3.
            if (stopAtMissing)
                return;
            continue;
        }
        FMODEvent::setEventParameter(event, parameter, value);
    }
}
