#pragma once

#include "Presentation/CameraQueries.h"
#include "Presentation/LevelServices.h"

#include <memory>

class LevelGameQueries;

// The level seam as the game has it: the orphaned chunk loads, and the in-game state's level, made
// for the in-game state on its first load (anew when the state is another one) and answering every
// question of the seam and, while it lives, the camera's; while there is no level each question gets
// the seam's empty answer. Main thread only.
class GameLevelServices final : public LevelServices
{
public:
    GameLevelServices();
    ~GameLevelServices() override;

    void startUpOrphanedChunkLoadThreads() override;
    void pollOrphanedChunkLoadThreads() override;
    void finishOrphanedChunkLoadThreads() override;
    void shutdown() override;

    bool loadLevel(const std::string& levelFile, bool noLimbo, bool preloadSecond) override;
    bool loadSavedLevel(const std::vector<std::string>& levelNames, int32_t firstColumn, int32_t firstIndex,
                        int32_t lastIndex) override;
    bool isLoading() override;
    bool hasLoadFailed() override;
    std::string getLoadFailure() override;
    void updateSlots(float dt) override;
    void integrateLoadedChunks(float dt, bool all) override;
    void spawnObjects() override;
    void applyTheme(bool debugPalette) override;
    void update(float dt) override;
    std::string getChunkNameAtCamera() override;
    bool getDebugMarkers(float x, LevelDebugMarkers& markers) override;
    void startWuzMusic() override;
    void stopWuzMusic() override;
    float getBoundsLeftX() override;
    Vector2 getRespawnPosition(const Vector2& position, int32_t side) override;
    Vector2 getNextStartPoint(const Vector2& position, int32_t side) override;
    void respawnObjectsFrom(float x, const std::vector<ObjectId>& existing) override;
    int32_t getFirstIntegratedColumn() override;
    int32_t getFirstIntegratedIndex() override;
    int32_t getLastIntegratedIndex() override;
    std::vector<std::string> getLevelNames() override;
    Cave* getCave() override;
    bool isCellInBounds(const Level& level, int32_t x, int32_t y, int32_t margin) override;
    int32_t getCellKindAt(const Level& level, float x, float y) override;
    int32_t getTileKindAt(const Level& level, float x, float y) override;
    Rectanglei getRegionRect(const Level& of, const Vector2& position) override;
    Rectanglei getSplitRectAt(const Level& level, float x, float y) override;
    void spawnObjectFromPeer(const ObjectId& id, int32_t runtimeId) override;
    bool isCaveEnabled() override;
    bool isWorldPointInBounds(const Vector2& world, int32_t margin) override;
    bool findSolidAlongAxis(const Vector2& from, const Vector2& to, int32_t axis, Vector2& hit) override;
    Level* getLevel() override;
    int32_t lookupTileKind(const Level& level, int32_t x, int32_t y) override;
    int32_t getStoredTileKind(const Level& level, int32_t x, int32_t y) override;
    bool findGravityLeakOverride(const Level& level, int32_t x, int32_t y, int32_t& kind) override;
    int32_t getCellKind(const Level& level, int32_t x, int32_t y) override;
    void setCellKind(Level& level, int32_t x, int32_t y, int32_t kind) override;
    void releaseActivationRegions(Level& level, const std::string& regionName) override;
    bool isAreaPassable(const Level& level, const Vector2& a, const Vector2& b, int32_t passerClass) override;
    float castForKinds(const Level& level, const std::vector<int32_t>& kinds, const Vector2& from,
                       const Vector2& to, int32_t axis) override;
    float findSplitCrossing(const Level& level, const Vector2& from, const Vector2& to, int32_t& kind,
                            int32_t axis) override;
    int32_t getChunkTopAt(const Level& level, float x) override;
    int32_t getChunkBottomAt(const Level& level, float x) override;
    std::string getChunkProperty(const Level& level, int32_t column) override;
    std::string getChunkNameAt(const Level& level, float x) override;

private:
    // The camera's questions, answered by the level.
    class CameraAnswers final : public CameraLevelServices
    {
    public:
        CameraSettings getCameraSettings(float x) const override;
        Vector2 getRespawnPosition(const Vector2& near, int32_t side) const override;
        int32_t getBoundsRight() const override;

        const Level* level = nullptr;
    };

    // The level of the in-game state, made when there is none or it belongs to another state; null
    // without an in-game state.
    Level* levelForLoading();

    std::unique_ptr<Level> level;
    LevelGameQueries* owner = nullptr;
    CameraAnswers camera;
};

// Registers the game's level services (one for the program).
void registerLevelServices();
