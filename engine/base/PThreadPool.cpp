#include "base/PThreadPool.h"

#include "base/PMemory.h"
#include "base/PPrint.h"
#include "base/PSemaphore.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>

namespace Ruviv {

namespace {

// Spare completion semaphores shared by every PThreadPool, so that steady submission creates no
// semaphores. Pools of different threads may share it, so it has its own lock.
class PSemaphoreCache
{
public:
    static constexpr uint32_t kCapacity = 32;

    // A semaphore with count 0 and maximum 1, spare or new.
    PResult take(PSemaphoreRecord** semaphore)
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            if (count > 0) {
                *semaphore = spare[--count];
                return PE_RESULT_NO_ERROR;
            }
        }
        return createSemaphore(semaphore, 0, 1);
    }

    // Keeps a semaphore whose count is 0, or destroys it when the cache is full.
    void give(PSemaphoreRecord* semaphore)
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            if (count < kCapacity) {
                spare[count++] = semaphore;
                return;
            }
        }
        (void)destroySemaphore(semaphore);
    }

    void addPool()
    {
        std::lock_guard<std::mutex> guard(mutex);
        ++poolCount;
    }

    // The last pool gone, the spare semaphores go too.
    void removePool()
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (--poolCount != 0) {
            return;
        }
        for (uint32_t i = 0; i < count; ++i) {
            (void)destroySemaphore(spare[i]);
        }
        count = 0;
    }

private:
    std::mutex mutex;
    PSemaphoreRecord* spare[kCapacity] = {};
    uint32_t count = 0;
    uint32_t poolCount = 0;
};

constinit PSemaphoreCache semaphoreCache;

// Largest ring of a PThreadPool; larger capacities are cut to it.
constexpr uint32_t kMaximumRingCapacity = 1u << 30;

uint32_t ringCapacity(uint32_t capacity)
{
    uint32_t ring = 2;
    while (ring < capacity && ring < kMaximumRingCapacity) {
        ring <<= 1;
    }
    return ring;
}

PThreadPoolJob** allocateJobArray(uint32_t capacity)
{
    size_t bytes = static_cast<size_t>(capacity) * sizeof(PThreadPoolJob*);
    PThreadPoolJob** array = static_cast<PThreadPoolJob**>(PMemory::allocate(std::max<size_t>(bytes, 1)));
    if (array != nullptr) {
        std::fill_n(array, capacity, nullptr);
    }
    return array;
}

} // namespace

PThreadPoolBase::PThreadPoolBase(uint32_t workerCount, uint32_t capacity,
                                 PThreadCreateFunction createFunction)
    : requestedWorkerCount(workerCount), capacity(capacity), createFunction(createFunction)
{
    semaphoreCache.addPool();
    size_t recordBytes = static_cast<size_t>(workerCount) * sizeof(PThreadPoolWorker);
    void* records = PMemory::allocate(std::max<size_t>(recordBytes, 1));
    jobs = allocateJobArray(capacity);
    if (records == nullptr || jobs == nullptr) {
        constructionResult = PE_RESULT_OUT_OF_MEMORY;
    }
    if (records != nullptr) {
        workers = static_cast<PThreadPoolWorker*>(records);
        std::uninitialized_default_construct_n(workers, workerCount);
    }
}

PThreadPoolBase::~PThreadPoolBase()
{
    RUVIV_ASSERT(workerCount == 0, "thread pool destroyed with %u workers still running", workerCount);
    PMemory::freeAligned(workers);
    PMemory::freeAligned(jobs);
    PMemory::freeAligned(scratchMemory);
    semaphoreCache.removePool();
}

