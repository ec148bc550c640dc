/*
 * Turns sound requests into started sound events. Requests by index get their name from the table
 * filled in the constructor; positional ones must pass the effects switch and the camera range
 * before playEvent creates and starts the event. Kind 1 requests are also held back by the names
 * in playedThisFrame, which grows until clearPlayedThisFrame is called, so without that call a
 * repeated name stays silent.
 */
#include "Application/SFXSystem.h"

#include "Application/FMODEvent.h"
#include "Application/SoundCamera.h"
#include "Application/SoundManager.h"
#include "Foundation/Constants.h"
#include "Foundation/Log.h"
#include "Foundation/Vector2.h"

#include <memory>

SFXSystem::SFXSystem(SoundManager* soundManager) : soundManager(soundManager)
{
    // The indexes are those sound messages carry; the names are the constants' values now.
    const std::string* names[kSoundCount] = {
        &SFX_TUK_WALK,           &SFX_TUK_JUMP_UP,        &SFX_TUK_JUMP_DOWN,         &SFX_TUK_JUMP_ASSISTED_SLOW,
        &SFX_TUK_JUMP_ASSISTED_FAST, &SFX_TUK_JUMP_RUNNING, &SFX_TUK_LAND,             &SFX_TUK_FALLING,
        &SFX_TUK_DEATH,          &SFX_ENEMY_BOUNCE,       &SFX_ENEMY_DEATH,           &SFX_ENEMY_DEATH_EMPTY,
        &SFX_SOUL_POP,           &SFX_ENEMY_CRAWL,        &SFX_BRD_SQWK,              &SFX_BRD_IMPCT,
        &SFX_DIAMOND_BOUNCE,     &SFX_DIAMOND_CORE_BOUNCE, &SFX_DIAMOND_RAIN,         &SFX_DIAMOND_COLLECT,
        &SFX_DIAMOND_CORE_COLLECT, &SFX_TIKTAK_LAND,      &SFX_TIKTAK_USE,            &SFX_TIKTAK_JUMP,
        &SFX_WARP_UP,            &SFX_WARP_DOWN,          &SFX_FIN_BOUNCE,            &SFX_FIN_DEATH,
        &SFX_LEVELMAN_WALK,      &SFX_LEVELMAN_LAND,      &SFX_POWERUP,               &SFX_BUBBLE_POP,
        &SFX_MACHINE_IMPACT,     &SFX_MACHINE_EXPLOSION,  &SFX_MACH_BUILD,            &SFX_VOID,
        &SFX_DEMO_FLASH,         &SFX_SCORE_RVL,          &SFX_LEVEL_REVEAL,          &SFX_LEVEL_ENTER,
        &SFX_WUZ_CROWNED,        &SFX_SECRET_GET,         &SFX_MACH_SW_OFF,           &SFX_MACH_SW_ON,
        &SFX_AUTO_POP,           &SFX_PLAYER_JOIN,        &SFX_SCOREMAN_TRANSFORM,    &SFX_LIMBO_SCOREBOARD,
    };
    // Copies the strings, so a later change to a constant does not reach the table. The place in
    // the list is the index: 8 gives SFX_TUK_DEATH. All 48 places must be filled, since a missing
    // entry would be a null pointer here.
    for (int i = 0; i < kSoundCount; ++i)
        soundNames[i] = *names[i];
}

bool SFXSystem::effectsOn() const
{
    return soundManager != nullptr && soundManager->isSfxEnabled();
}

bool SFXSystem::isNearCamera(float x) const
{
    SoundCameraView view;
    // Without a camera view nothing counts as near, so positional sounds stay silent. Only x is
    // compared, and a sound exactly on the edge of the range is out.
    if (!getSoundCameraView(view))
        return false;
    return view.positionX - SFX_PLAY_RANGE < x && x < view.positionX + SFX_PLAY_RANGE;
}

// Callers check effectsOn first, because soundManager is used here without a null test.
void SFXSystem::playEvent(const std::string& name, float x, float y, std::optional<float> value, bool log)
{
    std::unique_ptr<FMODEvent> event(soundManager->createSoundEvent(name, Vector2(x, y)));
    if (!event)
        return;
    if (log && isDebugSwitchOn(DEBUGGING_ENABLE_SFX_LOGGING) && name != "tuk_left_footfall" &&
        name != "tuk_right_footfall")
        Log::write("Played sound: " + name);
    if (value)
        event->startWithValue(*value);
    else
        event->start();
}

// Neither reads nor fills playedThisFrame, so a repeated message plays again.
void SFXSystem::playForPacket(int soundIndex, const Vector2& position, std::optional<float> value)
{
    // The index comes from the peer: only the table's own entries play.
    if (!isSoundIndex(soundIndex) || !effectsOn() || !isNearCamera(position.x))
        return;
    playEvent(soundNames[soundIndex], position.x, position.y, value, true);
}

void SFXSystem::playSoundByIndex(float x, float y, int soundIndex, int kind)
{
    if (isSoundIndex(soundIndex))
        playSoundByName(x, y, soundNames[soundIndex], kind);
}

void SFXSystem::playSoundByIndexWithValue(float x, float y, int soundIndex, float value, int kind)
{
    if (isSoundIndex(soundIndex))
        playSoundByNameWithValue(x, y, soundNames[soundIndex], value, kind);
}

void SFXSystem::playSoundByName(float x, float y, const std::string& name, int kind)
{
    if (kind == 1 && wasPlayedThisFrame(name))
        return;
    if (effectsOn() && isNearCamera(x))
        playEvent(name, x, y, std::nullopt, true);
    // Recorded for every kind, even when the sound was out of range or effects were off, so a
    // following kind 1 call for the same name is dropped until the next clear.
    playedThisFrame.insert(name);
}

void SFXSystem::playSoundByNameWithValue(float x, float y, const std::string& name, float value, int kind)
{
    if (kind == 1 && wasPlayedThisFrame(name))
        return;
    // Unlike playSoundByName this passes false for log, so these sounds are not written to the
    // log.
    if (effectsOn() && isNearCamera(x))
        playEvent(name, x, y, value, false);
    playedThisFrame.insert(name);
}

// The position is a plain 0, 0, and no range or repeat test applies.
void SFXSystem::playUISound(const std::string& name)
{
    if (effectsOn())
        playEvent(name, 0.0f, 0.0f, std::nullopt, false);
}

void SFXSystem::playMenuSound(int which)
{
    switch (which) {
    case 0:
        playUISound(SFX_MENU_MOVE_SELECTION);
        break;
    case 1:
        playUISound(SFX_MENU_SELECTION);
        break;
    case 2:
        playUISound(SFX_PLAYER_JOIN);
        break;
    default:
        playUISound("");
        break;
    }
}
