#include "support/LinkTestClasses.h"
#include "support/PrintCapture.h"

#include "support/Watchdog.h"

#include "core/PLinkRequest.h"
#include "core/PLinkResolver.h"
#include "core/PRuviv.h"
#include "base/PString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace LinkTest {
namespace {

using Ruviv::PDatabase;
using Ruviv::PE_RESULT_NO_ERROR;
using Ruviv::PLinkResolver;

constexpr int kNodesPerDatabase = 40;
// Rounds per thread count: each builds and resolves the databases anew, to shake out races.
constexpr int kRounds = 8;

std::string nameOf(const char* base, int i)
{
    return base + std::to_string(i);
}

// The databases of one round, built the way a load builds them: objects are created and their
// links requested while the database is not loaded yet; targets named "#tex..." in the own
// database are created after the links that name them, so those links are queued too.
class Round
{
public:
    Round(int databases, bool cycle)
    {
        const char* names[] = {"X", "Y", "Z"};
        for (int d = 0; d < databases; ++d) {
            uint32_t id = 0;
            EXPECT_EQ(PDatabase::createDatabase(names[d], nullptr, id), PE_RESULT_NO_ERROR);
            this->databases.push_back(Ruviv::PDatabaseRegistry::getDatabase(id));
        }
        for (int d = 0; d < databases; ++d) {
            PDatabase* database = this->databases[d];
            for (int i = 0; i < kNodesPerDatabase; ++i) {
                LinkNode* node = nullptr;
                EXPECT_EQ(database->createObject<LinkNode>(nameOf("node", i).c_str(), node),
                          PE_RESULT_NO_ERROR);
                std::string own = "#" + nameOf("tex", i);
                EXPECT_EQ(Ruviv::requestLink(node, own.c_str(), node->texture), PE_RESULT_NO_ERROR);
                // Each database links into the one before it; with `cycle` the first links into the
                // last as well.
                int target = d > 0 ? d - 1 : (cycle ? databases - 1 : -1);
                if (target >= 0) {
                    std::string text = std::string(names[target]) + "#" + nameOf("node", i);
                    EXPECT_EQ(Ruviv::requestLink(node, text.c_str(), node->next), PE_RESULT_NO_ERROR);
                }
                nodes.push_back(node);
            }
            for (int i = 0; i < kNodesPerDatabase; ++i) {
                LinkTexture* texture = nullptr;
                EXPECT_EQ(database->createObject<LinkTexture>(nameOf("tex", i).c_str(), texture),
                          PE_RESULT_NO_ERROR);
                textures.push_back(texture);
            }
        }
        // The loads finish: each database is marked loaded and told, as a file load does.
        for (PDatabase* database : this->databases) {
            database->setLoaded();
            EXPECT_EQ(PLinkResolver::notifyLinksComplete(database), PE_RESULT_NO_ERROR);
        }
    }

    bool allTold() const
    {
        for (const LinkNode* node : nodes) {
            if (node->completeCalls.load() == 0) {
                return false;
            }
        }
        for (const LinkTexture* texture : textures) {
            if (texture->completeCalls.load() == 0) {
                return false;
            }
        }
        return true;
    }

    void check(bool cycle) const
    {
        size_t perDatabase = kNodesPerDatabase;
        for (size_t n = 0; n < nodes.size(); ++n) {
            const LinkNode* node = nodes[n];
            size_t d = n / perDatabase;
            size_t i = n % perDatabase;
            EXPECT_EQ(node->texture, textures[d * perDatabase + i]) << node->getName();
            bool hasTarget = d > 0 || cycle;
            size_t target = d > 0 ? d - 1 : databases.size() - 1;
            EXPECT_EQ(node->next, hasTarget ? nodes[target * perDatabase + i] : nullptr) << node->getName();
            EXPECT_EQ(node->completeCalls.load(), 1) << node->getName();
        }
        for (const LinkTexture* texture : textures) {
            EXPECT_EQ(texture->completeCalls.load(), 1) << texture->getName();
        }
        for (PDatabase* database : databases) {
            uint32_t count = 1;
            EXPECT_EQ(database->getPendingLinkCount(count), PE_RESULT_NO_ERROR);
            EXPECT_EQ(count, 0u) << database->getName();
        }
        if (cycle) {
            return;
        }
        // Without a cycle every database is told only after the ones it depends on: all hooks of
        // X come before any of Y, and Y's before any of Z.
        std::vector<uint32_t> log = HookLog::get();
        for (size_t k = 1; k < log.size(); ++k) {
            EXPECT_LE(log[k - 1], log[k]) << "hook " << k;
        }
    }

