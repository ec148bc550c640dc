#pragma once

#include "Levels/CameraData.h"
#include "Levels/CameraRegion.h"
#include "Levels/ChunkCellGrid.h"
#include "Levels/ColorShift.h"
#include "Levels/MusicZone.h"
#include "Levels/ParticleAreaData.h"
#include "Levels/ScriptArea.h"

#include "Foundation/ObjectId.h"
#include "Foundation/Rectangle.h"
#include "Foundation/Vector2.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ActivationRegion;
class BaseFile;
class ChunkRegionGrid;
class DecorationObjects;
struct DecorationSettings;
class Level;
class ObjectData;
class Split;
class TriggerRegion;
struct SceneGeometryNode;

// The record of one loaded chunk of a level: its cells and regions, split, decorations and the points
// and areas its map gives. Positions and rectangles are in cells, y downwards; what the add operations
// store is moved by the chunk's position, (0, 0) while the chunk is read, so it lands in chunk cells.
// Filled on the chunk's loading thread, then used only on the main thread once the level takes it
// over.
class LevelChunk
{
public:
    // A chunk of size cells (a negative edge counts as 0) for the level (not owned), at (0, 0).
    LevelChunk(Level* level, const Vector2i& size, std::string name);
    ~LevelChunk();
    LevelChunk(const LevelChunk&) = delete;
    LevelChunk& operator=(const LevelChunk&) = delete;

    // A new empty grid of that size; regions made before keep the old one, so only the constructor
    // calls it.
    void setSize(const Vector2i& size);
    const Vector2i& getSize() const { return size; }
    const Vector2i& getPosition() const { return position; }
    Vector2 getPositionF() const { return Vector2(float(position.x), float(position.y)); }
    // Places the chunk's top-left cell at the level cell and moves by the change the object records,
    // the regions and areas: activation and trigger regions, script, particle and camera areas. Camera
    // data, colour shifts, music zones, start points, cells, regions and split stay in chunk cells.
    void setPosition(int32_t column, int32_t row);
    void getEdgeRows(int32_t& left, int32_t& right) const;
    void setEdgeRows(int32_t left, int32_t right);
    int32_t getTopRow() const { return position.y; }
    // The first level row below the chunk.
    int32_t getBottomRow() const { return position.y + size.y; }
    const std::string& getName() const { return name; }
    Level* getLevel() const { return level; }
    // Why the chunk's load failed (its map cannot be read, or no current companion file could be had
    // for it); empty for a chunk that loaded. A failed chunk has no cells, and its level cannot be
    // played.
    const std::string& getLoadError() const { return loadError; }
    void setLoadError(std::string reason) { loadError = std::move(reason); }

