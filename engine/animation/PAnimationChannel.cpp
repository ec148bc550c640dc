/*
 * Finds and interpolates the keys of one animated value and edits its key blocks in place.
 * Sampling runs in two steps: findKey or findKeyFrom turns a time into a key index and a fraction,
 * and interpolate turns these into four floats. trim, removeSpan and removeKey write straight into
 * the linked blocks without looking for other users, so makeBlocksExclusive has to run before them
 * when a block may be shared. Sharing is detected through the process-wide channel list, which the
 * constructor joins and the destructor leaves under one mutex, either by walking it for each block
 * or from counts taken in a single walk.
 */
#include "animation/PAnimationChannel.h"

#include "animation/PAnimationChannelDataBlock.h"
#include "base/PMutex.h"
#include "base/PPrint.h"
#include "core/PAnimationChannelType.h"
#include "core/PLinkHandler.h"
#include "core/PParser.h"
#include "math/VectormathQuat.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Ruviv {

namespace {

uint32_t timeBlockAttributeId = 0;
uint32_t valueBlockAttributeId = 0;
const PAttributeDescriptor kChannelAttributes[] = {
    {"timeBlock", &timeBlockAttributeId, PAttributeType::String},
    {"valueBlock", &valueBlockAttributeId, PAttributeType::String},
};

// Above this cosine two rotation keys are blended linearly (not renormalised); the comparison is
// made in single precision on purpose.
constexpr float kLinearRotationCosine = 0.7f;

// The list's sentinel (constant-initialised, so channels of static constructors find it) and its
// lock, which is never destroyed: channels may be destroyed at exit.
PAnimationChannelListEl channelList{&channelList, &channelList};

PMutex& getChannelListMutex()
{
    // Raw storage has no destructor to run at exit. The function-local static pointer makes the
    // first caller construct the mutex while other first callers wait.
    alignas(PMutex) static unsigned char storage[sizeof(PMutex)];
    static PMutex* mutex = new (storage) PMutex();
    return *mutex;
}

bool isRotation(const PAnimationChannelType* type)
{
    // Compared by address: only the second built-in type counts as a rotation, not another type
    // that also has four components.
    return type == PAnimationChannelType::getBuiltInTypes() + 1;
}

// The way from key i to key i + 1 at `time`; 0 at the last key and between keys of equal time.
float blendFraction(const float* t, uint32_t i, uint32_t n, float time)
{
    // Equal times would divide 0 by 0 below. Past the last key the fraction stays 0, so the
    // channel holds its last value.
    if (i + 1 >= n || t[i + 1] == t[i]) {
        return 0.0f;
    }
    // The result is not clamped. With keys at 1 and 3, time 2.5 gives 0.75, but time 0 gives -0.5,
    // and interpolate then extends the first segment backwards.
    return (time - t[i]) / (t[i + 1] - t[i]);
}

// Copies four floats whatever the key's component count; with three components the fourth float is
// the first of the next key. Four floats must therefore be readable at each key's address,
// including the last one's.
void loadFour(const float* key, float* out)
{
    std::memcpy(out, key, 4 * sizeof(float));
}

} // namespace

PClassDescriptor PAnimationChannel::classDescriptor("ANIMATIONCHANNEL", &createInstance<PAnimationChannel>,
                                                    &PObject::classDescriptor, kChannelAttributes,
                                                    sizeof(kChannelAttributes) /
                                                        sizeof(kChannelAttributes[0]));

PAnimationChannel::PAnimationChannel(PDatabase* database, const char* name) : PObject(database, name)
{
    PScopedMutexLock guard(getChannelListMutex());
    nextChannel = channelList.nextChannel;
    previousChannel = &channelList;
    // The old front element must be linked back before the sentinel's pointer to it is
    // overwritten. In an empty list that element is the sentinel itself, so no special case is
    // needed.
    channelList.nextChannel->previousChannel = this;
    channelList.nextChannel = this;
}

