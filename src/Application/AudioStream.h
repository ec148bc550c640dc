#pragma once

#include "sound/EventSound.h"

#include <cstdint>

// A stream of PCM that game code feeds to the sound system (the voice chat's playback): mono signed
// 16-bit samples at 11025 per second. The audio engine fills in the sound and channel handles when
// it starts the stream and clears the sound when it releases it.
class AudioStream
{
public:
    virtual ~AudioStream() = default;

    // Writes length bytes of samples into buffer (handed over zeroed); false when it could not, which
    // ends the stream. Runs on the sound mixer's thread with the sound library locked: it must not
    // call the sound system.
    virtual bool fill(void* buffer, uint32_t length) = 0;

    FMOD::Sound sound;
    FMOD::Channel channel;
};
