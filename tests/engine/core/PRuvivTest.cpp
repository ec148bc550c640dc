/*
 * Starts and stops the whole engine and checks what it does on repeated calls, on a failing
 * utility, with default settings, at shutdown and while registering classes. The tests drive
 * Ruviv::initialise and Ruviv::terminate and watch them through utilities that write to a log, the
 * class list and captured print output. Registered classes stay for the life of the process, so
 * the tests that need a fresh process skip themselves when classes exist already. Each test ends
 * with the engine terminated, because the next one in the same process expects to start it itself.
 */
#include "core/PRuviv.h"

#include "base/PThreadPool.h"
#include "core/PClassDescriptor.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PElementClasses.h"
#include "core/PUtility.h"
#include "support/EngineTestClasses.h"
#include "support/PrintCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Ruviv::PResult;

// Records the calls of every recording utility in one shared log.
class RecordingUtility : public Ruviv::PUtility
{
public:
    // Constructing the object is all a test does to have the engine call it. The log is held by
    // reference, so a test declares its vector before its utilities and the vector outlives them.
    RecordingUtility(const char* name, uint32_t priority, std::vector<std::string>& log,
                     PResult result = Ruviv::PE_RESULT_NO_ERROR)
        : PUtility(name, priority), log(log), result(result)
    {
    }

    PResult initialise() override
    {
        // The entry is written before the result is returned, so a failing initialise shows up in
        // the log too.
        log.push_back(std::string("initialise ") + getName());
        return result;
    }
    PResult terminate() override
    {
        log.push_back(std::string("terminate ") + getName());
        return Ruviv::PE_RESULT_NO_ERROR;
    }

    std::vector<std::string>& log;
    // Public and read at each initialise, so a test can turn a failing utility into a working one
    // between two starts.
    PResult result;
};

TEST(Ruviv, InitialiseAndTerminateTwiceActOnce)
{
    std::vector<std::string> log;
    RecordingUtility utility("Only", 255, log);

    // A terminate with no initialise before it must not reach the utility.
    Ruviv::terminate();
    EXPECT_TRUE(log.empty());

    ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
    // The counts after the first start are the baseline for the repeated call and for the restart
    // below.
    uint32_t classes = Ruviv::PClassDescriptor::getClassCount();
    uint32_t attributes = Ruviv::PClassDescriptor::getAttributeIdLimit();
    ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_TRUE(Ruviv::isInitialised());
    EXPECT_EQ(Ruviv::PClassDescriptor::getClassCount(), classes);
    EXPECT_EQ(Ruviv::PClassDescriptor::getAttributeIdLimit(), attributes);

    Ruviv::terminate();
    Ruviv::terminate();
    EXPECT_FALSE(Ruviv::isInitialised());
    EXPECT_EQ(log, (std::vector<std::string>{"initialise Only", "terminate Only"}));

    // A second start after a terminate registers nothing again and gives the same class ids.
    uint64_t objectId = Ruviv::PObject::classDescriptor.getClassId();
    ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(Ruviv::PClassDescriptor::getClassCount(), classes);
    EXPECT_EQ(Ruviv::PObject::classDescriptor.getClassId(), objectId);
    Ruviv::terminate();
    // Two full cycles give two initialise and two terminate entries; the repeated calls added
    // none.
    EXPECT_EQ(log.size(), 4u);
}

// Utilities start in rising priority, 10, 20, 30, so the failure at 20 leaves the one at 10
// started and the one at 30 untouched. The failing utility gets no terminate call of its own.
TEST(Ruviv, AFailingUtilityStopsInitialiseAndTheLaterUtilities)
{
    std::vector<std::string> log;
    RecordingUtility first("First", 10, log);
    RecordingUtility failing("Failing", 20, log, Ruviv::PE_RESULT_UNKNOWN_ERROR);
    RecordingUtility later("Later", 30, log);

    EXPECT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_UNKNOWN_ERROR);
    EXPECT_FALSE(Ruviv::isInitialised());
    // What initialised before the failure is undone, so the engine can start again.
    EXPECT_EQ(log, (std::vector<std::string>{"initialise First", "initialise Failing", "terminate First"}));
    uint32_t id = 0;
    // After a failed start the engine answers like one that was never started.
    EXPECT_EQ(Ruviv::PDatabase::createDatabase("afterFailure", nullptr, id),
              Ruviv::PE_RESULT_NOT_INITIALIZED);

    log.clear();
    // The same three utilities stay in place; only the result changes, so the second start runs
    // through all of them. The terminate entries come in the same rising order as the initialise
    // entries, not in reverse.
    failing.result = Ruviv::PE_RESULT_NO_ERROR;
    ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
    Ruviv::terminate();
    EXPECT_EQ(log, (std::vector<std::string>{"initialise First", "initialise Failing", "initialise Later",
                                             "terminate First", "terminate Failing", "terminate Later"}));
}

