/*
 * Samples a keyframe animation in two steps that share a packet and a per-instance array of key
 * indices. buildPacket fixes the time, picks a window of keys around each channel's last index and
 * lists the memory to read; evaluateController later takes everything from that packet, writes
 * constants and interpolated values to the output slots and stores the indices it found. Those
 * indices place the windows of the next packet. Both steps must agree on the order of transfers:
 * times and values for each channel, then the binding, then the blocks of constants.
 */
#include "animation/PAnimationController.h"

#include "animation/detail/PSlotMath.h"
#include "animation/PAnimation.h"
#include "animation/PAnimationBinding.h"
#include "animation/PAnimationPacket.h"
#include "animation/PTimeController.h"
#include "base/PPrint.h"
#include "core/PLinkHandler.h"
#include "core/PParser.h"

#include <algorithm>

namespace Ruviv {

namespace {

using Vectormath::Aos::Quat;

uint32_t animationAttributeId = 0;
uint32_t timeControllerAttributeId = 0;
const PAttributeDescriptor kControllerAttributes[] = {
    {"animation", &animationAttributeId, PAttributeType::String},
    {"timeController", &timeControllerAttributeId, PAttributeType::String},
};

// Keys the packet names around a channel's window start: 12 times and 32 value floats.
constexpr uint32_t kWindowTimeBytes = 48;
// With four floats per key this covers 8 keys, with three floats 10; findKey derives its search
// range from the same 32 floats.
constexpr uint32_t kWindowValueBytes = 128;
// Constant channels per transfer entry.
constexpr uint32_t kConstantsPerTransfer = 512;
// Two rotation keys closer than this cosine are blended linearly, farther ones spherically.
constexpr float kSlerpCosine = 0.7f;

// Head of the packet's parameter block. The ChannelWindow array follows it directly and is reached
// as `parameters + 1`, so writer and reader both depend on this size.
struct Parameters
{
    float time = 0.0f;
    uint32_t channelCount = 0;
    uint32_t constantCount = 0;
    uint32_t reserved = 0;
};

// Key counts are kept whole (the binding allows 24 bits).
struct ChannelWindow
{
    // Index in the whole channel of the first key of the window, not an offset in bytes.
    uint32_t windowStart = 0;
    uint32_t keyCount = 0;
    uint32_t components = 0;
};

uint32_t transferCount(uint32_t channels, uint32_t constants)
{
    // Two entries per channel, one for the binding and the constants rounded up to whole blocks: 3
    // channels and 600 constants give 6 + 1 + 2 = 9.
    return 2 * channels + 1 + (constants + kConstantsPerTransfer - 1) / kConstantsPerTransfer;
}

uint32_t parameterBytes(uint32_t channels)
{
    return static_cast<uint32_t>(sizeof(Parameters) + sizeof(ChannelWindow) * channels);
}

// The last of the m keys of `keys` at or before t, 0 when t lies before every key.
uint32_t searchKeys(const float* keys, uint32_t m, float t)
{
    // Needs at least one key and ascending times. The indices are signed because `mid - 1` can be
    // -1 before it is clamped to `lo`.
    int64_t lo = 0;
    int64_t hi = int64_t(m) - 1;
    int64_t mid = (lo + hi) / 2;
    while (lo != hi) {
        if (keys[mid] <= t) {
            lo = std::min(mid + 1, hi);
        } else {
            hi = std::max(mid - 1, lo);
        }
        mid = (lo + hi) / 2;
    }
    // The loop may stop one key too far. For times 0, 10, 20, 30 and t = 15 it goes from mid 1 to
    // mid 2 and ends there; 15 lies before 20, so the answer is key 1.
    return static_cast<uint32_t>(mid > 0 && t < keys[mid] ? mid - 1 : mid);
}

// Key `k` of n floats, zero-filled to four.
Quat loadKey(const float* values, uint32_t n, uint32_t k)
{
    // Copies exactly n floats and no more, so n must not exceed 4; evaluateController checks that
    // before it gets here.
    float value[4] = {};
    std::copy(values + size_t(k) * n, values + size_t(k) * n + n, value);
    return detail::loadValue(value);
}

// The last key at or before t: a short walk from the state inside the window, a binary search
// outside it. The walk forward also steps onto a key whose time equals t, so that it finds the key
// the search would find; otherwise a held (user-attribute) channel sampled exactly at a key's time
// would still show the key before.
uint32_t findKey(const float* times, uint32_t w, uint32_t keyCount, uint32_t components, uint32_t state,
                 float t)
{
    // One key fewer than the values of the window cover, so that the key after the one found is
    // there to blend with. Four components give 32 / 4 - 1 = 7: keys w to w + 6 can be found, and
    // w + 7 is the last one needed. Near the end of the channel the remaining keys set the limit.
    const uint32_t searched = std::min(32 / components - 1, keyCount - w);
    if (times[w] <= t && t <= times[w + searched - 1]) {
        // The last index relative to the window, signed because it may lie before it. With w = 4,
        // state 5 and times 0.4, 0.5, 0.6, 0.7 from key 4 on, t = 0.65 starts at r = 1, steps to 2
        // and stops before 0.7, which returns key 6.
        int64_t r = int64_t(state) - w;
        while (r >= 0 && t < times[w + r]) {
            --r;
        }
        while (r + 1 < searched && times[w + r + 1] <= t) {
            ++r;
        }
        return w + static_cast<uint32_t>(std::max<int64_t>(r, 0));
    }
    // The first key of the window is not after t, so the keys before it need no search.
    if (times[w] <= t) {
        return w + searchKeys(times + w, keyCount - w, t);
    }
    // Here t lies before the window, so only the w keys in front of it can match. With w = 0 there
    // are none, and the first key holds for all earlier times.
    return w == 0 ? 0 : searchKeys(times, w, t);
}

Quat sampleChannel(const float* times, const float* values, uint32_t k, uint32_t keyCount,
                   uint32_t components, uint32_t flags, float t)
{
    Quat a = loadKey(values, components, k);
    // No blending before the first key, exactly on a key, after the last key or for a target with
    // flag 8: the key's value is held.
    if (t <= times[k] || k + 1 >= keyCount || (flags & 8) != 0) {
        return a;
    }
    // Key k is the last one at or before t and t is past it, so the next key is later than t. The
    // divisor is therefore positive and u lies between 0 and 1, even when several keys share a
    // time.
    const float u = (t - times[k]) / (times[k + 1] - times[k]);
    const Quat b = loadKey(values, components, k + 1);
    if ((flags & 1) != 0) {
        // A quaternion and its negative are the same rotation, so a negative dot product flips one
        // key to take the shorter way round. A dot of -0.9 becomes 0.9 and is blended linearly;
        // one of -0.5 becomes 0.5 and goes through slerp.
        float d = dot(a, b);
        if (d < 0.0f) {
            d = -d;
            a = -a;
        }
        return d <= kSlerpCosine ? slerp(u, a, b) : lerp(u, a, b);
    }
    return lerp(u, a, b);
}

PResult evaluateController(PAnimationSlot* output, const PAnimationSlot* const*, uint32_t, const void* packet,
                           void* instanceData, const PAnimationEvaluationContext& context)
{
    // buildPacket returns null when there is nothing to play; the output slots then keep what they
    // hold.
    if (packet == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    const auto* parameters = static_cast<const Parameters*>(PAnimationPacket::getParameters(packet));
    const auto* windows = reinterpret_cast<const ChannelWindow*>(parameters + 1);
    const PAnimationTransfer* transfers = PAnimationPacket::getTransfers(packet);
    const uint32_t c = parameters->channelCount;
    // The binding sits right after the 2 * c key transfers. It gives the slot positions for
    // constant and animated channels alike.
    const auto* binding = static_cast<const PAnimationBinding*>(transfers[2 * c].address);
    const uint16_t* constantPositions = binding->getConstantChannelPositions();
    for (uint32_t i = 0; i < parameters->constantCount; ++i) {
        // Constant 600 is found in the second block, 2 * c + 2, at index 88.
        const auto* block = static_cast<const PAnimationConstantChannel*>(
            transfers[2 * c + 1 + i / kConstantsPerTransfer].address);
        const uint32_t j = constantPositions[i];
        // A channel whose position lies outside the context's entries has no slot to write and is
        // passed over.
        if (j < context.entryCount) {
            detail::writeSlot(output[j], block[i % kConstantsPerTransfer].value, context.entries[j]);
        }
    }
    const uint16_t* positions = binding->getChannelPositions();
    auto* state = static_cast<uint32_t*>(instanceData);
    const float t = parameters->time;
    for (uint32_t i = 0; i < c; ++i) {
        const ChannelWindow& window = windows[i];
        const uint32_t j = positions[i];
        const uint32_t n = window.components;
        // Guards the helpers below: without keys there is nothing to read, zero components would
        // divide by zero in findKey, and more than four would overrun the four-float buffers. A
        // skipped channel keeps its index.
        if (j >= context.entryCount || window.keyCount == 0 || n == 0 || n > 4) {
            continue;
        }
        const uint32_t w = window.windowStart;
        // The transfers start at key w, so the pointers are moved back to let absolute key indices
        // work: for w = 8 and three components, by 8 times and 24 value floats. The searches
        // outside the window read through these same pointers and so need the whole key arrays in
        // memory.
        const float* times = static_cast<const float*>(transfers[2 * i].address) - w;
        const float* values = static_cast<const float*>(transfers[2 * i + 1].address) - size_t(w) * n;
        const uint32_t k = findKey(times, w, window.keyCount, n, state[i], t);
        // Kept for the next packet, which centres its window on this key, and for the next walk in
        // findKey.
        state[i] = k;
        float value[4];
        detail::storeValue(
            sampleChannel(times, values, k, window.keyCount, n, context.entries[j].targetFlags, t), value);
        detail::writeSlot(output[j], value, context.entries[j]);
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace

PClassDescriptor
    PAnimationController::classDescriptor("ANIMATIONCONTROLLER", &createInstance<PAnimationController>,
                                          &PAnimationDataSource::classDescriptor, kControllerAttributes,
                                          sizeof(kControllerAttributes) / sizeof(kControllerAttributes[0]));

PAnimationController::PAnimationController(PDatabase* database, const char* name)
    : PAnimationDataSource(database, name)
{
}

// Releases the two links directly instead of calling releaseLinks, which would also run the base
// class's part.
PAnimationController::~PAnimationController()
{
    (void)releaseLink(this, animation);
    (void)releaseLink(this, timeController);
}

PResult PAnimationController::setAnimation(PAnimation* newAnimation, PLinkHandler& handler)
{
    if (newAnimation == nullptr) {
        (void)releaseLink(this, animation);
        return PE_RESULT_NO_ERROR;
    }
    if (getAnimationSet() == nullptr) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    // An animation outside the set has no place here: the instance data is sized from the members
    // of the set, and buildPacket asks for the animation's binding to that set.
    if (getAnimationSet()->containsAnimation(newAnimation) == nullptr) {
        return PE_RESULT_NOT_FOUND;
    }
    return setLink(handler, this, newAnimation, animation);
}

PResult PAnimationController::setTimeController(PTimeController* controller, PLinkHandler& handler)
{
    if (controller == nullptr) {
        (void)releaseLink(this, timeController);
        return PE_RESULT_NO_ERROR;
    }
    return setLink(handler, this, controller, timeController);
}

PObject* PAnimationController::getInput(uint32_t index) const
{
    if (index == 0) {
        return timeController;
    }
    return index == 1 ? animation : nullptr;
}

PResult PAnimationController::setInput(uint32_t index, PObject* object)
{
    // The type is checked before the static cast. Null passes and clears the input, while an
    // object of the wrong type gets the same result as an index out of range.
    if (index == 0 && (object == nullptr || linkCast<PTimeController>(object) != nullptr)) {
        return setTimeController(static_cast<PTimeController*>(object), getDefaultLinkHandler());
    }
    if (index == 1 && (object == nullptr || linkCast<PAnimation>(object) != nullptr)) {
        return setAnimation(static_cast<PAnimation*>(object), getDefaultLinkHandler());
    }
    return PE_RESULT_OUT_OF_RANGE;
}

uint32_t PAnimationController::getInputType(uint32_t index) const
{
    if (index == 0) {
        return kAnimationConnectionTime;
    }
    return index == 1 ? kAnimationConnectionAnimation : kAnimationConnectionNone;
}

PResult PAnimationController::getInputName(uint32_t index, char* buffer, uint32_t size) const
{
    if (buffer == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    if (index == 0) {
        return copyConnectionName("Time Controller", buffer, size);
    }
    return index == 1 ? copyConnectionName("Animation", buffer, size) : PE_RESULT_OUT_OF_RANGE;
}

// A false from enter or from the time controller is passed straight up, and leave is then not
// called for this node. The animation is not visited.
bool PAnimationController::visit(PAnimationHierarchyVisitContext& context, PAnimationHierarchyNode* parent)
{
    if (!context.enter(this, parent)) {
        return false;
    }
    if (timeController != nullptr && !timeController->visit(context, this)) {
        return false;
    }
    context.leave(this, parent);
    return true;
}

uint32_t PAnimationController::getInstanceDataSize() const
{
    const PAnimationSet* set = getAnimationSet();
    uint32_t channels = 0;
    // With members of 10 and 25 channels this gives 25 indices, 100 bytes. Without a set the size
    // is 0.
    for (uint32_t i = 0; set != nullptr && i < set->getAnimationCount(); ++i) {
        if (const PAnimation* member = set->getAnimation(i)) {
            channels = std::max(channels, member->getChannelCount());
        }
    }
    return static_cast<uint32_t>(sizeof(uint32_t)) * channels;
}

uint32_t PAnimationController::getPacketSize() const
{
    if (animation == nullptr) {
        return 0;
    }
    // Goes through the same two size helpers as buildPacket, so a change to the packet layout must
    // be made in them to keep both in step.
    const uint32_t c = animation->getChannelCount();
    return PAnimationPacket::getSize(transferCount(c, animation->getConstantChannelCount()),
                                     parameterBytes(c));
}

uint32_t PAnimationController::getWorkingSize() const
{
    const PAnimationBinding* binding = animation != nullptr && getAnimationSet() != nullptr
                                           ? animation->getBinding(getAnimationSet())
                                           : nullptr;
    if (binding == nullptr) {
        return 0;
    }
    // Counts a full window of 48 + 128 = 176 bytes for each channel, although short channels
    // transfer less, so this is an upper bound on the bytes buildPacket lists.
    return binding->size + (kWindowTimeBytes + kWindowValueBytes) * binding->channelCount +
           static_cast<uint32_t>(sizeof(PAnimationConstantChannel)) * binding->constantChannelCount;
}

// The windows start on a multiple of 4 keys at or before the key before the last one found, so a
// time moving forward a little stays inside them.
void* PAnimationController::buildPacket(PAnimationEventHook*, uint32_t& size, void* instanceData)
{
    // Set before the checks so that every early return reports an empty packet; the real size is
    // stored only once the packet is complete.
    size = 0;
    PAnimationSet* set = getAnimationSet();
    // Membership is tested here again because load and cloneUserData link an animation without
    // going through setAnimation.
    if (animation == nullptr || set == nullptr || instanceData == nullptr ||
        set->containsAnimation(animation) == nullptr) {
        return nullptr;
    }
    const PAnimationBinding* binding = animation->getBinding(set);
    if (binding == nullptr) {
        return nullptr;
    }
    const uint32_t c = binding->channelCount;
    const uint32_t k = binding->constantChannelCount;
    uint32_t packetSize = 0;
    void* packet = PAnimationPacket::allocate(transferCount(c, k), parameterBytes(c), packetSize);
    if (packet == nullptr) {
        return nullptr;
    }
    auto* parameters = static_cast<Parameters*>(PAnimationPacket::getParameters(packet));
    auto* windows = reinterpret_cast<ChannelWindow*>(parameters + 1);
    PAnimationTransfer* transfers = PAnimationPacket::getTransfers(packet);
    // The time is copied into the packet, so the evaluation does not touch the time controller.
    parameters->time = timeController != nullptr ? timeController->getTime() : 0.0f;
    parameters->channelCount = c;
    parameters->constantCount = k;
    auto* state = static_cast<uint32_t*>(instanceData);
    const PAnimationBindingChannel* channels = binding->getChannels();
    for (uint32_t i = 0; i < c; ++i) {
        // The low 24 bits hold the key count and the high 8 the components: 0x03000064 means 100
        // keys of three floats.
        const uint32_t keyCount = channels[i].componentsAndKeyCount & 0xFFFFFFu;
        const uint32_t n = channels[i].componentsAndKeyCount >> 24;
        // The index may stem from another, longer animation of the set played on the same
        // instance: 90 becomes 49 for a channel of 50 keys. The test for zero keeps `keyCount - 1`
        // from wrapping.
        const uint32_t s = keyCount == 0 ? 0 : std::min(state[i], keyCount - 1);
        state[i] = s;
        // For s = 10 the key before is 9 and the window starts at 8; for s = 8 the key before is 7
        // and it starts at 4.
        const uint32_t w = (s == 0 ? 0 : s - 1) & ~3u;
        // Keys from the window start to the end, which shortens the transfers there: 10 keys with
        // w = 8 leave 2, so 8 bytes of times and, with three components, 24 bytes of values.
        const uint32_t left = keyCount - std::min(w, keyCount);
        transfers[2 * i] = {std::min(kWindowTimeBytes, 4 * left), channels[i].timeKeys + w};
        transfers[2 * i + 1] = {std::min(kWindowValueBytes, 4 * n * left),
                                channels[i].valueKeys + size_t(n) * w};
        // Keeps the key count of the whole channel, not of the window, since findKey may have to
        // search beyond the window.
        windows[i] = {w, keyCount, n};
    }
    transfers[2 * c] = {binding->size, binding};
    // Splits the constants into runs: 600 of them give one entry of 512 and one of 88. Each entry
    // holds only the address of its first constant, so the constants of a run must lie next to
    // each other.
    for (uint32_t first = 0; first < k; first += kConstantsPerTransfer) {
        const uint32_t count = std::min(kConstantsPerTransfer, k - first);
        transfers[2 * c + 1 + first / kConstantsPerTransfer] = {
            static_cast<uint32_t>(sizeof(PAnimationConstantChannel)) * count,
            animation->getConstantChannel(first)};
    }
    size = packetSize;
    return packet;
}

PAnimationEvaluateFunction PAnimationController::getEvaluateFunction() const
{
    return &evaluateController;
}

PResult PAnimationController::load(PParser& parser)
{
    const char* animationText = nullptr;
    const char* timeText = nullptr;
    // Both attributes are read before a link is requested, so an element lacking either one leaves
    // the present links untouched.
    if (!parser.readStringAttribute(animationAttributeId, animationText) ||
        !parser.readStringAttribute(timeControllerAttributeId, timeText)) {
        printf("PAnimationController::load : %s: element without \"animation\" or \"timeController\"\n",
               getName());
        return PE_RESULT_CORRUPT_DATA;
    }
    // Goes past setAnimation and its test for membership in the set. A failed request stops the
    // load before the base class reads its part.
    PResult result = requestLink(this, animationText, animation);
    if (result == PE_RESULT_NO_ERROR) {
        result = requestLink(this, timeText, timeController);
    }
    return result != PE_RESULT_NO_ERROR ? result : PAnimationDataSource::load(parser);
}

PResult PAnimationController::save(PParser& parser)
{
    // Both attributes are written whether or not the links are set, because load needs to find the
    // two of them.
    PResult result = parser.writeLinkAttribute(animationAttributeId, PAttributeType::Link,
                                               PConstLinkProxy<PAnimation>(&animation));
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.writeLinkAttribute(timeControllerAttributeId, PAttributeType::Link,
                                           PConstLinkProxy<PTimeController>(&timeController));
    }
    return result != PE_RESULT_NO_ERROR ? result : PAnimationDataSource::save(parser);
}

PResult PAnimationController::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PAnimationDataSource::cloneUserData(clone, handler);
    auto* copy = static_cast<PAnimationController*>(clone);
    if (result == PE_RESULT_NO_ERROR && animation != nullptr) {
        // Links the copy's field directly, since setAnimation would fail on a copy that has no
        // animation set. The base class's part runs first, and each later step depends on the one
        // before having succeeded.
        result = setLink(handler, copy, animation, copy->animation);
    }
    if (result == PE_RESULT_NO_ERROR && timeController != nullptr) {
        result = copy->setTimeController(timeController, handler);
    }
    return result;
}

// Drops the links of this class first and then lets the base class drop its own; an override
// further down must likewise call this one.
void PAnimationController::releaseLinks()
{
    (void)releaseLink(this, animation);
    (void)releaseLink(this, timeController);
    PAnimationDataSource::releaseLinks();
}

} // namespace Ruviv
