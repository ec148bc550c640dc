/*
 * Starts real threads through createThread and checks what they do, what joinThread and
 * releaseThread report, and which arguments are refused. A test puts a ThreadView on its own
 * stack, observeSelf fills it from inside the new thread, and the test reads it after the join,
 * which is what makes the read free of a race. Tests that wait for a thread run under the
 * watchdog, so that a hang ends as a failure.
 */
#include "base/PThread.h"

#include "base/PSemaphore.h"
#include "support/PrintCapture.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

// What a test thread saw of itself.
struct ThreadView
{
    // Goes the other way from the rest: the test sets it before the start and observeSelf hands it
    // back as the thread's exit code.
    uint32_t exitCode = 0;
    // Larger than the 16 bytes Linux keeps for a thread name, so a shortened name was cut by the
    // thread code and not by this buffer.
    char name[64] = {};
    int nice = 0;
    size_t stackSize = 0;
};

// Runs on the new thread and writes through argument, so the view must live until the thread has
// been joined.
uint32_t observeSelf(void* argument)
{
    ThreadView* view = static_cast<ThreadView*>(argument);
    pthread_getname_np(pthread_self(), view->name, sizeof(view->name));
    // On Linux the nice value belongs to the single thread, so it is asked for by gettid; the
    // process id would give the main thread's value.
    view->nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    pthread_attr_t attributes;
    // If the attributes can't be read, stackSize stays 0 and the size checks in the stack test
    // fail.
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &view->stackSize);
        pthread_attr_destroy(&attributes);
    }
    return view->exitCode;
}

// Starts observeSelf on view and joins it; returns the join's exit code.
uint32_t runObserved(ThreadView& view, size_t stackSize, int32_t priority, const char* name)
{
    Ruviv::PThreadRecord* record = nullptr;
    // ASSERT_EQ can't be used here, since it returns without a value and this function returns
    // one. After a failed creation the calls below go on with whatever record holds.
    EXPECT_EQ(Ruviv::createThread(&record, stackSize, observeSelf, &view, priority, name),
              Ruviv::PE_RESULT_NO_ERROR);
    uint32_t exitCode = 0;
    EXPECT_EQ(Ruviv::joinThread(record, &exitCode), Ruviv::PE_RESULT_NO_ERROR);
    // Released after the join, because a released record is expected to be unknown to joinThread.
    EXPECT_EQ(Ruviv::releaseThread(record), Ruviv::PE_RESULT_NO_ERROR);
    return exitCode;
}

