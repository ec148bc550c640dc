/*
 * Fills and answers from the record of one chunk. Points and areas are shifted by the chunk's
 * position as they are added, and placing the chunk later shifts some of the lists again by the
 * change. Cell queries take level cells, clamp them to chunk cells through toLocalCell, and move a
 * rectangle they find back by the position. The regions and the split are handed a plain pointer
 * to the cell grid, so the grid must be in place before they are and must not be replaced
 * afterwards.
 */
#include "Levels/LevelChunk.h"

#include "Levels/ActivationRegion.h"
#include "Levels/ChunkRegionGrid.h"
#include "Levels/DecorationObjects.h"
#include "Levels/Split.h"
#include "Levels/TriggerRegion.h"

#include "Server/ObjectData.h"

#include "Presentation/SceneGeometryNode.h"

#include "Foundation/Log.h"

#include <algorithm>
#include <utility>

LevelChunk::LevelChunk(Level* level, const Vector2i& size, std::string name)
    : name(std::move(name)), split(std::make_unique<Split>()), decorations(std::make_unique<DecorationObjects>(level)),
      level(level)
{
    // Makes the cell grid, which is null until here; the cell queries dereference it without a
    // test.
    setSize(size);
}

// Defined here because the owned types are only declared in the header, and unique_ptr needs them
// complete to delete them.
LevelChunk::~LevelChunk()
{
    // The split goes before the grid it points to, but the regions go after it, so a region's
    // destructor must not touch the cells.
    split.reset();
    decorations.reset();
    cells.reset();
    objectData.clear();
    regions.clear();
    // The nodes are held by plain pointers, so clearing the list alone would leak them.
    for (SceneGeometryNode* node : regionNodes) {
        destroyGeometryNode(node);
    }
    regionNodes.clear();
    activationRegions.clear();
    triggerRegions.clear();
}

void LevelChunk::setSize(const Vector2i& value)
{
    cells = std::make_unique<ChunkCellGrid>(value.x, value.y);
    // Read back from the grid and not from value, because the clamping in toLocalCell relies on
    // size matching the real edges of the grid.
    size = Vector2i(cells->width, cells->height);
}

void LevelChunk::setPosition(int32_t column, int32_t row)
{
    // Taken before position is overwritten. Only the change is applied, so repeated calls do not
    // add up: (0, 0) to (10, 4) moves by (10, 4), and then to (12, 4) by just (2, 0).
    const Vector2i offset = Vector2i(column, row) - position;
    position = Vector2i(column, row);
    const Vector2 offsetF(float(offset.x), float(offset.y));
    for (const std::unique_ptr<ObjectData>& data : objectData) {
        data->moveBy(offsetF);
    }
    for (const std::unique_ptr<ActivationRegion>& region : activationRegions) {
        region->move(offset.x, offset.y);
    }
    for (const std::unique_ptr<TriggerRegion>& region : triggerRegions) {
        region->move(offset.x, offset.y);
    }
    for (ScriptArea& area : scriptAreas) {
        area.area.translate(offset);
    }
    for (ParticleAreaData& area : particleAreas) {
        area.area.translate(offset);
    }
    for (CameraRegion& region : cameraRegions) {
        region.area.translate(offset);
    }
}

void LevelChunk::getEdgeRows(int32_t& left, int32_t& right) const
{
    left = leftEdgeRow;
    right = rightEdgeRow;
}

void LevelChunk::setEdgeRows(int32_t left, int32_t right)
{
    // Kept as given; setPosition does not shift these rows.
    leftEdgeRow = left;
    rightEdgeRow = right;
}

ChunkCell LevelChunk::getCell(int32_t column, int32_t row) const
{
    const std::optional<Vector2i> cell = toLocalCell(column, row);
    return cell ? cells->at(cell->x, cell->y) : ChunkCell();
}

void LevelChunk::setCellKind(int32_t column, int32_t row, int32_t kind)
{
    if (const std::optional<Vector2i> cell = toLocalCell(column, row)) {
        // Only the kind changes, so the cell keeps its region.
        cells->at(cell->x, cell->y).kind = kind;
    }
}

Rectanglei LevelChunk::getSplitRectAt(int32_t column, int32_t row) const
{
    const std::optional<Vector2i> cell = toLocalCell(column, row);
    if (!cell) {
        return Rectanglei();
    }
    Rectanglei gate = split->getGateRectangleAt(cell->x, cell->y);
    // An all-zero rectangle means no gate. Translating it would make it nonzero, and callers could
    // no longer tell it from a real one.
    if (!(gate == Rectanglei())) {
        gate.translate(position);
    }
    return gate;
}

