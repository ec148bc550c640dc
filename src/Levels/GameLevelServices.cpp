/*
 * Owns the one level being played and passes the game's level calls on to it. The load calls go
 * through levelForLoading, which makes the Level for the current in-game state, or replaces it
 * when that state has changed, and registers the camera's answers with it. Calls on the held level
 * check that there is one and otherwise do nothing or give a default. The calls that take a Level
 * argument work on that level instead and leave the held one alone. shutdown undoes the
 * registration before it destroys the level.
 */
#include "Levels/GameLevelServices.h"

#include "Levels/ChunkSlot.h"
#include "Levels/Level.h"
#include "Levels/LevelChunk.h"
#include "Levels/OrphanedChunkLoadThreads.h"

#include "Application/InGameState.h"
#include "Application/LevelGameQueries.h"
#include "Application/StateManager.h"

#include "Foundation/Log.h"

GameLevelServices::GameLevelServices() = default;

// Withdraws the camera's answers too, so the pointer registered with setCameraLevelServices does
// not outlive this object.
GameLevelServices::~GameLevelServices()
{
    shutdown();
}

void GameLevelServices::startUpOrphanedChunkLoadThreads()
{
    // Called for the instance alone, so the result is dropped; the poll and finish calls below go
    // through the same getInstance.
    static_cast<void>(OrphanedChunkLoadThreads::getInstance());
}

void GameLevelServices::pollOrphanedChunkLoadThreads()
{
    OrphanedChunkLoadThreads::getInstance().poll();
}

void GameLevelServices::finishOrphanedChunkLoadThreads()
{
    OrphanedChunkLoadThreads::getInstance().finishAll();
}

// The order matters: the camera stops asking first, then its level pointer is cleared, and only
// then is the level destroyed. A second call finds everything null already and changes nothing, so
// both the destructor and levelForLoading may call it.
void GameLevelServices::shutdown()
{
    setCameraLevelServices(nullptr);
    camera.level = nullptr;
    level.reset();
    owner = nullptr;
}

// level is used without a null check here and in the two answers below. That holds because
// levelForLoading sets it before registering the answers, and shutdown clears it only after
// withdrawing them.
CameraSettings GameLevelServices::CameraAnswers::getCameraSettings(float x) const
{
    return level->getCameraSettingsAt(x);
}

Vector2 GameLevelServices::CameraAnswers::getRespawnPosition(const Vector2& near, int32_t side) const
{
    return level->getRespawnPosition(near, side);
}

int32_t GameLevelServices::CameraAnswers::getBoundsRight() const
{
    return level->getBoundsRight();
}

// Gives the level to load into, or null when there is no in-game state; in that case a level
// already held is left as it is. The result stays owned by this object.
Level* GameLevelServices::levelForLoading()
{
    InGameState* state = StateManager::getInstance().getInGameState();
    LevelGameQueries* game = state != nullptr ? &state->getLevelQueries() : nullptr;
    if (game == nullptr) {
        Log::write("level: there is no in-game state to play a level for");
        return nullptr;
    }
    // Loading again within the same state reuses the Level; only a different state's queries,
    // compared by address, lead to a new one.
    if (level == nullptr || game != owner) {
        // A level answers to the state that made it; another state gets a level of its own.
        shutdown();
        level = std::make_unique<Level>(*game);
        owner = game;
        // Set before the registration, so the camera's first question already finds a level.
        camera.level = level.get();
        setCameraLevelServices(&camera);
    }
    return level.get();
}

bool GameLevelServices::loadLevel(const std::string& levelFile, bool noLimbo, bool preloadSecond)
{
    Level* target = levelForLoading();
    // False covers two cases: no in-game state, which levelForLoading has logged, and a load the
    // level itself turned down.
    return target != nullptr && target->loadLevel(levelFile, noLimbo, preloadSecond);
}

bool GameLevelServices::loadSavedLevel(const std::vector<std::string>& levelNames, int32_t firstColumn,
                                       int32_t firstIndex, int32_t lastIndex)
{
    Level* target = levelForLoading();
    return target != nullptr && target->loadSavedLevel(levelNames, firstColumn, firstIndex, lastIndex);
}

// Without a level the base class answers, so the default is kept in LevelServices alone. The
// queries below that name LevelServices work the same way.
bool GameLevelServices::isLoading()
{
    return level != nullptr ? level->isLoading() : LevelServices::isLoading();
}

bool GameLevelServices::hasLoadFailed()
{
    return level != nullptr ? level->hasLoadFailed() : LevelServices::hasLoadFailed();
}

std::string GameLevelServices::getLoadFailure()
{
    return level != nullptr ? level->getLoadFailure() : LevelServices::getLoadFailure();
}

