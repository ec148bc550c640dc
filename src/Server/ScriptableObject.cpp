/*
 * Drives a rider from its movement script, or after a player who comes within the chase range.
 * Each update first looks for the nearest such player; with one it chases, otherwise stepScript
 * runs the current action for one frame, and the action's handler steers the box through velocity,
 * acceleration and top speed and calls advance when done. Rider::update comes last and so works
 * with what was just set. Targets are measured from homeX, which starts as the box's first x and
 * can be moved by a recenter action or a received state.
 */
#include "Server/ScriptableObject.h"

#include "Foundation/Constants.h"
#include "Foundation/FastMath.h"
#include "Foundation/Log.h"
#include "Networking/ByteEncoding.h"
#include "Networking/NetworkBuffer.h"
#include "Presentation/ContentManager.h"
#include "Server/ObjectData.h"
#include "Server/PhysicsBox.h"
#include "Server/Script.h"
#include "Server/ScriptFile.h"
#include "Server/Server.h"
#include "Server/ServerObjectFactory.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The movement script of that name with the record's parameters; a script without actions when the
// catalogue has no such file.
std::unique_ptr<Script> buildNamedScript(const std::string& name, const ScriptableObjectData* data)
{
    if (const ScriptFile* file = ContentManager::getInstance().getScript(name)) {
        return file->buildScript(data != nullptr ? data->getScriptParameters() : ScriptFile::Parameters());
    }
    Log::write("SCRIPT: " + name + " cannot be had; the object stands still");
    return std::make_unique<Script>();
}

} // namespace

ScriptableObject::ScriptableObject(Level* level, int32_t objectType, ScriptableObjectData* data,
                                   int32_t runtimeId)
    : Rider(level, objectType, data, runtimeId), detectionWidth(ENEMY_CRAWLER_DETECTION_WIDTH),
      moveAcceleration(ENEMY_CRAWLER_ACCELERATION)
{
    std::string name = data != nullptr ? data->getScript() : std::string();
    if (name.empty()) {
        name = "default";
        if (data != nullptr) {
            data->setScript(name);
        }
        // No token ever enables it again.
        disable(nullptr);
    }
    // Both ways through buildNamedScript return a script, so the other methods use it without a
    // null test.
    script = buildNamedScript(name, data);
}

ScriptableObject::~ScriptableObject() = default;

void ScriptableObject::update(float dt)
{
    jumping = false;
    if (box != nullptr) {
        if (!homeSet) {
            homeSet = true;
            homeX = box->getPosition().x;
        }
        // A parameter the script lacks reads 0, and with both at 0 the range is empty, so
        // findChaseTarget gives no one.
        const float left = script->getParameter("chaserangeleft");
        const float right = script->getParameter("chaserangeright");
        if (ServerObject* target = findChaseTarget(left, right)) {
            chase(target);
            chasing = true;
        } else {
            chasing = false;
            if (scriptRunning) {
                stepScript(dt);
            }
        }
    }
    Rider::update(dt);
}

// The side is the one the chunk stores at each box centre, without the gravity leaks.
ServerObject* ScriptableObject::findChaseTarget(float left, float right)
{
    ServerObject* nearest = nullptr;
    float nearestDistance = std::numeric_limits<float>::infinity();
    const Vector2 position = box->getPosition();
    const int side = box->getStoredRegionValue();
    for (ServerObject* player : Server::getInstance().getFactory()->getPlayers()) {
        PhysicsBox* playerBox = player->getBox();
        if (playerBox == nullptr) {
            continue;
        }
        const Vector2 at = playerBox->getPosition();
        // The range lies around home, not around the object: with home 10, left 3 and right 5 it
        // is 7 ≤ x < 15.
        if (!(homeX - left <= at.x && at.x < homeX + right) || playerBox->getStoredRegionValue() != side) {
            continue;
        }
        const Vector2 delta = at - position;
        const float distance = delta.x * delta.x + delta.y * delta.y;
        if (nearest == nullptr || distance < nearestDistance) {
            nearest = player;
            nearestDistance = distance;
        }
    }
    return nearest;
}