Rectanglei LevelChunk::getRegionRectAt(int32_t column, int32_t row) const
{
    const std::optional<Vector2i> cell = toLocalCell(column, row);
    const ChunkRegionGrid* region = cell ? getRegionAtCell(column, row) : nullptr;
    if (region == nullptr) {
        return Rectanglei();
    }
    // Each rectangle is copied, so translating the result leaves the region's own list in chunk
    // cells. The test must come before the move, since the cell is in chunk cells too. Where
    // rectangles overlap, the first one wins.
    for (Rectanglei rect : region->getRectangles()) {
        if (rect.contains(cell->x, cell->y)) {
            rect.translate(position);
            return rect;
        }
    }
    return Rectanglei();
}

ChunkRegionGrid* LevelChunk::addRegion()
{
    if (regions.size() >= ChunkCell::kNoRegion) {
        Log::write("Chunk " + name + " has more regions than its cells can name; the rest are left out");
        return nullptr;
    }
    // The id is the list size before the push, so it equals the region's index, which
    // getRegionAtCell relies on to find it. The returned pointer stays good as the list grows,
    // because only the unique_ptrs move.
    regions.push_back(std::make_unique<ChunkRegionGrid>(static_cast<uint8_t>(regions.size()), cells.get()));
    return regions.back().get();
}

void LevelChunk::loadSplitGeometry(BaseFile& file, const std::string& source)
{
    // The grid is set first and the marking comes last, since markCells writes the rectangles just
    // read into the cells.
    split->setCells(cells.get());
    split->readRectangles(file, source);
    split->markCells();
}

void LevelChunk::addObjectData(std::unique_ptr<ObjectData> data)
{
    // Stored before it is numbered, because the id comes from the record's place in the list. The
    // parameter is empty after the move, so the rest works through the stored record; data must
    // not be null.
    objectData.push_back(std::move(data));
    ObjectData& record = *objectData.back();
    record.setObjectId(ObjectId(name, static_cast<int32_t>(indexOfObjectData(&record))));
    record.moveBy(getPositionF());
}

uint32_t LevelChunk::indexOfObjectData(const ObjectData* data) const
{
    for (size_t index = 0; index < objectData.size(); ++index) {
        // Compares addresses, not contents, so two records with equal data keep separate indices.
        if (objectData[index].get() == data) {
            return static_cast<uint32_t>(index);
        }
    }
    return UINT32_MAX;
}

// Since setPosition leaves camera data, colour shifts, music zones and start points alone, they
// must be added before the chunk is placed. Later ones would be shifted to level cells while the
// earlier ones stay in chunk cells.
void LevelChunk::addCameraData(CameraData data)
{
    // A blocking point's curve point is the in-game state's, which the main thread owns: the level adds
    // it when it integrates the chunk, not here on the loading thread.
    data.position += getPositionF();
    cameraData.push_back(std::move(data));
}

void LevelChunk::addColorShift(ColorShift shift)
{
    shift.position += getPositionF();
    colorShifts.push_back(std::move(shift));
}

void LevelChunk::addMusicZone(MusicZone zone)
{
    zone.position += getPositionF();
    musicZones.push_back(std::move(zone));
}

void LevelChunk::addStartPoint(const Vector2& point, int32_t character)
{
    startPoints[character].push_back(point + getPositionF());
}

void LevelChunk::addTriggerRegion(const std::string& regionName, const Rectanglei& area)
{
    // Works on a copy, as the caller's rectangle is const and stays in chunk cells.
    Rectanglei moved = area;
    moved.translate(position);
    triggerRegions.push_back(std::make_unique<TriggerRegion>(regionName, moved));
}

void LevelChunk::addActivationRegion(const std::string& regionName, const Rectanglei& area)
{
    Rectanglei moved = area;
    moved.translate(position);
    activationRegions.push_back(std::make_unique<ActivationRegion>(regionName, moved));
}

void LevelChunk::addParticleArea(ParticleAreaData area)
{
    area.area.translate(position);
    particleAreas.push_back(area);
}

void LevelChunk::addScriptArea(ScriptArea area)
{
    area.area.translate(position);
    scriptAreas.push_back(area);
}

void LevelChunk::addCameraRegion(CameraRegion region)
{
    region.area.translate(position);
    cameraRegions.push_back(std::move(region));
}

void LevelChunk::addDecoration(const DecorationSettings& settings)
{
    // Passed on without the chunk's position, unlike the points and areas above.
    decorations->add(settings);
}

void LevelChunk::addNamedDecoration(const DecorationSettings& settings, const std::string& modelName)
{
    decorations->addNamed(settings, modelName);
}

bool LevelChunk::hasCameraRegion(const std::string& regionName) const
{
    return std::any_of(cameraRegions.begin(), cameraRegions.end(),
                       [&](const CameraRegion& region) { return region.regionName == regionName; });
}

// The result follows setPosition, so it is in level cells once the chunk is placed. Use
// hasCameraRegion to tell a missing name from a region whose area is all zero.
Rectanglei LevelChunk::getCameraRegionArea(const std::string& regionName) const
{
    for (const CameraRegion& region : cameraRegions) {
        if (region.regionName == regionName) {
            return region.area;
        }
    }
    return Rectanglei();
}
