/*
 * Turns each player state message into a drawn position, facing and set of flags, then turns those
 * into animation, eye and light changes every frame. applyState() stores what the server reports
 * and moves the character through moveTo(), which either snaps or smooths. update() reads the
 * stored values: it chooses the animation first, places the model, and then advances model, eyes,
 * eye state, light phase and pointer. Both halves share position, velocity, airborne and the
 * ridden object's id, and update() draws from whatever the last message left there.
 */
#include "Client/ClientTuk.h"

#include "Client/Client.h"
#include "Client/ClientObjectCollectionListener.h"
#include "Client/EyeControllers.h"
#include "Client/EyeStates.h"
#include "Client/Eyes.h"
#include "Client/Model.h"
#include "Client/PlayerPointer.h"

#include "Application/NetworkServices.h"
#include "Foundation/Constants.h"
#include "Foundation/Interpolation.h"
#include "Foundation/Random.h"
#include "Networking/ObjectStatePackets.h"
#include "Presentation/LevelServices.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObjectFactory.h"
#include "Server/ServerTuk.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// What a player character does with each state message and each frame: where it is drawn, which
// way it faces and which animation it plays.

namespace {

// Compared with the speed along the character's own down direction; from here on the fast fall
// replaces the jump animation.
constexpr float kFallFastSpeed = 2.0f;
constexpr float kWalkSpeed = 1.0f;
// Indices understood by the animation controller's play() and getAnimationName(); animations
// without an index here are started by name.
constexpr int32_t kBasicIdle = 0;
constexpr int32_t kBasicWalking = 1;
constexpr int32_t kBasicJumpUp = 2;

float newBoredomTime()
{
    return randomFloat(TUKPHYSICS_BOREDOM_MIN_TIME, TUKPHYSICS_BOREDOM_MAX_TIME);
}

} // namespace

// The message must be a TukPacket, since the cast is unchecked. The flags are stored before the
// mount is looked up, so a message naming a mount the client does not know still updates them,
// while position, velocity and facing keep their last values.
void ClientTuk::applyState(const StatePacket& message, float frameTime)
{
    const auto& state = static_cast<const TukPacket&>(message);
    airborne = state.inAir;
    resting = state.wuzCrowned;
    if (characterIndex == 2) {
        // Wuz is marked only while he takes part, unless the constants show him always.
        if (PLAYER_POINTER_SHOW_WUZ_WHEN_INACTIVE || state.wuzActive) {
            pointer->enable();
        } else {
            pointer->disable();
        }
    }
    // Only ever set here, never cleared, so a later jump does not undo it.
    if (!state.inAir) {
        followLatched = true;
    }
    const ClientObject* ridden = state.onMount ? Client::getInstance().findObject(state.mountId) : nullptr;
    if (state.onMount && ridden == nullptr) {
        return;
    }
    // The message's velocity is the one the box moved at to reach the message's place this frame, so
    // the drawn character runs on at it. The last message's would leave it behind its box by the
    // change at every take-off, turn or fall, and the gap would close only at the smoothing's pace.
    velocity = state.velocity;
    if (ridden != nullptr) {
        // Carries the character along with its mount before smoothing, so that only its offset on
        // the mount is smoothed. If the mount went from x 10 to 12 since the last message, the
        // rider first moves by 2 as well. A newly boarded mount has no earlier place to compare
        // with and is skipped.
        if (riddenObjectId != -1 && uint32_t(riddenObjectId) == state.mountId) {
            position += ridden->getPosition() - riddenObjectLastPosition;
        }
        riddenObjectId = int32_t(state.mountId);
        riddenObjectLastPosition = ridden->getPosition();
        moveTo(frameTime, ridden->getPosition() + state.mountOffset);
    } else {
        riddenObjectId = -1;
        moveTo(frameTime, state.position);
    }
    // At zero horizontal velocity neither branch runs, and the character keeps the way it last
    // faced.
    if (velocity.x > 0.0f) {
        facing = 1;
    } else if (velocity.x < 0.0f) {
        facing = -1;
    }
    carrying = state.hasRiders;
    if (state.touchedInhabitant) {
        boredomTimer = newBoredomTime();
    }
}

