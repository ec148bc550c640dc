/*
 * Runs the player characters on the server. A local one turns input into friction, acceleration
 * and jumps, while a remote one just carries on or ends a jump already under way. update sets the
 * order: mode settings and movement come before the base step, the position limits after it, and
 * the messages follow with the corrected values. The jump is a small state machine held in
 * jumping, jumpTime, jumpStartY and jumpVelocity, which the input code and the remote step share
 * and from which the server state packet tells the peer how far it has got.
 */
#include "Server/ServerTuk.h"

#include "Application/InGameState.h"
#include "Application/State.h"
#include "Application/InputManager.h"
#include "Application/NetworkServices.h"
#include "Application/StateManager.h"
#include "Foundation/Constants.h"
#include "Networking/CharacterEventPackets.h"
#include "Networking/ObjectStatePackets.h"
#include "Networking/ObjectType.h"
#include "Networking/ServerTukPacket.h"
#include "Networking/SFXFactory.h"
#include "Networking/SoundPackets.h"
#include "Presentation/Camera.h"
#include "Presentation/CameraQueries.h"
#include "Presentation/ClientServices.h"
#include "Presentation/LevelServices.h"
#include "Server/ObjectData.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerLevelMan.h"
#include "Server/ServerObjectFactory.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kPim = 0;
constexpr int32_t kLox = 1;
constexpr int32_t kWuz = 2;

// The held time is a float sum of frame steps: three steps of 1/60 s come out a few nanoseconds
// above 0.05, so a press exactly one window before landing would miss it by rounding.
constexpr float kHeldTimeSlack = 1e-5f;

// What sets the characters apart physically: the height goes into the box's size, the weight
// becomes its mass, and the passer class is handed to the box as it is.
struct CharacterTraits
{
    float height;
    float weight;
    int passerClass;
};

// Any index beyond Lox's is taken for Wuz, with a weight of 1.
CharacterTraits traitsOf(int32_t index)
{
    switch (index) {
    case kPim:
        return {TUKPHYSICS_PIM_HEIGHT, TUKPHYSICS_PIM_WEIGHT, 2};
    case kLox:
        return {TUKPHYSICS_LOX_HEIGHT, TUKPHYSICS_LOX_WEIGHT, 3};
    case kWuz:
        return {TUKPHYSICS_WUZ_HEIGHT, TUKPHYSICS_WUZ_WEIGHT, 4};
    default:
        return {TUKPHYSICS_WUZ_HEIGHT, 1.0f, 4};
    }
}

bool isFlowMode()
{
    const auto* game = StateManager::getInstance().getInGameState();
    return game != nullptr && game->isFlowMode();
}

bool isPausePopupShown()
{
    StateManager& states = StateManager::getInstance();
    const auto* pause = dynamic_cast<const Popup*>(states.getState(kPausePopupId));
    // The cast gives null when there is no such state and when it is not a popup; both count as
    // not shown.
    return pause != nullptr && states.isPopupShown(pause);
}

float runningSpeed()
{
    return isFlowMode() ? TUKPHYSICS_FLOW_MAX_SPEED_X : TUKPHYSICS_MAX_SPEED_X;
}

// The take-off speed that covers height at constant speed for the held phase and ballistically after.
float takeOffSpeed(float height, float gravity)
{
    // Solves v * t + v * v / (2 * gravity) = height for v. With t = 0.1, gravity 50 and height 6
    // the root is 0.5 and v is 20: the held phase covers 2 and the ballistic rise 400 / 100 = 4,
    // which makes 6.
    const float t = TUKPHYSICS_JUMP_CANCEL_TIME;
    return gravity * (std::sqrt(t * t + 2.0f * height / gravity) - t);
}

void queue(std::unique_ptr<NetworkMessage> message)
{
    Server::getInstance().queueMessage(std::move(message));
}

