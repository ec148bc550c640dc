/*
 * Holds an animation as two arrays: channels, which link to PAnimationChannel objects that other
 * animations may play too, and constant channels, which store their value in place. Entries of
 * both kinds own a copy of the target name they drive. getBinding matches those names and key
 * types against an animation set and caches the outcome in a list owned by the animation. Changing
 * a count or a target name drops that list, and trim and removeSpan also drop it in other
 * animations that share a channel. load, save and cloneUserData carry both arrays and the optional
 * explicit time range.
 */
#include "animation/PAnimation.h"

#include "animation/detail/PAnimationLoad.h"
#include "animation/detail/PTargetNameIndex.h"
#include "animation/PAnimationBinding.h"
#include "animation/PAnimationChannel.h"
#include "animation/PAnimationChannelDataBlock.h"
#include "animation/PAnimationSet.h"
#include "animation/PArrayLinkPolicy.h"
#include "base/PMemory.h"
#include "base/PPrint.h"
#include "core/PAnimationChannelType.h"
#include "core/PDatabaseIterator.h"
#include "core/PLinkHandler.h"
#include "core/PParser.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Ruviv {

namespace {

// The descriptor tables below hold the addresses of these ids, and load and save pass the ids to
// the parser to say which attribute they mean.
uint32_t channelCountAttributeId = 0;
uint32_t constantChannelCountAttributeId = 0;
uint32_t constantStartAttributeId = 0;
uint32_t constantEndAttributeId = 0;
const PAttributeDescriptor kAnimationAttributes[] = {
    {"channelCount", &channelCountAttributeId, PAttributeType::Integer},
    {"constantChannelCount", &constantChannelCountAttributeId, PAttributeType::Integer},
    {"constantChannelStartTime", &constantStartAttributeId, PAttributeType::Float},
    {"constantChannelEndTime", &constantEndAttributeId, PAttributeType::Float},
};
uint32_t channelAttributeId = 0;
uint32_t channelTargetAttributeId = 0;
const PAttributeDescriptor kChannelRefAttributes[] = {
    {"channel", &channelAttributeId, PAttributeType::String},
    {"targetName", &channelTargetAttributeId, PAttributeType::String},
};
uint32_t valueAttributeId = 0;
uint32_t constantTargetAttributeId = 0;
uint32_t keyTypeAttributeId = 0;
const PAttributeDescriptor kConstantChannelAttributes[] = {
    {"value", &valueAttributeId, PAttributeType::Float4},
    {"targetName", &constantTargetAttributeId, PAttributeType::String},
    {"keyType", &keyTypeAttributeId, PAttributeType::String},
};

using ChannelPolicy =
    PArrayLinksWithNames<PAnimationChannelEntry, PAnimationChannel, &PAnimationChannelEntry::channel,
                         &PAnimationChannelEntry::targetName>;

// Cleans up constant channel entries that the array drops. The target name is the one thing such
// an entry owns; the value is stored in place and the key type belongs to others.
struct ConstantChannelPolicy : PArrayPlainValues<PAnimationConstantChannel>
{
    void finalise(PAnimationConstantChannel& entry)
    {
        PMemory::freeAligned(entry.targetName);
        entry.targetName = nullptr;
    }
};

// Frees the old name and stores a copy: 13 when the copy fails (the entry then has none).
PResult replaceName(char*& field, const char* name)
{
    // The old text is freed before the new one is copied, so name must not point into the text
    // held by field.
    PMemory::freeAligned(field);
    field = detail::copyText(name);
    return field != nullptr ? PE_RESULT_NO_ERROR : PE_RESULT_OUT_OF_MEMORY;
}

// One channel while a binding is built.
struct BoundChannel
{
    // Index in the set's target table, or kNoTargetEntry when the set has no entry for the
    // channel.
    uint32_t position;
    PAnimationBindingChannel record;
    // Kept beside the record because the runs are counted by comparing key types after the sort.
    const PAnimationChannelType* keyType;
};

// Rounds up to a multiple of unit: 35 with unit 16 gives 50 / 16 * 16 = 48, and 48 stays 48.
size_t roundUp(size_t value, size_t unit)
{
    return (value + unit - 1) / unit * unit;
}

} // namespace

