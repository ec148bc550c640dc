#pragma once

#include "base/PArray.h"
#include "base/PError.h"
#include "core/PObject.h"

#include <cstdint>

namespace Ruviv {

class PAnimationChannel;
class PAnimationChannelType;
class PAnimationSet;
class PLinkHandler;
class PParser;
struct PAnimationBinding;

// One keyed channel of an animation and the name of the target it drives.
struct PAnimationChannelEntry
{
    PAnimationChannel* channel = nullptr;
    // Owned (PMemory); null until set.
    char* targetName = nullptr;
};

// A target held at one value for the whole animation.
struct PAnimationConstantChannel
{
    alignas(16) float value[4] = {};
    // Owned (PMemory); null until set.
    char* targetName = nullptr;
    const PAnimationChannelType* keyType = nullptr;
};

// One animation clip ("ANIMATION"): keyed channels with their target names, constant channels and
// an optional explicit time range, plus the bindings built for the animation sets that play it.
// Edited under its database's lock; bindings are built on the thread preparing an instance and
// read by any thread afterwards.
class PAnimation : public PObject
{
public:
    static PClassDescriptor classDescriptor;
    static PClassDescriptor channelRefClass;
    static PClassDescriptor constantChannelClass;

    PAnimation(PDatabase* database, const char* name);
    // Releases the links, frees the names and the bindings.
    ~PAnimation() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Channels. Changing the count or a target name empties the bindings.
    // 13 without memory (nothing changes); new entries have no channel and no name.
    [[nodiscard]] PResult setChannelCount(uint32_t n);
    // 1 for a null channel, 3 for a bad index; the handler's result.
    [[nodiscard]] PResult setChannel(uint32_t index, PAnimationChannel* channel, PLinkHandler& handler);
    // 1 for a null name, 3 for a bad index; 13 when the copy cannot be made (the entry then has no name).
    [[nodiscard]] PResult setChannelTarget(uint32_t index, const char* name);
    // 1 when either is null; appends the channel with a copy of the name.
    [[nodiscard]] PResult addChannel(PAnimationChannel* channel, const char* name);
    // 19 when absent; otherwise the last entry takes its place (the order is not kept).
    [[nodiscard]] PResult removeChannel(PAnimationChannel* channel);
    uint32_t getChannelCount() const { return channels.getCount(); }
    // Null past the end.
    PAnimationChannel* getChannel(uint32_t index) const;
    const char* getChannelTarget(uint32_t index) const;

    // Constant channels. Changing the count or a target name empties the bindings.
    [[nodiscard]] PResult setConstantChannelCount(uint32_t n);
    // Each 1 for a null argument, 3 for a bad index.
    [[nodiscard]] PResult setConstantChannelValue(uint32_t index, const float* value);
    [[nodiscard]] PResult setConstantChannelTarget(uint32_t index, const char* name);
    [[nodiscard]] PResult setConstantChannelKeyType(uint32_t index, const PAnimationChannelType* keyType);
    // 3 for a bad index; the last entry takes its place.
    [[nodiscard]] PResult removeConstantChannel(uint32_t index);
    uint32_t getConstantChannelCount() const { return constantChannels.getCount(); }
    // Null past the end.
    const PAnimationConstantChannel* getConstantChannel(uint32_t index) const;
    const char* getConstantChannelTarget(uint32_t index) const;
    const PAnimationChannelType* getConstantChannelKeyType(uint32_t index) const;

    // Time. The explicit range counts as set only when end >= start (it is not at construction).
    // 3 unless end >= start.
    [[nodiscard]] PResult setExplicitTimeRange(float start, float end);
    // 21 when not set.
    [[nodiscard]] PResult getExplicitTimeRange(float& start, float& end) const;
    bool hasExplicitTimeRange() const { return explicitEnd >= explicitStart; }
    // The span of every channel's keys widened by the explicit range; without channels the explicit
    // range alone (7 when it is not set); a channel's 7.
    [[nodiscard]] PResult getTimeRange(float& start, float& end) const;
    // Trims every channel (its blocks first made exclusive) to [start, end] and moves the explicit
    // range with them; the bindings that read these channels are dropped first. 5 unless end >= start; a channel's error; 3 when the explicit range comes
    // out empty.
    [[nodiscard]] PResult trim(float start, float end);
    // Cuts (start, end] out of every channel (blocks made exclusive first; the bindings that read
    // them dropped). 7 without channels.
    [[nodiscard]] PResult removeSpan(float start, float end);

    // The binding for `set`, built and kept on first use; null without memory, with more than
    // 65,535 channels or constant channels, or when a channel has no typed value block. The set's
    // target names and table must have been built with this animation.
    PAnimationBinding* getBinding(const PAnimationSet* set);
    void clearBindings();
    // The first kept binding, then each one's next.
    const PAnimationBinding* getFirstBinding() const { return bindings; }

    // 6 for a missing "channelCount", child element or attribute, or an unregistered key type; the
    // error of a resize or link request.
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;
    void releaseLinks() override;

private:
    [[nodiscard]] PResult loadChannels(PParser& parser, uint32_t count);
    [[nodiscard]] PResult loadConstantChannels(PParser& parser, uint32_t count);
    PAnimationBinding* buildBinding(const PAnimationSet* set) const;
    bool holdsChannel(const PAnimationChannel* channel) const;
    // Frees the bindings of this animation and of every animation of its database that plays one of
    // its channels: they keep key addresses that a trim moves.
    void dropChannelBindings();

    PArray<PAnimationChannelEntry> channels;
    PArray<PAnimationConstantChannel> constantChannels;
    float explicitStart = 1.0f;
    float explicitEnd = -1.0f;
    PAnimationBinding* bindings = nullptr;
};

} // namespace Ruviv
