/*
 * Draws a bouncer enemy in one of three sizes, with eyes that blink when it respawns. The size
 * kind in the first message picks the model, scales and soul for the base class, and then the
 * matching eyes. Later messages only move the enemy and switch its state; update then runs the
 * eyes itself while the bouncer is not chasing. The eyes start hidden and appear when the respawn
 * emitter ends.
 */
#include "Client/ClientBouncer.h"

#include "Client/EyeBlinker.h"
#include "Client/EyeShape.h"
#include "Client/Eyes.h"

#include "Foundation/Constants.h"
#include "Networking/EnemyPackets.h"

namespace {

constexpr int32_t kBigBouncer = 1;
constexpr int32_t kBossBouncer = 3;
// How far each body reaches towards the camera from its centre, in its model's units
// (assets/models/enemy.xml, big_bouncer.xml, enymormus_01.xml).
constexpr float kSmallBodyFront = 3.8f;
// Multiplied by the model scale to give the eyes' depth, so they sit at the front of the body: at
// a scale of 0.5, 8.6 would become 4.3.
constexpr float kBigBodyFront = 8.6f;
constexpr float kBossBodyFront = 62.0f;
// The eyes' shader variant of every enemy.
constexpr int32_t kEnemyEyeShader = 4;

} // namespace

// Runs before the base class is constructed, so it may use only the message and no member of the
// object.
EnemySettings ClientBouncer::makeSettings(const BouncerPacket& message)
{
    EnemySettings settings;
    settings.soulModelFile = "spirit.ruvv";
    switch (message.sizeKind) {
    case kBossBouncer:
        settings.modelFile = "enymormus_01.ruvv";
        settings.modelScale = ENEMY_BOSS_BOUNCER_MODEL_SCALE;
        settings.soulScale = ENEMY_BOSS_BOUNCER_SOUL_SCALE;
        settings.sizeKind = 3;
        break;
    case kBigBouncer:
        settings.modelFile = "big_bouncer.ruvv";
        settings.modelScale = ENEMY_LARGE_BOUNCER_MODEL_SCALE;
        settings.soulScale = ENEMY_LARGE_BOUNCER_SOUL_SCALE;
        settings.sizeKind = 1;
        break;
    // Any size kind other than 1 and 3 becomes a small bouncer, and its settings carry 0 whatever
    // the message held.
    default:
        settings.modelFile = "enemy.ruvv";
        settings.modelScale = ENEMY_SMALL_BOUNCER_MODEL_SCALE;
        settings.soulScale = ENEMY_SMALL_BOUNCER_SOUL_SCALE;
        settings.sizeKind = 0;
        break;
    }
    return settings;
}

ClientBouncer::ClientBouncer(const BouncerPacket& message)
    : ClientEnemy(message, makeSettings(message), message.position)
{
    // The cases must mirror those of makeSettings, or the eyes would be shaped and placed for
    // another body.
    switch (message.sizeKind) {
    case kBigBouncer:
        eyes = std::make_unique<Eyes>(this, EyeShape::makeBigBouncer(),
                                      getEyeBaseDepth(kBigBodyFront * ENEMY_LARGE_BOUNCER_MODEL_SCALE), 1, -1,
                                      false, kEnemyEyeShader);
        break;
    case kBossBouncer:
        // Only the boss's eyes depend on the size in the message: a size of 1.5 gives a scale of
        // 3.
        eyes = std::make_unique<Eyes>(this, EyeShape::makeBigBouncerScaled(2.0f * message.size),
                                      getEyeBaseDepth(kBossBodyFront * ENEMY_BOSS_BOUNCER_MODEL_SCALE), 1, -1,
                                      false, kEnemyEyeShader);
        break;
    default:
        eyes = std::make_unique<Eyes>(this, EyeShape::makeBouncer(),
                                      getEyeBaseDepth(kSmallBodyFront * ENEMY_SMALL_BOUNCER_MODEL_SCALE), 1, -1,
                                      false, kEnemyEyeShader);
        break;
    }
    // Hidden until onEmitterDestroyed sees the respawn emitter go.
    showEyes(false);
    blinker = std::make_unique<EyeBlinker>(this);
}

ClientBouncer::~ClientBouncer() = default;

void ClientBouncer::applyState(const StatePacket& message, float)
{
    // The cast is unchecked, so the caller must pass only bouncer messages.
    const auto& state = static_cast<const BouncerPacket&>(message);
    facing = state.facing;
    setPosition(state.position);
    setSoul(state.soulPosition, state.soulVisible);
    flag = state.disabled;
    eyesTracking = state.chasing;
}

void ClientBouncer::update(float frameTime)
{
    ClientEnemy::update(frameTime);
    // While chasing, the look target is left alone and the eyes are not advanced here.
    if (!eyesTracking) {
        eyes->clearLookTarget();
        eyes->update(frameTime);
    }
}

void ClientBouncer::onEmitterDestroyed(ParticleEmitter* emitter)
{
    // Compared before the base class handler runs, so the test does not depend on what that does
    // to respawnEmitter.
    if (emitter == respawnEmitter) {
        showEyes(true);
        blinker->blink(1, EYES_BLINK_ENEMY_RESPAWN_DURATION);
    }
    ClientEnemy::onEmitterDestroyed(emitter);
}
