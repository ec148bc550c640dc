#pragma once

#include "animation/PAnimationDataSource.h"
#include "base/PArray.h"
#include "base/PCompactArray.h"
#include "base/PError.h"
#include "core/PObject.h"

#include <cstdint>

namespace Ruviv {

class PAnimCloneRename;
class PAnimationTargetBlenderController;
class PNetworkProcessList;
class PUserAttributeSemantic;

// What one target name of the set is bound to: a scene node, another named object or a user
// attribute list, and the detail: 0, an index taken from the name (a morph weight number) or the
// user attribute semantic.
struct PAnimationTargetBinding
{
    PObject* object = nullptr;
    intptr_t detail = 0;

    int32_t getIndex() const { return static_cast<int32_t>(detail); }
    const PUserAttributeSemantic* getSemantic() const
    {
        return reinterpret_cast<const PUserAttributeSemantic*>(detail);
    }
};

// One use of an animation network on concrete scene objects ("ANIMATIONNETWORKINSTANCE",
// abstract): it binds the target names of the network's animation set to objects, flattens the
// graph below its target blender into an evaluation order with as few intermediate slot arrays as
// the graph allows, lays out every node's per-instance data, and each frame evaluates the network
// in place or as one job on the engine's worker pool. Main thread, except that between a job
// update and waitForJob the instance, its network and its bound objects belong to the job.
class PAnimationNetworkInstance : public PObject, public PAnimationEventHook
{
public:
    static PClassDescriptor classDescriptor;
    // The optional rename table element.
    static PClassDescriptor renameClass;

    // Planned inputs per node.
    static constexpr uint32_t kMaxNodeInputs = 32;
    // Instances started per batch of updateAnimationNetworks.
    static constexpr uint32_t kBatchSize = 32;

    // One data source of the graph as the evaluation sees it.
    struct NodeRecord
    {
        PAnimationHierarchyNode* node = nullptr;
        uint32_t inputCount = 0;
        uint32_t inputBuffers[kMaxNodeInputs] = {};
        uint32_t outputBuffer = 0;
        uint32_t instanceDataOffset = 0;
    };

    PAnimationNetworkInstance(PDatabase* database, const char* name);
    ~PAnimationNetworkInstance() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    [[nodiscard]] PResult setTarget(PAnimationTargetBlenderController* blender, PLinkHandler& handler);
    PAnimationTargetBlenderController* getTarget() const { return target; }

    // The bound-target table: one binding per target name of the set the targets were resolved for.
    uint32_t getTargetCount() const { return targets.getCount(); }
    // Null for a bad index.
    PObject* getTargetObject(uint32_t index) const;
    const PAnimationTargetBinding* getTargetBinding(uint32_t index) const { return targets.get(index); }
    // 3 for a bad index.
    [[nodiscard]] PResult setTargetObject(uint32_t index, PObject* object);
    [[nodiscard]] PResult setTargetDetail(uint32_t index, intptr_t detail);

    // Takes ownership of `table` (the old one is deleted; null just deletes it).
    void setRenameTable(PAnimCloneRename* table);
    // The table, which the caller now owns; the instance forgets it.
    PAnimCloneRename* takeRenameTable();
    const PAnimCloneRename* getRenameTable() const { return renameTable; }

    // Plans the graph below the target blender, resolves the targets when the blender's set
    // changed and sizes the job record. 0 without a blender or set; 13 without memory; the error
    // of planning or findTargets.
    [[nodiscard]] PResult prepare();
    // Evaluates this frame: in place on the calling thread, or (with a worker pool) submitted as a
    // job that waitForJob completes. 0 when evaluated, submitted or there is nothing to evaluate;
    // 17 when the shared scratch is smaller than the need (nothing is evaluated; the first time
    // this instance finds it so, it says so through the print callback); 13 when the scratch left
    // this batch is too small. Main thread.
    [[nodiscard]] PResult update();
    // Waits for the job update submitted, if any. 0.
    [[nodiscard]] PResult waitForJob();
    // Slot arrays the in-place evaluation needs: buffer count x target-table entries, in units
    // of sizeof(PAnimationSlot).
    uint32_t getScratchNeed() const { return scratchNeed; }
    uint32_t getBufferCount() const { return buffers.getCount(); }
    // The evaluation order read backwards: record 0 is the root data source.
    uint32_t getNodeCount() const { return nodeRecords.getCount(); }
    const NodeRecord* getNodeRecord(uint32_t index) const { return nodeRecords.get(index); }
    uint32_t getInstanceDataSize() const { return instanceDataSize; }

