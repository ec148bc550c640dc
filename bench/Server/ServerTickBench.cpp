#include "EnemyTestSupport.h"
#include "GridLevel.h"
#include "ServerTestObjects.h"

#include "support/AllocationCounter.h"

#include "Foundation/Random.h"
#include "Foundation/Rectangle.h"
#include "Foundation/Timer.h"
#include "Networking/NetworkMessage.h"
#include "Networking/ObjectType.h"
#include "Networking/StatePacket.h"
#include "Presentation/ContentManager.h"
#include "Server/ObjectData.h"
#include "Server/PhysicsBox.h"
#include "Server/ScriptFile.h"
#include "Server/Server.h"
#include "Server/ServerDiamond.h"
#include "Server/ServerGravityLeakSpawner.h"
#include "Server/ServerInhabitant.h"
#include "Server/ServerMachine.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerObjectFactory.h"
#include "Server/ServerTuk.h"
#include "Server/ServerValve.h"
#include "Server/ServerWalker.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The host's server tick over a fixed level of 200 objects (80 fins, 40 walkers, 60 diamonds, Pim, Lox
// and 18 crates) with two gravity leak spawners and their leaks and a machine of four parts and two
// valves: the objects' updates with the collision pass, the timers, the state messages for
// this machine's client side and for the peer handed with the frame's events to a recording client,
// then deleted. Each tick reports its allocations (operator new calls) and messages, and the run
// times a plain loop integrating the same 200 boxes and testing every pair of them, reported as
// "overPlain" (the goals: at most 0.5 ms a tick and 25 times the plain loop). The diamonds bounce
// away and the fins eat them within seconds, so the world is made anew every half second of ticks
// (its mean size shows as "objectsPerTick").
//
// Beside it, the fins' look round for what they love and hate, for 10, 50 and 100 fins among 250,
// 500 and 1000 objects: "perFinPerObjectNs" stays flat when the look is linear in the objects.

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kFins = 80;
constexpr int kEnemies = 40;
constexpr int kDiamonds = 60;
constexpr int kCrates = 18;
constexpr int kTicksPerWorld = 30;
constexpr int kSettlingTicks = 5;
constexpr int32_t kLevelWidth = 400;
constexpr int32_t kBay = 40;
constexpr char kWalkerScript[] = "maxspeed, 4\nrange, 6\nMOVEMENT\nmove, -range, maxspeed\nwait, 1\n"
                                 "move, range, maxspeed\nwait, 1\n";

ScriptFile* loadScript(const std::string& name)
{
    return ScriptFile::fromText(name, kWalkerScript).release();
}

void destroyScript(ScriptFile* file)
{
    delete file;
}

// A solid crate standing in for the level's other objects.
class Crate : public ServerObject
{
public:
    Crate(Level* level, const Vector2& centre, int32_t runtimeId)
        : ServerObject(level, int32_t(ObjectType::Machine), nullptr, runtimeId)
    {
        solidAgainst.fill(true);
        box = new PhysicsBox(level, centre, Vector2(2.0f, 2.0f), this);
    }
    std::unique_ptr<StatePacket> makeStatePacket() override
    {
        return std::make_unique<StatePacket>(ObjectType::Machine);
    }
};

// Takes the frame's messages as the client side would and writes down their types.
class RecordingClient
{
public:
    RecordingClient() { journal.reserve(1024); }
    void apply(const std::vector<std::unique_ptr<NetworkMessage>>& messages)
    {
        for (const std::unique_ptr<NetworkMessage>& message : messages) {
            journal.push_back(message->getType());
        }
    }
    void apply(const std::vector<NetworkMessage*>& messages)
    {
        for (const NetworkMessage* message : messages) {
            journal.push_back(message->getType());
        }
    }
    // The messages of the frame; the journal starts again.
    int64_t takeCount()
    {
        const auto count = int64_t(journal.size());
        journal.clear();
        return count;
    }

private:
    std::vector<MessageType> journal;
};

