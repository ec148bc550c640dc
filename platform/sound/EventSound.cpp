/*
 * Plays the events of a sound project through a software mixer and SDL, behind handle classes that
 * hold a weak reference to the shared core, an index and a generation. Control starts with init,
 * then load, then loading a group; after that getEvent hands out instances, and starting one takes
 * a mixer voice per layer. The audio callback calls render, which moves parameters, mixes and
 * queues callbacks that update later delivers on its caller's thread. The core's recursive lock
 * guards the shared state, and a generation is raised to make old handles fail instead of reaching
 * a reused slot.
 */
#include "sound/EventSound.h"

#include "sound/Mixer.h"
#include "sound/SampleFile.h"
#include "sound/SoundProject.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

// Sections: the core's state; project and groups; event instances and their gains; the mixer's turn;
// fed streams; the handle classes' calls; the event system and the low-level system.

namespace FMOD {

namespace {

// Atomic because reports also come from threads that load groups, outside the core's lock.
std::atomic<unsigned> debugLevel{1};
std::atomic<ReportCallback> reportCallback{nullptr};

// Level 0 silences standard error but not the callback. The text passed to the callback lives only
// for that call, so a callback that keeps it must copy it.
void report(const std::string& text)
{
    if (debugLevel.load() != 0)
        std::fprintf(stderr, "sound: %s\n", text.c_str());
    if (ReportCallback callback = reportCallback.load())
        callback(("sound: " + text).c_str());
}

// Instances of events alive at once; beyond it getEvent refuses, so a caller that never releases
// cannot grow memory without bound.
constexpr size_t kMaxInstances = 1024;
// Fed streams alive at once.
constexpr size_t kMaxStreams = 16;
// A stop that is not immediate fades over this time.
constexpr double kStopFadeSeconds = 0.03;

using Clock = std::chrono::steady_clock;

} // namespace

namespace detail {

// One slot for an event obtained through getEvent. Slots are reused, and the generation tells a
// handle to the present user from a handle to an earlier one; it is raised when the event or the
// project is released.
struct Instance
{
    uint32_t generation = 1;
    bool inUse = false;
    // Released while playing: plays to its end, then the slot is free.
    bool orphan = false;
    // Stays true while a fade runs and turns false when the voices are gone.
    bool playing = false;
    int group = 0;
    int event = 0;
    float volume = 1.0f;
    // Current value of each parameter, in the order of the event's parameters; keyingOff runs
    // parallel to it and marks those still moving to their maximum.
    std::vector<float> values;
    std::vector<bool> keyingOff;
    // A voice may be taken over by another sound while this reference still exists, so it counts
    // only while the voice is active with the same generation.
    struct VoiceRef
    {
        int voice = 0;
        uint32_t generation = 0;
        int layer = 0;
    };
    std::vector<VoiceRef> voices;
    EventCallback callback = nullptr;
    void* userData = nullptr;
};

class StreamFeed;

// A sound as handles see it. The stream sits behind a pointer, so its address, which the mixer
// holds while it plays, survives growth of the slot list.
struct SoundSlot
{
    uint32_t generation = 1;
    bool inUse = false;
    // A sample (index into the project's samples) or a stream.
    int sample = -1;
    std::unique_ptr<StreamFeed> stream;
    std::string name;
};

// A callback noted under the lock and delivered by update. It names the instance by slot and
// generation, so that one released in between is recognised and skipped.
struct PendingCallback
{
    uint32_t instance = 0;
    uint32_t generation = 0;
    int kind = 0;
};

// State shared by the handles, the event system and the audio thread. Voices, instances, samples
// and sounds refer to one another by index, because the vectors of instances and sounds can grow
// and move their elements.
struct Core
{
    // Recursive because locked paths meet again on the same thread: mixOutput holds it when it
    // calls render, and a stream's read callback runs inside render and may call back into a
    // handle.
    std::recursive_mutex lock;
    // Output.
    int rate = 48000;
    int format = kFormatPcmFloat;
    int maxInputChannels = 16;
    int resampler = 1;
    unsigned streamBufferBytes = 16384;
    bool initialised = false;
    bool manualMix = false;
    bool audioStarted = false;
    SDL_AudioDeviceID device = 0;
    std::unique_ptr<Platform::Mixer> mixer;
    // Float frames on their way to 16-bit output; kept between audio callbacks so that its memory
    // is reused.
    std::vector<float> renderBuffer;
    // The sound last started on each voice. It stays after the voice ends and is reset when that
    // sound is freed.
    std::vector<Sound> voiceSounds;
    // The event instance each voice plays for (slot index, -1 for none) and when it started.
    std::vector<int> voiceOwners;
    // Values of startCount, so the smallest belongs to the voice started longest ago. A counter
    // gives a strict order where clock times could tie.
    std::vector<uint64_t> voiceStarts;
    uint64_t startCount = 0;
    // Project.
    bool projectLoaded = false;
    // Raised when a project is released. Handles to the project, its groups and its categories
    // carry it and fail once it differs, and a group load in progress uses it to notice the
    // release.
    uint32_t projectGeneration = 1;
    std::string directory;
    Platform::SoundProjectInfo project;
    std::vector<bool> groupLoaded;
    std::vector<std::shared_ptr<const Platform::MixSample>> samples;
    // The sound slot of each sample, meaningful once the sample itself is loaded; before that the
    // entry is a placeholder 0.
    std::vector<uint32_t> sampleSounds;
    // Instances, sounds, callbacks raised by the mixer.
    std::vector<Instance> instances;
    std::vector<SoundSlot> sounds;
    // Filled while voices end or are taken, and swapped out by update. Callbacks are not run where
    // they arise, since that is often the audio thread with the lock held.
    std::vector<PendingCallback> pending;
    // Measured shares of output time, in percent.
    float dspUsage = 0.0f;
    float streamUsage = 0.0f;
    // Time spent in stream read callbacks during the current render; refill adds to it and render
    // starts it again at zero.
    double streamSeconds = 0.0;

    // Set by the EventSystem constructor right after the core is made. Handles copy it, so they do
    // not keep the core alive.
    std::weak_ptr<Core> self;

    Instance* findInstance(const Handle& handle);
    SoundSlot* findSound(const Handle& handle);
    const Platform::SoundEventInfo& describe(const Instance& instance) const
    {
        return project.groups[instance.group].events[instance.event];
    }
    void layerGains(const Instance& instance, int layer, float& left, float& right) const;
    void refreshGains(Instance& instance);
    RESULT startInstance(Instance& instance);
    int takeVoice(const Instance& instance);
    void stopInstance(Instance& instance, bool immediate);
    void freeInstance(Instance& instance);
    bool hasVoices(const Instance& instance) const;
    void advanceKeyOffs(size_t frameCount);
    void collectFinished();
    void render(float* out, size_t frameCount);
    void releaseProject();
    RESULT loadGroup(uint32_t group);
    RESULT loadSample(const std::string& name, std::shared_ptr<const Platform::MixSample>& sample) const;
    uint32_t addSound(int sample, std::unique_ptr<StreamFeed> stream, std::string name);
    void freeSound(uint32_t index);

