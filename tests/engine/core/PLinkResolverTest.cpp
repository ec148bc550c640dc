/*
 * Drives the link resolver from start to end on the test's own thread: a link is asked for by text
 * such as "B#btex", waits as a request if it cannot be set at once, and is written into its field
 * by a work step the test runs itself. Expectations then read the field, the resolver's request
 * sets and the databases' counts. A failed request leaves the pending set but keeps its share of
 * its database's pending count, while countPendingLinksOfDatabase leaves it out. Tests that need
 * records of links turn tracking on before the first link is set, because one untracked link makes
 * the records incomplete for good.
 */
#include "support/LinkTestClasses.h"
#include "support/MemoryStream.h"
#include "support/PrintCapture.h"

#include "base/PString.h"
#include "core/PLinkRequest.h"
#include "core/PLinkResolver.h"
#include "core/PRuviv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace LinkTest {
namespace {

using Ruviv::PDatabase;
using Ruviv::PE_RESULT_NO_ERROR;
using Ruviv::PLinkProxy;
using Ruviv::PLinkRequestBase;
using Ruviv::PLinkRequestSetKind;
using Ruviv::PLinkResolver;
using Ruviv::PObject;
using Ruviv::PResult;

// Counts the requests of one set.
class CountSet final : public Ruviv::PLinkRequestTraversal
{
public:
    bool visit(PLinkRequestBase*, PLinkRequestSetKind) override
    {
        ++count;
        // Returning true lets the traversal go on to the next request, which the expected counts
        // of two and more depend on.
        return true;
    }
    uint32_t count = 0;
};

// Gives the size of one request set by walking it, so a test can tell pending, failed and resolved
// requests apart.
uint32_t countSet(PLinkRequestSetKind kind)
{
    CountSet counter;
    PLinkResolver::traverseLinkRequests(counter, kind);
    return counter.count;
}

// Gives each test three loaded databases. A holds "tex" and "node", B holds "btex" and "object",
// and C holds just "other", so every text in the tests has a known target or a known reason to
// find none.
class PLinkResolverTest : public LinkFixture
{
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        a = makeDatabase("A");
        b = makeDatabase("B");
        c = makeDatabase("C");
        ownTexture = make<LinkTexture>(a, "tex");
        node = make<LinkNode>(a, "node");
        bTexture = make<LinkTexture>(b, "btex");
        // The name matters: text that names a database alone, such as "B", resolves to its object
        // called "object". C gets no such object, so the text "C" resolves to null without
        // failing.
        bDefault = make<LinkTexture>(b, "object");
        make<LinkTexture>(c, "other");
        for (PDatabase* database : {a, b, c}) {
            // Nothing is pending yet, so this already runs the links-complete hooks of the objects
            // made above. Nodes a test adds later start with no calls counted.
            database->setLoaded();
        }
    }

    PDatabase* a = nullptr;
    PDatabase* b = nullptr;
    PDatabase* c = nullptr;
    LinkTexture* ownTexture = nullptr;
    LinkNode* node = nullptr;
    LinkTexture* bTexture = nullptr;
    LinkTexture* bDefault = nullptr;
};

// Names the expected target in place of a pointer, since the table below is built before any
// fixture object exists.
enum class Expect { None, Own, BTex, BDefault };

struct RequestCase
{
    const char* text;
    // Set at once by requestLink (else queued and counted as pending).
    bool immediate;
    // The link after the work step, and whether the request then sits in the failed set.
    Expect resolved;
    bool fails;
};

// Only empty text and an own-database target that exists with the right class are set at once.
// "#node" names an object of the wrong class, so it is queued and then fails like a missing one.
// Database names are compared with case and without their path, so "b#btex" fails while
// "models/level/B#btex" finds B.
const RequestCase kRequestCases[] = {
    {"", true, Expect::None, false},
    {"#tex", true, Expect::Own, false},
    {"#missing", false, Expect::None, true},
    {"#node", false, Expect::None, true},
    {"B#btex", false, Expect::BTex, false},
    {"B#missing", false, Expect::None, true},
    {"B", false, Expect::BDefault, false},
    {"C", false, Expect::None, false},
    {"models/level/B#btex", false, Expect::BTex, false},
    {"content\\B#btex", false, Expect::BTex, false},
    {"Nowhere#btex", false, Expect::None, true},
    {"b#btex", false, Expect::None, true},
};