    // The chunk cell of a level cell, clamped into the chunk, so cells above, below, left or right of
    // it read its edge; none for a chunk without cells.
    std::optional<Vector2i> toLocalCell(int32_t column, int32_t row) const
    {
        if (cells->isEmpty()) {
            return std::nullopt;
        }
        // In 64 bits, so a level cell far from the chunk cannot overflow the difference.
        const int64_t x = std::clamp(int64_t(column) - position.x, int64_t(0), int64_t(size.x) - 1);
        const int64_t y = std::clamp(int64_t(row) - position.y, int64_t(0), int64_t(size.y) - 1);
        return Vector2i(static_cast<int32_t>(x), static_cast<int32_t>(y));
    }
    // A copy of the clamped cell; an open cell of no region for a chunk without cells.
    ChunkCell getCell(int32_t column, int32_t row) const;
    // A copy of the chunk cell, unchecked.
    ChunkCell getLocalCell(int32_t x, int32_t y) const { return cells->at(x, y); }
    // Writes the clamped cell's kind; nothing for a chunk without cells.
    void setCellKind(int32_t column, int32_t row, int32_t kind);
    // The region of the clamped cell; null when the cell has none.
    // Inline, since the level's tile queries ask it for every cell they look at.
    ChunkRegionGrid* getRegionAtCell(int32_t column, int32_t row) const
    {
        const ChunkCellGrid& grid = *cells;
        if (grid.isEmpty()) {
            return nullptr;
        }
        const int64_t x = std::clamp(int64_t(column) - position.x, int64_t(0), int64_t(size.x) - 1);
        const int64_t y = std::clamp(int64_t(row) - position.y, int64_t(0), int64_t(size.y) - 1);
        const uint8_t id = grid.at(int32_t(x), int32_t(y)).regionId;
        return id < regions.size() ? regions[id].get() : nullptr;
    }
    // The side of the clamped cell's region, as getRegionAtCell(column, row)->getKind(); 1, the down
    // side, when the cell has no region or the chunk no cells. Inline for the level's tile queries.
    int32_t getRegionKindAtCell(int32_t column, int32_t row) const
    {
        const ChunkCellGrid& grid = *cells;
        // A cell inside the chunk by one unsigned test an axis, on the difference in 64 bits (a
        // cell left of or above the chunk turns into a huge value); the clamp for the others.
        const uint64_t insideX = uint64_t(int64_t(column) - position.x);
        const uint64_t insideY = uint64_t(int64_t(row) - position.y);
        if (insideX < uint64_t(grid.width) && insideY < uint64_t(grid.height)) [[likely]] {
            return grid.getRegionKind(grid.at(int32_t(insideX), int32_t(insideY)).regionId);
        }
        if (grid.isEmpty()) {
            return 1;
        }
        const int64_t x = std::clamp(int64_t(column) - position.x, int64_t(0), int64_t(size.x) - 1);
        const int64_t y = std::clamp(int64_t(row) - position.y, int64_t(0), int64_t(size.y) - 1);
        return grid.getRegionKind(grid.at(int32_t(x), int32_t(y)).regionId);
    }
    // The gate rectangle holding the clamped cell, in level cells; all edges 0 when none does.
    Rectanglei getSplitRectAt(int32_t column, int32_t row) const;
    // The rectangle of the clamped cell's region that holds the cell, in level cells; all edges 0
    // when the cell has no region.
    Rectanglei getRegionRectAt(int32_t column, int32_t row) const;

    // A new region with the next id over the chunk's grid; the chunk owns it. Null (logged) once the
    // chunk has 255 regions, since id 255 marks a cell of no region.
    ChunkRegionGrid* addRegion();
    // The split's lists from the compiled companion file (positioned behind its digest), marked into
    // the grid; source starts each line that says what was refused or mended.
    void loadSplitGeometry(BaseFile& file, const std::string& source = "Split");
    // Takes the record over, numbers it with its index in the object list under the chunk's name and
    // moves it by the chunk's position.
    void addObjectData(std::unique_ptr<ObjectData> data);
    void addCameraData(CameraData data);
    void addColorShift(ColorShift shift);
    void addMusicZone(MusicZone zone);
    // Appends the point to the list of the character (0 Pim, 1 Lox), made on first use.
    void addStartPoint(const Vector2& point, int32_t character);
    void addTriggerRegion(const std::string& regionName, const Rectanglei& area);
    void addActivationRegion(const std::string& regionName, const Rectanglei& area);
    void addParticleArea(ParticleAreaData area);
    void addScriptArea(ScriptArea area);
    void addCameraRegion(CameraRegion region);
    // A decoration of the model its settings' decoration set and tile index name (none when the set
    // has no such model), or of the named model.
    void addDecoration(const DecorationSettings& settings);
    void addNamedDecoration(const DecorationSettings& settings, const std::string& modelName);

    bool hasCameraRegion(const std::string& regionName) const;
    // The area of the first camera region of that name; all edges 0 when there is none.
    Rectanglei getCameraRegionArea(const std::string& regionName) const;
    const std::vector<CameraRegion>& getCameraRegions() const { return cameraRegions; }
    // The record's index in the object list; all bits set when the chunk does not hold it.
    uint32_t indexOfObjectData(const ObjectData* data) const;
    const std::vector<std::unique_ptr<ObjectData>>& getObjectData() const { return objectData; }

    // Places the split's geometry and builds the region geometry at the chunk's position. Main thread.
    void buildGeometry();
    // One stencil node per region in the top scene's fill-regions layer, translated to the level cell:
    // the up side writes 255, the down side 0, neither touching colour or depth. The region shaders'
    // pass states are set once per shader name. Main thread.
    void buildRegionGeometry(int32_t column, int32_t row);
    // A rectangle on the chunk's top row reaches LEVEL_REGION_PADDING_TOP cells above it, one on its
    // bottom row LEVEL_REGION_PADDING_BOTTOM cells below it, so a side goes on past the chunk.
    void padRegionRectangles(std::vector<Rectanglei>& rectangles) const;

