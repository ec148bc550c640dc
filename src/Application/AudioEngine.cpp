/*
 * Plays the game's sound through an FMOD event system. init creates the system and loads the sound
 * project, then loadGroups loads the music and effect groups, from which createSfxEvent and
 * getMusicEvent take their events. update drives the system and, with the console enabled,
 * refreshes the debug values. Voice streams bypass the events: FMOD pulls their samples from an
 * AudioStream through readStream. An output failure or an unloaded project sets the disabled flag,
 * on which playing calls return early.
 */
#include "Application/AudioEngine.h"

#include "Application/AudioStream.h"
#include "Application/FMODEvent.h"
#include "Application/SoundBank.h"
#include "Foundation/Constants.h"
#include "Foundation/ContentPaths.h"
#include "Foundation/Log.h"
#include "Foundation/RootDirectory.h"
#include "Foundation/Stats.h"
#include "Foundation/StatsEntry.h"
#include "Foundation/StringUtils.h"
#include "Foundation/Vector2.h"

namespace {

// Event modes of the two groups' event requests.
constexpr unsigned kSfxEventMode = 1;
constexpr unsigned kMusicEventMode = 0x10000;
// The event system's profiling flags.
constexpr unsigned kProfileInitFlags = 32;
constexpr unsigned kProfileEventInitFlags = 1024;
constexpr unsigned kStreamBufferBytes = 49152;
// The voice chat's stream: mono 16-bit at 11025 per second, read 8192 bytes at a time.
constexpr unsigned kStreamLength = 8192;
constexpr int kStreamFrequency = 11025;
constexpr unsigned kStreamDecodeBytes = 8192;
// Looping keeps the stream playing past its nominal 8192 bytes, which at 2 bytes a sample and
// 11025 samples a second last only about 0.37 seconds. The user mode makes FMOD ask a callback for
// samples instead of opening a file.
constexpr unsigned kStreamMode = FMOD::kModeLoopNormal | FMOD::kModeOpenUser;
constexpr int kMaxSoundNameLength = 128;

// A content path under the root directory as a file system path.
std::string toFilePath(const std::string& contentPath)
{
    std::string root = getRootDirectory();
    // A root given as a file URL loses its scheme: file:/data with the content path a/b becomes
    // /data/a/b. An empty root leaves the content path relative.
    if (root.rfind("file:", 0) == 0)
        root.erase(0, 5);
    if (!root.empty() && root.back() != '/')
        root += '/';
    return root + contentPath;
}

// FMOD calls this when it needs samples. The AudioStream comes from the user data that playStream
// put in the creation info; a missing stream or a failed fill is reported as a read error.
FMOD::RESULT readStream(FMOD::Sound sound, void* data, unsigned length)
{
    void* userData = nullptr;
    sound.getUserData(&userData);
    AudioStream* stream = static_cast<AudioStream*>(userData);
    return stream != nullptr && stream->fill(data, length) ? FMOD::kOk : FMOD::kErrReadFailed;
}

// Accepts a change of position without moving anything, so later reads simply carry on with what
// the AudioStream supplies.
FMOD::RESULT seekStream(FMOD::Sound, int, unsigned, unsigned)
{
    return FMOD::kOk;
}

} // namespace

AudioEngine::AudioEngine()
{
    for (std::string& text : channelTexts)
        text = "-";
    if (!DEBUGGING_ENABLE_CONSOLE)
        return;
    Stats::getInstance().addGroup("SFX");
    // Remembered so that the destructor removes the group only if this engine added it.
    registeredDebugValues = true;
    // The entries receive the addresses of this engine's fields, so updateDebugValues only has to
    // write the fields.
    new StatsPtrNumf("dsp", &dspUsage);
    new StatsPtrNumf("stream", &streamUsage);
    new StatsPtrNumf("geometry", &geometryUsage);
    new StatsPtrNumf("update", &updateUsage);
    new StatsPtrNumf("total", &totalUsage);
    new StatsPtrNumi("active channels", &activeChannels);
    for (int i = 0; i < kChannelCount; ++i)
        new StatsPtrStr("channel" + intToString(i), &channelTexts[i]);
}

