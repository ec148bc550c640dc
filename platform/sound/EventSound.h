#pragma once

#include <cstdint>
#include <memory>

// Our event-sound library: an event system that loads one project (our XML manifest, see
// sound/SoundProject.h) of groups of events, plays events as voices of a software mixer in the SDL2
// audio callback, and plays streams that the program feeds. The names follow the calls the game
// makes.
//
// Results are integers, 0 success. Handles (project, group, category, event, parameter, sound,
// channel) are small values that carry a generation: a handle whose object was released, or whose
// event system is gone, answers kErrInvalidHandle instead of touching freed memory. A
// default-constructed handle is none and answers kErrInvalidHandle too.
//
// Output: the device opens at init through SDL2 (SDL_AUDIODRIVER chooses the driver; under "dummy"
// the mixer runs and nothing is heard). A driver or device that cannot open gives kErrOutputFailed.
// Samples are WAV files read by SDL_LoadWAV_RW and converted to the device's rate as stereo.
//
// Threads: every call is internally locked against the mixer; event callbacks run inside
// EventSystem::update on the caller's thread; a stream's read callback runs on the mixer's thread
// (the audio callback), with the library locked, so it must not call back into the library.

namespace FMOD {

using RESULT = int;

constexpr RESULT kOk = 0;
constexpr RESULT kErrNoFreeChannel = 11;
constexpr RESULT kErrBadFile = 19;
constexpr RESULT kErrFileNotFound = 23;
constexpr RESULT kErrInvalidHandle = 36;
constexpr RESULT kErrInvalidArgument = 37;
constexpr RESULT kErrNotReady = 46;
constexpr RESULT kErrTooManyInstances = 50;
constexpr RESULT kErrOutputFailed = 60;
constexpr RESULT kErrReadFailed = 83;
constexpr RESULT kErrNotFound = 89;

// Sound modes of createStream.
constexpr unsigned kModeLoopNormal = 0x2;
constexpr unsigned kModeOpenUser = 0x400;
// Time unit of setStreamBufferSize.
constexpr unsigned kTimeUnitRawBytes = 8;
// Sample formats: the device's (software format) and a fed stream's.
constexpr int kFormatPcm16 = 2;
constexpr int kFormatPcmFloat = 5;
// Event states (bits): ready to start, playing (also while fading out after a stop).
constexpr unsigned kEventStateReady = 0x1;
constexpr unsigned kEventStatePlaying = 0x8;
// Event callback kinds: the event's voices were taken away; the event finished playing.
constexpr int kEventCallbackStolen = 3;
constexpr int kEventCallbackFinished = 4;
// EventSystem::init flag of ours: the device opens paused and the program renders the output
// through System::mixOutput (tests and measurements that need every sample under their control).
constexpr unsigned kInitManualMix = 0x40000000;

namespace detail {
struct Core;
}

// Common part of every handle.
class Handle
{
public:
    explicit operator bool() const { return generation != 0; }
    bool operator==(const Handle& other) const;

protected:
    Handle() = default;
    Handle(std::weak_ptr<detail::Core> core, uint32_t index, uint32_t generation);

