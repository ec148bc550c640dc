/*
 * Shows a crow and drives its wing beat and wing sound from the state messages. The constructor
 * adds eyes to the models built by ClientEnemy and starts the wings; each applyState then places
 * body and soul, turns them to the side of the level they are on and derives a new wing speed.
 * That speed comes from the difference between successive messages, so lastPosition and
 * lastVerticalSpeed must carry over from one to the next.
 */
#include "Client/ClientCrow.h"

#include "Client/EyeShape.h"
#include "Client/Eyes.h"
#include "Client/Model.h"

#include "Application/FMODEvent.h"
#include "Application/SoundManager.h"
#include "Foundation/Constants.h"
#include "Foundation/Interpolation.h"
#include "Networking/EnemyPackets.h"
#include "Presentation/LevelServices.h"

namespace {

// The idle animation: the wing beat.
constexpr int32_t kIdleAnimation = 0;
// Holds until a message with a non-zero frame time sets a speed from the movement.
constexpr float kStartWingSpeed = 3.0f;
constexpr int32_t kEnemyEyeShader = 4;

} // namespace

EnemySettings ClientCrow::makeSettings()
{
    EnemySettings settings;
    settings.modelFile = "crow.ruvv";
    settings.soulModelFile = "crow_spirit.ruvv";
    settings.modelScale = ENEMY_CROW_MODEL_SCALE;
    settings.soulScale = ENEMY_CROW_SOUL_SCALE;
    settings.sizeKind = 0;
    settings.animated = true;
    settings.animationSet = "crow";
    return settings;
}

ClientCrow::ClientCrow(const CrowPacket& message) : ClientEnemy(message, makeSettings(), message.position)
{
    // Stops both models from choosing their own side, which applyState sets instead.
    model->clearFollowSplit();
    soulModel->clearFollowSplit();
    // Shown from the start, respawn or not.
    eyes =
        std::make_unique<Eyes>(this, EyeShape::makeBouncer(), getModelDepth(), 1, -1, false, kEnemyEyeShader);
    playWings(kStartWingSpeed);
}

ClientCrow::~ClientCrow()
{
    if (flapSound != nullptr) {
        flapSound->stop(true);
        delete flapSound;
    }
}

void ClientCrow::playWings(float speed)
{
    wingSpeed = speed;
    // Without a controller nothing plays, but the speed asked for is still recorded.
    if (AnimationController* controller = model->getAnimationController()) {
        controller->play(kIdleAnimation, speed);
    }
}

void ClientCrow::applyState(const StatePacket& message, float frameTime)
{
    const auto& state = static_cast<const CrowPacket&>(message);
    // As long as there is no sound, each message tries again to create it.
    if (flapSound == nullptr) {
        if (SoundManager* sounds = getSoundManager()) {
            flapSound = sounds->createSoundEvent(SFX_BRD_SUSTAIN, getPosition());
            if (flapSound != nullptr) {
                flapSound->start();
            }
        }
    } else {
        flapSound->setPanFromPosition(getPosition().x);
    }

    setPosition(state.position);
    setSoul(state.soulPosition, state.soulVisible);

    // Without a level the side is 1, which leaves the soul with 0.
    const int32_t side =
        level != nullptr ? getLevelServices().getTileKindAt(*level, state.centre.x, state.centre.y) : 1;
    model->setUpright(side);
    soulModel->setUpright(side == 1 ? 0 : 1);

    // A frame time of 0 would divide by zero, so the wings keep their speed then.
    if (frameTime != 0.0f) {
        // With an up sign of 1, a y change of 2 in 0.1 seconds gives v = 20; after a previous 10,
        // a is 100. An acceleration at the first bound gives t = 0 and the high speed, one at the
        // second t = 1 and the low speed.
        const float v = (state.position.y - lastPosition.y) * model->getUpSign() / frameTime;
        const float a = (v - lastVerticalSpeed) / frameTime;
        const float t = inverseLerp(ENEMY_CROW_ACCELERATION_FOR_MAXIMUM_FLAP_SPEED,
                                    ENEMY_CROW_ACCELERATION_FOR_MINIMUM_FLAP_SPEED, a);
        playWings(lerpClamped(ENEMY_CROW_ANIMATION_SPEED_HIGH, ENEMY_CROW_ANIMATION_SPEED_LOW, t));
        lastVerticalSpeed = v;
    }
    lastPosition = state.position;
}