bool ClientTuk::isSmoothed() const
{
    const NetworkServices& network = getNetworkServices();
    if (network.getMode() != 1 || !NETWORK_CLIENT_SMOOTHING_ENABLED) {
        return false;
    }
    // The peer steers the character whose server character this machine does not.
    const ServerObjectFactory* factory = Server::getInstance().getFactory();
    // The cast gives null for a missing player too, and then the position is not smoothed.
    const auto* server = factory != nullptr ? dynamic_cast<const ServerTuk*>(factory->getPlayer(characterIndex)) : nullptr;
    return server != nullptr && !server->isLocal();
}

// Without smoothing the target is taken as it is. With it, the position is first predicted from
// the velocity, then pulled part of the way to the target; too large a gap or a wrong region ends
// in a snap to the target.
void ClientTuk::moveTo(float frameTime, const Vector2& target)
{
    if (!isSmoothed()) {
        position = target;
        return;
    }
    // Between messages the position runs on at the message's velocity, stopped by the level's cells as
    // the character's own box would be: first along y (only in the air), then along x.
    if (predictionBox != nullptr) {
        // The box is put back at the drawn position on each call, because the smoothing below
        // moves that position without moving the box.
        predictionBox->setPosition(position.x, position.y);
        if (airborne) {
            predictionBox->moveY(velocity.y * frameTime);
            position.y = predictionBox->getPosition().y;
        } else {
            position.y = target.y;
        }
        predictionBox->moveX(velocity.x * frameTime);
        position.x = predictionBox->getPosition().x;
    } else {
        position.y = airborne ? position.y + velocity.y * frameTime : target.y;
        position.x += velocity.x * frameTime;
    }
    // Measured after the prediction, so it is the remaining error that counts and not the distance
    // travelled this frame.
    if ((position - target).length() > NETWORK_TUK_CLIENT_SMOOTHING_MAX_DISTANCE) {
        position = target;
        return;
    }
    const int32_t kindBefore = tileKindAt(position);
    const int32_t kindTarget = tileKindAt(target);
    // The power makes the pull independent of the frame rate. With a factor of 0.9, a frameTime of
    // 1 closes 0.9 of the gap; two of 0.5 each use k = 0.68 and leave 0.32 * 0.32, again about
    // 0.1.
    const float k = 1.0f - std::pow(1.0f - NETWORK_TUK_CLIENT_SMOOTH_FACTOR, frameTime);
    position.x = lerpClamped(position.x, target.x, k);
    position.y = lerpClamped(position.y, target.y, k);
    const int32_t kindNow = tileKindAt(position);
    // A point that strayed into a third kind of region would be drawn on the wrong side.
    if (kindNow != kindBefore && kindNow != kindTarget) {
        position = target;
    }
}

int32_t ClientTuk::tileKindAt(const Vector2& p) const
{
    return level != nullptr ? getLevelServices().getTileKindAt(*level, p.x, p.y) : 1;
}

// While riding, the work may be put off to a late update, because the drawing position depends on
// the mount's attach point. The early return comes before anything is cleared, so the recorded
// animation calls survive it.
void ClientTuk::update(float frameTime)
{
    if (riddenObjectId != -1 && Client::getInstance().requestLateUpdate(this)) {
        return;
    }
    animationCalls.clear();
    screenPositionDirty = true;
    Vectormath::Aos::Matrix4 m = Vectormath::Aos::Matrix4::identity();
    // Facing left is a mirror along x in the base matrix; the model's own rotation is the same for
    // both facings.
    if (facing < 0) {
        m.setElem(0, 0, -1.0f);
    }
    updateMovementAnimation();
    updateGroundAnimation(frameTime);
    model->setRotationY(std::numbers::pi_v<float> / 2.0f);
    const Vector2 p = getDrawingPosition();
    model->setPosition(p.x, p.y);
    model->setBaseMatrix(m);
    model->update(frameTime);
    eyes->update(frameTime);
    updateEyeState(frameTime);
    updateLightPhase(frameTime);
    pointer->update(position);
}

