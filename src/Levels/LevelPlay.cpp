#include "Levels/Level.h"

#include "Levels/Background.h"
#include "Levels/ChunkSlot.h"
#include "Levels/LevelChunk.h"

#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"

#include "Application/LevelGameQueries.h"

#include "Presentation/Cave.h"
#include "Presentation/ClientServices.h"

#include "Foundation/Constants.h"
#include "Foundation/Log.h"
#include "Foundation/SaveServices.h"
#include "Foundation/Timer.h"

namespace {

// The character's start point beside the candidate: the only one on a side, else the nearer of the
// two around it; the candidate when the character has no start points.
Vector2 startPointBeside(const std::map<int32_t, PositionList<Vector2>>& startPoints,
                         const Vector2& candidate, int32_t character)
{
    const auto own = startPoints.find(character);
    if (own == startPoints.end()) {
        return candidate;
    }
    const PositionList<Vector2>::Neighbours around = own->second.find(candidate.x);
    if (around.previous == nullptr) {
        return around.next != nullptr ? *around.next : candidate;
    }
    if (around.next == nullptr) {
        return *around.previous;
    }
    return around.t <= 0.5f ? *around.previous : *around.next;
}

} // namespace

void Level::update(float dt)
{
    getClientServices().updatePalettes(dt);
    updateMusic(dt);
    background->update();
    updateSlots(dt);
    if (!integrateLoadedChunks(dt, false)) {
        scheduleChunks();
    }
    // A trigger may release regions of its own chunk only, so each chunk is checked on its own.
    for (const auto& slot : slots) {
        if (slot->isInMap()) {
            slot->getChunk()->checkTriggerRegions();
        }
    }
    for (const auto& slot : slots) {
        if (slot->isInMap()) {
            slot->getChunk()->updateScriptAreas();
        }
    }
    cave->update(dt);
}

void Level::restart()
{
    if (ServerObjectCollection* collection = Server::getInstance().getCollection()) {
        collection->clear();
    }
    spawnObjects();
    getClientServices().cancelPaletteSwitch();
    themeName.clear();
    secretChannels.clear();
    secretFadeTime = 0.0f;
    musicFadeDirection = MusicFadeDirection::Idle;
    if (musicFadeTimer != nullptr) {
        musicFadeTimer->stop();
    }
}

void Level::startExit(float fadeTime)
{
    exiting = true;
    if (exitTimer == nullptr) {
        exitTimer = std::make_unique<Timer>(fadeTime);
    } else {
        exitTimer->setDuration(fadeTime);
    }
    exitTimer->restart();
}

void Level::spawnObjects()
{
    for (const auto& slot : slots) {
        if (slot->isInMap()) {
            spawnChunkObjects(*slot->getChunk());
        }
    }
}

void Level::spawnChunkObjects(LevelChunk& chunk)
{
    Log::write("level: the " + std::to_string(chunk.getObjectData().size()) + " object records of chunk \"" +
               chunk.getName() + "\" go to the object factory");
    chunk.spawnObjects();
}

void Level::spawnObjectFromPeer(const ObjectId& id, int32_t runtimeId)
{
    for (const auto& slot : slots) {
        if (!slot->isInMap() || slot->getChunkName() != id.chunkName) {
            continue;
        }
        LevelChunk& chunk = *slot->getChunk();
        // The number comes from the peer's message: only an index of the chunk's records is used.
        if (id.number < 0 || size_t(id.number) >= chunk.getObjectData().size()) {
            Log::write("level: the peer's object " + id.describe() + " is not among the chunk's " +
                       std::to_string(chunk.getObjectData().size()) + " objects; not made");
            return;
        }
        chunk.spawnObject(size_t(id.number), runtimeId);
        return;
    }
    // A peer naming chunks that never arrive cannot grow the list without end.
    if (pendingObjectRequests.size() >= kMaxPendingObjectRequests) {
        Log::write("level: too many objects of chunks not placed yet wait; the peer's object " +
                   pendingObjectRequests.front().id.describe() + " is dropped");
        pendingObjectRequests.pop_front();
    }
    pendingObjectRequests.push_back(PendingObjectRequest{id, runtimeId});
}

void Level::flushObjectRequests(const ChunkSlot& slot)
{
    std::list<PendingObjectRequest> due;
    for (auto it = pendingObjectRequests.begin(); it != pendingObjectRequests.end();) {
        const auto next = std::next(it);
        if (it->id.chunkName == slot.getChunkName()) {
            due.splice(due.end(), pendingObjectRequests, it);
        }
        it = next;
    }
    for (const PendingObjectRequest& request : due) {
        spawnObjectFromPeer(request.id, request.runtimeId);
    }
}

