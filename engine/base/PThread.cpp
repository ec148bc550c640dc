#include "base/PThread.h"

#include "base/detail/PHandleList.h"
#include "base/PPlatform.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

namespace Ruviv {

struct PThreadRecord : detail::PHandleRecord
{
    pthread_t thread{};
    // Serialises joins, so a second joiner waits for the first and then reads the stored code.
    std::mutex joinMutex;
    bool joined = false;
    uint32_t exitCode = 0;
};

namespace {

constinit detail::PHandleList threadList;

// Nice steps between the normal priority and the ones above and below it.
constexpr int kNiceStep = 2;
constexpr int kHighestNice = -20;
constexpr int kLowestNice = 19;

// What the new thread needs before it calls its entry. Owned by the new thread, which frees it
// first thing: the creator may release the record before the thread even starts.
struct ThreadStart
{
    PThreadEntry entry = nullptr;
    void* argument = nullptr;
    int32_t priority = kThreadPriorityNormal;
    char name[kThreadNameLength + 1] = {};
};

// On Linux the nice value belongs to each thread, so this changes the calling thread only.
void applyPriority(int32_t priority)
{
    if (priority == kThreadPriorityNormal) {
        return;
    }
    id_t self = static_cast<id_t>(gettid());
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, self);
    if (nice == -1 && errno != 0) {
        return;
    }
    int step = priority == kThreadPriorityAboveNormal ? -kNiceStep : kNiceStep;
    // Raising the priority needs CAP_SYS_NICE; without it the thread keeps normal priority.
    (void)setpriority(PRIO_PROCESS, self, std::clamp(nice + step, kHighestNice, kLowestNice));
}

void* runThread(void* startBlock)
{
    ThreadStart* start = static_cast<ThreadStart*>(startBlock);
    PThreadEntry entry = start->entry;
    void* argument = start->argument;
    applyPriority(start->priority);
    if (start->name[0] != '\0') {
        pthread_setname_np(pthread_self(), start->name);
    }
    delete start;
    uint32_t exitCode = entry(argument);
    return reinterpret_cast<void*>(static_cast<uintptr_t>(exitCode));
}

// Sets the stack size of attributes: at least the system minimum, whole pages. Returns 0 or an
// error number.
int setStackSize(pthread_attr_t* attributes, size_t stackSize)
{
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t size = std::max(stackSize, static_cast<size_t>(PTHREAD_STACK_MIN));
    if (size > SIZE_MAX - page) {
        return EINVAL;
    }
    size = (size + page - 1) / page * page;
    return pthread_attr_setstacksize(attributes, size);
}

// Starts the thread for record; returns 0 or an error number. On failure the start block is
// freed here.
int startThread(PThreadRecord* record, size_t stackSize, ThreadStart* start)
{
    pthread_attr_t attributes;
    int error = pthread_attr_init(&attributes);
    if (error != 0) {
        delete start;
        return error;
    }
    if (stackSize != 0) {
        error = setStackSize(&attributes, stackSize);
    }
    if (error == 0) {
        error = pthread_create(&record->thread, &attributes, runThread, start);
    }
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        delete start;
    }
    return error;
}

} // namespace

PResult createThread(PThreadRecord** record, size_t stackSize, PThreadEntry entry, void* argument,
                     int32_t priority, const char* name)
{
    if (record == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    *record = nullptr;
    if (entry == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    if (priority < kThreadPriorityAboveNormal || priority > kThreadPriorityBelowNormal) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    PThreadRecord* created = new (std::nothrow) PThreadRecord;
    ThreadStart* start = new (std::nothrow) ThreadStart;
    if (created == nullptr || start == nullptr) {
        delete created;
        delete start;
        return PE_RESULT_OUT_OF_MEMORY;
    }
    start->entry = entry;
    start->argument = argument;
    start->priority = priority;
    if (name != nullptr) {
        std::memcpy(start->name, name, strnlen(name, kThreadNameLength));
    }
    int error = startThread(created, stackSize, start);
    if (error != 0) {
        delete created;
        return reportPlatformError("Unable to allocate thread", error);
    }
    threadList.link(created);
    *record = created;
    return PE_RESULT_NO_ERROR;
}

PResult joinThread(PThreadRecord* record, uint32_t* exitCode)
{
    if (record == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    if (!threadList.contains(record)) {
        return PE_RESULT_NOT_FOUND;
    }
    std::lock_guard<std::mutex> guard(record->joinMutex);
    if (!record->joined) {
        void* result = nullptr;
        int error = pthread_join(record->thread, &result);
        if (error != 0) {
            return reportPlatformError("Could not wait for thread", error);
        }
        record->joined = true;
        record->exitCode = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(result));
    }
    if (exitCode != nullptr) {
        *exitCode = record->exitCode;
    }
    return PE_RESULT_NO_ERROR;
}

PResult releaseThread(PThreadRecord* record)
{
    if (record == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    if (!threadList.unlink(record)) {
        return PE_RESULT_NOT_FOUND;
    }
    bool joined = false;
    {
        std::lock_guard<std::mutex> guard(record->joinMutex);
        joined = record->joined;
    }
    int error = joined ? 0 : pthread_detach(record->thread);
    delete record;
    if (error != 0) {
        return reportPlatformError("Could not release thread", error);
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