TEST_F(PLinkResolverTest, RequestsEveryLinkTextFormWithTheTargetPresentOrAbsent)
{
    int index = 0;
    // The loop variable hides the fixture's database C inside this loop. The owners keep their
    // links, so failures add up: "#missing" takes A's pending count from 0 to 1 and leaves it
    // there, then "B#btex" starts at 2, rises to 3 and returns to 2. This is why each case
    // compares with counts read just before it.
    for (const RequestCase& c : kRequestCases) {
        SCOPED_TRACE(testing::Message() << "text='" << c.text << "'");
        std::string name = "owner" + std::to_string(index++);
        LinkNode* owner = make<LinkNode>(a, name.c_str());
        uint32_t pendingBefore = pendingCount(a);
        uint32_t failedBefore = countSet(PLinkRequestSetKind::Failed);
        ASSERT_EQ(Ruviv::requestLink(owner, c.text, owner->texture), PE_RESULT_NO_ERROR);
        EXPECT_EQ(pendingCount(a), pendingBefore + (c.immediate ? 0u : 1u));
        // Earlier failures are not in this number, so it is 0 or 1 in every round, unlike the
        // pending count above.
        EXPECT_EQ(PLinkResolver::countPendingLinksOfDatabase(a->getId()), c.immediate ? 0u : 1u);
        resolveAll();
        LinkTexture* expected = c.resolved == Expect::Own        ? ownTexture
                                : c.resolved == Expect::BTex     ? bTexture
                                : c.resolved == Expect::BDefault ? bDefault
                                                                 : nullptr;
        EXPECT_EQ(owner->texture, expected);
        // A failed link keeps its share of the pending count.
        EXPECT_EQ(pendingCount(a), pendingBefore + (c.fails ? 1u : 0u));
        EXPECT_EQ(countSet(PLinkRequestSetKind::Failed), failedBefore + (c.fails ? 1u : 0u));
        EXPECT_EQ(PLinkResolver::countPendingLinksOfDatabase(a->getId()), 0u);
    }
}

TEST_F(PLinkResolverTest, SetLinkCountsReferencesOnlyBetweenDatabases)
{
    LinkNode* owner = make<LinkNode>(a, "owner");
    LinkTexture* bSecond = make<LinkTexture>(b, "second");
    LinkTexture* cTexture = static_cast<LinkTexture*>(c->findObject("other"));
    // The proxy wraps the address of the field, so each setLink below replaces the target the
    // previous one wrote, and the counts must follow the change.
    PLinkProxy<LinkTexture> proxy(&owner->texture);

    ASSERT_EQ(PLinkResolver::setLink(owner, proxy, ownTexture), PE_RESULT_NO_ERROR);
    // A link within one database adds no dependency, so nothing has to be given back when the next
    // call points the field into B.
    EXPECT_EQ(a->getDependencyCount(), 0u);
    ASSERT_EQ(PLinkResolver::setLink(owner, proxy, bTexture), PE_RESULT_NO_ERROR);
    // The first number counts links that point into B, the second counts the databases A depends
    // on. Two links from A into B would give 2 and 1.
    EXPECT_EQ(b->getDependantReferenceCount(), 1u);
    EXPECT_EQ(a->getDependencyCount(), 1u);
    // Another target in the same database changes no count.
    ASSERT_EQ(PLinkResolver::setLink(owner, proxy, bSecond), PE_RESULT_NO_ERROR);
    EXPECT_EQ(b->getDependantReferenceCount(), 1u);
    ASSERT_EQ(PLinkResolver::setLink(owner, proxy, cTexture), PE_RESULT_NO_ERROR);
    EXPECT_EQ(b->getDependantReferenceCount(), 0u);
    EXPECT_EQ(c->getDependantReferenceCount(), 1u);
    // Removal is refused while a link from another database still points into C, so the pointer
    // stays valid for the checks after the release.
    EXPECT_EQ(Ruviv::PDatabaseRegistry::removeDatabase(c->getId()),
              Ruviv::PE_RESULT_INSUFFICIENT_INFORMATION);
    // Tracking is off here, so the release succeeds without a record. With tracking on, the same
    // release of an unrecorded link returns PE_RESULT_NOT_FOUND.
    ASSERT_EQ(Ruviv::releaseLink(owner, owner->texture), PE_RESULT_NO_ERROR);
    EXPECT_EQ(owner->texture, nullptr);
    EXPECT_EQ(c->getDependantReferenceCount(), 0u);
    EXPECT_EQ(a->getDependencyCount(), 0u);
}

