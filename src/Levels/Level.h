#pragma once

#include "Levels/ChunkLoadThread.h"
#include "Levels/PositionList.h"

#include "Presentation/CameraQueries.h"

#include "Foundation/ObjectId.h"
#include "Foundation/Rectangle.h"
#include "Foundation/Vector2.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Background;
class Cave;
class ChunkRegionGrid;
class ChunkSlot;
class LevelChunk;
class LevelGameQueries;
class LevelMusicOutput;
class Timer;

// A chunk object the peer made before its chunk joined the level: made once the chunk is placed.
struct PendingObjectRequest
{
    ObjectId id;
    int32_t runtimeId = 0;
};

// The direction of the fade over every music channel; Idle applies no fade.
enum class MusicFadeDirection
{
    FadingIn = 0,
    FadingOut = 1,
    Idle = 2
};

// The running level: its chunk list, streamed in on loading threads and joined strictly from left to
// right into one cell space (x right, y down, one world unit per cell), and every query the game asks
// of its cells. Chunks are requested as the camera moves right and dropped beyond the keep count;
// online, a chunk joins only once the peer reported it loaded. Main thread only; the chunk loads run
// on their own threads and touch nothing of the level.
class Level
{
public:
    // The value the casts give when they meet none of their kinds: the lowest finite float.
    static constexpr float kNoHit = -3.4028235e38f;
    static constexpr int32_t kNoChunkIndex = INT_MAX;

    // The in-game state that owns the level (it must outlive it); chunks are read with the chunk map
    // reader unless read is given, which tests use to steer the loads' timing.
    explicit Level(LevelGameQueries& game, ChunkReadFunction read = readChunkFromMap);
    // Empties the level (clear); loads still running go to the orphaned loads.
    virtual ~Level();
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

    // --- Cells and the chunk map ---
    // The cell holding the world point; coordinates beyond the int range saturate, NaN gives 0.
    static Vector2i worldToCell(float x, float y);
    static Vector2 cellToWorld(int32_t x, int32_t y) { return Vector2(float(x) + 0.5f, float(y) + 0.5f); }
    // The integrated chunk covering the column: the leftmost or rightmost one for a column left or
    // right of the map; null while none is integrated.
    LevelChunk* findChunkAt(int32_t column) const;
    // Places a newly integrated chunk: at the start column, or right of its integrated predecessor
    // with the joining edge rows lined up; then builds its geometry and the bounds.
    void addChunkToMap(LevelChunk* chunk);
    void updateBounds();
    const Rectanglei& getBounds() const { return bounds; }
    int32_t getBoundsLeft() const { return bounds.left; }
    int32_t getBoundsRight() const { return bounds.right; }
    // Within the bounds grown by margin cells on every side (a negative margin shrinks them).
    bool isCellInBounds(int32_t x, int32_t y, int32_t margin) const;
    // The top row and the first row below the chunk at the world x's column; 0 with no chunk.
    int32_t getChunkTopAt(float x) const;
    int32_t getChunkBottomAt(float x) const;
    // The Loaded slot holding the chunk and its index; null and -1 when there is none.
    ChunkSlot* findSlotOfChunk(const LevelChunk* chunk) const;
    int32_t getSlotIndexOfChunk(const LevelChunk* chunk) const;
    // The neighbours of a slot of the list; null past either end.
    ChunkSlot* getNextSlot(const ChunkSlot* slot) const;
    ChunkSlot* getPreviousSlot(const ChunkSlot* slot) const;
    // The index of the first and last slot in the map; 0 when none is.
    int32_t getFirstIntegratedIndex() const;
    int32_t getLastIntegratedIndex() const;
    // The position column of the first slot in the map; 0 when none is.
    int32_t getFirstIntegratedColumn() const;
    int32_t countLoadedChunkSlots() const;
    // The level entry, and the chunk name, of the chunk covering the column; "" with no chunk.
    std::string getChunkName(int32_t column) const;
    std::string getChunkNameAtCamera() const;
    std::string getChunkProperty(int32_t column) const;
    // Every slot's level entry in order, runs of one entry folded into one.
    std::vector<std::string> getLevelNames() const;
    const std::vector<std::unique_ptr<ChunkSlot>>& getSlots() const { return slots; }
    const std::vector<int32_t>& getChunkStartColumns() const { return chunkStartColumns; }
    int32_t getStartChunkIndex() const { return startChunkIndex; }
    int32_t getStartColumn() const { return startColumn; }