void ScriptableObject::stepScript(float dt)
{
    ScriptAction* action = script->getCurrentAction();
    if (action == nullptr) {
        return;
    }
    // The casts rest on the kind each action class passes to its base constructor. A new kind
    // needs a case here, or nothing would advance the script past it.
    switch (action->getKind()) {
    case ScriptAction::kJump:
        doJump(static_cast<JumpAction&>(*action), dt);
        break;
    case ScriptAction::kRecenter:
        doRecenter(static_cast<RecenterAction&>(*action), dt);
        break;
    case ScriptAction::kWait:
        doWait(static_cast<WaitAction&>(*action), dt);
        break;
    case ScriptAction::kMove:
        doMove(static_cast<MoveAction&>(*action), dt);
        break;
    }
}

void ScriptableObject::restartAction()
{
    if (ScriptAction* action = script->getCurrentAction()) {
        action->restart();
    }
}

void ScriptableObject::doRecenter(RecenterAction&, float)
{
    // Later offsets count from here: after a walk from 10 to 12, a move with offset 3 heads for
    // 15.
    homeX = box->getPosition().x;
    script->advance();
}

void ScriptableObject::doWait(WaitAction& action, float dt)
{
    // In the air the box keeps its speed, but the time counts all the same: a wait of 1 s at dt
    // 0.25 ends on the fourth step.
    if (box->isGrounded()) {
        box->setVelocity(0, 0.0f);
        box->setAccelerationX(0.0f);
    }
    action.elapsed += dt;
    if (action.duration <= action.elapsed) {
        script->advance();
    }
}

// An airborne box waits for the ground before it jumps; the jump ends when it is down again.
void ScriptableObject::doJump(JumpAction& action, float)
{
    if (action.started == 0) {
        if (box->isGrounded()) {
            jumpTo(action.dx, action.height);
            // Set also when jumpTo did nothing for a height of 0; if the box is still on the
            // ground, the next step then ends the action.
            action.started = 1;
        }
        return;
    }
    if (box->isGrounded()) {
        box->setVelocity(0, 0.0f);
        box->setAccelerationX(0.0f);
        script->advance();
    }
}

void ScriptableObject::jumpTo(float offset, float height)
{
    if (height == 0.0f) {
        return;
    }
    jumping = true;
    const float g = box->getGravity();
    const float v = launchSpeedForHeight(height, g);
    const float time = flightTime(v, g);
    const float maxSpeed = script->getParameter("maxspeed");
    const float limit = std::fabs(maxSpeed);
    const float distance = homeX + offset - box->getPosition().x;
    // Without a flight time (no gravity) the box goes at the limit towards the target.
    float speed = time > 0.0f ? distance / time : float(signum(distance)) * limit;
    // Home 10, offset 6, the box at 10 and a flight of 2 s give 3 cells per second; with maxspeed
    // 2 that is cut to 2 and the jump falls short. A script without maxspeed has limit 0 and jumps
    // straight up.
    speed = std::min(std::max(speed, -limit), limit);
    box->setVelocity(1, -v * box->getGravitySign());
    box->setVelocity(0, speed);
    box->setAccelerationX(0.0f);
    box->setMaxSpeedX(maxSpeed);
    jumpOff();
}

void ScriptableObject::doMove(MoveAction& action, float dt)
{
    if (action.started != 0) {
        if (flying) {
            continueFlying(action);
        } else {
            continueWalking(action, dt);
        }
        return;
    }
    if (!flying && !box->isGrounded()) {
        return;
    }
    // Fixed for the whole move, so that isMoveOver can tell when the target is passed: with home
    // 10, offset −4 and the box at 9 it is −1, and at 5.9 the sign turns to +1.
    action.direction = signum(homeX + action.offset - box->getPosition().x);
    if (flying) {
        if (action.speed == 0.0f) {
            box->setAccelerationX(0.0f);
            box->setVelocity(0, 0.0f);
        } else {
            box->setAccelerationX(float(action.direction) * moveAcceleration);
            box->setMaxSpeedX(action.speed);
        }
    } else {
        if (action.direction != signum(box->getVelocity(0))) {
            box->setVelocity(0, 0.0f);
        }
        box->setMaxSpeedX(action.speed);
        box->setAccelerationX(action.speed == 0.0f ? 0.0f : float(action.direction) * moveAcceleration);
    }
    action.started = 1;
}