    // --- In play, main thread, once the level has placed the chunk ---
    // Hands the placed content to the level and the client world: camera points (a blocking one's x
    // also to the in-game state's curve), colour shifts, music zones, start points, decorations, gate
    // effects and particle areas other than fireworks.
    void integrate();
    void registerCameraData();
    void registerColorShifts();
    void registerMusicZones();
    void registerStartPoints();
    void createDecorations();
    void createGateEffects();
    // Moves the gates to level cells and makes the effect of their kind (4 warp, 5 Pim, 6 Lox; another
    // kind only moves them) with the palette coordinate.
    void createGateEffectsOfKind(std::vector<Rectanglei>& gates, const Vector2i& paletteCoordinate, int32_t kind);
    void createParticleAreas();
    // Makes the server object of every record, at most nine not made before per call under the
    // delayed-spawning debug switch; then the activation regions take the objects inside them.
    void spawnObjects();
    // Makes anew the resettable objects of the records from column x on and of those listed.
    void respawnObjects(float x, const std::vector<ObjectId>& reset);
    // Makes the object of the record at index (inside the object list) with the peer's runtime id.
    void spawnObject(size_t index, int32_t runtimeId);
    void activateActivationRegions();
    void releaseActivationRegions(const std::string& regionName);
    // Every player inside a trigger releases the chunk's activation regions of its name.
    void checkTriggerRegions();
    // The script areas holding the camera (cave, shake, demo start), then those holding a character
    // (the demo's ends, the Wuz's end).
    void updateScriptAreas();
    // Every fireworks area: its emitter and a burst at a point inside it.
    void startFireworks();
    // One frame: the delayed spawning on the machine with authority, the decorations (with the top
    // scene's camera) and the split's back tiles.
    void update(float dt);

    const std::vector<std::unique_ptr<ChunkRegionGrid>>& getRegions() const { return regions; }
    const std::vector<SceneGeometryNode*>& getRegionNodes() const { return regionNodes; }
    Split& getSplit() const { return *split; }
    DecorationObjects& getDecorations() const { return *decorations; }
    const ChunkCellGrid& getCells() const { return *cells; }
    const std::vector<ColorShift>& getColorShifts() const { return colorShifts; }
    const std::vector<MusicZone>& getMusicZones() const { return musicZones; }
    const std::map<int32_t, std::vector<Vector2>>& getStartPoints() const { return startPoints; }
    const std::vector<CameraData>& getCameraData() const { return cameraData; }
    const std::vector<std::unique_ptr<ActivationRegion>>& getActivationRegions() const { return activationRegions; }
    const std::vector<std::unique_ptr<TriggerRegion>>& getTriggerRegions() const { return triggerRegions; }
    const std::vector<ParticleAreaData>& getParticleAreas() const { return particleAreas; }
    const std::vector<ScriptArea>& getScriptAreas() const { return scriptAreas; }

private:
    std::string name;
    std::string loadError;
    std::vector<std::unique_ptr<ChunkRegionGrid>> regions;
    std::unique_ptr<Split> split;
    std::unique_ptr<DecorationObjects> decorations;
    std::vector<SceneGeometryNode*> regionNodes;
    std::unique_ptr<ChunkCellGrid> cells;
    Vector2i position;
    Vector2i size;
    int32_t leftEdgeRow = 0;
    int32_t rightEdgeRow = 0;
    std::vector<ColorShift> colorShifts;
    std::vector<MusicZone> musicZones;
    std::map<int32_t, std::vector<Vector2>> startPoints;
    std::vector<CameraData> cameraData;
    std::vector<std::unique_ptr<ObjectData>> objectData;
    std::vector<std::unique_ptr<ActivationRegion>> activationRegions;
    std::vector<std::unique_ptr<TriggerRegion>> triggerRegions;
    std::vector<ParticleAreaData> particleAreas;
    std::vector<ScriptArea> scriptAreas;
    std::vector<CameraRegion> cameraRegions;
    Level* level;
};
