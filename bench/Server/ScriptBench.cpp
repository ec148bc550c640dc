/*
 * Compares frames of a server full of scripted walkers with frames of plain boxes, and the
 * building of scripts from one parsed file with copying that file's parameter map. World fills the
 * one shared Server with objects of a single kind and serverFrame steps whatever is in it, so the
 * two kinds must be timed one after the other. The script texts are constants here; the walkers'
 * text is handed out by a loader that World installs in the ContentManager.
 */
#include "GridLevel.h"

#include "Foundation/Timer.h"
#include "Networking/StatePacket.h"
#include "Presentation/ContentManager.h"
#include "Server/ObjectData.h"
#include "Server/PhysicsBox.h"
#include "Server/Script.h"
#include "Server/ScriptFile.h"
#include "Server/ScriptableObject.h"
#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Scripted walkers against the same boxes without scripts: the server's frame over walkers pacing
// their ground on both sides of fixture chunks (50 to a chunk), with the frame of as many plain boxes
// timed in the same run and reported as "overPlain" (the goal: at most 1.5 at 200). And building
// scripts from one loaded file, 100 at a time, with the copy of the file's parameter map 100 times
// timed beside it ("overMapCopy"; the goal: 100 builds within 2 ms).

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int64_t kPerChunk = 50;
// The lines above MOVEMENT give values to the names used below it. With range at 5 the two moves
// are -5 and 5, so they cancel out and a walker paces around its starting place.
constexpr char kWalkerScript[] = "chaserangeleft, 6\nchaserangeright, 6\nmaxspeed, 4\nrange, 5\nMOVEMENT\n"
                                 "move, -range, maxspeed\nwait, 0.5\nmove, range, maxspeed\nwait, 0.5\n";

// Returns the same script for any name. Releasing the pointer passes ownership to the caller, and
// destroyScript is the matching way to end it.
ScriptFile* loadWalkerScript(const std::string& name)
{
    return ScriptFile::fromText(name, kWalkerScript).release();
}

void destroyScript(ScriptFile* file)
{
    delete file;
}

// One frame of the server, its messages dropped.
void serverFrame()
{
    Server::getInstance().update(kFrame);
    Server::getInstance().clearOutgoingMessages();
}

// Has the same box size, box setup and packet type as PlainBox, so the difference between the two
// frames comes from the scripted base class and its data.
class BenchWalker : public ScriptableObject
{
public:
    BenchWalker(Level* level, ScriptableObjectData* data, const Vector2& centre)
        : ScriptableObject(level, 2, data, -1)
    {
        box = new PhysicsBox(level, centre, Vector2(2.0f, 1.5f), this);
    }
    std::unique_ptr<StatePacket> makeStatePacket() override
    {
        return std::make_unique<StatePacket>(ObjectType::Walker);
    }
};

class PlainBox : public ServerObject
{
public:
    PlainBox(Level* level, const Vector2& centre) : ServerObject(level, 2, nullptr, -1)
    {
        box = new PhysicsBox(level, centre, Vector2(2.0f, 1.5f), this);
    }
    std::unique_ptr<StatePacket> makeStatePacket() override
    {
        return std::make_unique<StatePacket>(ObjectType::Walker);
    }
};

// count objects on the grounds of fixture chunks, every other one on the mirrored side, settled for a
// second.
struct World
{
    // The chunk count is rounded up as in the loop below: 200 objects take 4 chunks, or 256
    // columns.
    World(int64_t count, bool scripted) : grid(int32_t(64 * ((count + kPerChunk - 1) / kPerChunk)), 40)
    {
        setCurrentTimerManager(&TimerManager::getInstance());
        Server::getInstance().clear();
        // Installed before the first walker is made, because a walker's record carries only the
        // name of its script.
        ContentManager::getInstance().setScriptLoader({loadWalkerScript, destroyScript});
        for (int32_t left = 0; left < int32_t(64 * ((count + kPerChunk - 1) / kPerChunk)); left += 64) {
            buildFixtureChunk(grid, left);
        }
        ScriptableObjectData record(2, Vector2(), 0.0f, "benchwalker", {});
        for (int64_t i = 0; i < count; ++i) {
            const bool mirrored = i % 2 == 1;
            // Objects come in pairs sharing one column, one on each side. Object 57 is in chunk 1
            // at place 7, so its x is 64 + 6 + 3 * 2.1 = 76.3 and its y 21.75. The spacing of 2.1
            // leaves 0.1 between boxes 2.0 wide, and the last column, at 56.4, still fits within
            // the chunk.
            const Vector2 centre(float(64 * (i / kPerChunk)) + 6.0f + float((i % kPerChunk) / 2) * 2.1f,
                                 mirrored ? 21.75f : 18.25f);
            std::unique_ptr<ServerObject> object;
            if (scripted) {
                object = std::make_unique<BenchWalker>(grid.level(), &record, centre);
            } else {
                object = std::make_unique<PlainBox>(grid.level(), centre);
            }
            Server::getInstance().getCollection()->add(std::move(object));
        }
        Server::getInstance().getCollection()->flushPending();
        for (int frame = 0; frame < 60; ++frame) {
            serverFrame();
        }
    }
    // Runs before grid is destroyed, so no object outlives the level it was given.
    ~World() { Server::getInstance().clear(); }