TEST_F(PLinkResolverTest, SetLinkByNameRefusesAnObjectOfAnotherClass)
{
    LinkNode* owner = make<LinkNode>(a, "owner");
    PObject* target = nullptr;
    EXPECT_EQ(
        PLinkResolver::setLinkByName(a, "node", owner, PLinkProxy<LinkTexture>(&owner->texture), target),
        Ruviv::PE_RESULT_WRONG_TYPE);
    EXPECT_EQ(owner->texture, nullptr);
    // The same object fits a field of the base class, which shows that the refusal above came from
    // the field's class and not from the name lookup.
    EXPECT_EQ(PLinkResolver::setLinkByName(a, "node", owner, PLinkProxy<PObject>(&owner->any), target),
              PE_RESULT_NO_ERROR);
    EXPECT_EQ(owner->any, node);
    // Resolving by text reports the same class mismatch with another code than setLinkByName does,
    // so callers cannot test for a single value.
    EXPECT_EQ(PLinkResolver::resolveLink(owner, "#node", PLinkProxy<LinkTexture>(&owner->texture), false),
              Ruviv::PE_RESULT_INVALID_ARGUMENT);
}

TEST_F(PLinkResolverTest, ReleasingAPendingLinkDropsTheRequestAndTheCount)
{
    LinkNode* owner = make<LinkNode>(a, "owner");
    ASSERT_EQ(Ruviv::requestLink(owner, "B#btex", owner->texture), PE_RESULT_NO_ERROR);
    // Requests are keyed by the address of their field, so a second one for the same field is
    // refused, even with equal text, and the count stays at 1.
    EXPECT_EQ(Ruviv::requestLink(owner, "B#btex", owner->texture), Ruviv::PE_RESULT_NAME_ALREADY_EXISTS);
    EXPECT_EQ(pendingCount(a), 1u);
    EXPECT_TRUE(PLinkResolver::hasPendingWork());
    ASSERT_EQ(Ruviv::releaseLink(owner, owner->texture), PE_RESULT_NO_ERROR);
    EXPECT_EQ(pendingCount(a), 0u);
    EXPECT_FALSE(PLinkResolver::hasPendingWork());
    // With false the step returns Idle at once when nothing is queued, where true would wait for
    // work.
    EXPECT_EQ(PLinkResolver::resolvePendingLinks(false), Ruviv::PLinkWork::Idle);
    EXPECT_EQ(owner->texture, nullptr);

    // The work count follows the requests: a waiting step finds the one request left.
    ASSERT_EQ(Ruviv::requestLink(owner, "B#btex", owner->texture), PE_RESULT_NO_ERROR);
    EXPECT_EQ(PLinkResolver::resolvePendingLinks(true), Ruviv::PLinkWork::Resolved);
    EXPECT_EQ(owner->texture, bTexture);
    EXPECT_EQ(pendingCount(a), 0u);
}

