/*
 * Builds a small sound project in a temporary folder and points the game at it, so that the sound
 * tests run a real SoundManager on dummy audio output. SetUp writes the manifest and the samples
 * and installs a camera; a test then calls makeManager, lets time pass with frame and learns from
 * playingSamples what is heard. The manager, the root directory, the splash switch and the camera
 * query are global, so TearDown clears them or puts them back.
 */
#include "Application/SoundTestProject.h"

#include "Application/AudioEngine.h"
#include "Application/SoundCamera.h"
#include "Application/SoundManager.h"
#include "Foundation/Constants.h"
#include "Foundation/Log.h"
#include "Foundation/RootDirectory.h"
#include "platform/sound/SoundTestFiles.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

constexpr int kSampleRate = 11025;

const char* const kEffects[] = {"wuz_crowned", "menu_move", "menu_select", "ply_join",
                                "tuk_walk",    "soul_pop",  "brd_sustain", "level_reveal"};

// The order of the parameters fixes the indexes that the tests use: section is 0, track1 to track7
// are 1 to 7 and life_death1 to life_death3 are 8 to 10. With tracks at 0 and no life parameters
// only the section is left. The layer loops, so music sounds until it is stopped.
std::string musicEvent(const std::string& name, int tracks, bool life)
{
    std::string text = "<event name='" + name + "'><parameter name='section'/>";
    for (int i = 1; i <= tracks; ++i)
        text += "<parameter name='track" + std::to_string(i) + "'/>";
    if (life) {
        for (int i = 1; i <= 3; ++i)
            text += "<parameter name='life_death" + std::to_string(i) + "' value='1'/>";
    }
    text += "<layer sample='music.wav' loop='true'/></event>";
    return text;
}

std::string manifest()
{
    std::string text = "<project name='qz'><reverb name='dusk' delay='0.1' feedback='0.2' wet='0.1'/>";
    text += "<group name='music'>" + musicEvent("a", 7, true) + musicEvent("b", 7, true) + musicEvent("c", 7, true) +
            musicEvent("single", 0, false) + musicEvent("quiet", 7, false) + "</group><group name='sfx'>";
    // Each effect has a sample named after it, which lets playingSamples tell the effects apart.
    // Their layers do not loop, so they end by themselves.
    for (const char* name : kEffects)
        text += std::string("<event name='") + name + "'><parameter name='value' min='-0.5' max='1' value='1'/>" +
                "<layer sample='" + name + ".wav'><follow parameter='value'/></layer></event>";
    text += "<event name='lasting' pan='position_x'><parameter name='value'/>"
            "<parameter name='position_x' value='0.5'/><parameter name='keyoff' keyoff='4'/>"
            "<layer sample='lasting.wav' loop='true'><follow parameter='keyoff' invert='true'/></layer></event>"
            "<event name='plain'><layer sample='plain.wav' loop='true'/></event>";
    return text + "</group></project>";
}

} // namespace

void SoundTestProject::SetUp()
{
    SoundTest::useDummyAudio();
    const std::filesystem::path folder = root.path() / "content/audio/fmodpc";
    SoundTest::writeFile(folder / "qz.fev", manifest());
    // One second of sound: long enough to be still playing when a test counts it, short enough to
    // wait for its end.
    const std::vector<uint8_t> second = SoundTest::makeWav(SoundTest::pattern(kSampleRate, 1), kSampleRate, 1);
    for (const char* name : kEffects)
        SoundTest::writeFile(folder / (std::string(name) + ".wav"), second);
    for (const char* name : {"lasting", "plain", "music"})
        SoundTest::writeFile(folder / (std::string(name) + ".wav"), second);
    savedRoot = getRootDirectory();
    // Has to be set before a manager is made, as the manager looks for its sound data under this
    // root.
    setRootDirectory("file:" + root.path().string());
    savedSkipSplash = DEBUGGING_SKIP_SPLASH_SCREENS;
    // With the splash screens skipped, the data is loaded when makeManager returns and a test can
    // use the manager at once. SoundLoadingTest sets this to false again to have the loading
    // thread.
    DEBUGGING_SKIP_SPLASH_SCREENS = true;
    SoundCameraView view;
    view.positionX = 400.0f;
    view.visibleLeft = 0.0f;
    view.visibleRight = 800.0f;
    // The view is captured by value because the query is called long after this method has
    // returned.
    setSoundCameraQuery([view](SoundCameraView& out) {
        out = view;
        return true;
    });
}

void SoundTestProject::TearDown()
{
    // The manager goes first, while the root directory and the camera query it works with are
    // still in place. Tests that have already deleted it come through here as well.
    deleteSoundManager();
    setSoundCameraQuery(nullptr);
    DEBUGGING_SKIP_SPLASH_SCREENS = savedSkipSplash;
    setRootDirectory(savedRoot);
}

// The global pointer holds the manager. The reference is good until deleteSoundManager, which
// TearDown calls at the latest.
SoundManager& SoundTestProject::makeManager()
{
    setSoundManager(new SoundManager());
    return *getSoundManager();
}

// Goes through the engine's channels and counts those playing under their sample's name, so one
// sample on two channels gives 2. A manager must exist, since its pointer is used at once.
std::map<std::string, int> SoundTestProject::playingSamples() const
{
    std::map<std::string, int> names;
    FMOD::System* system = getSoundManager()->getAudioEngine()->getSystem();
    for (int i = 0; i < AudioEngine::kChannelCount; ++i) {
        FMOD::Channel channel;
        FMOD::Sound sound;
        bool playing = false;
        char name[64] = {};
        // The order matters: each call needs the handle that an earlier one filled in, and the
        // first failure ends the chain, so an idle channel is passed over.
        if (system->getChannel(i, &channel) == FMOD::kOk && channel.isPlaying(&playing) == FMOD::kOk && playing &&
            channel.getCurrentSound(&sound) == FMOD::kOk && sound.getName(name, sizeof name) == FMOD::kOk)
            ++names[name];
    }
    return names;
}

std::string SoundTestProject::readLog()
{
    std::ifstream in(Log::getInstance().getPath(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sleeps as well as updating, so that playing sounds and a loading thread get real time to move on
// between two updates.
void SoundTestProject::frame()
{
    getSoundManager()->update(0.001f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