    // --- Sides, cell kinds and regions ---
    // With no chunk integrated every cell is open (kind 0), on the down side (1), of no region and
    // outside any split rectangle.
    // The side of the region owning the cell (1 down, 0 up); 1 where no region owns it.
    int32_t getChunkTileKind(int32_t x, int32_t y) const;
    // Inside a gravity leak the sides swap: true with the swapped side in kind.
    bool findGravityLeakOverride(int32_t x, int32_t y, int32_t& kind) const;
    int32_t lookupTileKind(int32_t x, int32_t y) const;
    int32_t getTileKindAt(float x, float y) const;
    int32_t getTileKindAtUncached(float x, float y) const;
    int32_t getStoredTileKind(int32_t x, int32_t y) const;
    // +1 on the down side, -1 on the up side.
    int32_t getTileSignAt(const Vector2& position) const;
    int32_t getTileSign(int32_t x, int32_t y) const;
    // 0 open, 1 split, 2 machine, 3 tiktak, 4 warp gate, 5 Pim gate, 6 Lox gate.
    int32_t getCellKind(int32_t x, int32_t y) const;
    int32_t getCellKindAt(const Vector2& position) const;
    void setCellKind(int32_t x, int32_t y, int32_t kind);
    ChunkRegionGrid* getRegionAtCell(int32_t x, int32_t y) const;
    ChunkRegionGrid* getRegionAt(const Vector2& position) const;
    Rectanglei getSplitRectAt(const Vector2& position) const;
    // The rectangle of the chunk region holding the position's cell, in level cells; all edges 0
    // where no region holds it.
    Rectanglei getRegionRect(const Vector2& position) const;
    // Passer classes: 0 passes no gate, 1 every gate, 2 the warp and Pim gates, 3 the warp and Lox
    // gates.
    static bool isPassable(int32_t cellKind, int32_t passerClass);
    // Every cell of the rectangle spanned by the cells of a and b is passable.
    bool isAreaPassable(const Vector2& a, const Vector2& b, int32_t passerClass) const;
    // Walks the cells from the cell of from to the cell of to along the axis (0 x, 1 y): the centre
    // coordinate of the first cell whose kind is listed, else kNoHit; kind is the last cell's kind.
    float castAlongAxis(const std::vector<int32_t>& kinds, const Vector2& from, const Vector2& to,
                        int32_t axis, int32_t& kind) const;
    float castForKinds(const std::vector<int32_t>& kinds, const Vector2& from, const Vector2& to,
                       int32_t axis) const;
    // The centre along the axis of the split rectangle holding the first gate cell met; kNoHit when
    // none is met.
    float findSplitCrossing(const Vector2& from, const Vector2& to, int32_t& kind, int32_t axis) const;
    // The first split, tiktak or machine cell met: true with the point there on the cast line in hit.
    bool findSolidAlongAxis(const Vector2& from, const Vector2& to, int32_t axis, Vector2& hit) const;