PClassDescriptor PAnimation::classDescriptor("ANIMATION", &createInstance<PAnimation>,
                                             &PObject::classDescriptor, kAnimationAttributes,
                                             sizeof(kAnimationAttributes) / sizeof(kAnimationAttributes[0]));
// This class and the next have no create function: their elements are not objects of their own but
// child elements that load reads into array entries.
PClassDescriptor PAnimation::channelRefClass("CHANNELREF", nullptr, nullptr, kChannelRefAttributes,
                                             sizeof(kChannelRefAttributes) /
                                                 sizeof(kChannelRefAttributes[0]));
PClassDescriptor PAnimation::constantChannelClass("CONSTANTCHANNEL", nullptr, nullptr,
                                                  kConstantChannelAttributes,
                                                  sizeof(kConstantChannelAttributes) /
                                                      sizeof(kConstantChannelAttributes[0]));

PAnimation::PAnimation(PDatabase* database, const char* name) : PObject(database, name) {}

PAnimation::~PAnimation()
{
    // The channel links are released while the entries that hold them still exist; the arrays are
    // emptied after that.
    PAnimation::releaseLinks();
    ChannelPolicy channelPolicy(this);
    (void)channels.setCount(0, channelPolicy);
    ConstantChannelPolicy constantPolicy;
    (void)constantChannels.setCount(0, constantPolicy);
    clearBindings();
}

// A binding stores the channel count, the channel indices and the runs, so it does not fit an
// array of another length. The bindings go first, and stay gone even if the resize then fails.
PResult PAnimation::setChannelCount(uint32_t n)
{
    clearBindings();
    ChannelPolicy policy(this);
    return channels.setCount(n, policy);
}

