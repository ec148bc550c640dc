/*
 * Tests the database registry through its static functions: look-up by name or path, ids, removal
 * and unloading, walks along links, locks and holds, unique names and object traversal. Many tests
 * build a small graph with link(), which records both ends as the link resolver would, and then
 * read the effect from lock words, look-ups or collected names. The fixture remembers those links
 * so that it can undo them at the end. Tests with a second thread run under a watchdog and order
 * their steps with atomic flags.
 */
#include "core/PDatabaseRegistry.h"

#include "base/PHashName.h"

#include "core/PDatabase.h"
#include "core/PDatabaseTraversal.h"
#include "core/PObject.h"
#include "support/EngineTestClasses.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Ruviv::PDatabase;
using Ruviv::PDatabaseRegistry;

class PDatabaseRegistryTest : public EngineTest::EngineFixture
{
protected:
    // Links left at the end are released, as the link resolver would, before the engine stops.
    void TearDown() override
    {
        // The two ends are looked up separately, because a test may have removed one of them. In
        // the unloading test b is gone by now, so only the dependant entry in a is released.
        for (const auto& [fromId, toId] : links) {
            if (PDatabase* from = PDatabaseRegistry::getDatabase(fromId)) {
                EXPECT_EQ(from->removeDependency(toId), Ruviv::PE_RESULT_NO_ERROR);
            }
            if (PDatabase* to = PDatabaseRegistry::getDatabase(toId)) {
                EXPECT_EQ(to->removeDependant(fromId), Ruviv::PE_RESULT_NO_ERROR);
            }
        }
        EngineFixture::TearDown();
    }

    // `from` links into `to`, as the link resolver records a link between their objects.
    void link(PDatabase* from, PDatabase* to)
    {
        // Both directions are needed: walks over dependencies and holds start from `from`, while
        // walks over dependants start from `to`. A pair linked twice is listed twice and so
        // released twice in TearDown().
        ASSERT_EQ(from->addDependency(to->getId()), Ruviv::PE_RESULT_NO_ERROR);
        ASSERT_EQ(to->addDependant(from->getId()), Ruviv::PE_RESULT_NO_ERROR);
        links.emplace_back(from->getId(), to->getId());
    }
    void unlink(PDatabase* from, PDatabase* to)
    {
        ASSERT_EQ(from->removeDependency(to->getId()), Ruviv::PE_RESULT_NO_ERROR);
        ASSERT_EQ(to->removeDependant(from->getId()), Ruviv::PE_RESULT_NO_ERROR);
        // Removes one entry only, so a pair linked twice keeps its other link. The pair must have
        // come from link(), as erase() needs an entry that was found.
        links.erase(std::find(links.begin(), links.end(), std::make_pair(from->getId(), to->getId())));
    }

    // Pairs of (from id, to id). Ids are kept instead of pointers because a database may be
    // deleted before TearDown() runs.
    std::vector<std::pair<uint32_t, uint32_t>> links;
    // Walks from `start` along its dependants or dependencies and returns the names met. The set
    // forgets the order of the visits, so the name visited first is handed out through `first`
    // when the caller asks for it.
    static std::set<std::string> namesReached(PDatabase* start, bool dependants, std::string* first = nullptr)
    {
        struct Walk
        {
            std::set<std::string> names;
            std::string first;
        } walk;
        // The lambda captures nothing and reaches its results through the context pointer, which
        // the registry passes on to it.
        auto record = [](PDatabase* database, void* context) {
            Walk& w = *static_cast<Walk*>(context);
            if (w.names.empty()) {
                w.first = database->getName();
            }
            w.names.insert(database->getName());
            return true;
        };
        Ruviv::PResult result = dependants
                                    ? PDatabaseRegistry::forEachDependant(start, record, &walk, false)
                                    : PDatabaseRegistry::forEachDependency(start, record, &walk, false);
        EXPECT_EQ(result, Ruviv::PE_RESULT_NO_ERROR);
        if (first != nullptr) {
            *first = walk.first;
        }
        return walk.names;
    }
};

