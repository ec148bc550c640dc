/*
 * Decides where a modifier evaluation runs: as a queued job on a worker pool, or at once on the
 * calling thread. Two function pointers, one for streams and one for packets, hold the current
 * choice; they begin with the inline versions and change together at initialisation and
 * termination. A pooled start takes a job element from the shared freelist and returns the job,
 * which the caller later passes to finishModifierJob. An inline start returns null, so the caller
 * can treat both cases alike.
 */
#include "animation/PModifierJobs.h"

#include "base/PFreelistAllocator.h"

#include <new>

namespace Ruviv {

namespace {

using Starter = PFreelistAllocatedThreadPoolJob* (*)(void* descriptor, void* workArea,
                                                     PRenderInterface* renderInterface);

constexpr uint32_t kJobsPerBlock = 128;
// Both job types share one freelist, so an element must hold the larger of them.
constexpr size_t kJobElementSize = sizeof(PMNIThreadPoolJobStream) > sizeof(PMNIThreadPoolJobPacket)
                                       ? sizeof(PMNIThreadPoolJobStream)
                                       : sizeof(PMNIThreadPoolJobPacket);

// Static rather than on the stack because it takes 262144 bytes. It is a single buffer, so only
// one evaluation may use it at a time.
alignas(kModifierWorkAreaAlignment) uint8_t staticWorkArea[kModifierWorkAreaSize];

PThreadPoolQueued* jobPool = nullptr;
// Raw storage lets the freelist be constructed at initialisation and destroyed at termination
// instead of living as long as the program.
alignas(PFreelistAllocator) uint8_t freelistStorage[sizeof(PFreelistAllocator)];
PFreelistAllocator* jobFreelist = nullptr;

PFreelistAllocatedThreadPoolJob* runStreamsInline(void* descriptor, void* workArea,
                                                  PRenderInterface* renderInterface)
{
    evaluateStreams(descriptor, workArea, renderInterface);
    return nullptr;
}

PFreelistAllocatedThreadPoolJob* runPacketsInline(void* descriptor, void* workArea,
                                                  PRenderInterface* renderInterface)
{
    evaluatePackets(descriptor, workArea, renderInterface);
    return nullptr;
}

// A job the pool cannot take (no element, a full queue) runs here and now, so no instance waits
// for a job that never runs.
template <typename Job>
PFreelistAllocatedThreadPoolJob* startPooled(void* descriptor, void* workArea,
                                             PRenderInterface* renderInterface, Starter inlineStarter)
{
    // A pooled job runs in the worker's scratch and not in workArea, so the scratch must hold a
    // full work area; a smaller one sends every evaluation down the inline path.
    if (jobPool == nullptr || jobFreelist == nullptr || jobPool->getScratchSize() < kModifierWorkAreaSize) {
        return inlineStarter(descriptor, workArea, renderInterface);
    }
    // The job keeps only the descriptor and render interface pointers, so both must stay valid
    // until the job has finished.
    Job* job = PFreelistAllocatedThreadPoolJob::create<Job>(*jobFreelist, descriptor, renderInterface);
    if (PFreelistAllocatedThreadPoolJob::submit(job, *jobPool, *jobFreelist) != PE_RESULT_NO_ERROR) {
        return inlineStarter(descriptor, workArea, renderInterface);
    }
    return job;
}

PFreelistAllocatedThreadPoolJob* startStreamsPooled(void* descriptor, void* workArea,
                                                    PRenderInterface* renderInterface)
{
    return startPooled<PMNIThreadPoolJobStream>(descriptor, workArea, renderInterface, &runStreamsInline);
}

PFreelistAllocatedThreadPoolJob* startPacketsPooled(void* descriptor, void* workArea,
                                                    PRenderInterface* renderInterface)
{
    return startPooled<PMNIThreadPoolJobPacket>(descriptor, workArea, renderInterface, &runPacketsInline);
}

// Inline by default, so evaluations can be started without a pool or before initialisation.
Starter streamStarter = &runStreamsInline;
Starter packetStarter = &runPacketsInline;

} // namespace

// The scratch size is ignored here because startPooled compared it with the work area size before
// queueing the job.
void PMNIThreadPoolJobStream::run(void* scratch, size_t)
{
    evaluateStreams(descriptor, scratch, renderInterface);
}

void PMNIThreadPoolJobPacket::run(void* scratch, size_t)
{
    evaluatePackets(descriptor, scratch, renderInterface);
}

PResult initialiseModifierJobs()
{
    return initialiseModifierJobs(getThreadPoolQueued());
}

PResult initialiseModifierJobs(PThreadPoolQueued* pool)
{
    jobPool = pool;
    if (jobPool == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    // A repeated call keeps the existing freelist and adds another block of 128 elements to it.
    if (jobFreelist == nullptr) {
        jobFreelist =
            ::new (freelistStorage) PFreelistAllocator(kJobElementSize, kJobsPerBlock, "MNIThreadPoolJobs");
    }
    if (!jobFreelist->addBlock(kJobsPerBlock)) {
        // Undoes the partial setup: the freelist is destroyed and the starters are inline, so
        // evaluations still run after this failure.
        terminateModifierJobs();
        return PE_RESULT_OUT_OF_MEMORY;
    }
    // The starters are switched last, once the pool and the freelist elements they depend on
    // exist.
    streamStarter = &startStreamsPooled;
    packetStarter = &startPacketsPooled;
    return PE_RESULT_NO_ERROR;
}

// Every started job must have gone through finishModifierJob before this, because the freelist
// that holds the job elements is destroyed here and later finish calls do nothing.
void terminateModifierJobs()
{
    jobPool = nullptr;
    if (jobFreelist != nullptr) {
        jobFreelist->~PFreelistAllocator();
        jobFreelist = nullptr;
    }
    streamStarter = &runStreamsInline;
    packetStarter = &runPacketsInline;
}

bool areModifierJobsPooled()
{
    // Checking one starter is enough, as both are switched together. A single job may still run
    // inline when the pool cannot take it.
    return streamStarter == &startStreamsPooled;
}

PFreelistAllocatedThreadPoolJob* startStreamJob(void* descriptor, void* workArea,
                                                PRenderInterface* renderInterface)
{
    return streamStarter(descriptor, workArea, renderInterface);
}

PFreelistAllocatedThreadPoolJob* startPacketJob(void* descriptor, void* workArea,
                                                PRenderInterface* renderInterface)
{
    return packetStarter(descriptor, workArea, renderInterface);
}

void finishModifierJob(PFreelistAllocatedThreadPoolJob* job)
{
    // Null is what an inline start returns; that evaluation is already complete, so there is
    // nothing to wait for or give back.
    if (job != nullptr && jobPool != nullptr && jobFreelist != nullptr) {
        PFreelistAllocatedThreadPoolJob::waitAndRelease(job, *jobPool, *jobFreelist);
    }
}

void* getModifierStaticWorkArea()
{
    return staticWorkArea;
}

} // namespace Ruviv
