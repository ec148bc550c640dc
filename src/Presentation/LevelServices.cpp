/*
 * Supplies the fallback answers for the level seam and the pointer that decides who answers.
 * getLevelServices hands out the registered object, or a file-local empty one while the pointer is
 * null. The empty object adds only the two methods the interface leaves pure; its other answers
 * are the base class bodies below, which a registered class also inherits wherever it does not
 * override them. Both load starts and every call that takes a Level log the seam name, while state
 * queries such as isLoading and per-frame steps such as update stay silent.
 */
#include "Presentation/LevelServices.h"

#include "Foundation/SeamLog.h"

#include <limits>

namespace {

constexpr char kSeamName[] = "level services";

class EmptyLevelServices final : public LevelServices
{
public:
    void startUpOrphanedChunkLoadThreads() override { logEmptySeam(kSeamName); }
    void pollOrphanedChunkLoadThreads() override { logEmptySeam(kSeamName); }
};

EmptyLevelServices emptyServices;
// Not owned: replacing or clearing it deletes nothing.
LevelServices* registered = nullptr;

} // namespace

void LevelServices::shutdown() {}

bool LevelServices::loadLevel(const std::string&, bool, bool)
{
    logEmptySeam(kSeamName);
    return false;
}

bool LevelServices::loadSavedLevel(const std::vector<std::string>&, int32_t, int32_t, int32_t)
{
    logEmptySeam(kSeamName);
    return false;
}

// Answers false even right after a refused load, and so does hasLoadFailed. The refusal shows only
// in the false that loadLevel or loadSavedLevel returned.
bool LevelServices::isLoading()
{
    return false;
}

bool LevelServices::hasLoadFailed()
{
    return false;
}

std::string LevelServices::getLoadFailure()
{
    return std::string();
}

void LevelServices::updateSlots(float) {}

void LevelServices::integrateLoadedChunks(float, bool) {}

void LevelServices::spawnObjects() {}

void LevelServices::applyTheme(bool) {}

void LevelServices::update(float) {}

std::string LevelServices::getChunkNameAtCamera()
{
    return {};
}

bool LevelServices::getDebugMarkers(float, LevelDebugMarkers&)
{
    return false;
}

float LevelServices::getBoundsLeftX()
{
    return 0.0f;
}

Vector2 LevelServices::getRespawnPosition(const Vector2& position, int32_t)
{
    return position;
}

Vector2 LevelServices::getNextStartPoint(const Vector2& position, int32_t)
{
    return position;
}

void LevelServices::respawnObjectsFrom(float, const std::vector<ObjectId>&) {}

int32_t LevelServices::getFirstIntegratedColumn()
{
    return 0;
}

int32_t LevelServices::getFirstIntegratedIndex()
{
    return 0;
}

int32_t LevelServices::getLastIntegratedIndex()
{
    return 0;
}

std::vector<std::string> LevelServices::getLevelNames()
{
    return {};
}

LevelServices& getLevelServices()
{
    return registered != nullptr ? *registered : emptyServices;
}

void setLevelServices(LevelServices* services)
{
    registered = services;
}

Cave* LevelServices::getCave()
{
    logEmptySeam(kSeamName);
    return nullptr;
}

bool LevelServices::isCellInBounds(const Level&, int32_t, int32_t, int32_t)
{
    logEmptySeam(kSeamName);
    return true;
}

int32_t LevelServices::getCellKindAt(const Level&, float, float)
{
    logEmptySeam(kSeamName);
    return 0;
}

int32_t LevelServices::getTileKindAt(const Level&, float, float)
{
    logEmptySeam(kSeamName);
    return 1;
}

Rectanglei LevelServices::getSplitRectAt(const Level&, float, float)
{
    logEmptySeam(kSeamName);
    return Rectanglei();
}

Rectanglei LevelServices::getRegionRect(const Level&, const Vector2&)
{
    logEmptySeam(kSeamName);
    return Rectanglei();
}

void LevelServices::startWuzMusic()
{
    logEmptySeam(kSeamName);
}

void LevelServices::stopWuzMusic()
{
    logEmptySeam(kSeamName);
}

void LevelServices::spawnObjectFromPeer(const ObjectId&, int32_t)
{
    logEmptySeam(kSeamName);
}

bool LevelServices::isCaveEnabled()
{
    return false;
}

// The same open answer as isCellInBounds, but without a log entry.
bool LevelServices::isWorldPointInBounds(const Vector2&, int32_t)
{
    return true;
}

// The hit argument is left as the caller passed it, so it means something only after a true
// answer.
bool LevelServices::findSolidAlongAxis(const Vector2&, const Vector2&, int32_t, Vector2&)
{
    return false;
}

Level* LevelServices::getLevel()
{
    return nullptr;
}

// Agrees with getStoredTileKind and getTileKindAt, which also answer 1. Change the three together,
// or one cell would have two sides depending on the query.
int32_t LevelServices::lookupTileKind(const Level&, int32_t, int32_t)
{
    logEmptySeam(kSeamName);
    return 1;
}

int32_t LevelServices::getStoredTileKind(const Level&, int32_t, int32_t)
{
    logEmptySeam(kSeamName);
    return 1;
}

// Leaves kind unwritten, so a caller must keep its own side when the answer is false.
bool LevelServices::findGravityLeakOverride(const Level&, int32_t, int32_t, int32_t&)
{
    logEmptySeam(kSeamName);
    return false;
}

int32_t LevelServices::getCellKind(const Level&, int32_t, int32_t)
{
    logEmptySeam(kSeamName);
    return 0;
}

void LevelServices::setCellKind(Level&, int32_t, int32_t, int32_t)
{
    logEmptySeam(kSeamName);
}

void LevelServices::releaseActivationRegions(Level&, const std::string&)
{
    logEmptySeam(kSeamName);
}

bool LevelServices::isAreaPassable(const Level&, const Vector2&, const Vector2&, int32_t)
{
    logEmptySeam(kSeamName);
    return true;
}

// The miss value is a huge negative number rather than 0 or -1, because a coordinate such as -1
// can be a real hit. Compare with kNoHit, not with the sign.
float LevelServices::castForKinds(const Level&, const std::vector<int32_t>&, const Vector2&, const Vector2&,
                                  int32_t)
{
    logEmptySeam(kSeamName);
    return kNoHit;
}

// Writes nothing to kind on this path; test the returned value before reading it.
float LevelServices::findSplitCrossing(const Level&, const Vector2&, const Vector2&, int32_t&, int32_t)
{
    logEmptySeam(kSeamName);
    return kNoHit;
}

// With y pointing down the top is the smaller row, so this lowest int and the highest int from
// getChunkBottomAt enclose every int row. Both sit at the edge of the type: subtracting from this
// one, or adding to the other, overflows in int arithmetic.
int32_t LevelServices::getChunkTopAt(const Level&, float)
{
    logEmptySeam(kSeamName);
    return std::numeric_limits<int32_t>::min();
}

std::string LevelServices::getChunkNameAt(const Level&, float)
{
    logEmptySeam(kSeamName);
    return {};
}

std::string LevelServices::getChunkProperty(const Level&, int32_t)
{
    logEmptySeam(kSeamName);
    return {};
}

int32_t LevelServices::getChunkBottomAt(const Level&, float)
{
    logEmptySeam(kSeamName);
    return std::numeric_limits<int32_t>::max();
}
