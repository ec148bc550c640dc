/*
 * Applies sound and music messages to a real sound manager and checks what can be heard of them.
 * The fixture supplies a fixed camera through a query hook, and a test hooks up its own sound
 * effects when it needs them. Both hooks are process-wide, so they are cleared again after each
 * test. The music test needs no sound effects and watches a parameter of the playing track
 * instead.
 */
#include "Application/SFXSystem.h"
#include "Application/SoundBank.h"
#include "Application/SoundCamera.h"
#include "Application/SoundManager.h"
#include "Application/SoundTestProject.h"
#include "Networking/SoundPackets.h"

#include <map>
#include <string>

namespace {

// The camera at x = 100 with the default range of 400; sound 40 is "wuz_crowned" in the test project.
class SoundPacketApply : public SoundTestProject
{
protected:
    void SetUp() override
    {
        SoundTestProject::SetUp();
        setSoundCameraQuery([](SoundCameraView& view) {
            // The visible edges lie 400 to either side of the camera, at 100 - 400 = -300 and 100
            // + 400 = 500, the same positions the range cases probe.
            view.positionX = 100.0f;
            view.visibleLeft = -300.0f;
            view.visibleRight = 500.0f;
            return true;
        });
    }
    void TearDown() override
    {
        // The hooks are cleared before the base class takes its own set-up down, so nothing can
        // reach the sound effects or the camera after that.
        StandardSoundPacket::setSoundEffects(nullptr);
        setSoundCameraQuery(nullptr);
        SoundTestProject::TearDown();
    }
};

TEST_F(SoundPacketApply, PlaysOnlyStrictlyWithinTheRangeOfTheCamera)
{
    struct Case
    {
        const char* name;
        uint32_t sound;
        float x;
        bool hasParameter;
        std::map<std::string, int> playing;
    };
    // At 499.9 the distance is 399.9 and the sample plays; at 500 and at -300 it is exactly 400
    // and nothing does. The last two rows stand at the camera itself, so only their sound index
    // can keep them silent.
    const Case cases[] = {
        {"at 499.9", 40, 499.9f, false, {{"wuz_crowned.wav", 1}}},
        {"at 499.9 with a parameter", 40, 499.9f, true, {{"wuz_crowned.wav", 1}}},
        {"at 500", 40, 500.0f, false, {}},
        {"at -300", 40, -300.0f, false, {}},
        {"of index 48", 48, 100.0f, false, {}},
        {"of index 2^32 - 1", 0xFFFFFFFFu, 100.0f, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each row, so a sample started by one row is not counted in the next.
        SoundManager& manager = makeManager();
        SFXSystem effects(&manager);
        StandardSoundPacket::setSoundEffects(&effects);
        StandardSoundPacket packet;
        packet.sound = c.sound;
        packet.position = Vector2(c.x, 0.0f);
        packet.hasParameter = c.hasParameter;
        packet.parameter = 0.5f;
        packet.apply(0.016f);
        EXPECT_EQ(playingSamples(), c.playing);
        // Unhooked before the manager is deleted, because effects was built on that manager.
        StandardSoundPacket::setSoundEffects(nullptr);
        deleteSoundManager();
    }
}

// Without sound effects a sound message plays nothing and says so once.
TEST_F(SoundPacketApply, WithoutSoundEffectsNothingPlays)
{
    makeManager();
    StandardSoundPacket packet;
    packet.sound = 40;
    // At the camera and with a sound that plays in the other test, so the missing sound effects
    // are the only reason for silence.
    packet.position = Vector2(100.0f, 0.0f);
    packet.apply(0.0f);
    packet.apply(0.0f);
    EXPECT_TRUE(playingSamples().empty());
}

TEST_F(SoundPacketApply, AMusicEffectOfTheCharactersSetsTheLifeOfThePlayingMusic)
{
    SoundManager& manager = makeManager();
    // The fixture's manager is the process-wide one.
    manager.setMusicTracks({"a"});
    const auto life = [&manager] {
        FMOD::EventParameter parameter;
        // Starts at a value no row expects, so a read that fails cannot pass as 0 or 1.
        float value = -1.0f;
        manager.findTrack("a")->getEvent().getParameter("life_death1", &parameter);
        parameter.getValue(&value);
        return value;
    };
    struct Case
    {
        int32_t musicKind;
        uint8_t effect;
        float life;
    };
    // A death silences the life parameters, a spawn brings them back; another music kind changes none.
    const Case cases[] = {{0, 1, 0.0f}, {1, 0, 0.0f}, {0, 0, 1.0f}, {2, 1, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.musicKind) + "/" + std::to_string(c.effect));
        MusicEffectPacket packet;
        packet.musicKind = c.musicKind;
        packet.effect = c.effect;
        packet.apply(0.0f);
        EXPECT_EQ(life(), c.life);
    }
}

} // namespace
