/*
 * Tests how visitors walk a network of data sources and time controllers from its top node through
 * the inputs. One visitor counts nodes, one fills caller-owned arrays with them, and one reports
 * cycles. The networks are small and wired by hand, with a node reached over several paths, since
 * that is where the visitors differ. A visit returns true when the walk went through and false
 * when a loop was found.
 */
#include "AnimationTestSupport.h"

#include "animation/PAnimationController.h"
#include "animation/PAnimationControllerPerlinNoise.h"
#include "animation/PAnimationHierarchyNode.h"
#include "animation/PAnimationSet.h"
#include "animation/PAnimationWeightedBlenderController.h"
#include "animation/PTimeIntervalController.h"
#include "animation/PTimeScaleOffsetController.h"
#include "core/PLinkHandler.h"

#include <cstring>

namespace {

using Ruviv::PAnimationHierarchyNode;
using Ruviv::PE_RESULT_NO_ERROR;

using PAnimationHierarchyNodeTest = AnimationTest::AnimationFixture;

// Two controllers share one clock under a blender; a noise controller on the right reads the
// clock too.
TEST_F(PAnimationHierarchyNodeTest, CountAndPopulateOnASharedTimeController)
{
    auto* set = make<Ruviv::PAnimationSet>("set");
    auto* time = make<Ruviv::PTimeController>("time");
    auto* left = make<Ruviv::PAnimationController>("left");
    auto* right = make<Ruviv::PAnimationControllerPerlinNoise>("right");
    auto* blend = make<Ruviv::PAnimationWeightedBlenderController>("blend");
    // The list's type is spelled out because the three pointers have different types, from which a
    // bare braced list could not deduce a common base.
    for (Ruviv::PAnimationDataSource* source :
         std::initializer_list<Ruviv::PAnimationDataSource*>{left, right, blend}) {
        ASSERT_EQ(source->setAnimationSet(set, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    }
    // The count comes first, as it bounds the valid input indices: 0 and 1 are accepted below, 2
    // is refused.
    ASSERT_EQ(blend->setInputCount(2), PE_RESULT_NO_ERROR);
    ASSERT_EQ(left->setInput(0, time), PE_RESULT_NO_ERROR);
    ASSERT_EQ(right->setInput(1, time), PE_RESULT_NO_ERROR);
    ASSERT_EQ(blend->setInput(0, left), PE_RESULT_NO_ERROR);
    ASSERT_EQ(blend->setInput(1, right), PE_RESULT_NO_ERROR);
    EXPECT_EQ(blend->setInput(2, right), Ruviv::PE_RESULT_OUT_OF_RANGE);

    Ruviv::PAnimationHierarchyCountNodes count;
    EXPECT_TRUE(blend->visit(count, nullptr));
    // The counter counts the clock once for each path, through left and through right, while the
    // populating visitor below stores it once. The counts are thus enough room for the arrays, not
    // the exact number of entries.
    EXPECT_EQ(count.getTimeControllerCount(), 2u);
    EXPECT_EQ(count.getDataSourceCount(), 3u);

    struct Record
    {
        // The visitor stores the node at the start of a record. The sizeof(Record) passed to it is
        // the step to the next record, which leaves the payload to the caller.
        PAnimationHierarchyNode* node;
        uint32_t payload[6];
    };
    PAnimationHierarchyNode* timeControllers[2] = {};
    Record records[3] = {};
    Ruviv::PAnimationHierarchyPopulateArrays populate(timeControllers, records, sizeof(Record));
    EXPECT_TRUE(blend->visit(populate, nullptr));
    ASSERT_EQ(populate.getTimeControllerCount(), 1u);
    EXPECT_EQ(timeControllers[0], time);
    ASSERT_EQ(populate.getDataSourceCount(), 3u);
    // Users come before their inputs: blend first, then left and right in visit order.
    EXPECT_EQ(records[0].node, blend);
    EXPECT_EQ(records[1].node, left);
    EXPECT_EQ(records[2].node, right);

    // A revisited node moves to the end: when left also feeds right, left follows right, so that
    // read from the end every input comes before its users.
    ASSERT_EQ(right->setInput(0, left), PE_RESULT_NO_ERROR);
    // By path the new network reaches four data sources (blend, left, right and left again) and
    // the clock three times, so both arrays have room even for a count that includes repeats.
    PAnimationHierarchyNode* moreControllers[4] = {};
    Record moreRecords[5] = {};
    Ruviv::PAnimationHierarchyPopulateArrays again(moreControllers, moreRecords, sizeof(Record));
    EXPECT_TRUE(blend->visit(again, nullptr));
    ASSERT_EQ(again.getDataSourceCount(), 3u);
    EXPECT_EQ(moreRecords[0].node, blend);
    EXPECT_EQ(moreRecords[1].node, right);
    EXPECT_EQ(moreRecords[2].node, left);
    EXPECT_EQ(again.getTimeControllerCount(), 1u);
}

// Being reached twice is not a loop: bottom is an input of both a and b, and the first visit must
// pass. A loop needs a node that is reached again from its own inputs.
TEST_F(PAnimationHierarchyNodeTest, LoopDetectionTellsACycleFromADiamond)
{
    auto* set = make<Ruviv::PAnimationSet>("set");
    auto* top = make<Ruviv::PAnimationWeightedBlenderController>("top");
    auto* a = make<Ruviv::PAnimationController>("a");
    auto* b = make<Ruviv::PAnimationController>("b");
    auto* bottom = make<Ruviv::PTimeIntervalController>("bottom");
    auto* clock = make<Ruviv::PTimeScaleOffsetController>("clock");
    for (Ruviv::PAnimationDataSource* source :
         std::initializer_list<Ruviv::PAnimationDataSource*>{top, a, b}) {
        ASSERT_EQ(source->setAnimationSet(set, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    }
    ASSERT_EQ(top->setInputCount(2), PE_RESULT_NO_ERROR);
    ASSERT_EQ(top->setInput(0, a), PE_RESULT_NO_ERROR);
    ASSERT_EQ(top->setInput(1, b), PE_RESULT_NO_ERROR);
    ASSERT_EQ(a->setInput(0, bottom), PE_RESULT_NO_ERROR);
    ASSERT_EQ(b->setInput(0, bottom), PE_RESULT_NO_ERROR);
    ASSERT_EQ(bottom->setInput(0, clock), PE_RESULT_NO_ERROR);
    Ruviv::PAnimationHierarchyDetectLoops diamond;
    EXPECT_GE(diamond.getStamp(), 1u);
    EXPECT_TRUE(top->visit(diamond, nullptr));

    // Closes the ring bottom, clock, bottom. The connection itself succeeds, so whoever wires
    // nodes learns of a cycle only by visiting the network.
    ASSERT_EQ(clock->setInput(0, bottom), PE_RESULT_NO_ERROR);
    Ruviv::PAnimationHierarchyDetectLoops cycle;
    // Consecutive detectors take consecutive stamps, which tells one pass from the next. Creating
    // another detector in between would break this check.
    EXPECT_EQ(cycle.getStamp(), diamond.getStamp() + 1);
    EXPECT_FALSE(top->visit(cycle, nullptr));
}

TEST_F(PAnimationHierarchyNodeTest, AnAnimationSetIsALeafWithAnimationOutputs)
{
    auto* set = make<Ruviv::PAnimationSet>("set");
    EXPECT_EQ(set->getInputCount(), 0u);
    EXPECT_EQ(set->setInput(0, set), Ruviv::PE_RESULT_OUT_OF_RANGE);
    char buffer[16];
    EXPECT_EQ(set->getInputName(0, buffer, sizeof(buffer)), Ruviv::PE_RESULT_OUT_OF_RANGE);
    // The set holds no animation, so even output 0 is out of range and has no connection type.
    EXPECT_EQ(set->getOutputName(0, buffer, sizeof(buffer)), Ruviv::PE_RESULT_OUT_OF_RANGE);
    EXPECT_EQ(set->getOutputType(0), Ruviv::kAnimationConnectionNone);
    Ruviv::PAnimationHierarchyCountNodes count;
    EXPECT_TRUE(set->visit(count, nullptr));
    // Visiting a set succeeds, but it counts neither as a data source nor as a time controller.
    EXPECT_EQ(count.getDataSourceCount() + count.getTimeControllerCount(), 0u);
}

} // namespace