bool ScriptableObject::isMoveOver(const MoveAction& action) const
{
    if (signum(homeX + action.offset - box->getPosition().x) != action.direction) {
        return true;
    }
    // Neither moving nor pushed, the box would not arrive, as in a move of speed 0.
    if (std::fabs(box->getVelocity(0)) < 0.0001f && std::fabs(box->getAcceleration(0)) < 0.0001f) {
        return true;
    }
    // A hit along x means the way is blocked, and the script would hang on this action.
    return box->getLastContact(0).hit;
}

// The probe looks one box width and the detection width ahead, the way the box goes; it runs also
// when the move has just ended, so the script may advance twice in one frame.
void ScriptableObject::continueWalking(MoveAction& action, float dt)
{
    if (isMoveOver(action)) {
        script->advance();
    }
    const Vector2 centre = box->getPosition();
    if (probe == nullptr) {
        probe = std::make_unique<PhysicsBox>(getLevel(), centre, box->getSize(), nullptr);
        probe->setPasserClass(probePassClass);
    } else {
        // The last look left the probe ahead of the box, so it starts from the centre again.
        probe->setPosition(centre.x, centre.y);
    }
    // A box 1 wide with a detection width of 0.5 going left moves the probe by −1.5.
    probe->moveX(float(signum(box->getVelocity(0))) * (box->getSize().x + detectionWidth));
    probe->update(dt);
    // No ground under the probe: the move ends before the box walks off the edge.
    if (probe->isAirborne()) {
        script->advance();
    }
}

// The brake and the push run on this action also when the move has just ended.
void ScriptableObject::continueFlying(MoveAction& action)
{
    if (isMoveOver(action)) {
        script->advance();
    }
    const float toTarget = homeX + action.offset - box->getPosition().x;
    const int32_t towards = signum(toTarget);
    const bool velocityAlong = signum(box->getVelocity(0)) == towards;
    const bool accelerationAlong = signum(box->getAcceleration(0)) == towards;
    if (action.braking) {
        if (signum(box->getVelocity(0)) != action.direction) {
            script->advance();
        }
        return;
    }
    if (velocityAlong && accelerationAlong) {
        // Braking at flyAcceleration takes the same distance as a rise that gravity of that
        // strength stops, hence the height formula.
        const float brakingDistance =
            heightForSpeed(std::fabs(box->getVelocity(0)), std::fabs(flyAcceleration));
        if (std::fabs(toTarget) <= brakingDistance) {
            box->setAccelerationX(-float(action.direction) * flyAcceleration);
            action.braking = true;
        }
    } else if (!velocityAlong && !accelerationAlong) {
        // Neither the speed nor the push is towards the target, so push again. With just one of
        // the two along, as at a start from rest, the box is left to run.
        box->setAccelerationX(float(action.direction) * flyAcceleration);
    }
}

void ScriptableObject::writeScriptState(NetworkBuffer& buffer) const
{
    buffer.writeFloat(homeX);
    buffer.writeUInt8(packBools(jumping, scriptRunning, chasing, homeSet));
    script->writeState(buffer);
}

// The script reads its part whole or not at all, and it comes last: the object's own fields are set
// only after it succeeded.
bool ScriptableObject::readScriptState(NetworkBuffer& buffer)
{
    const float home = buffer.readFloat();
    const uint8_t flags = buffer.readUInt8();
    if (buffer.hasFailed() || !script->readState(buffer)) {
        return false;
    }
    homeX = home;
    // homeSet comes along with homeX: once it is true, the next update does not replace the
    // received home with the box's position.
    unpackBools(flags, jumping, scriptRunning, chasing, homeSet);
    return true;
}
