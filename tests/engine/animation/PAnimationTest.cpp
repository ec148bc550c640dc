/*
 * Exercises animations, animation sets and event lists through small objects built in each test.
 * An animation holds channels under target names; a set gathers animations and derives its target
 * names and target table from them in rebuildTargets; a binding then maps the channels of one
 * animation to positions in that table. The table and the bindings therefore depend on a rebuild
 * after channels have been added. The fixture builds channels with predictable keys, so expected
 * ranges and counts can be worked out from the times passed in.
 */
#include "AnimationTestSupport.h"

#include "animation/PAnimation.h"
#include "animation/PAnimationBinding.h"
#include "animation/PAnimationChannel.h"
#include "animation/PAnimationChannelDataBlock.h"
#include "animation/PAnimationEventList.h"
#include "animation/PAnimationSet.h"
#include "core/PAnimationChannelType.h"

#include <string>
#include <utility>
#include <vector>

namespace {

using Ruviv::PAnimation;
using Ruviv::PAnimationChannel;
using Ruviv::PAnimationChannelDataBlock;
using Ruviv::PAnimationChannelType;
using Ruviv::PAnimationSet;
using Ruviv::PE_RESULT_NO_ERROR;

// The tests compare key types by pointer, so a name has to give the same object on each call.
const PAnimationChannelType* keyType(const char* name)
{
    return PAnimationChannelType::find(name);
}

class PAnimationTest : public AnimationTest::AnimationFixture
{
protected:
    // A channel of `type` with keys at `times`, every value component set to the key's time.
    PAnimationChannel* channel(const char* type, std::vector<float> times)
    {
        // The counter keeps object names apart: the first channel of a test is made of "times1",
        // "values1" and "channel1".
        const std::string tag = std::to_string(++made);
        auto* t = make<PAnimationChannelDataBlock>(("times" + tag).c_str());
        auto* v = make<PAnimationChannelDataBlock>(("values" + tag).c_str());
        const auto n = static_cast<uint32_t>(times.size());
        // EXPECT is used because the ASSERT macros need a function that returns void.
        EXPECT_EQ(t->setKeyCount(keyType("Time"), n), PE_RESULT_NO_ERROR);
        EXPECT_EQ(v->setKeyCount(keyType(type), n), PE_RESULT_NO_ERROR);
        // Read after setKeyCount, which gives the block its key type. The values of a key lie next
        // to each other, so a Translation channel with times 0 and 1 has three components per key
        // and holds 0, 0, 0, 1, 1, 1.
        const uint32_t c = v->getComponentCount();
        for (uint32_t i = 0; i < n; ++i) {
            t->getKeys()[i] = times[i];
            for (uint32_t k = 0; k < c; ++k) {
                v->getKeys()[i * c + k] = times[i];
            }
        }
        auto* ch = make<PAnimationChannel>(("channel" + tag).c_str());
        EXPECT_EQ(ch->setTimeBlock(t), PE_RESULT_NO_ERROR);
        EXPECT_EQ(ch->setValueBlock(v), PE_RESULT_NO_ERROR);
        return ch;
    }

    // Starts at 0 in each test, because the framework builds a new fixture object for every one.
    int made = 0;
};

TEST_F(PAnimationTest, TimeRangesCombineChannelsAndTheExplicitRange)
{
    auto* fresh = make<PAnimation>("fresh");
    float start = 0;
    float end = 0;
    // Two different answers for an animation without keys: no explicit range was set, and there is
    // nothing at all to derive a range from.
    EXPECT_EQ(fresh->getExplicitTimeRange(start, end), Ruviv::PE_RESULT_NOT_INITIALIZED);
    EXPECT_EQ(fresh->getTimeRange(start, end), Ruviv::PE_RESULT_INSUFFICIENT_INFORMATION);
    EXPECT_EQ(fresh->setExplicitTimeRange(4, 1), Ruviv::PE_RESULT_OUT_OF_RANGE);

    ASSERT_EQ(fresh->setExplicitTimeRange(1, 4), PE_RESULT_NO_ERROR);
    ASSERT_EQ(fresh->getTimeRange(start, end), PE_RESULT_NO_ERROR);
    // Without channels, the explicit range alone is the time range.
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(1.0f, 4.0f));