// The entry must exist already, as the array does not grow here. The link is made through the
// handler given, which lets cloneUserData pass on the one it received.
PResult PAnimation::setChannel(uint32_t index, PAnimationChannel* channel, PLinkHandler& handler)
{
    if (channel == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    PAnimationChannelEntry* entry = channels.get(index);
    if (entry == nullptr) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    return setLink(handler, this, channel, entry->channel);
}

PResult PAnimation::setChannelTarget(uint32_t index, const char* name)
{
    if (name == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    PAnimationChannelEntry* entry = channels.get(index);
    if (entry == nullptr) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    // The positions in a binding were looked up by target name, so they are stale once a name
    // changes.
    clearBindings();
    return replaceName(entry->targetName, name);
}

// Grows the array by one and then fills the new entry, first its link and then its name, as both
// setters need an index that is in range. If one of them fails, the new entry stays in the array.
PResult PAnimation::addChannel(PAnimationChannel* channel, const char* name)
{
    if (channel == nullptr || name == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    const uint32_t index = channels.getCount();
    PResult result = setChannelCount(index + 1);
    if (result == PE_RESULT_NO_ERROR) {
        result = setChannel(index, channel, getDefaultLinkHandler());
    }
    return result == PE_RESULT_NO_ERROR ? setChannelTarget(index, name) : result;
}

// Removes the first entry that plays the channel and fills the gap with the last entry, so the
// order is not kept: taking B out of A, B, C, D leaves A, D, C. Indices held by a caller may
// therefore mean another channel afterwards.
PResult PAnimation::removeChannel(PAnimationChannel* channel)
{
    const uint32_t count = channels.getCount();
    uint32_t index = 0;
    while (index < count && channels.get(index)->channel != channel) {
        ++index;
    }
    // A null channel would match an entry without a link in the search above, so it is refused
    // here whatever the search found.
    if (index == count || channel == nullptr) {
        return PE_RESULT_NOT_FOUND;
    }
    const uint32_t last = count - 1;
    if (index != last) {
        PAnimationChannelEntry* entry = channels.get(index);
        PAnimationChannelEntry* lastEntry = channels.get(last);
        (void)releaseLink(this, entry->channel);
        (void)moveLink(lastEntry->channel, entry->channel);
        // The name moves over as a pointer, without a copy. The last entry must give it up, or two
        // entries would own the same text when the array shrinks.
        PMemory::freeAligned(entry->targetName);
        entry->targetName = lastEntry->targetName;
        lastEntry->targetName = nullptr;
    }
    return setChannelCount(last);
}

// Null stands both for an index out of range and for an entry whose channel is not set.
PAnimationChannel* PAnimation::getChannel(uint32_t index) const
{
    const PAnimationChannelEntry* entry = channels.get(index);
    return entry != nullptr ? entry->channel : nullptr;
}

const char* PAnimation::getChannelTarget(uint32_t index) const
{
    const PAnimationChannelEntry* entry = channels.get(index);
    return entry != nullptr ? entry->targetName : nullptr;
}

// Bindings also hold one position for each constant channel, so they go here as well.
PResult PAnimation::setConstantChannelCount(uint32_t n)
{
    clearBindings();
    ConstantChannelPolicy policy;
    return constantChannels.setCount(n, policy);
}

PResult PAnimation::setConstantChannelValue(uint32_t index, const float* value)
{
    if (value == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    PAnimationConstantChannel* entry = constantChannels.get(index);
    if (entry == nullptr) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    // Bindings hold a constant channel's position but not its value, so they stay valid.
    std::memcpy(entry->value, value, sizeof(entry->value));
    return PE_RESULT_NO_ERROR;
}

PResult PAnimation::setConstantChannelTarget(uint32_t index, const char* name)
{
    if (name == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    PAnimationConstantChannel* entry = constantChannels.get(index);
    if (entry == nullptr) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    clearBindings();
    return replaceName(entry->targetName, name);
}

PResult PAnimation::setConstantChannelKeyType(uint32_t index, const PAnimationChannelType* keyType)
{
    if (keyType == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    PAnimationConstantChannel* entry = constantChannels.get(index);
    if (entry == nullptr) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    // The pointer is stored as it is, so the key type must outlive the entry.
    entry->keyType = keyType;
    return PE_RESULT_NO_ERROR;
}

// Works like removeChannel: the last entry moves into the gap, so the order of the others is not
// kept.
PResult PAnimation::removeConstantChannel(uint32_t index)
{
    const uint32_t count = constantChannels.getCount();
    if (index >= count) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    const uint32_t last = count - 1;
    if (index != last) {
        PAnimationConstantChannel* entry = constantChannels.get(index);
        PAnimationConstantChannel* lastEntry = constantChannels.get(last);
        // Freed before the assignment overwrites the pointer, which would otherwise lose the text.
        PMemory::freeAligned(entry->targetName);
        *entry = *lastEntry;
        // The assignment copied the pointer, so the last entry lets go of it before the shrink
        // finalises that entry and frees its name.
        lastEntry->targetName = nullptr;
    }
    return setConstantChannelCount(last);
}

const PAnimationConstantChannel* PAnimation::getConstantChannel(uint32_t index) const
{
    return constantChannels.get(index);
}

const char* PAnimation::getConstantChannelTarget(uint32_t index) const
{
    const PAnimationConstantChannel* entry = constantChannels.get(index);
    return entry != nullptr ? entry->targetName : nullptr;
}

const PAnimationChannelType* PAnimation::getConstantChannelKeyType(uint32_t index) const
{
    const PAnimationConstantChannel* entry = constantChannels.get(index);
    return entry != nullptr ? entry->keyType : nullptr;
}

PResult PAnimation::setExplicitTimeRange(float start, float end)
{
    // Written as a negated >= so that a NaN in either argument is refused too. A range of zero
    // length is accepted.
    if (!(end >= start)) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    explicitStart = start;
    explicitEnd = end;
    return PE_RESULT_NO_ERROR;
}

// Both outputs are left untouched when no explicit range is set.
PResult PAnimation::getExplicitTimeRange(float& start, float& end) const
{
    if (!hasExplicitTimeRange()) {
        return PE_RESULT_NOT_INITIALIZED;
    }
    start = explicitStart;
    end = explicitEnd;
    return PE_RESULT_NO_ERROR;
}

// Gives the smallest range that covers the channels and the explicit range: channels of 0 to 2 and
// 1 to 5 with an explicit range of -1 to 3 give -1 to 5. Without channels the explicit range
// stands alone, and without either there is no answer. One entry with no channel, or whose channel
// has no range, fails the whole call, and the outputs may by then hold a partial result.
PResult PAnimation::getTimeRange(float& start, float& end) const
{
    const uint32_t count = channels.getCount();
    if (count == 0) {
        if (!hasExplicitTimeRange()) {
            return PE_RESULT_INSUFFICIENT_INFORMATION;
        }
        start = explicitStart;
        end = explicitEnd;
        return PE_RESULT_NO_ERROR;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const PAnimationChannel* channel = channels.get(i)->channel;
        float first = 0.0f;
        float last = 0.0f;
        PResult result =
            channel != nullptr ? channel->getTimeRange(first, last) : PE_RESULT_INSUFFICIENT_INFORMATION;
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        // The first channel sets both outputs, since the caller's values may be uninitialised and
        // must not enter the comparison.
        start = i == 0 ? first : std::min(start, first);
        end = i == 0 ? last : std::max(end, last);
    }
    if (hasExplicitTimeRange()) {
        start = std::min(start, explicitStart);
        end = std::max(end, explicitEnd);
    }
    return PE_RESULT_NO_ERROR;
}

// Cuts the channels down to start to end and moves the explicit range to match. The channels are
// changed one after another, so a failure leaves the earlier ones trimmed.
PResult PAnimation::trim(float start, float end)
{
    if (!(end >= start)) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    // Done before the first key is touched, so even a trim that fails halfway leaves no binding
    // that points at old keys.
    dropChannelBindings();
    // Channels can share data blocks. The users are counted once, and the same table serves the
    // whole loop, where a channel's blocks are made exclusive before its keys are changed.
    PAnimationChannel::BlockUsers users;
    PAnimationChannel::countBlockUsers(users);
    for (uint32_t i = 0; i < channels.getCount(); ++i) {
        PAnimationChannel* channel = channels.get(i)->channel;
        if (channel == nullptr) {
            continue;
        }
        PResult result = channel->makeBlocksExclusive(getDatabase(), users);
        if (result == PE_RESULT_NO_ERROR) {
            result = channel->trim(start, end);
        }
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    if (hasExplicitTimeRange()) {
        // The explicit range is clipped to the trimmed span and then shifted so that start becomes
        // zero: 1 to 6 trimmed to 2 to 5 becomes 0 to 3.
        return setExplicitTimeRange(std::max(explicitStart, start) - start,
                                    std::min(explicitEnd, end) - start);
    }
    return PE_RESULT_NO_ERROR;
}

// Follows the same steps as trim, but an animation without channels is an error here and the
// explicit time range is left as it is. The span is handed to the channels unchecked.
PResult PAnimation::removeSpan(float start, float end)
{
    if (channels.getCount() == 0) {
        return PE_RESULT_INSUFFICIENT_INFORMATION;
    }
    dropChannelBindings();
    PAnimationChannel::BlockUsers users;
    PAnimationChannel::countBlockUsers(users);
    for (uint32_t i = 0; i < channels.getCount(); ++i) {
        PAnimationChannel* channel = channels.get(i)->channel;
        if (channel == nullptr) {
            continue;
        }
        PResult result = channel->makeBlocksExclusive(getDatabase(), users);
        if (result == PE_RESULT_NO_ERROR) {
            result = channel->removeSpan(start, end);
        }
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return PE_RESULT_NO_ERROR;
}

// Searches the cached bindings by the address of the set and builds one on a miss. The animation
// owns the result, which stays valid until its bindings are next cleared, so callers should not
// keep it across an edit. A failed build gives null and is not remembered, so the next call tries
// again. The set must not be null, as building reads from it.
PAnimationBinding* PAnimation::getBinding(const PAnimationSet* set)
{
    for (PAnimationBinding* binding = bindings; binding != nullptr; binding = binding->next) {
        if (binding->set == set) {
            return binding;
        }
    }
    PAnimationBinding* binding = buildBinding(set);
    if (binding != nullptr) {
        binding->next = bindings;
        bindings = binding;
    }
    return binding;
}

// A null argument would match an entry without a link; dropChannelBindings filters null out before
// it asks.
bool PAnimation::holdsChannel(const PAnimationChannel* channel) const
{
    for (uint32_t i = 0; i < channels.getCount(); ++i) {
        if (channels.get(i)->channel == channel) {
            return true;
        }
    }
    return false;
}

// A binding keeps the addresses of its channels' keys, which trimming frees or moves, also for the
// other animations of the database that play one of these channels.
void PAnimation::dropChannelBindings()
{
    clearBindings();
    for (PDatabaseListableIterator<PAnimation> it(getDatabase()); it.isValid(); it.next()) {
        PAnimation* other = it.getCurrent();
        // An animation without bindings has nothing to drop, which spares the comparison of
        // channels below.
        if (other == this || other->bindings == nullptr) {
            continue;
        }
        for (uint32_t i = 0; i < channels.getCount(); ++i) {
            const PAnimationChannel* channel = channels.get(i)->channel;
            if (channel != nullptr && other->holdsChannel(channel)) {
                other->clearBindings();
                // One shared channel is enough, because the other animation's whole list goes at
                // once.
                break;
            }
        }
    }
}

void PAnimation::clearBindings()
{
    while (bindings != nullptr) {
        PAnimationBinding* next = bindings->next;
        // The struct, its positions, its runs and its records are one allocation, so a single free
        // releases them. No destructor is run.
        PMemory::freeAligned(bindings);
        bindings = next;
    }
}

// Channels are ordered by their target-table positions, which follow the table's order (key-type
// id, then target name index, both descending); the runs are then the groups of equal value key
// type in that order, one per distinct key type when every channel has a table entry.
PAnimationBinding* PAnimation::buildBinding(const PAnimationSet* set) const
{
    const uint32_t channelCount = channels.getCount();
    const uint32_t constantCount = constantChannels.getCount();
    // Counts, channel indices and run lengths are stored in 16 bits.
    if (channelCount > 0xFFFF || constantCount > 0xFFFF) {
        return nullptr;
    }
    // Maps a target name to its index in the set, built once so that the lookups below need not go
    // through the set's names for each channel.
    detail::PTargetNameIndex names;
    for (uint32_t i = 0; i < set->getTargetNameCount(); ++i) {
        if (names.add(set->getTargetName(i), i) != PE_RESULT_NO_ERROR) {
            return nullptr;
        }
    }
    // Two steps lead to a position: name to name index, then key type and name index to table
    // entry. A miss in either gives kNoTargetEntry, and so does an entry number that reaches that
    // value, since it could not be told from a miss.
    auto position = [&](const PAnimationChannelType* keyType, const char* name) -> uint32_t {
        const int32_t nameIndex = names.find(name);
        const int32_t entry =
            nameIndex < 0 ? -1 : set->findTargetTableEntry(keyType, static_cast<uint32_t>(nameIndex));
        return entry < 0 || entry >= PAnimationBinding::kNoTargetEntry ? PAnimationBinding::kNoTargetEntry
                                                                       : static_cast<uint32_t>(entry);
    };
    PArray<BoundChannel> bound;
    if (bound.setCount(channelCount) != PE_RESULT_NO_ERROR) {
        return nullptr;
    }
    for (uint32_t i = 0; i < channelCount; ++i) {
        const PAnimationChannelEntry* entry = channels.get(i);
        const PAnimationChannel* channel = entry->channel;
        const PAnimationChannelDataBlock* values = channel != nullptr ? channel->getValueBlock() : nullptr;
        const PAnimationChannelDataBlock* times = channel != nullptr ? channel->getTimeBlock() : nullptr;
        // A single channel without keys, times or a key type makes the whole binding fail. A name
        // unknown to the set does not; such a channel just gets no position.
        if (values == nullptr || values->getKeyType() == nullptr || times == nullptr) {
            return nullptr;
        }
        BoundChannel& b = *bound.get(i);
        b.keyType = values->getKeyType();
        b.position = position(b.keyType, entry->targetName);
        b.record.channelIndex = static_cast<uint16_t>(i);
        b.record.timeKeys = times->getKeys();
        b.record.valueKeys = values->getKeys();
        // Two numbers share one word, the component count in the top 8 bits and the key count in
        // the low 24: 4 components and 100 keys give 0x04000064.
        b.record.componentsAndKeyCount =
            (values->getComponentCount() << 24) | (values->getKeyCount() & 0xFFFFFFu);
    }
    // Channels without a table entry end up last, because kNoTargetEntry is higher than the
    // positions let through above. The sort is stable, so channels with equal positions stay in
    // array order.
    std::stable_sort(bound.getData(), bound.getData() + channelCount,
                     [](const BoundChannel& a, const BoundChannel& b) { return a.position < b.position; });
    // The runs are counted before the allocation because its size depends on them. Channels
    // without an entry are not grouped by type at the end of the list, so one key type can form
    // several runs there.
    uint32_t runCount = 0;
    for (uint32_t i = 0; i < channelCount; ++i) {
        if (i == 0 || bound.get(i)->keyType != bound.get(i - 1)->keyType) {
            ++runCount;
        }
    }
    // Room after the struct for 16-bit numbers: the channel positions, the constant channel
    // positions, the run lengths and one more. With 3 channels, 1 constant channel and 2 runs that
    // is 7 numbers, or 14 bytes. Rounding up to 16 then fixes where the channel records begin.
    const size_t headerSize = roundUp(
        sizeof(PAnimationBinding) + sizeof(uint16_t) * (channelCount + constantCount + runCount + 1), 16);
    const size_t total = roundUp(headerSize + sizeof(PAnimationBindingChannel) * channelCount, 16);
    void* memory = PMemory::allocate(total);
    if (memory == nullptr) {
        return nullptr;
    }
    // The run lengths are counted up from zero below, and the extra number after the last run
    // stays zero.
    std::memset(memory, 0, total);
    auto* binding = new (memory) PAnimationBinding();
    binding->set = set;
    // This is the offset of the channel records from the start of the binding, not the size of the
    // whole block.
    binding->size = static_cast<uint32_t>(headerSize);
    binding->channelCount = static_cast<uint16_t>(channelCount);
    binding->constantChannelCount = static_cast<uint16_t>(constantCount);
    binding->runCount = static_cast<uint16_t>(runCount);
    uint16_t* positions = binding->getChannelPositions();
    auto* records = reinterpret_cast<PAnimationBindingChannel*>(static_cast<char*>(memory) + headerSize);
    for (uint32_t i = 0; i < channelCount; ++i) {
        positions[i] = static_cast<uint16_t>(bound.get(i)->position);
        records[i] = bound.get(i)->record;
    }
    // Constant channels are not sorted and form no runs. Their positions follow those of the
    // channels in array order, so index i here is the index in constantChannels.
    for (uint32_t i = 0; i < constantCount; ++i) {
        const PAnimationConstantChannel* entry = constantChannels.get(i);
        positions[channelCount + i] = static_cast<uint16_t>(position(entry->keyType, entry->targetName));
    }
    uint16_t* runs = positions + channelCount + constantCount;
    // Key types A, A, B after the sort give the run lengths 2 and 1. The comparison must be the
    // same as in the counting loop above, or the runs would not fit the space reserved for them.
    uint32_t run = 0;
    for (uint32_t i = 0; i < channelCount; ++i) {
        if (i > 0 && bound.get(i)->keyType != bound.get(i - 1)->keyType) {
            ++run;
        }
        ++runs[run];
    }
    return binding;
}

// Reads the element's own attributes first, then the base class's part, then the children: the
// channel references followed by the constant channels, in the order save writes them.
// "channelCount" is required, while a missing "constantChannelCount" means none.
PResult PAnimation::load(PParser& parser)
{
    int32_t declaredChannels = 0;
    if (!parser.getAttributeValue(channelCountAttributeId, &declaredChannels) || declaredChannels < 0) {
        printf("PAnimation::load : element without a valid \"channelCount\"\n");
        return PE_RESULT_CORRUPT_DATA;
    }
    int32_t declaredConstants = 0;
    if (parser.getAttributeValue(constantChannelCountAttributeId, &declaredConstants) &&
        declaredConstants < 0) {
        printf("PAnimation::load : negative \"constantChannelCount\"\n");
        return PE_RESULT_CORRUPT_DATA;
    }
    float start = 0.0f;
    float end = 0.0f;
    // Both ends must be present; with only one of them the explicit range stays as it was.
    if (parser.getAttributeValue(constantStartAttributeId, &start) &&
        parser.getAttributeValue(constantEndAttributeId, &end)) {
        explicitStart = start;
        explicitEnd = end;
    }
    // Old entries are dropped before reading. The loops below fill from index 0 and enlarge an
    // array when the index reaches its end, so leftover entries would be mixed with the loaded
    // ones.
    PResult result = setChannelCount(0);
    if (result == PE_RESULT_NO_ERROR) {
        result = setConstantChannelCount(0);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = PObject::load(parser);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = loadChannels(parser, static_cast<uint32_t>(declaredChannels));
    }
    return result == PE_RESULT_NO_ERROR
               ? loadConstantChannels(parser, static_cast<uint32_t>(declaredConstants))
               : result;
}

PResult PAnimation::loadChannels(PParser& parser, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        PResult result = detail::expectChild(parser, &channelRefClass, "PAnimation", getName());
        // The array is enlarged in the loop, after a child has been found, instead of at once from
        // the count the file declares. grownLoadCount must return more than i, so that entry i
        // exists, and no more than count, so that no empty entries are left at the end.
        if (result == PE_RESULT_NO_ERROR && i == channels.getCount()) {
            result = setChannelCount(detail::grownLoadCount(i, count));
        }
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        const char* link = nullptr;
        const char* target = nullptr;
        // Both attributes must be there, though the texts may be empty: save writes an empty
        // target name for an entry that has none.
        if (!parser.readStringAttribute(channelAttributeId, link) ||
            !parser.readStringAttribute(channelTargetAttributeId, target)) {
            printf("PAnimation::load : %s: CHANNELREF without \"channel\" or \"targetName\"\n", getName());
            return PE_RESULT_CORRUPT_DATA;
        }
        result = replaceName(channels.get(i)->targetName, target);
        if (result == PE_RESULT_NO_ERROR) {
            result = requestLink(this, link, channels.get(i)->channel);
        }
        if (result == PE_RESULT_NO_ERROR) {
            // Moves the parser on, so that the next round's expectChild looks at the following
            // child.
            result = detail::stepPastChild(parser);
        }
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return PE_RESULT_NO_ERROR;
}

PResult PAnimation::loadConstantChannels(PParser& parser, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        PResult result = detail::expectChild(parser, &constantChannelClass, "PAnimation", getName());
        // Grows in the same way as the array in loadChannels.
        if (result == PE_RESULT_NO_ERROR && i == constantChannels.getCount()) {
            result = setConstantChannelCount(detail::grownLoadCount(i, count));
        }
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        PAnimationConstantChannel* entry = constantChannels.get(i);
        const char* target = nullptr;
        const char* typeName = nullptr;
        // The value goes straight into the entry as four floats, while the two texts are checked
        // and stored afterwards.
        if (!parser.getAttributeValue(valueAttributeId, entry->value) ||
            !parser.readStringAttribute(constantTargetAttributeId, target) ||
            !parser.readStringAttribute(keyTypeAttributeId, typeName)) {
            printf(
                "PAnimation::load : %s: CONSTANTCHANNEL without \"value\", \"targetName\" or \"keyType\"\n",
                getName());
            return PE_RESULT_CORRUPT_DATA;
        }
        // An empty key type name is a constant channel whose key type was never set.
        if (typeName[0] != '\0') {
            // Key types are stored by name and looked up among those the program knows. An unknown
            // one stops the load, as the value could not be interpreted without it.
            entry->keyType = PAnimationChannelType::find(typeName);
            if (entry->keyType == nullptr) {
                printf("PAnimation::load : %s: unknown key type \"%s\"\n", getName(), typeName);
                return PE_RESULT_CORRUPT_DATA;
            }
        }
        result = replaceName(entry->targetName, target);
        if (result == PE_RESULT_NO_ERROR) {
            result = detail::stepPastChild(parser);
        }
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return PE_RESULT_NO_ERROR;
}

// Writes what load expects: attributes, base class part, then one child element per entry. Each
// step runs only if the ones before it succeeded, and the first error is returned.
PResult PAnimation::save(PParser& parser)
{
    const auto channelCount = static_cast<int32_t>(channels.getCount());
    const auto constantCount = static_cast<int32_t>(constantChannels.getCount());
    PResult result =
        parser.setAttributeValue(channelCountAttributeId, PAttributeType::Integer, &channelCount);
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.setAttributeValue(constantChannelCountAttributeId, PAttributeType::Integer,
                                          &constantCount);
    }
    // The two attributes are left out when no range is set, so that loading the result does not
    // create one.
    if (result == PE_RESULT_NO_ERROR && hasExplicitTimeRange()) {
        result = parser.setAttributeValue(constantStartAttributeId, PAttributeType::Float, &explicitStart);
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.setAttributeValue(constantEndAttributeId, PAttributeType::Float, &explicitEnd);
        }
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = PObject::save(parser);
    }
    for (uint32_t i = 0; i < channels.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        const PAnimationChannelEntry* entry = channels.get(i);
        result = parser.beginElement(&channelRefClass);
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.writeLinkAttribute(channelAttributeId, PAttributeType::Link,
                                               PConstLinkProxy<PAnimationChannel>(&entry->channel));
        }
        if (result == PE_RESULT_NO_ERROR) {
            // A missing name is written as an empty text, because load refuses a reference without
            // the attribute.
            result = parser.setAttributeValue(channelTargetAttributeId, PAttributeType::String,
                                              entry->targetName != nullptr ? entry->targetName : "");
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.endEmptyElement();
        }
    }
    for (uint32_t i = 0; i < constantChannels.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        const PAnimationConstantChannel* entry = constantChannels.get(i);
        result = parser.beginElement(&constantChannelClass);
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.setAttributeValue(valueAttributeId, PAttributeType::Float4, entry->value);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.setAttributeValue(constantTargetAttributeId, PAttributeType::String,
                                              entry->targetName != nullptr ? entry->targetName : "");
        }
        if (result == PE_RESULT_NO_ERROR) {
            // An empty name stands for a key type that is not set; load recognises it and skips
            // the lookup.
            result = parser.setAttributeValue(keyTypeAttributeId, PAttributeType::String,
                                              entry->keyType != nullptr ? entry->keyType->getName() : "");
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.endEmptyElement();
        }
    }
    return result;
}

// Copies the entries and the explicit range into clone, which must be a PAnimation, as the cast is
// not checked. Bindings are not copied; the clone builds its own when asked.
PResult PAnimation::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PObject::cloneUserData(clone, handler);
    auto* copy = static_cast<PAnimation*>(clone);
    if (result == PE_RESULT_NO_ERROR) {
        result = copy->setChannelCount(channels.getCount());
    }
    for (uint32_t i = 0; i < channels.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        const PAnimationChannelEntry* entry = channels.get(i);
        // An entry may lack a channel or a name. Both setters refuse null, so calling them
        // regardless would make the clone of such an animation fail.
        if (entry->channel != nullptr) {
            // The source's channel is passed in, and the handler given by the caller makes the
            // link.
            result = copy->setChannel(i, entry->channel, handler);
        }
        if (result == PE_RESULT_NO_ERROR && entry->targetName != nullptr) {
            result = copy->setChannelTarget(i, entry->targetName);
        }
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = copy->setConstantChannelCount(constantChannels.getCount());
    }
    for (uint32_t i = 0; i < constantChannels.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        const PAnimationConstantChannel* entry = constantChannels.get(i);
        PAnimationConstantChannel* target = copy->constantChannels.get(i);
        // The entries are written directly instead of through the setters. The copy's bindings
        // were already cleared when its constant channel count was set, so there are none left to
        // go stale.
        std::memcpy(target->value, entry->value, sizeof(entry->value));
        target->keyType = entry->keyType;
        if (entry->targetName != nullptr) {
            result = replaceName(target->targetName, entry->targetName);
        }
    }
    if (result == PE_RESULT_NO_ERROR && hasExplicitTimeRange()) {
        result = copy->setExplicitTimeRange(explicitStart, explicitEnd);
    }
    return result;
}

// Lets go of the channels but keeps the entries with their target names, so the channel count does
// not change. The destructor relies on this too, before it empties the arrays.
void PAnimation::releaseLinks()
{
    for (uint32_t i = 0; i < channels.getCount(); ++i) {
        (void)releaseLink(this, channels.get(i)->channel);
    }
    PObject::releaseLinks();
}

} // namespace Ruviv