// Covers the air and walking; a character on the ground below walking speed is left to
// updateGroundAnimation().
void ClientTuk::updateMovementAnimation()
{
    if (airborne) {
        // In a region of kind 0 down is negative y. There a velocity.y of -3 becomes 3 and is a
        // fast fall, while in the other kind the same -3 is a rise and plays the jump.
        const float sign = tileKindAt(position) == 0 ? -1.0f : 1.0f;
        if (velocity.y * sign < kFallFastSpeed) {
            play(kBasicJumpUp, 1.0f);
        } else {
            startAnimation("FallDownFast", std::fabs(velocity.y));
        }
        eyeState->setFlag0(false);
    } else if (std::fabs(velocity.x) >= kWalkSpeed) {
        eyeState->setFlag0(false);
        play(kBasicWalking, std::fabs(velocity.x));
    }
}

// The cases are in order of priority, and the first that applies ends the method: scripted kneel,
// movement, resting, dance, boredom, then looking or idling. It runs after
// updateMovementAnimation(), so a scripted kneel is started after any walking or jumping call of
// the same frame.
void ClientTuk::updateGroundAnimation(float frameTime)
{
    eyeController->update();
    if (forcedKneel) {
        startAnimation("KneelDown", 1.0f);
        return;
    }
    if (std::fabs(velocity.x) >= kWalkSpeed || airborne) {
        boredomTimer = newBoredomTime();
        return;
    }
    if (resting) {
        startAnimation("KneelDown", 1.0f);
        model->setDepth(Z_DEPTHS_LEVELMEN_FRONT);
        eyes->setDepth(Z_DEPTHS_LEVELMEN_FRONT + 5.0f);
        return;
    }
    int32_t danceStep = 0;
    if (const char* dance = findTotemInRange(danceStep) ? chooseDance(danceStep, carrying) : nullptr) {
        // To the beat of the totem music; the wildest dance shuts the eyes.
        startAnimation(dance, MUSIC_TOTEM_MUSIC_BPM / 60.0f);
        eyeState->setFlag0(danceStep > TOTEM_TUK_DANCE_3_SCORE);
        return;
    }
    // Counts down only while nothing above has returned, so a dance merely pauses it. With 0.01
    // left and a frame of 0.016 it reaches -0.006 and the kneel starts; the next frame ends at
    // -0.022, which fails the crossing test below.
    boredomTimer -= frameTime;
    if (boredomTimer <= 0.0f) {
        // Kneels once as the timer crosses zero, then holds the kneel until something resets it.
        if (boredomTimer + frameTime > 0.0f) {
            startAnimation("KneelDown", 1.0f);
            eyeState->setFlag0(true);
        }
        return;
    }
    if (eyeController->hasTarget() && !carrying) {
        // The model still stands where the previous frame put it, since update() places it only
        // after this call.
        const float pose =
            lookUpPose(model->getPositionXY(), eyeController->getTarget(), facing, tileKindAt(position));
        animationCalls.push_back({"LookUp", pose});
        if (AnimationController* controller = model->getAnimationController()) {
            controller->playByName("LookUp", pose);
        }
    } else {
        play(kBasicIdle, 1.0f);
    }
    eyeState->setFlag0(false);
}

// Mirrors the offset so that ahead is positive x and up is negative y, whatever the facing and
// region. The angle is then mapped backwards onto 0 to 0.99 and scaled by 30, so the pose ends at
// 29.7. With equal up and down limits, a target level with the eyes has angle 0 and gives 0.5,
// pose 15.
float ClientTuk::lookUpPose(const Vector2& from, const Vector2& target, int32_t facing, int32_t tileKind)
{
    Vector2 d = target - from;
    if (facing < 0) {
        d.x = -d.x;
    }
    if (tileKind == 0) {
        d.y = -d.y;
    }
    const float lo = -std::numbers::pi_v<float> * EYES_TUK_MAX_DOWN_ANGLE;
    const float hi = std::numbers::pi_v<float> * EYES_TUK_MAX_UP_ANGLE;
    const float t = std::clamp(1.0f - inverseLerp(lo, hi, std::atan2(d.y, d.x)), 0.0f, 0.99f);
    return std::max(t, (1.0f - EYES_TUK_DOWN_ANGLE_CLAMP) / 2.0f) * 30.0f;
}

