/*
 * Owns the three trails and exchanges their state in online play. update advances the trails and,
 * when the packet timer has run out, sends the trail this machine steers; applyTrailPacket puts a
 * received state on the trail of the same index. A packet with a position stands for an awake
 * trail, one without for a sleeping one.
 */
#include "Particles/TrailManager.h"

#include "Application/NetworkServices.h"
#include "Application/ServerServices.h"

#include "Networking/ObjectEventPackets.h"

#include "Foundation/Constants.h"

#include <cmath>

namespace {

constexpr int32_t kOnlineMode = 1;

TrailManager* current = nullptr;

bool isTrailIndex(int32_t index)
{
    return index >= 0 && index < TrailManager::kTrailCount;
}

} // namespace

TrailManager::TrailManager(ParticleFactory* factory) : factory(factory), packetTimer(TRAIL_PACKET_DELAY, true)
{
    buildTrails();
    current = this;
}

TrailManager::~TrailManager()
{
    // A newer manager may have taken the place already, and destroying the older one must not
    // clear it.
    if (current == this) {
        current = nullptr;
    }
}

TrailManager* TrailManager::getCurrent()
{
    return current;
}

void TrailManager::buildTrails()
{
    // The three swatches share a palette row and differ in column.
    const int32_t row = PALETTES_COORDINATE_TUK_Y;
    trails[0] = std::make_unique<Trail>(0, Vector2i(PALETTES_COORDINATE_PIM_X, row), factory);
    trails[1] = std::make_unique<Trail>(1, Vector2i(PALETTES_COORDINATE_LOX_X, row), factory);
    trails[2] = std::make_unique<Trail>(2, Vector2i(PALETTES_COORDINATE_WUZ_X, row), factory);
}

void TrailManager::update(float dt)
{
    // The switch stops the packets as well as the trails.
    if (isDebugSwitchOn(DEBUGGING_DISABLE_TRAIL)) {
        return;
    }
    for (auto& [index, trail] : trails) {
        trail->update(dt);
    }
    if (getNetworkServices().getMode() == kOnlineMode && packetTimer.isFinished()) {
        sendOwnTrailPacket();
        packetTimer.restart();
    }
}

void TrailManager::applyTrailPacket(const TrailPacket& packet)
{
    Trail* trail = getTrail(packet.getCharacterIndex());
    if (trail == nullptr) {
        return;
    }
    if (!packet.getHasPosition()) {
        trail->deactivateIfSetUp();
        return;
    }
    const Vector2& position = packet.getPosition();
    // Dropped before anything changes, so the trail keeps its state and a NaN never reaches its
    // position.
    if (!std::isfinite(position.x) || !std::isfinite(position.y)) {
        return;
    }
    // Activation moves the trail to its character, so the packet's position has to be set
    // afterwards.
    if (!trail->isActive()) {
        trail->activateIfSetUp();
    }
    trail->setPosition(position);
}

void TrailManager::sendOwnTrailPacket()
{
    // The same slot that Trail::isSteeredHere picks for online play.
    sendTrailPacket(getNetworkServices().isGuest() ? 1 : 0);
}

void TrailManager::sendTrailPacket(int32_t index)
{
    const Trail* trail = getTrail(index);
    if (trail == nullptr) {
        return;
    }
    auto* packet = new TrailPacket();
    if (trail->isActive()) {
        packet->setCharacterAndPosition(index, trail->getPosition());
    } else {
        // A sleeping trail is still sent, which is how the receiver learns to deactivate its copy.
        packet->setCharacterOnly(index);
    }
    getServerServices().queueMessage(packet);
}

Vector2 TrailManager::getTrailPosition(int32_t index) const
{
    const Trail* trail = getTrail(index);
    return trail != nullptr ? trail->getPosition() : Vector2();
}

void TrailManager::recreateTrails()
{
    // The old trails take their emitters out of the manager here; the new ones make theirs in a
    // later update, once their character exists.
    trails.clear();
    buildTrails();
    resetCursor = 0;
}

void TrailManager::resetNextTrail()
{
    // The cursor moves before it is used: from 0 the calls reset trails 1, 2, 0 and so on.
    resetCursor = positiveModulo(resetCursor + 1, static_cast<int32_t>(trails.size()));
    if (Trail* trail = getTrail(resetCursor)) {
        trail->resetToPlayer();
    }
}

Trail* TrailManager::getTrail(int32_t index) const
{
    if (!isTrailIndex(index)) {
        return nullptr;
    }
    // find adds no empty entry for a missing index, unlike the subscript operator.
    const auto found = trails.find(index);
    return found != trails.end() ? found->second.get() : nullptr;
}
