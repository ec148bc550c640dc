// The per-frame evaluation of animation network instances: in place with the shared scratch, or
// as one job per instance on the engine's worker pool, and the batch driver of a database.
#include "animation/PAnimationNetworkInstance.h"

#include "animation/detail/PAnimationJobRecord.h"
#include "animation/PAnimationTargetBlenderController.h"
#include "base/PFreelistAllocator.h"
#include "base/PPrint.h"
#include "base/PThreadPool.h"
#include "core/PDatabase.h"
#include "core/PDatabaseIterator.h"
#include "core/PDatabaseRegistry.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace Ruviv {

namespace {

constexpr uint32_t kJobsPerBlock = 128;

// The evaluation state every instance shares. Main thread.
struct SharedEvaluation
{
    // The pool is borrowed: terminateJobs clears the pointer but never deletes it. Null sends
    // update() down the in-place path on the calling thread.
    PThreadPoolQueued* pool = nullptr;
    // Owned here. It exists whenever pool is set, because initialiseJobs stores the pool last.
    PFreelistAllocator* jobs = nullptr;
    PAnimationSlot* scratch = nullptr;
    // Length of the scratch in slots, not bytes; it is 0 whenever scratch is null.
    uint32_t scratchUnits = 0;
    uint32_t scratchUsed = 0;
};

SharedEvaluation shared;

// Evaluations finished, on the main thread and on the workers alike.
std::atomic<uint64_t> evaluations{0};

} // namespace

