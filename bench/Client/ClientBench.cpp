#include "Client/Client.h"
#include "Client/ClientObject.h"
#include "Client/ClientSeams.h"
#include "Client/ClientTuk.h"
#include "Foundation/DatabaseHolds.h"
#include "Networking/NetworkManager.h"
#include "Networking/ObjectStatePackets.h"
#include "Presentation/PAnimationTransitionController.h"

#include "core/PDatabase.h"
#include "core/PRuviv.h"
#include "framework/PFrameworkUtilities.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint32_t kObjects = 500;
constexpr float kFrameTime = 1.0f / 60.0f;

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Runs ours and the peer once per iteration and reports both times per iteration, their ratio and the
// goal for it, the peer named as given.
template <class Ours, class Peer>
void measureAgainstPeer(benchmark::State& state, Ours ours, Peer peer, const std::string& peerName,
                        double goal)
{
    double oursSeconds = 0;
    double peerSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ours();
        const auto middle = std::chrono::steady_clock::now();
        peer();
        benchmark::ClobberMemory();
        const auto end = std::chrono::steady_clock::now();
        oursSeconds += seconds(start, middle);
        peerSeconds += seconds(middle, end);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["ours_us"] = oursSeconds / iterations * 1e6;
    state.counters[peerName + "_us"] = peerSeconds / iterations * 1e6;
    state.counters["ours_over_" + peerName] = peerSeconds > 0 ? oursSeconds / peerSeconds : 0;
    state.counters["goal_ours_over_" + peerName] = goal;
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
    measureAgainstPeer(
        state,
        [&world] {
            for (TukPacket& message : world.messages) {
                message.apply(kFrameTime);
            }
        },
        [&world, &byId] {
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
        },
        "unordered_map", 2.0);
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_ApplyStatesAgainstUnorderedMap)->Unit(benchmark::kMicrosecond);

// Client::update of 500 objects against a plain loop over the same objects' updates.
void BM_ClientUpdateAgainstPlainLoop(benchmark::State& state)
{
    World world;
    std::vector<ClientObject*> objects = Client::getInstance().getObjects();
    measureAgainstPeer(
        state, [] { Client::getInstance().update(kFrameTime); },
        [&objects] {
            for (ClientObject* object : objects) {
                object->update(kFrameTime);
            }
        },
        "plain_loop", 1.2);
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
    // The characters ask the play mode of every state, as in the game.
    registerNetworkManager();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Ruviv::terminate();
    return 0;
}