// The box the character gives the peer's states, and the main one: the same size and settings.
std::unique_ptr<PhysicsBox> makeCharacterBox(Level* level, const Vector2& centre, const Vector2& size,
                                             PhysicsBoxOwner* owner, float weight, int passerClass)
{
    // Gravity and terminal velocity are not set here, because applyGravitySettings gives them to
    // both boxes on each update.
    auto box = std::make_unique<PhysicsBox>(level, centre, size, owner);
    box->setMass(weight);
    box->setMaxSpeedX(TUKPHYSICS_MAX_SPEED_X);
    box->setPasserClass(passerClass);
    box->setBounce(0.0f);
    return box;
}

} // namespace

// Shared by all characters. A jumpSpeed of 0 means that neither speed has been computed yet.
float ServerTuk::jumpSpeed = 0.0f;
float ServerTuk::flowJumpSpeed = 0.0f;

ServerTuk::ServerTuk(Level* level, int32_t characterIndex, float x, float y, int32_t runtimeId, bool isLocal)
    : Rider(level, int32_t(ObjectType::Tuk), nullptr, runtimeId), characterIndex(characterIndex), local(isLocal)
{
    setAuthority(isLocal);
    const CharacterTraits traits = traitsOf(characterIndex);
    const Vector2 size(TUKPHYSICS_WIDTH, traits.height);
    // box is a raw pointer, so the smart pointer gives it up here. The shadow box stays in its
    // smart pointer and gets no owner object.
    box = makeCharacterBox(level, Vector2(x, y), size, this, getWeight(), traits.passerClass).release();
    if (!isLocal) {
        box->setTikTakRole(PhysicsBox::kLaunchedByTikTak);
    }
    shadowBox = makeCharacterBox(level, Vector2(x, y), size, nullptr, getWeight(), traits.passerClass);
    shadowBox->setTikTakRole(0);
    // Only the peer's states move the shadow box; it is never drawn, not even as a bounding box.
    shadowBox->hideDebugOutline();
    computeJumpSpeeds();

    // In the soak test these types are not made solid here, so that they do not stand in the way
    // of the run.
    if (!(isDebugSwitchOn(DEBUGGING_SOAK_TEST))) {
        for (ObjectType type : {ObjectType::Tuk, ObjectType::Inhabitant, ObjectType::LevelMan, ObjectType::SecretMan}) {
            solidAgainst[size_t(type)] = true;
        }
    }
    for (ObjectType type : {ObjectType::Walker, ObjectType::Bouncer, ObjectType::Crow, ObjectType::Diamond,
                            ObjectType::DiamondRain, ObjectType::DiamondCore, ObjectType::Totem, ObjectType::Trink}) {
        touchTypes.insert(int32_t(type));
    }
    // Fins are in the solid list above but not in this one, so touching one from above does not
    // start a ride.
    rideableTypes = {int32_t(ObjectType::Tuk), int32_t(ObjectType::LevelMan), int32_t(ObjectType::SecretMan)};

    // Queued for each character made, so a respawn sends it too.
    auto music = std::make_unique<MusicEffectPacket>();
    music->setEffect(0);
    queue(std::move(music));

    syncMode = kSyncServerState;
    setStateRate(NETWORK_TUK_UPDATE_RATE);
}

ServerTuk::~ServerTuk()
{
    // Stops the music together with the character, since it would otherwise outlast the one it
    // belongs to.
    if (isWuzActive()) {
        getLevelServices().stopWuzMusic();
    }
}

std::unique_ptr<ServerObject> ServerTuk::createPlayer(Level* level, ObjectData* data, int32_t runtimeId)
{
    const Vector2 position = data->getPosition();
    // A record makes the third character, driven by this machine, whatever else the record holds.
    // data must not be null, as its position is read at once.
    return std::make_unique<ServerTuk>(level, kWuz, position.x, position.y, runtimeId, true);
}

void ServerTuk::computeJumpSpeeds()
{
    // The first character computes both speeds and later ones return here. The speeds depend on
    // constants alone, so one computation serves all.
    if (jumpSpeed != 0.0f) {
        return;
    }
    jumpSpeed = takeOffSpeed(TUKPHYSICS_JUMP_HEIGHT, TUKPHYSICS_GRAVITY);
    flowJumpSpeed = takeOffSpeed(TUKPHYSICS_FLOW_JUMP_HEIGHT, TUKPHYSICS_FLOW_GRAVITY);
}