    // Binds `names` (count target names) into `targets`; every binding is cleared first, and a
    // name that cannot be bound is reported and stays null. 1 for null arrays. 0.
    [[nodiscard]] virtual PResult findTargets(const char* const* names, PAnimationTargetBinding* bindings,
                                              uint32_t count);
    // Binds one name; 24 here (subclasses decide how names are found).
    [[nodiscard]] virtual PResult findTarget(const char* name, PAnimationTargetBinding& binding);
    // The events an event controller of the network fires: nothing here.
    void onAnimationEvent(const PAnimationEvent& event, float previousTime, float currentTime) override;

    // 6 without "target" or for a rename element without its attributes or strings; the link
    // request's result; the object's load.
    [[nodiscard]] PResult load(PParser& parser) override;
    // "target", the object's part, then the rename table of the current targets when one is needed.
    [[nodiscard]] PResult save(PParser& parser) override;
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;
    void releaseLinks() override;
    // Builds the set's targets when its table is empty, then prepares.
    [[nodiscard]] PResult onCloneComplete() override;

    // The shared evaluation state. initialiseJobs at engine start (nothing without a worker pool; 13
    // when the job freelist cannot be made), terminateJobs at engine end.
    [[nodiscard]] static PResult initialiseJobs();
    static void terminateJobs();
    // The shared scratch of in-place evaluation: `units` slot arrays' worth of PAnimationSlot at
    // `base` (16-byte aligned), owned by the caller. Main thread.
    static void setScratch(PAnimationSlot* base, uint32_t units);
    static void resetScratch();
    // The scratch setScratch last set (null and 0 when none), e.g. to set it again after a caller
    // lent its own for a while. Main thread.
    static PAnimationSlot* getScratchBase();
    static uint32_t getScratchUnits();
    // The largest getScratchNeed of every instance of every database, each database held shared
    // meanwhile: the units a shared scratch needs for every instance to evaluate in place. Main
    // thread.
    static uint32_t findLargestScratchNeed();
    // How many evaluations every instance has run since the program started, in place or as jobs.
    static uint64_t getEvaluationCount();

protected:
    // Binds a name of the form "#object", "#object#index" or "#object#attr:semantic" against this
    // instance's database (through the rename table); an object that is not there stays null.
    void findTargetInDatabase(const char* name, PAnimationTargetBinding& binding) const;
    // Forgets the set the targets were resolved for, so the next prepare resolves them again.
    void forgetResolvedSet() { resolvedSet = nullptr; }

private:
    class PANIThreadPoolJob;
    struct JobHeader;
    struct JobEntry;

    [[nodiscard]] PResult layOutGraph(PAnimationDataSource* root);
    [[nodiscard]] PResult planEvaluation();
    [[nodiscard]] PResult defineProcesses(PNetworkProcessList& processes) const;
    [[nodiscard]] PResult layOutInstanceData();
    [[nodiscard]] PResult resolveTargets(PAnimationSet* set);
    [[nodiscard]] PResult buildJobRecord(uint32_t entryCount);
    void freeInstanceData();
    // Builds every node's packet for this frame into the job entries, in evaluation order or root
    // first.
    void buildPackets(bool evaluationOrder);
    // Runs the evaluation functions in order with buffer b at slots + b x entries, then applies
    // buffer 0 to the targets.
    void evaluate(PAnimationSlot* slots);
    [[nodiscard]] PResult evaluateInPlace();
    [[nodiscard]] PResult saveRenameTable(PParser& parser);
    [[nodiscard]] PResult loadRenameTable(PParser& parser);

    PCompactArray<PAnimationHierarchyNode*> timeControllers;
    PArray<NodeRecord> nodeRecords;
    PCompactArray<PAnimationTargetBinding> targets;
    const PAnimationSet* resolvedSet = nullptr;
    PAnimationTargetBlenderController* target = nullptr;
    PAnimCloneRename* renameTable = nullptr;
    uint32_t scratchNeed = 0;
    // Set once update has reported a shared scratch too small for this instance.
    bool scratchShortReported = false;
    unsigned char* instanceData = nullptr;
    uint32_t instanceDataSize = 0;
    PCompactArray<PAnimationSlot*> buffers;
    JobHeader* jobRecord = nullptr;
    PANIThreadPoolJob* pendingJob = nullptr;
};

// The per-frame animation update of a database: updates its network instances in batches of at
// most kBatchSize started jobs, waits for each batch, and resets the shared scratch before every
// batch and once at the end. Main thread.
void updateAnimationNetworks(PDatabase* database);

} // namespace Ruviv
