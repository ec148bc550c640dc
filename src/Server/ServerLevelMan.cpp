/*
 * Builds and drives a level man, a scripted character that others can ride and that chases, jumps
 * and can present a score. The constructor turns the level record and a body record into a physics
 * box, a collision filter and eye values. Each update then runs the script, or only the riding
 * physics while a launch is in the air, and finishes with the score sequence. A launch parks the
 * horizontal motion in saved fields, and landing puts it back. Two packets describe the result:
 * one with the look and pose, one with the motion and script state.
 */
#include "Server/ServerLevelMan.h"

#include "Application/InGameState.h"
#include "Application/StateManager.h"
#include "Foundation/Constants.h"
#include "Foundation/SaveServices.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/ObjectStatePackets.h"
#include "Networking/ObjectType.h"
#include "Networking/ScriptedServerStatePackets.h"
#include "Presentation/ClientServices.h"
#include "Presentation/LevelServices.h"
#include "Server/LevelManBody.h"
#include "Server/ObjectData.h"
#include "Server/PhysicsBox.h"
#include "Server/Script.h"
#include "Server/Server.h"
#include "Server/ServerObjectFactory.h"
#include "Server/detail/PlayRole.h"

#include <cmath>

namespace {

int32_t startKind()
{
    // Without a running game the kind is 0, which also switches off the unlock check in
    // checkLimbo.
    const auto* game = StateManager::getInstance().getInGameState();
    return game != nullptr ? game->getStartKind() : 0;
}

float distanceBetween(const Vector2& a, const Vector2& b)
{
    const Vector2 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y);
}

} // namespace

// The position of a key is its index in eyeShape, so the order must match the values of the body
// record. Moving a key would write a script's value into another slot.
const std::array<const char*, LevelManRecord::kEyeShapeValues> ServerLevelMan::kEyeShapeKeys = {
    "anomaly_left_height",
    "anomaly_left_offset_x",
    "anomaly_left_offset_y",
    "anomaly_left_width",
    "anomaly_right_height",
    "anomaly_right_offset_x",
    "anomaly_right_offset_y",
    "anomaly_right_width",
    "center_offset_x",
    "center_offset_y",
    "eye_height",
    "max_down_angle",
    "max_up_angle",
    "stance_offset_focused_x",
    "stance_offset_x",
    "stance_offset_y",
    "stance_width",
    "eye_width"};

ServerLevelMan::ServerLevelMan(Level* level, LevelManData* data, int32_t runtimeId)
    : ScriptableObject(level, int32_t(ObjectType::LevelMan), data, runtimeId)
{
    syncMode = kSyncConstructed;
    setStateRate(NETWORK_LEVELMAN_UPDATE_RATE);

    Vector2 anchor;
    if (data != nullptr) {
        anchor = data->getPosition();
        isJuggler = data->getHasJuggle();
        isScoreman = data->isScoreMan();
        if (data->getHasLimbo()) {
            limboCode = data->getLimbo();
        }
        // The two lists run in parallel: entry i of the heights belongs to entry i of the offsets.
        for (int32_t i = 0; i < data->getJuggleCount(); ++i) {
            juggleHeights.push_back(data->getJuggleY(i));
            juggleOffsets.push_back(data->getJuggleX(i));
        }
        indexInFamily = data->getMember();
        family = data->getFamily();
        levelNumber = data->getDepth();
        flip = data->getFlip();
        fixedEyes = data->getFixedEyes();
        foundRange = data->getFoundRange();
    }

    // Both numbers count from 0 in the record and from 1 in the names: family 0 with member 2
    // gives "levelman_1_3" in "family_1".
    const std::string modelName =
        "levelman_" + std::to_string(family + 1) + "_" + std::to_string(indexInFamily + 1);
    const LevelManRecord record = findLevelManBody("family_" + std::to_string(family + 1), modelName);
    horizontalOffset = flip < 0 ? -record.horizontalOffset : record.horizontalOffset;

    const float halfHeight = record.size.y / 2.0f;
    // The anchor lies on the edge of the body, and the tile there decides which one. With a height
    // of 4 and an anchor at y 10, the centre is at 8 for tile kind 1 and at 12 otherwise.
    const bool downSide =
        level != nullptr && getLevelServices().getTileKindAt(*level, anchor.x, anchor.y) == 1;
    const Vector2 centre(anchor.x + horizontalOffset,
                         downSide ? anchor.y - halfHeight : anchor.y + halfHeight);
    box = new PhysicsBox(level, centre, record.size, this);
    box->setMass(record.mass);
    if (!hasAuthority()) {
        // Driven by the peer: launched by tiktaks, never triggering them.
        box->setTikTakRole(PhysicsBox::kLaunchedByTikTak);
    }

    resetCollisionFilter();
    // Fins are listed although they mostly pass through: ServerInhabitant::onContact skips the
    // separation unless the fin has just landed on top.
    for (ObjectType type : {ObjectType::Tuk, ObjectType::Inhabitant, ObjectType::LevelMan}) {
        solidAgainst[size_t(type)] = true;
    }
    rideableTypes = {int32_t(ObjectType::LevelMan)};
    detectionWidth = 0.0f;
    moveAcceleration = LEVELMAN_ACCELERATION;

    // The body record supplies the defaults, and a script parameter replaces only the value under
    // its own key.
    eyeShape = record.eyeShape;
    const std::map<std::string, float>& parameters = script->getParameters();
    for (size_t i = 0; i < kEyeShapeKeys.size(); ++i) {
        const auto found = parameters.find(kEyeShapeKeys[i]);
        if (found != parameters.end()) {
            eyeShape[i] = found->second;
        }
    }
}