float ServerTuk::getWeight() const
{
    return traitsOf(characterIndex).weight;
}

Vector2 ServerTuk::getVelocity() const
{
    return box->getVelocity();
}

void ServerTuk::killPlayer()
{
    // The third character ignores this call. The kill in update goes straight to kill and is not
    // held back by this test.
    if (characterIndex != kWuz) {
        kill(0);
    }
}

void ServerTuk::update(float dt)
{
    // Mode 1 is the one in which states go to a peer, and the third character does not stay in it.
    // The kill does not return, so the rest of this update still runs.
    if (characterIndex == kWuz && getNetworkServices().getMode() == 1) {
        kill(0);
    }
    checkWuzActivation();
    applyGravitySettings();
    if (local) {
        updateLocalMovement(dt);
    } else {
        updateRemoteJump(dt);
    }
    // The base step follows the movement code, so it works with the velocity and acceleration
    // chosen in this frame.
    Rider::update(dt);
    // The position limits correct the place reached by the base step. The camera limit comes
    // second and has the last word where the two disagree.
    keepNearPartner();
    keepInsideCamera();
    restoreMass();
    soakTestRun(dt);
    sendMovement();
    if (box->isGrounded()) {
        // The list lasts for one stay in the air: an update that ends on the ground empties it.
        warpRegions.clear();
    }
    scheduleDynamicUpdate(dt);
    holdOffRidersIfGravityModified();
}

// Input ---------------------------------------------------------------------------------------------

PlayerInputState ServerTuk::readInput() const
{
    return InputManager::getInstance().getInputState(characterIndex);
}

bool ServerTuk::isInputBlocked() const
{
    // The third character takes input in wuzState 1 alone; the pause popup blocks every character.
    return (characterIndex == kWuz && wuzState != 1) || isPausePopupShown();
}

bool ServerTuk::isJumpPressed(const PlayerInputState& input)
{
    // The button depends on the region the box is in: jumpDown in region 0, jumpUp in region 1,
    // none elsewhere. A button held while crossing into the other region therefore reads as
    // released.
    switch (box->getRegionValue()) {
    case 0:
        return input.jumpDown != 0;
    case 1:
        return input.jumpUp != 0;
    default:
        return false;
    }
}

// Running -------------------------------------------------------------------------------------------

void ServerTuk::applyGravitySettings()
{
    // The shadow box falls as the character does while it catches up with the peer's states.
    const bool flow = isFlowMode();
    // Set on each update, so a change of flow mode reaches characters that already exist.
    for (PhysicsBox* each : {box, shadowBox.get()}) {
        each->setGravity(flow ? TUKPHYSICS_FLOW_GRAVITY : TUKPHYSICS_GRAVITY);
        each->setTerminalVelocity(flow ? TUKPHYSICS_FLOW_TERMINAL_VELOCITY : TUKPHYSICS_TERMINAL_VELOCITY);
    }
}

void ServerTuk::updateLocalMovement(float dt)
{
    const PlayerInputState input = readInput();
    applyFriction(input);
    applyRunAcceleration(input);
    updateJumping(dt);
}

// Braking applies when the input is blocked, when it does not point along the motion, or when the
// speed is above what it asks for. With a running speed of 10 and moveX 0.5 the target is 5: a
// velocity of 7 brakes, 4 does not, and -4 does. A box at rest needs no braking unless the input
// is blocked.
bool ServerTuk::wantsFriction(const PlayerInputState& input)
{
    if (isInputBlocked()) {
        return true;
    }
    const float velocity = box->getVelocity(0);
    if (velocity == 0.0f) {
        return false;
    }
    const float target = input.moveX * runningSpeed();
    if (target == 0.0f || signum(target) != signum(velocity)) {
        return true;
    }
    return std::fabs(velocity) > std::fabs(target);
}

