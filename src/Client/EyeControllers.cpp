/*
 * Picks the object that a pair of eyes looks at and passes its position on to the eyes. Each
 * controller's update clears targetChosen, reads the owner once into a Viewpoint and walks the
 * client objects, keeping the best one that passes canSee. applyLookTarget then acts on that
 * result, so it belongs after update in the frame.
 */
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

// The comparisons count as 1 or 0, so 2.5 gives 1 - 0 = 1, -2.5 gives -1, and 0 gives 0.
int32_t signOf(float v)
{
    return (v > 0.0f) - (v < 0.0f);
}

const std::vector<ClientObject*>& clientObjects()
{
    // Returned by reference when there is no listener, so it has to outlive the call.
    static const std::vector<ClientObject*> none;
    const ClientObjectCollectionListener* listener = Client::getInstance().getCollectionListener();
    return listener != nullptr ? listener->getObjects() : none;
}

const std::vector<ClientObject*>& clientCharacters()
{
    static const std::vector<ClientObject*> none;
    const ClientObjectCollectionListener* listener = Client::getInstance().getCollectionListener();
    return listener != nullptr ? listener->getCharacters() : none;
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

EyeController::Viewpoint EyeController::viewpoint() const
{
    return {owner->getPosition(), owner->getFacing(), owner->getWorldSide()};
}

bool EyeController::canSee(const ClientObject& object) const
{
    return canSee(object, object.getPosition(), viewpoint());
}

bool EyeController::canSee(const ClientObject& object, const Vector2& at, const Viewpoint& from)
{
    // An object at exactly the owner's x has sign 0, so an owner facing left or right does not see
    // it.
    if (object.isFlagSet() || signOf(at.x - from.position.x) != from.facing) {
        return false;
    }
    const Level* level = object.getLevel();
    // An object without a level counts as side 1, the same answer EyeOwner::getWorldSide gives in
    // that case.
    const int32_t side = level != nullptr ? getLevelServices().getTileKindAt(*level, at.x, at.y) : 1;
    return from.side == side;
}

void EnemyEyeController::update()
{
    targetChosen = false;
    const Viewpoint from = viewpoint();
    const bool unlimited = owner->hasUnlimitedInterest();
    // Squared distances: the nearest is the same.
    float best = std::numeric_limits<float>::max();
    const float range = EYES_INTEREST_RANGE * EYES_INTEREST_RANGE;
    ClientObject* chosen = nullptr;
    // The characters keep the order of the object list, so the first of two at the same distance wins
    // as it would in a walk over every object.
    for (ClientObject* object : clientCharacters()) {
        const Vector2 at = object->getPosition();
        const float dist = (at - from.position).lengthSqr();
        if (dist < best && (unlimited || dist < range) && canSee(*object, at, from)) {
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
            // The owner's side as the viewpoint took it: the owner has not moved since.
            const float s = from.side == 0 ? -1.0f : 1.0f;
            // The absolute sine stays between 0 and 1, so the offset swings from 0 to the full
            // strength in one direction only, and s reverses that direction on side 0.
            const float bob =
                std::fabs(std::sin(from.position.x / ENEMY_EYE_BOB_STEP_SIZE)) * s * ENEMY_EYE_BOB_STRENGTH;
            eyes->setBobOffset(Vector2(0.0f, bob));
        }
    }
}

void PlayerEyeController::update()
{
    targetChosen = false;
    const Viewpoint from = viewpoint();
    const Eyes* eyes = owner->getEyes();
    const Vector2 eyePoint = eyes != nullptr ? eyes->getEyePosition() : from.position;
    float best = 0.0f;
    ClientObject* chosen = nullptr;
    for (ClientObject* object : clientObjects()) {
        if (!isPlayerInterest(object->getObjectType())) {
            continue;
        }
        const Vector2 at = object->getPosition();
        const Vector2 d = at - eyePoint;
        const bool current = object->getRuntimeId() == targetRuntimeId;
        // The larger minimum for newcomers keeps an object near the limit from being picked up and
        // dropped again as the distance wavers.
        const float minimum = current ? EYES_MINIMUM_DISTANCE : EYES_MINIMUM_DISTANCE * 1.5f;
        if (std::fabs(d.x) < minimum || !canSee(*object, at, from)) {
            continue;
        }
        // The current target competes with its distance less EYES_INTEREST_RANGE, so another
        // object must be nearer by more than that range to replace it. The result can be negative,
        // which is why the first candidate is accepted through targetChosen and not by comparing
        // with best.
        const float dist = current ? d.length() - EYES_INTEREST_RANGE : d.length();
        if (!targetChosen || dist < best) {
            targetChosen = true;
            target = at;
            best = dist;
            chosen = object;
        }
    }
    targetObject = targetChosen ? chosen : nullptr;
    // Without a choice the id returns to its starting value, so the former target has no bonus
    // when it comes back into sight.
    targetRuntimeId = chosen != nullptr ? chosen->getRuntimeId() : 0xFFFFFFFFu;
}
