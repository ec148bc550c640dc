/*
 * Keeps an ordered list of linked animations, a list of the target names their channels drive, and
 * a table with one entry per pair of key type and target name. The table refers to names by index,
 * so names are collected first and the table is built from them afterwards; rebuildTargets does
 * both in that order. Adding, importing, removing or pruning changes the lists but not the table,
 * which stays as it was until the next rebuild. Animations are held through links, while the names
 * are copies the set owns. Only the animation references are saved, since names and table can be
 * derived again from the channels.
 */
#include "animation/PAnimationSet.h"

#include "animation/detail/PAnimationLoad.h"
#include "animation/detail/PTargetNameIndex.h"
#include "animation/PAnimation.h"
#include "animation/PAnimationChannel.h"
#include "animation/PAnimationChannelDataBlock.h"
#include "animation/PArrayLinkPolicy.h"
#include "base/PMemory.h"
#include "base/PPrint.h"
#include "core/PAnimationChannelType.h"
#include "core/PLinkHandler.h"
#include "core/PParser.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace Ruviv {

namespace {

uint32_t animationCountAttributeId = 0;
const PAttributeDescriptor kSetAttributes[] = {
    {"animationCount", &animationCountAttributeId, PAttributeType::Integer},
};
uint32_t animationAttributeId = 0;
const PAttributeDescriptor kAnimationRefAttributes[] = {
    {"animation", &animationAttributeId, PAttributeType::String},
};

// Calls `visit`(key type, target name) for every channel with a typed value block and every
// constant channel with a key type, of every listed animation in order.
template <typename Visit> void forEachTarget(const PAnimationSet& set, Visit&& visit)
{
    for (uint32_t a = 0; a < set.getAnimationCount(); ++a) {
        const PAnimation* animation = set.getAnimation(a);
        if (animation == nullptr) {
            continue;
        }
        for (uint32_t c = 0; c < animation->getChannelCount(); ++c) {
            const PAnimationChannel* channel = animation->getChannel(c);
            const PAnimationChannelType* type = channel != nullptr ? channel->getValueKeyType() : nullptr;
            if (type != nullptr) {
                visit(type, animation->getChannelTarget(c));
            }
        }
        for (uint32_t k = 0; k < animation->getConstantChannelCount(); ++k) {
            if (const PAnimationChannelType* type = animation->getConstantChannelKeyType(k)) {
                visit(type, animation->getConstantChannelTarget(k));
            }
        }
    }
}

// Calls `visit`(channel) for every channel of every listed animation, in order.
template <typename Visit> void forEachChannel(const PAnimationSet& set, Visit&& visit)
{
    for (uint32_t a = 0; a < set.getAnimationCount(); ++a) {
        const PAnimation* animation = set.getAnimation(a);
        for (uint32_t c = 0; animation != nullptr && c < animation->getChannelCount(); ++c) {
            if (PAnimationChannel* channel = animation->getChannel(c)) {
                visit(channel);
            }
        }
    }
}

} // namespace

PClassDescriptor PAnimationSet::classDescriptor("ANIMATIONSET", &createInstance<PAnimationSet>,
                                                &PAnimationHierarchyNode::classDescriptor, kSetAttributes,
                                                sizeof(kSetAttributes) / sizeof(kSetAttributes[0]));
// Describes the child elements that load and save use for each reference. It has no create
// function and no base class, because no object of this kind is ever made.
PClassDescriptor PAnimationSet::animationRefClass("ANIMATIONREF", nullptr, nullptr, kAnimationRefAttributes,
                                                  sizeof(kAnimationRefAttributes) /
                                                      sizeof(kAnimationRefAttributes[0]));

PAnimationSet::PAnimationSet(PDatabase* database, const char* name) : PAnimationHierarchyNode(database, name)
{
}

// Links are released before the array that holds them is emptied; the names go last.
PAnimationSet::~PAnimationSet()
{
    PAnimationSet::releaseLinks();
    PArrayLinks<PAnimation> links(this);
    (void)animations.setCount(0, links);
    (void)setTargetNameCount(0);
}

// Null stands both for an index past the end and for an entry whose link is empty, so loops over
// the list must test the result.
PAnimation* PAnimationSet::getAnimation(uint32_t index) const
{
    PAnimation* const* entry = animations.get(index);
    return entry != nullptr ? *entry : nullptr;
}

