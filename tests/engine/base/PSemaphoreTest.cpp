/*
 * Checks the counting semaphore calls both on one thread and between threads: hand-over of items,
 * the upper limit, refused arguments and destruction. The count is observed from outside, through
 * the previous value a signal reports and through tries that take a count or fail. A lost signal
 * would leave a thread blocked for good, so the threaded bodies run through runWithWatchdog.
 */
#include "base/PSemaphore.h"

#include "support/PrintCapture.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// The caller owns the record and must destroy it. EXPECT is used because gtest's ASSERT macros
// cannot return from a function that has a result; a failed creation is reported and the caller
// gets null.
Ruviv::PSemaphoreRecord* makeSemaphore(uint32_t initialCount, uint32_t maximumCount)
{
    Ruviv::PSemaphoreRecord* record = nullptr;
    EXPECT_EQ(Ruviv::createSemaphore(&record, initialCount, maximumCount), Ruviv::PE_RESULT_NO_ERROR);
    return record;
}

TEST(PSemaphore, HandsItemsThroughABoundedRingInOrder)
{
    TestSupport::runWithWatchdog([] {
        constexpr size_t kSlots = 4;
        constexpr uint32_t kItems = 20000;
        std::array<uint32_t, kSlots> ring{};
        // The counts start at 4 free and 0 filled, so the producer can get at most four items
        // ahead before it blocks.
        Ruviv::PSemaphoreRecord* freeSlots = makeSemaphore(kSlots, kSlots);
        Ruviv::PSemaphoreRecord* filledSlots = makeSemaphore(0, kSlots);

        std::thread producer([&] {
            for (uint32_t i = 0; i < kItems; ++i) {
                ASSERT_EQ(Ruviv::waitSemaphore(freeSlots), Ruviv::PE_RESULT_NO_ERROR);
                // The ring is plain memory, ordered only by the two semaphores. Item 5 goes into
                // slot 1, which is reused only after the consumer has read item 1 and signalled
                // freeSlots.
                ring[i % kSlots] = i;
                ASSERT_EQ(Ruviv::signalSemaphore(filledSlots, nullptr), Ruviv::PE_RESULT_NO_ERROR);
            }
        });
        uint32_t outOfOrder = 0;
        for (uint32_t i = 0; i < kItems; ++i) {
            ASSERT_EQ(Ruviv::waitSemaphore(filledSlots), Ruviv::PE_RESULT_NO_ERROR);
            // Mismatches are summed and checked once after the loop, so one slip does not print
            // thousands of failures.
            outOfOrder += ring[i % kSlots] != i;
            ASSERT_EQ(Ruviv::signalSemaphore(freeSlots, nullptr), Ruviv::PE_RESULT_NO_ERROR);
        }
        // The producer may still be inside its last signal when the consumer has taken the last
        // item, so it must end before the records are destroyed.
        producer.join();
        EXPECT_EQ(outOfOrder, 0u);
        EXPECT_FALSE(Ruviv::tryWaitSemaphore(filledSlots));
        EXPECT_EQ(Ruviv::destroySemaphore(freeSlots), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_EQ(Ruviv::destroySemaphore(filledSlots), Ruviv::PE_RESULT_NO_ERROR);
    });
}

TEST(PSemaphore, EverySignalReachesOneOfManyWaiters)
{
    TestSupport::runWithWatchdog([] {
        constexpr int kProducers = 2;
        constexpr int kConsumers = 4;
        constexpr int kPerProducer = 2000;
        // 2 * 2000 / 4 gives 1000 waits for each consumer. The division must be exact: signals and
        // waits have to balance for the final try to find nothing.
        constexpr int kPerConsumer = kProducers * kPerProducer / kConsumers;
        Ruviv::PSemaphoreRecord* work = makeSemaphore(0, Ruviv::kSemaphoreMaximumCount);
        std::atomic<int> taken{0};
        std::vector<std::thread> threads;
        for (int c = 0; c < kConsumers; ++c) {
            threads.emplace_back([&] {
                for (int i = 0; i < kPerConsumer; ++i) {
                    ASSERT_EQ(Ruviv::waitSemaphore(work), Ruviv::PE_RESULT_NO_ERROR);
                    ++taken;
                }
            });
        }
        for (int p = 0; p < kProducers; ++p) {
            threads.emplace_back([&] {
                for (int i = 0; i < kPerProducer; ++i) {
                    ASSERT_EQ(Ruviv::signalSemaphore(work, nullptr), Ruviv::PE_RESULT_NO_ERROR);
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(taken.load(), kProducers * kPerProducer);
        EXPECT_FALSE(Ruviv::tryWaitSemaphore(work));
        EXPECT_EQ(Ruviv::destroySemaphore(work), Ruviv::PE_RESULT_NO_ERROR);
    });
}

TEST(PSemaphore, WaiterMayDestroyTheSemaphoreAtOnce)
{
    TestSupport::runWithWatchdog([] {
        // The waiter may destroy the record while signalSemaphore is still returning on this
        // thread, so nothing here touches it after the signal. Repeating the round gives that
        // overlap many chances to occur.
        for (int round = 0; round < 300; ++round) {
            Ruviv::PSemaphoreRecord* done = makeSemaphore(0, 1);
            std::thread waiter([done] {
                EXPECT_EQ(Ruviv::waitSemaphore(done), Ruviv::PE_RESULT_NO_ERROR);
                EXPECT_EQ(Ruviv::destroySemaphore(done), Ruviv::PE_RESULT_NO_ERROR);
            });
            EXPECT_EQ(Ruviv::signalSemaphore(done, nullptr), Ruviv::PE_RESULT_NO_ERROR);
            waiter.join();
        }
    });
}

TEST(PSemaphore, CountsUpToTheMaximum)
{
    TestSupport::PrintCapture capture;
    Ruviv::PSemaphoreRecord* semaphore = makeSemaphore(1, 3);
    EXPECT_FALSE(Ruviv::tryWaitSemaphore(nullptr));
    // 99 lies above the maximum of 3, so it can't be mistaken for a reported count.
    uint32_t previous = 99;
    EXPECT_EQ(Ruviv::signalSemaphore(semaphore, &previous), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(previous, 1u);
    EXPECT_EQ(Ruviv::signalSemaphore(semaphore, &previous), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(previous, 2u);
    EXPECT_EQ(capture.text(), "");

    previous = 99;
    // The count is already 3, so the signal is refused, leaves previous alone and adds nothing:
    // exactly three tries succeed below.
    EXPECT_EQ(Ruviv::signalSemaphore(semaphore, &previous), Ruviv::PE_RESULT_UNKNOWN_ERROR);
    EXPECT_EQ(previous, 99u);
    // rfind with position 0 matches only at the start, so this checks the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(capture.text().rfind("Could not signal semaphore: ", 0), 0u) << capture.text();

    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(Ruviv::tryWaitSemaphore(semaphore)) << i;
    }
    EXPECT_FALSE(Ruviv::tryWaitSemaphore(semaphore));
    EXPECT_EQ(Ruviv::signalSemaphore(semaphore, &previous), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(previous, 0u);
    EXPECT_EQ(Ruviv::waitSemaphore(semaphore), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(Ruviv::destroySemaphore(semaphore), Ruviv::PE_RESULT_NO_ERROR);
}

// Taking several counts at once takes as many as there are, up to the number asked for.
TEST(PSemaphore, TakingManyCountsTakesWhatIsThere)
{
    struct Case
    {
        uint32_t count;
        uint32_t asked;
        uint32_t taken;
    };
    for (const Case& c : {Case{5, 3, 3}, Case{3, 3, 3}, Case{2, 5, 2}, Case{0, 4, 0}, Case{4, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.count << " counts, " << c.asked << " asked");
        Ruviv::PSemaphoreRecord* semaphore = makeSemaphore(c.count, 8);
        EXPECT_EQ(Ruviv::tryWaitSemaphoreMany(semaphore, c.asked), c.taken);
        uint32_t previous = 99;
        // The signal reveals what was left: 5 counts with 3 taken report 2, and 2 counts with 5
        // asked report 0. The maximum of 8 leaves room for this extra count in every case.
        EXPECT_EQ(Ruviv::signalSemaphore(semaphore, &previous), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_EQ(previous, c.count - c.taken);
        EXPECT_EQ(Ruviv::destroySemaphore(semaphore), Ruviv::PE_RESULT_NO_ERROR);
    }
    EXPECT_EQ(Ruviv::tryWaitSemaphoreMany(nullptr, 3), 0u);
}

struct CreateCase
{
    uint32_t initial;
    uint32_t maximum;
    Ruviv::PResult result;
};

// A maximum of UINT32_MAX is accepted, but an initial count above kSemaphoreMaximumCount is not.
// An initial count above the maximum, or a maximum of zero, is refused too.
constexpr CreateCase kCreateCases[] = {
    {0, 1, Ruviv::PE_RESULT_NO_ERROR},
    {5, 5, Ruviv::PE_RESULT_NO_ERROR},
    {Ruviv::kSemaphoreMaximumCount, UINT32_MAX, Ruviv::PE_RESULT_NO_ERROR},
    {Ruviv::kSemaphoreMaximumCount + 1u, UINT32_MAX, Ruviv::PE_RESULT_UNKNOWN_ERROR},
    {6, 5, Ruviv::PE_RESULT_UNKNOWN_ERROR},
    {0, 0, Ruviv::PE_RESULT_UNKNOWN_ERROR},
};

TEST(PSemaphore, CreationChecksTheCounts)
{
    for (const CreateCase& c : kCreateCases) {
        SCOPED_TRACE(testing::Message() << "initial " << c.initial << " maximum " << c.maximum);
        TestSupport::PrintCapture capture;
        // A non-null start value makes the null check below meaningful: creation must clear the
        // pointer itself when it fails.
        Ruviv::PSemaphoreRecord* record = reinterpret_cast<Ruviv::PSemaphoreRecord*>(&capture);
        EXPECT_EQ(Ruviv::createSemaphore(&record, c.initial, c.maximum), c.result);
        if (c.result == Ruviv::PE_RESULT_NO_ERROR) {
            EXPECT_EQ(Ruviv::destroySemaphore(record), Ruviv::PE_RESULT_NO_ERROR);
        } else {
            EXPECT_EQ(record, nullptr);
            EXPECT_EQ(capture.text().rfind("Unable to allocate semaphore: ", 0), 0u) << capture.text();
        }
    }
}

TEST(PSemaphore, RefusesNullAndUnlistedRecords)
{
    EXPECT_EQ(Ruviv::createSemaphore(nullptr, 0, 1), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(Ruviv::waitSemaphore(nullptr), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(Ruviv::signalSemaphore(nullptr, nullptr), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(Ruviv::destroySemaphore(nullptr), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);

    int notARecord = 0;
    EXPECT_EQ(Ruviv::destroySemaphore(reinterpret_cast<Ruviv::PSemaphoreRecord*>(&notARecord)),
              Ruviv::PE_RESULT_NOT_FOUND);
    Ruviv::PSemaphoreRecord* semaphore = makeSemaphore(0, 1);
    EXPECT_EQ(Ruviv::destroySemaphore(semaphore), Ruviv::PE_RESULT_NO_ERROR);
    // The pointer is now stale, and a second destroy must report it as not found.
    EXPECT_EQ(Ruviv::destroySemaphore(semaphore), Ruviv::PE_RESULT_NOT_FOUND);
}

} // namespace
