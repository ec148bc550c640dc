#pragma once

#include "base/PError.h"
#include "core/PObject.h"

#include <cstdint>
#include <unordered_map>

namespace Ruviv {

class PAnimationChannelDataBlock;
class PAnimationChannelType;
class PLinkHandler;
class PParser;

// A channel's place in the process-wide list of channels, a circular doubly linked list with a
// sentinel, so that a channel can learn whether another one shares its key blocks.
struct PAnimationChannelListEl
{
    PAnimationChannelListEl* nextChannel = nullptr;
    PAnimationChannelListEl* previousChannel = nullptr;
};

// One animated value over time ("ANIMATIONCHANNEL"): a block of key times in ascending order and a
// block with one value key per time key. Sampling searches the times and interpolates the values,
// rotations on the unit quaternion sphere. Edited under its database's lock; sampling may run on
// worker threads while nothing edits the blocks. Channels are constructed and destroyed on any
// thread: the channel list is locked internally.
class PAnimationChannel : public PObject, private PAnimationChannelListEl
{
public:
    static PClassDescriptor classDescriptor;

    // Puts the channel at the front of the channel list.
    PAnimationChannel(PDatabase* database, const char* name);
    // Releases the links and takes the channel off the list.
    ~PAnimationChannel() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Link the blocks through `handler` (the default link handler when none is given).
    [[nodiscard]] PResult setTimeBlock(PAnimationChannelDataBlock* block, PLinkHandler& handler);
    [[nodiscard]] PResult setValueBlock(PAnimationChannelDataBlock* block, PLinkHandler& handler);
    [[nodiscard]] PResult setTimeBlock(PAnimationChannelDataBlock* block);
    [[nodiscard]] PResult setValueBlock(PAnimationChannelDataBlock* block);
    PAnimationChannelDataBlock* getTimeBlock() const { return timeBlock; }
    PAnimationChannelDataBlock* getValueBlock() const { return valueBlock; }
    // Null without value block.
    const PAnimationChannelType* getValueKeyType() const;
    // Number of time keys (0 without time block).
    uint32_t getTimeKeyCount() const;
    // Address of value key `index`; null without value block or past its last key.
    const float* getValueKey(uint32_t index) const;

    // The last key whose time is at or before `time` (key 0 before the first key) and the fraction
    // of the way to the next key (negative before the first key, 0 at the last). The channel must
    // have at least one time key.
    uint32_t findKey(float time, float& fraction) const;
    // The same search started at `hint` (the key found for an earlier time): cheap when the time
    // moved little.
    uint32_t findKeyFrom(float time, uint32_t hint, float& fraction) const;
    // Four floats between value keys `index` and `index` + 1 (trailing floats of keys with fewer
    // components carry no meaning); one key alone when the other is absent, zeros without both.
    void interpolate(uint32_t index, float fraction, float* out) const;
    // The value at `time` into four floats; the channel must have at least one time key.
    void sample(float time, float* out) const;
    // The same starting the search at `hint`, which receives the key found.
    void sample(float time, float* out, uint32_t& hint) const;

    // First and last key time; 7 without time block or without time keys.
    [[nodiscard]] PResult getTimeRange(float& start, float& end) const;
    // Cuts the channel to the window [start, end], which then begins at time 0: keys outside go,
    // the first and last kept keys are replaced by the values sampled at start and end. 7 without
    // both blocks or time keys; the error of a resize.
    [[nodiscard]] PResult trim(float start, float end);
    // Cuts out the keys with start < time <= end and moves the later keys back by end - start.
    // 7 without both blocks or time keys; the error of a resize.
    [[nodiscard]] PResult removeSpan(float start, float end);
    // Removes time and value key `index`; 3 past the last time key; the error of a resize.
    [[nodiscard]] PResult removeKey(uint32_t index);
    // Copy on write before an edit: a block another channel uses too is cloned into `database` and
    // the clone linked in its place. 0, or the failing clone's result.
    [[nodiscard]] PResult makeBlocksExclusive(PDatabase* database);
    // How many listed channels link each block (as time or value block, a channel counted once),
    // taken in one walk of the list: an edit of many channels checks its blocks against these
    // instead of walking the list once per block.
    using BlockUsers = std::unordered_map<const PAnimationChannelDataBlock*, uint32_t>;
    static void countBlockUsers(BlockUsers& users);
    // makeBlocksExclusive with the counts of countBlockUsers, which follow the clones made.
    [[nodiscard]] PResult makeBlocksExclusive(PDatabase* database, BlockUsers& users);

    // 6 without "timeBlock" or "valueBlock"; the error of a link request.
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    // The clone links the same blocks through `handler`, which decides whether they are cloned too.
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;
    void releaseLinks() override;
    // 22 (and one line of diagnostics) when the blocks hold different numbers of keys.
    [[nodiscard]] PResult onCloneComplete() override;

    // Channels on the list (walked under its lock). The list is constant-initialised empty and
    // every channel leaves it when destroyed, so it needs no set-up at engine start.
    static uint32_t countChannels();

private:
    // Whether another listed channel links `block` as its time or value block.
    bool isBlockShared(const PAnimationChannelDataBlock* block) const;
    [[nodiscard]] PResult resizeBlocks(uint32_t count);

    PAnimationChannelDataBlock* timeBlock = nullptr;
    PAnimationChannelDataBlock* valueBlock = nullptr;
};

} // namespace Ruviv
