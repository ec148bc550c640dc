#include "Client/Client.h"
#include "Client/ClientObject.h"
#include "Client/ClientSeams.h"
#include "Client/ClientTuk.h"
#include "Foundation/DatabaseHolds.h"
#include "Networking/ObjectStatePackets.h"
#include "Presentation/PAnimationTransitionController.h"

#include "core/PDatabase.h"
#include "core/PRuviv.h"
#include "framework/PFrameworkUtilities.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint32_t kObjects = 500;
constexpr float kFrameTime = 1.0f / 60.0f;

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// A started client world of 500 player characters, runtime ids 1 to 500 (ids far apart in the list,
// as in a level); taken down at the end.
class World
{
public:
    World()
    {
        for (const char* name : {"benchClient0", "benchClient1"}) {
            uint32_t id = 0;
            if (Ruviv::PDatabase::createDatabase(name, nullptr, id) == Ruviv::PE_RESULT_NO_ERROR) {
                databases.push_back(id);
            }
        }
        registerClientSeams();
        Client::getInstance().init(databases, 1, nullptr);
        for (uint32_t id = 1; id <= kObjects; ++id) {
            messages.push_back(state(id, 0.0f));
            messages.back().apply(kFrameTime);
        }
    }
    ~World()
    {
        Client::getInstance().clearObjects();
        Client::getInstance().shutdown();
        for (uint32_t id : databases) {
            releaseDatabase(id);
        }
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    static TukPacket state(uint32_t id, float x)
    {
        TukPacket packet;
        packet.runtimeId = id;
        packet.characterIndex = int32_t(id % 3);
        packet.position = Vector2(x + float(id), 10.0f);
        packet.velocity = Vector2(float(id % 7) - 3.0f, 0.0f);
        return packet;
    }

    std::vector<uint32_t> databases;
    std::vector<TukPacket> messages;
};

// The fields a state message sets, in a plain record: what the peer copies after its lookup.
struct PlainCharacter
{
    Vector2 position;
    Vector2 velocity;
    int32_t facing = 1;
    bool airborne = false;
    bool carrying = false;
    bool resting = false;
};

// 500 state messages applied to their 500 client objects through the message path, against the same
// lookups in an unordered map with the fields copied into plain records.
void BM_ApplyStatesAgainstUnorderedMap(benchmark::State& state)
{
    World world;
    std::vector<PlainCharacter> plain(kObjects);
    std::unordered_map<uint32_t, PlainCharacter*> byId;
    for (uint32_t id = 1; id <= kObjects; ++id) {
        byId.emplace(id, &plain[id - 1]);
    }
    double ours = 0;
    double peer = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (TukPacket& message : world.messages) {
            message.apply(kFrameTime);
        }
        const auto middle = std::chrono::steady_clock::now();
        for (const TukPacket& message : world.messages) {
            PlainCharacter* c = byId.find(message.runtimeId)->second;
            c->airborne = message.inAir;
            c->resting = message.wuzCrowned;
            c->position = message.position;
            c->velocity = message.velocity;
            c->facing = message.velocity.x > 0.0f ? 1 : message.velocity.x < 0.0f ? -1 : c->facing;
            c->carrying = message.hasRiders;
            benchmark::DoNotOptimize(c);
        }
        benchmark::ClobberMemory();
        const auto end = std::chrono::steady_clock::now();
        ours += seconds(start, middle);
        peer += seconds(middle, end);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["ours_us"] = ours / iterations * 1e6;
    state.counters["unordered_map_us"] = peer / iterations * 1e6;
    state.counters["ours_over_unordered_map"] = peer > 0 ? ours / peer : 0;
    state.counters["goal_ours_over_unordered_map"] = 2.0;
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_ApplyStatesAgainstUnorderedMap)->Unit(benchmark::kMicrosecond);

// Client::update of 500 objects against a plain loop over the same objects' updates.
void BM_ClientUpdateAgainstPlainLoop(benchmark::State& state)
{
    World world;
    std::vector<ClientObject*> objects = Client::getInstance().getObjects();
    double ours = 0;
    double peer = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Client::getInstance().update(kFrameTime);
        const auto middle = std::chrono::steady_clock::now();
        for (ClientObject* object : objects) {
            object->update(kFrameTime);
        }
        benchmark::ClobberMemory();
        const auto end = std::chrono::steady_clock::now();
        ours += seconds(start, middle);
        peer += seconds(middle, end);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["ours_us"] = ours / iterations * 1e6;
    state.counters["plain_loop_us"] = peer / iterations * 1e6;
    state.counters["ours_over_plain_loop"] = peer > 0 ? ours / peer : 0;
    state.counters["goal_ours_over_plain_loop"] = 1.2;
}
BENCHMARK(BM_ClientUpdateAgainstPlainLoop)->Unit(benchmark::kMicrosecond);

} // namespace

// The engine stays initialised for the whole run, as in the game.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Ruviv::registerFrameworkUtilities();
    PAnimationTransitionController::registerClass();
    if (Ruviv::initialise() != Ruviv::PE_RESULT_NO_ERROR) {
        std::fprintf(stderr, "the engine cannot be initialised\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Ruviv::terminate();
    return 0;
}