    // Lets go of every link, so the databases (a cycle holds itself) unload without report.
    void release() const
    {
        for (PDatabase* database : databases) {
            database->releaseAllLinks();
        }
    }

private:
    std::vector<PDatabase*> databases;
    std::vector<LinkNode*> nodes;
    std::vector<LinkTexture*> textures;
};

struct Scenario
{
    uint32_t threads;
    int databases;
    bool cycle;
};

void PrintTo(const Scenario& scenario, std::ostream* out)
{
    *out << scenario.threads << " threads, " << scenario.databases
         << (scenario.cycle ? " in a cycle" : " in a chain");
}

class PLoadingThreadsTest : public LinkFixture, public testing::WithParamInterface<Scenario>
{
protected:
    void runRounds()
    {
        const Scenario scenario = GetParam();
        TestSupport::runWithWatchdog([&] {
            for (int round = 0; round < kRounds; ++round) {
                SCOPED_TRACE(testing::Message() << "round " << round);
                if (round > 0) {
                    Ruviv::terminate();
                    HookLog::clear();
                    ASSERT_EQ(Ruviv::initialise(), PE_RESULT_NO_ERROR);
                }
                Round built(scenario.databases, scenario.cycle);
                if (scenario.threads == 0) {
                    while (PLinkResolver::hasPendingWork()) {
                        (void)PLinkResolver::resolvePendingLinks(false);
                    }
                } else {
                    ASSERT_EQ(PLinkResolver::startLoadingThreads(scenario.threads), PE_RESULT_NO_ERROR);
                    EXPECT_EQ(PLinkResolver::getLoadingThreadCount(), scenario.threads);
                    while (!built.allTold()) {
                        std::this_thread::yield();
                    }
                    PLinkResolver::stopLoadingThreads();
                }
                built.check(scenario.cycle);
                built.release();
            }
        });
    }
};

TEST_P(PLoadingThreadsTest, EveryLinkResolvesAndEachDatabaseIsToldOnceAfterItsDependencies)
{
    runRounds();
}

std::string scenarioName(const testing::TestParamInfo<Scenario>& info)
{
    return std::to_string(info.param.threads) + "Threads" + std::to_string(info.param.databases) +
           (info.param.cycle ? "DatabasesInACycle" : "DatabasesInAChain");
}

INSTANTIATE_TEST_SUITE_P(Scenarios, PLoadingThreadsTest,
                         testing::Values(Scenario{0, 3, false}, Scenario{1, 3, false}, Scenario{8, 3, false},
                                         Scenario{0, 2, true}, Scenario{1, 2, true}, Scenario{8, 2, true}),
                         scenarioName);

// A loading thread takes its requests in batches: one link that fails among many that resolve goes
// to the failed set and keeps its share of its database's count, while every other link of the
// batch is set, counted and, with tracking on, recorded.
TEST_F(LinkFixture, ALinkThatFailsInABatchLeavesTheOthersResolvedAndItsDatabaseUntold)
{
    constexpr int kLinks = 150;
    for (bool tracking : {false, true}) {
        SCOPED_TRACE(testing::Message() << "tracking " << tracking);
        TestSupport::runWithWatchdog([&] {
            if (tracking) {
                Ruviv::terminate();
                ASSERT_EQ(Ruviv::initialise(), PE_RESULT_NO_ERROR);
                PLinkResolver::setLinkTracking(true);
            }
            PDatabase* targets = makeDatabase("Targets");
            PDatabase* owners = makeDatabase("Owners");
            std::vector<LinkNode*> nodes;
            std::vector<LinkTexture*> textures;
            for (int i = 0; i < kLinks; ++i) {
                textures.push_back(make<LinkTexture>(targets, nameOf("tex", i).c_str()));
                nodes.push_back(make<LinkNode>(owners, nameOf("node", i).c_str()));
                const std::string text = i == kLinks / 2 ? "Targets#absent" : "Targets#" + nameOf("tex", i);
                ASSERT_EQ(Ruviv::requestLink(nodes.back(), text.c_str(), nodes.back()->texture),
                          PE_RESULT_NO_ERROR);
            }
            targets->setLoaded();
            owners->setLoaded();
            TestSupport::PrintCapture capture;
            ASSERT_EQ(PLinkResolver::startLoadingThreads(2), PE_RESULT_NO_ERROR);
            while (PLinkResolver::hasPendingWork() ||
                   PLinkResolver::countPendingLinksOfDatabase(owners->getId()) != 0) {
                std::this_thread::yield();
            }
            PLinkResolver::stopLoadingThreads();
            for (int i = 0; i < kLinks; ++i) {
                EXPECT_EQ(nodes[i]->texture, i == kLinks / 2 ? nullptr : textures[i]) << i;
                EXPECT_EQ(nodes[i]->completeCalls.load(), 0) << i;
            }
            EXPECT_EQ(pendingCount(owners), 1u);
            EXPECT_NE(capture.text().find("Link Targets#absent"), std::string::npos);
            Ruviv::PString text;
            ASSERT_EQ(
                PLinkResolver::getLinkText(text, Ruviv::PLinkProxy<LinkTexture>(&nodes[kLinks / 2]->texture)),
                PE_RESULT_NO_ERROR);
            EXPECT_STREQ(text.getText(), "Targets#absent");
            uint32_t links = 0;
            EXPECT_EQ(PLinkResolver::countLinksToObject(links, textures[0]),
                      tracking ? PE_RESULT_NO_ERROR : Ruviv::PE_RESULT_INSUFFICIENT_INFORMATION);
            EXPECT_EQ(links, tracking ? 1u : 0u);
            owners->releaseAllLinks();
        });
    }
}

// One link of the batch below: the owner (database "A" or "B", node index), the field and the text.
struct BatchLink
{
    const char* ownerDatabase;
    int owner;
    bool nextField;
    const char* text;
    // The field points into "Other" before the text is resolved.
    bool preset;
};

// Links of every kind a batch can hold, named so that a batch groups them by target database:
// several owner databases into one target, a path naming a known database, the own database, a
// database-only text, a field that already points elsewhere, and three that fail.
const BatchLink kBatchLinks[] = {
    {"A", 0, false, "Targets#tex0", false},     {"B", 0, false, "Targets#tex1", false},
    {"A", 1, false, "Other#o0", false},         {"A", 2, false, "Targets#tex2", false},
    {"B", 1, false, "dir/Targets#tex3", false}, {"A", 3, false, "#ownTex", false},
    {"A", 4, false, "Targets#absent", false},   {"B", 2, false, "Targets#wrongType", false},
    {"A", 5, false, "Nowhere#x", false},        {"B", 3, false, "Targets", false},
    {"A", 6, false, "Targets#tex0", true},      {"B", 4, true, "A#node0", false},
};

// What became of the links and the databases: each field's target by name ("" for none), which
// links failed, and each database's reference and pending counts.
struct BatchOutcome
{
    std::vector<std::string> targets;
    std::vector<bool> failed;
    std::vector<std::vector<uint32_t>> counts;
};

class BatchWorld
{
public:
    explicit BatchWorld(bool ownTargetFirst)
    {
        for (const char* name : {"Targets", "Other", "A", "B"}) {
            uint32_t id = 0;
            EXPECT_EQ(PDatabase::createDatabase(name, nullptr, id), PE_RESULT_NO_ERROR);
            databases.push_back(Ruviv::PDatabaseRegistry::getDatabase(id));
        }
        for (int i = 0; i < 4; ++i) {
            create<LinkTexture>(databases[0], nameOf("tex", i));
        }
        create<LinkTexture>(databases[0], "object");
        create<LinkNode>(databases[0], "wrongType");
        create<LinkTexture>(databases[1], "o0");
        for (int d : {2, 3}) {
            for (int i = 0; i < 8; ++i) {
                nodes[d - 2].push_back(create<LinkNode>(databases[d], nameOf("node", i)));
            }
        }
        if (ownTargetFirst) {
            createOwnTarget();
        }
        for (PDatabase* database : databases) {
            database->setLoaded();
        }
    }

