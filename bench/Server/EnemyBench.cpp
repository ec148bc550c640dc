/*
 * Times how long a group of walkers takes to test its soul rectangles against a populated world,
 * and sets that against bare rectangle intersections. The world fixture fills the global server
 * with walkers and bystanders on a hand-made grid level. The benchmark copies their rectangles
 * once, times the walkers' own checks in the benchmark loop, then times the plain loop over the
 * copies. No server update runs in between, so the timed work is the checks alone.
 */
#include "GridLevel.h"

#include "Foundation/Rectangle.h"
#include "Foundation/Timer.h"
#include "Networking/StatePacket.h"
#include "Presentation/ContentManager.h"
#include "Server/ObjectData.h"
#include "Server/PhysicsBox.h"
#include "Server/ScriptFile.h"
#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerObjectFactory.h"
#include "Server/ServerWalker.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

// The soul test of 30 crawlers in a world of 200 objects (the other 170 inhabitants, which the test
// walks through), against a plain loop doing the same rectangle tests over the same 200 box
// rectangles, timed in the same run and reported as "overPlain" (the goal: at most 4).

namespace {

constexpr int kEnemies = 30;
constexpr int kObjects = 200;
constexpr char kWalkerScript[] = "maxspeed, 4\nrange, 5\nMOVEMENT\nmove, -range, maxspeed\nwait, 1\n";

// The same script is returned whatever name is asked for. release() gives up ownership, and
// destroyScript is the matching delete.
ScriptFile* loadScript(const std::string& name)
{
    return ScriptFile::fromText(name, kWalkerScript).release();
}

void destroyScript(ScriptFile* file)
{
    delete file;
}

class Inhabitant : public ServerObject
{
public:
    Inhabitant(Level* level, const Vector2& centre) : ServerObject(level, 4, nullptr, -1)
    {
        box = new PhysicsBox(level, centre, Vector2(2.0f, 2.0f), this);
    }
    std::unique_ptr<StatePacket> makeStatePacket() override
    {
        return std::make_unique<StatePacket>(ObjectType::Inhabitant);
    }
};

// A 400-column level split at row 20 by a ground one cell thick on row 19, the crawlers on it and
// the inhabitants spread over both sides.
struct World
{
    World() : grid(400, 40)
    {
        setCurrentTimerManager(&TimerManager::getInstance());
        Server::getInstance().clear();
        // Installed before the first walker is made, so the "benchcrawler" script comes from
        // memory and needs no file.
        ContentManager::getInstance().setScriptLoader({loadScript, destroyScript});
        grid.fillSide(0, 20, 400, 40, 0);
        grid.fillKind(0, 19, 400, 20, 1);
        for (int i = 0; i < kEnemies; ++i) {
            // Twelve units apart, from x = 10 to 10 + 29 * 12 = 358, all within the 400 columns.
            EnemyData record(2, Vector2(10.0f + float(i) * 12.0f, 15.0f), 0.0f, "benchcrawler", {}, 0, 0.0f,
                             false, false);
            auto walker = std::make_unique<ServerWalker>(grid.level(), &record, -1);
            // The raw pointer is noted before the move hands the walker to the collection. It
            // stays valid only until the server is cleared.
            enemies.push_back(walker.get());
            Server::getInstance().getCollection()->add(std::move(walker));
        }
        for (int i = kEnemies; i < kObjects; ++i) {
            // Even numbers go above the ground and odd ones below: 30 stands at (60, 12), 31 at
            // (62, 26), and the last, 199, at (398, 26). That makes 85 on either side.
            const Vector2 centre(float(i) * 2.0f, i % 2 == 0 ? 12.0f : 26.0f);
            Server::getInstance().getCollection()->add(std::make_unique<Inhabitant>(grid.level(), centre));
        }
        // Settles the additions now, so that the object list is complete when the benchmark reads
        // it.
        Server::getInstance().getCollection()->flushPending();
    }
    // The body runs before the members are destroyed, so the server drops its objects while the
    // grid level they were built on still exists.
    ~World() { Server::getInstance().clear(); }

    GridLevel grid;
    std::vector<ServerWalker*> enemies;
};

void BM_SoulContacts(benchmark::State& state)
{
    World world;
    std::vector<Rectanglef> boxes;
    std::vector<Rectanglef> souls;
    for (ServerObject* object : Server::getInstance().getFactory()->getObjectList()) {
        boxes.push_back(object->getBox()->getRect());
    }
    for (ServerWalker* enemy : world.enemies) {
        // The rectangle has the size of the walker's box and is centred on the soul anchor, hence
        // the half size taken off for its corner.
        souls.emplace_back(enemy->getSoulAnchor() - enemy->getBox()->getSize() * 0.5f, enemy->getBox()->getSize());
    }

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (ServerWalker* enemy : world.enemies) {
            enemy->checkSoulContacts(enemy->getSoulAnchor());
        }
    }
    const double enemyTime =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());

    // One run makes 30 * 200 = 6000 tests, and the many runs average out the clock's resolution.
    constexpr int kPlainRuns = 20000;
    int hits = 0;
    const auto plainStart = std::chrono::steady_clock::now();
    for (int run = 0; run < kPlainRuns; ++run) {
        for (const Rectanglef& soul : souls) {
            for (const Rectanglef& box : boxes) {
                hits += box.intersects(soul) ? 1 : 0;
            }
        }
        // Makes the count observable after each run, so the compiler cannot drop the tests.
        benchmark::DoNotOptimize(hits);
    }
    const double plainTime =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - plainStart).count() / kPlainRuns;
    state.counters["plainUs"] = plainTime * 1e6;
    // Both times are seconds for one pass over the 30 walkers: 12 us against 4 us gives 3, within
    // the goal.
    state.counters["overPlain"] = enemyTime / plainTime;
    state.SetItemsProcessed(state.iterations() * kEnemies);
}
BENCHMARK(BM_SoulContacts)->Unit(benchmark::kMicrosecond);

} // namespace