ServerLevelMan::~ServerLevelMan() = default;

void ServerLevelMan::update(float dt)
{
    if (!limboCode.empty()) {
        checkLimbo();
    }
    // Undoes the braking friction chase may have set, so it lasts no longer than until the next
    // update.
    box->setFriction(0, 1.0f);
    if (launched) {
        Rider::update(dt);
        restartAction();
    } else {
        ScriptableObject::update(dt);
    }
    // Checked after the physics step, so a landing made in this update already restores the
    // horizontal motion.
    if (launched && box->isGrounded()) {
        launched = false;
        box->setMaxSpeedX(savedMaxSpeedX);
        box->setVelocity(0, savedVelocityX);
        box->setAccelerationX(savedAccelerationX);
    }
    if (isScoreman) {
        updateScoreman(dt);
    }
}

// The removal waits for the collection's next flush; the rest of the update still runs.
void ServerLevelMan::checkLimbo()
{
    if (startKind() != 0 && !saveServices().isLevelUnlocked(limboCode)) {
        kill(0);
    }
}

void ServerLevelMan::onLaunched(PhysicsBox* launchedBox, float force)
{
    ScriptableObject::onLaunched(launchedBox, force);
    // The three values are read before they are zeroed below, because landing restores them from
    // here.
    savedVelocityX = box->getVelocity(0);
    savedAccelerationX = box->getAcceleration(0);
    savedMaxSpeedX = box->getMaxSpeedX();
    box->setMaxSpeedX(0.0f);
    box->setVelocity(0, 0.0f);
    box->setAccelerationX(0.0f);
    launched = true;
}

// Does nothing in the air. On the ground it brakes within foundRange, stops at once where the
// ground ahead ends, and otherwise accelerates towards the target.
void ServerLevelMan::chase(ServerObject* target)
{
    if (!box->isGrounded() || !target->hasBox()) {
        return;
    }
    const Vector2 centre = box->getPosition();
    const float dx = target->getBox()->getPosition().x - centre.x;
    const int32_t direction = signum(dx);
    // Only the drive is removed here and friction ends the motion. The range is inclusive: with a
    // foundRange of 5, a target at dx -5 brakes and one at -6 gives direction -1.
    if (std::fabs(dx) <= foundRange) {
        box->setMaxSpeedX(0.0f);
        box->setAccelerationX(0.0f);
        box->setFriction(0, LEVELMAN_FRICTION);
        return;
    }
    if (sensorBox == nullptr) {
        sensorBox = std::make_unique<PhysicsBox>(getLevel(), centre, box->getSize(), nullptr);
        sensorBox->setPasserClass(1);
        sensorBox->hideDebugOutline();
    } else {
        sensorBox->setPosition(centre.x, centre.y);
    }
    // The probe goes one body width plus 3 ahead, 13 for a width of 10, and a short step lets it
    // find the floor. If it is still airborne, there is nothing to walk on.
    sensorBox->moveX((box->getSize().x + 3.0f) * float(direction));
    sensorBox->update(0.02f);
    if (sensorBox->isAirborne()) {
        box->setVelocity(0, 0.0f);
        box->setAccelerationX(0.0f);
        return;
    }
    box->setMaxSpeedX(script->getParameter("maxspeed"));
    box->setAccelerationX(float(direction) * LEVELMAN_ACCELERATION);
}

