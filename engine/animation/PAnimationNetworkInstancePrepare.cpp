// Preparing an animation network instance: the graph below the target blender is collected,
// planned into an evaluation order with shared slot-array buffers, and given its per-instance
// data; the set's target names are bound; the job record is sized.
#include "animation/PAnimationNetworkInstance.h"

#include "animation/detail/PAnimationJobRecord.h"
#include "animation/PAnimationTargetBlenderController.h"
#include "animation/PNetworkProcess.h"
#include "base/PMemory.h"
#include "base/PPrint.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Ruviv {

namespace {

constexpr size_t kInstanceDataAlignment = 128;

// Adding 15 and clearing the low four bits gives the next multiple of 16: 20 becomes 32, 32 stays
// 32 and 0 stays 0.
uint32_t roundUp16(uint32_t value)
{
    return (value + 15u) & ~15u;
}

} // namespace

// The steps depend on each other: the graph plan fixes the buffer count and the instance data
// block, the scratch need is computed from the buffer count, and the job record copies all of
// them, so it comes last. A failing step returns before the later ones run.
PResult PAnimationNetworkInstance::prepare()
{
    PAnimationSet* set = target != nullptr ? target->getAnimationSet() : nullptr;
    if (set == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    PResult result = PE_RESULT_NO_ERROR;
    if (PAnimationDataSource* root = target->getDataSource()) {
        result = layOutGraph(root);
    } else {
        // Without a network there is nothing to evaluate; records of an earlier network must not
        // outlive its link.
        freeInstanceData();
        (void)nodeRecords.setCount(0);
        (void)buffers.setCount(0);
    }
    // Bindings survive a repeated prepare with the same set, so only a different set or an earlier
    // forgetResolvedSet triggers a new lookup. The comparison is by address, not by content.
    if (result == PE_RESULT_NO_ERROR && set != resolvedSet) {
        resolvedSet = set;
        result = resolveTargets(set);
    }
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // Each buffer holds one slot per target-table entry, so 3 buffers and a table of 40 entries
    // need 120 slots. Without a network the buffer count is 0, and so is the need.
    scratchNeed = buffers.getCount() * set->getTargetTableCount();
    return buildJobRecord(set->getTargetTableCount());
}

// Walks the graph three times: to detect loops, to count and to collect. The loop check has to
// come first because the other two walks would not end on a cyclic graph.
PResult PAnimationNetworkInstance::layOutGraph(PAnimationDataSource* root)
{
    // Graphs are linked by name from files; a loop would make every later walk endless.
    PAnimationHierarchyDetectLoops loops;
    if (!root->visit(loops, nullptr)) {
        printf("PAnimationNetworkInstance::prepare : %s: the network below %s contains a loop\n", getName(),
               root->getName());
        return PE_RESULT_CORRUPT_DATA;
    }
    // This pass supplies the sizes the arrays need before the collecting pass can write into them.
    PAnimationHierarchyCountNodes count;
    (void)root->visit(count, nullptr);

    freeInstanceData();
    if (timeControllers.setCount(0) != PE_RESULT_NO_ERROR ||
        timeControllers.setCount(count.getTimeControllerCount()) != PE_RESULT_NO_ERROR ||
        nodeRecords.setCount(0) != PE_RESULT_NO_ERROR ||
        nodeRecords.setCount(count.getDataSourceCount()) != PE_RESULT_NO_ERROR) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    // The record array is handed over with a stride of sizeof(NodeRecord), so one node pointer
    // lands in each record; node is the first member of NodeRecord. Both arrays are then cut to
    // the number of entries the pass reports as stored.
    PAnimationHierarchyPopulateArrays populate(timeControllers.getData(), nodeRecords.getData(),
                                               sizeof(NodeRecord));
    (void)root->visit(populate, nullptr);
    timeControllers.shrink(populate.getTimeControllerCount());
    nodeRecords.truncate(populate.getDataSourceCount());

    const PResult result = planEvaluation();
    return result != PE_RESULT_NO_ERROR ? result : layOutInstanceData();
}

// Process i stands for node record i; its inputs are the connected slot-array inputs that are
// data sources of the graph, in input order.
PResult PAnimationNetworkInstance::defineProcesses(PNetworkProcessList& processes) const
{
    const uint32_t count = nodeRecords.getCount();
    const NodeRecord* records = nodeRecords.getData();
    for (uint32_t i = 0; i < count; ++i) {
        const PAnimationHierarchyNode* node = records[i].node;
        // The inner loop's bound on inputCount keeps writes inside this array.
        PNetworkProcessList::InputReference inputs[kMaxNodeInputs];
        uint32_t inputCount = 0;
        for (uint32_t j = 0; j < node->getInputCount() && inputCount < kMaxNodeInputs; ++j) {
            const PObject* input = node->getInput(j);
            if (input == nullptr || node->getInputType(j) != kAnimationConnectionSlotArray) {
                continue;
            }
            // A linear search turns the input pointer into its process number. An input found at
            // record 2 becomes {2, 0}, meaning output 0 of process 2. An input that is not among
            // the records adds no reference.
            for (uint32_t k = 0; k < count; ++k) {
                if (records[k].node == input) {
                    inputs[inputCount++] = {k, 0};
                    break;
                }
            }
        }
        if (!processes.defineProcess(i, node->getName(), inputCount, inputs, 1, nullptr)) {
            printf("PAnimationNetworkInstance::prepare : %s: node %s cannot be planned\n", getName(),
                   node->getName());
            return PE_RESULT_OUT_OF_RANGE;
        }
    }
    return PE_RESULT_NO_ERROR;
}

// Turns the collected records into a plan: the scheduler picks the order and the buffer of each
// output, then the records are rewritten in place, root first. On entry a record needs only its
// node; on success the buffer numbers and input counts are filled in, and the data offsets are
// left for layOutInstanceData.
PResult PAnimationNetworkInstance::planEvaluation()
{
    const uint32_t count = nodeRecords.getCount();
    PNetworkProcessList processes;
    if (!processes.create(count)) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    PResult result = defineProcesses(processes);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // Without releaseFirst a node never writes one of its own input buffers.
    (void)processes.schedule(false);
    // Starting at -1 makes the count below come out as 0 if no step has an output buffer. Outputs
    // in buffers 0, 1, 0 give a highest of 1 and therefore 2 buffers.
    int32_t highest = -1;
    for (uint32_t s = 0; s < count; ++s) {
        highest = std::max(highest, processes.getOutputBufferAtStep(int32_t(s), 0));
    }
    const auto bufferCount = static_cast<uint32_t>(highest + 1);
    if (buffers.setCount(0) != PE_RESULT_NO_ERROR || buffers.setCount(bufferCount) != PE_RESULT_NO_ERROR) {
        return PE_RESULT_OUT_OF_MEMORY;
    }

    // Process numbers refer to the collection order, which the loop below destroys by overwriting
    // the records, so the node pointers are saved first.
    PArray<PAnimationHierarchyNode*> nodes;
    if (nodes.setCount(count) != PE_RESULT_NO_ERROR) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    for (uint32_t i = 0; i < count; ++i) {
        nodes.getData()[i] = nodeRecords.getData()[i].node;
    }
    // The root, scheduled last, writes buffer 0: its buffer number and 0 trade places.
    const int32_t rootBuffer = processes.getOutputBufferAtStep(int32_t(count) - 1, 0);
    // With the root in buffer 2, 2 becomes 0, 0 becomes 2 and 1 stays 1. Inputs and outputs must
    // go through the same mapping, or a node would read a buffer its source did not write.
    // Evaluation relies on the result, since it applies buffer 0 to the targets.
    auto renumber = [rootBuffer](int32_t buffer) {
        return static_cast<uint32_t>(buffer == rootBuffer ? 0 : buffer == 0 ? rootBuffer : buffer);
    };
    for (uint32_t s = 0; s < count; ++s) {
        const auto step = static_cast<int32_t>(s);
        // Steps are stored backwards: of three nodes, step 0 goes to record 2 and step 2, the
        // root, to record 0.
        NodeRecord& record = nodeRecords.getData()[count - 1 - s];
        record = NodeRecord{};
        record.node = nodes.getData()[processes.getProcessAtStep(step)];
        record.inputCount = processes.getInputCountAtStep(step);
        for (uint32_t k = 0; k < record.inputCount; ++k) {
            record.inputBuffers[k] = renumber(processes.getInputBufferAtStep(step, k));
        }
        record.outputBuffer = renumber(processes.getOutputBufferAtStep(step, 0));
    }
    return PE_RESULT_NO_ERROR;
}

// Gives each record an offset into one shared zeroed block. Sizes of 20, 0 and 40 give offsets 0,
// 32 and 32 and a total of 80, so a node without data shares its offset with the next one. Offsets
// are multiples of 16, which keeps each node's data 16-byte aligned within the block.
PResult PAnimationNetworkInstance::layOutInstanceData()
{
    uint32_t total = 0;
    for (uint32_t i = 0; i < nodeRecords.getCount(); ++i) {
        NodeRecord& record = nodeRecords.getData()[i];
        record.instanceDataOffset = total;
        total =
            roundUp16(total + static_cast<const PAnimationDataSource*>(record.node)->getInstanceDataSize());
    }
    // Never empty, so every node's data pointer points into a block.
    instanceData = static_cast<unsigned char*>(PMemory::allocateAligned(total + 16, kInstanceDataAlignment));
    if (instanceData == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    std::memset(instanceData, 0, total + 16);
    // The recorded size leaves out the 16 spare bytes.
    instanceDataSize = total;
    return PE_RESULT_NO_ERROR;
}

// Sizes the table to one entry per target name, in the set's order, and leaves the lookup to the
// virtual findTargets. A set without names leaves an empty table and skips that call.
PResult PAnimationNetworkInstance::resolveTargets(PAnimationSet* set)
{
    const uint32_t count = set->getTargetNameCount();
    if (targets.setCount(0) != PE_RESULT_NO_ERROR || targets.setCount(count) != PE_RESULT_NO_ERROR) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    if (count == 0) {
        return PE_RESULT_NO_ERROR;
    }
    PArray<const char*> names;
    if (names.setCount(count) != PE_RESULT_NO_ERROR) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    // The pointers are borrowed from the set; the array holding them lives only until findTargets
    // returns.
    for (uint32_t i = 0; i < count; ++i) {
        names.getData()[i] = set->getTargetName(i);
    }
    return findTargets(names.getData(), targets.getData(), count);
}

PResult PAnimationNetworkInstance::buildJobRecord(uint32_t entryCount)
{
    PMemory::freeAligned(jobRecord);
    jobRecord = nullptr;
    const uint32_t count = nodeRecords.getCount();
    void* block = PMemory::allocate(sizeof(JobHeader) + size_t(count) * sizeof(JobEntry));
    if (block == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    jobRecord = ::new (block) JobHeader;
    // The header holds a copy of this pointer, so a new instance data block requires a new job
    // record.
    jobRecord->instanceData = instanceData;
    jobRecord->instanceDataSize = instanceDataSize;
    jobRecord->bufferSize = entryCount * static_cast<uint32_t>(sizeof(PAnimationSlot));
    jobRecord->entryCount = entryCount;
    jobRecord->bufferCount = buffers.getCount();
    jobRecord->nodeCount = count;
    JobEntry* entries = jobRecord->getEntries();
    for (uint32_t k = 0; k < count; ++k) {
        // Reading the records from the end restores evaluation order: with three nodes, entry 0
        // comes from record 2 and the last entry from record 0, the root.
        const NodeRecord& record = nodeRecords.getData()[count - 1 - k];
        JobEntry* entry = ::new (entries + k) JobEntry;
        entry->inputCount = record.inputCount;
        std::memcpy(entry->inputBuffers, record.inputBuffers, sizeof(entry->inputBuffers));
        entry->outputBuffer = record.outputBuffer;
        entry->instanceDataOffset = record.instanceDataOffset;
    }
    return PE_RESULT_NO_ERROR;
}

// Clearing the pointer and size lets this run again without a block, as on a first prepare.
void PAnimationNetworkInstance::freeInstanceData()
{
    PMemory::freeAligned(instanceData);
    instanceData = nullptr;
    instanceDataSize = 0;
}

} // namespace Ruviv