// Each fin loves or hates by its place in the row; one in ten cannot be numbed.
std::unique_ptr<FinData> finRecord(int index, const Vector2& position)
{
    auto record = std::make_unique<FinData>(position, 0.0f, 1.0f, false, 25.0f, index % 10 == 0, 10.0f);
    switch (index % 4) {
    case 0:
        record->setLoves({InhabitantTarget::Pim});
        break;
    case 1:
        record->setLoves({InhabitantTarget::Diamonds});
        break;
    case 2:
        record->setHates({InhabitantTarget::Enemies});
        break;
    default:
        record->setLoves({InhabitantTarget::Lox, InhabitantTarget::Diamonds});
        record->setHates({InhabitantTarget::Enemies});
        break;
    }
    return record;
}

// A level 400 cells wide with ground on row 30 (its top at y 30), walls at both ends, a step two cells
// high every 50 columns and in every bay of 40 columns a shelf on row 18 for the walkers, out of the
// fins' reach but in their sight, with open sky over the bay's last columns where the diamonds fall;
// the camera over its middle, so nothing is suspended.
struct Level400
{
    Level400() : grid(kLevelWidth, 40), camera(float(kLevelWidth) / 2.0f)
    {
        setCurrentTimerManager(&TimerManager::getInstance());
        ContentManager::getInstance().setScriptLoader({loadScript, destroyScript});
        grid.fillKind(0, 30, kLevelWidth, 31, 1);
        grid.fillKind(0, 0, 1, 40, 1);
        grid.fillKind(kLevelWidth - 1, 0, kLevelWidth, 40, 1);
        for (int32_t x = 0; x < kLevelWidth; x += kBay) {
            grid.fillKind(x + 4, 18, x + 34, 19, 1);
        }
        for (int32_t x = 50; x < kLevelWidth; x += 50) {
            grid.fillKind(x, 28, x + 2, 30, 1);
        }
    }

    GridLevel grid;
    CameraAt camera;
    TestNetworkRole host{1, false};
};

// The objects of one world, made with fixed runtime ids so every world starts alike. The records
// live as long as the world.
struct Population
{
    void addFins(Level* level, int count, int32_t& runtimeId)
    {
        for (int i = 0; i < count; ++i) {
            const float x = 6.0f + float(i) * float(kLevelWidth - 12) / float(count);
            fins.push_back(finRecord(i, Vector2(x, 28.0f)));
            auto fin = std::make_unique<ServerInhabitant>(level, fins.back().get(), runtimeId++);
            finObjects.push_back(fin.get());
            Server::getInstance().getCollection()->add(std::move(fin));
        }
    }
    void addWalkers(Level* level, int count, int32_t& runtimeId)
    {
        for (int i = 0; i < count; ++i) {
            const int bays = kLevelWidth / kBay;
            const float x = float(kBay * (i % bays)) + 8.0f + 7.0f * float((i / bays) % 4);
            enemies.push_back(enemyRecord(2, Vector2(x, 15.0f), "benchwalker"));
            Server::getInstance().getCollection()->add(
                std::make_unique<ServerWalker>(level, enemies.back().get(), runtimeId++));
        }
    }
    static void addDiamonds(Level* level, int count, int32_t& runtimeId)
    {
        for (int i = 0; i < count; ++i) {
            const int bays = kLevelWidth / kBay;
            const Vector2 at(float(kBay * (i % bays)) + 36.0f + float((i / bays) % 4), 22.0f + float(i % 5));
            Server::getInstance().getCollection()->add(std::make_unique<ServerDiamond>(level, at, runtimeId++));
        }
    }
    static void addCrates(Level* level, int count, int32_t& runtimeId)
    {
        for (int i = 0; i < count; ++i) {
            const Vector2 at(15.0f + float(i) * float(kLevelWidth - 30) / float(count), 29.0f);
            Server::getInstance().getCollection()->add(std::make_unique<Crate>(level, at, runtimeId++));
        }
    }
    // Two spawners releasing drifting leaks of radius 6 every 0.2 s, and a machine of four parts and
    // two valves standing on the ground.
    void addMechanisms(Level* level, int32_t& runtimeId)
    {
        GravityLeakSettings leaks;
        leaks.size = 6.0f;
        leaks.interval = 0.2f;
        leaks.growTime = 0.3f;
        leaks.collision = true;
        leaks.acceleration = Vector2(1.0f, -3.0f);
        leaks.maxSpeed = Vector2(2.0f, 6.0f);
        for (float x : {100.0f, 300.0f}) {
            spawners.push_back(std::make_unique<GravityLeakData>(Vector2(x, 29.0f), 0.0f, leaks));
            Server::getInstance().getCollection()->add(
                std::make_unique<ServerGravityLeakSpawner>(level, spawners.back().get(), runtimeId++));
        }
        for (int i = 0; i < 4; ++i) {
            parts.push_back(std::make_unique<MachineData>("part", Vector2(240.0f + 2.0f * float(i), 28.0f),
                                                          Vector2(2.0f, 2.0f), 7, i == 0,
                                                          Vector2(0.0f, -1.0f), 5.0f, 40, false, 1.0f));
            Server::getInstance().getCollection()->add(
                std::make_unique<ServerMachine>(level, parts.back().get(), runtimeId++));
        }
        for (float x : {230.0f, 236.0f}) {
            valves.push_back(std::make_unique<MachineComponentData>(
                "valve", Vector2(x, 29.5f), Vector2(2.0f, 1.0f), int32_t(ObjectType::Valve), 7, false, 0.0f));
            Server::getInstance().getCollection()->add(
                std::make_unique<ServerValve>(level, valves.back().get(), runtimeId++));
        }
    }