    void createOwnTarget() { create<LinkTexture>(databases[2], "ownTex"); }

    LinkNode* owner(const BatchLink& link) { return nodes[link.ownerDatabase[0] == 'A' ? 0 : 1][link.owner]; }
    // Links of the owner databases not resolved yet (pending or being resolved).
    uint32_t unresolvedOfOwners() const
    {
        return PLinkResolver::countPendingLinksOfDatabase(databases[2]->getId()) +
               PLinkResolver::countPendingLinksOfDatabase(databases[3]->getId());
    }

    // Points the preset fields into "Other", as an earlier resolution did.
    void preset()
    {
        for (const BatchLink& link : kBatchLinks) {
            if (link.preset) {
                EXPECT_EQ(PLinkResolver::resolveLink(owner(link), "Other#o0",
                                                     Ruviv::PLinkProxy<LinkTexture>(&owner(link)->texture),
                                                     false),
                          PE_RESULT_NO_ERROR);
            }
        }
    }

    BatchOutcome outcome(const std::vector<bool>& failed)
    {
        BatchOutcome result;
        for (const BatchLink& link : kBatchLinks) {
            LinkNode* node = owner(link);
            Ruviv::PObject* target =
                link.nextField ? static_cast<Ruviv::PObject*>(node->next) : node->texture;
            result.targets.push_back(target != nullptr ? std::string(target->getDatabase()->getName()) + "#" +
                                                             target->getName()
                                                       : "");
        }
        result.failed = failed;
        for (PDatabase* database : databases) {
            uint32_t pending = 0;
            EXPECT_EQ(database->getPendingLinkCount(pending), PE_RESULT_NO_ERROR);
            result.counts.push_back({database->getDependantReferenceCount(), database->getDependantCount(),
                                     database->getDependencyCount(), pending});
        }
        return result;
    }

