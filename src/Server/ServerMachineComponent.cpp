/*
 * Turns a machine record into a rectangle of level cells that is blocked from construction until
 * the component is killed. The rectangle does not change afterwards, so onKilled() opens the same
 * cells the constructor blocked, then releases the trigger and may start the final sequence.
 * Leaving the level's bounds takes another path, which removes the object without any of these
 * effects.
 */
#include "Server/ServerMachineComponent.h"

#include "Foundation/Constants.h"
#include "Foundation/Log.h"
#include "Networking/CollectablePackets.h"
#include "Networking/ObjectType.h"
#include "Networking/ServerStatePacket.h"
#include "Presentation/LevelServices.h"
#include "Server/ObjectData.h"
#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"
#include "Server/detail/WorldCell.h"

#include <cmath>

namespace {

// The cell kind that blocks every physics box, and the open one.
constexpr int32_t kMachineCell = 2;
constexpr int32_t kOpenCell = 0;

// Beyond this a map's coordinate names no cell of any level (and would not fit a cell index).
constexpr float kMaxCoordinate = 1.0e8f;

bool isCellCoordinate(float value)
{
    // NaN and infinities fail the first test, so they never reach the conversion to a cell index.
    return std::isfinite(value) && std::fabs(value) < kMaxCoordinate;
}

// An empty rectangle for a record whose corners are no cells.
Rectanglei cellRectOf(const MachineComponentData* data)
{
    if (data == nullptr) {
        return Rectanglei();
    }
    const Vector2 half = data->getSize() * 0.5f;
    // All four edges are tested before any is converted; a single bad one empties the whole
    // rectangle.
    for (float corner : {data->getPosition().x - half.x, data->getPosition().y - half.y,
                         data->getPosition().x + half.x, data->getPosition().y + half.y}) {
        if (!isCellCoordinate(corner)) {
            return Rectanglei();
        }
    }
    const Vector2i topLeft = worldToCell(data->getPosition().x - half.x, data->getPosition().y - half.y);
    // This corner's cell is the exclusive end: with corners in rows 3 and 7 the height is 4 and
    // markCells() visits rows 3 to 6.
    const Vector2i bottomRight = worldToCell(data->getPosition().x + half.x, data->getPosition().y + half.y);
    return Rectanglei(topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y);
}

} // namespace

ServerMachineComponent::ServerMachineComponent(Level* level, int32_t objectType,
                                               const MachineComponentData* data, int32_t runtimeId)
    : ServerObject(level, objectType, data, runtimeId), cellRect(cellRectOf(data))
{
    if (data != nullptr) {
        theme = data->getTheme();
        modelName = data->getName();
        trigger = data->getTrigger();
        force = data->getForce();
        tag = data->getTag();
        finalBoss = data->isFinalBoss();
    }
    markCells(kMachineCell);
    // This mode makes the construction packet ask the peer to create its own copy.
    syncMode = kSyncConstructed;
    // A rate of zero becomes a period of a million seconds, so after the first due state there is
    // practically no periodic one.
    setStateRate(0.0f);
}

void ServerMachineComponent::markCells(int32_t kind)
{
    // The sides are 64-bit so that their product fits: 100000 by 100000 cells is ten billion, too
    // much for 32 bits.
    const int64_t width = int64_t(cellRect.right) - cellRect.left;
    const int64_t height = int64_t(cellRect.bottom) - cellRect.top;
    if (getLevel() == nullptr || width <= 0 || height <= 0) {
        return;
    }
    // The limit holds for blocking and for opening alike, so an oversized part leaves the level's
    // cells untouched at both ends of its life.
    if (width * height > kMaxCells) {
        Log::write("A machine part of " + std::to_string(width) + " by " + std::to_string(height) +
                   " cells is larger than any machine and blocks no cells");
        return;
    }
    LevelServices& cells = getLevelServices();
    for (Vector2i cell = cellRect.getTopLeft(); cell.y < cellRect.bottom; cellRect.advanceCell(cell)) {
        cells.setCellKind(*getLevel(), cell.x, cell.y, kind);
    }
}

bool ServerMachineComponent::checkOffLimits()
{
    if (getLevel() == nullptr) {
        return false;
    }
    // The base class tests its box; here the centre of the cell rectangle stands in, with its
    // fraction cut off.
    const Vector2 centre = getCellCenter();
    if (getLevelServices().isCellInBounds(*getLevel(), int32_t(centre.x), int32_t(centre.y),
                                          LEVEL_WORLD_BORDER)) {
        return false;
    }
    Server::getInstance().getCollection()->remove(this);
    return true;
}

std::unique_ptr<ServerStatePacket> ServerMachineComponent::makeServerStatePacket()
{
    return std::make_unique<ServerStatePacket>(ObjectType(getObjectType()));
}

void ServerMachineComponent::onKilled(int)
{
    // kill() calls this at most once for an object, so the trigger is not released twice by
    // repeated kills.
    markCells(kOpenCell);
    if (!trigger.empty() && getLevel() != nullptr) {
        getLevelServices().releaseActivationRegions(*getLevel(), trigger);
    }
    if (finalBoss) {
        // Each machine destroys its own valve, so the sequence starts once on each without the peer.
        auto start = std::make_unique<StartFinalSequencePacket>();
        start->setForLocalClient(true);
        Server::getInstance().queueMessage(std::move(start));
    }
}

void ServerMachineComponent::destroy(bool localOnly)
{
    if (localOnly) {
        // The mode must change before kill(), which already hands the object to the collection for
        // removal.
        syncMode = 0;
    }
    kill(0);
}
