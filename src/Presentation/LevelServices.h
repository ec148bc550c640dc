#pragma once

#include "Foundation/ObjectId.h"
#include "Foundation/Rectangle.h"
#include "Foundation/Vector2.h"

#include <cstdint>
#include <string>
#include <vector>

class Cave;
class Level;

// What the debug values show of the level about a world x: the zoom of the camera marker nearest to
// it, and the music zones left and right of it (x, range, cue) with how far the x lies from the left
// one towards the right one.
struct LevelDebugMarkers
{
    float cameraMarkerZoom = 0.0f;
    int32_t leftMusicX = 0;
    int32_t rightMusicX = 0;
    int32_t leftMusicRange = 0;
    int32_t rightMusicRange = 0;
    std::string leftMusicCue;
    std::string rightMusicCue;
    float musicBlend = 0.0f;
};

// What the game below the levels asks of them: the chunk-loading threads left behind by levels that
// are gone, started once at set-up and polled every game tick so the finished ones are deleted. The
// level library registers its implementation from main; while none is registered each call is logged
// once and does nothing, and the cell queries answer an open level: every cell open (kind 0) on the
// down side (tile kind 1), in bounds and outside any split rectangle. Main thread only.
class LevelServices
{
public:
    virtual ~LevelServices() = default;

    virtual void startUpOrphanedChunkLoadThreads() = 0;
    // Deletes the threads whose level is gone and that have finished.
    virtual void pollOrphanedChunkLoadThreads() = 0;
    // Waits for every orphaned load (each asked to stop) and deletes it; at exit, after shutdown.
    // Without a level library there are no loads, and nothing to wait for.
    virtual void finishOrphanedChunkLoadThreads() {}
    // Empties and deletes the in-game state's level at exit, before the orphaned loads are waited for.
    virtual void shutdown();

    // The in-game state's level. Each has an empty form here: nothing loads (the loads answer false),
    // no chunks, no names, positions unchanged, open cells.
    // Starts loading a level file; false when no load started.
    virtual bool loadLevel(const std::string& levelFile, bool noLimbo, bool preloadSecond);
    // Starts building a level from saved level names, first column and integrated chunk range; false
    // when no load started.
    virtual bool loadSavedLevel(const std::vector<std::string>& levelNames, int32_t firstColumn,
                                int32_t firstIndex, int32_t lastIndex);
    virtual bool isLoading();
    // True once the level's start chunk has loaded without any cells, or a chunk's load failed: the
    // level cannot be played; the failure says why (empty when nothing failed).
    virtual bool hasLoadFailed();
    virtual std::string getLoadFailure();
    virtual void updateSlots(float dt);
    virtual void integrateLoadedChunks(float dt, bool all);
    // Every integrated chunk's objects are spawned.
    virtual void spawnObjects();
    virtual void applyTheme(bool debugPalette);
    virtual void update(float dt);
    virtual std::string getChunkNameAtCamera();
    // The level's markers about the world x for the debug values; false without a level (the
    // markers stay as they were).
    virtual bool getDebugMarkers(float x, LevelDebugMarkers& markers);
    // The world x of the centre of the level's left bound column.
    virtual float getBoundsLeftX();
    virtual Vector2 getRespawnPosition(const Vector2& position, int32_t side);
    virtual Vector2 getNextStartPoint(const Vector2& position, int32_t side);
    // Re-creates the level's objects from x on, except those listed (they still exist).
    virtual void respawnObjectsFrom(float x, const std::vector<ObjectId>& existing);
    virtual int32_t getFirstIntegratedColumn();
    virtual int32_t getFirstIntegratedIndex();
    virtual int32_t getLastIntegratedIndex();
    // The level files the level was built from, in chunk order.
    virtual std::vector<std::string> getLevelNames();
    // The current level's cave overlay; null without a level.
    virtual Cave* getCave();
    // The cell queries of a level, at world positions in cells. The cell (x, y) lies within the
    // level's bounds widened by margin cells on every side (a negative margin narrows them).
    virtual bool isCellInBounds(const Level& level, int32_t x, int32_t y, int32_t margin);
    // The cell kind: 0 open, 1 split, 2 machine, 3 tiktak, 4 warp gate, 5 Pim gate, 6 Lox gate.
    virtual int32_t getCellKindAt(const Level& level, float x, float y);
    // The side: 1 the down side (upper world), 0 the up side.
    virtual int32_t getTileKindAt(const Level& level, float x, float y);
    // The split rectangle holding the cell at the position.
    virtual Rectanglei getSplitRectAt(const Level& level, float x, float y);
    // The rectangle of the chunk region holding the cell at the world position, in level cells; equal
    // rectangles name the same region. All edges 0 where no region holds the cell.
    virtual Rectanglei getRegionRect(const Level& level, const Vector2& position);
    // Wuz's music takes over from the zones' music (start), or gives it back (stop).
    virtual void startWuzMusic();
    virtual void stopWuzMusic();
    // The peer made a level object: the in-game state's level makes its chunk object with that
    // runtime id, or keeps the request until the chunk is placed.
    virtual void spawnObjectFromPeer(const ObjectId& id, int32_t runtimeId);
    // Whether the level's cave effect is on.
    virtual bool isCaveEnabled();
    // Whether the world position's cell lies in the level's cell rectangle grown by margin cells on
    // every side (every cell while there is no level).
    virtual bool isWorldPointInBounds(const Vector2& world, int32_t margin);
    // The first cell of kind 1, 3 or 2 met walking from `from` towards `to` along the axis (0
    // horizontal, 1 vertical): true with the hit point in hit, else false.
    virtual bool findSolidAlongAxis(const Vector2& from, const Vector2& to, int32_t axis, Vector2& hit);
    // The in-game state's level, null while there is none.
    virtual Level* getLevel();

