/*
 * Checks a filter that copies animation slots from its input to its output and leaves the slots of
 * blocked targets absent. Blocks are made by key type and target name index but are listed as
 * positions in the animation set's target table, and rebuilding that table can move those
 * positions. The fixture therefore builds one set of six targets that the tests share, and they
 * block some, evaluate, save, load or clone, or shrink the table, and then look at which targets
 * are still blocked. After a rebuild a test has to look up positions again by name.
 */
#include "EvaluationTestSupport.h"

#include "animation/PAnimation.h"
#include "animation/PAnimationChannel.h"
#include "animation/PAnimationSet.h"
#include "animation/PAnimationSlotFilter.h"
#include "animation/PAnimationWeightedBlenderController.h"
#include "core/PAnimationChannelType.h"
#include "core/PDatabaseRegistry.h"
#include "core/PLinkHandler.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using AnimationTest::Slots;
using Ruviv::PE_RESULT_NO_ERROR;

// A set of six translation targets "t0" ... "t5", a filter on it and its input.
class PAnimationSlotFilterTest : public AnimationTest::AnimationFixture
{
protected:
    // The order matters: the channels go into the animation, the animation into the set, and the
    // table is built before the filter and its input are given the set.
    void SetUp() override
    {
        AnimationFixture::SetUp();
        set = make<Ruviv::PAnimationSet>("set");
        auto* animation = make<Ruviv::PAnimation>("pose");
        for (int i = 0; i < 6; ++i) {
            const std::string target = "t" + std::to_string(i);
            // The channel object is called "ct0" and so on, while the target it drives is "t0".
            // The single key is not played by these tests, which hand their own slots to the
            // filter.
            ASSERT_EQ(animation->addChannel(AnimationTest::makeChannel(database, "c" + target, "Translation",
                                                                       {0}, {float(i), 0, 0}),
                                            target.c_str()),
                      PE_RESULT_NO_ERROR);
        }
        ASSERT_EQ(set->addAnimation(animation), PE_RESULT_NO_ERROR);
        ASSERT_EQ(set->rebuildTargets(), PE_RESULT_NO_ERROR);
        // The tests and allSlots use positions 0 to 5 without asking for the count again.
        ASSERT_EQ(set->getTargetTableCount(), 6u);
        source = make<Ruviv::PAnimationWeightedBlenderController>("source");
        filter = make<Ruviv::PAnimationSlotFilter>("filter");
        ASSERT_EQ(source->setAnimationSet(set, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        ASSERT_EQ(filter->setAnimationSet(set, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        // Evaluation in these tests gets its slots directly, so this link matters for the save
        // test, which checks that it comes back.
        ASSERT_EQ(filter->setInput(0, source), PE_RESULT_NO_ERROR);
        translation = Ruviv::PAnimationChannelType::find("Translation");
    }
    // Blocks the entry at table position p.
    void blockPosition(Ruviv::PAnimationSlotFilter* into, uint32_t p)
    {
        // The table is used here to turn a position into the key type and name index that
        // blockTarget takes. The position is valid for the current table alone, so it must not be
        // kept across a rebuild.
        const Ruviv::PAnimationTargetEntry& entry = set->getTargetTable()[p];
        ASSERT_EQ(into->blockTarget(entry.keyType, entry.targetNameIndex), PE_RESULT_NO_ERROR);
    }
    // The first component carries the position, for example 3.5 at position 3, so a slot copied to
    // the wrong place differs from the one expected there.
    Slots allSlots() const
    {
        std::vector<AnimationTest::SlotValue> values;
        for (uint32_t p = 0; p < 6; ++p) {
            values.push_back({p, {float(p) + 0.5f, 1, 2, 3}});
        }
        return AnimationTest::makeSlots(set, values);
    }

    Ruviv::PAnimationSet* set = nullptr;
    Ruviv::PAnimationWeightedBlenderController* source = nullptr;
    Ruviv::PAnimationSlotFilter* filter = nullptr;
    // Together with a target name index this finds a target's table position again after a
    // rebuild.
    const Ruviv::PAnimationChannelType* translation = nullptr;
};

TEST_F(PAnimationSlotFilterTest, BlockedPositionsAreLeftAbsent)
{
    struct Case
    {
        // Positions in the order they are blocked, which may be unsorted or repeat; passed has one
        // flag for each table position.
        std::vector<uint32_t> blocked;
        std::vector<bool> passed;
    };
    const Case kCases[] = {
        {{}, {true, true, true, true, true, true}},
        {{5, 2}, {true, true, false, true, true, false}},
        {{2, 2, 5}, {true, true, false, true, true, false}},
        {{0, 1, 2, 3, 4, 5}, {false, false, false, false, false, false}},
        {{3}, {true, true, true, false, true, true}},
    };
    const Slots input = allSlots();
    int caseIndex = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.blocked.size() << " blocks");
        // A new filter for each case starts without blocks, so none carry over from the case
        // before. The counter gives each one its own object name.
        auto* f = make<Ruviv::PAnimationSlotFilter>(("f" + std::to_string(caseIndex++)).c_str());
        ASSERT_EQ(f->setAnimationSet(set, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        for (uint32_t p : c.blocked) {
            blockPosition(f, p);
        }
        const Slots out = AnimationTest::evaluate(f, {&input}, nullptr);
        for (uint32_t p = 0; p < 6; ++p) {
            EXPECT_EQ(out[p].isPresent(), c.passed[p]) << p;
            if (c.passed[p]) {
                // Compares the whole slot byte by byte, so whatever it holds besides the four
                // values has to be copied too.
                EXPECT_EQ(std::memcmp(&out[p], &input[p], sizeof(out[p])), 0) << p;
            }
        }
    }
    // Without an input nothing is written.
    const Slots none = AnimationTest::evaluate(filter, {nullptr}, nullptr);
    // This filter has no blocks, so the absent slot can be due to the missing input alone.
    EXPECT_FALSE(none[0].isPresent());
}

TEST_F(PAnimationSlotFilterTest, BlockingTwiceAndUnblockingKeepTheListSorted)
{
    // Blocking 4, 1, 4, 3 has to give the list 1, 3, 4. The count of three shows that the second 4
    // was not added, and the first and last entries show the sorting.
    blockPosition(filter, 4);
    blockPosition(filter, 1);
    blockPosition(filter, 4);
    blockPosition(filter, 3);
    ASSERT_EQ(filter->getBlockedCount(), 3u);
    EXPECT_EQ(filter->getBlockedPositions()[0], 1u);
    EXPECT_EQ(filter->getBlockedPositions()[2], 4u);
    const Ruviv::PAnimationTargetEntry& one = set->getTargetTable()[1];
    ASSERT_EQ(filter->unblockTarget(one.keyType, one.targetNameIndex), PE_RESULT_NO_ERROR);
    // Unblocking a target that is no longer blocked succeeds and changes nothing, so the list
    // stays 3, 4.
    ASSERT_EQ(filter->unblockTarget(one.keyType, one.targetNameIndex), PE_RESULT_NO_ERROR);
    ASSERT_EQ(filter->getBlockedCount(), 2u);
    EXPECT_EQ(filter->getBlockedPositions()[0], 3u);
    EXPECT_EQ(filter->getBlockedPositions()[1], 4u);
    // An entry the table lacks is ignored.
    EXPECT_EQ(filter->blockTarget(Ruviv::PAnimationChannelType::find("Rotation"), 0), PE_RESULT_NO_ERROR);
    EXPECT_EQ(filter->getBlockedCount(), 2u);
    EXPECT_EQ(filter->getPacketSize(), 32u);
}

// Saved blocks come back as the same targets in both file forms, also when the set's table is built
// only after the load; a block naming a target the set lacks is skipped.
TEST_F(PAnimationSlotFilterTest, BlocksSurviveSaveAndLoad)
{
    blockPosition(filter, 2);
    blockPosition(filter, 5);
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "xml");
        std::vector<uint8_t> bytes = AnimationTest::save(database, binary);
        if (!binary) {
            std::string text(bytes.begin(), bytes.end());
            // The XML form can be edited as text. The block for position 2 is renamed to a target
            // that the set lacks, and the search includes the attribute name so that the set's own
            // target names are left alone.
            const std::string name =
                "blockNodeName=\"" +
                std::string(set->getTargetName(set->getTargetTable()[2].targetNameIndex)) + "\"";
            const size_t at = text.find(name);
            // Without this check a changed attribute name would make the replace below throw
            // std::out_of_range instead of giving a clear failure.
            ASSERT_NE(at, std::string::npos);
            text.replace(at, name.size(), "blockNodeName=\"missing\"");
            bytes.assign(text.begin(), text.end());
        }
        Ruviv::PDatabase* loaded = makeDatabase(binary ? "binary" : "xml");
        ASSERT_EQ(AnimationTest::load(loaded, bytes), PE_RESULT_NO_ERROR);
        auto* copy = Ruviv::linkCast<Ruviv::PAnimationSlotFilter>(loaded->findObject("filter"));
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(copy->getAnimationSet(), nullptr);
        // The binary form keeps both blocks, while the edited XML form loses the one whose name
        // was replaced.
        ASSERT_EQ(copy->getBlockedCount(), binary ? 2u : 1u);
        const Ruviv::PAnimationSet* copySet = copy->getAnimationSet();
        // The list is sorted, so its last entry is the block with the highest position, which is
        // the target saved from position 5 in both forms. Names are compared because a name index
        // belongs to its own set.
        const uint32_t last = copy->getBlockedPositions()[copy->getBlockedCount() - 1];
        EXPECT_STREQ(copySet->getTargetName(copySet->getTargetTable()[last].targetNameIndex),
                     set->getTargetName(set->getTargetTable()[5].targetNameIndex));
        // The input has to be the loaded database's own source, not the object the filter was
        // saved with.
        EXPECT_EQ(copy->getFilterInput(), loaded->findObject("source"));
    }
}

// A set whose table was rebuilt smaller no longer has some blocked targets: save and clone leave
// those blocks out instead of reading past the table (ASan), and keep the others on their targets.
TEST_F(PAnimationSlotFilterTest, SaveAndCloneAfterTheTableShrankKeepOnlyTargetsItStillHas)
{
    blockPosition(filter, 1);
    blockPosition(filter, 5);
    // Position 1 holds a target the shrunk table drops, position 5 one it keeps elsewhere.
    const std::string kept = set->getTargetName(set->getTargetTable()[5].targetNameIndex);
    auto* pose = Ruviv::linkCast<Ruviv::PAnimation>(database->findObject("pose"));
    ASSERT_NE(pose, nullptr);
    // Taking channels off the end leaves the first three. The table keeps its six entries' worth
    // of targets out of step with the animation until rebuildTargets runs below.
    while (pose->getChannelCount() > 3) {
        ASSERT_EQ(pose->removeChannel(pose->getChannel(pose->getChannelCount() - 1)), PE_RESULT_NO_ERROR);
    }
    ASSERT_EQ(set->rebuildTargets(), PE_RESULT_NO_ERROR);
    ASSERT_EQ(set->getTargetTableCount(), 3u);
    const int32_t keptIndex = set->findTargetName(kept.c_str());
    ASSERT_GE(keptIndex, 0);
    const int32_t keptPosition = set->findTargetTableEntry(translation, uint32_t(keptIndex));
    // The new table has positions 0 to 2, so a kept block must have moved. A clone that copied the
    // old numbers would hold 1 and 5 and fail the checks below.
    ASSERT_NE(keptPosition, 5);

    Ruviv::PObject* clone = nullptr;
    ASSERT_EQ(filter->clone(nullptr, clone), PE_RESULT_NO_ERROR);
    auto* copy = Ruviv::linkCast<Ruviv::PAnimationSlotFilter>(clone);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->getBlockedCount(), 1u);
    EXPECT_EQ(copy->getBlockedPositions()[0], uint32_t(keptPosition));

    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "xml");
        Ruviv::PDatabase* loaded = makeDatabase(binary ? "binary" : "xml");
        // The save happens after the rebuild for both forms, so each writer has to cope with a
        // block whose target is gone.
        ASSERT_EQ(AnimationTest::load(loaded, AnimationTest::save(database, binary)), PE_RESULT_NO_ERROR);
        auto* read = Ruviv::linkCast<Ruviv::PAnimationSlotFilter>(loaded->findObject("filter"));
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->getBlockedCount(), 1u);
        const Ruviv::PAnimationSet* readSet = read->getAnimationSet();
        EXPECT_STREQ(readSet->getTargetName(readSet->getTargetTable()[read->getBlockedPositions()[0]].targetNameIndex),
                     kept.c_str());
    }
}