// Drops the previous allocator first, so a second call leaks nothing. Having no pool is not an
// error: shared.pool then stays null and instances are evaluated in place.
PResult PAnimationNetworkInstance::initialiseJobs()
{
    terminateJobs();
    PThreadPoolQueued* pool = getThreadPoolQueued();
    if (pool == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    shared.jobs =
        new (std::nothrow) PFreelistAllocator(sizeof(PANIThreadPoolJob), kJobsPerBlock, "ANIThreadPoolJobs");
    if (shared.jobs == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    shared.pool = pool;
    return PE_RESULT_NO_ERROR;
}

// Wait for pending jobs before calling this: their records come from the allocator deleted here,
// and waitForJob no longer waits once the pool pointer is null.
void PAnimationNetworkInstance::terminateJobs()
{
    delete shared.jobs;
    shared.jobs = nullptr;
    shared.pool = nullptr;
}

void PAnimationNetworkInstance::setScratch(PAnimationSlot* base, uint32_t units)
{
    shared.scratch = base;
    shared.scratchUnits = base != nullptr ? units : 0;
    shared.scratchUsed = 0;
}

void PAnimationNetworkInstance::resetScratch()
{
    shared.scratchUsed = 0;
}

PAnimationSlot* PAnimationNetworkInstance::getScratchBase()
{
    return shared.scratch;
}

uint32_t PAnimationNetworkInstance::getScratchUnits()
{
    return shared.scratchUnits;
}

// The largest single need, not the sum, over the instances of every registered database; 0 when
// there are none. Id 0 both starts and ends the walk, and each database is held under a shared
// lock while it is searched.
uint32_t PAnimationNetworkInstance::findLargestScratchNeed()
{
    uint32_t need = 0;
    for (uint32_t id = PDatabaseRegistry::getNextDatabaseId(0); id != 0; id = PDatabaseRegistry::getNextDatabaseId(id)) {
        const PDatabaseSharedLock hold(id, false);
        for (PDatabaseListableIterator<PAnimationNetworkInstance> it(hold.getDatabase()); it.isValid(); it.next()) {
            need = std::max(need, it.getCurrent()->getScratchNeed());
        }
    }
    return need;
}

uint64_t PAnimationNetworkInstance::getEvaluationCount()
{
    // Relaxed order is enough for a plain tally: no other data is published through this counter.
    return evaluations.load(std::memory_order_relaxed);
}

// Fills the same entries in either direction; only the order in which packets are built differs.
// With 3 nodes, evaluation order visits entries 0, 1, 2 (records 2, 1, 0), the other order entries
// 2, 1, 0 (records 0, 1, 2).
void PAnimationNetworkInstance::buildPackets(bool evaluationOrder)
{
    const uint32_t count = nodeRecords.getCount();
    JobEntry* entries = jobRecord->getEntries();
    for (uint32_t n = 0; n < count; ++n) {
        // Entry k describes node record count - 1 - k.
        const uint32_t k = evaluationOrder ? n : count - 1 - n;
        auto* node = static_cast<PAnimationDataSource*>(nodeRecords.getData()[count - 1 - k].node);
        JobEntry& entry = entries[k];
        entry.packet = node->buildPacket(this, entry.packetSize, instanceData + entry.instanceDataOffset);
    }
}

// Cuts the slots into one run of entryCount per buffer, runs the nodes from the last record to the
// first, then hands buffer 0 to the target. With 50 entries, buffer 2 starts at slot 100. It runs
// on a worker or on the calling thread, so everything it reads must stay unchanged until
// waitForJob returns.
void PAnimationNetworkInstance::evaluate(PAnimationSlot* slots)
{
    const JobHeader& header = *jobRecord;
    const uint32_t entryCount = header.entryCount;
    for (uint32_t b = 0; b < buffers.getCount(); ++b) {
        buffers.getData()[b] = slots + size_t(b) * entryCount;
    }
    PAnimationEvaluationContext context;
    context.entries = header.targetTable;
    context.entryCount = entryCount;
    const uint32_t count = header.nodeCount;
    const JobEntry* entries = jobRecord->getEntries();
    for (uint32_t k = 0; k < count; ++k) {
        const JobEntry& entry = entries[k];
        const auto* node =
            static_cast<const PAnimationDataSource*>(nodeRecords.getData()[count - 1 - k].node);
        const PAnimationSlot* inputs[kMaxNodeInputs];
        for (uint32_t i = 0; i < entry.inputCount; ++i) {
            inputs[i] = buffers.getData()[entry.inputBuffers[i]];
        }
        PAnimationSlot* output = buffers.getData()[entry.outputBuffer];
        // Scratch memory holds leftovers of earlier nodes and instances. Clearing exactly one
        // buffer gives zeros to a node without an evaluate function and to entries that a function
        // leaves alone.
        std::memset(static_cast<void*>(output), 0, header.bufferSize);
        if (PAnimationEvaluateFunction function = node->getEvaluateFunction()) {
            (void)function(output, inputs, entry.inputCount, entry.packet,
                           header.instanceData + entry.instanceDataOffset, context);
        }
    }
    (void)target->applyToTargets(this, buffers.getData()[0]);
    evaluations.fetch_add(1, std::memory_order_relaxed);
}

// Finished when it returns and sets no pendingJob, so a later waitForJob has nothing to wait for.
PResult PAnimationNetworkInstance::evaluateInPlace()
{
    evaluate(shared.scratch + size_t(shared.scratchUsed));
    return PE_RESULT_NO_ERROR;
}

PResult PAnimationNetworkInstance::update()
{
    const PAnimationSet* set = target != nullptr ? target->getAnimationSet() : nullptr;
    const uint32_t entryCount = set != nullptr ? set->getTargetTableCount() : 0;
    // Nothing to evaluate counts as success; the batch driver then waits on an instance without a
    // job, which returns at once.
    if (entryCount == 0 || jobRecord == nullptr || nodeRecords.getCount() == 0) {
        return PE_RESULT_NO_ERROR;
    }
    // The set's table may have been rebuilt since prepare: the buffers follow its length now.
    scratchNeed = buffers.getCount() * entryCount;
    // evaluate() takes its sizes from the job record, not from the set, so both must be refreshed
    // before any evaluation starts.
    jobRecord->entryCount = entryCount;
    jobRecord->bufferSize = entryCount * static_cast<uint32_t>(sizeof(PAnimationSlot));
    // Checked even when a pool exists, because every instance may still fall back to
    // evaluateInPlace and the shared scratch. For example, 3 buffers of 40 entries need 120 slots.
    if (shared.scratchUnits < scratchNeed) {
        // Said once per instance: the owner of the scratch sizes it on the main thread, never here.
        if (!scratchShortReported) {
            scratchShortReported = true;
            const char* name = getName();
            printf("PAnimationNetworkInstance::update: %s needs a scratch of %u slots, the shared scratch "
                   "holds %u; it is not evaluated\n",
                   name != nullptr ? name : "(unnamed)", scratchNeed, shared.scratchUnits);
        }
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    if (shared.scratchUsed + uint64_t(scratchNeed) > shared.scratchUnits) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    // The address is stored, not a copy: the set's table must not be rebuilt while a job is
    // pending.
    jobRecord->targetTable = set->getTargetTable();
    if (shared.pool == nullptr) {
        buildPackets(false);
        return evaluateInPlace();
    }

    buildPackets(true);
    // Reset before the submit, since run() sets done to 1 from a worker.
    jobRecord->done = 0;
    jobRecord->state = ~0u;
    // An instance whose buffers do not fit a worker's scratch block, or that gets no job, is
    // evaluated here: waiting for a later batch would wait for ever while memory stays short.
    if (uint64_t(scratchNeed) * sizeof(PAnimationSlot) > shared.pool->getScratchSize()) {
        return evaluateInPlace();
    }
    auto* job = PFreelistAllocatedThreadPoolJob::create<PANIThreadPoolJob>(*shared.jobs, this);
    if (PFreelistAllocatedThreadPoolJob::submit(job, *shared.pool, *shared.jobs) != PE_RESULT_NO_ERROR) {
        return evaluateInPlace();
    }
    // Set only after a successful submit, so waitForJob never waits for a job the pool did not
    // take.
    pendingJob = job;
    return PE_RESULT_NO_ERROR;
}

// Uses the scratch block passed in by the pool instead of the shared one. The done mark comes
// after the evaluation, when the targets have been applied.
void PAnimationNetworkInstance::PANIThreadPoolJob::run(void* scratch, size_t)
{
    instance->evaluate(static_cast<PAnimationSlot*>(scratch));
    instance->jobRecord->done = 1;
}

PResult PAnimationNetworkInstance::waitForJob()
{
    if (pendingJob != nullptr && shared.pool != nullptr) {
        PFreelistAllocatedThreadPoolJob::waitAndRelease(pendingJob, *shared.pool, *shared.jobs);
    }
    pendingJob = nullptr;
    return PE_RESULT_NO_ERROR;
}

// Works in batches of at most kBatchSize instances: update each, kick the pool, then wait for the
// whole batch before the next one starts. No job started here is still pending when the function
// returns. Instances whose update fails are stepped over and not waited for.
void updateAnimationNetworks(PDatabase* database)
{
    if (database == nullptr) {
        return;
    }
    PDatabaseListableIterator<PAnimationNetworkInstance> it(database);
    while (it.isValid()) {
        PAnimationNetworkInstance::resetScratch();
        PAnimationNetworkInstance* batch[PAnimationNetworkInstance::kBatchSize];
        uint32_t started = 0;
        bool visited = false;
        while (it.isValid() && started < PAnimationNetworkInstance::kBatchSize) {
            PAnimationNetworkInstance* instance = it.getCurrent();
            const PResult result = instance->update();
            // 13: this batch has no scratch left for it; the next batch tries it again. A batch
            // that visited nothing else steps on, so one instance never holds the walk up.
            if (result == PE_RESULT_OUT_OF_MEMORY && visited) {
                break;
            }
            if (result == PE_RESULT_NO_ERROR) {
                batch[started++] = instance;
            }
            visited = true;
            it.next();
        }
        if (shared.pool != nullptr) {
            shared.pool->kick();
        }
        for (uint32_t i = 0; i < started; ++i) {
            (void)batch[i]->waitForJob();
        }
    }
    PAnimationNetworkInstance::resetScratch();
}

} // namespace Ruviv