    void release()
    {
        for (PDatabase* database : databases) {
            database->releaseAllLinks();
        }
    }

private:
    template <typename T> T* create(PDatabase* database, const std::string& name)
    {
        T* object = nullptr;
        EXPECT_EQ(database->createObject<T>(name.c_str(), object), PE_RESULT_NO_ERROR) << name;
        return object;
    }

    std::vector<PDatabase*> databases;
    std::vector<LinkNode*> nodes[2];
};

Ruviv::PResult resolveOne(LinkNode* node, const BatchLink& link)
{
    return link.nextField
               ? PLinkResolver::resolveLink(node, link.text, Ruviv::PLinkProxy<LinkNode>(&node->next), false)
               : PLinkResolver::resolveLink(node, link.text, Ruviv::PLinkProxy<LinkTexture>(&node->texture),
                                            false);
}

// A batch resolves its links as they resolve one at a time: the same targets, the same failures
// (left pending in their databases' counts) and the same references between the databases, whether
// the batch runs on a loading thread (all of it at once) or on the calling thread.
TEST_F(LinkFixture, ABatchGroupedByTargetDatabaseResolvesAsLinksDoOneAtATime)
{
    BatchOutcome expected;
    {
        TestSupport::PrintCapture capture;
        BatchWorld world(true);
        world.preset();
        std::vector<bool> failed;
        uint32_t failuresA = 0;
        uint32_t failuresB = 0;
        for (const BatchLink& link : kBatchLinks) {
            failed.push_back(resolveOne(world.owner(link), link) != PE_RESULT_NO_ERROR);
            (link.ownerDatabase[0] == 'A' ? failuresA : failuresB) += failed.back() ? 1 : 0;
        }
        expected = world.outcome(failed);
        // A direct resolution leaves nothing pending: the failures are what a batch keeps pending.
        expected.counts[2][3] = failuresA;
        expected.counts[3][3] = failuresB;
        world.release();
    }
    ASSERT_EQ(expected.failed, (std::vector<bool>{false, false, false, false, false, false, true, true, true,
                                                  false, false, false}));
    for (bool loadingThread : {true, false}) {
        SCOPED_TRACE(loadingThread ? "one loading thread" : "the calling thread");
        TestSupport::runWithWatchdog([&] {
            Ruviv::terminate();
            ASSERT_EQ(Ruviv::initialise(), PE_RESULT_NO_ERROR);
            BatchWorld world(false);
            world.preset();
            for (const BatchLink& link : kBatchLinks) {
                LinkNode* node = world.owner(link);
                ASSERT_EQ(link.nextField ? Ruviv::requestLink(node, link.text, node->next)
                                         : Ruviv::requestLink(node, link.text, node->texture),
                          PE_RESULT_NO_ERROR)
                    << link.text;
            }
            world.createOwnTarget();
            TestSupport::PrintCapture capture;
            if (loadingThread) {
                ASSERT_EQ(PLinkResolver::startLoadingThreads(1), PE_RESULT_NO_ERROR);
                while (PLinkResolver::hasPendingWork() || world.unresolvedOfOwners() != 0) {
                    std::this_thread::yield();
                }
                PLinkResolver::stopLoadingThreads();
            } else {
                resolveAll();
            }
            std::vector<bool> failed;
            for (const BatchLink& link : kBatchLinks) {
                LinkNode* node = world.owner(link);
                Ruviv::PString text;
                // Only a failed link is still known to the resolver (tracking is off).
                failed.push_back(
                    (link.nextField
                         ? PLinkResolver::getLinkText(text, Ruviv::PLinkProxy<LinkNode>(&node->next))
                         : PLinkResolver::getLinkText(
                               text, Ruviv::PLinkProxy<LinkTexture>(&node->texture))) == PE_RESULT_NO_ERROR);
            }
            BatchOutcome got = world.outcome(failed);
            EXPECT_EQ(got.targets, expected.targets);
            EXPECT_EQ(got.failed, expected.failed);
            EXPECT_EQ(got.counts, expected.counts);
            world.release();
        });
    }
}

// Collects the keys of the requests a traversal visits, in visiting order.
class KeyCollector final : public Ruviv::PLinkRequestTraversal
{
public:
    bool visit(Ruviv::PLinkRequestBase* request, Ruviv::PLinkRequestSetKind) override
    {
        keys.push_back(request->getKey());
        return true;
    }