void ClientTuk::updateEyeState(float frameTime)
{
    if (eyeController->hasTarget()) {
        const ClientObject* watched = eyeController->getTargetObject();
        const ObjectType type = watched->getObjectType();
        if (std::fabs(watched->getPosition().x - position.x) <= EYES_BLINK_TRACKING_THRESHOLD &&
            (type == ObjectType::Bouncer || type == ObjectType::Walker || type == ObjectType::Crow)) {
            eyeState->setFlag4(true);
        }
    }
    eyeState->update(frameTime);
    // These four flags last for one update and must be raised again each frame; flag 0 is left
    // alone because the animation choice sets it.
    eyeState->setFlag1(false);
    eyeState->setFlag3(false);
    eyeState->setFlag2(false);
    eyeState->setFlag4(false);
}

// Falls back to the plain position unless the mount is another player character with the same
// upright state; that type check is also what makes the cast below valid.
Vector2 ClientTuk::getDrawingPosition() const
{
    Vector2 p = position;
    if (riddenObjectId == -1) {
        return p;
    }
    ClientObject* ridden = Client::getInstance().findObject(uint32_t(riddenObjectId));
    if (ridden == nullptr || ridden->getObjectType() != ObjectType::Tuk ||
        ridden->getModel()->isUpright() != model->isUpright()) {
        return p;
    }
    auto* other = static_cast<ClientTuk*>(ridden);
    const Vector2 r = other->getPosition();
    const Vector2 a = other->getAttachPoint();
    // Puts the box centre half a height plus the mount's head offset above the attach point. With
    // a.y 10, height 2 and offset 0.5, an up sign of 1 gives 8.5 and -1 gives 11.5.
    p.y = a.y - model->getUpSign() * (size.y / 2.0f + other->topOfHeadOffset);
    // Adds the attach point's sideways shift from the mount's centre, so the rider sways with the
    // animated head.
    p.x = position.x + (a.x - r.x);
    return p;
}

void ClientTuk::updateLightPhase(float frameTime)
{
    // The far speed applies while either of the two players is missing.
    float t = 1.0f;
    const ClientObjectCollectionListener* listener = Client::getInstance().getCollectionListener();
    const ClientObject* first = listener != nullptr ? listener->getPlayer(0) : nullptr;
    const ClientObject* second = listener != nullptr ? listener->getPlayer(1) : nullptr;
    if (first != nullptr && second != nullptr) {
        t = inverseLerp(SHARED_LIGHT_DISTANCE_CLOSE, SHARED_LIGHT_DISTANCE_FAR,
                        (first->getPosition() - second->getPosition()).length());
    }
    // Character 2 keeps speed 0, so its phase stands still.
    float speed = 0.0f;
    if (characterIndex == 0) {
        speed =
            lerpClamped(SHARED_LIGHT_FLUCTUATION_SPEED_CLOSE_PIM, SHARED_LIGHT_FLUCTUATION_SPEED_FAR_PIM, t);
    } else if (characterIndex == 1) {
        speed =
            lerpClamped(SHARED_LIGHT_FLUCTUATION_SPEED_CLOSE_LOX, SHARED_LIGHT_FLUCTUATION_SPEED_FAR_LOX, t);
    }
    constexpr float kTurn = 2.0f * std::numbers::pi_v<float>;
    lightPhase = std::fmod(lightPhase + frameTime * speed, kTurn);
    // fmod keeps the sign of its first argument, so a negative speed needs this turn to bring the
    // phase back to 0 or above.
    if (lightPhase < 0.0f) {
        lightPhase += kTurn;
    }
}

// The call is recorded even when the model has no controller, so getAnimationCalls() reports the
// choice either way.
void ClientTuk::play(int32_t basicAnimation, float speed)
{
    animationCalls.push_back({AnimationController::getAnimationName(basicAnimation), speed});
    if (AnimationController* controller = model->getAnimationController()) {
        controller->play(basicAnimation, speed);
    }
}

void ClientTuk::startAnimation(const std::string& name, float speed)
{
    animationCalls.push_back({name, speed});
    if (AnimationController* controller = model->getAnimationController()) {
        controller->startAnimation(name, speed, true);
    }
}
