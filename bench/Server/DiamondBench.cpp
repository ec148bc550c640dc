#include "GridLevel.h"

#include "Foundation/Constants.h"
#include "Foundation/Timer.h"
#include "Networking/ObjectType.h"
#include "Networking/StatePacket.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerDiamond.h"
#include "Server/ServerObject.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerObjectFactory.h"
#include "Server/ServerObjectHandle.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <numbers>
#include <vector>

// A server frame of 40 diamonds: two rains' diamonds erupting round their collectors and two burst
// cores' diamonds bouncing on the floor, against 40 plain PhysicsBox::update steps of boxes of the
// same size on the same level, timed in the same run and reported as "overPlain" (the goal: at most
// 2). The world is made again, untimed, before its diamonds leave the eruption.

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kDiamonds = 40;
constexpr int kFramesPerWorld = 20;

// The collectors the rains' diamonds erupt round: floating enemy-type boxes, which collect nothing.
class Source : public ServerObject
{
public:
    Source(Level* level, const Vector2& centre, bool floats = true) : ServerObject(level, 1, nullptr, -1)
    {
        box = new PhysicsBox(level, centre, Vector2(1.0f, 1.0f), this);
        if (floats) {
            box->setGravity(0.0f);
        }
    }
    std::unique_ptr<StatePacket> makeStatePacket() override
    {
        return std::make_unique<StatePacket>(ObjectType::Bouncer);
    }
};

int diamondCount()
{
    int count = 0;
    for (ServerObject* object : Server::getInstance().getFactory()->getObjectList()) {
        count += object->getObjectType() == int32_t(ObjectType::Diamond) ? 1 : 0;
    }
    return count;
}

// The upper side of a fixture chunk (floor top at y 19) with the two cores thrown down at its left
// and run until both burst, then the two rains' diamonds launched round their sources at its right.
struct World
{
    World() : grid(64, 40)
    {
        setCurrentTimerManager(&TimerManager::getInstance());
        Server& server = Server::getInstance();
        server.clear();
        buildFixtureChunk(grid);
        ServerObjectFactory* factory = server.getFactory();
        for (float x : {8.0f, 14.0f}) {
            const int32_t core = ServerObject::reserveRuntimeIds(1 + ENEMY_DIAMONDS_SPAWNED_ON_DEATH);
            factory->createDiamondCore(grid.level(), Vector2(x, 17.0f), 1.0f, 90.0f, core, 0.0f);
        }
        for (int frame = 0; frame < 120 && diamondCount() < 2 * ENEMY_DIAMONDS_SPAWNED_ON_DEATH; ++frame) {
            step();
        }
        const float turn = 2.0f * std::numbers::pi_v<float> / float(DIAMOND_RAIN_NR_DIAMONDS);
        for (float x : {36.0f, 48.0f}) {
            auto made = std::make_unique<Source>(grid.level(), Vector2(x, 15.0f));
            ServerObject* source = made.get();
            server.getCollection()->add(std::move(made));
            const int32_t first = ServerObject::reserveRuntimeIds(DIAMOND_RAIN_NR_DIAMONDS);
            for (int32_t i = 0; i < DIAMOND_RAIN_NR_DIAMONDS; ++i) {
                ServerDiamond* diamond = factory->createDiamond(grid.level(), Vector2(x, 15.0f), first + i);
                diamond->launch(float(i) * turn, float(i) * DIAMOND_ERUPTION_DELAY, ServerObjectHandle(source), 0.0f);
            }
        }
        server.getCollection()->flushPending();
    }
    ~World() { Server::getInstance().clear(); }
    static void step()
    {
        Server::getInstance().update(kFrame);
        Server::getInstance().clearOutgoingMessages();
    }

    GridLevel grid;
};

// The plain boxes: diamond-sized, falling on the same floor.
struct PlainBoxes
{
    explicit PlainBoxes(Level* level)
    {
        for (int i = 0; i < kDiamonds; ++i) {
            owners.push_back(std::make_unique<Source>(level, Vector2(4.0f + float(i) * 1.4f, 10.0f), false));
            PhysicsBox* box = owners.back()->getBox();
            box->setSize(Vector2(DIAMOND_SIZE, DIAMOND_SIZE));
            box->setVelocity(Vector2(float(i % 7) - 3.0f, 0.0f));
        }
    }
    void step()
    {
        for (auto& owner : owners) {
            owner->getBox()->update(kFrame);
        }
    }
    std::vector<std::unique_ptr<Source>> owners;
};

void BM_DiamondFrame(benchmark::State& state)
{
    auto world = std::make_unique<World>();
    int frames = 0;
    int diamonds = diamondCount();
    double frameTime = 0.0;
    for (auto _ : state) {
        if (frames == kFramesPerWorld) {
            world.reset();
            world = std::make_unique<World>();
            diamonds = diamondCount();
            frames = 0;
        }
        const auto start = std::chrono::steady_clock::now();
        World::step();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        frameTime += seconds;
        ++frames;
    }
    frameTime /= double(state.iterations());

    PlainBoxes plain(world->grid.level());
    constexpr int kPlainFrames = 2000;
    const auto plainStart = std::chrono::steady_clock::now();
    for (int frame = 0; frame < kPlainFrames; ++frame) {
        plain.step();
        benchmark::ClobberMemory();
    }
    const double plainTime =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - plainStart).count() / kPlainFrames;
    state.counters["diamonds"] = double(diamonds);
    state.counters["plainUs"] = plainTime * 1e6;
    state.counters["overPlain"] = frameTime / plainTime;
    state.SetItemsProcessed(state.iterations() * kDiamonds);
}
BENCHMARK(BM_DiamondFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