TEST(Ruviv, SettingsAndVersion)
{
    EXPECT_STREQ(Ruviv::getEngineVersion(), "2.7.0.0 \"Duviri\"");
    // The worker count and the keep-local switch are read before the engine starts, the pool
    // settings while it runs.
    EXPECT_EQ(Ruviv::getWorkerThreadCount(), 0u);
    EXPECT_FALSE(Ruviv::getKeepLocalData());
    ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
    Ruviv::PWorkerPoolSettings settings = Ruviv::getWorkerPoolSettings();
    EXPECT_EQ(settings.scratchSize, 262144u);
    EXPECT_EQ(settings.stackSize, 10240u);
    EXPECT_EQ(settings.jobCapacity, 2048u);
    Ruviv::terminate();
}

// Three databases exist at shutdown: the internal one, one without dependants and one that still
// has some. Only the last may be named in the report as still referenced, yet all three must be
// gone afterwards.
TEST(Ruviv, TerminateRemovesTheInternalDatabaseAndReportsWhatIsStillReferenced)
{
    ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
    uint32_t internalId = Ruviv::PDatabase::getInternalDatabase();
    ASSERT_NE(internalId, 0u);
    // Asking again gives the same id and no second internal database, which the count of 3 below
    // relies on.
    EXPECT_EQ(Ruviv::PDatabase::getInternalDatabase(), internalId);
    Ruviv::PDatabase* internal = Ruviv::PDatabaseRegistry::getDatabase(internalId);
    ASSERT_NE(internal, nullptr);
    EXPECT_STREQ(internal->getName(), "RuvivInternalDatabase");
    EXPECT_TRUE(internal->isLoaded());

    uint32_t releasedId = 0;
    uint32_t heldId = 0;
    ASSERT_EQ(Ruviv::PDatabase::createDatabase("released", nullptr, releasedId), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(Ruviv::PDatabase::createDatabase("held", nullptr, heldId), Ruviv::PE_RESULT_NO_ERROR);
    Ruviv::PDatabase* held = Ruviv::PDatabaseRegistry::getDatabase(heldId);
    // Dependant id 0 stands for the application. Adding it twice is counted, not merged, so the
    // report shows "Application (2 references)", while the single add of the other database shows
    // as 1.
    ASSERT_EQ(held->addDependant(0), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(held->addDependant(0), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(held->addDependant(releasedId), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(Ruviv::PDatabase::getDatabaseCount(), 3u);

    TestSupport::PrintCapture capture;
    Ruviv::terminate();
    std::string report = capture.text();
    // The text is matched only up to "0x", since what follows it is not fixed by the test.
    EXPECT_NE(report.find("PLinkResolver::terminate: Database held (" + std::to_string(heldId) + " 0x"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("\tDependant: Application (2 references)\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\tDependant: " + std::to_string(releasedId) + " (1 references)\n"),
              std::string::npos)
        << report;
    // This database does appear by its id as a dependant of the held one, so the check looks for
    // the "Database released" wording instead of the id.
    EXPECT_EQ(report.find("Database released"), std::string::npos) << report;
    EXPECT_EQ(report.find("RuvivInternalDatabase"), std::string::npos) << report;
    // Being referenced gets a database reported but does not keep it alive.
    EXPECT_EQ(Ruviv::PDatabase::getDatabaseCount(), 0u);
    EXPECT_EQ(Ruviv::PDatabase::findInternalDatabase(), 0u);
}

// Registers a class from its initialise, which is too late for the class set-up.
class LateRegistration : public Ruviv::PUtility
{
public:
    LateRegistration() : PUtility("Late", 255) {}
    PResult initialise() override
    {
        lateClass.registerClass();
        return Ruviv::PE_RESULT_NO_ERROR;
    }
    PResult terminate() override
    {
        // The descriptor is a member of this utility, so it has to leave the class list before the
        // utility is destroyed.
        lateClass.unregisterClass();
        return Ruviv::PE_RESULT_NO_ERROR;
    }

    Ruviv::PClassDescriptor lateClass{"TESTLATECLASS", nullptr, &Ruviv::PObject::classDescriptor, nullptr, 0};
};

TEST(Ruviv, AClassRegisteredByAUtilityIsReported)
{
    LateRegistration utility;
    // The capture must exist before initialise, which prints the message. The late registration is
    // only reported: initialise still succeeds.
    TestSupport::PrintCapture capture;
    ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_NE(capture.text().find("a class was registered after the class set-up"), std::string::npos);
    Ruviv::terminate();
    EXPECT_FALSE(utility.lateClass.isRegistered());
}

TEST(Ruviv, ApplicationClassesAreRegisteredBeforeTheEngines)
{
    if (Ruviv::PClassDescriptor::getClassCount() != 0) {
        GTEST_SKIP() << "the registration order shows only in a process that has not registered classes yet";
    }
    // The callback has to be set before initialise, which is when the classes are registered.
    Ruviv::setApplicationClassRegistration(&EngineTest::registerTestClasses);
    ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
    // The class list runs in reverse registration order: the engine's classes stand before the
    // application's.
    bool seenApplicationClass = false;
    for (const Ruviv::PClassDescriptor* d = Ruviv::PClassDescriptor::getFirst(); d != nullptr;
         d = d->getNext()) {
        bool engineClass = d == &Ruviv::PObject::classDescriptor || d == &Ruviv::PBase::classDescriptor ||
                           d == &Ruviv::PDatabase::classDescriptor;
        seenApplicationClass = seenApplicationClass || d == &EngineTest::TestNode::classDescriptor;
        // Once the application's class has been seen, no engine class may follow. PObject then
        // TestNode passes; TestNode then PObject fails at PObject.
        EXPECT_FALSE(engineClass && seenApplicationClass);
    }
    // Without this check the loop would also pass if the application's class were missing from the
    // list.
    EXPECT_TRUE(seenApplicationClass);
    Ruviv::terminate();
}

TEST(Ruviv, KeepLocalDataTakesEveryObjectFromTheHeap)
{
    // The switch turns class freelists off for the rest of the process.
    if (Ruviv::PClassDescriptor::getClassCount() != 0) {
        GTEST_SKIP() << "runs only in a process that has not initialised the engine yet";
    }
    Ruviv::setApplicationClassRegistration(&EngineTest::registerTestClasses);
    // Set before the first initialise, because the class set-up reads the switch there.
    Ruviv::setKeepLocalData(true);
    ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_FALSE(Ruviv::PClassDescriptor::areClassFreelistsEnabled());
    // With freelists off the class keeps an object size of 0, and its freelist index is simply its
    // listable index.
    EXPECT_EQ(EngineTest::TestNode::classDescriptor.getObjectSize(), 0u);
    EXPECT_EQ(EngineTest::TestNode::classDescriptor.getFreelistIndex(),
              EngineTest::TestNode::classDescriptor.getListableIndex());

    uint32_t id = 0;
    ASSERT_EQ(Ruviv::PDatabase::createDatabase("keepLocal", nullptr, id), Ruviv::PE_RESULT_NO_ERROR);
    Ruviv::PDatabase* database = Ruviv::PDatabaseRegistry::getDatabase(id);
    EXPECT_EQ(database->getClassFreelist(EngineTest::TestNode::classDescriptor), nullptr);
    EngineTest::TestNode* node = nullptr;
    ASSERT_EQ(database->createObject("node", node), Ruviv::PE_RESULT_NO_ERROR);
    // Creating an object must not bring a freelist into the class's slot either, so the slot is
    // checked again after the first createObject.
    EXPECT_EQ(database->getClassSlots()[EngineTest::TestNode::classDescriptor.getListableIndex()].freelist,
              nullptr);
    Ruviv::terminate();

    // Turning the switch off again does not bring the freelists back.
    Ruviv::setKeepLocalData(false);
    ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_FALSE(Ruviv::PClassDescriptor::areClassFreelistsEnabled());
    EXPECT_EQ(EngineTest::TestNode::classDescriptor.getObjectSize(), 0u);
    Ruviv::terminate();
}

} // namespace
