/*
 * Starts POSIX threads and tracks them by number in one table behind a mutex. createThread builds
 * a record shared by the table and the new thread, and trampoline publishes it to that thread
 * through a thread-local pointer. cancelThread sets the flag in the record, which
 * isThreadCancelRequested reads without the lock. Joining or detaching first takes the entry out
 * of the table, so each handle is used up once.
 */
#include "Foundation/Thread.h"

#include "base/PPrint.h"
#include "Foundation/Log.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <pthread.h>

namespace {

// Worker stacks never go below this, whatever the process default is.
constexpr size_t kMinimumStackSize = 256 * 1024;

// Shared by the table entry and the running thread; lives until both are done with it.
struct ThreadRecord
{
    ThreadEntry entry = nullptr;
    void* argument = nullptr;
    // Atomic because the running thread reads it without holding the table lock.
    std::atomic<bool> cancelRequested{false};
};

struct ThreadEntryInTable
{
    pthread_t handle{};
    std::shared_ptr<ThreadRecord> record;
};

struct ThreadTable
{
    std::mutex mutex;
    std::map<int, ThreadEntryInTable> threads;
    int lastNumber = 0;
};

ThreadTable& table()
{
    static ThreadTable instance;
    return instance;
}

thread_local ThreadRecord* currentRecord = nullptr;

void* trampoline(void* start)
{
    // Takes ownership of the heap-allocated shared pointer from createThread, keeping the record
    // alive while the entry runs even after the table has dropped it. That is what keeps the raw
    // currentRecord valid.
    std::unique_ptr<std::shared_ptr<ThreadRecord>> holder(static_cast<std::shared_ptr<ThreadRecord>*>(start));
    currentRecord = holder->get();
    (*holder)->entry((*holder)->argument);
    currentRecord = nullptr;
    return nullptr;
}

// Next unused thread number; the caller holds the table lock.
int nextNumber(ThreadTable& threads)
{
    do {
        // Counting starts at 1 and goes from INT_MAX back to 1, so 0 is never given; the loop
        // passes over numbers still in the table.
        threads.lastNumber = threads.lastNumber == INT_MAX ? 1 : threads.lastNumber + 1;
    } while (threads.threads.count(threads.lastNumber) != 0);
    return threads.lastNumber;
}

// Removes the entry and hands back its handle; false when the number is not known.
bool takeEntry(int threadNumber, pthread_t& handle)
{
    ThreadTable& threads = table();
    std::lock_guard<std::mutex> lock(threads.mutex);
    auto found = threads.threads.find(threadNumber);
    if (found == threads.threads.end()) {
        return false;
    }
    handle = found->second.handle;
    threads.threads.erase(found);
    return true;
}

void reportCreateFailure(int error)
{
    char text[256];
    // The pthread functions return their error code instead of setting errno, so it is passed in.
    std::snprintf(text, sizeof(text), "createThread: the system refused a new thread (%s)",
                  std::strerror(error));
    Ruviv::printf("%s\n", text);
}

} // namespace

int createThread(ThreadEntry entry, void* argument, int priority)
{
    static_cast<void>(priority);
    auto record = std::make_shared<ThreadRecord>();
    record->entry = entry;
    record->argument = argument;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    size_t stackSize = 0;
    if (pthread_attr_getstacksize(&attributes, &stackSize) == 0 && stackSize < kMinimumStackSize) {
        pthread_attr_setstacksize(&attributes, kMinimumStackSize);
    }

    auto* holder = new std::shared_ptr<ThreadRecord>(record);
    pthread_t handle{};
    int error = pthread_create(&handle, &attributes, trampoline, holder);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        // trampoline never ran, so the holder still belongs to this function.
        delete holder;
        reportCreateFailure(error);
        return 0;
    }
    // The thread may already be running, or even finished, before it gets its number. Its handle
    // stays valid until it is joined or detached.
    ThreadTable& threads = table();
    std::lock_guard<std::mutex> lock(threads.mutex);
    int number = nextNumber(threads);
    threads.threads[number] = ThreadEntryInTable{handle, std::move(record)};
    return number;
}

void cancelThread(int threadNumber)
{
    ThreadTable& threads = table();
    std::lock_guard<std::mutex> lock(threads.mutex);
    auto found = threads.threads.find(threadNumber);
    if (found != threads.threads.end()) {
        // The release store pairs with the acquire load in isThreadCancelRequested: a thread that
        // sees the request also sees what the canceller wrote before it.
        found->second.record->cancelRequested.store(true, std::memory_order_release);
    }
}

bool joinThread(int threadNumber)
{
    pthread_t handle{};
    if (!takeEntry(threadNumber, handle)) {
        return false;
    }
    // A thread cannot wait for itself. Its entry is already gone, so detaching is what lets the
    // system reclaim it at its end.
    if (pthread_equal(handle, pthread_self())) {
        pthread_detach(handle);
        return false;
    }
    // The table lock is no longer held, so other threads can use the table during the wait.
    return pthread_join(handle, nullptr) == 0;
}

void detachThread(int threadNumber)
{
    pthread_t handle{};
    if (takeEntry(threadNumber, handle)) {
        pthread_detach(handle);
    }
}

bool isThreadCancelRequested()
{
    return currentRecord != nullptr && currentRecord->cancelRequested.load(std::memory_order_acquire);
}
