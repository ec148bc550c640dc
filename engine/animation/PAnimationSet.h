#pragma once

#include "animation/PAnimationHierarchyNode.h"
#include "base/PArray.h"
#include "base/PCompactArray.h"
#include "base/PError.h"
#include "core/PDatabaseClone.h"

#include <cstdint>

namespace Ruviv {

class PAnimation;
class PAnimationChannelType;
class PLinkHandler;
class PParser;

// One entry of an animation set's target table: one animated (target name, key type) pair.
struct PAnimationTargetEntry
{
    const PAnimationChannelType* keyType = nullptr;
    // Index into the set's target names.
    uint32_t targetNameIndex = 0;
    // Copy of the key type's target flags (1 rotation, 2 scale, 4 translation, 8 stepped).
    uint32_t targetFlags = 0;
    // Slot permutation: the entries at slot(0), slot(1), ... come grouped by target name index
    // ascending, and within one target in table order.
    uint32_t slot = 0;
};

// The animations one animated model can play ("ANIMATIONSET"), a node of the animation graph whose
// outputs are its animations. From their channels it derives the model's animated targets: the
// distinct target names in first-seen order and the target table, one entry per (target name,
// key type) pair ordered by key-type id and then name index, both descending. The table fixes the
// layout of every per-frame value array of the graph. Built on the thread that completes the
// database or prepares an instance; read (never written) during evaluation, also by workers.
class PAnimationSet : public PAnimationHierarchyNode
{
public:
    static PClassDescriptor classDescriptor;
    static PClassDescriptor animationRefClass;

    // Table positions and per-target offsets are 16-bit.
    static constexpr uint32_t kMaxTargetTableCount = 65535;

    PAnimationSet(PDatabase* database, const char* name);
    ~PAnimationSet() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Animations.
    uint32_t getAnimationCount() const { return animations.getCount(); }
    // Null past the end.
    PAnimation* getAnimation(uint32_t index) const;
    // 13 without memory (nothing changes); new entries are null, dropped ones released.
    [[nodiscard]] PResult setAnimationCount(uint32_t n);
    // 1 for null, 3 for a bad index; the handler's result.
    [[nodiscard]] PResult setAnimation(uint32_t index, PAnimation* animation, PLinkHandler& handler);
    [[nodiscard]] PResult addAnimation(PAnimation* animation);
    // The animation when listed, else null.
    PAnimation* containsAnimation(const PAnimation* animation) const;
    // The first animation named `name` ignoring letter case, or null.
    PAnimation* findAnimation(const char* name) const;
    // 19 when absent; otherwise the last animation takes its place.
    [[nodiscard]] PResult removeAnimation(PAnimation* animation);
    // A deep copy of `animation` (its own channels and key blocks) in `database`, added to this
    // set, with the target names it brings added when this is not `sourceSet`; the target table is
    // not rebuilt. Null when `sourceSet` does not hold the animation or the copy fails.
    PAnimation* importAnimation(PAnimation* animation, PAnimationSet* sourceSet, PDatabase* database);

    // Target names (owned copies, distinct, first-seen order).
    uint32_t getTargetNameCount() const { return targetNames.getCount(); }
    // Null past the end or for an unset entry.
    const char* getTargetName(uint32_t index) const;
    // New entries null, dropped names freed; 13 without memory.
    [[nodiscard]] PResult setTargetNameCount(uint32_t n);
    // 1 for null, 3 for a bad index, 13 when the copy fails; the old name is freed.
    [[nodiscard]] PResult setTargetName(uint32_t index, const char* name);
    [[nodiscard]] PResult addTargetName(const char* name);
    // Exact comparison; -1 for null or an unknown name.
    int32_t findTargetName(const char* name) const;

    // The target table.
    uint32_t getTargetTableCount() const { return targetTable.getCount(); }
    const PAnimationTargetEntry* getTargetTable() const { return targetTable.getData(); }
    // Position of the entry for (keyType, nameIndex), -1 when there is none.
    int32_t findTargetTableEntry(const PAnimationChannelType* keyType, uint32_t nameIndex) const;

    // Rebuilds the target names from the animations (their bindings emptied) and then the table.
    [[nodiscard]] PResult rebuildTargets();
    // Appends the target names of the animation's channels and constant channels not known yet.
    // 13 without memory.
    [[nodiscard]] PResult addTargetNamesOf(const PAnimation* animation);
    // 13 without memory; 3 when the table would pass kMaxTargetTableCount (it is then empty).
    [[nodiscard]] PResult buildTargetTable();
    // Lets later channels share the earlier channel's time or value block when the two are equal.
    [[nodiscard]] PResult mergeIdenticalKeyBlocks();
    // Drops the target names no channel or constant channel refers to (the last name fills each
    // gap). The table and the bindings are not rebuilt.
    [[nodiscard]] PResult pruneTargetNames();

    // Graph node: the outputs are the animations; there are no inputs.
    uint32_t getOutputCount() const override { return animations.getCount(); }
    PObject* getOutput(uint32_t index) override;
    uint32_t getInputCount() const override { return 0; }
    PObject* getInput(uint32_t) const override { return nullptr; }
    [[nodiscard]] PResult setInput(uint32_t index, PObject* object) override;
    uint32_t getInputType(uint32_t) const override { return kAnimationConnectionNone; }
    uint32_t getOutputType(uint32_t index) const override;
    [[nodiscard]] PResult getInputName(uint32_t index, char* buffer, uint32_t size) const override;
    // The animation's name: 3 for a bad index, then 1 for a null buffer, 17 for a short one.
    [[nodiscard]] PResult getOutputName(uint32_t index, char* buffer, uint32_t size) const override;
    bool visit(PAnimationHierarchyVisitContext& context, PAnimationHierarchyNode* parent) override;

    // 6 for a missing "animationCount", "ANIMATIONREF" or "animation"; the error of a resize or link
    // request.
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    // The clone lists the animations through `handler` and copies the target names (not the table).
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;
    void releaseLinks() override;
    // Builds the targets when the table is empty.
    [[nodiscard]] PResult onCloneComplete() override;

private:
    PCompactArray<PAnimation*> animations;
    PCompactArray<char*> targetNames;
    PArray<PAnimationTargetEntry> targetTable;
};

// The cloner of importAnimation: it copies the channels and key blocks an animation links along
// with it, and shares everything else.
class PDatabaseCloneAnimationDeep final : public PDatabaseClone
{
public:
    PDatabaseCloneAnimationDeep(PDatabase* sourceDatabase, PDatabase* targetDatabase);

    bool shouldCloneTarget(const PClassDescriptor* descriptor) const override;
};

} // namespace Ruviv
