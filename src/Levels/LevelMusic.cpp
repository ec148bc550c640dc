#include "Levels/Level.h"

#include "Levels/LevelMusicOutput.h"

#include "Server/Server.h"
#include "Server/ServerObjectFactory.h"

#include "Presentation/Camera.h"
#include "Presentation/ClientServices.h"

#include "Foundation/Constants.h"
#include "Foundation/Interpolation.h"
#include "Foundation/StringUtils.h"
#include "Foundation/Timer.h"

#include <algorithm>
#include <utility>

namespace {

// The third character's music, and the cue part of zones that keep their music under it.
const std::string kWuzMusic = "w4l2alt";
const std::string kTotemCue = "totem";
// The event name that stands for every music event.
const std::string kAllEvents;

// A zone's level of channel i; a channel beyond the zone's list (the channel count grew with a
// constants reload) reads 0.
float channelLevel(const MusicZone& zone, int32_t i)
{
    return size_t(i) < zone.channelLevels.size() ? zone.channelLevels[size_t(i)] : 0.0f;
}

// Channel i of the zones around the camera: blended by t between both, the one there is, else 0.
float blendedLevel(const MusicZone* previous, const MusicZone* next, float t, int32_t i)
{
    if (previous != nullptr && next != nullptr) {
        return lerpClamped(channelLevel(*previous, i), channelLevel(*next, i), t);
    }
    if (previous != nullptr || next != nullptr) {
        return channelLevel(previous != nullptr ? *previous : *next, i);
    }
    return 0.0f;
}

// Makes list hold copies of the count strings, in order. The lists a music update hands on mostly
// name the events of the update before, so only the entries that differ are copied again.
void keepList(std::vector<std::string>& list, const std::string* const* names, size_t count)
{
    if (list.size() > count) {
        list.resize(count);
    }
    for (size_t i = 0; i < count; ++i) {
        if (i == list.size()) {
            list.push_back(*names[i]);
        } else if (list[i] != *names[i]) {
            list[i] = *names[i];
        }
    }
}

bool isThirdCharacterPresent()
{
    const ServerObjectFactory* factory = Server::getInstance().getFactory();
    return factory != nullptr && factory->getPlayer(2) != nullptr;
}

} // namespace

std::string* Level::getMusicTrackAt(float x)
{
    const PositionList<MusicZone>::Neighbours around = musicZones.find(x);
    // The level owns the zones; the list hands them out read-only for its other users.
    auto* previous = const_cast<MusicZone*>(around.previous);
    auto* next = const_cast<MusicZone*>(around.next);
    if (previous == nullptr || next == nullptr) {
        MusicZone* only = previous != nullptr ? previous : next;
        return only != nullptr ? &only->cue : nullptr;
    }
    // The weight of the next zone as the music update blends them.
    const float t = std::clamp(inverseLerp(next->position.x - next->range, next->position.x, x), 0.0f, 1.0f);
    return t >= 0.5f ? &next->cue : &previous->cue;
}