    // --- Position lists ---
    // The level keeps a copy of each record (already moved by its chunk's position).
    void addCameraData(const CameraData& data);
    void addColorShift(const ColorShift& shift);
    void addMusicZone(const MusicZone& zone);
    // Appends to the start points of the character (0 Pim, 1 Lox).
    void addStartPoint(const Vector2& point, int32_t character);
    PositionList<ColorShift>::Neighbours findColorShifts(float x) const;
    // Of the colour shifts around x, the one at or before it takes the palette and fade length of the
    // first one after it, so the next zone's colours reach back over x; nothing unless both exist.
    void spreadColorShiftBack(float x);
    PositionList<MusicZone>::Neighbours findMusicZones(float x) const;
    // The zone nearer to x of the two around it; null when there is none.
    const MusicZone* getNearestMusicZone(float x) const;
    // The writable cue of the music zone at x: of the two zones around x the one whose blend weight
    // there is at least 0.5, the one there is beside x; null without zones. Writing it changes the
    // music that zone plays.
    std::string* getMusicTrackAt(float x);
    // The camera points' settings at x: the defaults with none, the one point's, or interpolated.
    CameraSettings getCameraSettingsAt(float x) const;
    // The zoom of the camera point nearest to x; the default zoom without any.
    float getNearestCameraZoom(float x) const;
    const PositionList<ColorShift>& getColorShifts() const { return colorShifts; }
    const PositionList<MusicZone>& getMusicZones() const { return musicZones; }
    const std::map<int32_t, PositionList<Vector2>>& getStartPoints() const { return startPoints; }

    // --- Loading and scheduling ---
    // A level entry to its chunk names: a level file ("txt" in any case) gives its lines' names, a
    // "tmx" entry and a bare name give themselves. A level file whose name is no relative content
    // name is not read (logged).
    static std::vector<std::string> expandLevelName(const std::string& entry);
    // Starts a level from its entry, behind the limbo chunk unless skipLimbo or DEBUGGING_DISABLE_LIMBO:
    // slot 0 loads, with loadSecond slot 1 too. False (logged) when the level has no slot.
    bool loadLevel(const std::string& entry, bool skipLimbo, bool loadSecond);
    // Starts a saved level: its entries, with the chunks firstIndex to lastIndex loading and the first
    // of them placed at column. False (logged) when the range does not lie within the slots.
    bool loadSavedLevel(const std::vector<std::string>& entries, int32_t column, int32_t firstIndex,
                        int32_t lastIndex);
    // Empties the level, resets the camera, stops the music and lists a slot per chunk of the entries.
    void setChunkList(std::vector<std::string> entries);
    // Appends a slot per chunk of the entry (the level list's chunks when it knows the entry).
    void appendLevel(const std::string& entry);
    // Starts the loads of the slots first to last, bounded by the slot count.
    void startLoadingRange(int32_t first, int32_t last);
    bool isLoading() const;
    // A chunk loading thread is still reading: its chunk reaches the level in a later frame.
    bool isReadingChunks() const;
    void updateSlots(float dt);
    // Places every loaded chunk whose predecessor is placed (online: once the peer confirmed it,
    // unless force); true when one was placed.
    bool integrateLoadedChunks(float dt, bool force);
    // The peer loaded the chunk of that slot, which may lie beyond this level's slots yet: each
    // machine appends the next level from its own camera, so the peer's may come first. The
    // confirmation is kept and counts once the slot is there. A confirmation the peer repeats means
    // it never heard this machine's own announcement of that slot: the announcement goes again at
    // the next integration pass, at most once per GAME_CHUNK_LOADING_TIMEOUT per slot, so the two
    // machines never answer each other's answers for good.
    void confirmChunkLoaded(int32_t slotIndex);
    // How far beyond the slots a peer's confirmation is kept: more chunks than the next level has.
    static constexpr int32_t kConfirmationsAhead = 256;
    // Requests the chunk right of the camera's and drops the leftmost chunk beyond the keep count.
    void scheduleChunks();
    // True once the start chunk was loaded without any cells, or any chunk's load failed: the level
    // cannot be played. The reason names the chunk's map and what went wrong.
    bool hasLoadFailed() const { return loadFailed; }
    const std::string& getLoadFailure() const { return loadFailure; }
    const std::vector<int32_t>& getConfirmedChunks() const { return confirmedChunks; }

