/*
 * Turns player boxes resting on a valve's edge into an amount between 0 and 1. Each update runs
 * the base step, asks isStoodOn for a yes or no and moves the amount one step up or down. The
 * state packet passes on only whether that amount is above 0.
 */
#include "Server/ServerValve.h"

#include "Foundation/Constants.h"
#include "Networking/MachinePartPackets.h"
#include "Networking/ObjectType.h"
#include "Presentation/LevelServices.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObjectFactory.h"

#include <algorithm>
#include <cmath>

namespace {

// How far the standing strip reaches either side of the edge, and how far short of the ends it stops.
constexpr float kStripMargin = 0.1f;
// The tile kind of the normal side, where a valve is stood on from above.
constexpr int32_t kNormalSide = 1;

} // namespace

ServerValve::ServerValve(Level* level, const MachineComponentData* data, int32_t runtimeId)
    : ServerMachineComponent(level, int32_t(ObjectType::Valve), data, runtimeId)
{
}

void ServerValve::update(float dt)
{
    ServerMachineComponent::update(dt);
    // The share of the full travel covered in dt: a dt of a tenth of the timer length gives 0.1,
    // so 0.95 goes to 1.05 and is clamped to exactly 1.
    const float step = dt / MACHINE_VALVE_PRESSED_TIMER_LENGTH;
    pressedAmount = std::clamp(pressedAmount + (isStoodOn() ? step : -step), 0.0f, 1.0f);
}

bool ServerValve::isStoodOn() const
{
    if (DEBUGGING_SOAK_TEST && !DEBUGGING_DISABLE_ALL_DEBUG_STUFF) {
        return true;
    }
    const Rectanglei& cells = getCellRect();
    const Vector2 centre = getCellCenter();
    // Without a level this is false and the bottom edge is used.
    const bool normalSide = getLevel() != nullptr &&
                            getLevelServices().getTileKindAt(*getLevel(), centre.x, centre.y) == kNormalSide;
    const float edge = float(normalSide ? cells.top : cells.bottom);
    const float left = float(cells.left) + kStripMargin;
    const float right = float(cells.right) - kStripMargin;
    for (ServerObject* player : Server::getInstance().getFactory()->getPlayers()) {
        if (!player->hasBox()) {
            continue;
        }
        const Vector2 position = player->getBox()->getPosition();
        const Vector2 half = player->getBox()->getSize() * 0.5f;
        // The comparisons are strict, so a box that only touches the strip does not count. With
        // left 4, right 6 and edge 10 the strip spans 4.1 to 5.9 and 9.9 to 10.1; a player
        // reaching from 3.2 to 4.0 misses it.
        if (position.x - half.x < right && left < position.x + half.x &&
            position.y - half.y < edge + kStripMargin && edge - kStripMargin < position.y + half.y) {
            return true;
        }
    }
    return false;
}

std::unique_ptr<StatePacket> ServerValve::makeStatePacket()
{
    auto packet = std::make_unique<ValvePacket>();
    packet->cellCentre = getCellCenter();
    packet->cellSize = getCellSize();
    packet->modelName = getModelName();
    packet->pressed = getPressedAmount() > 0.0f;
    packet->theme = getTheme();
    return packet;
}