void ServerLevelMan::jumpInPlace(float height)
{
    // The target is given relative to homeX, so its own offset keeps it in place: at x 120 with
    // homeX 100 it passes 20.
    jumpTo(box->getPosition().x - homeX, height);
}

// Below the gold level the timer stays 0 and the jump never comes.
void ServerLevelMan::updateScoreman(float dt)
{
    if (score == -1) {
        return;
    }
    // Once armed, the players' distance no longer matters. The jump comes once: a timer of 0.01
    // with a dt of 0.02 drops to -0.01, and later updates skip it.
    if (scoremanJumpArmed) {
        if (scoremanJumpTimer > 0.0f) {
            scoremanJumpTimer -= dt;
            if (scoremanJumpTimer <= 0.0f) {
                jumpInPlace(SCOREMAN_JUMP_HEIGHT);
            }
        }
        return;
    }
    const ServerObjectFactory* factory = Server::getInstance().getFactory();
    const Vector2 centre = box->getPosition();
    for (int32_t index = 0; index < 2; ++index) {
        const ServerObject* player = factory->getPlayer(index);
        // Both players must be near; one that is missing or exactly at the minimum distance ends
        // the attempt until the next update.
        if (player == nullptr || !player->hasBox() ||
            !(distanceBetween(player->getBox()->getPosition(), centre) < SCOREMAN_MINIMUM_DISTANCE)) {
            return;
        }
    }
    getClientServices().startLevelManScoreTransform(getRuntimeId());
    if (score >= SCOREMAN_GOLD_LEVEL) {
        scoremanJumpTimer = SCOREMAN_SCOREBOARD_FADEIN_TIME + SCOREMAN_SCOREBOARD_SCALING_TIME +
                            SCOREMAN_SCOREBOARD_FADEIN_TEXT_TIME + SCOREMAN_TRANSFORM_DURATION / 2.0f;
    }
    scoremanJumpArmed = true;
}

void ServerLevelMan::showScore(int32_t done, int32_t total, int32_t danceStep)
{
    // The dance step, not the count done, is what updateScoreman compares with -1 and the gold
    // level.
    score = danceStep;
    getClientServices().showLevelManScoreboard(getRuntimeId(), done, total, danceStep);
}

std::unique_ptr<StatePacket> ServerLevelMan::makeStatePacket()
{
    auto packet = std::make_unique<LevelManPacket>();
    // Takes back the sideways shift added in the constructor; y remains that of the box's centre.
    packet->position = box->getPosition() - Vector2(horizontalOffset, 0.0f);
    packet->velocity = box->getVelocity();
    packet->inAir = box->isAirborne();
    packet->indexInFamily = indexInFamily;
    packet->levelNumber = levelNumber;
    packet->family = family;
    packet->flip = flip;
    packet->fixedEyes = fixedEyes;
    packet->limboCode = limboCode;
    packet->bothPlayersAboard = areBothPlayersAboard();
    // Riders are reported only for a level man with a limbo code.
    packet->hasRiders = !limboCode.empty() && !getRiders().empty();
    packet->eyeShape = eyeShape;
    return packet;
}

std::unique_ptr<ServerStatePacket> ServerLevelMan::makeServerStatePacket()
{
    auto packet = std::make_unique<ServerLevelManPacket>();
    packet->position = box->getPosition();
    const ServerObject* mount = getRidden();
    if (mount != nullptr && mount->hasBox()) {
        // On a mount the position is relative to it, and mountId tells the receiver so: 120, 50 on
        // a mount at 100, 40 is sent as 20, 10.
        packet->position = packet->position - mount->getBox()->getPosition();
        packet->mountId = mount->getRuntimeId();
    }
    packet->velocity = box->getVelocity();
    packet->accelerationX = box->getAcceleration(0);
    packet->maxSpeedX = box->getMaxSpeedX();
    packet->scriptState = std::make_unique<NetworkBuffer>(uint16_t(0x7FFF));
    writeScriptState(*packet->scriptState);
    return packet;
}
