#pragma once

#include "animation/PAnimationHierarchyNode.h"
#include "animation/PAnimationSet.h"
#include "base/PError.h"

#include <cstdint>

namespace Ruviv {

class PLinkHandler;
class PParser;
struct PAnimationEvent;

// One value of a slot array: the value of target-table entry j and a copy of that entry. A slot
// whose entry copy has no key type is absent.
struct alignas(16) PAnimationSlot
{
    // A rotation is a quaternion (x, y, z, w); a translation or scale uses x, y, z; a scalar x.
    float value[4] = {};
    PAnimationTargetEntry entry;

    bool isPresent() const { return entry.keyType != nullptr; }
};

// What every evaluation function is told about the network's targets.
struct PAnimationEvaluationContext
{
    const PAnimationTargetEntry* entries = nullptr;
    // The length of every slot array.
    uint32_t entryCount = 0;
    uint32_t reserved[2] = {};
};

// Evaluates one node: writes `output` (entryCount slots, cleared by the caller) from the input
// slot arrays (an unconnected input is null), the packet built this frame (null when the node
// built none) and the node's per-instance data. Reads nothing else, so it may run on a worker
// thread. 0.
using PAnimationEvaluateFunction = PResult (*)(PAnimationSlot* output, const PAnimationSlot* const* inputs,
                                               uint32_t inputCount, const void* packet, void* instanceData,
                                               const PAnimationEvaluationContext& context);

// The network instance as the data sources see it while they build their packets: the receiver of
// the animation events an event controller fires. Main thread only.
class PAnimationEventHook
{
public:
    virtual ~PAnimationEventHook() = default;
    // One event whose time lies in [previousTime, currentTime] (or across a wrap).
    virtual void onAnimationEvent(const PAnimationEvent& event, float previousTime, float currentTime) = 0;
};

// Base of the animation graph's nodes that produce slot arrays ("ANIMATIONDATASOURCE", abstract),
// one slot per entry of the target table of the animation set they share. Evaluation has two
// stages: buildPacket on the main thread fixes everything the frame needs, then the evaluation
// function, which may run on a worker, reads only the packet, its inputs and its per-instance
// data. Per-frame state lives in the per-instance data, never in the object, so several network
// instances can evaluate one network. Edited on the main thread only.
class PAnimationDataSource : public PAnimationHierarchyNode
{
public:
    static PClassDescriptor classDescriptor;

    PAnimationDataSource(PDatabase* database, const char* name);
    ~PAnimationDataSource() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    PAnimationSet* getAnimationSet() const { return animationSet; }
    // Links the set through `handler`; the handler's result.
    [[nodiscard]] PResult setAnimationSet(PAnimationSet* set, PLinkHandler& handler);

    // One output, the slot array.
    uint32_t getOutputType(uint32_t index) const override;
    // "Slot Array": 3 for an index other than 0, then 17 for a short buffer, then 1 for null.
    [[nodiscard]] PResult getOutputName(uint32_t index, char* buffer, uint32_t size) const override;

    // Bytes of per-instance data the node needs (zero-filled by the instance before the first frame).
    virtual uint32_t getInstanceDataSize() const;
    // Bytes of the packet buildPacket would build now.
    virtual uint32_t getPacketSize() const;
    // Bytes the evaluation reads through the packet's transfer list.
    virtual uint32_t getWorkingSize() const;
    // This frame's packet (null and size 0 when the node needs none or memory ran out). Main thread.
    virtual void* buildPacket(PAnimationEventHook* instance, uint32_t& size, void* instanceData);
    virtual PAnimationEvaluateFunction getEvaluateFunction() const = 0;

    // 6 without "animationSet"; the link request's result; the node's load.
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;
    void releaseLinks() override;

protected:
    // The check of a data-source input on connection: 17 when this node has no set, 19 when the
    // source's set differs, else 0.
    [[nodiscard]] PResult checkSameSet(const PAnimationDataSource* source) const;
    // Links a data-source input after checkSameSet; null clears the field.
    [[nodiscard]] PResult linkSource(PAnimationDataSource* source, PLinkHandler& handler,
                                     PAnimationDataSource*& field);

private:
    PAnimationSet* animationSet = nullptr;
};

} // namespace Ruviv