// Does nothing before the first load or after shutdown, so the game loop may call it without
// asking for a level first; the other per-frame steps below do likewise.
void GameLevelServices::updateSlots(float dt)
{
    if (level != nullptr) {
        level->updateSlots(dt);
    }
}

void GameLevelServices::integrateLoadedChunks(float dt, bool all)
{
    if (level != nullptr) {
        level->integrateLoadedChunks(dt, all);
    }
}

void GameLevelServices::spawnObjects()
{
    if (level != nullptr) {
        level->spawnObjects();
    }
}

void GameLevelServices::applyTheme(bool debugPalette)
{
    if (level != nullptr) {
        level->applyTheme(debugPalette);
    }
}

void GameLevelServices::update(float dt)
{
    if (level != nullptr) {
        level->update(dt);
    }
}

std::string GameLevelServices::getChunkNameAtCamera()
{
    return level != nullptr ? level->getChunkNameAtCamera() : LevelServices::getChunkNameAtCamera();
}

// Returns false and leaves markers untouched without a level. With one, a side that has no music
// zone keeps the values the caller put in, so the caller should pass in fresh markers.
bool GameLevelServices::getDebugMarkers(float x, LevelDebugMarkers& markers)
{
    if (level == nullptr) {
        return false;
    }
    markers.cameraMarkerZoom = level->getNearestCameraZoom(x);
    const PositionList<MusicZone>::Neighbours zones = level->findMusicZones(x);
    if (zones.previous != nullptr) {
        // The casts cut towards zero: 12.9 becomes 12 and -0.5 becomes 0.
        markers.leftMusicX = static_cast<int32_t>(zones.previous->position.x);
        markers.leftMusicRange = static_cast<int32_t>(zones.previous->range);
        markers.leftMusicCue = zones.previous->cue;
    }
    if (zones.next != nullptr) {
        markers.rightMusicX = static_cast<int32_t>(zones.next->position.x);
        markers.rightMusicRange = static_cast<int32_t>(zones.next->range);
        markers.rightMusicCue = zones.next->cue;
    }
    // Written whether or not a zone was found on either side.
    markers.musicBlend = zones.t;
    return true;
}

void GameLevelServices::startWuzMusic()
{
    if (level != nullptr) {
        level->startWuzMusic();
    }
}

void GameLevelServices::stopWuzMusic()
{
    if (level != nullptr) {
        level->stopWuzMusic();
    }
}

float GameLevelServices::getBoundsLeftX()
{
    // The level gives its left bound as a cell column, which cellToWorld turns into a world
    // position; only the x is used, so the row passed is simply 0.
    return level != nullptr ? Level::cellToWorld(level->getBoundsLeft(), 0).x : LevelServices::getBoundsLeftX();
}

Vector2 GameLevelServices::getRespawnPosition(const Vector2& position, int32_t side)
{
    return level != nullptr ? level->getRespawnPosition(position, side)
                            : LevelServices::getRespawnPosition(position, side);
}

Vector2 GameLevelServices::getNextStartPoint(const Vector2& position, int32_t side)
{
    return level != nullptr ? level->getNextStartPoint(position, side)
                            : LevelServices::getNextStartPoint(position, side);
}

void GameLevelServices::respawnObjectsFrom(float x, const std::vector<ObjectId>& existing)
{
    if (level != nullptr) {
        level->respawnObjectsFrom(x, existing);
    }
}

int32_t GameLevelServices::getFirstIntegratedColumn()
{
    return level != nullptr ? level->getFirstIntegratedColumn() : LevelServices::getFirstIntegratedColumn();
}

int32_t GameLevelServices::getFirstIntegratedIndex()
{
    return level != nullptr ? level->getFirstIntegratedIndex() : LevelServices::getFirstIntegratedIndex();
}

int32_t GameLevelServices::getLastIntegratedIndex()
{
    return level != nullptr ? level->getLastIntegratedIndex() : LevelServices::getLastIntegratedIndex();
}

std::vector<std::string> GameLevelServices::getLevelNames()
{
    return level != nullptr ? level->getLevelNames() : LevelServices::getLevelNames();
}

// The pointer comes from the held level, which shutdown or a change of in-game state destroys, so
// ask again after a load instead of keeping it.
Cave* GameLevelServices::getCave()
{
    return level != nullptr ? &level->getCave() : LevelServices::getCave();
}

// Takes the level to ask as an argument, like the other calls with a Level parameter, so it works
// whether or not this object holds one.
bool GameLevelServices::isCellInBounds(const Level& of, int32_t x, int32_t y, int32_t margin)
{
    return of.isCellInBounds(x, y, margin);
}