    // Empties the level: server objects, announcements, requests, position lists, palette switch,
    // particles, theme, cave, slots and the chunk map. The start chunk and column stay.
    void clear();

    // --- Play ---
    // One frame: palettes, music, background, slots, integration or else scheduling, triggers, script
    // areas, cave.
    void update(float dt);
    // Every server object made anew from the integrated chunks' records; theme, secret channels and
    // music fade reset.
    void restart();
    // Every integrated chunk's objects are made (LevelChunk::spawnObjects in slot order).
    void spawnObjects();
    // The peer made the chunk object with that runtime id: made here at once when its chunk is in the
    // map, else kept until it is. A number outside the chunk's records is logged and dropped; at most
    // kMaxPendingObjectRequests wait, the oldest dropped (logged) for a new one.
    void spawnObjectFromPeer(const ObjectId& id, int32_t runtimeId);
    // Carries out and drops the waiting requests of the slot's chunk.
    void flushObjectRequests(const ChunkSlot& slot);
    const std::list<PendingObjectRequest>& getPendingObjectRequests() const { return pendingObjectRequests; }
    static constexpr size_t kMaxPendingObjectRequests = 1024;
    // The objects from column x on and those listed are made anew; the colour shifts registered again.
    void respawnObjectsFrom(float x, const std::vector<ObjectId>& reset);
    // Releases the activation regions of that name in every integrated chunk.
    void releaseActivationRegions(const std::string& regionName);
    // Where the character (0 Pim, 1 Lox, 2 Wuz) starts again near the position: the start point left
    // of it, kept right of the curve of checkpoints.
    Vector2 getRespawnPosition(const Vector2& position, int32_t character) const;
    // The character's first start point right of the position's x; the position when there is none.
    Vector2 getNextStartPoint(const Vector2& position, int32_t character) const;
    // The area of the first integrated camera region of that name; all edges 0 when there is none.
    Rectanglei getCameraRegionArea(const std::string& regionName) const;
    // The nearest camera region whose centre lies more than one cell right of the position (the first
    // on equal centres): true with its area, time and demo end; false with the area left as the
    // widest rectangle at (0, 0).
    bool findNextCameraRegion(const Vector2& position, Rectanglei& area, float& time, bool& demoEnd) const;
    bool findNextCameraArea(const Vector2& position, Rectanglei& area) const;
    // Sets off the fireworks of every loaded chunk.
    void startFireworks();
    // The cheat theme, or the level's own (none: the pending switch is dropped).
    void applyTheme(bool useCheatTheme);
    // The level's theme; asked of the palettes unless the cheat theme is on.
    void setTheme(const std::string& name);
    void clearTheme();
    const std::string& getThemeName() const { return themeName; }
    bool isCaveEnabled() const;
    void enableCave();
    void disableCave();
    Cave& getCave() const { return *cave; }
    // The last slot is loaded and holds the last level of the level list.
    bool isLastLevelLoaded() const;
    // The players left the level: it is ending, and its exit fade runs over fadeTime seconds (started
    // again from the full time when it already runs). Clearing the level ends it.
    void startExit(float fadeTime);
    bool isExiting() const { return exiting; }
    // The exit fade's countdown; null before the first exit of the level.
    const Timer* getExitTimer() const { return exitTimer.get(); }