void ServerTuk::applyFriction(const PlayerInputState& input)
{
    const bool braking = wantsFriction(input);
    // The first argument is no axis here: 0 is the factor on the ground and 1 the one in the air.
    // A factor of 1 leaves the velocity alone, and makeServerStatePacket reads that as friction
    // off.
    box->setFriction(0, braking ? TUKPHYSICS_FRICTION_X : 1.0f);
    box->setFriction(1, braking ? TUKPHYSICS_AIR_FRICTION_X : 1.0f);
}

void ServerTuk::applyRunAcceleration(const PlayerInputState& input)
{
    const float axis = isInputBlocked() ? 0.0f : input.moveX;
    // The sign of the input gives the direction at full acceleration, and its size scales the
    // speed limit: 0.5 accelerates as hard as 1 but up to half the running speed. Blocked input
    // makes both 0.
    box->setAccelerationX(float(signum(axis)) * getRunAcceleration());
    box->setMaxSpeedX(std::fabs(axis) * runningSpeed());
}

float ServerTuk::getRunAcceleration() const
{
    // Takes the box from rest to the normal top speed in the set time: a speed of 12 in 0.5
    // seconds needs 24. The base is the same in flow mode.
    const float base = TUKPHYSICS_MAX_SPEED_X / TUKPHYSICS_SECONDS_TO_MAX_SPEED;
    return box->isAirborne() ? base * TUKPHYSICS_AIR_ACCELERATION_MODIFIER : base;
}

ServerObject* ServerTuk::getPartner() const
{
    // The first two characters are each other's partner and the third has none. The result is also
    // null while the partner has not joined the world.
    if (characterIndex != kPim && characterIndex != kLox) {
        return nullptr;
    }
    return Server::getInstance().getFactory()->getPlayer(characterIndex == kPim ? kLox : kPim);
}

void ServerTuk::keepNearPartner()
{
    ServerObject* partner = getPartner();
    if (partner == nullptr || !partner->hasBox()) {
        return;
    }
    const float partnerX = partner->getBox()->getPosition().x;
    // The width does not fall below CAMERA_ZOOM, however close the camera is. With a width of 20,
    // a buffer of 1 and the partner at 50, the character may be between 32 and 68; at 30 it is
    // moved by 2 and its horizontal velocity is cleared.
    const float width = std::max(CAMERA_ZOOM, getClientServices().getCameraZoom() * CAMERA_ZOOM);
    const float left = partnerX - width + 2.0f * CAMERA_BUFFER;
    const float right = partnerX + width - 2.0f * CAMERA_BUFFER;
    if (box->getPosition().x < left) {
        box->moveX(left - box->getPosition().x);
        box->setVelocity(0, 0.0f);
    }
    if (box->getPosition().x > right) {
        box->moveX(right - box->getPosition().x);
        box->setVelocity(0, 0.0f);
    }
}

void ServerTuk::keepInsideCamera()
{
    if (characterIndex != kPim && characterIndex != kLox) {
        return;
    }
    const Camera* camera = getClientServices().getCamera();
    if (camera == nullptr) {
        return;
    }
    const float minX = camera->getLeftLimit();
    const float maxX = camera->getRightLimit();
    const float x = box->getPosition().x;
    if (x >= minX && x <= maxX) {
        return;
    }
    const float outwards = x < minX ? -1.0f : 1.0f;
    // A character beyond a limit is put back when it faces outwards. One that faces inwards is
    // left alone, so it can walk back into view without a jump in its position.
    if (box->updateFacing() == outwards) {
        box->setVelocity(0, 0.0f);
        box->moveToX(x < minX ? minX : maxX);
    }
}

void ServerTuk::restoreMass()
{
    // A mass below 0.01 is taken for one that was lowered during a ride, so the character's own
    // weight comes back once the ride is over.
    if (!isRiding() && box->getMass() < 0.01f) {
        box->setMass(getWeight());
    }
}

