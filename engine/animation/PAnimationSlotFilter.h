#pragma once

#include "animation/PAnimationDataSource.h"
#include "base/PArray.h"

namespace Ruviv {

class PAnimationChannelType;
struct PAnimationTargetEntry;

// Passes its input's slot array with chosen targets removed ("ANIMATIONSLOTFILTER"), so that a
// layer drives only part of a model. Blocked targets are kept as sorted positions in the set's
// target table, each with its key type and target name; in files they are named by target name and
// key type. When the set's table is rebuilt, the positions are found again by name, so a block stays
// on its target (a target the new table lacks is dropped). Edited and packed on the main thread,
// evaluated on any thread.
class PAnimationSlotFilter : public PAnimationDataSource
{
public:
    static PClassDescriptor classDescriptor;
    // The element of one blocked target.
    static PClassDescriptor blockClass;

    PAnimationSlotFilter(PDatabase* database, const char* name);
    // Releases the links and frees the names of pending blocks.
    ~PAnimationSlotFilter() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Blocks the set's target-table entry (key type, target name index); nothing for an entry the
    // table lacks or one blocked already. 13 when the list cannot grow (it is then unchanged).
    [[nodiscard]] PResult blockTarget(const PAnimationChannelType* keyType, uint32_t targetNameIndex);
    // Lets the entry pass again; nothing when it is not blocked. 0.
    [[nodiscard]] PResult unblockTarget(const PAnimationChannelType* keyType, uint32_t targetNameIndex);
    uint32_t getBlockedCount() const;
    // Ascending target-table positions in the set's current table.
    const uint32_t* getBlockedPositions() const;

    // 17 without an animation set, 19 for a source on another set; null clears it.
    [[nodiscard]] PResult setFilterInput(PAnimationDataSource* source, PLinkHandler& handler);
    PAnimationDataSource* getFilterInput() const { return animDataSource; }

    uint32_t getInputCount() const override { return 1; }
    PObject* getInput(uint32_t index) const override;
    [[nodiscard]] PResult setInput(uint32_t index, PObject* object) override;
    uint32_t getInputType(uint32_t index) const override;
    [[nodiscard]] PResult getInputName(uint32_t index, char* buffer, uint32_t size) const override;
    bool visit(PAnimationHierarchyVisitContext& context, PAnimationHierarchyNode* parent) override;

    uint32_t getPacketSize() const override;
    void* buildPacket(PAnimationEventHook* instance, uint32_t& size, void* instanceData) override;
    PAnimationEvaluateFunction getEvaluateFunction() const override;

    // 6 for a missing block element or attribute or an unregistered key type; the link and resize
    // results. Blocks wait until the set and its target table are known (onCloneComplete).
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;
    void releaseLinks() override;
    // Turns pending blocks into positions once the set is known (its empty table is built first).
    [[nodiscard]] PResult onCloneComplete() override;

private:
    struct PendingBlock
    {
        const PAnimationChannelType* keyType = nullptr;
        // Owned (PMemory).
        char* targetName = nullptr;
    };

    // The set's table entry of blocked position i (the positions are current after resolveBlocks).
    const PAnimationTargetEntry* getBlockedEntry(uint32_t i) const;
    // Finds the blocked positions again by target name when the set's table no longer holds the
    // blocked targets where they were (its table was rebuilt); blocks whose target is gone are
    // dropped.
    void resolveBlocks() const;
    // The position of the entry in the set's table, -1 without one.
    int32_t findPosition(const PAnimationChannelType* keyType, uint32_t targetNameIndex) const;
    [[nodiscard]] PResult readBlocks(PParser& parser, uint32_t count, bool pending);
    // A copy of `name` waits with its key type; 13 without memory.
    [[nodiscard]] PResult addPending(const PAnimationChannelType* keyType, const char* name);
    void clearPending();

    // Ascending positions and, at the same index, the key type and owned name of the target.
    mutable PArray<uint32_t> blocked;
    mutable PArray<PendingBlock> blockedNames;
    PAnimationDataSource* animDataSource = nullptr;
    PArray<PendingBlock> pendingBlocks;
};

} // namespace Ruviv