TEST_F(PLinkResolverTest, ReleasingAResolvedLinkDropsItsRecord)
{
    PLinkResolver::setLinkTracking(true);
    LinkNode* owner = make<LinkNode>(a, "owner");
    ASSERT_EQ(Ruviv::requestLink(owner, "B#btex", owner->texture), PE_RESULT_NO_ERROR);
    resolveAll();
    ASSERT_EQ(owner->texture, bTexture);
    // With tracking on, a request is kept as a record once it resolves. That record is what lets
    // getLinkText give back the text the link came from.
    EXPECT_EQ(countSet(PLinkRequestSetKind::Resolved), 1u);
    Ruviv::PString text;
    ASSERT_EQ(PLinkResolver::getLinkText(text, PLinkProxy<LinkTexture>(&owner->texture)), PE_RESULT_NO_ERROR);
    EXPECT_STREQ(text.getText(), "B#btex");
    ASSERT_EQ(Ruviv::releaseLink(owner, owner->texture), PE_RESULT_NO_ERROR);
    EXPECT_EQ(owner->texture, nullptr);
    EXPECT_EQ(countSet(PLinkRequestSetKind::Resolved), 0u);
    EXPECT_EQ(b->getDependantReferenceCount(), 0u);
    EXPECT_EQ(PLinkResolver::getLinkText(text, PLinkProxy<LinkTexture>(&owner->texture)),
              Ruviv::PE_RESULT_NOT_FOUND);

    // A link set without a record is cleared all the same, and the release says so.
    ASSERT_EQ(PLinkResolver::setLink(owner, PLinkProxy<LinkTexture>(&owner->texture), bTexture),
              PE_RESULT_NO_ERROR);
    EXPECT_EQ(Ruviv::releaseLink(owner, owner->texture), Ruviv::PE_RESULT_NOT_FOUND);
    EXPECT_EQ(owner->texture, nullptr);
    // The records still count as complete, since tracking was on for the whole test and neither
    // the unrecorded link nor its release clears the flag.
    EXPECT_TRUE(PLinkResolver::isRecordComplete());
}

TEST_F(PLinkResolverTest, RecordsCountRetargetAndReleaseLinksToAnObject)
{
    PLinkResolver::setLinkTracking(true);
    LinkNode* first = make<LinkNode>(a, "first");
    LinkNode* second = make<LinkNode>(a, "second");
    Ruviv::PLinkHandler& handler = Ruviv::getDefaultLinkHandler();
    // These links are set directly, without text or a request, yet the handler call leaves a
    // record for each while tracking is on. The calls that look up links by target need those
    // records.
    ASSERT_EQ(Ruviv::setLink(handler, first, bTexture, first->texture), PE_RESULT_NO_ERROR);
    ASSERT_EQ(Ruviv::setLink(handler, second, bTexture, second->texture), PE_RESULT_NO_ERROR);
    uint32_t count = 0;
    ASSERT_EQ(PLinkResolver::countLinksToObject(count, bTexture), PE_RESULT_NO_ERROR);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(b->getDependantReferenceCount(), 2u);

    ASSERT_EQ(PLinkResolver::retargetLinks(bTexture, ownTexture), PE_RESULT_NO_ERROR);
    EXPECT_EQ(first->texture, ownTexture);
    EXPECT_EQ(second->texture, ownTexture);
    // Both links now stay inside A, where links are not counted, so B's two references are gone
    // and none are added elsewhere.
    EXPECT_EQ(b->getDependantReferenceCount(), 0u);

    ASSERT_EQ(PLinkResolver::releaseLinksToObject(ownTexture), PE_RESULT_NO_ERROR);
    EXPECT_EQ(first->texture, nullptr);
    EXPECT_EQ(second->texture, nullptr);
    // Releasing links to an object that has none is reported as not found, while counting them
    // succeeds with 0.
    EXPECT_EQ(PLinkResolver::releaseLinksToObject(ownTexture), Ruviv::PE_RESULT_NOT_FOUND);
    ASSERT_EQ(PLinkResolver::countLinksToObject(count, ownTexture), PE_RESULT_NO_ERROR);
    EXPECT_EQ(count, 0u);
}

TEST_F(PLinkResolverTest, AnyLinkResolvedWithoutTrackingMakesTheRecordsIncomplete)
{
    LinkNode* owner = make<LinkNode>(a, "owner");
    EXPECT_TRUE(PLinkResolver::isRecordComplete());
    // Even a link that is set at once and never queued clears the flag when tracking is off,
    // because no record of its field is kept.
    ASSERT_EQ(Ruviv::requestLink(owner, "#tex", owner->texture), PE_RESULT_NO_ERROR);
    EXPECT_FALSE(PLinkResolver::isRecordComplete());
    uint32_t count = 5;
    EXPECT_EQ(PLinkResolver::countLinksToObject(count, ownTexture),
              Ruviv::PE_RESULT_INSUFFICIENT_INFORMATION);
    // Retargeting is refused for the same reason as counting: a field without a record would be
    // missed and keep its old target.
    EXPECT_EQ(PLinkResolver::retargetLinks(ownTexture, nullptr), Ruviv::PE_RESULT_INSUFFICIENT_INFORMATION);
    // Tracking turned on later does not make the records complete again.
    PLinkResolver::setLinkTracking(true);
    EXPECT_FALSE(PLinkResolver::isRecordComplete());
}

