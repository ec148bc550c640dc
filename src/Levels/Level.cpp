/*
 * Sets up and empties the running level, names the chunk at a column, and answers by world x which
 * music zone, colour shift or camera point applies. Records come in through the add methods, are
 * copied into position lists, and are read back as the neighbours before and after an x. Either
 * neighbour may be null, so the queries that pick or blend settle the empty and one-sided cases
 * first. Name lookups go from column to chunk to slot and give an empty string when a step finds
 * nothing.
 */
#include "Levels/Level.h"

#include "Levels/Background.h"
#include "Levels/ChunkSlot.h"
#include "Levels/LevelChunk.h"

#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"

#include "Application/GameWorldServices.h"

#include "Presentation/Camera.h"
#include "Presentation/Cave.h"
#include "Presentation/ClientServices.h"

#include "Foundation/Constants.h"
#include "Foundation/Timer.h"

#include <algorithm>

Level::Level(LevelGameQueries& game, ChunkReadFunction read)
    : game(game), read(std::move(read)), background(std::make_unique<Background>()), cave(std::make_unique<Cave>())
{
}

Level::~Level()
{
    // Must run before the cave goes, because clear hides the cave through its pointer.
    clear();
    cave.reset();
    background.reset();
}

void Level::clear()
{
    if (ServerObjectCollection* collection = Server::getInstance().getCollection()) {
        collection->clear();
    }
    // Slot 0 counts as announced and confirmed: both machines start with it.
    confirmedChunks.assign(1, 0);
    // Each list now holds one entry, the slot index 0; the 0 is not a flag that is off.
    announcedChunks.assign(1, 0);
    repeatAnswerWaits.clear();
    pendingObjectRequests.clear();
    cameraPoints.clear();
    colorShifts.clear();
    musicZones.clear();
    startPoints.clear();
    // The palette switch and the particles live in services outside this object, so emptying the
    // level's own lists would leave them running.
    getClientServices().cancelPaletteSwitch();
    getParticleServices().clearParticles();
    themeName.clear();
    secretChannels.clear();
    secretFadeTime = 0.0f;
    cave->hide();
    // A slot still loading hands its thread to the orphaned loads.
    slots.clear();
    chunkStartColumns.clear();
    cachedChunkIndex = 0;
    // The remembered chunk is a plain pointer, so it is forgotten along with the slots; otherwise
    // a lookup in its old column range would still return it.
    forgetCachedChunk();
    // First above last marks an empty map: a walk from one to the other takes no step.
    firstIntegratedIndex = kNoChunkIndex;
    lastIntegratedIndex = -1;
    musicFadeTimer.reset();
    exitTimer.reset();
    exiting = false;
    loadFailed = false;
    loadFailure.clear();
}

ChunkSlot* Level::slotAt(int32_t index) const
{
    // Both empty-map values, -1 and kNoChunkIndex, fall outside the list and give null.
    return index >= 0 && size_t(index) < slots.size() ? slots[size_t(index)].get() : nullptr;
}

std::string Level::getChunkName(int32_t column) const
{
    const LevelChunk* chunk = findChunkAt(column);
    const ChunkSlot* slot = chunk != nullptr ? findSlotOfChunk(chunk) : nullptr;
    return slot != nullptr ? slot->getLevelName() : std::string();
}

std::string Level::getChunkNameAtCamera() const
{
    const Camera* camera = getClientServices().getCamera();
    const float x = camera != nullptr ? camera->getPosition().x : 0.0f;
    return getChunkName(worldToCell(x, 0.0f).x);
}

// Gives the slot's chunk name, whereas getChunkName gives its level entry.
std::string Level::getChunkProperty(int32_t column) const
{
    const LevelChunk* chunk = findChunkAt(column);
    const ChunkSlot* slot = chunk != nullptr ? findSlotOfChunk(chunk) : nullptr;
    return slot != nullptr ? slot->getChunkName() : std::string();
}

