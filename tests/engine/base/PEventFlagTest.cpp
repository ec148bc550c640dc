/*
 * Drives event flags from several threads: a wait blocks until the flag is set, and a set flag
 * lets every wait through until it is reset. The tests reach a flag only through the record
 * pointer that creation hands back, and whoever is last to use a flag destroys it. The threaded
 * cases run inside the watchdog helper, since a missed wake-up would show as a hang and not as a
 * wrong value.
 */
#include "base/PEventFlag.h"

#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Uses EXPECT_EQ because ASSERT_EQ cannot be used in a function that returns a value. If creation
// fails and the record stays null, the other calls answer with a null-pointer result.
Ruviv::PEventFlagRecord* makeEventFlag()
{
    Ruviv::PEventFlagRecord* record = nullptr;
    EXPECT_EQ(Ruviv::createEventFlag(&record), Ruviv::PE_RESULT_NO_ERROR);
    return record;
}

TEST(PEventFlag, SetReleasesEveryWaiterAndStaysSet)
{
    TestSupport::runWithWatchdog([] {
        Ruviv::PEventFlagRecord* flag = makeEventFlag();
        std::atomic<int> released{0};
        std::vector<std::thread> waiters;
        for (int i = 0; i < 4; ++i) {
            waiters.emplace_back([&] {
                EXPECT_EQ(Ruviv::waitEventFlag(flag), Ruviv::PE_RESULT_NO_ERROR);
                ++released;
            });
        }
        // Some or all waiters may not have reached their wait yet. They get through all the same,
        // because the flag stays set.
        EXPECT_EQ(Ruviv::setEventFlag(flag), Ruviv::PE_RESULT_NO_ERROR);
        for (std::thread& waiter : waiters) {
            waiter.join();
        }
        EXPECT_EQ(released.load(), 4);
        // Manual reset: later waits pass until the flag is reset.
        EXPECT_EQ(Ruviv::waitEventFlag(flag), Ruviv::PE_RESULT_NO_ERROR);
        // Setting a flag that is already set is no error and changes nothing for later waits.
        EXPECT_EQ(Ruviv::setEventFlag(flag), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_EQ(Ruviv::waitEventFlag(flag), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_EQ(Ruviv::destroyEventFlag(flag), Ruviv::PE_RESULT_NO_ERROR);
    });
}

// Two threads take turns through a pair of flags that each side resets after its wait. A reset
// that failed to re-arm its flag would let a side run ahead and read a round twice.
TEST(PEventFlag, ResetRearmsTheFlag)
{
    TestSupport::runWithWatchdog([] {
        constexpr int kRounds = 2000;
        Ruviv::PEventFlagRecord* ping = makeEventFlag();
        Ruviv::PEventFlagRecord* pong = makeEventFlag();
        std::atomic<int> round{-1};
        int mismatches = 0;
        std::thread answerer([&] {
            for (int i = 0; i < kRounds; ++i) {
                ASSERT_EQ(Ruviv::waitEventFlag(ping), Ruviv::PE_RESULT_NO_ERROR);
                // The reset has to come before the answer. Once pong is set, the other side may
                // set ping for the next round, and a later reset would wipe that out and leave
                // both threads waiting.
                ASSERT_EQ(Ruviv::resetEventFlag(ping), Ruviv::PE_RESULT_NO_ERROR);
                mismatches += round.load() != i;
                ASSERT_EQ(Ruviv::setEventFlag(pong), Ruviv::PE_RESULT_NO_ERROR);
            }
        });
        for (int i = 0; i < kRounds; ++i) {
            round = i;
            ASSERT_EQ(Ruviv::setEventFlag(ping), Ruviv::PE_RESULT_NO_ERROR);
            ASSERT_EQ(Ruviv::waitEventFlag(pong), Ruviv::PE_RESULT_NO_ERROR);
            ASSERT_EQ(Ruviv::resetEventFlag(pong), Ruviv::PE_RESULT_NO_ERROR);
        }
        answerer.join();
        // A plain int is enough: only the answerer writes it, and it is read after the join.
        EXPECT_EQ(mismatches, 0);
        EXPECT_EQ(Ruviv::destroyEventFlag(ping), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_EQ(Ruviv::destroyEventFlag(pong), Ruviv::PE_RESULT_NO_ERROR);
    });
}

TEST(PEventFlag, WaiterMayDestroyTheFlagAtOnce)
{
    TestSupport::runWithWatchdog([] {
        // The waiter may destroy the flag while the setter is still on its way out of
        // setEventFlag, so that call must not touch the record once a waiter can get through.
        // Repeating it 300 times gives this overlap many chances to happen.
        for (int round = 0; round < 300; ++round) {
            Ruviv::PEventFlagRecord* done = makeEventFlag();
            std::thread waiter([done] {
                EXPECT_EQ(Ruviv::waitEventFlag(done), Ruviv::PE_RESULT_NO_ERROR);
                EXPECT_EQ(Ruviv::destroyEventFlag(done), Ruviv::PE_RESULT_NO_ERROR);
            });
            EXPECT_EQ(Ruviv::setEventFlag(done), Ruviv::PE_RESULT_NO_ERROR);
            waiter.join();
        }
    });
}

TEST(PEventFlag, RefusesNullAndUnlistedRecords)
{
    EXPECT_EQ(Ruviv::createEventFlag(nullptr), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(Ruviv::waitEventFlag(nullptr), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(Ruviv::setEventFlag(nullptr), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(Ruviv::resetEventFlag(nullptr), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(Ruviv::destroyEventFlag(nullptr), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);

    // The address of an int is in no list of flags. Destroy has to look the address up and answer
    // "not found" without reading through it as a record.
    int notARecord = 0;
    EXPECT_EQ(Ruviv::destroyEventFlag(reinterpret_cast<Ruviv::PEventFlagRecord*>(&notARecord)),
              Ruviv::PE_RESULT_NOT_FOUND);
    Ruviv::PEventFlagRecord* flag = makeEventFlag();
    EXPECT_EQ(Ruviv::destroyEventFlag(flag), Ruviv::PE_RESULT_NO_ERROR);
    // The record is gone by now, so the pointer serves only as an address to look up.
    EXPECT_EQ(Ruviv::destroyEventFlag(flag), Ruviv::PE_RESULT_NOT_FOUND);
}

} // namespace
