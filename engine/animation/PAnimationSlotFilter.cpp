/*
 * Passes an animation data source's slots on to its output, except at the blocked target table
 * positions, where the output slot is left untouched. The block list is kept as two parallel
 * arrays: ascending table positions for evaluation, and owned key type and name pairs that outlive
 * a rebuild of the set's table. The methods that read or change the list first run resolveBlocks,
 * which brings the positions back in line with the current table. Blocks that arrive before a
 * table exists wait in a pending list, by name, until onCloneComplete turns them into positions.
 * Evaluation sees none of these members; it works from the copy of the positions that buildPacket
 * writes into the packet.
 */
#include "animation/PAnimationSlotFilter.h"

#include "animation/detail/PAnimationLoad.h"
#include "animation/PAnimationPacket.h"
#include "base/PMemory.h"
#include "base/PPrint.h"
#include "core/PAnimationChannelType.h"
#include "core/PLinkHandler.h"
#include "core/PParser.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace Ruviv {

namespace {

// Nothing here assigns these ids; the attribute tables hand out their addresses through the class
// descriptors, and load and save then use them as keys.
uint32_t animDataSourceAttributeId = 0;
uint32_t blockCountAttributeId = 0;
const PAttributeDescriptor kFilterAttributes[] = {
    {"animDataSource", &animDataSourceAttributeId, PAttributeType::String},
    {"blockCount", &blockCountAttributeId, PAttributeType::Integer},
};
uint32_t blockNodeNameAttributeId = 0;
uint32_t blockKeyTypeAttributeId = 0;
const PAttributeDescriptor kBlockAttributes[] = {
    {"blockNodeName", &blockNodeNameAttributeId, PAttributeType::String},
    {"blockKeyType", &blockKeyTypeAttributeId, PAttributeType::String},
};

// Runs without the filter object: the blocked positions come from the packet laid out by
// buildPacket, a count followed by that many ascending positions. A missing input is not an error
// and leaves the whole output as it was; a missing packet blocks nothing.
PResult evaluateFilter(PAnimationSlot* output, const PAnimationSlot* const* inputs, uint32_t inputCount,
                       const void* packet, void*, const PAnimationEvaluationContext& context)
{
    const PAnimationSlot* input = inputCount > 0 ? inputs[0] : nullptr;
    if (input == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    const auto* parameters =
        packet != nullptr ? static_cast<const uint32_t*>(PAnimationPacket::getParameters(packet)) : nullptr;
    const uint32_t n = parameters != nullptr ? parameters[0] : 0;
    const uint32_t* positions = parameters != nullptr ? parameters + 1 : nullptr;
    uint32_t cursor = 0;
    // One forward pass is enough because the positions ascend without duplicates. With positions 2
    // and 5 and seven entries, slots 0, 1, 3, 4 and 6 are copied.
    for (uint32_t j = 0; j < context.entryCount; ++j) {
        if (n > 0 && j == positions[cursor]) {
            // The cursor stops on the last position instead of stepping past it, so the comparison
            // above never reads beyond the list. Once the last position is passed, j is larger
            // than it and cannot match again.
            cursor = std::min(cursor + 1, n - 1);
            continue;
        }
        output[j] = input[j];
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace

PClassDescriptor
    PAnimationSlotFilter::classDescriptor("ANIMATIONSLOTFILTER", &createInstance<PAnimationSlotFilter>,
                                          &PAnimationDataSource::classDescriptor, kFilterAttributes,
                                          sizeof(kFilterAttributes) / sizeof(kFilterAttributes[0]));
// Block elements have no create function and no base class: readBlocks reads them in place as
// children of the filter's element, and no object is made for them.
PClassDescriptor PAnimationSlotFilter::blockClass("ANIMATIONSLOTFILTERBLOCK", nullptr, nullptr,
                                                  kBlockAttributes,
                                                  sizeof(kBlockAttributes) / sizeof(kBlockAttributes[0]));

PAnimationSlotFilter::PAnimationSlotFilter(PDatabase* database, const char* name)
    : PAnimationDataSource(database, name)
{
}

// Both lists own their name copies, so the pending names and those of the resolved blocks are each
// freed here.
PAnimationSlotFilter::~PAnimationSlotFilter()
{
    (void)releaseLink(this, animDataSource);
    clearPending();
    for (uint32_t i = 0; i < blockedNames.getCount(); ++i) {
        PMemory::freeAligned(blockedNames.get(i)->targetName);
    }
}

// Although const, this may reorder or shrink the list, because stale positions are resolved first.
// The same holds for getBlockedPositions, whose pointer should be fetched again after any change
// to the blocks or the table.
uint32_t PAnimationSlotFilter::getBlockedCount() const
{
    resolveBlocks();
    return blocked.getCount();
}

const uint32_t* PAnimationSlotFilter::getBlockedPositions() const
{
    resolveBlocks();
    return blocked.getData();
}

// Checks each stored position against the set's current table and, if one no longer matches, looks
// all of them up again by key type and name. Without a set nothing can be checked, so the list
// stays as it is. Blocks whose target has left the table are dropped for good.
void PAnimationSlotFilter::resolveBlocks() const
{
    const PAnimationSet* set = getAnimationSet();
    const uint32_t count = blocked.getCount();
    if (set == nullptr || count == 0) {
        return;
    }
    const auto holds = [set](uint32_t position, const PendingBlock& block) {
        // A rebuilt table can be shorter than the one the position came from, so the range is
        // checked before the entry is read.
        if (position >= set->getTargetTableCount()) {
            return false;
        }
        const PAnimationTargetEntry& entry = set->getTargetTable()[position];
        const char* name = set->getTargetName(entry.targetNameIndex);
        return entry.keyType == block.keyType && name != nullptr && std::strcmp(name, block.targetName) == 0;
    };
    // The usual case ends here without allocating: one mismatch is enough to force the full
    // lookup, and none means the list is still valid and sorted.
    bool current = true;
    for (uint32_t i = 0; i < count && current; ++i) {
        current = holds(*blocked.get(i), *blockedNames.get(i));
    }
    if (current) {
        return;
    }
    // Each block's new position, or none; the list keeps only the blocks found, sorted again.
    std::vector<std::pair<uint32_t, PendingBlock>> found;
    found.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const PendingBlock& block = *blockedNames.get(i);
        const int32_t nameIndex = set->findTargetName(block.targetName);
        const int32_t position =
            nameIndex < 0 ? -1 : set->findTargetTableEntry(block.keyType, static_cast<uint32_t>(nameIndex));
        // A dropped block's name is freed here, as no list will hold it afterwards. A kept block
        // moves by plain copy, so its name pointer passes through the temporary list back into
        // blockedNames with a single owner.
        if (position < 0) {
            PMemory::freeAligned(block.targetName);
        } else {
            found.emplace_back(static_cast<uint32_t>(position), block);
        }
    }
    // A rebuild can change the relative order of targets. If blocks at 1 and 4 are now found at 6
    // and 3, the list must become 3, 6, since both the evaluation pass and the binary search in
    // blockTarget need ascending positions.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (uint32_t i = 0; i < found.size(); ++i) {
        *blocked.get(i) = found[i].first;
        *blockedNames.get(i) = found[i].second;
    }
    // Shrinking never allocates.
    (void)blocked.setCount(static_cast<uint32_t>(found.size()));
    (void)blockedNames.setCount(static_cast<uint32_t>(found.size()));
}

// Gives -1 both without a set and for a pair the table lacks, so callers handle the two cases
// alike.
int32_t PAnimationSlotFilter::findPosition(const PAnimationChannelType* keyType,
                                           uint32_t targetNameIndex) const
{
    const PAnimationSet* set = getAnimationSet();
    return set != nullptr ? set->findTargetTableEntry(keyType, targetNameIndex) : -1;
}

// Inserts the target at its sorted place in both arrays. Blocking a target that is unknown or
// already blocked succeeds and changes nothing.
PResult PAnimationSlotFilter::blockTarget(const PAnimationChannelType* keyType, uint32_t targetNameIndex)
{
    resolveBlocks();
    const int32_t position = findPosition(keyType, targetNameIndex);
    const uint32_t count = blocked.getCount();
    uint32_t* data = blocked.getData();
    // For a position of -1 the cast gives 4294967295, so the search merely runs to the end; the
    // test below then rejects it before the result is used.
    uint32_t* at = std::lower_bound(data, data + count, uint32_t(position));
    if (position < 0 || (at != data + count && *at == uint32_t(position))) {
        return PE_RESULT_NO_ERROR;
    }
    // The place is kept as an index because growing the array below may move its storage and leave
    // the pointer dangling.
    const uint32_t index = static_cast<uint32_t>(at - data);
    const char* targetName = getAnimationSet()->getTargetName(targetNameIndex);
    // The block keeps its own copy of the name, since the set frees its names when they are
    // replaced or rebuilt, and resolveBlocks needs the name after that.
    char* name = detail::copyText(targetName != nullptr ? targetName : "");
    PResult result = name != nullptr ? blocked.setCount(count + 1) : PE_RESULT_OUT_OF_MEMORY;
    // Both arrays grow or neither does: if the second resize fails, the first is undone, so that
    // an index means the same block in both.
    if (result == PE_RESULT_NO_ERROR) {
        result = blockedNames.setCount(count + 1);
        if (result != PE_RESULT_NO_ERROR) {
            (void)blocked.setCount(count);
        }
    }
    if (result != PE_RESULT_NO_ERROR) {
        PMemory::freeAligned(name);
        return result;
    }
    // Shifts from the back so that no entry is overwritten before it has moved. Inserting 5 into
    // 3, 9 gives index 1: the 9 moves to index 2 and the 5 takes its place.
    for (uint32_t i = count; i > index; --i) {
        *blocked.get(i) = *blocked.get(i - 1);
        *blockedNames.get(i) = *blockedNames.get(i - 1);
    }
    *blocked.get(index) = static_cast<uint32_t>(position);
    *blockedNames.get(index) = PendingBlock{keyType, name};
    return PE_RESULT_NO_ERROR;
}

// Removes the target from both arrays and closes the gap, which keeps the remaining positions
// ascending. A target that is unknown or not blocked counts as success.
PResult PAnimationSlotFilter::unblockTarget(const PAnimationChannelType* keyType, uint32_t targetNameIndex)
{
    resolveBlocks();
    const int32_t position = findPosition(keyType, targetNameIndex);
    const uint32_t count = blocked.getCount();
    uint32_t* data = blocked.getData();
    uint32_t* found = position < 0 ? data + count : std::find(data, data + count, uint32_t(position));
    if (found == data + count) {
        return PE_RESULT_NO_ERROR;
    }
    const uint32_t index = static_cast<uint32_t>(found - data);
    // The name must be freed before the shift below overwrites the only pointer to it.
    PMemory::freeAligned(blockedNames.get(index)->targetName);
    for (uint32_t i = index; i + 1 < count; ++i) {
        *blocked.get(i) = *blocked.get(i + 1);
        *blockedNames.get(i) = *blockedNames.get(i + 1);
    }
    (void)blockedNames.setCount(count - 1);
    return blocked.setCount(count - 1);
}

PResult PAnimationSlotFilter::setFilterInput(PAnimationDataSource* source, PLinkHandler& handler)
{
    return linkSource(source, handler, animDataSource);
}

PObject* PAnimationSlotFilter::getInput(uint32_t index) const
{
    return index == 0 ? animDataSource : nullptr;
}

PResult PAnimationSlotFilter::setInput(uint32_t index, PObject* object)
{
    // A null object passes this test and goes on to setFilterInput as a null source; an object of
    // another class is refused before the unchecked cast below.
    if (index != 0 || (object != nullptr && linkCast<PAnimationDataSource>(object) == nullptr)) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    return setFilterInput(static_cast<PAnimationDataSource*>(object), getDefaultLinkHandler());
}

uint32_t PAnimationSlotFilter::getInputType(uint32_t index) const
{
    return index == 0 ? kAnimationConnectionSlotArray : kAnimationConnectionNone;
}

PResult PAnimationSlotFilter::getInputName(uint32_t index, char* buffer, uint32_t size) const
{
    if (index != 0) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    // The size includes the terminator, so the 16 characters need a buffer of at least 17 bytes.
    if (size < sizeof("Anim Data Source")) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    return copyConnectionName("Anim Data Source", buffer, size);
}

// A false result from the context or from the input ends the walk at once, and leave is then not
// called for this node.
bool PAnimationSlotFilter::visit(PAnimationHierarchyVisitContext& context, PAnimationHierarchyNode* parent)
{
    if (!context.enter(this, parent)) {
        return false;
    }
    if (animDataSource != nullptr && !animDataSource->visit(context, this)) {
        return false;
    }
    context.leave(this, parent);
    return true;
}

// Must match what buildPacket allocates: one word for the count plus one per blocked position, so
// three blocks take 16 parameter bytes.
uint32_t PAnimationSlotFilter::getPacketSize() const
{
    resolveBlocks();
    return PAnimationPacket::getSize(0, static_cast<uint32_t>(sizeof(uint32_t)) * (blocked.getCount() + 1));
}

// The positions are copied, so later calls to blockTarget or unblockTarget do not affect a packet
// already built. Resolving first ensures they refer to the table as it is now.
void* PAnimationSlotFilter::buildPacket(PAnimationEventHook*, uint32_t& size, void*)
{
    resolveBlocks();
    const uint32_t n = blocked.getCount();
    void* packet = PAnimationPacket::allocate(0, static_cast<uint32_t>(sizeof(uint32_t)) * (n + 1), size);
    if (packet != nullptr) {
        auto* parameters = static_cast<uint32_t*>(PAnimationPacket::getParameters(packet));
        parameters[0] = n;
        std::copy(blocked.getData(), blocked.getData() + n, parameters + 1);
    }
    return packet;
}

PAnimationEvaluateFunction PAnimationSlotFilter::getEvaluateFunction() const
{
    return &evaluateFilter;
}

// Blocks are resolved at once only when the set's target table exists already; otherwise they
// wait for onCloneComplete, so that a set whose table is built after the load loses none.
PResult PAnimationSlotFilter::load(PParser& parser)
{
    const char* text = nullptr;
    PResult result = PE_RESULT_NO_ERROR;
    if (parser.readStringAttribute(animDataSourceAttributeId, text)) {
        result = requestLink(this, text, animDataSource);
    }
    int32_t count = 0;
    // A missing count leaves zero blocks. A negative one has to be refused before the cast to
    // unsigned below, where -1 would become 4294967295 blocks to read.
    if (result == PE_RESULT_NO_ERROR && parser.getAttributeValue(blockCountAttributeId, &count) &&
        count < 0) {
        printf("PAnimationSlotFilter::load : %s: negative \"blockCount\"\n", getName());
        result = PE_RESULT_CORRUPT_DATA;
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = PAnimationDataSource::load(parser);
    }
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // Evaluated after the base class has loaded, just before the blocks are read, so that one
    // answer applies to the whole list.
    const bool pending = getAnimationSet() == nullptr || getAnimationSet()->getTargetTableCount() == 0;
    return readBlocks(parser, static_cast<uint32_t>(count), pending);
}

// Expects exactly count block children and stops at the first error. An unknown key type is
// corrupt data, whereas a target name the set does not know is skipped, or kept for later when
// pending.
PResult PAnimationSlotFilter::readBlocks(PParser& parser, uint32_t count, bool pending)
{
    clearPending();
    for (uint32_t i = 0; i < count; ++i) {
        PResult result = detail::expectChild(parser, &blockClass, "PAnimationSlotFilter", getName());
        const char* name = nullptr;
        const char* typeName = nullptr;
        if (result == PE_RESULT_NO_ERROR &&
            (!parser.readStringAttribute(blockNodeNameAttributeId, name) ||
             !parser.readStringAttribute(blockKeyTypeAttributeId, typeName))) {
            printf("PAnimationSlotFilter::load : %s: block without \"blockNodeName\" or \"blockKeyType\"\n",
                   getName());
            result = PE_RESULT_CORRUPT_DATA;
        }
        const PAnimationChannelType* keyType =
            result == PE_RESULT_NO_ERROR ? PAnimationChannelType::find(typeName) : nullptr;
        if (result == PE_RESULT_NO_ERROR && keyType == nullptr) {
            printf("PAnimationSlotFilter::load : %s: unknown key type \"%s\"\n", getName(), typeName);
            result = PE_RESULT_CORRUPT_DATA;
        }
        if (result == PE_RESULT_NO_ERROR && pending) {
            result = addPending(keyType, name);
        } else if (result == PE_RESULT_NO_ERROR) {
            const int32_t nameIndex = getAnimationSet()->findTargetName(name);
            result =
                nameIndex < 0 ? PE_RESULT_NO_ERROR : blockTarget(keyType, static_cast<uint32_t>(nameIndex));
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = detail::stepPastChild(parser);
        }
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return PE_RESULT_NO_ERROR;
}

// The entry is added before its name is copied, so a failed copy leaves an entry with a null name,
// which onCloneComplete has to allow for.
PResult PAnimationSlotFilter::addPending(const PAnimationChannelType* keyType, const char* name)
{
    const uint32_t at = pendingBlocks.getCount();
    PResult result = pendingBlocks.setCount(at + 1);
    if (result == PE_RESULT_NO_ERROR) {
        pendingBlocks.get(at)->keyType = keyType;
        pendingBlocks.get(at)->targetName = detail::copyText(name);
        result = pendingBlocks.get(at)->targetName != nullptr ? PE_RESULT_NO_ERROR : PE_RESULT_OUT_OF_MEMORY;
    }
    return result;
}

void PAnimationSlotFilter::clearPending()
{
    for (uint32_t i = 0; i < pendingBlocks.getCount(); ++i) {
        PMemory::freeAligned(pendingBlocks.get(i)->targetName);
    }
    (void)pendingBlocks.setCount(0);
}

// Turns waiting blocks into positions once there is a set; without one they keep waiting. An empty
// table is rebuilt first, because names and positions can only be looked up in a built one.
PResult PAnimationSlotFilter::onCloneComplete()
{
    PAnimationSet* set = getAnimationSet();
    if (set == nullptr || pendingBlocks.getCount() == 0) {
        return PE_RESULT_NO_ERROR;
    }
    PResult result = set->getTargetTableCount() == 0 ? set->rebuildTargets() : PE_RESULT_NO_ERROR;
    for (uint32_t i = 0; i < pendingBlocks.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        const PendingBlock* block = pendingBlocks.get(i);
        const int32_t nameIndex = block->targetName != nullptr ? set->findTargetName(block->targetName) : -1;
        if (nameIndex >= 0) {
            result = blockTarget(block->keyType, static_cast<uint32_t>(nameIndex));
        }
    }
    // The pending list is emptied on failure too. Names the set does not know are dropped here
    // without an error.
    clearPending();
    return result;
}

// Reads the stored position as it is, so callers resolve the blocks first; i must be below the
// blocked count. Null means there is no set or the position lies past the table.
const PAnimationTargetEntry* PAnimationSlotFilter::getBlockedEntry(uint32_t i) const
{
    const PAnimationSet* set = getAnimationSet();
    const uint32_t position = *blocked.get(i);
    return set != nullptr && position < set->getTargetTableCount() ? set->getTargetTable() + position : nullptr;
}

PResult PAnimationSlotFilter::save(PParser& parser)
{
    resolveBlocks();
    PResult result = parser.writeLinkAttribute(animDataSourceAttributeId, PAttributeType::Link,
                                               PConstLinkProxy<PAnimationDataSource>(&animDataSource));
    const PAnimationSet* set = getAnimationSet();
    int32_t written = 0;
    // The count is written before the block elements, and load expects exactly that many, so it is
    // worked out with the same test that the writing loop uses. After resolving, three blocks
    // count as 3 with a set and as 0 without one.
    for (uint32_t i = 0; i < blocked.getCount(); ++i) {
        written += getBlockedEntry(i) != nullptr ? 1 : 0;
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.setAttributeValue(blockCountAttributeId, PAttributeType::Integer, &written);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = PAnimationDataSource::save(parser);
    }
    for (uint32_t i = 0; i < blocked.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        const PAnimationTargetEntry* entry = getBlockedEntry(i);
        if (entry == nullptr) {
            continue;
        }
        const char* name = set->getTargetName(entry->targetNameIndex);
        result = parser.beginElement(&blockClass);
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.setAttributeValue(blockNodeNameAttributeId, PAttributeType::String,
                                              name != nullptr ? name : "");
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.setAttributeValue(blockKeyTypeAttributeId, PAttributeType::String,
                                              entry->keyType->getName());
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.endEmptyElement();
        }
    }
    return result;
}

PResult PAnimationSlotFilter::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    resolveBlocks();
    PResult result = PAnimationDataSource::cloneUserData(clone, handler);
    auto* copy = static_cast<PAnimationSlotFilter*>(clone);
    if (result == PE_RESULT_NO_ERROR && animDataSource != nullptr) {
        result = setLink(handler, copy, animDataSource, copy->animDataSource);
    }
    // The set is dereferenced below only when getBlockedEntry returned an entry, which implies
    // that the set is not null.
    const PAnimationSet* set = getAnimationSet();
    for (uint32_t i = 0; i < blocked.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        const PAnimationTargetEntry* entry = getBlockedEntry(i);
        if (entry == nullptr) {
            continue;
        }
        // A clone into another database gets its set once the clone completes: its blocks wait.
        result = copy->getAnimationSet() == set
                     ? copy->blockTarget(entry->keyType, entry->targetNameIndex)
                     : copy->addPending(entry->keyType, set->getTargetName(entry->targetNameIndex) != nullptr
                                                            ? set->getTargetName(entry->targetNameIndex)
                                                            : "");
    }
    return result;
}

void PAnimationSlotFilter::releaseLinks()
{
    (void)releaseLink(this, animDataSource);
    PAnimationDataSource::releaseLinks();
}

} // namespace Ruviv