    std::vector<uintptr_t> keys;
};

// Requests two loading threads hold in their batches while the target database is still loading
// are in progress: a traversal visits all of them once, in key order across both batches, their
// text is found, and they count as their database's unresolved links; once the load ends they
// resolve.
TEST_F(LinkFixture, RequestsOfSeveralBatchesInProgressAreVisitedInKeyOrderAndFound)
{
    constexpr int kLinks = 40;
    TestSupport::runWithWatchdog([&] {
        PDatabase* targets = makeDatabase("Late");
        PDatabase* owners = makeDatabase("Early");
        owners->setLoaded();
        std::vector<LinkNode*> nodes;
        std::vector<uintptr_t> keys;
        for (int i = 0; i < kLinks; ++i) {
            (void)make<LinkTexture>(targets, nameOf("tex", i).c_str());
            nodes.push_back(make<LinkNode>(owners, nameOf("node", i).c_str()));
            ASSERT_EQ(
                Ruviv::requestLink(nodes.back(), ("Late#" + nameOf("tex", i)).c_str(), nodes.back()->texture),
                PE_RESULT_NO_ERROR);
            keys.push_back(reinterpret_cast<uintptr_t>(&nodes.back()->texture));
        }
        std::sort(keys.begin(), keys.end());
        ASSERT_EQ(PLinkResolver::startLoadingThreads(2), PE_RESULT_NO_ERROR);
        KeyCollector visited;
        while (visited.keys.size() != keys.size()) {
            std::this_thread::yield();
            visited.keys.clear();
            PLinkResolver::traverseLinkRequests(visited, Ruviv::PLinkRequestSetKind::InProgress);
        }
        EXPECT_EQ(visited.keys, keys);
        KeyCollector all;
        PLinkResolver::traverseLinkRequests(all);
        EXPECT_EQ(all.keys, keys);
        EXPECT_EQ(PLinkResolver::countPendingLinksOfDatabase(owners->getId()), static_cast<uint32_t>(kLinks));
        Ruviv::PString text;
        ASSERT_EQ(
            PLinkResolver::getLinkText(text, Ruviv::PLinkProxy<LinkTexture>(&nodes[kLinks - 1]->texture)),
            PE_RESULT_NO_ERROR);
        EXPECT_EQ(std::string(text.getText()), "Late#" + nameOf("tex", kLinks - 1));
        targets->setLoaded();
        while (nodes[0]->completeCalls.load() == 0) {
            std::this_thread::yield();
        }
        PLinkResolver::stopLoadingThreads();
        for (int i = 0; i < kLinks; ++i) {
            EXPECT_EQ(nodes[i]->texture, targets->findObject(nameOf("tex", i).c_str())) << i;
        }
        EXPECT_EQ(PLinkResolver::countPendingLinksOfDatabase(owners->getId()), 0u);
        owners->releaseAllLinks();
    });
}

// Threads of this process whose name (as the system keeps it) is `name`.
uint32_t countThreadsNamed(const std::string& name)
{
    uint32_t count = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) {
            ++count;
        }
    }
    return count;
}