    // --- Music ---
    // One frame of the music zones around the camera: the events playing and preloaded, their
    // cross-fade and channel parameters, the secret mix and the fade of every channel. Also run by the
    // pause menu while the game is paused; dt in seconds.
    void updateMusic(float dt);
    // The third character's music takes over (or gives way): the zone music fades out over
    // MUSIC_WUZ_MUSIC_FADE_DURATION and the other music fades in.
    void startWuzMusic();
    void stopWuzMusic();
    // Every channel fades in (or out) over duration seconds.
    void fadeMusicIn(float duration);
    void fadeMusicOut(float duration);
    void startMusicFade(float duration);
    // A secret was collected at x: the channels the zone left of it collects (else the one right of it)
    // rise over MUSIC_SECRET_DIAMOND_FADE_DURATION and the others fall.
    void selectSecretChannelsAt(float x);
    MusicFadeDirection getMusicFadeDirection() const { return musicFadeDirection; }
    bool isWuzMusicActive() const { return wuzMusicActive; }
    const std::vector<int32_t>& getSecretChannels() const { return secretChannels; }
    // Where the music goes; null (the start) is the sound manager's. The output must outlive its use.
    void setMusicOutput(LevelMusicOutput* output) { musicOutput = output; }
    // The background behind the level; null only while it is being made.
    Background* getBackground() const { return background.get(); }
    LevelGameQueries& getGame() const { return game; }

private:
    // getChunkTileKind's body, inline for the tile queries.
    int32_t chunkTileKind(int32_t x, int32_t y) const;
    // The chunk of the column by the last lookup's column range, else by findChunkAt.
    LevelChunk* chunkAt(int32_t column) const
    {
        return column >= cachedBegin && column < cachedEnd ? cachedChunk : findChunkAt(column);
    }
    // The chunk of the integrated slot, remembered with its columns for the next lookups.
    LevelChunk* rememberChunk(int32_t index) const;
    // Forgets the last lookup's chunk and columns; the map changed.
    void forgetCachedChunk() const;
    ChunkSlot* slotAt(int32_t index) const;
    void appendSlots(const std::vector<std::string>& chunkNames, const std::string& entry);
    void announceLoadedChunk(int32_t index, float dt);
    bool isReady(int32_t index, bool force) const;
    void integrateChunk(int32_t index);
    // The chunk's objects are made, logged with the number of its records.
    void spawnChunkObjects(LevelChunk& chunk);
    void requestNextChunk();
    void dropOldestChunk();

    LevelGameQueries& game;
    ChunkReadFunction read;
    std::vector<std::unique_ptr<ChunkSlot>> slots;
    std::vector<int32_t> chunkStartColumns;
    int32_t firstIntegratedIndex = kNoChunkIndex;
    int32_t lastIntegratedIndex = -1;
    // The slot index of the last chunk lookup; the cells of a frame's queries mostly share a chunk.
    mutable int32_t cachedChunkIndex = -1;
    // The chunk of cachedChunkIndex and its columns [cachedBegin, cachedEnd): most queries of a frame
    // fall in one chunk and take no other look.
    mutable LevelChunk* cachedChunk = nullptr;
    mutable int32_t cachedBegin = 0;
    mutable int32_t cachedEnd = 0;
    int32_t startChunkIndex = -1;
    int32_t startColumn = -1337;
    Rectanglei bounds;
    PositionList<CameraData> cameraPoints;
    PositionList<ColorShift> colorShifts;
    PositionList<MusicZone> musicZones;
    std::map<int32_t, PositionList<Vector2>> startPoints;
    std::unique_ptr<Background> background;
    std::unique_ptr<Cave> cave;
    std::string themeName;
    std::vector<int32_t> secretChannels;
    float secretFadeTime = 0.0f;
    std::unique_ptr<Timer> musicFadeTimer;
    std::unique_ptr<Timer> exitTimer;
    bool exiting = false;
    MusicFadeDirection musicFadeDirection = MusicFadeDirection::Idle;
    bool wuzMusicActive = false;
    LevelMusicOutput* musicOutput = nullptr;
    // The event lists of the last music update, kept so a frame allocates nothing new.
    std::vector<std::string> musicPreload;
    std::vector<std::string> musicTracks;
    std::list<PendingObjectRequest> pendingObjectRequests;
    std::vector<int32_t> announcedChunks;
    std::vector<int32_t> confirmedChunks;
    float announceTimer = 0.0f;
    // By slot: seconds until a repeated confirmation is answered again.
    std::map<int32_t, float> repeatAnswerWaits;
    bool loadFailed = false;
    std::string loadFailure;
};