PAnimationChannel::~PAnimationChannel()
{
    // Runs before the mutex is taken, so the links are not released under the list lock.
    PAnimationChannel::releaseLinks();
    PScopedMutexLock guard(getChannelListMutex());
    nextChannel->previousChannel = previousChannel;
    previousChannel->nextChannel = nextChannel;
}

uint32_t PAnimationChannel::countChannels()
{
    PScopedMutexLock guard(getChannelListMutex());
    uint32_t count = 0;
    for (PAnimationChannelListEl* el = channelList.nextChannel; el != &channelList; el = el->nextChannel) {
        ++count;
    }
    return count;
}

PResult PAnimationChannel::setTimeBlock(PAnimationChannelDataBlock* block, PLinkHandler& handler)
{
    return setLink(handler, this, block, timeBlock);
}

PResult PAnimationChannel::setValueBlock(PAnimationChannelDataBlock* block, PLinkHandler& handler)
{
    return setLink(handler, this, block, valueBlock);
}

PResult PAnimationChannel::setTimeBlock(PAnimationChannelDataBlock* block)
{
    return setTimeBlock(block, getDefaultLinkHandler());
}

PResult PAnimationChannel::setValueBlock(PAnimationChannelDataBlock* block)
{
    return setValueBlock(block, getDefaultLinkHandler());
}

const PAnimationChannelType* PAnimationChannel::getValueKeyType() const
{
    return valueBlock != nullptr ? valueBlock->getKeyType() : nullptr;
}

uint32_t PAnimationChannel::getTimeKeyCount() const
{
    return timeBlock != nullptr ? timeBlock->getKeyCount() : 0;
}

const float* PAnimationChannel::getValueKey(uint32_t index) const
{
    if (valueBlock == nullptr || index >= valueBlock->getKeyCount()) {
        return nullptr;
    }
    // Keys are packed without padding: key 4 of a three-component block starts at float 12.
    // Widening the index first lets the product exceed 32 bits where size_t is wider.
    return valueBlock->getKeys() + size_t(index) * valueBlock->getComponentCount();
}

// Bisects until lo and hi meet; the wanted key stays between lo - 1 and hi, so one step back at
// the end is enough. With times 0, 1, 2, 3 and time 1.5, mid goes from 1 to 2, where the search
// ends; 1.5 lies before key 2, so the result is key 1 with fraction 0.5. Among keys of equal time
// the last one is found, because an equal time moves lo up. A NaN time ends on the last key with
// fraction 0.
uint32_t PAnimationChannel::findKey(float time, float& fraction) const
{
    const float* t = timeBlock->getKeys();
    const auto n = static_cast<int32_t>(timeBlock->getKeyCount());
    int32_t lo = 0;
    int32_t hi = n - 1;
    int32_t mid = (lo + hi) / 2;
    float k = t[mid];
    while (lo != hi) {
        // An unordered comparison (a NaN time) moves up, so the search always ends.
        if (!(time < k)) {
            lo = std::min(mid + 1, hi);
        } else {
            hi = std::max(mid - 1, lo);
        }
        mid = (lo + hi) / 2;
        k = t[mid];
    }
    if (mid > 0 && time < t[mid]) {
        --mid;
    }
    fraction = blendFraction(t, static_cast<uint32_t>(mid), static_cast<uint32_t>(n), time);
    return static_cast<uint32_t>(mid);
}

uint32_t PAnimationChannel::findKeyFrom(float time, uint32_t hint, float& fraction) const
{
    const float* t = timeBlock->getKeys();
    const uint32_t n = timeBlock->getKeyCount();
    // A hint left over from a longer channel is clamped to the last key. Without time keys n - 1
    // would wrap round, hence the need for at least one.
    uint32_t i = std::min(hint, n - 1);
    // Forward over keys at the time as well: the search ends on the last key at or before it, as
    // findKey does, and never between two keys of equal time (a 0/0 fraction).
    while (i + 1 < n && t[i + 1] <= time) {
        ++i;
    }
    // Has work to do only when the forward loop did not move, since each forward step ends on a
    // key at or before the time. With times 0, 1, 2, 3 and hint 3, time 1.2 steps back to key 1.
    while (i > 0 && t[i] > time) {
        --i;
    }
    fraction = blendFraction(t, i, n, time);
    return i;
}