    GridLevel grid;
};

template <class Work> double secondsPerRun(Work work, int runs)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
        work();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}

void BM_ScriptedWalkerFrame(benchmark::State& state)
{
    // Declared outside the block because the scripted world has to end before the plain one is
    // built. Both fill the same server, and a scripted world destroyed later would empty it under
    // the plain one.
    double scripted = 0.0;
    {
        World world(state.range(0), true);
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            serverFrame();
        }
        scripted = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                   double(state.iterations());
    }
    World plain(state.range(0), false);
    // The plain frame is a mean over 300 runs. A scripted frame of 30 us against a plain one of 20
    // us gives 1.5.
    state.counters["overPlain"] = scripted / secondsPerRun([] { serverFrame(); }, 300);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScriptedWalkerFrame)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_PlainBoxFrame(benchmark::State& state)
{
    World world(state.range(0), false);
    for (auto _ : state) {
        serverFrame();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainBoxFrame)->Arg(200)->Unit(benchmark::kMicrosecond);

constexpr int kScripts = 100;
// Has arithmetic as well as plain names in its steps: with pause at 1.5 and jumpheight at 2, pause
// / 2 is 0.75 and jumpheight * 2 is 4.
constexpr char kLevelManScript[] =
    "chaserangeleft, 4\nchaserangeright, 4\nmaxspeed, 5\njumpheight, 2\nchasespeed, 6\nrecoverspeed, 3\n"
    "attackspeed, 9\npause, 1.5\nMOVEMENT\nrecenter\nwait, pause\njump, 0, jumpheight\nwait, pause / 2\n"
    "move, -3, maxspeed\nwait, pause\nmove, 3, maxspeed\njump, 1, jumpheight * 2\n";

void BM_Build100Scripts(benchmark::State& state)
{
    const std::unique_ptr<ScriptFile> file = ScriptFile::fromText("benchlevelman", kLevelManScript);
    // Covers both kinds of override: chaserangeleft and maxspeed replace the file's 4 and 5, while
    // scoreman is a name the file doesn't have.
    const ScriptFile::Parameters overrides{{"chaserangeleft", 8.0f}, {"maxspeed", 7.0f}, {"scoreman", 1.0f}};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < kScripts; ++i) {
            // The text was parsed once before the clock started. Each script is destroyed at the
            // end of its round, so the time covers freeing it as well as building it.
            std::unique_ptr<Script> script = file->buildScript(overrides);
            benchmark::DoNotOptimize(script.get());
        }
    }
    const double builds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                          double(state.iterations());
    const double copies = secondsPerRun(
        [&file] {
            for (int i = 0; i < kScripts; ++i) {
                // Declared as a value to force a full copy, which is also freed every round, just
                // as the scripts are.
                std::map<std::string, float> copy = file->getParameters();
                benchmark::DoNotOptimize(copy);
            }
        },
        200);
    // Time for a whole batch of 100 scripts, not for one.
    state.counters["ms"] = builds * 1000.0;
    state.counters["mapCopyMs"] = copies * 1000.0;
    state.counters["overMapCopy"] = builds / copies;
    state.SetItemsProcessed(state.iterations() * kScripts);
}
BENCHMARK(BM_Build100Scripts)->Unit(benchmark::kMicrosecond);

} // namespace