void ServerTuk::soakTestRun(float dt)
{
    if (!isDebugSwitchOn(DEBUGGING_SOAK_TEST)) {
        return;
    }
    const CameraLevelServices* levelServices = getCameraLevelServices();
    const Vector2 position = box->getPosition();
    if (levelServices != nullptr && position.x < float(levelServices->getBoundsRight())) {
        // Moves by teleport, past the running code, and keeps y: a speed of 30 at 1/60 second
        // gives a step of 0.5. The run stops at the level's right bound.
        box->teleport(position.x + dt * DEBUGGING_SOAK_TEST_SPEED, position.y);
    }
}

void ServerTuk::sendMovement()
{
    auto packet = std::make_unique<MovementPacket>();
    packet->runtimeId = uint32_t(getRuntimeId());
    packet->airborne = box->isAirborne();
    // Pushing against a wall counts as moving although the velocity is 0, and so does sliding on
    // after the input is released.
    packet->moving = readInput().moveX != 0.0f || box->getVelocity(0) != 0.0f;
    queue(std::move(packet));
}

void ServerTuk::scheduleDynamicUpdate(float dt)
{
    // A rate of 0 switches the extra states off; it also has to stop here because the rate is a
    // divisor below.
    if (!local || NETWORK_TUK_DYNAMIC_UPDATE_RATE == 0.0f) {
        return;
    }
    const PlayerInputState input = readInput();
    const float groundFriction = box->getFriction(0);
    if (input.moveX != lastInput.moveX || jumping != lastJumping || groundFriction != lastGroundFriction) {
        // The flag stays set until a slot is free, so a change during the cooldown goes out late
        // instead of being dropped, and several changes share one state.
        dynamicUpdatePending = true;
    }
    dynamicUpdateCooldown = dynamicUpdateCooldown > 0.0f ? dynamicUpdateCooldown - dt : 0.0f;
    // A state that tells of a change travels unreliably, and when it is lost the next regular one is
    // up to 1/15 s away: a take-off then shows that much late, by up to 4 cells of the rise. So each
    // change goes out once more in the next dynamic slot; both are lost far less often than one.
    if (dynamicUpdateCooldown <= 0.0f && (dynamicUpdatePending || dynamicUpdateRepeat)) {
        forceStateUpdate(false);
        // Added rather than assigned, so an overrun shortens the next wait: at a rate of 20 a
        // cooldown of -0.01 becomes 0.04. An overrun with nothing to send is not saved up, as the
        // next update puts it back to 0.
        dynamicUpdateCooldown += 1.0f / NETWORK_TUK_DYNAMIC_UPDATE_RATE;
        // Offline no state leaves the machine: a repeat there would only draw another random
        // countdown and move every later random draw of the game.
        dynamicUpdateRepeat = dynamicUpdatePending && getNetworkServices().getMode() == 1;
        // Cleared after the repeat flag has been taken from it. A repeat finds it false and so
        // does not ask for a further one.
        dynamicUpdatePending = false;
    }
    lastInput = input;
    lastGroundFriction = groundFriction;
    lastJumping = jumping;
}

void ServerTuk::holdOffRidersIfGravityModified()
{
    // Equal signs mean that gravity acts as the region has it. While they differ, each update
    // renews the riders' lock, so it holds on for a while after the last such update.
    if (box->getGravitySign() == box->getRegionSign()) {
        return;
    }
    for (ServerObject* rider : getRiders()) {
        rider->lockServerState(1.0f);
    }
}

// Jumping -------------------------------------------------------------------------------------------

void ServerTuk::updateJumping(float dt)
{
    if (jumping) {
        updateJump(dt);
    } else if (box->isGrounded()) {
        tryJump();
    }
    // Updated last, so tryJump sees 0 in the first frame of a press. The time also runs in the
    // air: with a window of 0.05 and steps of 1/60, a button pressed three steps before landing
    // still jumps, and one held for four does not.
    jumpHeldTime = isJumpPressed(readInput()) ? jumpHeldTime + dt : 0.0f;
}