    auto* keyed = make<PAnimation>("keyed");
    ASSERT_EQ(keyed->addChannel(channel("Scale", {0.5f, 2}), "a"), PE_RESULT_NO_ERROR);
    ASSERT_EQ(keyed->addChannel(channel("Scale", {0, 1}), "b"), PE_RESULT_NO_ERROR);
    ASSERT_EQ(keyed->getTimeRange(start, end), PE_RESULT_NO_ERROR);
    // The range is the union of the channels: the earliest start of 0.5 and 0, and the latest end
    // of 2 and 1.
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(0.0f, 2.0f));
    ASSERT_EQ(keyed->setExplicitTimeRange(1, 5), PE_RESULT_NO_ERROR);
    ASSERT_EQ(keyed->getTimeRange(start, end), PE_RESULT_NO_ERROR);
    // An explicit range widens the range of the keys and does not replace it: 0 to 2 joined with 1
    // to 5 gives 0 to 5.
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(0.0f, 5.0f));
}

TEST_F(PAnimationTest, TrimMovesTheExplicitRangeAndCopiesSharedBlocks)
{
    auto* animation = make<PAnimation>("clip");
    PAnimationChannel* ch = channel("Translation", {0, 1, 2, 3, 4});
    ASSERT_EQ(animation->addChannel(ch, "root"), PE_RESULT_NO_ERROR);
    // Another channel shares the time block: the trim must not change it.
    auto* other = make<PAnimationChannel>("other");
    ASSERT_EQ(other->setTimeBlock(ch->getTimeBlock()), PE_RESULT_NO_ERROR);
    // Kept so that the old block can be inspected after the trim, when the channel points to
    // another one.
    PAnimationChannelDataBlock* shared = ch->getTimeBlock();
    ASSERT_EQ(animation->setExplicitTimeRange(0, 5), PE_RESULT_NO_ERROR);

    EXPECT_EQ(animation->trim(3, 1), Ruviv::PE_RESULT_INVALID_ARGUMENT);
    ASSERT_EQ(animation->trim(1, 3), PE_RESULT_NO_ERROR);
    float start = 0;
    float end = 0;
    ASSERT_EQ(animation->getExplicitTimeRange(start, end), PE_RESULT_NO_ERROR);
    // The kept span is moved to start at 0, so 1 to 3 becomes 0 to 2. The old explicit end of 5 is
    // cut off with it.
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(0.0f, 2.0f));
    EXPECT_EQ(shared->getKeyCount(), 5u);
    EXPECT_NE(ch->getTimeBlock(), shared);
    // Both ends of the span are kept: the keys at 1, 2 and 3 remain. The shared block still has
    // its five keys because the channel took a copy before cutting.
    EXPECT_EQ(ch->getTimeBlock()->getKeyCount(), 3u);

    // An animation without channels or an explicit range has no time range to remove a span from.
    EXPECT_EQ(make<PAnimation>("empty")->removeSpan(0, 1), Ruviv::PE_RESULT_INSUFFICIENT_INFORMATION);

    // Two channels of one animation over one time block: the first trimmed takes a copy, the
    // second keeps the block, now its own, and each block is cut once.
    auto* pair = make<PAnimation>("pair");
    PAnimationChannel* left = channel("Translation", {0, 1, 2, 3, 4});
    PAnimationChannel* right = make<PAnimationChannel>("right");
    ASSERT_EQ(right->setTimeBlock(left->getTimeBlock()), PE_RESULT_NO_ERROR);
    ASSERT_EQ(right->setValueBlock(left->getValueBlock()), PE_RESULT_NO_ERROR);
    PAnimationChannelDataBlock* times = left->getTimeBlock();
    ASSERT_EQ(pair->addChannel(left, "left"), PE_RESULT_NO_ERROR);
    ASSERT_EQ(pair->addChannel(right, "right"), PE_RESULT_NO_ERROR);
    ASSERT_EQ(pair->trim(1, 3), PE_RESULT_NO_ERROR);
    EXPECT_NE(left->getTimeBlock(), right->getTimeBlock());
    EXPECT_NE(left->getValueBlock(), right->getValueBlock());
    // Either channel may be the one that keeps the original block; the test does not depend on the
    // order in which they are trimmed.
    EXPECT_TRUE(left->getTimeBlock() == times || right->getTimeBlock() == times);
    // Both blocks must end up with the times 0, 1, 2, that is the old keys 1, 2, 3 moved back by
    // 1. A block that was cut or moved twice would not match.
    for (const PAnimationChannel* trimmed : {left, right}) {
        ASSERT_EQ(trimmed->getTimeKeyCount(), 3u);
        EXPECT_EQ(trimmed->getTimeBlock()->getKeys()[0], 0.0f);
        EXPECT_EQ(trimmed->getTimeBlock()->getKeys()[2], 2.0f);
    }
}

