/*
 * Brings the audio engine up, loads its data and then runs music and effects on top of it. The
 * catalogue owns the music tracks and playingTracks only points into it, so a dropped track is
 * parked until update has taken it off the playing list. playMusic finds or creates a track, lists
 * it and starts it; the calls that stop, scale or set parameters then work through that list or
 * the catalogue. Volumes are only stored here: an effect takes its volume when created, and music
 * hears it when a parameter is next sent.
 */
#include "Application/SoundManager.h"

#include "Application/AudioEngine.h"
#include "Application/FMODEvent.h"
#include "Application/SoundBank.h"
#include "Foundation/Constants.h"
#include "Foundation/Thread.h"

#include <algorithm>

namespace {

SoundManager* soundManager = nullptr;

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

SoundManager* getSoundManager()
{
    return soundManager;
}

void setSoundManager(SoundManager* manager)
{
    soundManager = manager;
}

void deleteSoundManager()
{
    delete soundManager;
    soundManager = nullptr;
}

SoundManager::SoundManager()
    : sfxEnabled(!isDebugSwitchOn(DEBUGGING_SFX_DISABLED)), musicEnabled(!isDebugSwitchOn(DEBUGGING_MUSIC_DISABLED))
{
    engine = std::make_unique<AudioEngine>();
    engine->init();
    // Without an engine nothing is loaded: loadingData stays false and both volumes stay at 0
    // until something sets them.
    if (engine->isDisabled())
        return;
    // Raised before the thread starts, so the splash screen never sees "loaded" before the load ran.
    loadingData.store(true, std::memory_order_release);
    if (DEBUGGING_SKIP_SPLASH_SCREENS) {
        loadSoundData();
        return;
    }
    loadingThread = createThread(&SoundManager::loadingThreadEntry, this, 0);
    // Handle 0 means no thread was made, so the load runs here and blocks the constructor. The
    // destructor reads the same 0 as nothing to join.
    if (loadingThread == 0)
        loadSoundData();
}

// The order matters. The thread uses this object's members, so it is joined first. The plain
// pointers go before the tracks they point to, and the engine goes last because a track's
// destructor still stops and releases its event.
SoundManager::~SoundManager()
{
    if (loadingThread != 0)
        joinThread(loadingThread);
    playingTracks.clear();
    catalogue.clear();
    flushPendingRemovals();
    engine.reset();
}

void SoundManager::loadingThreadEntry(void* manager)
{
    static_cast<SoundManager*>(manager)->loadSoundData();
}

void SoundManager::loadSoundData()
{
    engine->loadGroups();
    // loadGroups can itself disable the engine, so the constructor's earlier test is not enough.
    if (engine->isDisabled()) {
        musicEnabled.store(false);
        sfxEnabled.store(false);
    }
    {
        // A mute made while loading holds: the loaded volumes become the saved copies.
        std::lock_guard<std::mutex> guard(volumeLock);
        if (muted) {
            savedSfxVolume = 1.0f;
            savedMusicVolume = 1.0f;
        } else {
            sfxVolume.store(1.0f);
            musicVolume.store(1.0f);
        }
    }
    restartMusic();
    // This release store pairs with the acquire load in isLoading: a main thread that reads false
    // also sees what the load wrote.
    loadingData.store(false, std::memory_order_release);
}

bool SoundManager::isLoading() const
{
    return loadingData.load(std::memory_order_acquire) || engine->isLoading();
}

void SoundManager::update(float)
{
    if (!engine)
        return;
    engine->update();
    flushPendingRemovals();
    updateFadingEvents();
}

// The pointers leave the playing list before droppedTracks frees the tracks; the other way round
// the list would briefly hold dangling pointers. Every repeat of a track is removed, not just the
// first.
void SoundManager::flushPendingRemovals()
{
    for (SoundBank* track : pendingRemovals)
        playingTracks.erase(std::remove(playingTracks.begin(), playingTracks.end(), track), playingTracks.end());
    pendingRemovals.clear();
    droppedTracks.clear();
}

void SoundManager::updateFadingEvents()
{
    for (auto it = fadingEvents.begin(); it != fadingEvents.end();) {
        unsigned state = 0;
        // An event whose handle has gone invalid needs no release and is just forgotten. The pass
        // ends here, so the events after it wait for the next update.
        if (it->getState(&state) == FMOD::kErrInvalidHandle) {
            fadingEvents.erase(it);
            return;
        }
        FMOD::EventParameter keyOff;
        float value = 0.0f;
        float minimum = 0.0f;
        float maximum = 0.0f;
        // An event without the key-off parameter, or whose value or range cannot be read, is not
        // finished here; it stays listed until its handle turns invalid.
        if (it->getParameter(SFX_PARAMETER_KEY_OFF.c_str(), &keyOff) == FMOD::kOk && keyOff.getValue(&value) == FMOD::kOk &&
            keyOff.getRange(&minimum, &maximum) == FMOD::kOk && value == maximum) {
            it->stop(false);
            it->release(false, true);
            // erase returns the following event, so this branch must not advance the iterator as
            // well.
            it = fadingEvents.erase(it);
        } else {
            ++it;
        }
    }
}

FMODEvent* SoundManager::createSoundEvent(const std::string& name, const Vector2& position)
{
    // The volume is that of this moment, so an effect created during a mute gets 0.
    return engine->createSfxEvent(name, position, sfxVolume.load());
}

bool SoundManager::musicAvailable() const
{
    // Both tests are needed: when the engine is disabled right after init, musicEnabled is not
    // lowered.
    return musicEnabled.load() && !engine->isDisabled();
}

SoundBank* SoundManager::findTrack(const std::string& name) const
{
    const auto found = catalogue.find(name);
    return found == catalogue.end() ? nullptr : found->second.get();
}

void SoundManager::playMusic(const std::string& name)
{
    if (!musicAvailable())
        return;
    for (SoundBank* track : playingTracks) {
        // A track already playing is left alone, so repeated calls do not restart it. After
        // stopAllMusic a track is still listed but inactive, so it passes this test and is listed
        // a second time; keepOnlyMusic folds such repeats.
        if (track->getName() == name && track->isActive())
            return;
    }
    SoundBank* track = findTrack(name);
    if (track == nullptr) {
        track = engine->createMusicTrack(name);
        // A failed creation leaves no catalogue entry, so the next call tries again.
        if (track == nullptr)
            return;
        catalogue[name].reset(track);
    }
    playingTracks.push_back(track);
    // start does not touch the active flag, and the test above relies on it.
    track->setActive(true);
    track->start();
}

void SoundManager::setMusicTracks(const std::vector<std::string>& names)
{
    // Stopping comes first and spares the wanted tracks. With A and B playing and B and C asked
    // for, A fades out, B plays on unbroken and C starts, leaving B, C in the list.
    keepOnlyMusic(names);
    for (const std::string& name : names)
        playMusic(name);
}

void SoundManager::keepOnlyMusic(const std::vector<std::string>& names)
{
    std::vector<SoundBank*>& unique = uniqueTracks;
    unique.clear();
    for (SoundBank* track : playingTracks) {
        // Each track is taken once, in order of first appearance, so one listed twice is neither
        // kept twice nor stopped twice below.
        if (std::find(unique.begin(), unique.end(), track) == unique.end())
            unique.push_back(track);
    }
    playingTracks.clear();
    for (SoundBank* track : unique) {
        if (contains(names, track->getName()))
            playingTracks.push_back(track);
        else
            track->stop();
    }
}

// Makes the catalogue hold the named tracks without starting the new ones. With A and B present
// and B and C named, A is dropped, B keeps its track and C is created. A dropped track that is
// playing goes on until the next update frees it, when its destructor fades it out.
void SoundManager::preloadMusic(const std::vector<std::string>& names)
{
    if (!musicEnabled.load())
        return;
    for (auto it = catalogue.begin(); it != catalogue.end();) {
        if (contains(names, it->first)) {
            ++it;
            continue;
        }
        // The plain pointer must be taken before the move on the next line, which leaves the
        // catalogue's own pointer null.
        pendingRemovals.push_back(it->second.get());
        droppedTracks.push_back(std::move(it->second));
        it = catalogue.erase(it);
    }
    for (const std::string& name : names) {
        // The catalogue test also covers a name given twice, and keeps reset from freeing a track
        // that playingTracks may point to.
        if (name.empty() || catalogue.count(name) != 0)
            continue;
        SoundBank* track = engine->createMusicTrack(name);
        if (track != nullptr)
            catalogue[name].reset(track);
    }
}

// The tracks stay in the list, so restartMusic can start them again with fresh events.
void SoundManager::stopAllMusic()
{
    for (SoundBank* track : playingTracks)
        track->stop();
}

void SoundManager::restartMusic()
{
    if (!musicEnabled.load())
        return;
    for (SoundBank* track : playingTracks)
        track->start();
}

void SoundManager::setMusicParameter(int index, float value, const std::string& trackName)
{
    for (SoundBank* track : playingTracks) {
        // The count must exceed the index: a track with three channels takes 0 to 2, and shorter
        // tracks in the list are skipped.
        if (track->getParameterCount() > index && (trackName.empty() || track->getName() == trackName))
            track->setMusicLevel(index, value, musicVolume.load());
    }
}

float SoundManager::getMusicParameterValue(int index) const
{
    // The level as it was asked for: sent again it sounds the same at any music volume and scale.
    return playingTracks.empty() ? 0.0f : playingTracks.front()->getMusicLevel(index);
}

void SoundManager::setTrackScale(const std::string& trackName, float scale)
{
    if (!musicAvailable())
        return;
    std::string name = trackName;
    // An empty name means the track added last to the playing list. A named track need not be
    // playing, only in the catalogue.
    if (name.empty()) {
        if (playingTracks.empty())
            return;
        name = playingTracks.back()->getName();
    }
    if (SoundBank* track = findTrack(name))
        track->setScale(scale);
}

float SoundManager::getLastTrackScale() const
{
    if (playingTracks.empty())
        return 0.0f;
    // Looked up by name, so a track that preloadMusic dropped and update has not yet flushed is
    // missed and gives 0.
    const SoundBank* track = findTrack(playingTracks.back()->getName());
    return track != nullptr ? track->getScale() : 0.0f;
}

std::string SoundManager::getLastPlayingTrackName() const
{
    if (!musicEnabled.load() || playingTracks.empty())
        return "";
    return playingTracks.back()->getName();
}

void SoundManager::setDeathModifiers(bool on)
{
    for (SoundBank* track : playingTracks)
        track->setDeathModifiers(on);
}

// 50 is stored as 0.5, and any which other than 0 means the music. The lock keeps the store from
// falling between the save and the zeroing in muteAll.
void SoundManager::setVolume(float percent, int which)
{
    std::lock_guard<std::mutex> guard(volumeLock);
    (which == 0 ? sfxVolume : musicVolume).store(percent / 100.0f);
}

void SoundManager::muteAll()
{
    std::lock_guard<std::mutex> guard(volumeLock);
    // A second mute would save the zeroed volumes, and unmuteAll would then bring back silence.
    if (muted)
        return;
    savedSfxVolume = sfxVolume.load();
    savedMusicVolume = musicVolume.load();
    sfxVolume.store(0.0f);
    musicVolume.store(0.0f);
    muted = true;
}

void SoundManager::unmuteAll()
{
    std::lock_guard<std::mutex> guard(volumeLock);
    // Without a mute in force the saved copies may be out of date and would overwrite the current
    // volumes.
    if (!muted)
        return;
    sfxVolume.store(savedSfxVolume);
    musicVolume.store(savedMusicVolume);
    muted = false;
}

// The caller must have keyed the event off already: updateFadingEvents only watches the parameter
// and does not move it.
void SoundManager::addFadingEvent(FMOD::Event event)
{
    fadingEvents.push_back(event);
}

void SoundManager::debugSfxCategory()
{
    engine->debugSfxCategory();
}

void SoundManager::playStream(AudioStream* stream)
{
    // The stream goes straight to the engine; the manager keeps no record of it.
    engine->playStream(stream);
}

void SoundManager::releaseStream(AudioStream* stream)
{
    engine->releaseStream(stream);
}