    std::vector<std::unique_ptr<FinData>> fins;
    std::vector<std::unique_ptr<EnemyData>> enemies;
    std::vector<ServerInhabitant*> finObjects;
    std::vector<std::unique_ptr<GravityLeakData>> spawners;
    std::vector<std::unique_ptr<MachineData>> parts;
    std::vector<std::unique_ptr<MachineComponentData>> valves;
};

// The 200 objects of the tick's level with its mechanisms, settled for a few ticks.
struct TickWorld
{
    explicit TickWorld(Level400& level)
    {
        Server& server = Server::getInstance();
        server.clear();
        seedRandom(1);
        int32_t runtimeId = 0;
        Level* cells = level.grid.level();
        server.getCollection()->add(std::make_unique<ServerTuk>(cells, 0, 190.0f, 28.0f, runtimeId++, false));
        server.getCollection()->add(std::make_unique<ServerTuk>(cells, 1, 210.0f, 28.0f, runtimeId++, false));
        population.addFins(cells, kFins, runtimeId);
        population.addWalkers(cells, kEnemies, runtimeId);
        Population::addDiamonds(cells, kDiamonds, runtimeId);
        Population::addCrates(cells, kCrates, runtimeId);
        population.addMechanisms(cells, runtimeId);
        server.getCollection()->flushPending();
        for (int i = 0; i < kSettlingTicks; ++i) {
            tick();
        }
    }
    ~TickWorld() { Server::getInstance().clear(); }
    TickWorld(const TickWorld&) = delete;
    TickWorld& operator=(const TickWorld&) = delete;

    // One frame of the host; the number of messages the client saw.
    int64_t tick()
    {
        Server& server = Server::getInstance();
        server.update(kFrame);
        TimerManager::getInstance().update(kFrame);
        {
            const std::vector<std::unique_ptr<NetworkMessage>> local = server.collectStatePackets(1);
            client.apply(local);
            client.apply(server.getOutgoingMessages(true));
        }
        {
            const std::vector<std::unique_ptr<NetworkMessage>> peer = server.collectStatePackets(0);
            client.apply(peer);
        }
        server.clearOutgoingMessages();
        ++age;
        return client.takeCount();
    }

    Population population;
    RecordingClient client;
    int age = 0;
};

// The plain peer: the same boxes moving under gravity, every pair tested for overlap.
struct PlainBoxes
{
    PlainBoxes()
    {
        for (ServerObject* object : Server::getInstance().getFactory()->getObjectList()) {
            if (object->hasBox()) {
                corners.push_back(object->getBox()->getRect().getPosition());
                sizes.push_back(object->getBox()->getSize());
                velocities.push_back(object->getBox()->getVelocity());
            }
        }
        rects.resize(corners.size());
    }
    int64_t step()
    {
        for (size_t i = 0; i < corners.size(); ++i) {
            velocities[i].y += 200.0f * kFrame;
            corners[i] += velocities[i] * kFrame;
            rects[i] = Rectanglef(corners[i], sizes[i]);
        }
        int64_t touching = 0;
        for (size_t i = 0; i < rects.size(); ++i) {
            for (size_t j = i + 1; j < rects.size(); ++j) {
                touching += rects[i].intersects(rects[j]) ? 1 : 0;
            }
        }
        return touching;
    }