void PAnimationChannel::interpolate(uint32_t index, float fraction, float* out) const
{
    const float* a = getValueKey(index);
    // The comparison catches the wrap at the largest index, where index + 1 would be 0 and key 0
    // would be taken for the next key.
    const float* b = index + 1 > index ? getValueKey(index + 1) : nullptr;
    if (a == nullptr || b == nullptr) {
        const float* one = a != nullptr ? a : b;
        if (one != nullptr) {
            loadFour(one, out);
        } else {
            std::memset(out, 0, 4 * sizeof(float));
        }
        return;
    }
    float va[4];
    float vb[4];
    loadFour(a, va);
    loadFour(b, vb);
    if (isRotation(getValueKeyType())) {
        // q and -q are the same rotation. A negative dot product means the keys lie on opposite
        // halves of the sphere, so one is negated to take the shorter way. Without this, blending
        // (0, 0, 0, 1) with (0, 0, 0, -1) would pass through zero although both mean no rotation.
        float c = va[0] * vb[0] + va[1] * vb[1] + va[2] * vb[2] + va[3] * vb[3];
        if (c < 0.0f) {
            c = -c;
            for (float& v : va) {
                v = -v;
            }
        }
        // A cosine of 0.6 goes to slerp, while 0.9 falls through to the linear blend below. The
        // negated test also sends a NaN cosine to slerp.
        if (!(c > kLinearRotationCosine)) {
            using Vectormath::Aos::Quat;
            const Quat q =
                slerp(fraction, Quat(va[0], va[1], va[2], va[3]), Quat(vb[0], vb[1], vb[2], vb[3]));
            out[0] = q.getX();
            out[1] = q.getY();
            out[2] = q.getZ();
            out[3] = q.getW();
            return;
        }
    }
    // Serves the other key types as well as rotations that lie close together. Fractions outside 0
    // to 1 extrapolate: from 2 to 6, a fraction of -0.5 gives 0.
    for (int i = 0; i < 4; ++i) {
        out[i] = va[i] + fraction * (vb[i] - va[i]);
    }
}

void PAnimationChannel::sample(float time, float* out) const
{
    float fraction = 0.0f;
    const uint32_t index = findKey(time, fraction);
    interpolate(index, fraction, out);
}

void PAnimationChannel::sample(float time, float* out, uint32_t& hint) const
{
    float fraction = 0.0f;
    // The found key is written back, so a caller that keeps one hint per channel starts its next
    // search where this one ended. Any starting value works, as findKeyFrom clamps it.
    hint = findKeyFrom(time, hint, fraction);
    interpolate(hint, fraction, out);
}

PResult PAnimationChannel::getTimeRange(float& start, float& end) const
{
    if (getTimeKeyCount() == 0) {
        return PE_RESULT_INSUFFICIENT_INFORMATION;
    }
    // Relies on the ascending order of the times; nothing is searched.
    start = timeBlock->getKeys()[0];
    end = timeBlock->getKeys()[timeBlock->getKeyCount() - 1];
    return PE_RESULT_NO_ERROR;
}

// The callers have already moved the keys they keep to the front, and they count on a null source
// leaving those first `count` keys in place. The time block goes first, and if that fails the
// value block is not resized.
PResult PAnimationChannel::resizeBlocks(uint32_t count)
{
    PResult result = PE_RESULT_NO_ERROR;
    if (timeBlock->getKeyCount() != count) {
        result = timeBlock->setKeyCount(nullptr, count);
    }
    if (result == PE_RESULT_NO_ERROR && valueBlock->getKeyCount() != count) {
        result = valueBlock->setKeyCount(nullptr, count);
    }
    return result;
}