// A block stays on the target it names when the set's table is rebuilt and the positions move:
// with t5's channel removed, "t4" stays blocked (not whatever target takes its old position), in the
// list, the packet's evaluation, a clone and a saved file; a target the new table lacks is dropped.
TEST_F(PAnimationSlotFilterTest, BlocksFollowTheirTargetNamesAcrossATableRebuild)
{
    // Goes from name to name index to table position and gives -1 for a name the set does not
    // know. It reads the current table, so calling it again after a rebuild gives the new
    // position.
    const auto positionOf = [this](const char* name) {
        const int32_t index = set->findTargetName(name);
        return index < 0 ? -1 : set->findTargetTableEntry(translation, static_cast<uint32_t>(index));
    };
    // Turns the blocked positions into names through the filter's own set, so filters from
    // different databases can be compared. The names are sorted because table order need not be
    // name order.
    const auto blockedNames = [](const Ruviv::PAnimationSlotFilter* f) {
        const Ruviv::PAnimationSet* s = f->getAnimationSet();
        std::vector<std::string> names;
        for (uint32_t i = 0; i < f->getBlockedCount(); ++i) {
            names.emplace_back(s->getTargetName(s->getTargetTable()[f->getBlockedPositions()[i]].targetNameIndex));
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    // The three blocks are made while all the targets still exist. Removing t5 later must drop one
    // of them and keep the other two.
    for (const char* name : {"t4", "t1", "t5"}) {
        ASSERT_GE(positionOf(name), 0);
        blockPosition(filter, static_cast<uint32_t>(positionOf(name)));
    }
    auto* pose = Ruviv::linkCast<Ruviv::PAnimation>(database->findObject("pose"));
    ASSERT_NE(pose, nullptr);
    ASSERT_EQ(pose->removeChannel(pose->getChannel(5)), PE_RESULT_NO_ERROR);
    ASSERT_EQ(set->rebuildTargets(), PE_RESULT_NO_ERROR);
    ASSERT_EQ(set->getTargetTableCount(), 5u);
    // Guards the checks below: if neither name were found, both lookups would give -1 and this
    // would fail.
    ASSERT_NE(positionOf("t4"), positionOf("t3"));

    EXPECT_EQ(blockedNames(filter), (std::vector<std::string>{"t1", "t4"}));
    const uint32_t* positions = filter->getBlockedPositions();
    // Checked separately because blockedNames sorts its result and would hide positions that are
    // out of order.
    EXPECT_TRUE(std::is_sorted(positions, positions + filter->getBlockedCount()));

    // allSlots cannot be used here, since it fills six positions and the table now has five.
    std::vector<AnimationTest::SlotValue> values;
    for (uint32_t p = 0; p < 5; ++p) {
        values.push_back({p, {float(p) + 0.5f, 1, 2, 3}});
    }
    const Slots input = AnimationTest::makeSlots(set, values);
    const Slots out = AnimationTest::evaluate(filter, {&input}, nullptr);
    for (const char* name : {"t0", "t1", "t2", "t3", "t4"}) {
        const bool blocked = std::strcmp(name, "t1") == 0 || std::strcmp(name, "t4") == 0;
        // The position is looked up by name, so the expected result is that t0, t2 and t3 pass
        // wherever the rebuild put them.
        EXPECT_EQ(out[uint32_t(positionOf(name))].isPresent(), !blocked) << name;
    }

    Ruviv::PObject* clone = nullptr;
    ASSERT_EQ(filter->clone(nullptr, clone), PE_RESULT_NO_ERROR);
    auto* copy = Ruviv::linkCast<Ruviv::PAnimationSlotFilter>(clone);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(blockedNames(copy), (std::vector<std::string>{"t1", "t4"}));

    Ruviv::PDatabase* loaded = makeDatabase("rebuilt");
    ASSERT_EQ(AnimationTest::load(loaded, AnimationTest::save(database, false)), PE_RESULT_NO_ERROR);
    auto* read = Ruviv::linkCast<Ruviv::PAnimationSlotFilter>(loaded->findObject("filter"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(blockedNames(read), (std::vector<std::string>{"t1", "t4"}));
}

} // namespace
