#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PElementClasses.h"
#include "core/PLinkRequest.h"
#include "core/PLinkResolver.h"
#include "core/PObject.h"
#include "core/PRuviv.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

using Ruviv::PDatabase;
using Ruviv::PE_RESULT_NO_ERROR;
using Ruviv::PLinkResolver;

constexpr int kLinkCount = 10000;

// Nodes whose links-complete hook ran: the databases are complete when it reaches kLinkCount.
std::atomic<int> toldNodes{0};
// The hook that completes the count wakes the thread that times the run, so the measured time ends
// when the last hook has run and not at the next poll of a sleeping thread.
std::mutex completionMutex;
std::condition_variable completed;
// A run whose links are not resolved by then is reported as failed.
constexpr std::chrono::seconds kGiveUpAfter{30};

class BenchTexture : public Ruviv::PObject
{
public:
    static Ruviv::PClassDescriptor classDescriptor;
    using PObject::PObject;
    const Ruviv::PClassDescriptor* getType() const override { return &classDescriptor; }
};

class BenchNode : public Ruviv::PObject
{
public:
    static Ruviv::PClassDescriptor classDescriptor;
    using PObject::PObject;
    ~BenchNode() override { BenchNode::releaseLinks(); }
    const Ruviv::PClassDescriptor* getType() const override { return &classDescriptor; }
    Ruviv::PResult onCloneComplete() override
    {
        if (toldNodes.fetch_add(1) + 1 == kLinkCount) {
            std::lock_guard<std::mutex> guard(completionMutex);
            completed.notify_all();
        }
        return PE_RESULT_NO_ERROR;
    }
    void releaseLinks() override
    {
        (void)Ruviv::releaseLink(this, texture);
        PObject::releaseLinks();
    }

    BenchTexture* texture = nullptr;
};

Ruviv::PClassDescriptor BenchTexture::classDescriptor("BENCHTEXTURE", &Ruviv::createInstance<BenchTexture>,
                                                      &Ruviv::PObject::classDescriptor, nullptr, 0);
Ruviv::PClassDescriptor BenchNode::classDescriptor("BENCHNODE", &Ruviv::createInstance<BenchNode>,
                                                   &Ruviv::PObject::classDescriptor, nullptr, 0);

void registerBenchClasses()
{
    BenchTexture::classDescriptor.setObjectSize(sizeof(BenchTexture));
    BenchNode::classDescriptor.setObjectSize(sizeof(BenchNode));
}

PDatabase* makeDatabase(const char* name)
{
    uint32_t id = 0;
    if (PDatabase::createDatabase(name, nullptr, id) != PE_RESULT_NO_ERROR) {
        return nullptr;
    }
    return Ruviv::PDatabaseRegistry::getDatabase(id);
}

// Builds a database of nodes whose links into a second database are all pending, the second one
// still loading; the targets' database, or null when the engine could not build them.
PDatabase* buildPendingLinks()
{
    PDatabase* targets = makeDatabase("Targets");
    PDatabase* owners = makeDatabase("Owners");
    if (targets == nullptr || owners == nullptr) {
        return nullptr;
    }
    char name[32];
    char text[48];
    for (int i = 0; i < kLinkCount; ++i) {
        std::snprintf(name, sizeof(name), "texture%d", i);
        BenchTexture* texture = nullptr;
        if (targets->createObject<BenchTexture>(name, texture) != PE_RESULT_NO_ERROR) {
            return nullptr;
        }
    }
    for (int i = 0; i < kLinkCount; ++i) {
        std::snprintf(name, sizeof(name), "node%d", i);
        std::snprintf(text, sizeof(text), "Targets#texture%d", i);
        BenchNode* node = nullptr;
        if (owners->createObject<BenchNode>(name, node) != PE_RESULT_NO_ERROR ||
            Ruviv::requestLink(node, text, node->texture) != PE_RESULT_NO_ERROR) {
            return nullptr;
        }
    }
    owners->setLoaded();
    return targets;
}

// Time from the end of the targets' load until every one of kLinkCount links between two
// databases is resolved, on the calling thread (0) or on that many loading threads. The loading
// threads are started before: an application starts them once, and starting threads is no part
// of resolving links. Until the load ends they can only take requests and wait for it.
void BM_ResolveCrossDatabaseLinks(benchmark::State& state)
{
    auto threads = static_cast<uint32_t>(state.range(0));
    Ruviv::setApplicationClassRegistration(&registerBenchClasses);
    for (auto _ : state) {
        PDatabase* targets = Ruviv::initialise() == PE_RESULT_NO_ERROR ? buildPendingLinks() : nullptr;
        if (targets == nullptr ||
            (threads != 0 && PLinkResolver::startLoadingThreads(threads) != PE_RESULT_NO_ERROR)) {
            state.SkipWithError("the engine could not build the databases or start its threads");
            // Threads that did start wait for the targets' load: it ends, so they can stop.
            if (targets != nullptr) {
                targets->setLoaded();
            }
            Ruviv::terminate();
            break;
        }
        toldNodes = 0;
        auto start = std::chrono::steady_clock::now();
        targets->setLoaded();
        if (threads == 0) {
            while (toldNodes.load() < kLinkCount && PLinkResolver::hasPendingWork()) {
                benchmark::DoNotOptimize(PLinkResolver::resolvePendingLinks(false));
            }
        } else {
            std::unique_lock<std::mutex> guard(completionMutex);
            completed.wait_until(guard, start + kGiveUpAfter, [] { return toldNodes.load() == kLinkCount; });
        }
        auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
        state.SetIterationTime(elapsed.count());
        Ruviv::terminate();
        if (toldNodes.load() != kLinkCount) {
            state.SkipWithError("the links were not all resolved");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kLinkCount);
}

BENCHMARK(BM_ResolveCrossDatabaseLinks)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
