/*
 * Steers one player's trail point and keeps its emitter in step with it. update waits for the
 * slot's character, makes the emitter once, and from then on calls steer if this machine controls
 * the slot. steer turns the input into a velocity and wakes, moves or puts to sleep the point. The
 * emitter pointer is borrowed and is cleared by the listener callback, so it is tested for null
 * before use.
 */
#include "Particles/Trail.h"

#include "Particles/ParticleBehavior.h"
#include "Particles/ParticleFactory.h"
#include "Particles/ParticleManager.h"

#include "Application/InGameState.h"
#include "Application/InputManager.h"
#include "Application/NetworkServices.h"
#include "Application/ServerServices.h"
#include "Application/StateManager.h"

#include "Presentation/Camera.h"
#include "Presentation/ClientServices.h"

#include "Foundation/Constants.h"

namespace {

constexpr int32_t kOnlineMode = 1;
constexpr int32_t kWaitingForPlayer = 4;
// The width of the span the view tests and clamps give the trail point.
constexpr float kSpanWidth = 1.0f;
// A squared steering speed at or below this is no input.
constexpr float kSteeringThreshold = 0.0001f;

bool characterPosition(int32_t index, Vector2& position)
{
    return getServerServices().getPlayerPosition(index, position);
}

// Without an in-game state this answers false.
bool isSinglePlayerGame()
{
    const auto* game = StateManager::getInstance().getInGameState();
    return game != nullptr && game->getPlayMenuFlag();
}

} // namespace

// The idle time starts at its limit, so the first steered frame without input already goes past it
// and tells the emitter to stop.
Trail::Trail(int32_t index, const Vector2i& swatch, ParticleFactory* factory)
    : index(index), idleTime(TRAIL_DURATION_OF_INACTIVITY_FOR_DEACTIVATION), factory(factory), swatch(swatch)
{
}

Trail::~Trail()
{
    if (emitter != nullptr) {
        // The pointer is cleared and the listener taken off first, so removing the emitter does
        // not call back into a trail that is being destroyed.
        ParticleEmitter* held = emitter;
        emitter = nullptr;
        held->removeListener(this);
        manager->remove(held);
    }
}

void Trail::onEmitterDestroyed(ParticleEmitter* destroyed)
{
    if (destroyed == emitter) {
        emitter = nullptr;
    }
}

void Trail::update(float dt)
{
    Vector2 character;
    if (!setUp && factory != nullptr && characterPosition(index, character)) {
        emitter = factory->createTrail(swatch.x, swatch.y, static_cast<uint32_t>(index));
        if (emitter != nullptr) {
            emitter->addListener(this);
            manager = factory->getManager();
        }
        // Set even if no emitter came back, so creation is tried once. An emitter the manager
        // deletes later is not made again either.
        setUp = true;
    }
    if (setUp && isSteeredHere()) {
        steer(dt);
    }
}

bool Trail::isSteeredHere() const
{
    if (isSinglePlayerGame()) {
        return false;
    }
    const NetworkServices& network = getNetworkServices();
    // The guest steers slot 1 and the other side slot 0; slot 2 is steered by neither. Waiting for
    // a player follows the same rule.
    if (network.getMode() == kOnlineMode || network.getState() == kWaitingForPlayer) {
        return index == (network.isGuest() ? 1 : 0);
    }
    return true;
}

void Trail::steer(float dt)
{
    const PlayerInputState input = InputManager::getInstance().getInputState(index);
    velocity = Vector2(input.trailX, input.trailY) * TRAIL_MOVEMENT_SENSITIVITY_PAD;
    // Negated so that a NaN input counts as none. The threshold is squared, so it stands for a
    // speed of 0.01.
    if (!(velocity.lengthSqr() > kSteeringThreshold)) {
        idleTime += dt;
        // Holds on every idle frame past the limit, so deactivate runs repeatedly.
        if (idleTime > TRAIL_DURATION_OF_INACTIVITY_FOR_DEACTIVATION) {
            deactivate();
        }
        return;
    }
    const Camera* camera = getClientServices().getCamera();
    // Brings a point the camera has left behind back into view first; otherwise the tests on the
    // candidate below could refuse every small step and leave it stuck outside.
    if (camera != nullptr) {
        if (!camera->isSpanVisible(position.x, kSpanWidth)) {
            position.x = camera->clampXToView(position.x, kSpanWidth);
        }
        if (!camera->isVerticalSpanInside(position.y, kSpanWidth)) {
            position.y = camera->clampYToView(position.y, kSpanWidth);
        }
    }
    idleTime = 0.0f;
    Vector2 character;
    // The waking input only puts the point on the character; movement begins with the next update.
    if (!active && characterPosition(index, character)) {
        activate();
        return;
    }
    const Vector2 candidate = position + velocity * dt;
    // Each axis is tested alone, so a point held at one edge of the view can still slide along it.
    if (camera == nullptr || camera->isSpanVisible(candidate.x, kSpanWidth)) {
        position.x = candidate.x;
    }
    if (camera == nullptr || camera->isVerticalSpanInside(candidate.y, kSpanWidth)) {
        position.y = candidate.y;
    }
}

void Trail::activate()
{
    // Set before the character is looked up: without one the trail is active, but its position and
    // emitter stay as they were.
    active = true;
    Vector2 character;
    if (characterPosition(index, character)) {
        position = character;
        if (emitter != nullptr && emitter->getBehaviour() != nullptr) {
            emitter->getBehaviour()->startEmitting();
        }
    }
}

void Trail::deactivate()
{
    active = false;
    if (emitter != nullptr && emitter->getBehaviour() != nullptr) {
        emitter->getBehaviour()->stopEmitting();
    }
}

void Trail::activateIfSetUp()
{
    if (emitter != nullptr) {
        activate();
    }
}

void Trail::deactivateIfSetUp()
{
    if (emitter != nullptr) {
        deactivate();
    }
}

void Trail::resetToPlayer()
{
    Vector2 character;
    if (emitter != nullptr && characterPosition(index, character)) {
        // With the idle time back at 0, an emitter still running is stopped only after a full idle
        // period, unless input wakes the trail first.
        idleTime = 0.0f;
        active = false;
        position = character;
    }
}