    std::weak_ptr<detail::Core> core;
    uint32_t index = 0;
    uint32_t generation = 0;
    friend struct detail::Core;
};

class Event;
class Sound;

// Called with the event, the kind and two values (both null here); the result is ignored.
using EventCallback = RESULT (*)(Event event, int kind, void* first, void* second, void* userData);
// A stream's read: fill length bytes of data; a result other than kOk ends the stream.
using SoundReadCallback = RESULT (*)(Sound sound, void* data, unsigned length);
// A stream's seek; called once with position 0 when the stream starts playing.
using SoundSetPositionCallback = RESULT (*)(Sound sound, int subsound, unsigned position, unsigned timeUnit);

struct ReverbProperties
{
    // Echo delay in seconds, share fed back, share heard.
    float delay = 0.1f;
    float feedback = 0.0f;
    float wet = 0.0f;
};

struct EventInfo
{
    int parameterCount = 0;
    int layerCount = 0;
};

// The creation record of a fed stream; size must be sizeof(CreateSoundInfo).
struct CreateSoundInfo
{
    int size = 0;
    // Stream length in bytes (a stream without kModeLoopNormal ends after it).
    unsigned length = 0;
    int channelCount = 0;
    int frequency = 0;
    // kFormatPcm16 only.
    int format = 0;
    // Bytes asked of the read callback at a time.
    unsigned decodeBufferSize = 0;
    SoundReadCallback readCallback = nullptr;
    SoundSetPositionCallback setPositionCallback = nullptr;
    void* userData = nullptr;
};

// One event parameter of one event instance. The value stays within the parameter's range.
class EventParameter : public Handle
{
public:
    EventParameter() = default;
    RESULT getValue(float* value) const;
    RESULT setValue(float value);
    RESULT getRange(float* minimum, float* maximum) const;
    // name stays valid while the project is loaded.
    RESULT getInfo(int* index, const char** name) const;
    // From now on the value rises by the parameter's key-off speed per second of output until it
    // reaches the range's maximum (at once when the speed is 0).
    RESULT keyOff();

private:
    EventParameter(std::weak_ptr<detail::Core> core, uint32_t index, uint32_t generation, int parameter);
    int parameter = 0;
    friend struct detail::Core;
};

// One instance of a project event.
class Event : public Handle
{
public:
    Event() = default;
    // Starts the event's layers on free channels (again from the start when it plays); layers whose
    // sample did not load stay silent. With every channel busy a layer takes over the channel that
    // has played longest for another event of the same group, which stops (its callback hears
    // kEventCallbackStolen). kErrNoFreeChannel when no layer found a channel.
    RESULT start();
    // Immediate: silent at once; otherwise a short fade. The event stays playing until silent.
    RESULT stop(bool immediate);
    // The handle becomes invalid; a playing event plays on to its end. Both flags are accepted: the
    // group's data stays loaded and the call never waits.
    RESULT release(bool freeEventData, bool waitUntilReady);
    RESULT setVolume(float volume);
    RESULT getState(unsigned* state) const;
    RESULT getInfo(int* index, const char** name, EventInfo* info) const;
    RESULT getParameter(const char* name, EventParameter* parameter) const;
    RESULT getParameterByIndex(int parameterIndex, EventParameter* parameter) const;
    RESULT getNumParameters(int* count) const;
    RESULT setCallback(EventCallback callback, void* userData);

private:
    using Handle::Handle;
    friend struct detail::Core;
};

// A group of the project's events and their sample data.
class EventGroup : public Handle
{
public:
    EventGroup() = default;
    // Loads every sample the group's events play; returns when loaded. A sample that fails leaves its
    // layers silent and gives that failure (the other samples still load).
    RESULT loadEventData(int resource, unsigned mode);
    // A new instance of the named event; kErrNotFound for an unknown name, kErrNotReady before the
    // group's data was loaded. The mode is accepted.
    RESULT getEvent(const char* name, unsigned mode, Event* event);

private:
    using Handle::Handle;
    friend struct detail::Core;
};

// The events of the group of the same name, taken together.
class EventCategory : public Handle
{
public:
    EventCategory() = default;
    RESULT getPlayingCount(int* count) const;
    // Stops every playing event of the category with the short fade.
    RESULT stopAllEvents();

private:
    using Handle::Handle;
    friend struct detail::Core;
};

class EventProject : public Handle
{
public:
    EventProject() = default;
    // cacheEvents is accepted.
    RESULT getGroup(const char* name, bool cacheEvents, EventGroup* group) const;
    // Silences and forgets every event, group and sample of the project.
    RESULT release();

private:
    using Handle::Handle;
    friend struct detail::Core;
};

// A sample of a loaded group, or a fed stream.
class Sound : public Handle
{
public:
    Sound() = default;
    // Writes at most size - 1 characters and a terminating zero.
    RESULT getName(char* buffer, int size) const;
    RESULT getUserData(void** userData) const;
    // Streams only: stops its channel and forgets it.
    RESULT release();

private:
    using Handle::Handle;
    friend struct detail::Core;
};

// One voice of the mixer as it was when the handle was taken.
class Channel : public Handle
{
public:
    Channel() = default;
    RESULT getCurrentSound(Sound* sound) const;
    RESULT isPlaying(bool* playing) const;

private:
    using Handle::Handle;
    friend struct detail::Core;
};

// The low-level system of an event system: output format, streams and channels.
class System
{
public:
    explicit System(detail::Core& core) : core(core) {}
    RESULT getSoftwareFormat(int* rate, int* format, int* outputChannels, int* maxInputChannels, int* resampler,
                             int* bits) const;
    // Before EventSystem::init only. Output channels 0 (stereo) or 2; maximum input channels 1 to 32
    // (samples with more channels are refused).
    RESULT setSoftwareFormat(int rate, int format, int outputChannels, int maxInputChannels, int resampler);
    // The most bytes a stream's read is asked for at a time; unit kTimeUnitRawBytes only.
    RESULT setStreamBufferSize(unsigned size, unsigned unit);
    // A fed stream (mode must hold kModeOpenUser); name may be null.
    RESULT createStream(const char* name, unsigned mode, const CreateSoundInfo* info, Sound* sound);
    // Plays the sound on channel index (-1: the first free one). Paused starts are refused.
    RESULT playSound(int channelIndex, Sound sound, bool paused, Channel* channel);
    // Shares in percent of the output time spent mixing and reading streams; geometry and update are
    // always 0.
    RESULT getCPUUsage(float* dsp, float* stream, float* geometry, float* update, float* total) const;
    RESULT getChannelsPlaying(int* count) const;
    RESULT getChannel(int channelIndex, Channel* channel) const;
    // Under kInitManualMix only: renders frameCount stereo float frames of output.
    RESULT mixOutput(float* frames, int frameCount);

private:
    detail::Core& core;
};

class EventSystem
{
public:
    // Opens the output; kErrOutputFailed when it cannot.
    RESULT init(int maxChannels, unsigned initFlags, void* extraDriverData, unsigned eventInitFlags);
    RESULT getSystemObject(System** system);
    // Loads the manifest at path (one project at a time; info is accepted); samples load with their
    // group. kErrFileNotFound, kErrBadFile for a file that is not a valid manifest.
    RESULT load(const char* path, void* info, EventProject* project);
    // Delivers the event callbacks that the mixer raised since the last update.
    RESULT update();
    RESULT getReverbPresetByIndex(int presetIndex, ReverbProperties* properties, const char** name) const;
    RESULT setReverbProperties(const ReverbProperties& properties);
    RESULT getCategory(const char* name, EventCategory* category) const;
    // Closes the output and destroys the system; every handle becomes invalid.
    RESULT release();

private:
    EventSystem();
    ~EventSystem();
    std::shared_ptr<detail::Core> core;
    System system;
    friend RESULT FMOD_EventSystem_Create(EventSystem** system);
};

RESULT FMOD_EventSystem_Create(EventSystem** system);
// 0: the library prints nothing; other levels print load failures to stderr (the default).
RESULT FMOD_Debug_SetLevel(unsigned level);
// Receives every load failure the library finds (a sample or project file that is missing or damaged),
// whatever the level, as one line of text without a line end; null stops it. Called from the thread
// that loads, so it must be safe to call from any thread.
using ReportCallback = void (*)(const char* text);
RESULT FMOD_Debug_SetCallback(ReportCallback callback);

} // namespace FMOD
