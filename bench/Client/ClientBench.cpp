#include "Client/Client.h"
#include "Client/ClientEnemy.h"
#include "Client/ClientMachine.h"
#include "Client/ClientGravityLeak.h"
#include "Client/ClientObject.h"
#include "Client/ClientSeams.h"
#include "Client/ClientTuk.h"
#include "Client/EyeControllers.h"
#include "Client/EyeOwner.h"
#include "Client/EyeShape.h"
#include "Client/Eyes.h"
#include "Client/Model.h"
#include "Foundation/Constants.h"
#include "Foundation/DatabaseHolds.h"
#include "Networking/EnemyPackets.h"
#include "Networking/MachinePartPackets.h"
#include "Networking/NetworkManager.h"
#include "Networking/ObjectStatePackets.h"
#include "Particles/ParticleManager.h"
#include "Presentation/ClientServices.h"
#include "Presentation/PAnimationTransitionController.h"

#include "core/PDatabase.h"
#include "core/PRuviv.h"
#include "framework/PFrameworkUtilities.h"
#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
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

// A started client world of 500 (or count) player characters, runtime ids 1 to 500 (ids far apart in
// the list, as in a level), in as many layers as the game's scene; taken down at the end.
class World
{
public:
    explicit World(uint32_t count = kObjects)
    {
        static int counter = 0;
        for (int32_t layer = 0; layer < DRAW_ORDER_COUNT; ++layer) {
            const std::string name = "benchClient" + std::to_string(++counter);
            uint32_t id = 0;
            if (Ruviv::PDatabase::createDatabase(name.c_str(), nullptr, id) == Ruviv::PE_RESULT_NO_ERROR) {
                databases.push_back(id);
            }
        }
        registerClientSeams();
        Client::getInstance().init(databases, 1, nullptr);
        for (uint32_t id = 1; id <= count; ++id) {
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

// Client::update of 60 enemies (20 bouncers, 20 walkers, 20 crows, their respawns over) watching two
// characters, against the same body and soul models placed and the same eyes updated by a plain loop
// without the enemy logic (no eye controllers, soul smoothing, blinkers or walker facing); the two
// characters are updated in both.
void BM_EnemiesUpdateAgainstPlainModels(benchmark::State& state)
{
    World world(2);
    for (uint32_t i = 0; i < 60; ++i) {
        const Vector2 at(4.0f * float(i), i % 2 == 0 ? 8.0f : 14.0f);
        const uint32_t id = 100 + i;
        if (i % 3 == 0) {
            BouncerPacket p;
            p.runtimeId = id;
            p.sizeKind = int32_t(i % 4);
            p.position = at;
            p.soulPosition = at + Vector2(0.0f, 20.0f);
            p.soulVisible = true;
            p.facing = -1;
            p.chasing = i % 2 == 0;
            p.apply(kFrameTime);
        } else if (i % 3 == 1) {
            WalkerPacket p;
            p.runtimeId = id;
            p.sizeKind = int32_t(i % 3);
            p.position = at;
            p.centre = at;
            p.soulPosition = at + Vector2(0.0f, 20.0f);
            p.soulVisible = true;
            p.facing = 1;
            p.apply(kFrameTime);
        } else {
            CrowPacket p;
            p.runtimeId = id;
            p.position = at;
            p.centre = at;
            p.soulPosition = at + Vector2(0.0f, 20.0f);
            p.soulVisible = true;
            p.apply(kFrameTime);
        }
    }
    Client::getInstance().update(kFrameTime);
    // The respawns end: every enemy shows its body and eyes.
    Client::getInstance().getParticleManager()->clear();
    std::vector<ClientEnemy*> enemies;
    std::vector<ClientObject*> characters;
    for (ClientObject* object : Client::getInstance().getObjects()) {
        if (auto* enemy = dynamic_cast<ClientEnemy*>(object)) {
            enemies.push_back(enemy);
        } else {
            characters.push_back(object);
        }
    }
    if (enemies.size() != 60) {
        state.SkipWithError("the world does not hold 60 enemies");
        return;
    }
    measureAgainstPeer(
        state, [] { Client::getInstance().update(kFrameTime); },
        [&enemies, &characters] {
            // The characters the enemies watch are updated in both.
            for (ClientObject* character : characters) {
                character->update(kFrameTime);
            }
            for (ClientEnemy* enemy : enemies) {
                const Vector2 at = enemy->getPosition();
                const Vector2 soul = enemy->getSoulTarget();
                enemy->getSoulModel()->setPosition(soul.x, soul.y);
                enemy->getModel()->setPosition(at.x, at.y);
                enemy->getEyes()->update(kFrameTime);
            }
        },
        "plain_models", 1.3);
    state.SetItemsProcessed(int64_t(state.iterations()) * 60);
}
BENCHMARK(BM_EnemiesUpdateAgainstPlainModels)->Unit(benchmark::kMicrosecond);

// An owner standing still, facing its way, upright.
class BenchOwner : public EyeOwner
{
public:
    BenchOwner(Vector2 at, int32_t facing) : at(at), facing(facing) {}
    int32_t getWorldSide() const override { return 1; }
    int32_t getFacing() const override { return facing; }
    Vector2 getPosition() const override { return at; }
    Eyes* getEyes() const override { return eyes; }
    Level* getLevel() const override { return nullptr; }
    bool keepsEyesUnmirrored() const override { return false; }
    bool isAlwaysMirrored() const override { return false; }

    Vector2 at;
    int32_t facing;
    Eyes* eyes = nullptr;
};

constexpr uint32_t kEyeObjects = 300;
constexpr uint32_t kEyeOwners = 60;

std::vector<std::unique_ptr<BenchOwner>> makeOwners()
{
    std::vector<std::unique_ptr<BenchOwner>> owners;
    for (uint32_t i = 0; i < kEyeOwners; ++i) {
        owners.push_back(std::make_unique<BenchOwner>(Vector2(float(i) * 5.0f, 10.0f), i % 2 == 0 ? 1 : -1));
    }
    return owners;
}

// What the controllers read of an object, in a plain record.
struct PlainTarget
{
    Vector2 position;
    ObjectType type;
    int32_t side;
};

// The eye controllers of 60 owners (half enemies, half players) choosing among 300 client objects,
// against one plain loop per owner over an array of the same positions, types and sides.
void BM_EyeControllersAgainstPlainLoop(benchmark::State& state)
{
    World world(kEyeObjects);
    const auto owners = makeOwners();
    std::vector<std::unique_ptr<EyeController>> controllers;
    for (uint32_t i = 0; i < kEyeOwners; ++i) {
        if (i % 2 == 0) {
            controllers.push_back(std::make_unique<EnemyEyeController>(owners[i].get()));
        } else {
            controllers.push_back(std::make_unique<PlayerEyeController>(owners[i].get()));
        }
    }
    std::vector<PlainTarget> plain;
    for (const ClientObject* object : Client::getInstance().getObjects()) {
        plain.push_back({object->getPosition(), object->getObjectType(), 1});
    }
    measureAgainstPeer(
        state,
        [&controllers] {
            for (const auto& controller : controllers) {
                controller->update();
                benchmark::DoNotOptimize(controller->hasTarget());
            }
        },
        [&owners, &plain] {
            for (const auto& owner : owners) {
                float best = 1e30f;
                const PlainTarget* chosen = nullptr;
                for (const PlainTarget& t : plain) {
                    const float dx = t.position.x - owner->at.x;
                    const int32_t sign = (dx > 0.0f) - (dx < 0.0f);
                    if (t.type != ObjectType::Tuk || sign != owner->facing || t.side != 1) {
                        continue;
                    }
                    const float dist = (t.position - owner->at).length();
                    if (dist < best) {
                        best = dist;
                        chosen = &t;
                    }
                }
                benchmark::DoNotOptimize(chosen);
            }
        },
        "plain_loop", 3.0);
    state.SetItemsProcessed(int64_t(state.iterations()) * kEyeOwners * kEyeObjects);
}
BENCHMARK(BM_EyeControllersAgainstPlainLoop)->Unit(benchmark::kMicrosecond);

// Eyes::update of 60 pairs without bones, each with a look target, against the bare products of the
// same matrices.
void BM_EyesUpdateAgainstMatrixProducts(benchmark::State& state)
{
    World world(0);
    const auto owners = makeOwners();
    std::vector<std::unique_ptr<Eyes>> eyes;
    for (const auto& owner : owners) {
        eyes.push_back(std::make_unique<Eyes>(owner.get(), EyeShape::makePim(), 1.0f, 1, -1, true, 0));
        eyes.back()->setLookTarget(owner->at + Vector2(10.0f, -3.0f));
    }
    using Vectormath::Aos::Matrix4;
    using Vectormath::Aos::Vector3;
    std::vector<Matrix4> products(kEyeOwners);
    measureAgainstPeer(
        state,
        [&eyes] {
            for (const auto& pair : eyes) {
                pair->update(kFrameTime);
            }
        },
        [&owners, &products] {
            for (size_t i = 0; i < owners.size(); ++i) {
                const Vector2 p = owners[i]->at;
                const float look = std::atan2(3.0f, 10.0f);
                Matrix4 flip = Matrix4::identity();
                flip.setElem(0, 0, float(owners[i]->facing));
                products[i] = Matrix4::translation(Vector3(p.x, -p.y, 3.5f)) * flip * Matrix4::identity() *
                              Matrix4::rotationZ(look) * Matrix4::translation(Vector3(0.0f, 0.0f, 0.0f)) *
                              Matrix4::rotationZ(0.0f) * Matrix4::scale(Vector3(1.0f, 1.0f, 1.0f));
                benchmark::DoNotOptimize(products[i]);
            }
        },
        "matrix_products", 2.0);
    state.SetItemsProcessed(int64_t(state.iterations()) * kEyeOwners);
}
BENCHMARK(BM_EyesUpdateAgainstMatrixProducts)->Unit(benchmark::kMicrosecond);

constexpr int32_t kLeaks = 32;

// The level's leak question for four player boxes (getClientServices().isInGravityLeak, which asks
// every ClientGravityLeak::contains of the collection listener's list) in a world of 32 leaks, a
// hundred times, against a plain loop over arrays of the same centres and squared radii. One box
// stands in the last leak; the other three are in none, so their questions walk the whole list.
void BM_LeakQueryAgainstPlainCircles(benchmark::State& state)
{
    World world(4);
    std::vector<Vector2> centres;
    std::vector<float> squaredRadii;
    for (int32_t i = 0; i < kLeaks; ++i) {
        GravityLeakPacket leak;
        leak.runtimeId = uint32_t(1000 + i);
        leak.position = Vector2(30.0f * float(i), 0.0f);
        leak.radius = 13.0f;
        leak.direction = i % 2 == 0 ? 1.0f : -1.0f;
        leak.apply(kFrameTime);
        centres.push_back(leak.position);
        squaredRadii.push_back(leak.radius * leak.radius);
    }
    const Vector2 boxes[4] = {
        {30.0f * float(kLeaks - 1) + 2.0f, 3.0f}, {15.0f, 40.0f}, {-50.0f, 0.0f}, {300.0f, -20.0f}};
    ClientServices& services = getClientServices();
    int32_t inside = 0;
    auto ours = [&] {
        for (int repeat = 0; repeat < 100; ++repeat) {
            for (const Vector2& box : boxes) {
                inside += services.isInGravityLeak(box) ? 1 : 0;
            }
        }
        benchmark::DoNotOptimize(inside);
    };
    auto plain = [&] {
        for (int repeat = 0; repeat < 100; ++repeat) {
            for (const Vector2& box : boxes) {
                bool found = false;
                for (size_t i = 0; i < centres.size() && !found; ++i) {
                    const float dx = centres[i].x - box.x;
                    const float dy = centres[i].y - box.y;
                    found = dx * dx + dy * dy <= squaredRadii[i];
                }
                inside += found ? 1 : 0;
            }
        }
        benchmark::DoNotOptimize(inside);
    };
    measureAgainstPeer(state, ours, plain, "plain_circles", 2.0);
}
BENCHMARK(BM_LeakQueryAgainstPlainCircles)->Unit(benchmark::kMicrosecond);

constexpr uint32_t kMachineParts = 40;

// What the peer knows of a machine part: the fields its construction step reads.
struct PlainPart
{
    ObjectType type;
    float y;
    int32_t side;
    bool built;
    float progress;
};

// ClientMachinePart::update of 40 parts, ten towers of four still to be built, in a world of 400 client
// objects, against a plain loop that walks arrays of the same types, heights, sides and built flags for
// the part below and steps the same growth; the allocations per frame of our updates are reported.
void BM_MachinePartsUpdateAgainstPlainLoop(benchmark::State& state)
{
    World world(400 - kMachineParts);
    std::vector<ClientMachinePart*> parts;
    for (uint32_t i = 0; i < kMachineParts; ++i) {
        MachinePacket p;
        p.runtimeId = 1000 + i;
        p.modelName = "machine_base.ruvv";
        p.cellCentre = Vector2(4.0f * float(i / 4), 20.0f - 2.0f * float(i % 4));
        p.cellSize = Vector2(2.0f, 2.0f);
        p.apply(kFrameTime);
        parts.push_back(static_cast<ClientMachinePart*>(Client::getInstance().findObject(p.runtimeId)));
    }
    std::vector<PlainPart> plain;
    for (const ClientObject* object : Client::getInstance().getObjects()) {
        plain.push_back({object->getObjectType(), object->getPosition().y, 1, false, 0.0f});
    }
    // Built, as the parts of a level soon are; the walk for a lower part still runs every frame.
    for (int frame = 0; frame < 60; ++frame) {
        for (ClientMachinePart* part : parts) {
            part->update(kFrameTime);
        }
    }
    for (PlainPart& p : plain) {
        p.built = true;
        p.progress = 1.0f;
    }
    uint64_t allocations = 0;
    measureAgainstPeer(
        state,
        [&parts, &allocations] {
            const uint64_t before = TestSupport::allocationCount();
            for (ClientMachinePart* part : parts) {
                part->update(kFrameTime);
            }
            allocations += TestSupport::allocationCount() - before;
        },
        [&plain] {
            for (PlainPart& self : plain) {
                if (self.type != ObjectType::Machine) {
                    continue;
                }
                bool waits = false;
                for (const PlainPart& other : plain) {
                    const bool part = other.type == ObjectType::Machine || other.type == ObjectType::Valve;
                    if (part && !other.built && other.side == self.side && other.y > self.y) {
                        waits = true;
                        break;
                    }
                }
                if (waits) {
                    continue;
                }
                self.progress = std::min(self.progress + kFrameTime / MACHINE_CONSTRUCTION_TIME, 1.0f);
                const float q = self.progress - 1.0f;
                benchmark::DoNotOptimize(MACHINE_MODEL_SCALE * (q * q * q + 1.0f));
            }
        },
        "plain_loop", 3.0);
    state.counters["allocations_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.SetItemsProcessed(int64_t(state.iterations()) * kMachineParts);
}
BENCHMARK(BM_MachinePartsUpdateAgainstPlainLoop)->Unit(benchmark::kMicrosecond);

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