PResult PAnimationChannel::trim(float start, float end)
{
    if (valueBlock == nullptr || getTimeKeyCount() == 0) {
        return PE_RESULT_INSUFFICIENT_INFORMATION;
    }
    float* t = timeBlock->getKeys();
    const uint32_t n = timeBlock->getKeyCount();
    const uint32_t components = valueBlock->getComponentCount();
    uint32_t first = 0;
    uint32_t last = n - 1;
    // Both window ends are sampled from the authored keys before either end key is replaced.
    float startValue[4];
    float endValue[4];
    sample(start, startValue);
    sample(end, endValue);
    // Moves to the last key at or before the window start and turns it into the start key. With
    // times 0, 1, 2, 3, 4 and the window 1.5 to 3.5, key 1 moves to 1.5 and key 4, in the next
    // step, to 3.5. The kept times 1.5, 2, 3, 3.5 finally become 0, 0.5, 1.5, 2. A key exactly at
    // the start keeps its own value.
    if (t[first] < start) {
        while (first + 1 <= last && t[first + 1] <= start) {
            ++first;
        }
        if (t[first] != start && first < valueBlock->getKeyCount()) {
            // Only the key's own components are copied, so a neighbouring key is not overwritten.
            // The source holds four floats, which limits this to keys of at most four components.
            std::memcpy(valueBlock->getKeys() + size_t(first) * components, startValue,
                        components * sizeof(float));
            t[first] = start;
        }
    }
    if (t[last] > end) {
        // `last` stops at `first`, so at least one key survives. A window that lies wholly after
        // the last key leaves that key alone, at time 0.
        while (last >= first + 1 && t[last - 1] >= end) {
            --last;
        }
        if (t[last] != end && last < valueBlock->getKeyCount()) {
            std::memcpy(valueBlock->getKeys() + size_t(last) * components, endValue,
                        components * sizeof(float));
            t[last] = end;
        }
    }
    // Every trimmed channel starts at 0, also one whose keys all lie inside the window, so that it
    // stays in step with the animation's explicit range, which moves by `start` too.
    const uint32_t kept = last - first + 1;
    for (uint32_t j = 0; j < kept; ++j) {
        // Source and target are the same array. Going upwards is sound because the slot written is
        // never beyond the one read, so no unread time is lost.
        t[j] = t[first + j] - start;
    }
    if (first > 0) {
        // The value block may hold fewer keys than the time block, so only values that exist are
        // moved. The ranges can overlap, which rules out memcpy.
        const uint32_t values = std::min(valueBlock->getKeyCount(), last + 1);
        if (values > first) {
            std::memmove(valueBlock->getKeys(), valueBlock->getKeys() + size_t(first) * components,
                         size_t(values - first) * components * sizeof(float));
        }
    }
    return kept != n ? resizeBlocks(kept) : PE_RESULT_NO_ERROR;
}

PResult PAnimationChannel::removeSpan(float start, float end)
{
    if (valueBlock == nullptr || getTimeKeyCount() == 0) {
        return PE_RESULT_INSUFFICIENT_INFORMATION;
    }
    float* t = timeBlock->getKeys();
    float* v = valueBlock->getKeys();
    const uint32_t n = timeBlock->getKeyCount();
    const uint32_t values = valueBlock->getKeyCount();
    const uint32_t components = valueBlock->getComponentCount();
    const float gap = end - start;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // The span is open at its start and closed at its end. With times 0, 1, 2, 3, 4 and the
        // span 1 to 3, the key at 1 stays, those at 2 and 3 go, and the key at 4 moves to 2.
        if (t[i] > start && t[i] <= end) {
            continue;
        }
        if (kept != i) {
            t[kept] = t[i] > end ? t[i] - gap : t[i];
            if (i < values) {
                std::memcpy(v + size_t(kept) * components, v + size_t(i) * components,
                            components * sizeof(float));
            }
        }
        ++kept;
    }
    return kept != n ? resizeBlocks(kept) : PE_RESULT_NO_ERROR;
}