TEST_F(LinkFixture, LoadingThreadsReportFailedLinksAndStopWhenTheEngineEnds)
{
    TestSupport::runWithWatchdog([&] {
        PDatabase* database = makeDatabase("Lonely");
        LinkNode* node = make<LinkNode>(database, "node");
        database->setLoaded();
        ASSERT_EQ(Ruviv::requestLink(node, "Missing#thing", node->texture), PE_RESULT_NO_ERROR);
        TestSupport::PrintCapture capture;
        // More than the eight slots asks for eight.
        ASSERT_EQ(PLinkResolver::startLoadingThreads(12), PE_RESULT_NO_ERROR);
        EXPECT_EQ(PLinkResolver::getLoadingThreadCount(), PLinkResolver::kMaxLoadingThreads);
        // Each thread names itself as it starts, cut to the system's 15 characters.
        while (countThreadsNamed("RuvivEngineLoad") != PLinkResolver::kMaxLoadingThreads) {
            std::this_thread::yield();
        }
        while (capture.text().find("Sub Thread: Failed to resolve link (Last error: Link Missing#thing") ==
               std::string::npos) {
            std::this_thread::yield();
        }
        Ruviv::terminate();
        EXPECT_EQ(PLinkResolver::getLoadingThreadCount(), 0u);
    });
}

} // namespace
} // namespace LinkTest