AudioEngine::~AudioEngine()
{
    // The debug values point into this engine: they go with it, so the console never reads freed
    // fields.
    if (registeredDebugValues)
        Stats::getInstance().removeGroup("SFX");
    // The system is released whenever it was created, also after an output failure, so a silent run
    // does not leak it.
    if (project)
        project.release();
    // Released after the project, which was loaded from it.
    if (eventSystem != nullptr)
        eventSystem->release();
}

// Only an output failure turns the sound off. Other errors pass without effect here, so callers
// that care about them test the result or the handle themselves.
void AudioEngine::checkResult(FMOD::RESULT result)
{
    if (result != FMOD::kErrOutputFailed)
        return;
    disabled.store(true, std::memory_order_release);
    if (!outputFailureLogged) {
        outputFailureLogged = true;
        Log::write("Sound output failed; the game runs without sound");
    }
}

void AudioEngine::init()
{
    FMOD::FMOD_Debug_SetLevel(0);
    // A sample or sound project that cannot be read is named in the log, not only left silent.
    FMOD::FMOD_Debug_SetCallback([](const char* text) { Log::write(text); });
    checkResult(FMOD::FMOD_EventSystem_Create(&eventSystem));
    // Without an event system the calls below would go through a null pointer, so the engine is
    // disabled whatever the error was.
    if (eventSystem == nullptr) {
        disabled = true;
        return;
    }
    checkResult(eventSystem->getSystemObject(&system));
    int rate = 0;
    int format = 0;
    int resampler = 0;
    // Read first so that rate, format and resampler are handed back unchanged while the other
    // settings are replaced. FMOD takes a software format only before the system is initialised,
    // so this must precede init.
    system->getSoftwareFormat(&rate, &format, nullptr, nullptr, &resampler, nullptr);
    system->setSoftwareFormat(rate, format, 0, 16, resampler);
    const bool profile = isDebugSwitchOn(DEBUGGING_PROFILE_SOUND);
    checkResult(eventSystem->init(kChannelCount, profile ? kProfileInitFlags : 0, nullptr,
                                  profile ? kProfileEventInitFlags : 0));
    checkResult(system->setStreamBufferSize(kStreamBufferBytes, FMOD::kTimeUnitRawBytes));
    // The checks above may have found that the output failed, in which case the project is not
    // loaded.
    if (isDisabled())
        return;
    const std::string path = toFilePath(getAudioPath("qz", ".fev"));
    const FMOD::RESULT result = eventSystem->load(path.c_str(), nullptr, &project);
    checkResult(result);
    // Stricter than checkResult: any load error disables the engine, since every group and event
    // comes from the project.
    if (result != FMOD::kOk) {
        Log::write("Sound project " + path + " did not load; the game runs without sound");
        disabled = true;
    }
}

FMOD::EventGroup AudioEngine::loadGroup(const char* name, bool withData)
{
    FMOD::EventGroup group;
    checkResult(project.getGroup(name, withData, &group));
    // A group that was not found has no data to load; its empty handle is returned and loadGroups
    // then marks it as not ready.
    if (withData && group) {
        // Raised just for the duration of the sample load.
        loading.store(true, std::memory_order_release);
        checkResult(group.loadEventData(0, 1));
        loading.store(false, std::memory_order_release);
    }
    return group;
}

void AudioEngine::loadGroups()
{
    if (isDisabled())
        return;
    musicGroup = loadGroup("music", true);
    // Set after the group is assigned: the release store pairs with the acquire loads in
    // getMusicEvent and createMusicTrack, so a thread that sees true also sees the group. Music is
    // published before the effects start loading and need not wait for them.
    musicGroupReady.store(bool(musicGroup), std::memory_order_release);
    sfxGroup = loadGroup("sfx", true);
    sfxGroupReady.store(bool(sfxGroup), std::memory_order_release);
    const char* name = nullptr;
    eventSystem->getReverbPresetByIndex(0, &reverb, &name);
    checkResult(eventSystem->setReverbProperties(reverb));
}

// Null when sound is disabled, the effects are not loaded yet or the event cannot be had, so
// callers must test the result.
FMODEvent* AudioEngine::createSfxEvent(const std::string& name, const Vector2& position, float volume)
{
    if (isDisabled() || !sfxGroupReady.load(std::memory_order_acquire))
        return nullptr;
    FMOD::Event event;
    if (sfxGroup.getEvent(name.c_str(), kSfxEventMode, &event) != FMOD::kOk)
        return nullptr;
    // The callback releases the event when it finishes or is stolen.
    event.setCallback(&AudioEngine::onEventCallback, nullptr);
    FMODEvent* wrapper = new FMODEvent(event, sfxGroup, volume);
    wrapper->setPanFromPosition(position.x);
    return wrapper;
}

