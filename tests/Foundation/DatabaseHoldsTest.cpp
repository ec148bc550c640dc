#include "Foundation/DatabaseHolds.h"

#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PRuviv.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using Ruviv::PDatabase;

// An engine of its own for the program and a database of its own for each test, released at the end.
class DatabaseHolds : public testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR); }

    void SetUp() override
    {
        static int counter = 0;
        const std::string name = "databaseHolds" + std::to_string(++counter);
        ASSERT_EQ(PDatabase::createDatabase(name.c_str(), nullptr, id), Ruviv::PE_RESULT_NO_ERROR);
        database = Ruviv::PDatabaseRegistry::getDatabase(id);
        ASSERT_NE(database, nullptr);
        database->setLoaded();
    }

    void TearDown() override { releaseDatabase(id); }

    uint32_t readers() const { return database->getLock().getReaderBits(); }
    bool ownedExclusively() const { return database->getLock().getOwner() != 0; }

    uint32_t id = 0;
    PDatabase* database = nullptr;
};

// A shared hold taken again before its release nests: releasing the inner one leaves the outer one
// standing (the exclusive kind and unknown ids are covered beside the scene nodes).
TEST_F(DatabaseHolds, ASharedHoldTakenAgainNestsAndTheLastReleaseEndsIt)
{
    ASSERT_EQ(lockDatabase(id, kDatabaseShared), database);
    ASSERT_EQ(lockDatabase(id, kDatabaseShared), database);
    unlockDatabase(id);
    EXPECT_NE(readers(), 0u);
    unlockDatabase(id);
    EXPECT_EQ(readers(), 0u);
}

// Holds of two databases released out of the order they were taken in each end their own database,
// and once as many holds have stood at once as a frame takes, taking and releasing them again
// allocates nothing (the game takes them for objects made and removed in play).
TEST_F(DatabaseHolds, HoldsOfTwoDatabasesEndInAnyOrderAndHoldingAgainTakesNoHeapBlock)
{
    uint32_t otherId = 0;
    ASSERT_EQ(PDatabase::createDatabase("databaseHoldsOther", nullptr, otherId), Ruviv::PE_RESULT_NO_ERROR);
    PDatabase* other = Ruviv::PDatabaseRegistry::getDatabase(otherId);
    ASSERT_NE(other, nullptr);
    other->setLoaded();
    auto frame = [&]() {
        EXPECT_EQ(lockDatabase(otherId, kDatabaseShared), other);
        EXPECT_EQ(lockDatabase(id, kDatabaseExclusive), database);
        EXPECT_EQ(lockDatabase(id, kDatabaseExclusive), database);
        unlockDatabase(otherId);
        EXPECT_EQ(other->getLock().getReaderBits(), 0u);
        EXPECT_TRUE(ownedExclusively());
        unlockDatabase(id);
        unlockDatabase(id);
        EXPECT_FALSE(ownedExclusively());
    };
    frame();
    const uint64_t before = TestSupport::allocationCount();
    for (int i = 0; i < 100; ++i) {
        frame();
    }
    EXPECT_EQ(TestSupport::allocationCount() - before, 0u);
    releaseDatabase(otherId);
}

} // namespace
