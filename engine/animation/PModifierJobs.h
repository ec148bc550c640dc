#pragma once

#include "base/PError.h"
#include "base/PThreadPool.h"

#include <cstddef>
#include <cstdint>

namespace Ruviv {

class PRenderInterface;

// Bytes of the work area one modifier job runs in, and the alignment of its start.
constexpr size_t kModifierWorkAreaSize = 262144;
constexpr size_t kModifierWorkAreaAlignment = 128;

// Runs one frame of a modifier network instance from its descriptor: the stream evaluation runs
// every modifier over the elements in batches, reading unique inputs in place and writing external
// outputs straight into their destinations; internal outputs live in the work area. Writes the
// counts and the notify word last. Any thread; touches only the descriptor, the work area and the
// memory the descriptor names.
void evaluateStreams(void* descriptor, void* workArea, PRenderInterface* renderInterface);

// Runs one frame of a packet network from its descriptor, packet by packet: the modifiers before
// the packet stage over the packet's elements, the packet modifiers (again while the last one asks
// for another call), then the modifiers after them over the elements produced; external outputs and
// indices go straight to their destinations. resultCount is the elements produced, secondCount the
// indices. Any thread, like evaluateStreams.
void evaluatePackets(void* descriptor, void* workArea, PRenderInterface* renderInterface);

// The pool job of one stream evaluation; lives in an element of the "MNIThreadPoolJobs" freelist.
class PMNIThreadPoolJobStream final : public PFreelistAllocatedThreadPoolJob
{
public:
    PMNIThreadPoolJobStream(void* descriptor, PRenderInterface* renderInterface)
        : descriptor(descriptor), renderInterface(renderInterface)
    {
    }
    void run(void* scratch, size_t scratchSize) override;

private:
    void* descriptor;
    PRenderInterface* renderInterface;
};

// The pool job of one packet evaluation; lives in an element of the "MNIThreadPoolJobs" freelist.
class PMNIThreadPoolJobPacket final : public PFreelistAllocatedThreadPoolJob
{
public:
    PMNIThreadPoolJobPacket(void* descriptor, PRenderInterface* renderInterface)
        : descriptor(descriptor), renderInterface(renderInterface)
    {
    }
    void run(void* scratch, size_t scratchSize) override;

private:
    void* descriptor;
    PRenderInterface* renderInterface;
};

// Engine start and end: with a worker pool (the engine's queued pool unless another is given) the
// starters hand the evaluations to it, otherwise they run them at once. 13 when the job freelist
// cannot be made. The pool must outlive terminateModifierJobs.
[[nodiscard]] PResult initialiseModifierJobs();
[[nodiscard]] PResult initialiseModifierJobs(PThreadPoolQueued* pool);
void terminateModifierJobs();
// True between initialiseModifierJobs and terminateModifierJobs when a worker pool takes the jobs.
bool areModifierJobsPooled();

// Starts an evaluation: the queued pool job, or null when it already ran on the calling thread (no
// pool, no job element, a full queue, or worker scratch smaller than the work area). Main thread.
PFreelistAllocatedThreadPoolJob* startStreamJob(void* descriptor, void* workArea,
                                                PRenderInterface* renderInterface);
PFreelistAllocatedThreadPoolJob* startPacketJob(void* descriptor, void* workArea,
                                                PRenderInterface* renderInterface);
// Waits for a job a starter returned and gives its element back. Main thread.
void finishModifierJob(PFreelistAllocatedThreadPoolJob* job);

// The work area of evaluations run on the main thread. Main thread only.
void* getModifierStaticWorkArea();

} // namespace Ruviv
