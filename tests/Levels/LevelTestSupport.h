#pragma once

#include "Levels/ChunkLoadThread.h"
#include "Levels/Level.h"

#include "Application/LevelGameQueries.h"

#include "Presentation/Camera.h"
#include "Presentation/ClientServices.h"

#include "Foundation/ObjectId.h"
#include "Foundation/Rectangle.h"
#include "Foundation/Vector2.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class LevelChunk;

namespace LevelsTest {

// The in-game state as the level sees it, recording what it is told.
class RecordingGame : public LevelGameQueries
{
public:
    bool shouldSpawnChunkObjects() const override
    {
        ++spawnQuestions;
        return spawnOnIntegration;
    }
    void forgetChunkObjects(const std::string& chunkName) override { forgotten.push_back(chunkName); }
    bool isDebugView() const override { return debugView; }
    void onObjectSpawned(const ObjectId& id) override { spawned.push_back(id); }
    // The curve is curveValue from curveFrom on and far left before it: one checkpoint at curveFrom
    // (flat at curveValue while curveFrom is far left).
    float evaluateCurve(float x) const override { return x >= curveFrom ? curveValue : -1.0e9f; }
    void addCurvePoint(const Vector2& position) override { curvePoints.push_back(position); }
    DemoDirectorControl* getDemoDirector() override { return director; }

    bool spawnOnIntegration = false;
    mutable int32_t spawnQuestions = 0;
    bool debugView = false;
    float curveValue = -1.0e9f;
    float curveFrom = -1.0e9f;
    DemoDirectorControl* director = nullptr;
    std::vector<std::string> forgotten;
    std::vector<ObjectId> spawned;
    std::vector<Vector2> curvePoints;
};

// The client world as the level sees it, registered while it lives: a camera and round gravity
// leaks, counting the palette switches it is told to drop.
class LevelClient final : public ClientServices
{
public:
    LevelClient() { setClientServices(this); }
    ~LevelClient() override { setClientServices(nullptr); }

    void init(const std::vector<uint32_t>&, int32_t) override {}
    void hideDatabase(uint32_t) override {}
    bool isDatabaseHidden(uint32_t) override { return false; }
    bool getPlayerPosition(int32_t, Vector2&) override { return false; }
    Camera* getCamera() override { return &camera; }
    bool isInGravityLeak(const Vector2& point) override;
    void cancelPaletteSwitch() override
    {
        ++paletteCancels;
        journal.push_back("cancel");
    }
    void requestTheme(const std::string& name) override { journal.push_back("theme " + name); }
    void updatePalettes(float) override { journal.push_back("palettes"); }

    Camera camera;
    // Centre and radius of each leak.
    std::vector<std::pair<Vector2, float>> leaks;
    int32_t paletteCancels = 0;
    // The palette calls in order: "palettes", "cancel", "theme <name>".
    std::vector<std::string> journal;
};

// What one hand-built chunk holds, in chunk cells.
struct ChunkPlan
{
    int32_t width = 1;
    int32_t height = 1;
    int32_t leftEdgeRow = 0;
    int32_t rightEdgeRow = 0;
    // Cells of a kind other than 0: (x, y) → kind.
    std::map<std::pair<int32_t, int32_t>, int32_t> kinds;
    // Rectangles of cells owned by an up-side region.
    std::vector<Rectanglei> upSide;
    // The warp gate rectangles of the split (their cells become kind 4).
    std::vector<Rectanglei> warpGates;
    // Adds what else the chunk holds (records, regions, areas), on the chunk's loading thread.
    std::function<void(LevelChunk&)> fill;
};

// The chunk a plan describes, built for the level.
std::unique_ptr<LevelChunk> buildChunk(Level* level, const std::string& name, const ChunkPlan& plan);

// Lets chosen chunk reads wait until the test opens them, and counts the reads under way. A read that
// waits stops early when its thread is asked to cancel. Any thread.
class ReadGate
{
public:
    void hold(const std::string& chunkName);
    void open(const std::string& chunkName);
    // Waits (on a loading thread) while the chunk is held; false when the thread was asked to cancel
    // first.
    bool pass(const std::string& chunkName);
    // The most reads of one chunk that ran at the same time, and the reads started in all.
    int32_t mostAtOnce(const std::string& chunkName);
    int32_t started(const std::string& chunkName);

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::set<std::string> held;
    std::map<std::string, int32_t> running;
    std::map<std::string, int32_t> peak;
    std::map<std::string, int32_t> starts;
};

// A chunk reader over plans by chunk name (an unknown name reads as a 0 x 0 chunk), passing the gate
// when there is one. The plans and the gate must outlive the loads.
ChunkReadFunction readPlans(const std::map<std::string, ChunkPlan>& plans, ReadGate* gate = nullptr);

// Steps the level's slots (dt 0) until done() holds; fails the test after ten seconds.
void stepUntil(Level& level, const std::function<bool()>& done);
// Steps the orphaned loads until none is left; fails the test after ten seconds.
void drainOrphans();

// Lists the chunks as bare entries, loads them all, and places them with the first at column.
void streamAll(Level& level, const std::vector<std::string>& chunkNames, int32_t column);

// Sets a global for the life of the object.
template <class T> class ScopedValue
{
public:
    ScopedValue(T& target, T value) : target(target), old(target) { target = value; }
    ~ScopedValue() { target = old; }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    T& target;
    T old;
};

inline Rectanglei edges(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return Rectanglei(left, top, right - left, bottom - top);
}

} // namespace LevelsTest