std::vector<std::string> Level::getLevelNames() const
{
    std::vector<std::string> names;
    for (const auto& slot : slots) {
        // Compares with the last name only: entries A, A, B, A give A, B, A.
        if (names.empty() || names.back() != slot->getLevelName()) {
            names.push_back(slot->getLevelName());
        }
    }
    return names;
}

void Level::addCameraData(const CameraData& data)
{
    cameraPoints.add(std::make_unique<CameraData>(data));
}

void Level::addColorShift(const ColorShift& shift)
{
    colorShifts.add(std::make_unique<ColorShift>(shift));
}

void Level::addMusicZone(const MusicZone& zone)
{
    musicZones.add(std::make_unique<MusicZone>(zone));
}

void Level::addStartPoint(const Vector2& point, int32_t character)
{
    // The index operator makes the character's list at its first point, so a character without
    // points has no entry in the map.
    startPoints[character].add(std::make_unique<Vector2>(point));
}

PositionList<ColorShift>::Neighbours Level::findColorShifts(float x) const
{
    return colorShifts.find(x);
}

void Level::spreadColorShiftBack(float x)
{
    const PositionList<ColorShift>::Neighbours around = colorShifts.find(x);
    if (around.previous == nullptr || around.next == nullptr) {
        return;
    }
    // The neighbours are read-only, so the writable record comes from edit. Only theme and range
    // are copied; the earlier shift keeps its own place.
    ColorShift* earlier = colorShifts.edit(around.previous);
    earlier->theme = around.next->theme;
    earlier->range = around.next->range;
}

PositionList<MusicZone>::Neighbours Level::findMusicZones(float x) const
{
    return musicZones.find(x);
}

const MusicZone* Level::getNearestMusicZone(float x) const
{
    const PositionList<MusicZone>::Neighbours around = musicZones.find(x);
    if (around.previous == nullptr) {
        return around.next;
    }
    if (around.next == nullptr) {
        return around.previous;
    }
    // A tie goes to the left: t of 0.5 gives the previous zone, 0.51 the next.
    return around.t <= 0.5f ? around.previous : around.next;
}

float Level::getNearestCameraZoom(float x) const
{
    const PositionList<CameraData>::Neighbours around = cameraPoints.find(x);
    if (around.previous == nullptr && around.next == nullptr) {
        return defaultCameraSettings().zoom;
    }
    if (around.previous == nullptr || around.next == nullptr) {
        return (around.previous != nullptr ? around.previous : around.next)->zoom;
    }
    // Picks by distance without blending, ties to the left: with points at x 10 and 30, x 20 takes
    // the first zoom and x 21 the second.
    return (x - around.previous->position.x <= around.next->position.x - x ? around.previous : around.next)->zoom;
}

CameraSettings Level::getCameraSettingsAt(float x) const
{
    const PositionList<CameraData>::Neighbours around = cameraPoints.find(x);
    if (around.previous == nullptr && around.next == nullptr) {
        return defaultCameraSettings();
    }
    CameraSettings settings;
    if (around.previous == nullptr || around.next == nullptr) {
        const CameraData& only = around.previous != nullptr ? *around.previous : *around.next;
        settings.y = only.position.y;
        settings.zoom = only.zoom;
        settings.offset = only.offset;
        settings.vertical = only.vertical;
        settings.followTop = only.followTop;
        return settings;
    }
    const CameraData& previous = *around.previous;
    const CameraData& next = *around.next;
    // Keeps the blend between the two points' values: y 10 and 20 with t 0.25 give 12.5, and a t
    // above 1 stays at 20.
    const float t = std::clamp(around.t, 0.0f, 1.0f);
    settings.y = previous.position.y + (next.position.y - previous.position.y) * t;
    settings.zoom = previous.zoom + (next.zoom - previous.zoom) * t;
    settings.offset = previous.offset + (next.offset - previous.offset) * t;
    // These two are not blended: they come whole from the next point, even where t is 0 and the
    // other values are still the previous point's.
    settings.vertical = next.vertical;
    settings.followTop = next.followTop;
    return settings;
}