PResult PAnimationChannel::removeKey(uint32_t index)
{
    const uint32_t n = getTimeKeyCount();
    if (index >= n) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    float* t = timeBlock->getKeys();
    // Closes the gap before shrinking, since the block is cut at its end. For the last key the
    // length is 0 and nothing moves.
    std::memmove(t + index, t + index + 1, size_t(n - index - 1) * sizeof(float));
    PResult result = timeBlock->setKeyCount(nullptr, n - 1);
    // A value block too short to have this key has nothing to remove, so the result of the time
    // block is final.
    if (result != PE_RESULT_NO_ERROR || valueBlock == nullptr || index >= valueBlock->getKeyCount()) {
        return result;
    }
    const uint32_t values = valueBlock->getKeyCount();
    const uint32_t components = valueBlock->getComponentCount();
    float* v = valueBlock->getKeys();
    std::memmove(v + size_t(index) * components, v + size_t(index + 1) * components,
                 size_t(values - index - 1) * components * sizeof(float));
    return valueBlock->setKeyCount(nullptr, values - 1);
}

// Takes no lock itself: the caller must hold the channel list mutex during the walk. The cast
// holds because every element except the sentinel, where the loop stops, is part of a channel.
bool PAnimationChannel::isBlockShared(const PAnimationChannelDataBlock* block) const
{
    for (PAnimationChannelListEl* el = channelList.nextChannel; el != &channelList; el = el->nextChannel) {
        const auto* other = static_cast<const PAnimationChannel*>(el);
        if (other != this && (other->timeBlock == block || other->valueBlock == block)) {
            return true;
        }
    }
    return false;
}

