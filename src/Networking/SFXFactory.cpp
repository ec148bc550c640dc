/*
 * Turns game events into StandardSoundPacket messages, appended in call order to a list that the
 * factory points to but does not own. Each creator ends up in queue, which fills in the sound
 * index and position. Those with a strength go on to setParameterFromRange, mostly through
 * queueWithParameter, which maps a speed, force or size to 0..1 using the limits from Constants.h.
 * Creators whose parameters are unnamed ignore those values and keep them in the signature alone.
 */
#include "Networking/SFXFactory.h"

#include "Foundation/Constants.h"
#include "Networking/SoundPackets.h"

#include <algorithm>
#include <cmath>

SFXFactory::SFXFactory(std::vector<std::unique_ptr<NetworkMessage>>& destination) : destination(&destination)
{
}

void SFXFactory::setParameterFromRange(StandardSoundPacket& packet, float value, float min, float max)
{
    // The sign is dropped, so motion to the left sounds as strong as motion to the right: -15 in
    // 10..20 gives (15 - 10) / 10 = 0.5. Equal limits would divide by zero, hence the separate
    // case.
    const float t = min == max ? 0.0f : (std::fabs(value) - min) / (max - min);
    // Values outside the range land on its ends: 5 in 10..20 gives -0.5 and becomes 0, while 30
    // gives 2 and becomes 1.
    packet.parameter = std::clamp(t, 0.0f, 1.0f);
    packet.hasParameter = true;
}

void SFXFactory::createSound(const Vector2& position, uint32_t index)
{
    // SoundEffect is based on uint32_t, so the cast keeps the index as it is, and queue casts it
    // back for the packet.
    queue(position, SoundEffect(index));
}

void SFXFactory::createSoundWithParameter(const Vector2& position, uint32_t index, float value, float min,
                                          float max)
{
    queueWithParameter(position, SoundEffect(index), value, min, max);
}

StandardSoundPacket& SFXFactory::queue(const Vector2& position, SoundEffect sound)
{
    auto packet = std::make_unique<StandardSoundPacket>();
    packet->sound = uint32_t(sound);
    packet->position = position;
    // Taken before the move, which leaves the local pointer null. The packet itself stays where it
    // is on the heap, so the reference holds even when the list grows, until the list's owner
    // destroys the message.
    StandardSoundPacket& queued = *packet;
    destination->push_back(std::move(packet));
    return queued;
}

void SFXFactory::queueWithParameter(const Vector2& position, SoundEffect sound, float value, float min,
                                    float max)
{
    // The parameter is set after the packet has joined the list; this works because queue returns
    // the queued packet itself and not a copy.
    setParameterFromRange(queue(position, sound), value, min, max);
}

void SFXFactory::createCrowImpact(const Vector2& position)
{
    createSound(position, uint32_t(SoundEffect::BrdImpct));
}

void SFXFactory::createDiamondBounce(float, float, const Vector2& position)
{
    queue(position, SoundEffect::DiamondBounce);
}

void SFXFactory::createDiamondCoreBreak(const Vector2& position)
{
    // The sound table has no separate entry for a breaking core, so this plays DiamondCoreBounce.
    queue(position, SoundEffect::DiamondCoreBounce);
}

void SFXFactory::createDiamondCoreCollect(const Vector2& position)
{
    queue(position, SoundEffect::DiamondCoreCollect);
}

void SFXFactory::createDiamondCollect(const Vector2& position)
{
    queue(position, SoundEffect::DiamondCollect);
}

void SFXFactory::createDiamondRain(const Vector2& position)
{
    queue(position, SoundEffect::DiamondRain);
}

void SFXFactory::createEnemyBounce(float, float, const Vector2& position)
{
    queue(position, SoundEffect::EnemyBounce);
}

void SFXFactory::createEnemyCrawl(float, const Vector2& position)
{
    queue(position, SoundEffect::EnemyCrawl);
}

void SFXFactory::createEnemyDeath(const Vector2& position, int32_t sizeKind)
{
    // sizeKind 0, 1 and 2 give 1/3, 2/3 and 1. The added 1 keeps the smallest kind above 0, and
    // kinds past 2 are clamped to 1.
    queueWithParameter(position, SoundEffect::EnemyDeath, float(sizeKind + 1), 0.0f, 3.0f);
}

void SFXFactory::createEnemyDeathEmpty(const Vector2& position, int32_t sizeKind)
{
    // Scaled as in createEnemyDeath, so both death sounds react alike to the size.
    queueWithParameter(position, SoundEffect::EnemyDeathEmpty, float(sizeKind + 1), 0.0f, 3.0f);
}

void SFXFactory::createSoulPop(const Vector2& position)
{
    queue(position, SoundEffect::SoulPop);
}

void SFXFactory::createFinBounce(float a, float b, const Vector2& position)
{
    // The product is what gets scaled, so a zero in either factor gives a value of 0 before the
    // range is applied.
    queueWithParameter(position, SoundEffect::FinBounce, a * b, SFX_FIN_BOUNCE_FORCE_MIN,
                       SFX_FIN_BOUNCE_FORCE_MAX);
}

void SFXFactory::createFinDeath(float size, const Vector2& position)
{
    queueWithParameter(position, SoundEffect::FinDeath, size, SFX_FIN_DEATH_SIZE_MIN, SFX_FIN_DEATH_SIZE_MAX);
}

void SFXFactory::createLevelManLand(float speed, const Vector2& position)
{
    queueWithParameter(position, SoundEffect::LevelmanLand, speed, SFX_LEVELMAN_LAND_SPEED_MIN,
                       SFX_LEVELMAN_LAND_SPEED_MAX);
}