    // The cell queries the physics boxes make, by cell (x, y) or at world positions in cells. The
    // casts and crossings answer kNoHit when they find nothing.
    static constexpr float kNoHit = -3.4028235e38f;
    // The side of the cell with the gravity leaks' swap: 1 the down side, 0 the up side.
    virtual int32_t lookupTileKind(const Level& level, int32_t x, int32_t y);
    // The side of the cell as its chunk stores it, without the gravity leaks.
    virtual int32_t getStoredTileKind(const Level& level, int32_t x, int32_t y);
    // True with the swapped side in kind when a gravity leak covers the cell's centre.
    virtual bool findGravityLeakOverride(const Level& level, int32_t x, int32_t y, int32_t& kind);
    // The cell's kind, as getCellKindAt.
    virtual int32_t getCellKind(const Level& level, int32_t x, int32_t y);
    // Gives the cell a new cell kind (a machine part blocks its cells with kind 2 and frees them with
    // 0); the cell's side stays. A cell outside the level's chunks is left alone.
    virtual void setCellKind(Level& level, int32_t x, int32_t y, int32_t kind);
    // Releases the activation regions of that name in the level's chunks: the objects they hold wake.
    virtual void releaseActivationRegions(Level& level, const std::string& regionName);
    // Whether every cell of the rectangle of cells between the two world points lets the passer class
    // through: 0 passes no gate, 1 every gate, 2 the warp and Pim gates, 3 the warp and Lox gates, any
    // other the warp gate only.
    virtual bool isAreaPassable(const Level& level, const Vector2& a, const Vector2& b, int32_t passerClass);
    // Walking cell by cell from `from` towards `to` along the axis: the centre coordinate, along the
    // axis, of the first cell whose kind is in kinds.
    virtual float castForKinds(const Level& level, const std::vector<int32_t>& kinds, const Vector2& from,
                               const Vector2& to, int32_t axis);
    // The centre line, along the axis, of the split band whose gate cell lies first between the two
    // points; kind is the kind of the cell the walk stopped on.
    virtual float findSplitCrossing(const Level& level, const Vector2& from, const Vector2& to, int32_t& kind,
                                    int32_t axis);
    // The top row and the bottom row of the chunk at the world x, used as world y. An open level has no
    // chunk ends: the lowest and the highest int.
    virtual int32_t getChunkTopAt(const Level& level, float x);
    virtual int32_t getChunkBottomAt(const Level& level, float x);
    // The name of the chunk of the cell column at the world x; empty outside the level's chunks.
    virtual std::string getChunkNameAt(const Level& level, float x);
    // The chunk map name ("chunks/w0_limbo") of the loaded chunk covering the cell column; empty where
    // no loaded chunk covers it.
    virtual std::string getChunkProperty(const Level& level, int32_t column);
};

// The registered services, or the empty ones; never null.
LevelServices& getLevelServices();
// Registers the implementation (kept by pointer; it must outlive its use); null empties the seam.
void setLevelServices(LevelServices* services);