PResult PThreadPoolBase::start(size_t scratchBytes, size_t stackSize)
{
    if (constructionResult != PE_RESULT_NO_ERROR) {
        return constructionResult;
    }
    if (started) {
        return PE_RESULT_SET_ONCE;
    }
    // Each worker's block starts on an alignment boundary, so workers never share a cache line.
    size_t stride =
        (scratchBytes + kWorkerScratchAlignment - 1) / kWorkerScratchAlignment * kWorkerScratchAlignment;
    if (stride < scratchBytes || (requestedWorkerCount != 0 && stride > SIZE_MAX / requestedWorkerCount)) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    size_t totalBytes = stride * requestedWorkerCount;
    if (totalBytes != 0) {
        scratchMemory = static_cast<uint8_t*>(PMemory::allocateAligned(totalBytes, kWorkerScratchAlignment));
        if (scratchMemory == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
    }
    scratchSize = scratchBytes;
    started = true;

    // Workers that fail to start leave no gap: the started ones take consecutive indexes and
    // scratch blocks, and only they are counted, so no one ever waits for a missing worker.
    size_t workerStack = std::max(stackSize, kMinimumWorkerStackSize);
    uint32_t startedCount = 0;
    for (uint32_t attempt = 0; attempt < requestedWorkerCount; ++attempt) {
        PThreadPoolWorker& worker = workers[startedCount];
        worker.pool = this;
        worker.scratchMemory = totalBytes != 0 ? scratchMemory + startedCount * stride : nullptr;
        worker.workerIndex = startedCount;
        PResult result = createFunction(&worker.thread, workerStack, workerEntry, &worker,
                                        kThreadPriorityBelowNormal, kWorkerThreadName);
        if (result != PE_RESULT_NO_ERROR) {
            worker.thread = nullptr;
            Ruviv::printf("Worker thread %u of %u could not be started: %s\n", attempt + 1,
                          requestedWorkerCount, PError::getErrorString(result));
            continue;
        }
        ++startedCount;
    }
    // The workers read their count only after the first hand-over through the pool's semaphores.
    for (uint32_t i = 0; i < startedCount; ++i) {
        workers[i].workerCount = startedCount;
    }
    workerCount = startedCount;
    return PE_RESULT_NO_ERROR;
}

void PThreadPoolBase::joinWorkers()
{
    for (uint32_t i = 0; i < workerCount; ++i) {
        PResult joined = joinThread(workers[i].thread, nullptr);
        RUVIV_ASSERT(joined == PE_RESULT_NO_ERROR, "worker thread %u could not be joined", i);
        (void)releaseThread(workers[i].thread);
        workers[i].thread = nullptr;
    }
    workerCount = 0;
}

uint32_t PThreadPoolBase::workerEntry(void* argument)
{
    PThreadPoolWorker* worker = static_cast<PThreadPoolWorker*>(argument);
    worker->pool->run(*worker);
    return 0;
}

PThreadPool::PThreadPool(uint32_t workerCount, uint32_t capacity, PThreadCreateFunction createFunction)
    : PThreadPoolBase(workerCount, ringCapacity(capacity), createFunction), indexMask(getCapacity() - 1)
{
    // Room for a full ring and one end count per worker.
    uint32_t maximum = getCapacity() + std::min(workerCount, kSemaphoreMaximumCount - getCapacity());
    PResult result = createSemaphore(&workSemaphore, 0, maximum);
    if (result != PE_RESULT_NO_ERROR && constructionResult == PE_RESULT_NO_ERROR) {
        constructionResult = result;
    }
}

PThreadPool::~PThreadPool()
{
    RUVIV_ASSERT(head.load() == tail.load(), "thread pool destroyed with queued jobs");
    // A worker that takes a count and finds the ring empty ends; the queued jobs are run first.
    for (uint32_t i = 0; i < workerCount; ++i) {
        (void)signalSemaphore(workSemaphore, nullptr);
    }
    joinWorkers();
    if (workSemaphore != nullptr) {
        (void)destroySemaphore(workSemaphore);
    }
}

PResult PThreadPool::submit(PThreadPoolJob* job)
{
    if (job == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    uint32_t slot = head.load(std::memory_order_relaxed);
    uint32_t next = (slot + 1) & indexMask;
    if (workerCount == 0 || next == tail.load(std::memory_order_acquire)) {
        return PE_RESULT_RESOURCE_UNAVAILABLE;
    }
    PSemaphoreRecord* completion = nullptr;
    PResult result = semaphoreCache.take(&completion);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    job->completionSemaphore = completion;
    jobs[slot] = job;
    head.store(next, std::memory_order_release);
    (void)signalSemaphore(workSemaphore, nullptr);
    return PE_RESULT_NO_ERROR;
}

void PThreadPool::wait(PThreadPoolJob* job)
{
    if (job == nullptr || job->completionSemaphore == nullptr) {
        return;
    }
    (void)waitSemaphore(job->completionSemaphore);
    semaphoreCache.give(job->completionSemaphore);
    job->completionSemaphore = nullptr;
}

void PThreadPool::run(PThreadPoolWorker& worker)
{
    for (;;) {
        (void)waitSemaphore(workSemaphore);
        PThreadPoolJob* job = nullptr;
        {
            PScopedMutexLock lock(mutex);
            uint32_t slot = tail.load(std::memory_order_relaxed);
            if (slot == head.load(std::memory_order_acquire)) {
                return;
            }
            job = jobs[slot];
            tail.store((slot + 1) & indexMask, std::memory_order_release);
        }
        job->run(worker.scratchMemory, scratchSize);
        // Once signalled the job may be gone: take its semaphore first.
        PSemaphoreRecord* completion = job->completionSemaphore;
        (void)signalSemaphore(completion, nullptr);
    }
}

namespace {

std::atomic<uint32_t> workerThreadCount{0};
std::mutex settingsMutex;
PWorkerPoolSettings poolSettings;

void destroyEnginePools();
std::once_flag exitRegistration;

// One engine pool: created on the first use with a worker count; a pool none of whose workers
// started is dropped, and the getter answers null from then on.
template <typename Pool> class PEnginePool
{
public:
    Pool* get()
    {
        if (workerThreadCount.load() == 0) {
            return nullptr;
        }
        std::lock_guard<std::mutex> guard(mutex);
        if (!tried) {
            tried = true;
            pool = create();
        }
        return pool;
    }

    void destroy()
    {
        std::lock_guard<std::mutex> guard(mutex);
        delete pool;
        pool = nullptr;
    }

private:
    static Pool* create()
    {
        PWorkerPoolSettings settings = getWorkerPoolSettings();
        Pool* created = new (std::nothrow) Pool(workerThreadCount.load(), settings.jobCapacity);
        if (created == nullptr) {
            return nullptr;
        }
        if (created->start(settings.scratchSize, settings.stackSize) != PE_RESULT_NO_ERROR ||
            created->getWorkerCount() == 0) {
            delete created;
            return nullptr;
        }
        std::call_once(exitRegistration, [] { std::atexit(destroyEnginePools); });
        return created;
    }

    std::mutex mutex;
    bool tried = false;
    Pool* pool = nullptr;
};

constinit PEnginePool<PThreadPool> enginePool;
constinit PEnginePool<PThreadPoolQueued> engineQueuedPool;

// Ends and joins the engine's workers at process exit.
void destroyEnginePools()
{
    enginePool.destroy();
    engineQueuedPool.destroy();
}

} // namespace

void setWorkerThreadCount(uint32_t count)
{
    workerThreadCount.store(count);
}

uint32_t getWorkerThreadCount()
{
    return workerThreadCount.load();
}

void setWorkerPoolSettings(uint32_t scratchSize, uint32_t stackSize, uint32_t jobCapacity)
{
    std::lock_guard<std::mutex> guard(settingsMutex);
    poolSettings = {scratchSize, stackSize, jobCapacity};
}

PWorkerPoolSettings getWorkerPoolSettings()
{
    std::lock_guard<std::mutex> guard(settingsMutex);
    return poolSettings;
}

PThreadPool* getThreadPool()
{
    return enginePool.get();
}

PThreadPoolQueued* getThreadPoolQueued()
{
    return engineQueuedPool.get();
}

} // namespace Ruviv
