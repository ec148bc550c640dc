/*
 * Forwards the level's music calls to the sound manager through one object without state of its
 * own. Each method asks for the manager again, so calls start to reach it once its loading ends.
 * Until then the setters do nothing and the getters answer an empty name or 0. A call dropped this
 * way is not kept: whoever needs its effect must make it again later.
 */
#include "Levels/LevelMusicOutput.h"

#include "Application/SoundManager.h"

namespace {

// The sound manager once its data has loaded: until then only its loading thread may touch the music.
SoundManager* readySoundManager()
{
    // Null stands for both no manager and one still loading, so the methods below need a single
    // test.
    SoundManager* sound = getSoundManager();
    return sound != nullptr && !sound->isLoading() ? sound : nullptr;
}

class SoundManagerMusic final : public LevelMusicOutput
{
public:
    void preloadMusic(const std::vector<std::string>& names) override
    {
        if (SoundManager* sound = readySoundManager()) {
            sound->preloadMusic(names);
        }
    }
    void setMusicTracks(const std::vector<std::string>& names) override
    {
        if (SoundManager* sound = readySoundManager()) {
            sound->setMusicTracks(names);
        }
    }
    void setMusicVolume(const std::string& name, float volume) override
    {
        if (SoundManager* sound = readySoundManager()) {
            sound->setTrackScale(name, volume);
        }
    }
    void setMusicParameter(int32_t index, float value, const std::string& name) override
    {
        if (SoundManager* sound = readySoundManager()) {
            sound->setMusicParameter(index, value, name);
        }
    }
    std::string getCurrentMusicName() const override
    {
        const SoundManager* sound = readySoundManager();
        return sound != nullptr ? sound->getLastPlayingTrackName() : std::string();
    }
    float getMusicParameter(int32_t index) const override
    {
        const SoundManager* sound = readySoundManager();
        return sound != nullptr ? sound->getMusicParameterValue(index) : 0.0f;
    }
};

SoundManagerMusic soundManagerMusic;

} // namespace

LevelMusicOutput& getSoundManagerMusic()
{
    return soundManagerMusic;
}