void Level::respawnObjectsFrom(float x, const std::vector<ObjectId>& reset)
{
    colorShifts.clear();
    for (const auto& slot : slots) {
        if (slot->isInMap()) {
            slot->getChunk()->respawnObjects(x, reset);
            slot->getChunk()->registerColorShifts();
        }
    }
}

void Level::releaseActivationRegions(const std::string& regionName)
{
    for (const auto& slot : slots) {
        if (slot->isInMap()) {
            slot->getChunk()->releaseActivationRegions(regionName);
        }
    }
}

Vector2 Level::getRespawnPosition(const Vector2& position, int32_t character) const
{
    Vector2 candidate = position;
    if (const auto found = startPoints.find(0); found != startPoints.end()) {
        const PositionList<Vector2>::Neighbours around = found->second.find(position.x);
        if (around.previous != nullptr) {
            candidate = *around.previous;
        } else if (around.next != nullptr) {
            candidate = *around.next;
        }
    }
    const Vector2 own = character == 0 ? candidate : startPointBeside(startPoints, candidate, character);
    // A totem's checkpoint lies half a view before it, and left of the checkpoint the players come
    // back at the totem itself: the checkpoint counts only once the slower player has reached that
    // totem, so no one comes back at a totem, or in a level, they have not got to yet.
    const float limit = game.evaluateCurve(position.x - CAMERA_ZOOM / 2.0f);
    if (candidate.x < limit) {
        // Left of the curve: kept right of it, at the height of the character's own start point, which
        // lies in the level on his side of the split.
        const float x =
            limit + CAMERA_ZOOM / 2.0f + float(character) * LEVEL_CHECKPOINT_DISTANCE_BETWEEN_PLAYERS;
        return Vector2(x, own.y);
    }
    return own;
}

Vector2 Level::getNextStartPoint(const Vector2& position, int32_t character) const
{
    const auto own = startPoints.find(character);
    if (own == startPoints.end()) {
        return position;
    }
    const Vector2* next = own->second.find(position.x).next;
    return next != nullptr ? *next : position;
}

Rectanglei Level::getCameraRegionArea(const std::string& regionName) const
{
    for (const auto& slot : slots) {
        if (slot->isInMap() && slot->getChunk()->hasCameraRegion(regionName)) {
            return slot->getChunk()->getCameraRegionArea(regionName);
        }
    }
    return Rectanglei();
}

bool Level::findNextCameraRegion(const Vector2& position, Rectanglei& area, float& time, bool& demoEnd) const
{
    const float limit = position.x + 1.0f;
    area = Rectanglei(0, 0, INT_MAX, INT_MAX);
    bool found = false;
    // Centres in double: an area's edges may lie anywhere in the int range.
    auto centreX = [](const Rectanglei& r) { return (double(r.left) + double(r.right)) / 2.0; };
    for (const auto& slot : slots) {
        if (!slot->isInMap()) {
            continue;
        }
        for (const CameraRegion& region : slot->getChunk()->getCameraRegions()) {
            const double centre = centreX(region.area);
            if (centre > limit && centre < centreX(area)) {
                area = region.area;
                time = region.regionTime;
                demoEnd = region.demoEnd;
                found = true;
            }
        }
    }
    return found;
}

bool Level::findNextCameraArea(const Vector2& position, Rectanglei& area) const
{
    float time = 0.0f;
    bool demoEnd = false;
    return findNextCameraRegion(position, area, time, demoEnd);
}

void Level::startFireworks()
{
    for (const auto& slot : slots) {
        if (slot->getChunk() != nullptr) {
            slot->getChunk()->startFireworks();
        }
    }
}

void Level::applyTheme(bool useCheatTheme)
{
    if (useCheatTheme) {
        getClientServices().requestTheme("cheat");
    } else if (!themeName.empty()) {
        getClientServices().requestTheme(themeName);
    } else {
        getClientServices().cancelPaletteSwitch();
    }
}

void Level::setTheme(const std::string& name)
{
    themeName = name;
    if (!game.isDebugView()) {
        getClientServices().requestTheme(name);
    }
}

void Level::clearTheme()
{
    themeName.clear();
    if (!game.isDebugView()) {
        getClientServices().cancelPaletteSwitch();
    }
}

bool Level::isCaveEnabled() const
{
    return cave->isActive();
}

void Level::enableCave()
{
    cave->show();
}

void Level::disableCave()
{
    cave->hide();
}

bool Level::isLastLevelLoaded() const
{
    if (slots.empty() || slots.back()->getState() != kChunkLoaded) {
        return false;
    }
    const SaveServices& levels = saveServices();
    const std::string& entry = slots.back()->getLevelName();
    return levels.getLevelKind(entry) == 0 && levels.getLevelIndex(entry) >= 0 &&
           levels.getLevelIndex(entry) == levels.getLevelCount() - 1;
}
