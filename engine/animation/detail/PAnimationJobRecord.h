#pragma once

#include "animation/PAnimationNetworkInstance.h"
#include "base/PThreadPool.h"

#include <cstdint>

namespace Ruviv {

// The frame's work of one instance as its job reads it: written on the main thread before the
// job is submitted, read by the job. One heap block, the header followed by one entry per node
// record in evaluation order.
struct PAnimationNetworkInstance::JobHeader
{
    // All bits set before every submission.
    uint32_t state = ~0u;
    unsigned char* instanceData = nullptr;
    uint32_t instanceDataSize = 0;
    // Cleared before every submission.
    uint32_t done = 0;
    // Bytes of one slot array.
    uint32_t bufferSize = 0;
    uint32_t entryCount = 0;
    uint32_t bufferCount = 0;
    // Written before every submission.
    const PAnimationTargetEntry* targetTable = nullptr;
    uint32_t nodeCount = 0;

    JobEntry* getEntries() { return reinterpret_cast<JobEntry*>(this + 1); }
};

struct PAnimationNetworkInstance::JobEntry
{
    uint32_t inputCount = 0;
    uint32_t inputBuffers[kMaxNodeInputs] = {};
    uint32_t outputBuffer = 0;
    // This frame's packet and its size.
    const void* packet = nullptr;
    uint32_t packetSize = 0;
    uint32_t instanceDataOffset = 0;
};

// The evaluation of one instance on a worker, made in an element of the "ANIThreadPoolJobs"
// freelist.
class PAnimationNetworkInstance::PANIThreadPoolJob final : public PFreelistAllocatedThreadPoolJob
{
public:
    explicit PANIThreadPoolJob(PAnimationNetworkInstance* instance) : instance(instance) {}

    void run(void* scratch, size_t scratchSize) override;

private:
    PAnimationNetworkInstance* instance;
};

} // namespace Ruviv