TEST_F(PLinkResolverTest, MovedLinksTakeTheirRecordsAndPendingRequestsAlong)
{
    PLinkResolver::setLinkTracking(true);
    LinkNode* owner = make<LinkNode>(a, "owner");
    ASSERT_EQ(Ruviv::requestLink(owner, "#tex", owner->texture), PE_RESULT_NO_ERROR);
    LinkTexture* moved = nullptr;
    // The record is keyed by the field's address, so a move has to carry it over to the new
    // address. Copying the pointer by hand would leave the record on the old field.
    ASSERT_EQ(Ruviv::moveLink(owner->texture, moved), PE_RESULT_NO_ERROR);
    EXPECT_EQ(owner->texture, nullptr);
    EXPECT_EQ(moved, ownTexture);
    Ruviv::PString text;
    ASSERT_EQ(PLinkResolver::getLinkText(text, PLinkProxy<LinkTexture>(&moved)), PE_RESULT_NO_ERROR);
    EXPECT_STREQ(text.getText(), "#tex");
    // The link goes back into the node because the record must not outlive the local variable
    // whose address it holds. The release of newField at the end serves the same purpose.
    ASSERT_EQ(Ruviv::moveLink(moved, owner->texture), PE_RESULT_NO_ERROR);

    // A pending request follows its field, so the work step writes into the new one.
    LinkTexture* pendingField = nullptr;
    ASSERT_EQ(Ruviv::requestLink(owner, "B#btex", pendingField), PE_RESULT_NO_ERROR);
    LinkTexture* newField = nullptr;
    ASSERT_EQ(Ruviv::moveLink(pendingField, newField), PE_RESULT_NO_ERROR);
    resolveAll();
    EXPECT_EQ(pendingField, nullptr);
    EXPECT_EQ(newField, bTexture);
    EXPECT_EQ(Ruviv::releaseLink(owner, newField), PE_RESULT_NO_ERROR);
}

TEST_F(PLinkResolverTest, FailedLinksRetryAndLinksToANewDatabaseResolve)
{
    LinkNode* owner = make<LinkNode>(a, "owner");
    LinkNode* other = make<LinkNode>(a, "other");
    ASSERT_EQ(Ruviv::requestLink(owner, "B#late", owner->texture), PE_RESULT_NO_ERROR);
    ASSERT_EQ(Ruviv::requestLink(other, "Late#x", other->texture), PE_RESULT_NO_ERROR);
    resolveAll();
    EXPECT_EQ(countSet(PLinkRequestSetKind::Failed), 2u);
    EXPECT_EQ(pendingCount(a), 2u);

    LinkTexture* late = make<LinkTexture>(b, "late");
    PLinkResolver::retryFailedLinks();
    // Retrying moves both requests back to the pending set. The pending count stays at 2, since
    // the failed links never gave up their share and must not be counted twice.
    EXPECT_EQ(countSet(PLinkRequestSetKind::Pending), 2u);
    EXPECT_EQ(pendingCount(a), 2u);
    resolveAll();
    EXPECT_EQ(owner->texture, late);
    // "B#late" now finds its object and gives back its share, while "Late#x" fails again and keeps
    // the remaining 1.
    EXPECT_EQ(pendingCount(a), 1u);

    // A database that appears later resolves the links that name it, failed ones included.
    PDatabase* lateDatabase = makeDatabase("Late");
    LinkTexture* x = make<LinkTexture>(lateDatabase, "x");
    lateDatabase->setLoaded();
    ASSERT_EQ(PLinkResolver::resolveLinksToDatabase(lateDatabase), PE_RESULT_NO_ERROR);
    EXPECT_EQ(other->texture, x);
    EXPECT_EQ(pendingCount(a), 0u);
    EXPECT_EQ(countSet(PLinkRequestSetKind::Failed), 0u);
}

