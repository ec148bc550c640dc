#include "Client/EyeControllers.h"

#include "Client/Client.h"
#include "Client/ClientObject.h"
#include "Client/ClientObjectCollectionListener.h"
#include "Client/EyeOwner.h"
#include "Client/Eyes.h"

#include "Foundation/Constants.h"
#include "Presentation/LevelServices.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

int32_t signOf(float v)
{
    return (v > 0.0f) - (v < 0.0f);
}

const std::vector<ClientObject*>& clientObjects()
{
    static const std::vector<ClientObject*> none;
    const ClientObjectCollectionListener* listener = Client::getInstance().getCollectionListener();
    return listener != nullptr ? listener->getObjects() : none;
}

bool isPlayerInterest(ObjectType type)
{
    return type == ObjectType::Tuk || type == ObjectType::Bouncer || type == ObjectType::LevelMan ||
           type == ObjectType::Walker || type == ObjectType::Crow;
}

} // namespace

void EyeController::update() {}

void EyeController::applyLookTarget()
{
    Eyes* eyes = owner->getEyes();
    if (eyes == nullptr) {
        return;
    }
    if (targetChosen) {
        eyes->setLookTarget(target);
    } else {
        eyes->clearLookTarget();
    }
}

bool EyeController::canSee(const ClientObject& object) const
{
    if (object.isFlagSet()) {
        return false;
    }
    const Vector2 p = object.getPosition();
    if (signOf(p.x - owner->getPosition().x) != owner->getFacing()) {
        return false;
    }
    const Level* level = object.getLevel();
    const int32_t side = level != nullptr ? getLevelServices().getTileKindAt(*level, p.x, p.y) : 1;
    return owner->getWorldSide() == side;
}

void EnemyEyeController::update()
{
    targetChosen = false;
    float best = std::numeric_limits<float>::max();
    const Vector2 from = owner->getPosition();
    const bool unlimited = owner->hasUnlimitedInterest();
    ClientObject* chosen = nullptr;
    for (ClientObject* object : clientObjects()) {
        if (object->getObjectType() != ObjectType::Tuk || !canSee(*object)) {
            continue;
        }
        const float dist = (object->getPosition() - from).length();
        if (dist < best && (unlimited || dist < EYES_INTEREST_RANGE)) {
            best = dist;
            chosen = object;
        }
    }
    if (chosen != nullptr) {
        targetChosen = true;
        targetObject = chosen;
        target = chosen->getPosition();
    }
    if (bobEnabled) {
        if (Eyes* eyes = owner->getEyes()) {
            const float s = owner->getWorldSide() == 0 ? -1.0f : 1.0f;
            const float bob =
                std::fabs(std::sin(from.x / ENEMY_EYE_BOB_STEP_SIZE)) * s * ENEMY_EYE_BOB_STRENGTH;
            eyes->setBobOffset(Vector2(0.0f, bob));
        }
    }
}

void PlayerEyeController::update()
{
    targetChosen = false;
    const Eyes* eyes = owner->getEyes();
    const Vector2 from = eyes != nullptr ? eyes->getEyePosition() : owner->getPosition();
    float best = 0.0f;
    ClientObject* chosen = nullptr;
    for (ClientObject* object : clientObjects()) {
        if (!isPlayerInterest(object->getObjectType()) || !canSee(*object)) {
            continue;
        }
        const Vector2 d = object->getPosition() - from;
        float dist = d.length();
        const bool current = object->getRuntimeId() == targetRuntimeId;
        const float minimum = current ? EYES_MINIMUM_DISTANCE : EYES_MINIMUM_DISTANCE * 1.5f;
        if (std::fabs(d.x) < minimum) {
            continue;
        }
        if (current) {
            dist -= EYES_INTEREST_RANGE;
        }
        if (!targetChosen || dist < best) {
            targetChosen = true;
            target = object->getPosition();
            best = dist;
            chosen = object;
        }
    }
    targetObject = targetChosen ? chosen : nullptr;
    targetRuntimeId = chosen != nullptr ? chosen->getRuntimeId() : 0xFFFFFFFFu;
}