int32_t GameLevelServices::getCellKindAt(const Level& of, float x, float y)
{
    return of.getCellKindAt(Vector2(x, y));
}

int32_t GameLevelServices::getTileKindAt(const Level& of, float x, float y)
{
    return of.getTileKindAt(x, y);
}

Rectanglei GameLevelServices::getSplitRectAt(const Level& of, float x, float y)
{
    return of.getSplitRectAt(Vector2(x, y));
}

Rectanglei GameLevelServices::getRegionRect(const Level& of, const Vector2& position)
{
    return of.getRegionRect(position);
}

// Without a level the object cannot be made; its id goes to the log, so the loss can be traced.
void GameLevelServices::spawnObjectFromPeer(const ObjectId& id, int32_t runtimeId)
{
    if (level != nullptr) {
        level->spawnObjectFromPeer(id, runtimeId);
    } else {
        Log::write("level: the peer's object " + id.describe() + " arrived without a level; not made");
    }
}

bool GameLevelServices::isCaveEnabled()
{
    return level != nullptr ? level->isCaveEnabled() : LevelServices::isCaveEnabled();
}

bool GameLevelServices::isWorldPointInBounds(const Vector2& world, int32_t margin)
{
    if (level == nullptr) {
        return LevelServices::isWorldPointInBounds(world, margin);
    }
    // The level's bounds are in cells, so the world point is converted first and the margin counts
    // cells. The base class gets the world point unconverted.
    const Vector2i cell = Level::worldToCell(world.x, world.y);
    return level->isCellInBounds(cell.x, cell.y, margin);
}

bool GameLevelServices::findSolidAlongAxis(const Vector2& from, const Vector2& to, int32_t axis, Vector2& hit)
{
    return level != nullptr ? level->findSolidAlongAxis(from, to, axis, hit)
                            : LevelServices::findSolidAlongAxis(from, to, axis, hit);
}

// Null before the first successful levelForLoading and after shutdown. Ownership stays here, so
// the caller must not delete it.
Level* GameLevelServices::getLevel()
{
    return level.get();
}

int32_t GameLevelServices::lookupTileKind(const Level& of, int32_t x, int32_t y)
{
    return of.lookupTileKind(x, y);
}

int32_t GameLevelServices::getStoredTileKind(const Level& of, int32_t x, int32_t y)
{
    return of.getStoredTileKind(x, y);
}

bool GameLevelServices::findGravityLeakOverride(const Level& of, int32_t x, int32_t y, int32_t& kind)
{
    return of.findGravityLeakOverride(x, y, kind);
}

int32_t GameLevelServices::getCellKind(const Level& of, int32_t x, int32_t y)
{
    return of.getCellKind(x, y);
}

void GameLevelServices::setCellKind(Level& of, int32_t x, int32_t y, int32_t kind)
{
    // A chunk writes a cell beyond its edges into its edge cell, which would block a cell no part covers.
    if (of.isCellInBounds(x, y, 0)) {
        of.setCellKind(x, y, kind);
    }
}

void GameLevelServices::releaseActivationRegions(Level& of, const std::string& regionName)
{
    of.releaseActivationRegions(regionName);
}

bool GameLevelServices::isAreaPassable(const Level& of, const Vector2& a, const Vector2& b, int32_t passerClass)
{
    return of.isAreaPassable(a, b, passerClass);
}

float GameLevelServices::castForKinds(const Level& of, const std::vector<int32_t>& kinds, const Vector2& from,
                                      const Vector2& to, int32_t axis)
{
    return of.castForKinds(kinds, from, to, axis);
}

float GameLevelServices::findSplitCrossing(const Level& of, const Vector2& from, const Vector2& to, int32_t& kind,
                                           int32_t axis)
{
    return of.findSplitCrossing(from, to, kind, axis);
}

int32_t GameLevelServices::getChunkTopAt(const Level& of, float x)
{
    return of.getChunkTopAt(x);
}

int32_t GameLevelServices::getChunkBottomAt(const Level& of, float x)
{
    return of.getChunkBottomAt(x);
}

std::string GameLevelServices::getChunkNameAt(const Level& of, float x)
{
    // getChunkName wants a cell column, so the world x is converted; the y of 0 only fills the
    // argument.
    return of.getChunkName(Level::worldToCell(x, 0.0f).x);
}

// Takes a cell column, unlike getChunkNameAt above, which takes a world x and converts it.
std::string GameLevelServices::getChunkProperty(const Level& of, int32_t column)
{
    return of.getChunkProperty(column);
}

void registerLevelServices()
{
    // Static, so the registered address stays valid until the program ends and a repeated call
    // registers the same object. Its destructor then runs shutdown at exit.
    static GameLevelServices services;
    setLevelServices(&services);
}