TEST_F(PLinkResolverTest, PendingLinksOfOneDatabaseResolveOnTheCallingThread)
{
    LinkNode* inA = make<LinkNode>(a, "inA");
    LinkNode* inC = make<LinkNode>(c, "inC");
    ASSERT_EQ(Ruviv::requestLink(inA, "B#btex", inA->texture), PE_RESULT_NO_ERROR);
    ASSERT_EQ(Ruviv::requestLink(inA, "B#nothing", inA->any), PE_RESULT_NO_ERROR);
    ASSERT_EQ(Ruviv::requestLink(inC, "B#btex", inC->texture), PE_RESULT_NO_ERROR);
    // One failure decides the result for the whole database, although the other link of A resolves
    // in the same call. The request owned by C is left alone, even though it names the same
    // target.
    EXPECT_EQ(PLinkResolver::resolvePendingLinksOfDatabase(a->getId()), Ruviv::PLinkWork::Failed);
    EXPECT_EQ(inA->texture, bTexture);
    EXPECT_EQ(inC->texture, nullptr);
    EXPECT_EQ(pendingCount(a), 1u);
    EXPECT_EQ(PLinkResolver::countPendingLinksOfDatabase(c->getId()), 1u);
    EXPECT_EQ(PLinkResolver::resolvePendingLinksOfDatabase(c->getId()), Ruviv::PLinkWork::Resolved);
    EXPECT_EQ(inC->texture, bTexture);
}

TEST_F(PLinkResolverTest, ADatabaseIsToldWhenItsLastLinkResolvesAndAfterItsDependencies)
{
    LinkNode* owner = make<LinkNode>(c, "owner");
    ASSERT_EQ(Ruviv::requestLink(owner, "B#btex", owner->texture), PE_RESULT_NO_ERROR);
    ASSERT_EQ(Ruviv::requestLink(owner, "A#tex", owner->any), PE_RESULT_NO_ERROR);
    ASSERT_EQ(PLinkResolver::notifyLinksComplete(c), PE_RESULT_NO_ERROR);
    // Two requests are still open, so notifyLinksComplete succeeds but runs no hook. Each of the
    // two steps below resolves one request, and the hook runs only after the second.
    EXPECT_EQ(owner->completeCalls.load(), 0);
    EXPECT_FALSE(PLinkResolver::isDatabaseLinkComplete(c));
    EXPECT_EQ(PLinkResolver::resolvePendingLinks(false), Ruviv::PLinkWork::Resolved);
    EXPECT_EQ(owner->completeCalls.load(), 0);
    EXPECT_EQ(PLinkResolver::resolvePendingLinks(false), Ruviv::PLinkWork::Resolved);
    EXPECT_TRUE(PLinkResolver::isDatabaseLinkComplete(c));
    EXPECT_TRUE(PLinkResolver::dependsOn(c, a->getId()));
    EXPECT_FALSE(PLinkResolver::dependsOn(a, c->getId()));
    // A and B never had a pending link, yet they are told first, each once.
    EXPECT_EQ(owner->completeCalls.load(), 1);
    // These single calls date from SetUp, where A and B were marked loaded with nothing pending.
    // Completing C must not run their hooks again.
    EXPECT_EQ(ownTexture->completeCalls.load(), 1);
    EXPECT_EQ(bTexture->completeCalls.load(), 1);
    std::vector<uint32_t> log = HookLog::get();
    // The log must hold an entry before back() is read, as back() on an empty vector is undefined.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), c->getId());
    ASSERT_EQ(PLinkResolver::notifyLinksComplete(c), PE_RESULT_NO_ERROR);
    EXPECT_EQ(owner->completeCalls.load(), 1);

    // New links make it wait again; it is told anew once they resolve.
    LinkNode* later = make<LinkNode>(c, "later");
    ASSERT_EQ(Ruviv::requestLink(later, "B#object", later->texture), PE_RESULT_NO_ERROR);
    resolveAll();
    // A new round runs the hooks of every object in C, so the older node reaches 2 while the new
    // one has 1. B gained no links of its own and stays at 1.
    EXPECT_EQ(owner->completeCalls.load(), 2);
    EXPECT_EQ(later->completeCalls.load(), 1);
    EXPECT_EQ(bTexture->completeCalls.load(), 1);
}

