/*
 * Times the server's work on moving boxes, at 50, 200 and 500 of them, as a whole frame, as its
 * separate parts and as two simpler peers. Each benchmark first builds a World, which fills the
 * one shared Server and runs it until the boxes have settled, so two Worlds must not be alive at
 * once. Peers then copies the motions and rectangles out of those boxes, and from there on its
 * work neither reads nor changes the server.
 */
#include "GridLevel.h"

#include "Foundation/AxisMotion.h"
#include "Foundation/Random.h"
#include "Foundation/Timer.h"
#include "Networking/StatePacket.h"
#include "Server/CollisionManager.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObject.h"
#include "Server/ServerObjectCollection.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

// The server's frame over boxes on a level of physics fixture chunks, with its two parts apart (the boxes'
// own steps and the collision passes), against two peers: the closed-form motion of the same boxes
// alone, and a plain test of every pair of their rectangles. The frame's benchmark also times the two
// peers in the same run and reports its time over their sum as "overPeers"; the goal is at most 3 at
// 500 boxes.

namespace {

constexpr float kFrame = 1.0f / 60.0f;

class BenchBox : public ServerObject
{
public:
    BenchBox(Level* level, const Vector2& centre, const Vector2& size) : ServerObject(level, 1, nullptr, -1)
    {
        // Sets every entry, so no object type is left out of what this box is solid against.
        solidAgainst.fill(true);
        box = new PhysicsBox(level, centre, size, this);
    }
    std::unique_ptr<StatePacket> makeStatePacket() override
    {
        return std::make_unique<StatePacket>(ObjectType::Tuk);
    }
};

// A level of fixture chunks side by side, one for every 50 boxes (a well-filled chunk), with the
// boxes over both sides, run for two seconds so they have settled into piles.
constexpr int64_t kBoxesPerChunk = 50;

int32_t chunksFor(int64_t count)
{
    // Rounds up, so a partly filled chunk still gets its ground: 50 boxes need 1 chunk, 51 need 2
    // and 500 need 10.
    return int32_t((count + kBoxesPerChunk - 1) / kBoxesPerChunk);
}

struct World
{
    // Each chunk takes 64 columns, so 500 boxes make a grid of 640 by 40 cells.
    explicit World(int64_t count) : grid(64 * chunksFor(count), 40)
    {
        setCurrentTimerManager(&TimerManager::getInstance());
        // The server is shared by the whole program, so objects left from an earlier run would be
        // stepped and timed along with these.
        Server::getInstance().clear();
        for (int32_t chunk = 0; chunk < chunksFor(count); ++chunk) {
            buildFixtureChunk(grid, 64 * chunk);
        }
        // The fixed seed gives every world of the same count the same boxes, which keeps the
        // benchmarks comparable with each other.
        RandomGenerator random(11);
        auto draw = [&random](float low, float high) {
            // A draw of 0 gives low and one of 32767 gives high.
            return low + (high - low) * float(random.next()) / 32767.0f;
        };
        ServerObjectCollection* collection = Server::getInstance().getCollection();
        for (int64_t i = 0; i < count; ++i) {
            const bool mirrored = i % 2 == 1;
            const float left = float(64 * (i / kBoxesPerChunk));
            // Odd boxes go to the lower rows and even ones to the upper. Box 75, for example, is
            // in chunk 1, so left is 64, its x lies between 66 and 125 and its y between 22 and
            // 37.
            const Vector2 centre(left + draw(2.0f, 61.0f), mirrored ? draw(22.0f, 37.0f) : draw(2.0f, 17.0f));
            auto object =
                std::make_unique<BenchBox>(grid.level(), centre, Vector2(draw(0.5f, 1.2f), draw(0.5f, 1.2f)));
            object->getBox()->setVelocity(Vector2(draw(-10.0f, 10.0f), 0.0f));
            // The pointer is noted before the move, which leaves object null. The collection owns
            // the box from then on, so boxes holds plain references that end with the server's
            // clear.
            boxes.push_back(object.get());
            collection->add(std::move(object));
        }
        collection->flushPending();
        for (int frame = 0; frame < 120; ++frame) {
            step();
        }
    }
    // The body of a destructor runs before the members are destroyed, so the objects leave the
    // server while the grid they were built on still exists.
    ~World() { Server::getInstance().clear(); }
    void step()
    {
        Server::getInstance().update(kFrame);
        // Nobody takes the messages here, so each frame's are dropped before the next frame can
        // add its own.
        Server::getInstance().clearOutgoingMessages();
    }