    template <class T> T makeHandle(uint32_t index, uint32_t generation) const { return T(self, index, generation); }
    EventParameter makeParameter(const Handle& event, int parameter) const
    {
        return EventParameter(self, event.index, event.generation, parameter);
    }
    static const Handle& base(const Handle& handle) { return handle; }
    static uint32_t indexOf(const Handle& handle) { return handle.index; }
    static uint32_t generationOf(const Handle& handle) { return handle.generation; }
    static int parameterOf(const EventParameter& parameter) { return parameter.parameter; }
};

// A fed stream converted on the fly: mono or stereo 16-bit frames at the stream's rate, read from
// the program in decode-buffer pieces, turned into stereo float frames at the output rate by linear
// interpolation (exact when both rates agree).
class StreamFeed final : public Platform::MixFeed
{
public:
    // The step is how many input frames pass per output frame, for instance 24000 / 48000 = 0.5.
    // It is fixed here, so the output rate must be settled before a stream is created.
    StreamFeed(Core& core, const CreateSoundInfo& info, bool loop)
        : core(core), info(info), loop(loop), step(static_cast<double>(info.frequency) / core.rate)
    {
    }

    // Puts the feed back to its beginning and tells the program to rewind its source too. The
    // handle is kept because the program's read callback receives it.
    void restart(Sound handle)
    {
        sound = handle;
        decoded.clear();
        next = 0;
        bytesRead = 0;
        ended = false;
        primed = false;
        phase = 0.0;
        if (info.setPositionCallback != nullptr)
            info.setPositionCallback(sound, 0, 0, kTimeUnitRawBytes);
    }

    size_t read(float* frames, size_t frameCount) override
    {
        // Interpolation needs a frame on either side of the position, so the first read fetches
        // two. A stream with fewer than two frames yields nothing.
        if (!primed) {
            primed = true;
            if (!nextFrame(previous) || !nextFrame(current))
                return 0;
        }
        size_t written = 0;
        while (written < frameCount) {
            // Moves the pair of frames on by whole input frames. With a step of 0.5 an output
            // falls on previous, the next halfway to current, and then the pair advances; with a
            // step of 2 the loop runs twice per output frame.
            while (phase >= 1.0) {
                previous[0] = current[0];
                previous[1] = current[1];
                if (!nextFrame(current))
                    return written;
                phase -= 1.0;
            }
            const float t = static_cast<float>(phase);
            frames[written * 2] = previous[0] + t * (current[0] - previous[0]);
            frames[written * 2 + 1] = previous[1] + t * (current[1] - previous[1]);
            ++written;
            phase += step;
        }
        return written;
    }

    void* getUserData() const { return info.userData; }

private:
    // Fetches one input frame as two floats, refilling the buffer when it runs out. False means
    // the stream has ended or its callback failed.
    bool nextFrame(float frame[2])
    {
        const size_t channels = static_cast<size_t>(info.channelCount);
        if (next + channels > decoded.size() && !refill())
            return false;
        frame[0] = decoded[next] / 32768.0f;
        // With one channel the index is the same as for the left side, so mono plays equally on
        // both; with two it is the second sample.
        frame[1] = decoded[next + channels - 1] / 32768.0f;
        next += channels;
        return true;
    }

    bool refill()
    {
        if (ended)
            return false;
        // The smaller of the stream's own decode buffer and the system-wide stream buffer limits
        // one read. The latter is looked up at each refill, so a change also affects streams
        // already created.
        unsigned bytes = std::min(info.decodeBufferSize, core.streamBufferBytes);
        // A stream that does not loop ends after info.length bytes: with a length of 10000 and
        // pieces of 4096 the reads ask for 4096, 4096 and 1808 bytes. A looping stream is asked
        // for more without regard to its length, and wrapping round is up to the program's
        // callback.
        if (!loop) {
            if (bytesRead >= info.length) {
                ended = true;
                return false;
            }
            bytes = std::min<unsigned>(bytes, info.length - bytesRead);
        }
        const unsigned frameBytes = 2u * static_cast<unsigned>(info.channelCount);
        // Keeps to whole frames, so that left and right stay in step; a remainder smaller than one
        // frame ends the stream.
        bytes -= bytes % frameBytes;
        if (bytes == 0) {
            ended = true;
            return false;
        }
        // Zeroed first: what the program leaves unwritten plays as silence.
        decoded.assign(bytes / 2, 0);
        const Clock::time_point start = Clock::now();
        const RESULT result = info.readCallback(sound, decoded.data(), bytes);
        // Counted apart so that render can report the program's reading time as stream usage
        // rather than mixing time.
        core.streamSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        next = 0;
        bytesRead += bytes;
        // A failing callback ends the stream and its piece is dropped. The flag stays set until
        // restart, so the callback is not asked again before then.
        if (result != kOk) {
            ended = true;
            decoded.clear();
            return false;
        }
        return true;
    }