FMOD::RESULT AudioEngine::onEventCallback(FMOD::Event event, int kind, void*, void*, void*)
{
    if (kind == FMOD::kEventCallbackStolen)
        event.release(true, true);
    else if (kind == FMOD::kEventCallbackFinished)
        event.release(true, false);
    return FMOD::kOk;
}

FMOD::Event AudioEngine::getMusicEvent(const std::string& name)
{
    FMOD::Event event;
    if (isDisabled() || !musicGroupReady.load(std::memory_order_acquire))
        return event;
    const FMOD::RESULT result = musicGroup.getEvent(name.c_str(), kMusicEventMode, &event);
    // An unknown name is an ordinary outcome and gives a fresh empty handle.
    if (result == FMOD::kErrNotFound)
        return FMOD::Event();
    checkResult(result);
    return event;
}

// Unlike createSfxEvent, this answers null only when sound is disabled. A missing event or an
// unloaded group still gives a SoundBank, built on empty handles.
SoundBank* AudioEngine::createMusicTrack(const std::string& name)
{
    if (isDisabled())
        return nullptr;
    FMOD::Event event = getMusicEvent(name);
    return new SoundBank(name, event, musicGroupReady.load(std::memory_order_acquire) ? musicGroup : FMOD::EventGroup());
}

void AudioEngine::updateDebugValues()
{
    system->getCPUUsage(&dspUsage, &streamUsage, &geometryUsage, &updateUsage, &totalUsage);
    system->getChannelsPlaying(&activeChannels);
    for (int i = 0; i < kChannelCount; ++i) {
        FMOD::Channel channel;
        FMOD::Sound sound;
        // A channel without a current sound is skipped and keeps its text from the last refresh.
        if (system->getChannel(i, &channel) != FMOD::kOk || channel.getCurrentSound(&sound) != FMOD::kOk || !sound)
            continue;
        bool playing = false;
        channel.isPlaying(&playing);
        // Zeroed and one longer than the longest name, which leaves room for the terminator.
        char name[kMaxSoundNameLength + 1] = {};
        sound.getName(name, sizeof name);
        channelTexts[i] = playing ? name : "-";
    }
}

void AudioEngine::update()
{
    if (isDisabled())
        return;
    if (DEBUGGING_ENABLE_CONSOLE)
        updateDebugValues();
    checkResult(eventSystem->update());
}

// Stops the events of the sfx category, so calling it changes what is heard.
void AudioEngine::debugSfxCategory()
{
    if (isDisabled())
        return;
    FMOD::EventCategory category;
    eventSystem->getCategory("sfx", &category);
    int playing = 0;
    category.getPlayingCount(&playing);
    category.stopAllEvents();
}

void AudioEngine::playStream(AudioStream* stream)
{
    if (isDisabled() || stream == nullptr)
        return;
    FMOD::CreateSoundInfo info;
    // FMOD checks this size to know which layout of the structure it was given.
    info.size = sizeof(FMOD::CreateSoundInfo);
    info.length = kStreamLength;
    info.channelCount = 1;
    info.frequency = kStreamFrequency;
    info.format = FMOD::kFormatPcm16;
    info.decodeBufferSize = kStreamDecodeBytes;
    info.readCallback = &readStream;
    info.setPositionCallback = &seekStream;
    // FMOD keeps this bare pointer for readStream, so the AudioStream must outlive its sound.
    info.userData = stream;
    checkResult(system->createStream(nullptr, kStreamMode, &info, &stream->sound));
    // The index -1 lets FMOD pick a free channel; false starts it unpaused.
    checkResult(system->playSound(-1, stream->sound, false, &stream->channel));
}

// Does not ask isDisabled, so a sound created before an output failure is still released.
void AudioEngine::releaseStream(AudioStream* stream)
{
    if (stream == nullptr || !stream->sound)
        return;
    stream->sound.release();
    // The emptied handle makes a second call return early instead of releasing twice.
    stream->sound = FMOD::Sound();
}