TEST(PThread, JoinGivesTheExitCodeAndReleaseDropsTheRecord)
{
    TestSupport::runWithWatchdog([] {
        ThreadView view;
        // Takes 24 bits, so an exit code cut to a byte or to 16 bits would show.
        view.exitCode = 0xC0FFEE;
        Ruviv::PThreadRecord* record = nullptr;
        ASSERT_EQ(Ruviv::createThread(&record, 0, observeSelf, &view, Ruviv::kThreadPriorityNormal, "joiner"),
                  Ruviv::PE_RESULT_NO_ERROR);
        ASSERT_NE(record, nullptr);
        uint32_t exitCode = 0;
        EXPECT_EQ(Ruviv::joinThread(record, &exitCode), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_EQ(exitCode, 0xC0FFEEu);
        // Cleared so that the second join has to deliver the code again. A pthread can be joined
        // just once, so the code must come from something kept after the first join.
        exitCode = 0;
        EXPECT_EQ(Ruviv::joinThread(record, &exitCode), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_EQ(exitCode, 0xC0FFEEu);
        EXPECT_EQ(Ruviv::joinThread(record, nullptr), Ruviv::PE_RESULT_NO_ERROR);

        EXPECT_EQ(Ruviv::releaseThread(record), Ruviv::PE_RESULT_NO_ERROR);
        // From here on the pointer serves as a mere value to look up: a released record must be
        // reported as not found.
        EXPECT_EQ(Ruviv::releaseThread(record), Ruviv::PE_RESULT_NOT_FOUND);
        EXPECT_EQ(Ruviv::joinThread(record, &exitCode), Ruviv::PE_RESULT_NOT_FOUND);
    });
}

struct NameCase
{
    const char* given;
    const char* seen;
};

// Linux allows 15 characters and a terminator, and pthread_setname_np refuses longer names instead
// of cutting them. "RuvivEngineLoadingThread" therefore arrives as its first 15 characters, while
// a name of exactly 15 stays whole.
constexpr NameCase kNameCases[] = {
    {"RuvivEngineLoadingThread", "RuvivEngineLoad"},
    {"RuvivEngineWorkerThread", "RuvivEngineWork"},
    {"Exactly15Chars!", "Exactly15Chars!"},
    {"short", "short"},
};

TEST(PThread, ThreadCarriesItsNameCutToFifteenCharacters)
{
    TestSupport::runWithWatchdog([] {
        for (const NameCase& c : kNameCases) {
            SCOPED_TRACE(c.given);
            ThreadView view;
            runObserved(view, 0, Ruviv::kThreadPriorityNormal, c.given);
            EXPECT_STREQ(view.name, c.seen);
        }
    });
}

TEST(PThread, PriorityMovesTheNiceValue)
{
    TestSupport::runWithWatchdog([] {
        // Read inside the lambda, on the thread that creates the others, because a new Linux
        // thread inherits its creator's nice value. The test thus also holds when started with a
        // raised nice value.
        int base = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        ThreadView normal;
        runObserved(normal, 0, Ruviv::kThreadPriorityNormal, "normal");
        EXPECT_EQ(normal.nice, base);
        ThreadView below;
        runObserved(below, 0, Ruviv::kThreadPriorityBelowNormal, "below");
        // 19 is the highest nice value: a base of 0 gives 2, and a base of 18 gives 19 rather than
        // 20.
        EXPECT_EQ(below.nice, std::min(base + 2, 19));
        // Raising the priority needs a privilege the test may lack; either way the thread runs.
        ThreadView above;
        runObserved(above, 0, Ruviv::kThreadPriorityAboveNormal, "above");
        EXPECT_LE(above.nice, base);
    });
}

TEST(PThread, StackIsNeverBelowTheSystemMinimum)
{
    TestSupport::runWithWatchdog([] {
        ThreadView tiny;
        // pthread_attr_setstacksize refuses sizes below PTHREAD_STACK_MIN, so a request of one
        // byte has to be raised before it gets there.
        runObserved(tiny, 1, Ruviv::kThreadPriorityNormal, "tiny");
        EXPECT_GE(tiny.stackSize, static_cast<size_t>(PTHREAD_STACK_MIN));
        ThreadView large;
        // One byte over a mebibyte is no multiple of the page size: rounding up passes, rounding
        // down to 1048576 fails.
        runObserved(large, 1024 * 1024 + 1, Ruviv::kThreadPriorityNormal, "large");
        EXPECT_GE(large.stackSize, static_cast<size_t>(1024 * 1024 + 1));
    });
}

uint32_t signalAndEnd(void* argument)
{
    (void)Ruviv::signalSemaphore(static_cast<Ruviv::PSemaphoreRecord*>(argument), nullptr);
    return 0;
}

TEST(PThread, ReleasedThreadRunsOn)
{
    TestSupport::runWithWatchdog([] {
        Ruviv::PSemaphoreRecord* ran = nullptr;
        ASSERT_EQ(Ruviv::createSemaphore(&ran, 0, 1), Ruviv::PE_RESULT_NO_ERROR);
        Ruviv::PThreadRecord* record = nullptr;
        ASSERT_EQ(
            Ruviv::createThread(&record, 0, signalAndEnd, ran, Ruviv::kThreadPriorityBelowNormal, "detached"),
            Ruviv::PE_RESULT_NO_ERROR);
        // Releasing comes before the wait, when the thread may not even have begun, so the signal
        // shows that losing the record does not stop it.
        EXPECT_EQ(Ruviv::releaseThread(record), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_EQ(Ruviv::waitSemaphore(ran), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_EQ(Ruviv::destroySemaphore(ran), Ruviv::PE_RESULT_NO_ERROR);
    });
}

TEST(PThread, RefusesNullAndUnlistedRecordsAndBadArguments)
{
    uint32_t exitCode = 0;
    EXPECT_EQ(Ruviv::joinThread(nullptr, &exitCode), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(Ruviv::releaseThread(nullptr), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(Ruviv::createThread(nullptr, 0, observeSelf, nullptr, Ruviv::kThreadPriorityNormal, "x"),
              Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);

    int notARecord = 0;
    // The address of a plain int stands in for a record that was not created; the calls must
    // refuse it without using what it points to.
    Ruviv::PThreadRecord* unlisted = reinterpret_cast<Ruviv::PThreadRecord*>(&notARecord);
    EXPECT_EQ(Ruviv::releaseThread(unlisted), Ruviv::PE_RESULT_NOT_FOUND);
    EXPECT_EQ(Ruviv::joinThread(unlisted, &exitCode), Ruviv::PE_RESULT_NOT_FOUND);

    // Starts out non-null, so the null found afterwards was written by the failing call.
    Ruviv::PThreadRecord* record = unlisted;
    EXPECT_EQ(Ruviv::createThread(&record, 0, nullptr, nullptr, Ruviv::kThreadPriorityNormal, "x"),
              Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(record, nullptr);
    for (int32_t priority : {-1, 3}) {
        // Set again in each round, since the refused call before it is expected to have nulled the
        // record.
        record = unlisted;
        EXPECT_EQ(Ruviv::createThread(&record, 0, observeSelf, nullptr, priority, "x"),
                  Ruviv::PE_RESULT_OUT_OF_RANGE);
        EXPECT_EQ(record, nullptr);
    }
}

TEST(PThread, RefusedThreadIsReported)
{
    TestSupport::PrintCapture capture;
    Ruviv::PThreadRecord* record = nullptr;
    ThreadView view;
    // No address space holds a stack of a petabyte.
    EXPECT_EQ(Ruviv::createThread(&record, size_t(1) << 50, observeSelf, &view, Ruviv::kThreadPriorityNormal,
                                  "huge"),
              Ruviv::PE_RESULT_UNKNOWN_ERROR);
    EXPECT_EQ(record, nullptr);
    // Searching backwards from position 0 can match at the start alone, so this checks the prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(capture.text().rfind("Unable to allocate thread: ", 0), 0u) << capture.text();
}

} // namespace