    Core& core;
    CreateSoundInfo info;
    bool loop;
    double step;
    Sound sound;
    std::vector<int16_t> decoded;
    size_t next = 0;
    unsigned bytesRead = 0;
    bool ended = false;
    bool primed = false;
    double phase = 0.0;
    float previous[2] = {};
    float current[2] = {};
};

Instance* Core::findInstance(const Handle& handle)
{
    // Without a project the slots may still exist but describe nothing. An orphan is hidden as
    // well: it belongs to the mixer until its voices end.
    if (!projectLoaded || handle.index >= instances.size())
        return nullptr;
    Instance& instance = instances[handle.index];
    return instance.inUse && !instance.orphan && instance.generation == handle.generation ? &instance : nullptr;
}

SoundSlot* Core::findSound(const Handle& handle)
{
    if (handle.index >= sounds.size())
        return nullptr;
    SoundSlot& slot = sounds[handle.index];
    return slot.inUse && slot.generation == handle.generation ? &slot : nullptr;
}

// ---- Event instances and their gains ----

void Core::layerGains(const Instance& instance, int layer, float& left, float& right) const
{
    const Platform::SoundEventInfo& event = describe(instance);
    const Platform::SoundLayerInfo& info = event.layers[layer];
    // Maps a parameter's value to 0 at its minimum and 1 at its maximum: a value of 30 in a range
    // from 20 to 60 gives 0.25.
    auto position = [&](int parameter) {
        const Platform::SoundParameterInfo& range = event.parameters[parameter];
        return (instance.values[parameter] - range.minimum) / (range.maximum - range.minimum);
    };
    // The volumes and the followed parameters multiply, so one factor of zero silences the layer.
    float gain = event.volume * instance.volume * info.volume;
    for (const Platform::SoundFollowInfo& follow : info.follows) {
        const float p = position(follow.parameter);
        gain *= follow.inverted ? 1.0f - p : p;
    }
    left = gain;
    right = gain;
    if (event.panParameter >= 0) {
        // Both sides keep full gain at the centre and only the far side drops: a pan of 0.5 gives
        // 1 and 1, 0.75 gives 0.5 on the left and 1 on the right, and 1 silences the left.
        const float pan = position(event.panParameter);
        left *= std::min(1.0f, 2.0f * (1.0f - pan));
        right *= std::min(1.0f, 2.0f * pan);
    }
}

// Must follow a change of volume or parameter values, since the mixer holds its own copy of the
// gains. References to voices that ended or changed hands are passed over.
void Core::refreshGains(Instance& instance)
{
    for (const Instance::VoiceRef& ref : instance.voices) {
        if (mixer->isActive(ref.voice) && mixer->getGeneration(ref.voice) == ref.generation) {
            float left = 0.0f;
            float right = 0.0f;
            layerGains(instance, ref.layer, left, right);
            mixer->setGains(ref.voice, left, right);
        }
    }
}

bool Core::hasVoices(const Instance& instance) const
{
    for (const Instance::VoiceRef& ref : instance.voices) {
        if (mixer->isActive(ref.voice) && mixer->getGeneration(ref.voice) == ref.generation)
            return true;
    }
    return false;
}

// Starts the event from its beginning, one voice per layer with a loaded sample. Parameter values
// are left as they stand, so they can be set before the start.
RESULT Core::startInstance(Instance& instance)
{
    // Cuts the earlier run first, which also frees its voices for this one.
    stopInstance(instance, true);
    const Platform::SoundEventInfo& event = describe(instance);
    instance.voices.clear();
    // Tells two silent outcomes apart: with no loaded sample the start still succeeds, while
    // samples that found no voice at all give kErrNoFreeChannel. Getting some of the voices is
    // enough to play.
    bool wanted = false;
    for (size_t layer = 0; layer < event.layers.size(); ++layer) {
        // A layer whose sample did not load stays silent.
        const std::shared_ptr<const Platform::MixSample>& sample = samples[event.layers[layer].sample];
        if (!sample)
            continue;
        wanted = true;
        const int voice = takeVoice(instance);
        if (voice < 0)
            continue;
        float left = 0.0f;
        float right = 0.0f;
        layerGains(instance, static_cast<int>(layer), left, right);
        mixer->startSample(voice, sample, event.layers[layer].loop, left, right);
        voiceSounds[voice] = makeHandle<Sound>(sampleSounds[event.layers[layer].sample],
                                               sounds[sampleSounds[event.layers[layer].sample]].generation);
        // The generation is read after startSample, so the reference names this playback and not
        // the one before it on the same voice.
        instance.voices.push_back({voice, mixer->getGeneration(voice), static_cast<int>(layer)});
        voiceOwners[voice] = static_cast<int>(&instance - instances.data());
        voiceStarts[voice] = ++startCount;
    }
    instance.playing = !instance.voices.empty();
    if (!instance.playing && wanted)
        return kErrNoFreeChannel;
    return kOk;
}

// A free voice, or else the voice that has played longest for another event of the same group: a new
// effect takes over from the oldest one. The event that loses its last voice stops and hears of it
// through its callback (kEventCallbackStolen). -1 when nothing can be taken.
int Core::takeVoice(const Instance& instance)
{
    const int free = mixer->findFreeVoice();
    if (free >= 0)
        return free;
    int oldest = -1;
    for (int voice = 0; voice < mixer->getVoiceCount(); ++voice) {
        const int owner = voiceOwners[voice];
        // Skips voices without an event, which includes those started by playSound, and this
        // event's own voices, so that a later layer does not push out an earlier one.
        if (owner < 0 || &instances[owner] == &instance || instances[owner].group != instance.group)
            continue;
        if (oldest < 0 || voiceStarts[voice] < voiceStarts[oldest])
            oldest = voice;
    }
    if (oldest < 0)
        return -1;
    Instance& victim = instances[voiceOwners[oldest]];
    mixer->stop(oldest);
    voiceOwners[oldest] = -1;
    // An event with other voices left plays on without this one; its outdated reference is ignored
    // because the voice is no longer active under that generation.
    if (!hasVoices(victim)) {
        victim.playing = false;
        victim.voices.clear();
        if (victim.orphan)
            freeInstance(victim);
        else if (victim.callback != nullptr)
            pending.push_back({static_cast<uint32_t>(&victim - instances.data()), victim.generation, kEventCallbackStolen});
    }
    return oldest;
}

// Immediate stopping empties the voice list at once and raises no callback. A fade leaves the
// event playing until collectFinished finds its voices gone, which then queues the finished
// callback.
void Core::stopInstance(Instance& instance, bool immediate)
{
    // At 48000 Hz this is 0.03 * 48000 = 1440 frames.
    const int fadeFrames = static_cast<int>(kStopFadeSeconds * rate);
    for (const Instance::VoiceRef& ref : instance.voices) {
        // The voice may meanwhile play something else, which must not be stopped on behalf of this
        // event.
        if (mixer->getGeneration(ref.voice) != ref.generation)
            continue;
        if (immediate)
            mixer->stop(ref.voice);
        else
            mixer->fadeOut(ref.voice, fadeFrames);
    }
    if (immediate) {
        instance.voices.clear();
        instance.playing = false;
    }
}

// Makes the slot available to getEvent. The generation is not raised here: release and
// releaseProject do that themselves, and an orphan had it raised when it was released.
void Core::freeInstance(Instance& instance)
{
    instance.inUse = false;
    instance.orphan = false;
    instance.playing = false;
    instance.voices.clear();
    instance.callback = nullptr;
    instance.userData = nullptr;
}

// ---- The mixer's turn ----

void Core::advanceKeyOffs(size_t frameCount)
{
    // The ramp follows output time, not calls: 480 frames at 48000 Hz are 0.01 s, so a speed of 2
    // moves the value by 0.02.
    const float seconds = static_cast<float>(frameCount) / static_cast<float>(rate);
    for (Instance& instance : instances) {
        if (!instance.inUse)
            continue;
        bool changed = false;
        const Platform::SoundEventInfo& event = describe(instance);
        for (size_t p = 0; p < instance.values.size(); ++p) {
            if (!instance.keyingOff[p])
                continue;
            const Platform::SoundParameterInfo& range = event.parameters[p];
            instance.values[p] = std::min(range.maximum, instance.values[p] + range.keyOffSpeed * seconds);
            // The ramp ends once the clamped value has reached the maximum exactly.
            instance.keyingOff[p] = instance.values[p] < range.maximum;
            changed = true;
        }
        if (changed)
            refreshGains(instance);
    }
}

// Finds events whose voices have ended since the last piece. An orphan's slot becomes free here;
// for others the finished callback is queued if one is set.
void Core::collectFinished()
{
    for (size_t i = 0; i < instances.size(); ++i) {
        Instance& instance = instances[i];
        if (!instance.inUse || !instance.playing || hasVoices(instance))
            continue;
        instance.playing = false;
        instance.voices.clear();
        if (instance.orphan)
            freeInstance(instance);
        else if (instance.callback != nullptr)
            pending.push_back({static_cast<uint32_t>(i), instance.generation, kEventCallbackFinished});
    }
}

// Produces one piece of stereo output, on SDL's audio thread or from mixOutput. The lock is held
// throughout, so a call from another thread waits until the piece is mixed.
void Core::render(float* out, size_t frameCount)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    const Clock::time_point start = Clock::now();
    streamSeconds = 0.0;
    // Moved before mixing, so this piece already plays with the new gains.
    if (projectLoaded)
        advanceKeyOffs(frameCount);
    mixer->mix(out, frameCount);
    // Checked after mixing, so a voice that ended within this piece is noticed at once.
    if (projectLoaded)
        collectFinished();
    const double span = static_cast<double>(frameCount) / rate;
    const double spent = std::chrono::duration<double>(Clock::now() - start).count();
    // Time spent as a share of the time the piece plays: 1024 frames at 48000 Hz last about 21.3
    // ms, so 2.13 ms spent outside the stream callbacks gives about 10 percent.
    dspUsage = static_cast<float>(100.0 * std::max(0.0, spent - streamSeconds) / span);
    streamUsage = static_cast<float>(100.0 * streamSeconds / span);
}

// ---- Project and groups ----

void Core::releaseProject()
{
    for (Instance& instance : instances) {
        if (instance.inUse)
            stopInstance(instance, true);
        // Raised for free slots too, so that no event handle from this project matches when a
        // later project reuses the slots.
        ++instance.generation;
        freeInstance(instance);
    }
    for (size_t i = 0; i < sounds.size(); ++i) {
        // Frees the sounds made from samples and stops voices still playing them. Fed streams do
        // not belong to the project and stay.
        if (sounds[i].inUse && sounds[i].sample >= 0)
            freeSound(static_cast<uint32_t>(i));
    }
    pending.clear();
    project = Platform::SoundProjectInfo();
    groupLoaded.clear();
    samples.clear();
    sampleSounds.clear();
    projectLoaded = false;
    ++projectGeneration;
}

RESULT Core::loadSample(const std::string& name, std::shared_ptr<const Platform::MixSample>& sample) const
{
    // Read here rather than through SDL: a sample loads on the loading thread, where an error SDL
    // records (a missing file) would keep its message buffer past the thread's end.
    const std::string path = directory + name;
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        report("no sample file " + path);
        return kErrFileNotFound;
    }
    const std::streamoff size = file.tellg();
    if (size > static_cast<std::streamoff>(Platform::kMaxSampleFileBytes)) {
        report("sample " + path + " is larger than 64 MiB");
        return kErrBadFile;
    }
    // tellg gives -1 on failure; the clamp keeps that from becoming a huge allocation, and the
    // size check below then refuses the file.
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max<std::streamoff>(size, 0)));
    file.seekg(0);
    const bool read = size >= 0 && file.read(reinterpret_cast<char*>(bytes.data()), size).good();
    std::string error = "cannot be read";
    // Samples are converted to the output rate here, which is why the rate has to be final before
    // a group loads.
    if (!read || !Platform::decodeWavSample(bytes.data(), bytes.size(), name, rate, maxInputChannels, sample, error)) {
        report("sample " + path + ": " + error);
        return kErrBadFile;
    }
    return kOk;
}