TEST_F(PAnimationTest, RemovingChannelsMovesTheLastIntoTheGap)
{
    auto* animation = make<PAnimation>("clip");
    PAnimationChannel* a = channel("Scale", {0});
    PAnimationChannel* b = channel("Scale", {0});
    PAnimationChannel* c = channel("Scale", {0});
    for (auto [ch, name] : {std::pair{a, "a"}, std::pair{b, "b"}, std::pair{c, "c"}}) {
        ASSERT_EQ(animation->addChannel(ch, name), PE_RESULT_NO_ERROR);
    }
    EXPECT_EQ(animation->addChannel(nullptr, "x"), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    ASSERT_EQ(animation->removeChannel(a), PE_RESULT_NO_ERROR);
    ASSERT_EQ(animation->getChannelCount(), 2u);
    // Removal does not keep the order. From a, b, c the first is taken out, c moves to index 0
    // together with its target name, and b stays at 1. An index held across a removal may
    // therefore mean another channel.
    EXPECT_EQ(animation->getChannel(0), c);
    EXPECT_STREQ(animation->getChannelTarget(0), "c");
    EXPECT_EQ(animation->getChannel(1), b);
    EXPECT_EQ(animation->removeChannel(a), Ruviv::PE_RESULT_NOT_FOUND);

    ASSERT_EQ(animation->setConstantChannelCount(3), PE_RESULT_NO_ERROR);
    for (uint32_t i = 0; i < 3; ++i) {
        // The targets are "x", "y" and "z", built from the index.
        ASSERT_EQ(animation->setConstantChannelTarget(i, std::string(1, char('x' + i)).c_str()),
                  PE_RESULT_NO_ERROR);
    }
    ASSERT_EQ(animation->removeConstantChannel(0), PE_RESULT_NO_ERROR);
    // Constant channels fill the gap in the same way: "z" moves to index 0. Two are left, so index
    // 2 is now out of range.
    EXPECT_STREQ(animation->getConstantChannelTarget(0), "z");
    EXPECT_EQ(animation->removeConstantChannel(2), Ruviv::PE_RESULT_OUT_OF_RANGE);
}

// Channels A rotation, A translation (first animation) and B rotation (second): the targets A, B;
// the table Translation/A, Rotation/B, Rotation/A; the slot walk A, A, B.
TEST_F(PAnimationTest, TargetTableOfTwoAnimations)
{
    auto* first = make<PAnimation>("first");
    auto* second = make<PAnimation>("second");
    ASSERT_EQ(first->addChannel(channel("Rotation", {0, 1}), "A"), PE_RESULT_NO_ERROR);
    ASSERT_EQ(first->addChannel(channel("Translation", {0, 1}), "A"), PE_RESULT_NO_ERROR);
    ASSERT_EQ(second->addChannel(channel("Rotation", {0, 2}), "B"), PE_RESULT_NO_ERROR);
    auto* set = make<PAnimationSet>("set");
    ASSERT_EQ(set->addAnimation(first), PE_RESULT_NO_ERROR);
    ASSERT_EQ(set->addAnimation(second), PE_RESULT_NO_ERROR);
    ASSERT_EQ(set->rebuildTargets(), PE_RESULT_NO_ERROR);

    ASSERT_EQ(set->getTargetNameCount(), 2u);
    EXPECT_STREQ(set->getTargetName(0), "A");
    EXPECT_STREQ(set->getTargetName(1), "B");
    // The expected content of one table entry; `name` is an index into the set's target names.
    struct Entry
    {
        const char* type;
        uint32_t name;
        uint32_t flags;
    };
    // Entries are ordered by key type first, the larger id in front, and within a key type by name
    // index, again the larger in front. That is why Rotation for B, index 1, precedes Rotation for
    // A, index 0.
    const Entry kTable[] = {{"Translation", 0, 4}, {"Rotation", 1, 1}, {"Rotation", 0, 1}};
    ASSERT_EQ(set->getTargetTableCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(set->getTargetTable()[i].keyType, keyType(kTable[i].type));
        EXPECT_EQ(set->getTargetTable()[i].targetNameIndex, kTable[i].name);
        EXPECT_EQ(set->getTargetTable()[i].targetFlags, kTable[i].flags);
    }
    std::vector<uint32_t> walk;
    for (uint32_t p = 0; p < 3; ++p) {
        // The table itself lists the names as 0, 1, 0. Going through `slot` brings the entries of
        // one target together: 0, 0, 1.
        walk.push_back(set->getTargetTable()[set->getTargetTable()[p].slot].targetNameIndex);
    }
    EXPECT_EQ(walk, (std::vector<uint32_t>{0, 0, 1}));
    // The lookup takes a key type and a name index and returns the position in the table, or -1
    // when the pair has no entry.
    EXPECT_EQ(set->findTargetTableEntry(keyType("Rotation"), 1), 1);
    EXPECT_EQ(set->findTargetTableEntry(keyType("Scale"), 0), -1);

    EXPECT_EQ(set->getOutputCount(), 2u);
    EXPECT_EQ(set->getOutput(1), second);
    EXPECT_EQ(set->getOutputType(1), Ruviv::kAnimationConnectionAnimation);
    // Exactly room for the five letters of "first" and the terminating zero; with a size of 5 the
    // call fails.
    char buffer[6];
    EXPECT_EQ(set->getOutputName(0, buffer, 6), PE_RESULT_NO_ERROR);
    EXPECT_STREQ(buffer, "first");
    EXPECT_EQ(set->getOutputName(0, buffer, 5), Ruviv::PE_RESULT_INSUFFICIENT_DATA);
    // Animations are found by name without regard to case.
    EXPECT_EQ(set->findAnimation("SECOND"), second);
    EXPECT_EQ(set->findAnimation("third"), nullptr);

    // A constant channel on a new target adds that target and its entry.
    ASSERT_EQ(second->setConstantChannelCount(1), PE_RESULT_NO_ERROR);
    ASSERT_EQ(second->setConstantChannelTarget(0, "C"), PE_RESULT_NO_ERROR);
    ASSERT_EQ(second->setConstantChannelKeyType(0, keyType("Scale")), PE_RESULT_NO_ERROR);
    ASSERT_EQ(set->rebuildTargets(), PE_RESULT_NO_ERROR);
    // The new name is added after A and B, so their indices stay as they were, whereas positions
    // in the table shift.
    EXPECT_EQ(set->findTargetName("C"), 2);
    // Scale has the largest key-type id of the four entries: it comes first.
    EXPECT_EQ(set->findTargetTableEntry(keyType("Scale"), 2), 0);
    EXPECT_EQ(set->getTargetTableCount(), 4u);
}

TEST_F(PAnimationTest, BindingsMapChannelsOntoTheTargetTable)
{
    auto* animation = make<PAnimation>("clip");
    PAnimationChannel* rotationA = channel("Rotation", {0, 1});
    PAnimationChannel* translationA = channel("Translation", {0, 1, 2});
    PAnimationChannel* rotationB = channel("Rotation", {0});
    ASSERT_EQ(animation->addChannel(rotationA, "A"), PE_RESULT_NO_ERROR);
    ASSERT_EQ(animation->addChannel(translationA, "A"), PE_RESULT_NO_ERROR);
    ASSERT_EQ(animation->addChannel(rotationB, "B"), PE_RESULT_NO_ERROR);
    ASSERT_EQ(animation->setConstantChannelCount(1), PE_RESULT_NO_ERROR);
    ASSERT_EQ(animation->setConstantChannelTarget(0, "B"), PE_RESULT_NO_ERROR);
    ASSERT_EQ(animation->setConstantChannelKeyType(0, keyType("Rotation")), PE_RESULT_NO_ERROR);
    auto* set = make<PAnimationSet>("set");
    ASSERT_EQ(set->addAnimation(animation), PE_RESULT_NO_ERROR);
    ASSERT_EQ(set->rebuildTargets(), PE_RESULT_NO_ERROR);

    const Ruviv::PAnimationBinding* binding = animation->getBinding(set);
    ASSERT_NE(binding, nullptr);
    // The binding is built on the first request and kept by the animation, so asking again for the
    // same set returns the same pointer.
    EXPECT_EQ(animation->getBinding(set), binding);
    EXPECT_EQ(binding->set, set);
    EXPECT_EQ(binding->channelCount, 3u);
    EXPECT_EQ(binding->constantChannelCount, 1u);
    EXPECT_EQ(binding->runCount, 2u);
    // The size of a binding is kept a multiple of 16 bytes.
    EXPECT_EQ(binding->size % 16, 0u);
    // Table order: Translation/A, Rotation/B, Rotation/A.
    EXPECT_EQ(std::vector<uint16_t>(binding->getChannelPositions(), binding->getChannelPositions() + 3),
              (std::vector<uint16_t>{0, 1, 2}));
    // The constant channel animates Rotation of B, which shares table position 1 with the keyed
    // channel for B.
    EXPECT_EQ(binding->getConstantChannelPositions()[0], 1u);
    EXPECT_EQ(std::vector<uint16_t>(binding->getRuns(), binding->getRuns() + 3),
              (std::vector<uint16_t>{1, 2, 0}));
    const Ruviv::PAnimationBindingChannel* records = binding->getChannels();
    // Records follow the order of the table, not that of the channels: Translation/A is channel 1,
    // Rotation/B is channel 2 and Rotation/A is channel 0. channelIndex leads back to the
    // animation's own numbering.
    EXPECT_EQ(records[0].channelIndex, 1u);
    // The record points straight at the keys of the block and holds no copy, so it is only valid
    // while the channel keeps that block.
    EXPECT_EQ(records[0].valueKeys, translationA->getValueBlock()->getKeys());
    // Two numbers share one word: the component count in the top 8 bits and the key count in the
    // lower 24. Translation with three keys gives 0x03000003.
    EXPECT_EQ(records[0].componentsAndKeyCount, (3u << 24) | 3u);
    EXPECT_EQ(records[1].channelIndex, 2u);
    EXPECT_EQ(records[2].channelIndex, 0u);
    EXPECT_EQ(records[2].timeKeys, rotationA->getTimeBlock()->getKeys());

    // A changed target makes the stored positions wrong, so the animation drops its bindings. The
    // pointers `binding` and `records` must not be used from here on.
    ASSERT_EQ(animation->setChannelTarget(2, "A"), PE_RESULT_NO_ERROR);
    EXPECT_EQ(animation->getFirstBinding(), nullptr);
    const Ruviv::PAnimationBinding* fresh = animation->getBinding(set);
    ASSERT_NE(fresh, nullptr);
    // The third channel is Rotation/A now, like the first.
    EXPECT_EQ(fresh->getChannelPositions()[1], 2u);
}

TEST_F(PAnimationTest, SetsImportPruneAndMerge)
{
    auto* animation = make<PAnimation>("clip");
    PAnimationChannel* a = channel("Scale", {0, 1});
    PAnimationChannel* b = channel("Scale", {0, 1});
    ASSERT_EQ(animation->addChannel(a, "A"), PE_RESULT_NO_ERROR);
    ASSERT_EQ(animation->addChannel(b, "B"), PE_RESULT_NO_ERROR);
    auto* source = make<PAnimationSet>("source");
    auto* target = make<PAnimationSet>("target");
    ASSERT_EQ(source->addAnimation(animation), PE_RESULT_NO_ERROR);

    // A set cannot import from itself: the call returns null and adds nothing.
    EXPECT_EQ(target->importAnimation(animation, target, database), nullptr);
    EXPECT_EQ(target->getAnimationCount(), 0u);
    Ruviv::PDatabase* copies = makeDatabase("copies");
    // The copy goes all the way down. Channels and key blocks are new objects in the given
    // database, so later changes to them leave the source alone.
    PAnimation* imported = target->importAnimation(animation, source, copies);
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(imported->getDatabase(), copies);
    EXPECT_NE(imported->getChannel(0), a);
    EXPECT_EQ(imported->getChannel(0)->getDatabase(), copies);
    EXPECT_NE(imported->getChannel(0)->getTimeBlock(), a->getTimeBlock());
    // The import also brings the target names along, with no call to rebuildTargets here.
    EXPECT_EQ(target->getTargetNameCount(), 2u);
    EXPECT_EQ(target->getAnimation(0), imported);

    // Both channels carry equal blocks: the second one takes the first one's.
    {
        ASSERT_EQ(source->mergeIdenticalKeyBlocks(), PE_RESULT_NO_ERROR);
        // Merging compares content: both channels are Scale with keys at 0 and 1, so their blocks
        // are equal, and b gives up its own for those of a.
        EXPECT_EQ(b->getTimeBlock(), a->getTimeBlock());
        EXPECT_EQ(b->getValueBlock(), a->getValueBlock());
    }

    ASSERT_EQ(source->setTargetNameCount(4), PE_RESULT_NO_ERROR);
    for (auto [i, name] :
         {std::pair{0u, "unused"}, std::pair{1u, "B"}, std::pair{2u, "gone"}, std::pair{3u, "A"}}) {
        ASSERT_EQ(source->setTargetName(i, name), PE_RESULT_NO_ERROR);
    }
    // Names that no channel uses are dropped. The remaining two come out as A, B although B stood
    // before A, so name indices taken before pruning no longer hold.
    ASSERT_EQ(source->pruneTargetNames(), PE_RESULT_NO_ERROR);
    ASSERT_EQ(source->getTargetNameCount(), 2u);
    EXPECT_STREQ(source->getTargetName(0), "A");
    EXPECT_STREQ(source->getTargetName(1), "B");

    ASSERT_EQ(source->removeAnimation(animation), PE_RESULT_NO_ERROR);
    EXPECT_EQ(source->removeAnimation(animation), Ruviv::PE_RESULT_NOT_FOUND);
    auto* empty = make<PAnimationSet>("empty");
    // A set without animations is valid here: completing a clone succeeds and leaves the table
    // empty.
    EXPECT_EQ(empty->onCloneComplete(), PE_RESULT_NO_ERROR);
    EXPECT_EQ(empty->getTargetTableCount(), 0u);
}

// A step of the playback time from `previous` to `current` and the times of the events it should
// fire, in firing order.
struct EventCase
{
    const char* name;
    float previous;
    float current;
    std::vector<float> fired;
};

TEST_F(PAnimationTest, EventsFireInTheirWindow)
{
    auto* list = make<Ruviv::PAnimationEventList>("events");
    // Sorting an empty list is reported as an error, not as a success with nothing to do.
    EXPECT_EQ(list->sortEvents(), Ruviv::PE_RESULT_INSUFFICIENT_INFORMATION);
    // Inserted out of order; the list is in time order afterwards. The ids are ten times the time:
    // 20, 5 and 10.
    for (float t : {2.0f, 0.5f, 1.0f}) {
        ASSERT_EQ(list->insertEvent({t, static_cast<int32_t>(t * 10)}), PE_RESULT_NO_ERROR);
    }
    // Both ends of the window count. When `previous` is later than `current` the playback has
    // wrapped: events from `previous` to the end fire first, then those from the start up to
    // `current`, so 1.5 to 0.6 gives 2.0 and then 0.5. Equal ends fire only events at exactly that
    // time and are not taken for a full loop.
    const EventCase kCases[] = {
        {"0.5 to 1.0", 0.5f, 1.0f, {0.5f, 1.0f}},       {"wrapped 1.5 to 0.6", 1.5f, 0.6f, {2.0f, 0.5f}},
        {"equal ends on an event", 1.0f, 1.0f, {1.0f}}, {"equal ends between events", 1.5f, 1.5f, {}},
        {"wrapped past every event", 2.5f, 0.1f, {}},   {"everything", -1.0f, 9.0f, {0.5f, 1.0f, 2.0f}},
    };
    for (const EventCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<float> fired;
        // The callback captures nothing; the vector that collects the times reaches it through the
        // context pointer.
        ASSERT_EQ(list->fireEvents(
                      c.previous, c.current,
                      [](const Ruviv::PAnimationEvent& event, void* context) {
                          static_cast<std::vector<float>*>(context)->push_back(event.time);
                      },
                      &fired),
                  PE_RESULT_NO_ERROR);
        EXPECT_EQ(fired, c.fired);
    }
    EXPECT_EQ(list->fireEvents(0, 1, nullptr, nullptr), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);

    // A new event goes after the events of equal time.
    ASSERT_EQ(list->insertEvent({1.0f, 99}), PE_RESULT_NO_ERROR);
    // The list is now 0.5, 1.0, 1.0, 2.0: id 10 was there first and keeps index 1, and id 99
    // follows it.
    EXPECT_EQ(list->getEvent(1)->id, 10);
    EXPECT_EQ(list->getEvent(2)->id, 99);
    // Overwrites the event at 0.5 with one at 5.0, so after sorting it has to be the last of the
    // four, at index 3.
    EXPECT_EQ(list->setEvent(0, {5.0f, 1}), PE_RESULT_NO_ERROR);
    EXPECT_EQ(list->setEvent(4, {5.0f, 1}), Ruviv::PE_RESULT_OUT_OF_RANGE);
    ASSERT_EQ(list->sortEvents(), PE_RESULT_NO_ERROR);
    EXPECT_EQ(list->getEvent(3)->time, 5.0f);
    EXPECT_EQ(list->getEvent(4), nullptr);
}

} // namespace
