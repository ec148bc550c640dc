/*
 * Times the shared server's frame against calling the same object updates directly, and resolving
 * handles against reading through stored pointers. The objects have no level and no box, which
 * leaves mainly the cost of the server's own bookkeeping. Each benchmark fills the server through
 * fillWorld and clears it at its end, since fillWorld itself removes nothing. The collection owns
 * the objects, so the returned pointers may be used only until that clear.
 */
#include "Networking/StatePacket.h"
#include "Server/Server.h"
#include "Server/ServerObject.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerObjectHandle.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

// The server's frame against a plain loop making the same object updates, and a handle's resolution
// against a stored pointer. One object in ten rides another that stands later in the world, so the
// frame reorders them.

namespace {

class BenchObject : public ServerObject
{
public:
    BenchObject() : ServerObject(nullptr, 1, nullptr, -1) {}
    void update(float dt) override
    {
        // The base update runs here too, so the plain loop does the same work per object as the
        // frame does.
        ServerObject::update(dt);
        ++updates;
    }
    std::unique_ptr<StatePacket> makeStatePacket() override
    {
        return std::make_unique<StatePacket>(ObjectType::Tuk);
    }

    int64_t updates = 0;
};

// Fills the server's world with count objects, every tenth riding the next one.
std::vector<BenchObject*> fillWorld(int64_t count)
{
    ServerObjectCollection* collection = Server::getInstance().getCollection();
    std::vector<BenchObject*> objects;
    for (int64_t i = 0; i < count; ++i) {
        auto object = std::make_unique<BenchObject>();
        objects.push_back(object.get());
        collection->add(std::move(object));
    }
    collection->flushPending();
    // The bound keeps i + 1 inside the list and also copes with an empty one. With 50 objects this
    // links 0 to 1, 10 to 11 and so on up to 40 to 41, five links in all.
    for (size_t i = 0; i + 1 < objects.size(); i += 10) {
        collection->addDependency(objects[i], objects[i + 1]);
    }
    return objects;
}

void BM_ServerUpdate(benchmark::State& state)
{
    const std::vector<BenchObject*> objects = fillWorld(state.range(0));
    for (auto _ : state) {
        Server::getInstance().update(1.0f / 60.0f);
        Server::getInstance().clearOutgoingMessages();
    }
    // Reads a counter the updates changed, so they have a visible result. front() needs at least
    // one object, and the smallest count used is 50.
    benchmark::DoNotOptimize(objects.front()->updates);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    Server::getInstance().clear();
}
BENCHMARK(BM_ServerUpdate)->Arg(50)->Arg(200)->Arg(500);

void BM_PlainUpdateLoop(benchmark::State& state)
{
    const std::vector<BenchObject*> objects = fillWorld(state.range(0));
    for (auto _ : state) {
        // Goes through the objects in the order they were made, ignoring the dependencies.
        for (BenchObject* object : objects) {
            object->update(1.0f / 60.0f);
        }
    }
    benchmark::DoNotOptimize(objects.front()->updates);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    Server::getInstance().clear();
}
BENCHMARK(BM_PlainUpdateLoop)->Arg(50)->Arg(200)->Arg(500);

void BM_HandleResolve(benchmark::State& state)
{
    const std::vector<BenchObject*> objects = fillWorld(500);
    std::vector<ServerObjectHandle> handles;
    // Every 50th of the 500 objects gets a handle, which makes 10 spread over the whole world.
    for (size_t i = 0; i < objects.size(); i += 50) {
        handles.emplace_back(objects[i]);
    }
    for (auto _ : state) {
        for (const ServerObjectHandle& handle : handles) {
            benchmark::DoNotOptimize(handle.resolve());
        }
    }
    // Counts single resolutions, 10 an iteration, so the rate can be set beside that of the stored
    // pointers.
    state.SetItemsProcessed(state.iterations() * int64_t(handles.size()));
    Server::getInstance().clear();
}
BENCHMARK(BM_HandleResolve);

void BM_StoredPointer(benchmark::State& state)
{
    const std::vector<BenchObject*> objects = fillWorld(500);
    std::vector<ServerObject*> pointers;
    // Picks the same ten places as the handle benchmark.
    for (size_t i = 0; i < objects.size(); i += 50) {
        pointers.push_back(objects[i]);
    }
    for (auto _ : state) {
        for (ServerObject* pointer : pointers) {
            // Reading the id makes the loop go through the pointer to the object instead of merely
            // copying the pointer.
            benchmark::DoNotOptimize(pointer->getRuntimeId());
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(pointers.size()));
    Server::getInstance().clear();
}
BENCHMARK(BM_StoredPointer);

} // namespace