void SFXFactory::createLevelManWalk(float a, float b, const Vector2& position)
{
    queueWithParameter(position, SoundEffect::LevelmanWalk, a * b, SFX_LEVELMAN_WALK_FORCE_MIN,
                       SFX_LEVELMAN_WALK_FORCE_MAX);
}

void SFXFactory::createTikTakUse(float force, const Vector2& position)
{
    queueWithParameter(position, SoundEffect::TiktakUse, force, SFX_TIKTAK_USE_FORCE_MIN,
                       SFX_TIKTAK_USE_FORCE_MAX);
}

void SFXFactory::createTikTakEmpty(float force, const Vector2& position)
{
    // The sound is TiktakLand, but the range has its own EMPTY limits, apart from those of
    // createTikTakUse.
    queueWithParameter(position, SoundEffect::TiktakLand, force, SFX_TIKTAK_EMPTY_FORCE_MIN,
                       SFX_TIKTAK_EMPTY_FORCE_MAX);
}

void SFXFactory::createTikTakJumpFail(const Vector2& position)
{
    queue(position, SoundEffect::TiktakJump);
}

void SFXFactory::createWarp(float speed, float mass, const Vector2& position, int32_t direction)
{
    // Speed and both limits are multiplied by the mass, so for a positive mass it cancels out:
    // speed 15 in 10..20 gives 0.5 at mass 1 and at mass 3. A mass of 0 makes the limits equal,
    // and the parameter becomes 0.
    queueWithParameter(position, direction == 1 ? SoundEffect::WarpDown : SoundEffect::WarpUp, speed * mass,
                       SFX_WARP_FORCE_MIN * mass, SFX_WARP_FORCE_MAX * mass);
}

void SFXFactory::createBubblePop(const Vector2& position, uint32_t)
{
    queue(position, SoundEffect::BubblePop);
}

void SFXFactory::createTukFalling(float speed, const Vector2& position)
{
    queueWithParameter(position, SoundEffect::TukFalling, speed, SFX_TUK_FALL_SPEED_MIN,
                       SFX_TUK_FALL_SPEED_MAX);
}

void SFXFactory::createJump(const Vector2& position, int32_t regionValue, float velocityX, bool assisted,
                            const Vector2& assistVector)
{
    SoundEffect sound = regionValue == 1 ? SoundEffect::TukJumpUp : SoundEffect::TukJumpDown;
    // An assisted jump replaces the up or down choice, so regionValue has no effect on it.
    if (assisted) {
        sound = assistVector == Vector2(0.0f, 0.0f) ? SoundEffect::TukJumpAssistedSlow
                                                    : SoundEffect::TukJumpAssistedFast;
    }
    queue(position, sound);
    const float runningSpeed = TUKPHYSICS_MAX_SPEED_X / 2.0f;
    // The running sound comes on top of the jump sound, as a second message queued after it. Were
    // the maximum speed 10, a velocity of 6 or -6 would add it and exactly 5 would not.
    if (velocityX > runningSpeed || velocityX < -runningSpeed) {
        createRunningJump(position);
    }
}

void SFXFactory::createTukDeath(const Vector2& position)
{
    queue(position, SoundEffect::TukDeath);
}

void SFXFactory::createRunningJump(const Vector2& position)
{
    queue(position, SoundEffect::TukJumpRunning);
}

void SFXFactory::createTukLand(float speed, const Vector2& position)
{
    queueWithParameter(position, SoundEffect::TukLand, speed, SFX_TUK_LAND_SPEED_MIN, SFX_TUK_LAND_SPEED_MAX);
}

void SFXFactory::createTukWalk(float speed, const Vector2& position)
{
    queueWithParameter(position, SoundEffect::TukWalk, speed, SFX_TUK_WALK_MIN, SFX_TUK_WALK_MAX);
}

void SFXFactory::createPowerup(const Vector2& position)
{
    queue(position, SoundEffect::Powerup);
}

void SFXFactory::createMachineImpact(float a, float b, const Vector2& position)
{
    // Impacts of machines share the landing limits of TukLand; changing those constants changes
    // both sounds.
    queueWithParameter(position, SoundEffect::MachineImpact, a * b, SFX_TUK_LAND_SPEED_MIN,
                       SFX_TUK_LAND_SPEED_MAX);
}

void SFXFactory::createMachineExplosion(const Vector2& position)
{
    queue(position, SoundEffect::MachineExplosion);
}

void SFXFactory::createMachineBuild(const Vector2& position)
{
    createSound(position, uint32_t(SoundEffect::MachBuild));
}

void SFXFactory::createVoid(float speed, const Vector2& position, float mass)
{
    StandardSoundPacket& packet = queue(position, SoundEffect::Void);
    // Calls the range function directly because the packet is needed once more below. Unlike in
    // createWarp, the limits are not multiplied by the mass, so a heavier object gives a higher
    // parameter at the same speed.
    setParameterFromRange(packet, speed * mass, SFX_VOID_SPEED_MIN, SFX_VOID_SPEED_MAX);
    // Has to come before the list is sent; this flag is what sets the message apart from those of
    // the other creators.
    packet.setForLocalClient(false);
}

void SFXFactory::createLevelReveal(const Vector2& position)
{
    createSound(position, uint32_t(SoundEffect::LevelReveal));
}

void SFXFactory::createScoreReveal(const Vector2& position)
{
    createSound(position, uint32_t(SoundEffect::ScoreRvl));
}
