/*
 * Runs jobs in two alternating batches: the submitter fills one job array while the workers run
 * the other. Jobs pass from submit into the filling batch, kick publishes that batch through
 * runningBatch and the start semaphores, and each woken worker signals the batch's done semaphore
 * once, which waitForBatch collects. The job arrays, counts and activeWorkers are plain fields, so
 * the semaphores order access to them: the submitter writes them before signalling and changes
 * them again only after the done signals are in.
 */
#include "base/PThreadPool.h"

#include "base/PMemory.h"
#include "base/PSemaphore.h"

#include <algorithm>

namespace Ruviv {

PThreadPoolQueued::PThreadPoolQueued(uint32_t workerCount, uint32_t capacity,
                                     PThreadCreateFunction createFunction)
    : PThreadPoolBase(workerCount, capacity, createFunction)
{
    size_t bytes = std::max<size_t>(static_cast<size_t>(capacity) * sizeof(PThreadPoolJob*), 1);
    secondJobs = static_cast<PThreadPoolJob**>(PMemory::allocate(bytes));
    if (secondJobs == nullptr) {
        constructionResult = PE_RESULT_OUT_OF_MEMORY;
    } else {
        std::fill_n(secondJobs, capacity, nullptr);
    }
    // A worker is woken at most once per batch, and batches run one after the other.
    uint32_t maximum = std::max(workerCount, 1u);
    startSemaphores = static_cast<PSemaphoreRecord**>(PMemory::allocate(maximum * sizeof(PSemaphoreRecord*)));
    if (startSemaphores == nullptr) {
        constructionResult = PE_RESULT_OUT_OF_MEMORY;
    } else {
        std::fill_n(startSemaphores, maximum, nullptr);
        startSemaphoreCount = maximum;
        for (uint32_t i = 0; i < maximum; ++i) {
            PResult result = createSemaphore(&startSemaphores[i], 0, 2);
            // Keeps the first semaphore failure, since start can return only one result.
            if (result != PE_RESULT_NO_ERROR && constructionResult == PE_RESULT_NO_ERROR) {
                constructionResult = result;
            }
        }
    }
    for (uint32_t batch = 0; batch < 2; ++batch) {
        // Every woken worker may signal before the submitter collects anything, so with 4 workers
        // up to 4 signals can pile up.
        PResult result = createSemaphore(&doneSemaphores[batch], 0, maximum);
        if (result != PE_RESULT_NO_ERROR && constructionResult == PE_RESULT_NO_ERROR) {
            constructionResult = result;
        }
    }
}

PThreadPoolQueued::~PThreadPoolQueued()
{
    // Must come before stopping is set: a worker that wakes and sees stopping leaves without
    // running its batch.
    waitForBatch(0);
    waitForBatch(1);
    // Every kicked batch is done, so each worker waits at the start of the batch kicked next.
    stopping.store(true);
    for (uint32_t i = 0; i < workerCount && i < startSemaphoreCount; ++i) {
        (void)signalSemaphore(startSemaphores[i], nullptr);
    }
    joinWorkers();
    // Workers wait on these semaphores until their loops end, so they are destroyed only after the
    // join.
    for (uint32_t i = 0; i < startSemaphoreCount; ++i) {
        if (startSemaphores[i] != nullptr) {
            (void)destroySemaphore(startSemaphores[i]);
        }
    }
    PMemory::freeAligned(startSemaphores);
    for (PSemaphoreRecord* semaphore : doneSemaphores) {
        if (semaphore != nullptr) {
            (void)destroySemaphore(semaphore);
        }
    }
    PMemory::freeAligned(secondJobs);
}

PResult PThreadPoolQueued::submit(PThreadPoolJob* job)
{
    if (job == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    if (workerCount == 0) {
        return PE_RESULT_RESOURCE_UNAVAILABLE;
    }
    // Lets wait find the batch after a kick has moved currentBatch on.
    job->batch = currentBatch;
    uint32_t& count = jobCounts[currentBatch];
    if (count >= capacity) {
        return PE_RESULT_RESOURCE_UNAVAILABLE;
    }
    PThreadPoolJob** batchJobs = currentBatch == 0 ? jobs : secondJobs;
    batchJobs[count++] = job;
    return PE_RESULT_NO_ERROR;
}

void PThreadPoolQueued::kick()
{
    uint32_t batch = currentBatch;
    if (jobCounts[batch] == 0) {
        return;
    }
    waited[batch] = false;
    currentBatch = batch ^ 1;
    // The batch about to fill may still be running: its jobs and count must not change under the
    // workers, so it is waited for first.
    waitForBatch(currentBatch);
    // Cleared only now because the workers of that batch read the count while they ran.
    jobCounts[currentBatch] = 0;
    const uint32_t active = std::min(workerCount, jobCounts[batch]);
    activeWorkers[batch] = active;
    // Stored, like activeWorkers, before the first signal, since a worker reads both as soon as it
    // wakes.
    runningBatch.store(batch);
    for (uint32_t i = 0; i < active; ++i) {
        (void)signalSemaphore(startSemaphores[i], nullptr);
    }
}

void PThreadPoolQueued::wait(PThreadPoolJob* job)
{
    if (job == nullptr) {
        return;
    }
    uint32_t batch = job->batch;
    if (batch == currentBatch && jobCounts[batch] != 0) {
        kick();
    }
    waitForBatch(batch);
}

void PThreadPoolQueued::waitForBatch(uint32_t batch)
{
    if (waited[batch]) {
        return;
    }
    // Takes one signal per woken worker, which brings the semaphore back to 0; a leftover would
    // let a later wait on this batch return too early.
    for (uint32_t i = 0; i < activeWorkers[batch]; ++i) {
        (void)waitSemaphore(doneSemaphores[batch]);
    }
    waited[batch] = true;
}

void PThreadPoolQueued::run(PThreadPoolWorker& worker)
{
    for (;;) {
        (void)waitSemaphore(startSemaphores[worker.workerIndex]);
        // Tested before the batch is read, because the closing signal comes with no batch to run.
        if (stopping.load()) {
            return;
        }
        const uint32_t batch = runningBatch.load();
        const uint32_t active = activeWorkers[batch];
        const uint32_t slot = worker.workerIndex;
        workerWakes.fetch_add(1);
        PThreadPoolJob* const* batchJobs = batch == 0 ? jobs : secondJobs;
        const uint32_t count = jobCounts[batch];
        // With 10 jobs and 4 active workers, slot 1 runs jobs 1, 5 and 9. The strides never
        // overlap, so the workers share the array without a lock.
        for (uint32_t i = slot; i < count; i += active) {
            batchJobs[i]->run(worker.scratchMemory, scratchSize);
        }
        (void)signalSemaphore(doneSemaphores[batch], nullptr);
    }
}

} // namespace Ruviv