// Loads the samples of a group that are not there yet, so samples shared with a loaded group are
// not read twice. The first error is returned, but the remaining files are still tried.
RESULT Core::loadGroup(uint32_t group)
{
    // The names to read are taken under the lock; the files are read without it, so the mixer and
    // the main thread go on while a group loads.
    std::vector<int> wanted;
    uint32_t generation = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        if (!projectLoaded || group >= project.groups.size())
            return kErrInvalidHandle;
        for (int sample : project.groups[group].samples) {
            if (!samples[sample])
                wanted.push_back(sample);
        }
        generation = projectGeneration;
    }
    std::vector<std::shared_ptr<const Platform::MixSample>> loaded(wanted.size());
    RESULT result = kOk;
    for (size_t i = 0; i < wanted.size(); ++i) {
        std::string name;
        {
            std::lock_guard<std::recursive_mutex> guard(lock);
            // Releasing the project during the load makes the sample indices meaningless, so the
            // load gives up.
            if (projectGeneration != generation)
                return kErrInvalidHandle;
            name = project.samples[wanted[i]];
        }
        const RESULT one = loadSample(name, loaded[i]);
        if (result == kOk)
            result = one;
    }
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (projectGeneration != generation)
        return kErrInvalidHandle;
    for (size_t i = 0; i < wanted.size(); ++i) {
        // Another load running at the same time may have supplied this sample already; the first
        // one stays, since voices and sound handles may use it.
        if (loaded[i] && !samples[wanted[i]]) {
            samples[wanted[i]] = loaded[i];
            sampleSounds[wanted[i]] = addSound(wanted[i], nullptr, loaded[i]->name);
        }
    }
    // Set even when some samples failed: the group's events become available and the missing
    // layers stay silent. Loading the group again retries those samples, as they are still empty.
    groupLoaded[group] = true;
    return result;
}

// Takes the first free slot or adds one, and owns the stream from here on. The slot's generation
// is left alone because freeSound raised it when the slot was given up.
uint32_t Core::addSound(int sample, std::unique_ptr<StreamFeed> stream, std::string name)
{
    size_t slot = 0;
    while (slot < sounds.size() && sounds[slot].inUse)
        ++slot;
    if (slot == sounds.size())
        sounds.emplace_back();
    SoundSlot& entry = sounds[slot];
    entry.inUse = true;
    entry.sample = sample;
    entry.stream = std::move(stream);
    entry.name = std::move(name);
    return static_cast<uint32_t>(slot);
}

void Core::freeSound(uint32_t index)
{
    SoundSlot& slot = sounds[index];
    // The voices must stop before the stream is destroyed, because the mixer reads it through a
    // plain pointer.
    for (int voice = 0; voice < mixer->getVoiceCount(); ++voice) {
        if (voiceSounds[voice].index == index && voiceSounds[voice].generation == slot.generation) {
            mixer->stop(voice);
            voiceSounds[voice] = Sound();
        }
    }
    slot.inUse = false;
    slot.stream.reset();
    slot.sample = -1;
    slot.name.clear();
    // Handles to the sound that was here stop resolving.
    ++slot.generation;
}

} // namespace detail

// ---- The handle classes' calls ----

