#pragma once

#include "Foundation/Vector2.h"

#include <cstdint>
#include <memory>
#include <vector>

class NetworkMessage;
class StandardSoundPacket;

// The sound table's indexes, which sound messages carry and the client side's direct sounds use; the
// event name of each is the value of the constant of the same name (SFX_TUK_WALK for TukWalk).
enum class SoundEffect : uint32_t {
    TukWalk = 0,
    TukJumpUp = 1,
    TukJumpDown = 2,
    TukJumpAssistedSlow = 3,
    TukJumpAssistedFast = 4,
    TukJumpRunning = 5,
    TukLand = 6,
    TukFalling = 7,
    TukDeath = 8,
    EnemyBounce = 9,
    EnemyDeath = 10,
    EnemyDeathEmpty = 11,
    SoulPop = 12,
    EnemyCrawl = 13,
    BrdSqwk = 14,
    BrdImpct = 15,
    DiamondBounce = 16,
    DiamondCoreBounce = 17,
    DiamondRain = 18,
    DiamondCollect = 19,
    DiamondCoreCollect = 20,
    TiktakLand = 21,
    TiktakUse = 22,
    TiktakJump = 23,
    WarpUp = 24,
    WarpDown = 25,
    FinBounce = 26,
    FinDeath = 27,
    LevelmanWalk = 28,
    LevelmanLand = 29,
    Powerup = 30,
    BubblePop = 31,
    MachineImpact = 32,
    MachineExplosion = 33,
    MachBuild = 34,
    Void = 35,
    DemoFlash = 36,
    ScoreRvl = 37,
    LevelReveal = 38,
    LevelEnter = 39,
    WuzCrowned = 40,
    SecretGet = 41,
    MachSwOff = 42,
    MachSwOn = 43,
    AutoPop = 44,
    PlayerJoin = 45,
    ScoremanTransform = 46,
    LimboScoreboard = 47,
};

constexpr uint32_t kSoundEffectCount = 48;

// The server side's only way to ask for a sound: one creator per game sound makes a sound message with
// the sound's index, its world position and, where the sound has one, a parameter 0..1 from a value
// and the sound's range, and appends it to the destination list (the Server's outgoing event list),
// which owns it from then on. Only createVoid's message also goes to the peer. No creator checks its
// values. Main thread only.
class SFXFactory
{
public:
    // destination must outlive the factory.
    explicit SFXFactory(std::vector<std::unique_ptr<NetworkMessage>>& destination);

    // Sets the parameter to |value| placed within min..max as 0..1 (clamped; 0 when min equals max)
    // and sets hasParameter.
    static void setParameterFromRange(StandardSoundPacket& packet, float value, float min, float max);

    void createSound(const Vector2& position, uint32_t index);
    void createSoundWithParameter(const Vector2& position, uint32_t index, float value, float min, float max);

    void createCrowImpact(const Vector2& position);
    void createDiamondBounce(float, float, const Vector2& position);
    void createDiamondCoreBreak(const Vector2& position);
    void createDiamondCoreCollect(const Vector2& position);
    void createDiamondCollect(const Vector2& position);
    void createDiamondRain(const Vector2& position);
    void createEnemyBounce(float, float, const Vector2& position);
    void createEnemyCrawl(float, const Vector2& position);
    // Parameter sizeKind + 1 over 0..3.
    void createEnemyDeath(const Vector2& position, int32_t sizeKind);
    void createEnemyDeathEmpty(const Vector2& position, int32_t sizeKind);
    void createSoulPop(const Vector2& position);
    // Parameter a × b over SFX_FIN_BOUNCE_FORCE_MIN..MAX.
    void createFinBounce(float a, float b, const Vector2& position);
    void createFinDeath(float size, const Vector2& position);
    void createLevelManLand(float speed, const Vector2& position);
    void createLevelManWalk(float a, float b, const Vector2& position);
    void createTikTakUse(float force, const Vector2& position);
    void createTikTakEmpty(float force, const Vector2& position);
    void createTikTakJumpFail(const Vector2& position);
    // Warp down when direction is 1, else up; parameter speed × mass over the warp range times mass.
    void createWarp(float speed, float mass, const Vector2& position, int32_t direction);
    void createBubblePop(const Vector2& position, uint32_t);
    void createTukFalling(float speed, const Vector2& position);
    // A jump of a character's box at position: assisted, the slow assisted sound for an assist vector
    // of exactly (0, 0), else the fast one; otherwise up from region value 1, else down. A horizontal
    // velocity beyond half of TUKPHYSICS_MAX_SPEED_X either way adds the running jump.
    void createJump(const Vector2& position, int32_t regionValue, float velocityX, bool assisted,
                    const Vector2& assistVector);
    void createTukDeath(const Vector2& position);
    void createRunningJump(const Vector2& position);
    void createTukLand(float speed, const Vector2& position);
    void createTukWalk(float speed, const Vector2& position);
    void createPowerup(const Vector2& position);
    void createMachineImpact(float a, float b, const Vector2& position);
    void createMachineExplosion(const Vector2& position);
    void createMachineBuild(const Vector2& position);
    // Parameter speed × mass over SFX_VOID_SPEED_MIN..MAX; played on both machines.
    void createVoid(float speed, const Vector2& position, float mass);
    void createLevelReveal(const Vector2& position);
    void createScoreReveal(const Vector2& position);

private:
    StandardSoundPacket& queue(const Vector2& position, SoundEffect sound);
    void queueWithParameter(const Vector2& position, SoundEffect sound, float value, float min, float max);

    std::vector<std::unique_ptr<NetworkMessage>>* destination;
};