    std::vector<Vector2> corners;
    std::vector<Vector2> sizes;
    std::vector<Vector2> velocities;
    std::vector<Rectanglef> rects;
};

void BM_ServerTick(benchmark::State& state)
{
    Level400 level;
    auto world = std::make_unique<TickWorld>(level);
    PlainBoxes plain;
    int64_t ticks = 0;
    int64_t messages = 0;
    int64_t objects = 0;
    uint64_t allocations = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        if (world->age >= kTicksPerWorld) {
            world.reset();
            world = std::make_unique<TickWorld>(level);
        }
        const uint64_t before = TestSupport::allocationCount();
        const auto start = std::chrono::steady_clock::now();
        messages += world->tick();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        allocations += TestSupport::allocationCount() - before;
        state.SetIterationTime(took.count());
        seconds += took.count();
        objects += int64_t(Server::getInstance().getFactory()->getObjectList().size());
        ++ticks;
    }
    world.reset();

    constexpr int kPlainRuns = 2000;
    int64_t touching = 0;
    const auto plainStart = std::chrono::steady_clock::now();
    for (int run = 0; run < kPlainRuns; ++run) {
        touching += plain.step();
        benchmark::DoNotOptimize(touching);
    }
    const double plainTime =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - plainStart).count() / kPlainRuns;
    const double tickTime = ticks > 0 ? seconds / double(ticks) : 0.0;
    const double perTick = ticks > 0 ? 1.0 / double(ticks) : 0.0;
    state.counters["plainNs"] = plainTime * 1e9;
    state.counters["overPlain"] = tickTime / plainTime;
    state.counters["allocationsPerTick"] = double(allocations) * perTick;
    state.counters["messagesPerTick"] = double(messages) * perTick;
    state.counters["objectsPerTick"] = double(objects) * perTick;
    state.counters["goalTickNs"] = 500000;
    state.counters["goalOverPlain"] = 25;
}
BENCHMARK(BM_ServerTick)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Fins among other objects (fins, walkers, diamonds and crates in equal shares beside the measured
// fins, spread over the level as the tick's world is), each fin looking round once an iteration.
void BM_EvaluateAttractions(benchmark::State& state)
{
    const auto finCount = int(state.range(0));
    const auto objectCount = int(state.range(1));
    Level400 level;
    Server& server = Server::getInstance();
    server.clear();
    seedRandom(1);
    Population population;
    Level* cells = level.grid.level();
    int32_t runtimeId = 0;
    const int others = objectCount - finCount - 2;
    const int quarter = others / 4;
    server.getCollection()->add(std::make_unique<ServerTuk>(cells, 0, 190.0f, 28.0f, runtimeId++, false));
    server.getCollection()->add(std::make_unique<ServerTuk>(cells, 1, 210.0f, 28.0f, runtimeId++, false));
    population.addFins(cells, finCount + quarter, runtimeId);
    population.addWalkers(cells, quarter, runtimeId);
    Population::addDiamonds(cells, quarter, runtimeId);
    Population::addCrates(cells, others - 3 * quarter, runtimeId);
    server.getCollection()->flushPending();
    const auto total = int64_t(server.getFactory()->getObjectList().size());
    // The measured fins are spread over the whole row.
    std::vector<ServerInhabitant*> measured;
    const std::vector<ServerInhabitant*>& fins = population.finObjects;
    for (int i = 0; i < finCount; ++i) {
        measured.push_back(fins[size_t(i) * fins.size() / size_t(finCount)]);
    }

    int64_t attracted = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (ServerInhabitant* fin : measured) {
            attracted += fin->evaluateAttractions() ? 1 : 0;
        }
        benchmark::DoNotOptimize(attracted);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double looks = double(state.iterations()) * double(finCount);
    state.counters["objects"] = double(total);
    state.counters["attractedShare"] = looks > 0.0 ? double(attracted) / looks : 0.0;
    state.counters["perFinPerObjectNs"] = looks > 0.0 ? seconds * 1e9 / (looks * double(total)) : 0.0;
    state.SetItemsProcessed(state.iterations() * finCount);
    server.clear();
}
BENCHMARK(BM_EvaluateAttractions)
    ->ArgsProduct({{10, 50, 100}, {250, 500, 1000}})
    ->ArgNames({"fins", "objects"})
    ->Unit(benchmark::kMicrosecond);

} // namespace