void ServerTuk::tryJump()
{
    const bool pressed = !isInputBlocked() && isJumpPressed(readInput());
    float left = 0.0f;
    float right = 0.0f;
    const float feet = box->getFeetEdge();
    const bool onTikTak = !DEBUGGING_ENABLE_JUMP_ON_TIKTAK && box->findTikTakBelow(feet, left, right);
    // The limit on the held time keeps a button that stays down from starting a new jump at each
    // landing.
    if (!pressed || jumpHeldTime > TUKPHYSICS_JUMP_BUTTON_WINDOW + kHeldTimeSlack) {
        return;
    }
    if (onTikTak) {
        // Pushes the held time beyond the window, so one press makes one attempt. Releasing the
        // button sets it back to 0 and allows the next.
        jumpHeldTime = TUKPHYSICS_JUMP_BUTTON_WINDOW + 1.0f;
        auto attempt = std::make_unique<AttemptJumpTikTakPacket>();
        attempt->runtimeId = uint32_t(getRuntimeId());
        attempt->leftX = left;
        attempt->rightX = right;
        attempt->y = feet;
        attempt->gravitySign = box->getGravitySign();
        queue(std::move(attempt));
        return;
    }
    Vector2 mountVelocity;
    bool offPlayer = false;
    // The mount's velocity and type are read before startJump, because jumpOff in there may end
    // the ride. Without a mount the velocity keeps its default.
    if (ServerObject* mount = getRidden(); mount != nullptr && mount->hasBox()) {
        mountVelocity = mount->getBox()->getVelocity();
        offPlayer = mount->getObjectType() == int32_t(ObjectType::Tuk);
    }
    Server::getInstance().getSfxFactory()->createJump(box->getPosition(), box->getRegionValue(),
                                                      box->getVelocity(0), offPlayer, mountVelocity);
    // The riders are asked for while the character is still on the ground, before the jump starts.
    if (!getRiders().empty()) {
        auto burden = std::make_unique<JumpedWithBurdenPacket>();
        burden->runtimeId = uint32_t(getRuntimeId());
        queue(std::move(burden));
    }
    startJump();
}

void ServerTuk::startJump()
{
    jumping = true;
    jumpTime = 0.0f;
    jumpStartRegion = box->getRegionValue();
    jumpStartY = box->getPosition().y;
    const float speed = isFlowMode() ? flowJumpSpeed : jumpSpeed;
    // The take-off goes against gravity: a speed of 20 gives -20 for a gravity sign of 1 and 20
    // for -1.
    box->setVelocity(1, -speed * box->getGravitySign());
    jumpOff();
    // Read back after jumpOff, so that a change it makes to the velocity is kept through the held
    // phase.
    jumpVelocity = box->getVelocity(1);
}

void ServerTuk::updateJump(float dt)
{
    const bool pressed = !isInputBlocked() && isJumpPressed(readInput());
    // A vertical velocity of 0 means that something has stopped the rise, so the jump ends
    // whatever the button does.
    if (box->getVelocity(1) == 0.0f) {
        jumping = false;
    } else if (pressed) {
        // The time is tested before this frame is added, so the frame that crosses the limit still
        // goes to continueJump, which splits it. Entering another region ends the held phase too,
        // without cutting the velocity.
        if (jumpTime <= TUKPHYSICS_JUMP_CANCEL_TIME && box->getRegionValue() == jumpStartRegion) {
            continueJump(dt);
        } else {
            jumping = false;
        }
    } else {
        jumping = false;
        // An early release cuts the rise short: with a modifier of 0.5 a velocity of -20 becomes
        // -10.
        box->setVelocity(1, box->getVelocity(1) * TUKPHYSICS_JUMP_CANCEL_MODIFIER);
    }
}

