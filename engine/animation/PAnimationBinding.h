#pragma once

#include <cstdint>

namespace Ruviv {

class PAnimationSet;

// What a binding keeps per channel, in the binding's sorted channel order.
struct PAnimationBindingChannel
{
    // Index of the channel in its animation.
    uint16_t channelIndex = 0;
    const float* timeKeys = nullptr;
    const float* valueKeys = nullptr;
    // The value key's component count shifted left by 24, OR-ed with the value key count.
    uint32_t componentsAndKeyCount = 0;
};

// The map of one animation's channels onto one animation set's target table, built once per pair
// and kept by the animation (PAnimation::getBinding). One allocation: this header, then 16-bit
// target-table positions of the channels in sorted order (C), of the constant channels in the
// animation's order (K), the lengths of the runs of sorted channels sharing one value key type (R)
// and a terminating 0; then, from getSize on, C channel records. The position kNoTargetEntry means
// that the set's table has no entry for the channel. Read-only once built; any thread may read it.
struct PAnimationBinding
{
    static constexpr uint16_t kNoTargetEntry = 0xFFFF;

    PAnimationBinding* next = nullptr;
    const PAnimationSet* set = nullptr;
    // Bytes of the header, position and run parts, rounded up to 16: where the channel records begin.
    uint32_t size = 0;
    uint16_t channelCount = 0;
    uint16_t constantChannelCount = 0;
    uint16_t runCount = 0;

    uint16_t* getChannelPositions() { return reinterpret_cast<uint16_t*>(this + 1); }
    const uint16_t* getChannelPositions() const { return reinterpret_cast<const uint16_t*>(this + 1); }
    const uint16_t* getConstantChannelPositions() const { return getChannelPositions() + channelCount; }
    // R lengths followed by 0.
    const uint16_t* getRuns() const { return getConstantChannelPositions() + constantChannelCount; }
    const PAnimationBindingChannel* getChannels() const
    {
        return reinterpret_cast<const PAnimationBindingChannel*>(reinterpret_cast<const char*>(this) + size);
    }
};

} // namespace Ruviv