namespace {

using detail::Core;
using Guard = std::lock_guard<std::recursive_mutex>;

// The core of a handle, kept alive and locked for one call; null when the system is gone.
struct Locked
{
    explicit Locked(const std::weak_ptr<Core>& weak) : core(weak.lock())
    {
        if (core)
            core->lock.lock();
    }
    ~Locked()
    {
        // Unlocks before the shared pointer member is destroyed, so the mutex still exists even if
        // this was the last reference to the core.
        if (core)
            core->lock.unlock();
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    std::shared_ptr<Core> core;
};

} // namespace

Handle::Handle(std::weak_ptr<detail::Core> core, uint32_t index, uint32_t generation)
    : core(std::move(core)), index(index), generation(generation)
{
}

bool Handle::operator==(const Handle& other) const
{
    // Compares which core the weak references belong to without locking them, so handles can still
    // be compared after the system is gone.
    return !core.owner_before(other.core) && !other.core.owner_before(core) && index == other.index &&
           generation == other.generation;
}

EventParameter::EventParameter(std::weak_ptr<detail::Core> core, uint32_t index, uint32_t generation, int parameter)
    : Handle(std::move(core), index, generation), parameter(parameter)
{
}

// Locks the core for the rest of the calling method and finds the handle's instance, or returns
// kErrInvalidHandle from that method. A parameter handle carries its event's index and generation,
// so it fails together with the event.
#define PIMLOX_SOUND_INSTANCE(handle)                                                                                 \
    Locked locked(core);                                                                                              \
    detail::Instance* instance = locked.core ? locked.core->findInstance(handle) : nullptr;                          \
    if (instance == nullptr)                                                                                          \
        return kErrInvalidHandle;

RESULT EventParameter::getValue(float* value) const
{
    PIMLOX_SOUND_INSTANCE(*this)
    if (value == nullptr)
        return kErrInvalidArgument;
    *value = instance->values[parameter];
    return kOk;
}

RESULT EventParameter::setValue(float value)
{
    PIMLOX_SOUND_INSTANCE(*this)
    if (!std::isfinite(value))
        return kErrInvalidArgument;
    const Platform::SoundParameterInfo& range = locked.core->describe(*instance).parameters[parameter];
    // Values outside the range are clamped, not refused. Keeping them inside holds the positions
    // computed in layerGains between 0 and 1.
    instance->values[parameter] = std::clamp(value, range.minimum, range.maximum);
    locked.core->refreshGains(*instance);
    return kOk;
}

RESULT EventParameter::getRange(float* minimum, float* maximum) const
{
    PIMLOX_SOUND_INSTANCE(*this)
    const Platform::SoundParameterInfo& range = locked.core->describe(*instance).parameters[parameter];
    if (minimum != nullptr)
        *minimum = range.minimum;
    if (maximum != nullptr)
        *maximum = range.maximum;
    return kOk;
}

RESULT EventParameter::getInfo(int* parameterIndex, const char** name) const
{
    PIMLOX_SOUND_INSTANCE(*this)
    if (parameterIndex != nullptr)
        *parameterIndex = parameter;
    if (name != nullptr)
        *name = locked.core->describe(*instance).parameters[parameter].name.c_str();
    return kOk;
}

RESULT EventParameter::keyOff()
{
    PIMLOX_SOUND_INSTANCE(*this)
    const Platform::SoundParameterInfo& range = locked.core->describe(*instance).parameters[parameter];
    // Without a speed the parameter jumps to its maximum at once; otherwise it is only marked, and
    // advanceKeyOffs moves it as output is rendered.
    if (range.keyOffSpeed <= 0.0f) {
        instance->values[parameter] = range.maximum;
        locked.core->refreshGains(*instance);
    } else {
        instance->keyingOff[parameter] = instance->values[parameter] < range.maximum;
    }
    return kOk;
}

RESULT Event::start()
{
    PIMLOX_SOUND_INSTANCE(*this)
    return locked.core->startInstance(*instance);
}

RESULT Event::stop(bool immediate)
{
    PIMLOX_SOUND_INSTANCE(*this)
    locked.core->stopInstance(*instance, immediate);
    return kOk;
}

// Gives the event back to its group. A playing event sounds on as an orphan, and its slot is freed
// when its voices end or are taken; a silent one is freed at once.
RESULT Event::release(bool, bool)
{
    PIMLOX_SOUND_INSTANCE(*this)
    ++instance->generation;
    if (instance->playing && locked.core->hasVoices(*instance))
        instance->orphan = true;
    else
        locked.core->freeInstance(*instance);
    return kOk;
}

RESULT Event::setVolume(float volume)
{
    PIMLOX_SOUND_INSTANCE(*this)
    if (!std::isfinite(volume) || volume < 0.0f)
        return kErrInvalidArgument;
    instance->volume = volume;
    locked.core->refreshGains(*instance);
    return kOk;
}

// Ready is reported for each valid handle, since getEvent refuses groups that are not loaded. An
// event that is fading out still counts as playing.
RESULT Event::getState(unsigned* state) const
{
    PIMLOX_SOUND_INSTANCE(*this)
    if (state == nullptr)
        return kErrInvalidArgument;
    *state = kEventStateReady | (instance->playing ? kEventStatePlaying : 0u);
    return kOk;
}

RESULT Event::getInfo(int* eventIndex, const char** name, EventInfo* info) const
{
    PIMLOX_SOUND_INSTANCE(*this)
    const Platform::SoundEventInfo& event = locked.core->describe(*instance);
    if (eventIndex != nullptr)
        *eventIndex = instance->event;
    // The name points into the project's data and is valid until the project is released.
    if (name != nullptr)
        *name = event.name.c_str();
    if (info != nullptr) {
        info->parameterCount = static_cast<int>(event.parameters.size());
        info->layerCount = static_cast<int>(event.layers.size());
    }
    return kOk;
}

RESULT Event::getParameter(const char* name, EventParameter* parameter) const
{
    PIMLOX_SOUND_INSTANCE(*this)
    if (name == nullptr || parameter == nullptr)
        return kErrInvalidArgument;
    const Platform::SoundEventInfo& event = locked.core->describe(*instance);
    // Looks names up by comparing them in turn; a caller that sets a parameter often can keep the
    // handle, which stays usable as long as the event.
    for (size_t i = 0; i < event.parameters.size(); ++i) {
        if (event.parameters[i].name == name) {
            *parameter = locked.core->makeParameter(*this, static_cast<int>(i));
            return kOk;
        }
    }
    return kErrNotFound;
}

RESULT Event::getParameterByIndex(int parameterIndex, EventParameter* parameter) const
{
    PIMLOX_SOUND_INSTANCE(*this)
    if (parameter == nullptr)
        return kErrInvalidArgument;
    if (parameterIndex < 0 || static_cast<size_t>(parameterIndex) >= instance->values.size())
        return kErrNotFound;
    *parameter = locked.core->makeParameter(*this, parameterIndex);
    return kOk;
}

RESULT Event::getNumParameters(int* count) const
{
    PIMLOX_SOUND_INSTANCE(*this)
    if (count == nullptr)
        return kErrInvalidArgument;
    *count = static_cast<int>(instance->values.size());
    return kOk;
}

RESULT Event::setCallback(EventCallback callback, void* userData)
{
    PIMLOX_SOUND_INSTANCE(*this)
    instance->callback = callback;
    instance->userData = userData;
    return kOk;
}

#undef PIMLOX_SOUND_INSTANCE

// Locks the core for the rest of the calling method and returns kErrInvalidHandle from it unless
// the project of this handle is still the loaded one.
#define PIMLOX_SOUND_PROJECT(handle)                                                                                  \
    Locked locked(core);                                                                                              \
    if (!locked.core || !locked.core->projectLoaded || (handle).generation != locked.core->projectGeneration)        \
        return kErrInvalidHandle;

RESULT EventGroup::loadEventData(int, unsigned)
{
    // Holds the core through the load. The check below has its own scope so that its lock is
    // released before loadGroup runs; with it still held, the mixer would wait for the files.
    std::shared_ptr<Core> owner = core.lock();
    {
        PIMLOX_SOUND_PROJECT(*this)
    }
    return owner->loadGroup(index);
}

// Hands out a new instance of the named event with its parameters at their initial values. It
// occupies its slot until it is released, whether it is started or not.
RESULT EventGroup::getEvent(const char* name, unsigned, Event* event)
{
    PIMLOX_SOUND_PROJECT(*this)
    Core& c = *locked.core;
    if (name == nullptr || event == nullptr || index >= c.project.groups.size())
        return kErrInvalidArgument;
    const Platform::SoundGroupInfo& group = c.project.groups[index];
    size_t found = 0;
    while (found < group.events.size() && group.events[found].name != name)
        ++found;
    if (found == group.events.size())
        return kErrNotFound;
    if (!c.groupLoaded[index])
        return kErrNotReady;
    size_t slot = 0;
    while (slot < c.instances.size() && c.instances[slot].inUse)
        ++slot;
    // Reached when 1024 slots exist and none is free, because slot then equals the size of the
    // list.
    if (slot == kMaxInstances)
        return kErrTooManyInstances;
    // Growing may move the instances, so references to them must not be kept across this; handles
    // and voice owners use indices.
    if (slot == c.instances.size())
        c.instances.emplace_back();
    detail::Instance& instance = c.instances[slot];
    instance.inUse = true;
    instance.group = static_cast<int>(index);
    instance.event = static_cast<int>(found);
    instance.volume = 1.0f;
    instance.values.clear();
    for (const Platform::SoundParameterInfo& parameter : group.events[found].parameters)
        instance.values.push_back(parameter.initial);
    instance.keyingOff.assign(instance.values.size(), false);
    *event = c.makeHandle<Event>(static_cast<uint32_t>(slot), instance.generation);
    return kOk;
}

// A category here is a group of the project. Released events that are still sounding are counted
// as well.
RESULT EventCategory::getPlayingCount(int* count) const
{
    PIMLOX_SOUND_PROJECT(*this)
    if (count == nullptr)
        return kErrInvalidArgument;
    *count = 0;
    for (const detail::Instance& instance : locked.core->instances)
        *count += instance.inUse && instance.playing && instance.group == static_cast<int>(index);
    return kOk;
}

RESULT EventCategory::stopAllEvents()
{
    PIMLOX_SOUND_PROJECT(*this)
    for (detail::Instance& instance : locked.core->instances) {
        // These events fade out instead of being cut, so they still count as playing until the
        // fade has been rendered.
        if (instance.inUse && instance.playing && instance.group == static_cast<int>(index))
            locked.core->stopInstance(instance, false);
    }
    return kOk;
}

RESULT EventProject::getGroup(const char* name, bool, EventGroup* group) const
{
    PIMLOX_SOUND_PROJECT(*this)
    if (name == nullptr || group == nullptr)
        return kErrInvalidArgument;
    const std::vector<Platform::SoundGroupInfo>& groups = locked.core->project.groups;
    for (size_t i = 0; i < groups.size(); ++i) {
        if (groups[i].name == name) {
            *group = locked.core->makeHandle<EventGroup>(static_cast<uint32_t>(i), generation);
            return kOk;
        }
    }
    return kErrNotFound;
}

// Stops the project's events and drops its samples, after which load accepts another project.
RESULT EventProject::release()
{
    PIMLOX_SOUND_PROJECT(*this)
    locked.core->releaseProject();
    return kOk;
}

#undef PIMLOX_SOUND_PROJECT

// Locks the core for the rest of the calling method and finds the handle's sound slot, or returns
// kErrInvalidHandle from that method.
#define PIMLOX_SOUND_SLOT(handle)                                                                                     \
    Locked locked(core);                                                                                              \
    detail::SoundSlot* slot = locked.core ? locked.core->findSound(handle) : nullptr;                                \
    if (slot == nullptr)                                                                                              \
        return kErrInvalidHandle;

RESULT Sound::getName(char* buffer, int size) const
{
    PIMLOX_SOUND_SLOT(*this)
    if (buffer == nullptr || size <= 0)
        return kErrInvalidArgument;
    // A name that does not fit is cut and still terminated: with a size of 5, "explosion" becomes
    // "expl".
    const size_t count = std::min(slot->name.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, slot->name.data(), count);
    buffer[count] = '\0';
    return kOk;
}

RESULT Sound::getUserData(void** userData) const
{
    PIMLOX_SOUND_SLOT(*this)
    if (userData == nullptr)
        return kErrInvalidArgument;
    *userData = slot->stream ? slot->stream->getUserData() : nullptr;
    return kOk;
}

RESULT Sound::release()
{
    // Streams can be released by the caller; a sample's sound belongs to the project and goes with
    // it.
    PIMLOX_SOUND_SLOT(*this)
    if (!slot->stream)
        return kErrInvalidArgument;
    locked.core->freeSound(index);
    return kOk;
}

#undef PIMLOX_SOUND_SLOT

// Checks the channel's index but not its generation, so it gives the sound last started on that
// voice, whoever started it.
RESULT Channel::getCurrentSound(Sound* sound) const
{
    Locked locked(core);
    if (!locked.core || !locked.core->mixer || index >= static_cast<uint32_t>(locked.core->mixer->getVoiceCount()))
        return kErrInvalidHandle;
    if (sound == nullptr)
        return kErrInvalidArgument;
    *sound = locked.core->voiceSounds[index];
    return kOk;
}

// False once the voice has been given to another sound, even though the voice itself is active.
RESULT Channel::isPlaying(bool* playing) const
{
    Locked locked(core);
    if (!locked.core || !locked.core->mixer || index >= static_cast<uint32_t>(locked.core->mixer->getVoiceCount()))
        return kErrInvalidHandle;
    if (playing == nullptr)
        return kErrInvalidArgument;
    *playing = locked.core->mixer->isActive(static_cast<int>(index)) &&
               locked.core->mixer->getGeneration(static_cast<int>(index)) == generation;
    return kOk;
}

// ---- The low-level system ----

namespace {

// Fills SDL's buffer, whose length is in bytes. Float output is rendered straight into it; 16-bit
// output goes through renderBuffer and is scaled, so that 0.5 becomes 16384.
void SDLCALL audioCallback(void* userData, Uint8* stream, int length)
{
    Core& core = *static_cast<Core*>(userData);
    if (core.format == kFormatPcmFloat) {
        core.render(reinterpret_cast<float*>(stream), static_cast<size_t>(length) / (2 * sizeof(float)));
        return;
    }
    const size_t frames = static_cast<size_t>(length) / (2 * sizeof(int16_t));
    core.renderBuffer.resize(frames * 2);
    core.render(core.renderBuffer.data(), frames);
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    for (size_t i = 0; i < frames * 2; ++i)
        out[i] = static_cast<int16_t>(std::lround(core.renderBuffer[i] * 32767.0f));
}

} // namespace

RESULT System::getSoftwareFormat(int* rate, int* format, int* outputChannels, int* maxInputChannels,
                                 int* resampler, int* bits) const
{
    Guard guard(core.lock);
    if (rate != nullptr)
        *rate = core.rate;
    if (format != nullptr)
        *format = core.format;
    if (outputChannels != nullptr)
        *outputChannels = 2;
    if (maxInputChannels != nullptr)
        *maxInputChannels = core.maxInputChannels;
    if (resampler != nullptr)
        *resampler = core.resampler;
    if (bits != nullptr)
        *bits = core.format == kFormatPcm16 ? 16 : 32;
    return kOk;
}

RESULT System::setSoftwareFormat(int rate, int format, int outputChannels, int maxInputChannels, int resampler)
{
    Guard guard(core.lock);
    // The device, the mixer and the sample conversion depend on these values, so they are fixed
    // once init has succeeded.
    if (core.initialised)
        return kErrNotReady;
    if (rate < 8000 || rate > 192000 || (format != kFormatPcm16 && format != kFormatPcmFloat) ||
        (outputChannels != 0 && outputChannels != 2) || maxInputChannels < 1 || maxInputChannels > 32)
        return kErrInvalidArgument;
    core.rate = rate;
    core.format = format;
    core.maxInputChannels = maxInputChannels;
    core.resampler = resampler;
    return kOk;
}

RESULT System::setStreamBufferSize(unsigned size, unsigned unit)
{
    Guard guard(core.lock);
    // Four bytes are one 16-bit stereo frame, the least a refill can use.
    if (unit != kTimeUnitRawBytes || size < 4 || size > (1u << 24))
        return kErrInvalidArgument;
    core.streamBufferBytes = size;
    return kOk;
}

// Registers a stream that the program feeds through its read callback; nothing is read before it
// plays. The info is copied into the feed, so the caller's structure need not outlive the call.
RESULT System::createStream(const char* name, unsigned mode, const CreateSoundInfo* info, Sound* sound)
{
    Guard guard(core.lock);
    // init may change the output rate to suit the device, and the feed derives its step from that
    // rate.
    if (!core.initialised)
        return kErrNotReady;
    if (info == nullptr || sound == nullptr || info->size != static_cast<int>(sizeof(CreateSoundInfo)) ||
        (mode & kModeOpenUser) == 0 || info->readCallback == nullptr || info->format != kFormatPcm16 ||
        info->channelCount < 1 || info->channelCount > 2 || info->frequency < 1000 || info->frequency > 192000 ||
        info->decodeBufferSize < 4 || info->decodeBufferSize > (1u << 20))
        return kErrInvalidArgument;
    size_t streams = 0;
    for (const detail::SoundSlot& slot : core.sounds)
        streams += slot.inUse && slot.stream != nullptr;
    if (streams >= kMaxStreams)
        return kErrTooManyInstances;
    auto feed = std::make_unique<detail::StreamFeed>(core, *info, (mode & kModeLoopNormal) != 0);
    const uint32_t slot = core.addSound(-1, std::move(feed), name != nullptr ? name : "");
    *sound = core.makeHandle<Sound>(slot, core.sounds[slot].generation);
    return kOk;
}

RESULT System::playSound(int channelIndex, Sound sound, bool paused, Channel* channel)
{
    Guard guard(core.lock);
    if (!core.initialised)
        return kErrNotReady;
    detail::SoundSlot* slot = core.findSound(sound);
    if (slot == nullptr)
        return kErrInvalidHandle;
    // Starting paused is not supported and is refused. An index of -1 asks for a free voice.
    if (paused || channelIndex < -1 || channelIndex >= core.mixer->getVoiceCount())
        return kErrInvalidArgument;
    // A named channel is used even if it is busy. Without one the call fails when no voice is
    // free; it does not take a voice from an event.
    const int voice = channelIndex >= 0 ? channelIndex : core.mixer->findFreeVoice();
    if (voice < 0)
        return kErrNoFreeChannel;
    if (slot->stream) {
        // A stream plays on one channel at a time: starting it again takes it from where it was.
        for (int other = 0; other < core.mixer->getVoiceCount(); ++other) {
            if (core.mixer->getFeed(other) == slot->stream.get())
                core.mixer->stop(other);
        }
        slot->stream->restart(sound);
        core.mixer->startFeed(voice, slot->stream.get(), 1.0f, 1.0f);
    } else {
        core.mixer->startSample(voice, core.samples[slot->sample], false, 1.0f, 1.0f);
    }
    core.voiceSounds[voice] = sound;
    // Marks the voice as belonging to no event, which keeps takeVoice from taking it for a new
    // one.
    core.voiceOwners[voice] = -1;
    if (channel != nullptr)
        *channel = core.makeHandle<Channel>(static_cast<uint32_t>(voice), core.mixer->getGeneration(voice));
    return kOk;
}

RESULT System::getCPUUsage(float* dsp, float* stream, float* geometry, float* update, float* total) const
{
    Guard guard(core.lock);
    if (dsp != nullptr)
        *dsp = core.dspUsage;
    if (stream != nullptr)
        *stream = core.streamUsage;
    if (geometry != nullptr)
        *geometry = 0.0f;
    if (update != nullptr)
        *update = 0.0f;
    if (total != nullptr)
        *total = core.dspUsage + core.streamUsage;
    return kOk;
}

RESULT System::getChannelsPlaying(int* count) const
{
    Guard guard(core.lock);
    if (count == nullptr)
        return kErrInvalidArgument;
    *count = core.mixer ? core.mixer->countActiveVoices() : 0;
    return kOk;
}

// The handle stands for what the voice plays at this moment; its isPlaying turns false when
// another sound takes the voice.
RESULT System::getChannel(int channelIndex, Channel* channel) const
{
    Guard guard(core.lock);
    if (!core.mixer || channelIndex < 0 || channelIndex >= core.mixer->getVoiceCount() || channel == nullptr)
        return kErrInvalidArgument;
    *channel = core.makeHandle<Channel>(static_cast<uint32_t>(channelIndex), core.mixer->getGeneration(channelIndex));
    return kOk;
}

RESULT System::mixOutput(float* frames, int frameCount)
{
    Guard guard(core.lock);
    // Rendering by hand needs kInitManualMix, since otherwise the audio callback is already
    // drawing output from the same mixer.
    if (!core.initialised || !core.manualMix)
        return kErrNotReady;
    if (frames == nullptr || frameCount < 0)
        return kErrInvalidArgument;
    core.render(frames, static_cast<size_t>(frameCount));
    return kOk;
}

// ---- The event system ----

EventSystem::EventSystem() : core(std::make_shared<Core>()), system(*core)
{
    // Cannot happen inside Core's own constructor, because the shared pointer exists only once
    // make_shared has returned.
    core->self = core;
}

EventSystem::~EventSystem() = default;

// The system is allocated here and must be given back through its release method, which deletes
// it.
RESULT FMOD_EventSystem_Create(EventSystem** system)
{
    if (system == nullptr)
        return kErrInvalidArgument;
    *system = new EventSystem();
    return kOk;
}

RESULT FMOD_Debug_SetLevel(unsigned level)
{
    debugLevel.store(level);
    return kOk;
}

RESULT FMOD_Debug_SetCallback(ReportCallback callback)
{
    reportCallback.store(callback);
    return kOk;
}

// Opens the audio device and builds the mixer with one voice per channel. A failure leaves the
// core uninitialised and SDL's audio subsystem given back, so the call can be tried again.
RESULT EventSystem::init(int maxChannels, unsigned initFlags, void*, unsigned)
{
    // SDL's calls run outside the core's lock: SDL holds its device lock while it runs the mixer,
    // which takes the core's lock, so taking them the other way round could deadlock.
    SDL_AudioSpec wanted;
    SDL_zero(wanted);
    {
        Guard guard(core->lock);
        if (core->initialised || core->audioStarted)
            return kErrNotReady;
        if (maxChannels < 1 || maxChannels > 256)
            return kErrInvalidArgument;
        wanted.freq = core->rate;
        wanted.format = core->format == kFormatPcm16 ? AUDIO_S16SYS : AUDIO_F32SYS;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        report(std::string("no audio output: ") + SDL_GetError());
        return kErrOutputFailed;
    }
    wanted.channels = 2;
    wanted.samples = 1024;
    wanted.callback = audioCallback;
    wanted.userdata = core.get();
    SDL_AudioSpec obtained;
    // SDL converts to what the hardware takes; only the rate follows the device, so samples are
    // converted once, at load, to the rate it plays at. The device starts paused: the callback does
    // not run before it is unpaused below.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0) {
        report(std::string("the audio device does not open: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return kErrOutputFailed;
    }
    bool manualMix = false;
    {
        Guard guard(core->lock);
        core->audioStarted = true;
        core->device = device;
        // The device may run at another rate than was asked for; from here on the samples, fades
        // and streams use the real one.
        core->rate = obtained.freq;
        core->mixer = std::make_unique<Platform::Mixer>(maxChannels);
        core->voiceSounds.assign(static_cast<size_t>(maxChannels), Sound());
        core->voiceOwners.assign(static_cast<size_t>(maxChannels), -1);
        core->voiceStarts.assign(static_cast<size_t>(maxChannels), 0);
        core->manualMix = manualMix = (initFlags & kInitManualMix) != 0;
        core->initialised = true;
    }
    // Unpaused last, when the mixer and the voice tables exist. With manual mixing the device
    // stays paused and mixOutput does the rendering.
    if (!manualMix)
        SDL_PauseAudioDevice(device, 0);
    return kOk;
}

RESULT EventSystem::getSystemObject(System** out)
{
    if (out == nullptr)
        return kErrInvalidArgument;
    *out = &system;
    return kOk;
}

// Reads the project's description; the samples are left to loadEventData. One project can be
// loaded at a time.
RESULT EventSystem::load(const char* path, void*, EventProject* project)
{
    Guard guard(core->lock);
    if (!core->initialised)
        return kErrNotReady;
    if (path == nullptr || project == nullptr || core->projectLoaded)
        return kErrInvalidArgument;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        report(std::string("no sound project ") + path);
        return kErrFileNotFound;
    }
    std::string bytes;
    char buffer[65536];
    size_t count = 0;
    // Stops soon after the size passes kMaxProjectBytes, so a huge file does not fill the memory.
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0 && bytes.size() <= Platform::kMaxProjectBytes)
        bytes.append(buffer, count);
    std::fclose(file);
    std::string error;
    if (!Platform::readSoundProject(bytes, core->project, error)) {
        report(std::string("sound project ") + path + ": " + error);
        return kErrBadFile;
    }
    const std::string text(path);
    const size_t slash = text.find_last_of('/');
    // Sample names are relative to the project file: "sound/main" gives "sound/", and a path
    // without a slash gives an empty directory.
    core->directory = slash == std::string::npos ? "" : text.substr(0, slash + 1);
    core->groupLoaded.assign(core->project.groups.size(), false);
    core->samples.assign(core->project.samples.size(), nullptr);
    core->sampleSounds.assign(core->project.samples.size(), 0);
    core->projectLoaded = true;
    *project = core->makeHandle<EventProject>(0, core->projectGeneration);
    return kOk;
}