PResult PAnimationChannel::makeBlocksExclusive(PDatabase* database)
{
    bool timeShared = false;
    bool valueShared = false;
    {
        // Both answers are taken under one lock, which is dropped before anything is cloned or
        // linked. Constructing or destroying a channel takes the same mutex, so the lock should
        // not be held over calls that might do so.
        PScopedMutexLock guard(getChannelListMutex());
        timeShared = timeBlock != nullptr && isBlockShared(timeBlock);
        valueShared = valueBlock != nullptr && valueBlock != timeBlock && isBlockShared(valueBlock);
    }
    PObject* copy = nullptr;
    if (timeShared) {
        PResult result = timeBlock->clone(database, copy);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        result = setTimeBlock(static_cast<PAnimationChannelDataBlock*>(copy));
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    // An error from here on leaves the time block already replaced by its clone.
    if (valueShared) {
        PResult result = valueBlock->clone(database, copy);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        return setValueBlock(static_cast<PAnimationChannelDataBlock*>(copy));
    }
    return PE_RESULT_NO_ERROR;
}

void PAnimationChannel::countBlockUsers(BlockUsers& users)
{
    // Old counts are dropped, so a map can be used again for the next edit.
    users.clear();
    PScopedMutexLock guard(getChannelListMutex());
    for (PAnimationChannelListEl* el = channelList.nextChannel; el != &channelList; el = el->nextChannel) {
        const auto* channel = static_cast<const PAnimationChannel*>(el);
        if (channel->timeBlock != nullptr) {
            ++users[channel->timeBlock];
        }
        // Counting a block once per channel keeps the meaning of the number simple: above 1,
        // another channel uses the block too.
        if (channel->valueBlock != nullptr && channel->valueBlock != channel->timeBlock) {
            ++users[channel->valueBlock];
        }
    }
}

PResult PAnimationChannel::makeBlocksExclusive(PDatabase* database, BlockUsers& users)
{
    // Neither the list nor its mutex is used here, so the counts hold only as long as nothing else
    // relinks blocks in the meantime. A block missing from the map, such as a clone made after the
    // count, is taken as unshared.
    const auto shared = [&users](const PAnimationChannelDataBlock* block) {
        const auto found = users.find(block);
        return found != users.end() && found->second > 1;
    };
    // The old addresses are kept because the setters change the members, while the counts to be
    // lowered belong to the old blocks.
    PAnimationChannelDataBlock* oldTime = timeBlock;
    PAnimationChannelDataBlock* oldValue = valueBlock;
    const bool timeShared = oldTime != nullptr && shared(oldTime);
    const bool valueShared = oldValue != nullptr && oldValue != oldTime && shared(oldValue);
    PObject* copy = nullptr;
    if (timeShared) {
        PResult result = oldTime->clone(database, copy);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        result = setTimeBlock(static_cast<PAnimationChannelDataBlock*>(copy));
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        // The channel still links the old block when it is its value block too.
        if (oldValue != oldTime) {
            // Lowering the count lets the last user keep the original. With three channels on one
            // time block the first two get clones as the count goes from 3 to 2 to 1, and the
            // third then finds it unshared.
            --users[oldTime];
        }
    }
    if (valueShared) {
        PResult result = oldValue->clone(database, copy);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        result = setValueBlock(static_cast<PAnimationChannelDataBlock*>(copy));
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        --users[oldValue];
    }
    return PE_RESULT_NO_ERROR;
}

PResult PAnimationChannel::load(PParser& parser)
{
    const char* timeText = nullptr;
    const char* valueText = nullptr;
    // Both texts are fetched before either link is requested, so an element lacking one attribute
    // requests no link at all.
    if (!parser.readStringAttribute(timeBlockAttributeId, timeText) ||
        !parser.readStringAttribute(valueBlockAttributeId, valueText)) {
        printf("PAnimationChannel::load : element without \"timeBlock\" or \"valueBlock\"\n");
        return PE_RESULT_CORRUPT_DATA;
    }
    PResult result = requestLink(this, timeText, timeBlock);
    if (result == PE_RESULT_NO_ERROR) {
        result = requestLink(this, valueText, valueBlock);
    }
    return result == PE_RESULT_NO_ERROR ? PObject::load(parser) : result;
}

PResult PAnimationChannel::save(PParser& parser)
{
    PResult result = parser.writeLinkAttribute(timeBlockAttributeId, PAttributeType::Link,
                                               PConstLinkProxy<PAnimationChannelDataBlock>(&timeBlock));
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.writeLinkAttribute(valueBlockAttributeId, PAttributeType::Link,
                                           PConstLinkProxy<PAnimationChannelDataBlock>(&valueBlock));
    }
    return result == PE_RESULT_NO_ERROR ? PObject::save(parser) : result;
}

PResult PAnimationChannel::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PObject::cloneUserData(clone, handler);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    auto* copy = static_cast<PAnimationChannel*>(clone);
    result = copy->setTimeBlock(timeBlock, handler);
    return result == PE_RESULT_NO_ERROR ? copy->setValueBlock(valueBlock, handler) : result;
}

// The destructor calls this as well, so it can run on a channel whose links have already been
// released.
void PAnimationChannel::releaseLinks()
{
    (void)releaseLink(this, timeBlock);
    (void)releaseLink(this, valueBlock);
    PObject::releaseLinks();
}

PResult PAnimationChannel::onCloneComplete()
{
    // Value key i belongs to time key i, so the counts have to match. A channel with only one
    // block linked, or none, passes the test.
    if (timeBlock != nullptr && valueBlock != nullptr &&
        timeBlock->getKeyCount() != valueBlock->getKeyCount()) {
        printf("Different numbers of time and value keys for PAnimationDataBlock %s\n", getName());
        return PE_RESULT_LINK_INVALIDATED;
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