    GridLevel grid;
    std::vector<BenchBox*> boxes;
};

// The peers' work for one frame of the same boxes.
struct Peers
{
    // Stores two motions for each box, x and then y, and one rectangle: 500 boxes give 1000
    // motions and 500 rectangles. These are copies, so a box that moves later leaves them as they
    // are.
    explicit Peers(const std::vector<BenchBox*>& boxes)
    {
        for (BenchBox* object : boxes) {
            PhysicsBox* box = object->getBox();
            AxisMotion x;
            AxisMotion y;
            x.reset(box->getPosition().x, box->getVelocity(0), 0.0f, 0.0f);
            y.reset(box->getPosition().y, box->getVelocity(1), 200.0f, 170.0f);
            motions.push_back(x);
            motions.push_back(y);
            rects.push_back(box->getRect());
        }
    }
    // Each call goes on from where the last one left the motions. The sum is there to give the
    // caller a result that depends on every motion, so the work can't be optimised away.
    float moveAlone()
    {
        float sum = 0.0f;
        for (AxisMotion& motion : motions) {
            motion.advance(kFrame);
            sum += motion.getPosition();
        }
        return sum;
    }
    // Starting j after i tests each pair once and no rectangle against itself, which makes 500 *
    // 499 / 2 = 124750 tests for 500 boxes.
    int64_t testAllPairs() const
    {
        int64_t touching = 0;
        for (size_t i = 0; i < rects.size(); ++i) {
            for (size_t j = i + 1; j < rects.size(); ++j) {
                touching += rects[i].intersects(rects[j]) ? 1 : 0;
            }
        }
        return touching;
    }

    std::vector<AxisMotion> motions;
    std::vector<Rectanglef> rects;
};

// Returns the mean over 200 runs. The work has to keep its own result alive, as the callers do
// with DoNotOptimize, because nothing is returned through here.
template <class Work> double secondsPerRun(Work work)
{
    constexpr int kRuns = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRuns; ++i) {
        work();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRuns;
}

void BM_ServerUpdate(benchmark::State& state)
{
    World world(state.range(0));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        world.step();
    }
    const double frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                         double(state.iterations());
    // Taken after the timed frames, so the peers work on the same boxes where those frames left
    // them, and building them stays out of the frame's time.
    Peers peers(world.boxes);
    const double alone = secondsPerRun([&peers] { benchmark::DoNotOptimize(peers.moveAlone()); });
    const double pairs = secondsPerRun([&peers] { benchmark::DoNotOptimize(peers.testAllPairs()); });
    // A frame of 30 us against peers of 4 us and 6 us would give 3.
    state.counters["overPeers"] = frame / (alone + pairs);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ServerUpdate)->Arg(50)->Arg(200)->Arg(500)->Unit(benchmark::kMicrosecond);

// Steps the boxes directly instead of through the server's update, which keeps the collision
// passes out of the time.
void BM_BoxSteps(benchmark::State& state)
{
    World world(state.range(0));
    for (auto _ : state) {
        for (BenchBox* object : world.boxes) {
            object->getBox()->rememberPosition();
            object->getBox()->update(kFrame);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BoxSteps)->Arg(50)->Arg(200)->Arg(500)->Unit(benchmark::kMicrosecond);

// No box is stepped between the passes, so each pass starts from what the one before it left.
void BM_CollisionPasses(benchmark::State& state)
{
    World world(state.range(0));
    CollisionManager* collisions = Server::getInstance().getCollisionManager();
    for (auto _ : state) {
        collisions->update();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CollisionPasses)->Arg(50)->Arg(200)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_ClosedFormMotionAlone(benchmark::State& state)
{
    World world(state.range(0));
    Peers peers(world.boxes);
    for (auto _ : state) {
        benchmark::DoNotOptimize(peers.moveAlone());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ClosedFormMotionAlone)->Arg(50)->Arg(200)->Arg(500)->Unit(benchmark::kMicrosecond);

// The rectangles never change between iterations, so every iteration makes exactly the same tests.
void BM_AllPairsRectangles(benchmark::State& state)
{
    World world(state.range(0));
    Peers peers(world.boxes);
    for (auto _ : state) {
        benchmark::DoNotOptimize(peers.testAllPairs());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AllPairsRectangles)->Arg(50)->Arg(200)->Arg(500)->Unit(benchmark::kMicrosecond);

} // namespace