// Delivers the queued callbacks on the calling thread, so it has to be called regularly for
// programs to hear of finished or stolen events.
RESULT EventSystem::update()
{
    std::vector<detail::PendingCallback> due;
    {
        Guard guard(core->lock);
        if (!core->initialised)
            return kErrNotReady;
        // Taking the whole list at once means that callbacks raised during delivery wait for the
        // next update.
        due.swap(core->pending);
    }
    // Outside the lock's scope of this call, so a callback may release its event.
    for (const detail::PendingCallback& entry : due) {
        EventCallback callback = nullptr;
        void* userData = nullptr;
        Event event;
        {
            Guard guard(core->lock);
            if (entry.instance >= core->instances.size())
                continue;
            detail::Instance& instance = core->instances[entry.instance];
            // Checked again just before each delivery, because an earlier callback in this loop
            // may have released the event.
            if (!instance.inUse || instance.orphan || instance.generation != entry.generation)
                continue;
            callback = instance.callback;
            userData = instance.userData;
            event = core->makeHandle<Event>(entry.instance, entry.generation);
        }
        if (callback != nullptr)
            callback(event, entry.kind, nullptr, nullptr, userData);
    }
    return kOk;
}

RESULT EventSystem::getReverbPresetByIndex(int presetIndex, ReverbProperties* properties, const char** name) const
{
    Guard guard(core->lock);
    if (!core->projectLoaded || presetIndex < 0 || static_cast<size_t>(presetIndex) >= core->project.reverbs.size())
        return kErrNotFound;
    const Platform::SoundReverbInfo& preset = core->project.reverbs[presetIndex];
    if (properties != nullptr)
        *properties = ReverbProperties{preset.delay, preset.feedback, preset.wet};
    if (name != nullptr)
        *name = preset.name.c_str();
    return kOk;
}

