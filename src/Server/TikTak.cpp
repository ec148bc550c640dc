#include "Server/PhysicsBox.h"

#include "Foundation/Constants.h"
#include "Foundation/FastMath.h"
#include "Networking/CharacterEventPackets.h"
#include "Networking/SFXFactory.h"
#include "Presentation/LevelServices.h"
#include "Server/PhysicsBoxOwner.h"
#include "Server/Server.h"
#include "Server/ServerObject.h"
#include "Server/ServerObjectFactory.h"
#include "Server/detail/WorldCell.h"

#include <algorithm>
#include <cmath>
#include <memory>

// Tiktaks: runs of cell kind 3 through which a landing on one face launches what stands on the other.

namespace {

constexpr int32_t kTikTakCell = 3;
// The far face lies this many cells beyond the feet of the box that lands.
constexpr float kFarFace = 2.5f;
// How far beyond the head edge of the box it stands on a box is placed.
constexpr float kStandingGap = 0.001f;

// The sequence byte of the tiktak messages, over the whole run of the program; wraps at 256.
uint8_t tikTakSequence = 0;

// The force that goes on from a box of this mass.
float reducedForce(float force, float mass)
{
    return force * std::pow(PHYSICS_TIKTAK_FORCE_REDUCTION, mass);
}

} // namespace

void PhysicsBox::checkTikTakImpact(float speed)
{
    if (speed != 0.0f && PHYSICS_TIKTAK_THRESHOLD_FORCE <= std::fabs(speed) * mass * weightFactor) {
        triggerTikTak(mass * speed * weightFactor);
    }
}

void PhysicsBox::triggerTikTak(float force)
{
    const float feet = getFeetEdge();
    float left = 0.0f;
    float right = 0.0f;
    if (!findTikTakBelow(feet, left, right)) {
        return;
    }
    const float y = getGravitySign() * kFarFace + feet;
    auto packet = std::make_unique<TikTakPacket>();
    packet->y = y;
    packet->leftX = left;
    packet->rightX = right;
    packet->force = force;
    packet->landed = landed;
    packet->sequence = tikTakSequence++;
    Server::getInstance().queueMessage(std::move(packet));
    if (owner != nullptr) {
        owner->onTikTak(this, force, left, right, y);
    }
}

bool PhysicsBox::findTikTakBelow(float feet, float& left, float& right)
{
    LevelServices& cells = getLevelServices();
    const Vector2i cell = worldToCell(getPosition().x, feet + getGravitySign() * 0.5f);
    if (cells.getCellKind(*level, cell.x, cell.y) != kTikTakCell) {
        return false;
    }
    for (Vector2i c = cell;
         cells.isCellInBounds(*level, c.x, c.y, 0) && cells.getCellKind(*level, c.x, c.y) == kTikTakCell;
         --c.x) {
        left = float(c.x) + 0.5f;
    }
    for (Vector2i c = cell;
         cells.isCellInBounds(*level, c.x, c.y, 0) && cells.getCellKind(*level, c.x, c.y) == kTikTakCell;
         ++c.x) {
        right = float(c.x) + 0.5f;
    }
    return true;
}

void PhysicsBox::landOn(PhysicsBox& other)
{
    const float sign = getGravitySign();
    const float y = other.getHeadEdge() - getSize().y * sign / 2.0f - sign * kStandingGap;
    const float s = yMotion.getVelocityAt(y);
    pushTikTakForce(other, mass * float(signum(yMotion.getVelocity())) * s * weightFactor);
}

void PhysicsBox::pushTikTakForce(PhysicsBox& other, float force)
{
    std::vector<PhysicsBox*> reached;
    passForceDown(other, force, reached);
}

// Each box of a pile takes the force once: where two paths down the pile meet again, following both
// would multiply the work (and the messages) with every layer of the pile.
void PhysicsBox::passForceDown(PhysicsBox& other, float force, std::vector<PhysicsBox*>& reached)
{
    if (std::find(reached.begin(), reached.end(), &other) != reached.end()) {
        return;
    }
    reached.push_back(&other);
    force = reducedForce(force, mass);
    if (!landed) {
        other.landed = false;
    }
    std::vector<PhysicsBox*> below;
    if (!other.findBoxesBelow(below)) {
        other.triggerTikTak(force);
        return;
    }
    for (PhysicsBox* box : below) {
        other.passForceDown(*box, force, reached);
    }
}

bool PhysicsBox::findBoxesBelow(std::vector<PhysicsBox*>& list)
{
    const Rectanglef probe(getLeft(), getFeetEdge() - 0.01f, getSize().x, 0.02f);
    const float sign = getGravitySign();
    const float y = getPosition().y;
    const int region = getRegionValue();
    for (ServerObject* object : Server::getInstance().getFactory()->getObjectList()) {
        PhysicsBox* box = object->getBox();
        if (box != nullptr && box != this && box->overlaps(probe) && sign * y < sign * box->getPosition().y &&
            box->getRegionValue() == region) {
            list.push_back(box);
        }
    }
    return !list.empty();
}

bool PhysicsBox::launchFromTikTak(float y, float left, float right, float force, bool landed)
{
    const Rectanglef band(left, y - 0.001f, right - left, 0.002f);
    bool launched = false;
    for (ServerObject* object : Server::getInstance().getFactory()->getObjects()) {
        PhysicsBox* box = object->getBox();
        if (box != nullptr && box->isLaunchedByTikTak() && box->overlaps(band)) {
            launchStack(object, force, landed);
            launched = true;
        }
    }
    return launched;
}

void PhysicsBox::launchStack(ServerObject* object, float force, bool landed)
{
    std::vector<ServerObject*> path;
    launchStack(object, force, landed, path);
}

// path holds the objects being launched above which this one rides; riders that ride in a ring
// would otherwise be launched without end.
void PhysicsBox::launchStack(ServerObject* object, float force, bool landed, std::vector<ServerObject*>& path)
{
    if (std::find(path.begin(), path.end(), object) != path.end()) {
        return;
    }
    const std::vector<ServerObject*> riders = object->getRiders();
    if (riders.empty()) {
        object->getBox()->launch(force, landed);
        return;
    }
    path.push_back(object);
    const float reduced = reducedForce(force, object->getBox()->getMass());
    for (ServerObject* rider : riders) {
        PhysicsBox* box = rider->getBox();
        if (box == nullptr || !box->triggersTikTak()) {
            continue;
        }
        const float y0 = box->getPosition().y;
        placeOnTop(rider, object);
        const bool hadRiders = !rider->getRiders().empty();
        launchStack(rider, reduced, landed, path);
        if (hadRiders) {
            box->moveToY(y0);
        }
    }
    path.pop_back();
}

void PhysicsBox::placeOnTop(ServerObject* rider, ServerObject* base)
{
    PhysicsBox* box = rider->getBox();
    const float sign = box->getGravitySign();
    box->moveToY(base->getBox()->getHeadEdge() - box->getSize().y * sign / 2.0f - sign * kStandingGap);
}

void PhysicsBox::launch(float force, bool landedBefore)
{
    float s = std::min(std::fabs(force / (mass * weightFactor)), TUKPHYSICS_TERMINAL_VELOCITY);
    if (landedBefore) {
        s = launchSpeedForHeight(heightForSpeed(s, gravity) + TUKPHYSICS_NUDGE_HEIGHT, gravity);
    }
    yMotion.setVelocity(float(signum(force)) * s);
    landed = false;
    if (owner != nullptr) {
        owner->onLaunched(this, force);
    }
    Server::getInstance().getSfxFactory()->createTikTakUse(force, getPosition());
}