PResult PAnimationSet::setAnimationCount(uint32_t n)
{
    PArrayLinks<PAnimation> links(this);
    return animations.setCount(n, links);
}

// Null is refused, so an entry cannot be cleared this way; removeAnimation takes entries out.
PResult PAnimationSet::setAnimation(uint32_t index, PAnimation* animation, PLinkHandler& handler)
{
    if (animation == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    PAnimation** entry = animations.get(index);
    if (entry == nullptr) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    return setLink(handler, this, animation, *entry);
}

// Grows the list by one and links the new last entry. Duplicates are not looked for, and neither
// the names nor the table take in the new targets until rebuildTargets runs.
PResult PAnimationSet::addAnimation(PAnimation* animation)
{
    if (animation == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    const uint32_t index = animations.getCount();
    PResult result = setAnimationCount(index + 1);
    return result == PE_RESULT_NO_ERROR ? setAnimation(index, animation, getDefaultLinkHandler()) : result;
}

// Compares addresses, not names, and returns the list's own non-const pointer. Null is never
// found, even when the list has empty entries.
PAnimation* PAnimationSet::containsAnimation(const PAnimation* animation) const
{
    for (uint32_t i = 0; animation != nullptr && i < animations.getCount(); ++i) {
        if (getAnimation(i) == animation) {
            return getAnimation(i);
        }
    }
    return nullptr;
}

// Ignores case and returns the first match, unlike findTargetName, which compares exactly.
PAnimation* PAnimationSet::findAnimation(const char* name) const
{
    for (uint32_t i = 0; name != nullptr && i < animations.getCount(); ++i) {
        PAnimation* animation = getAnimation(i);
        if (animation != nullptr && animation->getName() != nullptr &&
            strcasecmp(animation->getName(), name) == 0) {
            return animation;
        }
    }
    return nullptr;
}

// Does not keep the order: the last animation fills the gap. Removing B from A, B, C, D leaves A,
// D, C. Only the first occurrence is removed.
PResult PAnimationSet::removeAnimation(PAnimation* animation)
{
    const uint32_t count = animations.getCount();
    uint32_t index = 0;
    while (index < count && getAnimation(index) != animation) {
        ++index;
    }
    if (animation == nullptr || index == count) {
        return PE_RESULT_NOT_FOUND;
    }
    const uint32_t last = count - 1;
    // The old link must be released before the last one is moved over it. When the removed entry
    // is itself the last, shrinking the list is enough.
    if (index != last) {
        (void)releaseLink(this, *animations.get(index));
        (void)moveLink(*animations.get(last), *animations.get(index));
    }
    return setAnimationCount(last);
}

// Copies an animation of sourceSet, with its channels and their data blocks, into the given
// database and appends the copy. Returns null when the animation is not in sourceSet. The target
// table is not rebuilt here.
PAnimation* PAnimationSet::importAnimation(PAnimation* animation, PAnimationSet* sourceSet,
                                           PDatabase* database)
{
    if (sourceSet == nullptr || sourceSet->containsAnimation(animation) == nullptr || database == nullptr) {
        return nullptr;
    }
    PDatabaseCloneAnimationDeep cloner(animation->getDatabase(), database);
    PObject* copy = nullptr;
    if (cloner.cloneObject(animation, database, copy) != PE_RESULT_NO_ERROR) {
        return nullptr;
    }
    // Links are resolved before the copy is used, because the names added below are read through
    // its channels.
    if (cloner.resolveLinks() != PE_RESULT_NO_ERROR) {
        // The cloner only forgets its records when it goes; it never reads them again.
        delete copy;
        return nullptr;
    }
    auto* clone = static_cast<PAnimation*>(copy);
    // A copy made within the same set drives the same targets as its source, so there are no new
    // names to add.
    if (sourceSet != this && addTargetNamesOf(clone) != PE_RESULT_NO_ERROR) {
        return nullptr;
    }
    return addAnimation(clone) == PE_RESULT_NO_ERROR ? clone : nullptr;
}

const char* PAnimationSet::getTargetName(uint32_t index) const
{
    char* const* entry = targetNames.get(index);
    return entry != nullptr ? *entry : nullptr;
}

PResult PAnimationSet::setTargetNameCount(uint32_t n)
{
    PArrayOwnedStrings strings;
    return targetNames.setCount(n, strings);
}

// The old text is freed before the new one is copied, so the name passed in must not be the
// entry's own string. When the copy fails, the entry is left null.
PResult PAnimationSet::setTargetName(uint32_t index, const char* name)
{
    if (name == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    char** entry = targetNames.get(index);
    if (entry == nullptr) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    PMemory::freeAligned(*entry);
    *entry = detail::copyText(name);
    return *entry != nullptr ? PE_RESULT_NO_ERROR : PE_RESULT_OUT_OF_MEMORY;
}

// Appends without looking for an equal name; addTargetNamesOf is the caller that keeps names
// unique.
PResult PAnimationSet::addTargetName(const char* name)
{
    if (name == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    const uint32_t index = targetNames.getCount();
    PResult result = setTargetNameCount(index + 1);
    return result == PE_RESULT_NO_ERROR ? setTargetName(index, name) : result;
}

// Linear search with exact case. Returns the first of equal names, or -1 for null or no match.
int32_t PAnimationSet::findTargetName(const char* name) const
{
    for (uint32_t i = 0; name != nullptr && i < targetNames.getCount(); ++i) {
        const char* entry = getTargetName(i);
        if (entry != nullptr && std::strcmp(entry, name) == 0) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// Uses the same key comparison as buildTargetTable, so a pair is found exactly when it has an
// entry. Returns the position in the sorted table, not the slot value, or -1.
int32_t PAnimationSet::findTargetTableEntry(const PAnimationChannelType* keyType, uint32_t nameIndex) const
{
    const PAnimationChannelKey key{keyType, nameIndex};
    for (uint32_t i = 0; i < targetTable.getCount(); ++i) {
        const PAnimationTargetEntry* entry = targetTable.get(i);
        if (compareChannelEntries(PAnimationChannelKey{entry->keyType, entry->targetNameIndex}, key) == 0) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// Starts the name list from nothing, so every name index obtained earlier becomes stale; that is
// why each animation's bindings are cleared as well. The first error ends the walk, and the table
// is then not rebuilt.
PResult PAnimationSet::rebuildTargets()
{
    PResult result = setTargetNameCount(0);
    for (uint32_t i = 0; i < animations.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        if (PAnimation* animation = getAnimation(i)) {
            animation->clearBindings();
            result = addTargetNamesOf(animation);
        }
    }
    return result == PE_RESULT_NO_ERROR ? buildTargetTable() : result;
}

// Appends the names this animation uses that the list lacks, regular channels first, then constant
// ones. A temporary index over the existing names replaces a linear search per channel.
PResult PAnimationSet::addTargetNamesOf(const PAnimation* animation)
{
    if (animation == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    detail::PTargetNameIndex index;
    PResult result = PE_RESULT_NO_ERROR;
    for (uint32_t i = 0; i < targetNames.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        result = index.add(getTargetName(i), i);
    }
    // After the first error this does nothing, so the loops below can run to their end and the
    // error is still returned.
    auto add = [&](const char* name) {
        if (result != PE_RESULT_NO_ERROR || name == nullptr || index.find(name) >= 0) {
            return;
        }
        const uint32_t position = targetNames.getCount();
        result = addTargetName(name);
        if (result == PE_RESULT_NO_ERROR) {
            // Indexes the set's own copy of the name, so that a second channel with the same
            // target finds it and adds nothing.
            result = index.add(getTargetName(position), position);
        }
    };
    for (uint32_t c = 0; c < animation->getChannelCount(); ++c) {
        add(animation->getChannelTarget(c));
    }
    for (uint32_t k = 0; k < animation->getConstantChannelCount(); ++k) {
        add(animation->getConstantChannelTarget(k));
    }
    return result;
}

// Entries are made once per (key type, target name) pair met in the channels, then sorted by the
// key (key-type id << 24 | name index) descending; the slot permutation groups them by target.
PResult PAnimationSet::buildTargetTable()
{
    detail::PTargetNameIndex names;
    PResult result = PE_RESULT_NO_ERROR;
    for (uint32_t i = 0; i < targetNames.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        result = names.add(getTargetName(i), i);
    }
    PArray<PAnimationTargetEntry> entries;
    uint32_t count = 0;
    forEachTarget(*this, [&](const PAnimationChannelType* type, const char* name) {
        // Only names already in the list get an entry; addTargetNamesOf has to run before this for
        // every listed animation.
        const int32_t nameIndex = names.find(name);
        if (result != PE_RESULT_NO_ERROR || nameIndex < 0) {
            return;
        }
        const PAnimationChannelKey key{type, static_cast<uint32_t>(nameIndex)};
        // A linear search over the entries made so far keeps each pair unique, however many
        // animations drive the same target.
        for (uint32_t i = 0; i < count; ++i) {
            const PAnimationTargetEntry* entry = entries.get(i);
            if (compareChannelEntries(PAnimationChannelKey{entry->keyType, entry->targetNameIndex}, key) ==
                0) {
                return;
            }
        }
        // Tested only once a new pair has been found, so a table of exactly kMaxTargetTableCount
        // entries is still accepted.
        if (count == kMaxTargetTableCount) {
            result = PE_RESULT_OUT_OF_RANGE;
            return;
        }
        // The array's count serves as capacity here, and count is the number in use. The capacity
        // goes 16, 32, 64 and so on.
        if (count == entries.getCount()) {
            result = entries.setCount(std::max<uint32_t>(16, count * 2));
            if (result != PE_RESULT_NO_ERROR) {
                return;
            }
        }
        *entries.get(count++) = PAnimationTargetEntry{type, key.value, type->getKind(), 0};
    });
    if (result == PE_RESULT_NO_ERROR) {
        result = targetTable.setCount(count);
    }
    // Any error empties the table, so no partly built or outdated table remains.
    if (result != PE_RESULT_NO_ERROR) {
        (void)targetTable.setCount(0);
        return result;
    }
    if (count == 0) {
        return PE_RESULT_NO_ERROR;
    }
    PAnimationTargetEntry* table = targetTable.getData();
    std::memcpy(table, entries.getData(), size_t(count) * sizeof(PAnimationTargetEntry));
    std::sort(table, table + count, [](const PAnimationTargetEntry& a, const PAnimationTargetEntry& b) {
        return compareChannelEntries(PAnimationChannelKey{a.keyType, a.targetNameIndex},
                                     PAnimationChannelKey{b.keyType, b.targetNameIndex}) < 0;
    });
    // A counting sort by target name follows. It relies on new array elements being zero, and the
    // extra element lets each group's count be stored one place further on.
    PArray<uint32_t> offsets;
    if (offsets.setCount(targetNames.getCount() + 1) != PE_RESULT_NO_ERROR) {
        (void)targetTable.setCount(0);
        return PE_RESULT_OUT_OF_MEMORY;
    }
    // Example with 3 names and sorted entries for names 2, 0, 2, 1: the counts become 0, 1, 1, 2.
    for (uint32_t i = 0; i < count; ++i) {
        ++*offsets.get(table[i].targetNameIndex + 1);
    }
    // The running sum turns counts into the first position of each group: 0, 1, 1, 2 becomes 0, 1,
    // 2, 4, so the group of name 2 starts at position 2.
    for (uint32_t t = 1; t < offsets.getCount(); ++t) {
        *offsets.get(t) += *offsets.get(t - 1);
    }
    // The slot at position p holds the index of the entry that comes p-th when grouped by target.
    // In the example the slots become 1, 3, 0, 2: entry 1 for name 0, entry 3 for name 1, then
    // entries 0 and 2 for name 2. Entries of one target keep their table order.
    for (uint32_t i = 0; i < count; ++i) {
        table[(*offsets.get(table[i].targetNameIndex))++].slot = i;
    }
    return PE_RESULT_NO_ERROR;
}

// Compares every pair of channels, time block with time block and value block with value block,
// and makes the later channel use the earlier one's block. The work grows with the square of the
// channel count. Replaced blocks are not deleted here.
PResult PAnimationSet::mergeIdenticalKeyBlocks()
{
    PArray<PAnimationChannel*> channels;
    uint32_t count = 0;
    PResult result = PE_RESULT_NO_ERROR;
    // Channels are first gathered into one flat list so that blocks can be compared across
    // animations. The array's count is again the capacity.
    forEachChannel(*this, [&](PAnimationChannel* channel) {
        if (result == PE_RESULT_NO_ERROR && count == channels.getCount()) {
            result = channels.setCount(std::max<uint32_t>(16, count * 2));
        }
        if (result == PE_RESULT_NO_ERROR) {
            *channels.get(count++) = channel;
        }
    });
    for (uint32_t i = 0; i < count && result == PE_RESULT_NO_ERROR; ++i) {
        PAnimationChannel* kept = *channels.get(i);
        for (uint32_t j = i + 1; j < count && result == PE_RESULT_NO_ERROR; ++j) {
            PAnimationChannel* later = *channels.get(j);
            for (int which = 0; which < 2 && result == PE_RESULT_NO_ERROR; ++which) {
                PAnimationChannelDataBlock* keep = which == 0 ? kept->getTimeBlock() : kept->getValueBlock();
                PAnimationChannelDataBlock* drop =
                    which == 0 ? later->getTimeBlock() : later->getValueBlock();
                // Blocks already shared are skipped by address before their contents are compared.
                // After one pass has merged three equal blocks, the next pass finds them identical
                // by address and reports nothing.
                if (keep == nullptr || drop == nullptr || keep == drop || !keep->isEqual(*drop)) {
                    continue;
                }
                printf("AnimationChannelDataBlocks %s and %s are identical, merging...\n", keep->getName(),
                       drop->getName());
                result = which == 0 ? later->setTimeBlock(keep) : later->setValueBlock(keep);
            }
        }
    }
    return result;
}

// Drops the names no channel uses and closes the gaps with names from the end, so the order and
// the indexes can change; the target table must be rebuilt afterwards. With A, B, C, D, E and only
// A and D in use, E is trimmed, D moves into B's place, C is trimmed, and A, D remain.
PResult PAnimationSet::pruneTargetNames()
{
    const uint32_t total = targetNames.getCount();
    PArray<uint8_t> used;
    if (used.setCount(total) != PE_RESULT_NO_ERROR) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    auto mark = [&](const char* name) {
        // The search returns the first of equal names, so later duplicates stay unmarked and are
        // dropped as well.
        const int32_t index = findTargetName(name);
        if (index >= 0) {
            *used.get(static_cast<uint32_t>(index)) = 1;
        }
    };
    for (uint32_t a = 0; a < animations.getCount(); ++a) {
        const PAnimation* animation = getAnimation(a);
        for (uint32_t c = 0; animation != nullptr && c < animation->getChannelCount(); ++c) {
            mark(animation->getChannelTarget(c));
        }
        for (uint32_t k = 0; animation != nullptr && k < animation->getConstantChannelCount(); ++k) {
            mark(animation->getConstantChannelTarget(k));
        }
    }
    uint32_t n = total;
    for (uint32_t i = 0; i < n; ++i) {
        // Trimming unused names off the end first guarantees that the name at n - 1 is in use. An
        // unused entry i below n is therefore never the last one itself, and the move below always
        // has two distinct entries.
        while (n > 0 && *used.get(n - 1) == 0) {
            --n;
        }
        if (i < n && *used.get(i) == 0) {
            char** entry = targetNames.get(i);
            char** last = targetNames.get(n - 1);
            // The unused text is freed, then the last pointer is moved, not copied. Its old place
            // is set to null so that only one entry owns the string when the list shrinks.
            PMemory::freeAligned(*entry);
            *entry = *last;
            *last = nullptr;
            *used.get(i) = 1;
            --n;
        }
    }
    return setTargetNameCount(n);
}

PObject* PAnimationSet::getOutput(uint32_t index)
{
    return getAnimation(index);
}

// A set has no inputs, so every index is out of range.
PResult PAnimationSet::setInput(uint32_t, PObject*)
{
    return PE_RESULT_OUT_OF_RANGE;
}

uint32_t PAnimationSet::getOutputType(uint32_t index) const
{
    return index < animations.getCount() ? kAnimationConnectionAnimation : kAnimationConnectionNone;
}

PResult PAnimationSet::getInputName(uint32_t, char*, uint32_t) const
{
    return PE_RESULT_OUT_OF_RANGE;
}

PResult PAnimationSet::getOutputName(uint32_t index, char* buffer, uint32_t size) const
{
    if (index >= animations.getCount()) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    const PAnimation* animation = getAnimation(index);
    // An empty entry or an unnamed animation gives an empty name instead of an error.
    const char* name = animation != nullptr && animation->getName() != nullptr ? animation->getName() : "";
    return copyConnectionName(name, buffer, size);
}

// The set is a leaf of the walk: its animations are not visited from here.
bool PAnimationSet::visit(PAnimationHierarchyVisitContext& context, PAnimationHierarchyNode* parent)
{
    if (!context.enter(this, parent)) {
        return false;
    }
    context.leave(this, parent);
    return true;
}

// Reads the count attribute, then the base part, then one reference element per animation.
// Existing entries are dropped first, so loading replaces the list. The names and the table are
// not filled here.
PResult PAnimationSet::load(PParser& parser)
{
    int32_t declared = 0;
    if (!parser.getAttributeValue(animationCountAttributeId, &declared) || declared < 0) {
        printf("PAnimationSet::load : element without a valid \"animationCount\"\n");
        return PE_RESULT_CORRUPT_DATA;
    }
    const auto count = static_cast<uint32_t>(declared);
    PResult result = setAnimationCount(0);
    if (result == PE_RESULT_NO_ERROR) {
        result = PAnimationHierarchyNode::load(parser);
    }
    for (uint32_t i = 0; i < count && result == PE_RESULT_NO_ERROR; ++i) {
        result = detail::expectChild(parser, &animationRefClass, "PAnimationSet", getName());
        // The array grows as elements are actually read, through grownLoadCount, instead of being
        // sized from the declared count at the start.
        if (result == PE_RESULT_NO_ERROR && i == animations.getCount()) {
            result = setAnimationCount(detail::grownLoadCount(i, count));
        }
        const char* link = nullptr;
        if (result == PE_RESULT_NO_ERROR && !parser.readStringAttribute(animationAttributeId, link)) {
            printf("PAnimationSet::load : %s: ANIMATIONREF without \"animation\"\n", getName());
            result = PE_RESULT_CORRUPT_DATA;
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = requestLink(this, link, *animations.get(i));
        }
        // The parser has to leave this element before the next turn can expect another one.
        if (result == PE_RESULT_NO_ERROR) {
            result = detail::stepPastChild(parser);
        }
    }
    return result;
}

// Mirrors load: the count and the base part come before the reference elements, which follow in
// list order. The first error stops the writing.
PResult PAnimationSet::save(PParser& parser)
{
    const auto count = static_cast<int32_t>(animations.getCount());
    PResult result = parser.setAttributeValue(animationCountAttributeId, PAttributeType::Integer, &count);
    if (result == PE_RESULT_NO_ERROR) {
        result = PAnimationHierarchyNode::save(parser);
    }
    for (uint32_t i = 0; i < animations.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        result = parser.beginElement(&animationRefClass);
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.writeLinkAttribute(animationAttributeId, PAttributeType::Link,
                                               PConstLinkProxy<PAnimation>(animations.get(i)));
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.endEmptyElement();
        }
    }
    return result;
}

// Links the clone's entries to this set's animations through the given handler and copies the
// names as text. Empty entries stay empty, at the same index. The table is not copied;
// onCloneComplete sees to it.
PResult PAnimationSet::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PAnimationHierarchyNode::cloneUserData(clone, handler);
    auto* copy = static_cast<PAnimationSet*>(clone);
    if (result == PE_RESULT_NO_ERROR) {
        result = copy->setAnimationCount(animations.getCount());
    }
    for (uint32_t i = 0; i < animations.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        if (PAnimation* animation = getAnimation(i)) {
            result = copy->setAnimation(i, animation, handler);
        }
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = copy->setTargetNameCount(targetNames.getCount());
    }
    for (uint32_t i = 0; i < targetNames.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        if (const char* name = getTargetName(i)) {
            result = copy->setTargetName(i, name);
        }
    }
    return result;
}

// Only the links are released: the list keeps its length, and the base class's links follow.
void PAnimationSet::releaseLinks()
{
    for (uint32_t i = 0; i < animations.getCount(); ++i) {
        (void)releaseLink(this, *animations.get(i));
    }
    PAnimationHierarchyNode::releaseLinks();
}

// Waits until cloning is complete, because collecting names and key types reads the channels
// through the animation links. A table that already has entries is kept.
PResult PAnimationSet::onCloneComplete()
{
    return targetTable.getCount() == 0 ? rebuildTargets() : PE_RESULT_NO_ERROR;
}

PDatabaseCloneAnimationDeep::PDatabaseCloneAnimationDeep(PDatabase* sourceDatabase, PDatabase* targetDatabase)
    : PDatabaseClone(sourceDatabase, targetDatabase)
{
}

// Makes a clone copy the channels and data blocks an animation refers to, so that editing an
// imported animation leaves its source alone. The answer is false for every other class and for
// null.
bool PDatabaseCloneAnimationDeep::shouldCloneTarget(const PClassDescriptor* descriptor) const
{
    return descriptor != nullptr && (descriptor->isA(&PAnimationChannel::classDescriptor) ||
                                     descriptor->isA(&PAnimationChannelDataBlock::classDescriptor));
}

} // namespace Ruviv