TEST_F(PLinkResolverTest, ADatabaseStillLoadingIsNotComplete)
{
    PDatabase* loading = makeDatabase("Loading");
    LinkNode* owner = make<LinkNode>(loading, "owner");
    // No link is pending here, so the loading state alone keeps the database from being complete.
    EXPECT_FALSE(PLinkResolver::isDatabaseLinkComplete(loading));
    ASSERT_EQ(PLinkResolver::notifyLinksComplete(loading), PE_RESULT_NO_ERROR);
    EXPECT_EQ(owner->completeCalls.load(), 0);
    loading->setLoaded();
    // setLoaded has already run the hooks, so this call must not add a second run.
    ASSERT_EQ(PLinkResolver::notifyLinksComplete(loading), PE_RESULT_NO_ERROR);
    EXPECT_EQ(owner->completeCalls.load(), 1);
}

// Every way a database is filled ends in one run of its links-complete hooks once it is marked
// loaded with nothing pending: built in code, read by loadFromStream, or loaded by loadDatabase.
TEST_F(PLinkResolverTest, EveryFilledDatabaseIsToldOnceWhenItsLinksComplete)
{
    PDatabase* source = makeDatabase("Source");
    make<LinkNode>(source, "saved");
    make<LinkTexture>(source, "tex");
    TestSupport::MemoryStream file(std::vector<uint8_t>{});
    ASSERT_EQ(source->saveToStream(&file, true), PE_RESULT_NO_ERROR);
    ASSERT_TRUE(file.close());

    PDatabase* built = makeDatabase("Built");
    LinkNode* inCode = make<LinkNode>(built, "inCode");
    EXPECT_EQ(inCode->completeCalls.load(), 0);
    built->setLoaded();
    EXPECT_EQ(inCode->completeCalls.load(), 1);

    PDatabase* read = makeDatabase("Read");
    TestSupport::MemoryStream readStream(file.written);
    // The caller holds the exclusive lock around loadFromStream and gives it up before the lookup
    // and setLoaded that follow.
    read->getLock().lockExclusive();
    ASSERT_EQ(read->loadFromStream(&readStream), PE_RESULT_NO_ERROR);
    read->getLock().unlockExclusive();
    auto* readNode = static_cast<LinkNode*>(read->findObject("saved"));
    ASSERT_NE(readNode, nullptr);
    EXPECT_EQ(readNode->completeCalls.load(), 0) << "told before it counts as loaded";
    read->setLoaded();
    EXPECT_EQ(readNode->completeCalls.load(), 1);

    TestSupport::MemoryStream loadStream(file.written);
    // loadDatabase returns 0 on failure. On success it has marked the database loaded itself, so
    // the hook has run without a setLoaded call here.
    const uint32_t loadedId = PDatabase::loadDatabase("Loaded", "memory:", &loadStream);
    ASSERT_NE(loadedId, 0u);
    auto* loadedNode =
        static_cast<LinkNode*>(Ruviv::PDatabaseRegistry::getDatabase(loadedId)->findObject("saved"));
    ASSERT_NE(loadedNode, nullptr);
    EXPECT_EQ(loadedNode->completeCalls.load(), 1);

    // Marking a told database loaded again tells nobody.
    built->setLoaded();
    read->setLoaded();
    EXPECT_EQ(inCode->completeCalls.load(), 1);
    EXPECT_EQ(readNode->completeCalls.load(), 1);
}

TEST_F(PLinkResolverTest, ADatabaseMarkedLoadedWithLinksPendingIsToldWhenTheyResolve)
{
    PDatabase* waiting = makeDatabase("Waiting");
    LinkNode* owner = make<LinkNode>(waiting, "owner");
    ASSERT_EQ(Ruviv::requestLink(owner, "B#btex", owner->texture), PE_RESULT_NO_ERROR);
    waiting->setLoaded();
    EXPECT_EQ(owner->completeCalls.load(), 0);
    resolveAll();
    EXPECT_EQ(owner->texture, bTexture);
    EXPECT_EQ(owner->completeCalls.load(), 1);
}