void Level::updateMusic(float dt)
{
    LevelMusicOutput& music = musicOutput != nullptr ? *musicOutput : getSoundManagerMusic();
    const Camera* camera = getClientServices().getCamera();
    const float x = camera != nullptr ? camera->getPosition().x : 0.0f;
    const PositionList<MusicZone>::Neighbours around = musicZones.find(x);
    // The level owns the zones; the list hands them out read-only for its other users.
    MusicZone* previous = const_cast<MusicZone*>(around.previous);
    MusicZone* next = const_cast<MusicZone*>(around.next);
    // The third character's music stands in for the zones' for this update only; the zones' own cues
    // wait in these copies.
    const bool wuzOverride = (wuzMusicActive && musicFadeDirection != MusicFadeDirection::FadingOut &&
                              isThirdCharacterPresent()) ||
                             (!wuzMusicActive && musicFadeDirection == MusicFadeDirection::FadingOut);
    std::string previousCue;
    std::string nextCue;
    bool previousOverridden = false;
    bool nextOverridden = false;
    if (wuzOverride) {
        if (previous != nullptr && !contains(previous->cue, kTotemCue)) {
            previousCue = previous->cue;
            previous->cue = kWuzMusic;
            previousOverridden = true;
        }
        if (next != nullptr && !contains(next->cue, kTotemCue)) {
            nextCue = next->cue;
            next->cue = kWuzMusic;
            nextOverridden = true;
        }
    }

    const std::string* preloadCues[4];
    size_t preloadCount = 0;
    if (previous != nullptr) {
        if (const MusicZone* before = musicZones.beforePrevious(around)) {
            preloadCues[preloadCount++] = &before->cue;
        }
        preloadCues[preloadCount++] = &previous->cue;
    }
    if (next != nullptr) {
        preloadCues[preloadCount++] = &next->cue;
        if (const MusicZone* after = musicZones.afterNext(around)) {
            preloadCues[preloadCount++] = &after->cue;
        }
    }
    if (preloadCount > 0) {
        keepList(musicPreload, preloadCues, preloadCount);
        music.preloadMusic(musicPreload);
    }

    float t = 0.0f;
    // Two zones of different cues around the camera: two events, each told its own zone's levels.
    bool twoEvents = false;
    if (previous != nullptr && next != nullptr) {
        // A zone without a cue adopts the music playing when it is first met and keeps it.
        for (MusicZone* zone : {previous, next}) {
            if (zone->cue.empty()) {
                zone->cue = music.getCurrentMusicName();
            }
        }
        t = std::clamp(inverseLerp(next->position.x - next->range, next->position.x, x), 0.0f, 1.0f);
        twoEvents = previous->cue != next->cue;
        if (twoEvents) {
            music.setMusicVolume(next->cue, t);
            music.setMusicVolume(previous->cue, 1.0f - t);
        } else {
            music.setMusicVolume(next->cue, 1.0f);
        }
    }

    const int32_t channels = std::max(MUSIC_NR_OF_CHANNELS, 0);
    if (!secretChannels.empty()) {
        secretFadeTime += dt;
        const float s =
            std::clamp(inverseLerp(0.0f, MUSIC_SECRET_DIAMOND_FADE_DURATION, secretFadeTime), 0.0f, 1.0f);
        MusicZone* keeper = previous != nullptr ? previous : next;
        for (int32_t i = 0; i < channels; ++i) {
            const bool raised =
                std::find(secretChannels.begin(), secretChannels.end(), i + 1) != secretChannels.end();
            const float value = raised ? s : 1.0f - s;
            if (keeper != nullptr) {
                if (keeper->channelLevels.size() <= size_t(i)) {
                    keeper->channelLevels.resize(size_t(i) + 1, 0.0f);
                }
                keeper->channelLevels[size_t(i)] = value;
            }
            music.setMusicParameter(i, value, kAllEvents);
        }
    } else {
        for (int32_t i = 0; i < channels; ++i) {
            if (twoEvents) {
                music.setMusicParameter(i, channelLevel(*previous, i), previous->cue);
                music.setMusicParameter(i, channelLevel(*next, i), next->cue);
            } else {
                const float value = previous != nullptr || next != nullptr
                                        ? blendedLevel(previous, next, t, i)
                                        : music.getMusicParameter(i);
                music.setMusicParameter(i, value, kAllEvents);
            }
        }
    }

    if (musicFadeDirection != MusicFadeDirection::Idle) {
        const bool fadingIn = musicFadeDirection == MusicFadeDirection::FadingIn;
        if (musicFadeTimer == nullptr) {
            if (fadingIn) {
                fadeMusicIn(1.0f);
            } else {
                fadeMusicOut(1.0f);
            }
        }
        const float progress = musicFadeTimer->getProgress();
        const float f = fadingIn ? progress : 1.0f - progress;
        for (int32_t i = 0; i < channels; ++i) {
            music.setMusicParameter(i, blendedLevel(previous, next, t, i) * f, kAllEvents);
        }
        if (f == 0.0f && !fadingIn) {
            // Silent: the other music comes back.
            musicFadeDirection = MusicFadeDirection::FadingIn;
            musicFadeTimer->restart();
        } else if (f == 1.0f && fadingIn) {
            musicFadeDirection = MusicFadeDirection::Idle;
        }
    }

    const std::string* trackCues[2];
    size_t trackCount = 0;
    for (const MusicZone* zone : {previous, next}) {
        // The second zone's cue equals the first's unless they make two events.
        if (zone != nullptr && !zone->cue.empty() && (trackCount == 0 || twoEvents)) {
            trackCues[trackCount++] = &zone->cue;
        }
    }
    if (trackCount > 0) {
        keepList(musicTracks, trackCues, trackCount);
        music.setMusicTracks(musicTracks);
    }

    // The override ends with this update, also over a zone without a cue of its own; a cue adopted
    // above stays.
    if (previousOverridden) {
        previous->cue = std::move(previousCue);
    }
    if (nextOverridden) {
        next->cue = std::move(nextCue);
    }
}

void Level::startWuzMusic()
{
    wuzMusicActive = true;
    fadeMusicOut(MUSIC_WUZ_MUSIC_FADE_DURATION);
}

void Level::stopWuzMusic()
{
    wuzMusicActive = false;
    fadeMusicOut(MUSIC_WUZ_MUSIC_FADE_DURATION);
}

void Level::fadeMusicIn(float duration)
{
    musicFadeDirection = MusicFadeDirection::FadingIn;
    startMusicFade(duration);
}

void Level::fadeMusicOut(float duration)
{
    musicFadeDirection = MusicFadeDirection::FadingOut;
    startMusicFade(duration);
}

void Level::startMusicFade(float duration)
{
    if (musicFadeTimer == nullptr) {
        musicFadeTimer = std::make_unique<Timer>(duration);
    } else {
        musicFadeTimer->setDuration(duration);
    }
    musicFadeTimer->restart();
}

void Level::selectSecretChannelsAt(float x)
{
    secretFadeTime = 0.0f;
    secretChannels.clear();
    const PositionList<MusicZone>::Neighbours around = musicZones.find(x);
    if (around.previous != nullptr && !around.previous->collectMusic.empty()) {
        secretChannels = around.previous->collectMusic;
    } else if (around.next != nullptr && !around.next->collectMusic.empty()) {
        secretChannels = around.next->collectMusic;
    }
}