TEST_F(PDatabaseRegistryTest, FindsADatabaseByTheLastComponentOfAPath)
{
    PDatabase* level = makeDatabase("level.rdb");
    makeDatabase("other.rdb");
    struct Case
    {
        const char* text;
        Ruviv::PResult result;
    };
    // The name runs from the last slash or backslash to the '#', so "a\b/level.rdb#x/y" gives
    // "level.rdb" and the slash after the '#' does not count. Case matters, and the whole name
    // must match. "level.rdb/" and "#level.rdb" leave an empty name, which is not found.
    const Case cases[] = {
        {"level.rdb", Ruviv::PE_RESULT_NO_ERROR},
        {"content/models/level.rdb", Ruviv::PE_RESULT_NO_ERROR},
        {"content\\models\\level.rdb#tree", Ruviv::PE_RESULT_NO_ERROR},
        {"a\\b/level.rdb#x/y", Ruviv::PE_RESULT_NO_ERROR},
        {"Level.rdb", Ruviv::PE_RESULT_NOT_FOUND},
        {"content/LEVEL.RDB", Ruviv::PE_RESULT_NOT_FOUND},
        {"level.rd", Ruviv::PE_RESULT_NOT_FOUND},
        {"content/level.rdbx", Ruviv::PE_RESULT_NOT_FOUND},
        {"level.rdb/", Ruviv::PE_RESULT_NOT_FOUND},
        {"#level.rdb", Ruviv::PE_RESULT_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at a non-zero value so that a failed search is seen to set the id to 0.
        uint32_t id = 99;
        EXPECT_EQ(PDatabaseRegistry::findDatabase(id, c.text), c.result);
        EXPECT_EQ(id, c.result == Ruviv::PE_RESULT_NO_ERROR ? level->getId() : 0u);
    }
    uint32_t id = 99;
    EXPECT_EQ(PDatabaseRegistry::findDatabase(id, nullptr), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(id, 0u);
}

TEST(PDatabaseRegistryNames, SplitsLinkTextIntoTheDatabaseName)
{
    struct Case
    {
        const char* text;
        size_t start;
        size_t end;
    };
    // Start and end form a half-open range: "a\b/c" gives 4 to 5, the single letter c. In
    // "name#o/b" the '#' ends the name first, so the later slash does not move the start. Equal
    // values, as for "dir/", mean an empty name.
    const Case cases[] = {
        {"name", 0, 4},     {"dir/name", 4, 8}, {"a\\b/c", 4, 5}, {"dir/name#obj", 4, 8},
        {"name#o/b", 0, 4}, {"#obj", 0, 0},     {"dir/", 4, 4},   {"", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        size_t start = 99;
        size_t end = 99;
        PDatabaseRegistry::splitDatabaseName(c.text, start, end);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
    }
}

TEST_F(PDatabaseRegistryTest, GivesTheNextIdAndCountsDatabases)
{
    // Databases may be registered before the test makes its own, so the count is compared with
    // this one and not with a fixed number.
    uint32_t before = PDatabaseRegistry::getCount();
    PDatabase* a = makeDatabase("a");
    PDatabase* b = makeDatabase("b");
    PDatabase* c = makeDatabase("c");
    EXPECT_EQ(PDatabaseRegistry::getCount(), before + 3);
    EXPECT_EQ(PDatabaseRegistry::getNextDatabaseId(a->getId()), b->getId());
    ASSERT_EQ(PDatabaseRegistry::removeDatabase(b->getId()), Ruviv::PE_RESULT_NO_ERROR);
    // With b removed, the next id after a is that of c, so callers must not step through ids by
    // adding one. After the last database the result is 0, which ends such a loop.
    EXPECT_EQ(PDatabaseRegistry::getNextDatabaseId(a->getId()), c->getId());
    EXPECT_EQ(PDatabaseRegistry::getNextDatabaseId(c->getId()), 0u);
    EXPECT_EQ(PDatabaseRegistry::getDatabase(c->getId()), c);
    EXPECT_EQ(PDatabaseRegistry::removeDatabase(c->getId() + 100), Ruviv::PE_RESULT_NOT_FOUND);
}

TEST_F(PDatabaseRegistryTest, KeepsADatabaseThatIsLinkedIntoOrHeld)
{
    PDatabase* a = makeDatabase("a");
    PDatabase* b = makeDatabase("b");
    link(a, b);
    EXPECT_EQ(PDatabaseRegistry::removeDatabase(b->getId()), Ruviv::PE_RESULT_INSUFFICIENT_INFORMATION);
    EXPECT_TRUE(b->isHeldByApplication()) << "a refused removal restores the pin";
    unlink(a, b);
    {
        // The false means that the hold does not wait for the database to be loaded; with true it
        // would wait for a setLoaded() call that this test does not make.
        Ruviv::PDatabaseSharedLock hold(b->getId(), false);
        ASSERT_EQ(hold.getDatabase(), b);
        EXPECT_EQ(PDatabaseRegistry::removeDatabase(b->getId()), Ruviv::PE_RESULT_INSUFFICIENT_INFORMATION)
            << "a held database is not deleted under its holder";
    }
    {
        // The removal runs on the thread that owns the exclusive lock, which that thread could
        // take again, so waiting for the lock is not enough to protect b: the removal has to be
        // refused.
        Ruviv::PDatabaseLock lock(b->getId(), false);
        ASSERT_EQ(lock.getDatabase(), b);
        EXPECT_EQ(PDatabaseRegistry::removeDatabase(b->getId()), Ruviv::PE_RESULT_INSUFFICIENT_INFORMATION);
    }
    // The id is copied first, since b must not be used once the removal has succeeded.
    uint32_t bId = b->getId();
    EXPECT_EQ(PDatabaseRegistry::removeDatabase(bId), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(PDatabaseRegistry::getDatabase(bId), nullptr);
}

TEST_F(PDatabaseRegistryTest, UnloadsOneUnpinnedUnreferencedDatabaseAtATime)
{
    PDatabase* a = makeDatabase("a");
    PDatabase* b = makeDatabase("b");
    PDatabase* c = makeDatabase("c");
    uint32_t internalId = PDatabase::getInternalDatabase();
    ASSERT_NE(internalId, 0u);
    // The internal database loses its pin too, so the next check shows that something other than
    // the pin keeps it from being unloaded.
    PDatabaseRegistry::getDatabase(internalId)->setHeldByApplication(false);
    EXPECT_FALSE(PDatabaseRegistry::unloadOneDatabase())
        << "new databases are pinned; the internal one stays";
    // Both a and b are unpinned below, but b links into a, so b is the only one that may go and a
    // single call must pick it. Their ids are saved because the pointer to b is no longer valid
    // afterwards.
    link(b, a);
    a->setHeldByApplication(false);
    b->setHeldByApplication(false);
    uint32_t aId = a->getId();
    uint32_t bId = b->getId();
    EXPECT_TRUE(PDatabaseRegistry::unloadOneDatabase());
    EXPECT_NE(PDatabaseRegistry::getDatabase(aId), nullptr) << "b links into a, so a stays";
    EXPECT_EQ(PDatabaseRegistry::getDatabase(bId), nullptr);
    EXPECT_TRUE(c->isHeldByApplication());
    // Unpinning only clears the flag and unloads nothing, so c can still be read through its
    // pointer on the next line.
    PDatabaseRegistry::unpinAllDatabases();
    EXPECT_FALSE(c->isHeldByApplication());
    EXPECT_NE(PDatabaseRegistry::getDatabase(internalId), nullptr);
}

TEST_F(PDatabaseRegistryTest, WalksDependenciesAndDependantsOnceEach)
{
    PDatabase* a = makeDatabase("a");
    PDatabase* b = makeDatabase("b");
    PDatabase* c = makeDatabase("c");
    PDatabase* d = makeDatabase("d");
    makeDatabase("lone");
    // The links form a ring a, b, c, a, with a side link from a to d and a second link from a to
    // b. A walk that did not remember where it had been would never leave the ring.
    link(a, b);
    link(b, c);
    link(c, a);
    link(a, d);
    link(a, b);
    std::string first;
    EXPECT_EQ(namesReached(a, false, &first), (std::set<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(first, "a");
    EXPECT_EQ(namesReached(d, false, &first), std::set<std::string>{"d"});
    // Against the links, d leads to a, a to c and c to b. From b the same walk misses d, because d
    // links into nothing.
    EXPECT_EQ(namesReached(d, true, &first), (std::set<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(first, "d");
    EXPECT_EQ(namesReached(b, true, &first), (std::set<std::string>{"a", "b", "c"}));

    int calls = 0;
    auto stopAtOnce = [](PDatabase*, void* context) {
        ++*static_cast<int*>(context);
        return false;
    };
    // A visit that returns false ends the walk at once, and that still counts as success. One call
    // shows that the other three databases were not visited.
    EXPECT_EQ(PDatabaseRegistry::forEachDependency(a, stopAtOnce, &calls, false), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(calls, 1);
    // The suffix makes the argument an id; a plain 0 could also be read as a null database
    // pointer. Id 0 is an invalid argument and an unused id is not found, and neither reaches the
    // callback, so the count stays at 1.
    EXPECT_EQ(PDatabaseRegistry::forEachDependency(0u, stopAtOnce, &calls, false),
              Ruviv::PE_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(PDatabaseRegistry::forEachDependant(d->getId() + 100, stopAtOnce, &calls, false),
              Ruviv::PE_RESULT_NOT_FOUND);
    EXPECT_EQ(calls, 1);
}

TEST_F(PDatabaseRegistryTest, AHoldPutsItsBitOnEveryDatabaseItDependsOn)
{
    PDatabase* a = makeDatabase("a");
    PDatabase* b = makeDatabase("b");
    PDatabase* c = makeDatabase("c");
    PDatabase* other = makeDatabase("other");
    link(a, b);
    link(b, c);
    uint32_t bit = 0;
    {
        Ruviv::PDatabaseSharedLock hold(a->getId(), false);
        ASSERT_EQ(hold.getDatabase(), a);
        bit = hold.getBit();
        ASSERT_NE(bit, 0u);
        // The chain runs from a through b to c, and the hold on a marks the whole chain with one
        // and the same bit. Nothing links to `other` yet, so it stays free.
        EXPECT_EQ(a->getLock().getReaderBits(), bit);
        EXPECT_EQ(b->getLock().getReaderBits(), bit);
        EXPECT_EQ(c->getLock().getReaderBits(), bit);
        EXPECT_EQ(other->getLock().getReaderBits(), 0u);
        // A dependency gained during the hold is read by it too; one lost is not.
        link(a, other);
        EXPECT_EQ(other->getLock().getReaderBits(), bit);
        // The only link to c goes, so c loses the bit while the hold lives on; b keeps its own
        // because a still links to it.
        unlink(b, c);
        EXPECT_EQ(c->getLock().getReaderBits(), 0u);
        EXPECT_EQ(b->getLock().getReaderBits(), bit);
    }
    // Ending the hold must clear the databases that depend on a now, including `other`, which was
    // linked after the hold began. A bit left behind would block later writers.
    for (PDatabase* database : {a, b, c, other}) {
        SCOPED_TRACE(database->getName());
        EXPECT_EQ(database->getLock().getWord(), 0u);
    }
    Ruviv::PDatabaseSharedLock missing(other->getId() + 100, false);
    EXPECT_EQ(missing.getDatabase(), nullptr);
    EXPECT_EQ(missing.getBit(), 0u);
}

TEST_F(PDatabaseRegistryTest, ASharedHoldBlocksAnExclusiveLockOnADependencyUntilReleased)
{
    PDatabase* a = makeDatabase("a");
    PDatabase* b = makeDatabase("b");
    link(a, b);
    TestSupport::runWithWatchdog([&] {
        // Kept in a unique_ptr so that the hold can be ended in the middle of the test with
        // reset().
        auto hold = std::make_unique<Ruviv::PDatabaseSharedLock>(a->getId(), false);
        std::atomic<bool> trying{false};
        std::atomic<bool> released{false};
        std::atomic<bool> lockedWhileHeld{false};
        std::thread locker([&] {
            trying = true;
            Ruviv::PDatabaseLock lock(b->getId(), false);
            EXPECT_EQ(lock.getDatabase(), b);
            // If the lock were granted during the hold, `released` would still be false here and
            // the flag would become true.
            lockedWhileHeld = !released.load();
        });
        // Waits until the other thread is running; the yield after it gives that thread time to
        // reach the lock and block there.
        while (!trying.load()) {
            std::this_thread::yield();
        }
        TestSupport::yieldFor();
        // Must be set before the hold ends. The other way round, the locker could get in after
        // reset(), still read false and fail the test without cause.
        released = true;
        hold.reset();
        locker.join();
        EXPECT_FALSE(lockedWhileHeld.load());
    });
}

TEST_F(PDatabaseRegistryTest, ReleasingTheLinkLetsTheDependencyBeLockedDuringTheHold)
{
    PDatabase* a = makeDatabase("a");
    PDatabase* b = makeDatabase("b");
    link(a, b);
    TestSupport::runWithWatchdog([&] {
        Ruviv::PDatabaseSharedLock hold(a->getId(), false);
        EXPECT_NE(b->getLock().getReaderBits(), 0u);
        std::atomic<bool> trying{false};
        std::atomic<bool> locked{false};
        std::thread locker([&] {
            trying = true;
            Ruviv::PDatabaseLock lock(b->getId(), false);
            locked = lock.getDatabase() == b;
        });
        while (!trying.load()) {
            std::this_thread::yield();
        }
        // Taking the link away clears the hold's bit on b and must also wake the waiting locker.
        // The hold on a is still alive at join(), so without the wake-up the test would hang until
        // the watchdog acts.
        unlink(a, b);
        locker.join();
        EXPECT_TRUE(locked.load());
        EXPECT_EQ(a->getLock().getReaderBits(), hold.getBit()) << "the held database keeps its bit";
    });
}

TEST_F(PDatabaseRegistryTest, LockingWaitsForTheLoadWhenAsked)
{
    PDatabase* a = makeDatabase("a");
    TestSupport::runWithWatchdog([&] {
        std::atomic<bool> trying{false};
        std::atomic<bool> sawLoaded{false};
        std::thread locker([&] {
            trying = true;
            Ruviv::PDatabaseLock lock(a->getId(), true);
            sawLoaded = lock.getDatabase() != nullptr && lock.getDatabase()->isLoaded();
        });
        while (!trying.load()) {
            std::this_thread::yield();
        }
        // The locker asked to wait for loading, so its lock is granted only after this call, and
        // it then has to see the database as loaded.
        a->setLoaded();
        locker.join();
        EXPECT_TRUE(sawLoaded.load());
    });
    // The database is loaded now, so asking to wait no longer blocks. The second lock on the same
    // thread shows that the lock is recursive, and an unknown id gives no database instead of
    // waiting for one.
    Ruviv::PDatabaseLock again(a->getId(), true);
    Ruviv::PDatabaseLock recursive(a->getId(), true);
    EXPECT_EQ(recursive.getDatabase(), a);
    Ruviv::PDatabaseLock missing(a->getId() + 100, true);
    EXPECT_EQ(missing.getDatabase(), nullptr);
}

TEST_F(PDatabaseRegistryTest, MakesUniqueDatabaseNamesWithTheCounter)
{
    makeDatabase("level");
    makeDatabase("level5");
    char buffer[16];
    // With "level" and "level5" both taken, a search with the counter at 5 has to arrive at
    // "level6".
    PDatabaseRegistry::setUniqueDatabaseNameCounter(5);
    EXPECT_EQ(PDatabaseRegistry::makeUniqueDatabaseName(buffer, "level", sizeof(buffer), 10),
              Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_STREQ(buffer, "level6");
    EXPECT_EQ(PDatabaseRegistry::getUniqueDatabaseNameCounter(), 6u) << "the counter keeps the value used";
    EXPECT_EQ(PDatabaseRegistry::makeUniqueDatabaseName(buffer, "fresh", sizeof(buffer), 10),
              Ruviv::PE_RESULT_NO_ERROR);
    // A name that is still free is returned as it is, without a number.
    EXPECT_STREQ(buffer, "fresh");
    makeDatabase("level6");
    makeDatabase("level7");
    // By now "level", "level6" and "level7" are taken, so with a limit of 2 the search gives up
    // before it meets a free name.
    EXPECT_EQ(PDatabaseRegistry::makeUniqueDatabaseName(buffer, "level", sizeof(buffer), 2),
              Ruviv::PE_RESULT_RESOURCE_UNAVAILABLE);
    // Six bytes hold "level" and its terminator, 5 + 1, but not one digit more.
    EXPECT_EQ(PDatabaseRegistry::makeUniqueDatabaseName(buffer, "level", 6, 10),
              Ruviv::PE_RESULT_INSUFFICIENT_DATA)
        << "no room for a number";
    // The name needs 12 bytes with its terminator; it is refused rather than cut to fit 8.
    EXPECT_EQ(PDatabaseRegistry::makeUniqueDatabaseName(buffer, "toolongname", 8, 10),
              Ruviv::PE_RESULT_INSUFFICIENT_DATA);
    EXPECT_EQ(PDatabaseRegistry::makeUniqueDatabaseName(nullptr, "level", 8, 10),
              Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    // The counter belongs to the registry and not to this test, so it is set back for the tests
    // that follow.
    PDatabaseRegistry::setUniqueDatabaseNameCounter(0);
}

TEST_F(PDatabaseRegistryTest, TraversesEveryObjectOfEveryDatabaseUntilAVisitStops)
{
    PDatabase* a = makeDatabase("a");
    PDatabase* b = makeDatabase("b");
    for (const char* name : {"x", "y"}) {
        EngineTest::TestNode* node = nullptr;
        ASSERT_EQ(a->createObject(name, node), Ruviv::PE_RESULT_NO_ERROR);
    }
    EngineTest::TestNode* node = nullptr;
    ASSERT_EQ(b->createObject("z", node), Ruviv::PE_RESULT_NO_ERROR);
    class Collect : public Ruviv::PDatabaseTraversal
    {
    public:
        bool visit(Ruviv::PObject* object) override
        {
            names.insert(object->getName());
            // Goes on while fewer than `limit` names are collected: with a limit of 1 the first
            // object already stops the traversal, and it must stop for the remaining databases as
            // well.
            return static_cast<int>(names.size()) < limit;
        }
        std::set<std::string> names;
        int limit = 100;
    };
    Collect all;
    PDatabaseRegistry::traverseAllDatabases(all);
    EXPECT_EQ(all.names, (std::set<std::string>{"x", "y", "z"}));
    Collect one;
    one.limit = 1;
    PDatabaseRegistry::traverseAllDatabases(one);
    EXPECT_EQ(one.names.size(), 1u);
}

// A database's objects are visited in the order of its name tree, whatever their classes.
TEST_F(PDatabaseRegistryTest, TraversalVisitsTheObjectsInNameTreeOrder)
{
    PDatabase* database = makeDatabase("ordered");
    const char* names[] = {"lamp", "rock", "tree", "door", "wall", "key", "gate", "coin"};
    // Flips on each pass, so nodes and textures alternate: lamp is a node, rock a texture, tree a
    // node. An order grouped by class would then differ from the expected one.
    bool texture = false;
    for (const char* name : names) {
        if (texture) {
            EngineTest::TestTexture* object = nullptr;
            ASSERT_EQ(database->createObject(name, object), Ruviv::PE_RESULT_NO_ERROR);
        } else {
            EngineTest::TestNode* object = nullptr;
            ASSERT_EQ(database->createObject(name, object), Ruviv::PE_RESULT_NO_ERROR);
        }
        texture = !texture;
    }
    std::vector<std::string> expected(std::begin(names), std::end(names));
    // The name tree is ordered by the hash of the name and not by its letters, so the expected
    // list is sorted in the same way.
    std::sort(expected.begin(), expected.end(), [](const std::string& x, const std::string& y) {
        return Ruviv::hashName(x.c_str()) < Ruviv::hashName(y.c_str());
    });
    // Two names with equal hashes would have no fixed order between them, so the test insists that
    // neighbours in the sorted list differ.
    for (size_t i = 1; i < expected.size(); ++i) {
        ASSERT_NE(Ruviv::hashName(expected[i - 1].c_str()), Ruviv::hashName(expected[i].c_str()));
    }
    class Collect : public Ruviv::PDatabaseTraversal
    {
    public:
        bool visit(Ruviv::PObject* object) override
        {
            // The name is copied into a string before the object is deleted, as it can't be asked
            // for afterwards.
            order.push_back(object->getName());
            // A visit may delete the object it is given.
            delete object;
            return true;
        }
        std::vector<std::string> order;
    };
    Collect collect;
    // The result is true because no visit stopped the traversal. It has to find the next object
    // even though the current one was deleted during its visit.
    EXPECT_TRUE(collect.traverse(database));
    EXPECT_EQ(collect.order, expected);
    // Deleting an object also takes it out of its database, so its name is no longer found.
    EXPECT_EQ(database->findObject("lamp"), nullptr);
}

} // namespace