// Resolving link text without tracking leaves the records incomplete also when it sets no target:
// empty text, and a database without the default object. The flag is whole again only after the
// engine starts anew, so each text has a test of its own.
void expectIncompleteAfterResolvingToNothing(LinkNode* owner, LinkTexture* target, const char* text)
{
    ASSERT_TRUE(PLinkResolver::isRecordComplete());
    // The field starts with a target so that the null check below proves resolveLink cleared it.
    // Writing it directly is fine for the counts, as the target lies in the owner's own database.
    owner->texture = target;
    EXPECT_EQ(PLinkResolver::resolveLink(owner, text, PLinkProxy<LinkTexture>(&owner->texture), true),
              PE_RESULT_NO_ERROR);
    EXPECT_EQ(owner->texture, nullptr);
    EXPECT_FALSE(PLinkResolver::isRecordComplete());
}

TEST_F(PLinkResolverTest, ResolvingEmptyTextWithoutTrackingMakesTheRecordsIncomplete)
{
    expectIncompleteAfterResolvingToNothing(make<LinkNode>(a, "owner"), ownTexture, "");
}

TEST_F(PLinkResolverTest, ResolvingToANullTargetWithoutTrackingMakesTheRecordsIncomplete)
{
    expectIncompleteAfterResolvingToNothing(make<LinkNode>(a, "owner"), ownTexture, "C");
}

TEST_F(PLinkResolverTest, RemovingADatabaseFreesItsPendingAndFailedLinks)
{
    PDatabase* doomed = makeDatabase("Doomed");
    LinkNode* waiting = make<LinkNode>(doomed, "waiting");
    LinkNode* failing = make<LinkNode>(doomed, "failing");
    ASSERT_EQ(Ruviv::requestLink(failing, "B#nothing", failing->texture), PE_RESULT_NO_ERROR);
    // This step runs before the second request is made, so that one link sits in the failed set
    // and the other is still pending when the database is removed.
    resolveAll();
    ASSERT_EQ(Ruviv::requestLink(waiting, "B#btex", waiting->texture), PE_RESULT_NO_ERROR);
    EXPECT_EQ(countSet(PLinkRequestSetKind::Failed), 1u);
    EXPECT_TRUE(PLinkResolver::hasPendingWork());
    // Links the database itself owns do not block its removal, unlike links from other databases
    // that point into it. Its requests go with it, and so does their share of the waiting work.
    ASSERT_EQ(Ruviv::PDatabaseRegistry::removeDatabase(doomed->getId()), PE_RESULT_NO_ERROR);
    EXPECT_FALSE(PLinkResolver::hasPendingWork());
    EXPECT_EQ(countSet(PLinkRequestSetKind::Failed), 0u);
    EXPECT_EQ(PLinkResolver::resolvePendingLinks(false), Ruviv::PLinkWork::Idle);
    EXPECT_EQ(b->getDependantReferenceCount(), 0u);
}

TEST_F(PLinkResolverTest, TerminateReportsLinksAndDatabasesTheApplicationKept)
{
    PLinkResolver::setLinkTracking(true);
    LinkNode* owner = make<LinkNode>(a, "owner");
    ASSERT_EQ(Ruviv::requestLink(owner, "Nowhere#thing", owner->texture), PE_RESULT_NO_ERROR);
    resolveAll();
    // A field the application never releases: B's object holds A, so A cannot be unloaded and
    // its failed link stays too.
    PObject* heldByApplication = nullptr;
    // The field belongs to no object, so bTexture is passed as the owner and the reference counts
    // as one from B to A. That is the dependant the report has to list.
    ASSERT_EQ(PLinkResolver::setTrackedLink(PLinkProxy<PObject>(&heldByApplication), bTexture, ownTexture),
              PE_RESULT_NO_ERROR);
    // The expected line is put together before terminate, while B still exists and can be asked
    // for its id.
    std::string dependant = "\tDependant: " + std::to_string(b->getId()) + " (1 references)\n";
    TestSupport::PrintCapture capture;
    Ruviv::terminate();
    std::string text = capture.text();
    EXPECT_NE(text.find("PLinkResolver::terminate: Link to Nowhere#thing not resolved by application\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("PLinkResolver::terminate: Link resolved but not released\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("PLinkResolver::terminate: Database A ("), std::string::npos) << text;
    EXPECT_NE(text.find(dependant), std::string::npos) << text;
}

} // namespace
} // namespace LinkTest