void ServerTuk::continueJump(float dt)
{
    jumpTime += dt;
    const bool pastHeldPhase = jumpTime > TUKPHYSICS_JUMP_CANCEL_TIME;
    if (pastHeldPhase) {
        // The frame that passes the limit is split so that the jump height does not depend on the
        // frame rate. Starting at y 50 with velocity -20 and a limit of 0.1, a jumpTime of 0.12
        // first puts the box at 48, where the held phase ends, and then steps it by the remaining
        // 0.02.
        const float end = jumpStartY + TUKPHYSICS_JUMP_CANCEL_TIME * jumpVelocity;
        box->moveY(end - box->getPosition().y);
    }
    // Setting the same velocity again on each update undoes what gravity took, which keeps the
    // held phase at constant speed.
    box->setVelocity(1, jumpVelocity);
    if (pastHeldPhase) {
        box->stepAxis(1, jumpTime - TUKPHYSICS_JUMP_CANCEL_TIME);
    }
}

void ServerTuk::updateRemoteJump(float dt)
{
    // No input is read for a remote character: here the held phase ends by time alone, and its
    // last frame is not split as in continueJump.
    if (jumping && jumpTime <= TUKPHYSICS_JUMP_CANCEL_TIME) {
        jumpTime += dt;
        box->setVelocity(1, jumpVelocity);
    } else {
        jumping = false;
    }
}

// State messages ------------------------------------------------------------------------------------

std::unique_ptr<StatePacket> ServerTuk::makeStatePacket()
{
    auto packet = std::make_unique<TukPacket>();
    packet->characterIndex = characterIndex;
    packet->position = box->getPosition();
    packet->velocity = box->getVelocity();
    packet->inAir = box->isAirborne();
    if (ServerObject* mount = getRidden(); mount != nullptr && mount->hasBox()) {
        packet->onMount = true;
        packet->mountId = uint32_t(mount->getRuntimeId());
        packet->mountOffset = box->getPosition() - mount->getBox()->getPosition();
        // A level man's view stands at its anchor, the box centre less its horizontal offset: the
        // rider's offset is taken from there.
        if (const auto* levelMan = dynamic_cast<const ServerLevelMan*>(mount)) {
            // With the rider at x 12, the mount's centre at 10 and a horizontal offset of 3, the
            // anchor is at 7 and the offset becomes 2 + 3 = 5.
            packet->mountOffset.x += levelMan->getHorizontalOffset();
        }
    }
    packet->hasRiders = !getRiders().empty();
    packet->wuzCrowned = wuzState == 2;
    packet->wuzActive = wuzState == 1;
    packet->touchedInhabitant = touchedInhabitant;
    // The touch is reported in one packet and then forgotten, so making a packet changes the
    // character: one built and thrown away would lose the touch.
    touchedInhabitant = false;
    return packet;
}

std::unique_ptr<ServerStatePacket> ServerTuk::makeServerStatePacket()
{
    auto packet = std::make_unique<ServerTukPacket>();
    packet->position = box->getPosition();
    packet->velocity = box->getVelocity();
    packet->accelerationX = box->getAcceleration(0);
    packet->maxSpeedX = box->getMaxSpeedX();
    // Taken from the air factor, which applyFriction leaves at 1 when the character is not
    // braking.
    packet->frictionOn = box->getFriction(1) != 1.0f;
    if (ServerObject* mount = getRidden(); mount != nullptr && mount->hasBox()) {
        packet->onMount = true;
        packet->mountId = uint32_t(mount->getRuntimeId());
        // On a mount this field holds the offset from the mount's centre instead of a place in the
        // world. The correction for a level man in makeStatePacket is not made here.
        packet->position = box->getPosition() - mount->getBox()->getPosition();
    }
    if (jumping) {
        // The share of the held phase already used: 0.05 of 0.1 gives 0.5. The last frame can take
        // jumpTime past the limit, hence the clamp, and a limit of 0 must not become a divisor.
        packet->jumpCancel = TUKPHYSICS_JUMP_CANCEL_TIME == 0.0f
                                 ? 0.0f
                                 : std::clamp(jumpTime / TUKPHYSICS_JUMP_CANCEL_TIME, 0.0f, 1.0f);
    } else {
        // Without a jump the held phase counts as used up, the same value as at its end.
        packet->jumpCancel = 1.0f;
    }
    return packet;
}