RESULT EventSystem::setReverbProperties(const ReverbProperties& properties)
{
    Guard guard(core->lock);
    if (!core->initialised)
        return kErrNotReady;
    // The finiteness tests also refuse NaN, which would slip past the comparisons. Feedback stays
    // below 1 so that the echo dies away.
    if (!std::isfinite(properties.delay) || properties.delay < 0.0f || properties.delay > 2.0f ||
        !std::isfinite(properties.feedback) || properties.feedback < 0.0f || properties.feedback > 0.95f ||
        !std::isfinite(properties.wet) || properties.wet < 0.0f || properties.wet > 1.0f)
        return kErrInvalidArgument;
    // The delay becomes frames: 0.25 at 48000 Hz gives 12000.
    core->mixer->setEcho(static_cast<int>(properties.delay * core->rate), properties.feedback, properties.wet);
    return kOk;
}

RESULT EventSystem::getCategory(const char* name, EventCategory* category) const
{
    Guard guard(core->lock);
    if (!core->projectLoaded)
        return kErrNotReady;
    if (name == nullptr || category == nullptr)
        return kErrInvalidArgument;
    for (size_t i = 0; i < core->project.groups.size(); ++i) {
        if (core->project.groups[i].name == name) {
            *category = core->makeHandle<EventCategory>(static_cast<uint32_t>(i), core->projectGeneration);
            return kOk;
        }
    }
    return kErrNotFound;
}

RESULT EventSystem::release()
{
    // The device closes first: SDL_CloseAudioDevice waits for a running callback, after which
    // nothing touches the core from the mixer's side.
    if (core->device != 0)
        SDL_CloseAudioDevice(core->device);
    {
        Guard guard(core->lock);
        core->device = 0;
        // Must precede clearing the sounds, because releasing the project looks through the sound
        // slots and stops their voices.
        if (core->projectLoaded)
            core->releaseProject();
        core->sounds.clear();
        core->initialised = false;
    }
    if (core->audioStarted)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // The system pointer is invalid after this, as is the System object inside it. Handles that
    // remain find the core gone and return kErrInvalidHandle.
    delete this;
    return kOk;
}

} // namespace FMOD
