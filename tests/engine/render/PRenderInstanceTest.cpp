/*
 * Tests how render instances get sort keys, link streams and shaders, answer layer queries, hang
 * on nodes and draw. The first tests call the free key functions alone; the others hand groups,
 * materials and sources from a fixture to a PRenderStreamInstance. A shader instance brings a
 * group, the group sets the number of stream slots, and the names of the linked streams give the
 * hash used in the opaque key. The owning node supplies the position a camera turns into a depth.
 * Instances of a node form a singly linked list whose head lives outside them, here in a local
 * variable of the test.
 */
#include "RenderInstanceTestSupport.h"
#include "support/PrintCapture.h"

#include "base/PHashName.h"
#include "core/PLinkHandler.h"
#include "core/PLinkResolver.h"
#include "math/Vectormath.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderLayer.h"
#include "render/PRenderStream.h"
#include "render/PRenderStreamInstance.h"
#include "render/PRenderType.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "scene/PCameraNode.h"
#include "scene/PNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

using namespace Ruviv;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;

// Copies the bytes because reading a float through a uint32_t pointer would be undefined
// behaviour. The expected low words are built from this raw pattern: 1.0f gives 0x3F800000 and
// 1.5f gives 0x3FC00000.
uint32_t bitsOf(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Depths in increasing order: sorted keys must fall, opaque keys rise, and every negative depth
// sorts as 0.
TEST(PRenderSortKey, SortedKeysGoBackToFrontAndOpaqueKeysNearToFar)
{
    // Non-negative IEEE floats have the same order as their bit patterns read as unsigned
    // integers, which lets a key hold a depth in one word without scaling it. The list reaches
    // from 0 and a tiny value to nearly the float maximum, so a key that lost precision at either
    // end would make two neighbours equal and fail.
    const float depths[] = {0.0f, 1e-30f, 0.25f, 0.5f, 1.0f, 2.0f, 1000.0f, 3.0e38f};
    for (size_t i = 1; i < std::size(depths); ++i) {
        SCOPED_TRACE(testing::Message() << depths[i - 1] << " < " << depths[i]);
        EXPECT_TRUE(makeSortedSortKey(depths[i]) < makeSortedSortKey(depths[i - 1]));
        EXPECT_TRUE(makeOpaqueSortKey(7, 1, depths[i - 1]) < makeOpaqueSortKey(7, 1, depths[i]));
    }
    // Two of these slip past a plain test for depth < 0: -0.0f compares equal to 0 yet has the
    // pattern 0x80000000, above that of every positive float, and NaN compares false with
    // everything.
    for (float negative : {-0.0f, -2.0f, -1e30f, -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(negative);
        EXPECT_EQ(makeSortedSortKey(negative), makeSortedSortKey(0.0f));
        EXPECT_EQ(makeOpaqueSortKey(0, 0, negative), makeOpaqueSortKey(0, 0, 0.0f));
    }
    EXPECT_EQ(makeSortedSortKey(1.0f).high, 0u);
    // Flipping the low 31 bits turns the rising order into a falling one: 1.0f becomes 0x407FFFFF
    // and 2.0f becomes 0x3FFFFFFF, so the farther depth has the smaller key and comes first.
    EXPECT_EQ(makeSortedSortKey(1.0f).low, bitsOf(1.0f) ^ 0x7FFFFFFFu);
    EXPECT_EQ(makeOpaqueSortKey(0, 0, 1.5f).low, bitsOf(1.5f));
}

TEST(PRenderSortKey, OpaqueHighWordIsPriorityOrStreamHash)
{
    struct Case
    {
        uint32_t priority;
        uint32_t hash;
        uint32_t high;
    };
    // Priority and hash are joined by a bitwise OR, not added: 3 | 0x012 is 0x013, and a priority
    // of 0xFFF swallows the hash 0x0F0 whole. Priorities that differ only in their low 12 bits can
    // therefore merge with the hash and lose their order.
    const Case cases[] = {
        {3, 0x012, 0x013},
        {0x80000000u, 0xABC, 0x80000ABCu},
        {0xFFF, 0x0F0, 0xFFF},
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.priority << " | " << c.hash);
        EXPECT_EQ(makeOpaqueSortKey(c.priority, c.hash, 4.0f).high, c.high);
    }
    // The high word decides before any depth does; equal keys compare equal both ways.
    EXPECT_TRUE(makeOpaqueSortKey(1, 0, 1e30f) < makeOpaqueSortKey(2, 0, 0.0f));
    // Sorting needs a strict order, so a key must not be less than itself.
    EXPECT_FALSE(makeOpaqueSortKey(2, 0, 0.5f) < makeOpaqueSortKey(2, 0, 0.5f));
    EXPECT_EQ(makeOpaqueSortKey(2, 0, 0.5f), makeOpaqueSortKey(2, 0, 0.5f));
}

class PRenderInstanceTest : public RenderTest::RenderInstanceFixture
{
protected:
    PRenderStreamInstance* makeInstance(const char* name) { return make<PRenderStreamInstance>(name); }
};

TEST_F(PRenderInstanceTest, StreamHashIsTheXorOfTheLinkedNamesCutTo12Bits)
{
    PRenderDataSource* source = makeSource("source", {&PRenderType::vertex, &PRenderType::normal}, 3);
    PRenderStreamInstance* instance = makeInstance("instance");
    // Two streams go into three slots. Slot 1 stays unlinked throughout and must add nothing to
    // the hash.
    ASSERT_EQ(instance->setStreamCount(3), PE_RESULT_NO_ERROR);
    EXPECT_EQ(instance->setStream(0, source->getStream(0), getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    // The low four bits of the name hash are dropped and the next twelve kept: a name hash of
    // 0x12345678 would give 0x567.
    EXPECT_EQ(instance->getStreamHash(), (hashName(source->getStream(0)->getName()) >> 4) & 0xFFFu);
    EXPECT_EQ(instance->setStream(2, source->getStream(1), getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    // XOR makes the result independent of the slot order, and taking a link out undoes exactly
    // what it put in. Two linked streams with equal names would cancel each other.
    const uint32_t both =
        hashName(source->getStream(0)->getName()) ^ hashName(source->getStream(1)->getName());
    EXPECT_EQ(instance->getStreamHash(), (both >> 4) & 0xFFFu);
    // With three slots the last index is 2, so an index equal to the count is refused on writing
    // and reads as null.
    EXPECT_EQ(instance->setStream(3, source->getStream(1), getDefaultLinkHandler()), PE_RESULT_OUT_OF_RANGE);
    EXPECT_EQ(instance->getArrayEntry(3), nullptr);
    // Unlinking the first leaves the second alone in the hash.
    EXPECT_EQ(instance->setStream(0, nullptr, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    EXPECT_EQ(instance->getStreamHash(), (hashName(source->getStream(1)->getName()) >> 4) & 0xFFFu);
}

TEST_F(PRenderInstanceTest, StreamCountShrinksKeepingLinksAndGrowsEmpty)
{
    PRenderDataSource* source =
        makeSource("source", {&PRenderType::vertex, &PRenderType::normal, &PRenderType::st}, 3);
    PRenderStreamInstance* instance = makeInstance("instance");
    ASSERT_EQ(instance->setStreamCount(3), PE_RESULT_NO_ERROR);
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(instance->setStream(i, source->getStream(i), getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    }
    // Down to one: the kept link moves out of the heap block into the array itself.
    ASSERT_EQ(instance->setStreamCount(1), PE_RESULT_NO_ERROR);
    EXPECT_EQ(instance->getStreamCount(), 1u);
    EXPECT_EQ(instance->getArrayEntry(0), source->getStream(0));
    // Growing does not carry links over: slot 0 was linked just before and is empty afterwards.
    // Code that raises the count has to set its streams again.
    ASSERT_EQ(instance->setStreamCount(2), PE_RESULT_NO_ERROR);
    EXPECT_EQ(instance->getArrayEntry(0), nullptr);
    EXPECT_EQ(instance->getArrayEntry(1), nullptr);
}

TEST_F(PRenderInstanceTest, ShaderChangesKeepOrEmptyTheStreams)
{
    PShaderGroup* small = makeGroup("small", {&PRenderType::vertex, &PRenderType::normal});
    PShaderGroup* large = makeGroup("large", {&PRenderType::vertex, &PRenderType::normal, &PRenderType::st});
    PShaderInstance* first = makeMaterial("first", small);
    PShaderInstance* sameGroup = makeMaterial("sameGroup", small);
    PShaderInstance* other = makeMaterial("other", large);
    PRenderDataSource* source = makeSource("source", {&PRenderType::vertex, &PRenderType::normal}, 3);
    PRenderStreamInstance* instance = makeInstance("instance");

    ASSERT_EQ(instance->setShaderInstance(first, false), PE_RESULT_NO_ERROR);
    EXPECT_EQ(instance->getShaderInstance(), first);
    // The two slots come from the group's two stream types; no setStreamCount call was made.
    ASSERT_EQ(instance->getStreamCount(), 2u);
    ASSERT_EQ(instance->setStream(0, source->getStream(0), getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    ASSERT_EQ(instance->setStream(1, source->getStream(1), getDefaultLinkHandler()), PE_RESULT_NO_ERROR);

    // Both materials share one group, so the slots still mean the same and the links survive the
    // swap.
    EXPECT_EQ(instance->setShaderInstance(sameGroup, false), PE_RESULT_NO_ERROR);
    EXPECT_EQ(instance->getArrayEntry(0), source->getStream(0));
    EXPECT_EQ(instance->getArrayEntry(1), source->getStream(1));

    // A different group empties the slots even though its first two types match those of the old
    // group. Links are not carried over by type.
    EXPECT_EQ(instance->setShaderInstance(other, false), PE_RESULT_NO_ERROR);
    ASSERT_EQ(instance->getStreamCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(instance->getArrayEntry(i), nullptr) << i;
    }

    // A shader instance without a group cannot say how many streams it needs. It is refused before
    // anything changes, so the previous one stays set.
    PShaderInstance* groupless = make<PShaderInstance>("groupless");
    EXPECT_EQ(instance->setShaderInstance(groupless, false), PE_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(instance->getShaderInstance(), other);
    // Null, unlike the groupless case, is accepted. It clears the shader but leaves the slot count
    // of the last group in place.
    EXPECT_EQ(instance->setShaderInstance(nullptr, false), PE_RESULT_NO_ERROR);
    EXPECT_EQ(instance->getShaderInstance(), nullptr);
    EXPECT_EQ(instance->getStreamCount(), 3u);
}

TEST_F(PRenderInstanceTest, EffectiveLayersAddTheShaderGroupsLayers)
{
    PLayer* own = PLayer::getLayer("instanceLayer", true);
    PLayer* material = PLayer::getLayer("materialLayer", true);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(material, nullptr);
    PShaderGroup* group = makeGroup("group", {&PRenderType::vertex});
    ASSERT_EQ(group->addLayer(material), PE_RESULT_NO_ERROR);
    PRenderStreamInstance* instance = makeInstance("instance");
    ASSERT_EQ(instance->addLayer(own), PE_RESULT_NO_ERROR);
    instance->updateLayerMask();
    EXPECT_TRUE(instance->isInLayers(own->getMask()));
    EXPECT_FALSE(instance->isInLayers(material->getMask()));
    ASSERT_EQ(instance->setShaderInstance(makeMaterial("material", group), false), PE_RESULT_NO_ERROR);
    // Layer bits last the whole process: the bit no layer of the test holds stands for another layer.
    const uint64_t held = own->getMask() | material->getMask();
    // Picks the lowest bit that is clear in held, since adding 1 carries through the trailing
    // ones: for held = 0b0101, held + 1 is 0b0110 and ~held keeps 0b0010 of it. The result is 0
    // only when all 64 bits are held.
    const uint64_t otherMask = ~held & (held + 1);
    ASSERT_NE(otherMask, 0u);
    struct Case
    {
        uint64_t mask;
        bool contained;
    };
    // The query asks whether the whole mask is covered, not whether it overlaps: own | otherMask
    // fails although the own bit matches, and an empty mask is contained trivially.
    const Case cases[] = {
        {0, true},
        {own->getMask(), true},
        {material->getMask(), true},
        {own->getMask() | material->getMask(), true},
        {otherMask, false},
        {own->getMask() | otherMask, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(instance->isInLayers(c.mask), c.contained);
    }
    // Only the instance's own layer is its own.
    EXPECT_EQ(instance->getLayerMask(), own->getMask());
}

TEST_F(PRenderInstanceTest, StreamCountMismatchInvalidatesTheLinks)
{
    PShaderGroup* group = makeGroup("group", {&PRenderType::vertex, &PRenderType::normal});
    PRenderStreamInstance* instance = makeInstance("instance");
    ASSERT_EQ(instance->setShaderInstance(makeMaterial("material", group), false), PE_RESULT_NO_ERROR);
    // The group wants two streams, so a third slot makes the counts disagree. Setting the count
    // itself still succeeds; the mismatch is reported by onCloneComplete.
    ASSERT_EQ(instance->setStreamCount(3), PE_RESULT_NO_ERROR);
    TestSupport::PrintCapture capture;
    EXPECT_EQ(instance->onCloneComplete(), PE_RESULT_LINK_INVALIDATED);
    EXPECT_FALSE(instance->isStreamMapValid());
    ASSERT_EQ(instance->setStreamCount(2), PE_RESULT_NO_ERROR);
    // The links are still empty here, so the map counts as valid because the counts agree, not
    // because streams are linked. The flag is read after this second check has run.
    EXPECT_EQ(instance->onCloneComplete(), PE_RESULT_NO_ERROR);
    EXPECT_TRUE(instance->isStreamMapValid());
}

// The sort depth is the camera's depth of the centre of the owning node's bounds placed by the
// node's global matrix.
TEST_F(PRenderInstanceTest, SortDepthLooksAtTheOwningNodesBoundsCentre)
{
    auto* camera = make<PCameraNode>("camera");
    camera->setIsPerspective(false);
    camera->setNearPlane(1.0f);
    camera->setFarPlane(101.0f);
    camera->updateViewMatrices();
    auto* node = make<PNode>("node");
    // The centre is the mean of the two corners: (0 + 2) / 2 = 1 for x and y, (-4 - 2) / 2 = -3
    // for z.
    node->setBounds(Point3(0.0f, 0.0f, -4.0f), Point3(2.0f, 2.0f, -2.0f));
    node->setGlobalMatrix(Matrix4::translation(Vector3(0.0f, 0.0f, -10.0f)));
    PShaderGroup* group = makeGroup("group", {&PRenderType::vertex});
    PRenderStreamInstance* instance = makeInstance("instance");
    ASSERT_EQ(instance->setShaderInstance(makeMaterial("material", group), false), PE_RESULT_NO_ERROR);
    PRenderInstance* list = instance;
    // The instance works on the head pointer through this address, which is how
    // detachFromOwningNode can set list to null below. As list is a local, the instance has to be
    // detached before the test returns.
    instance->setOwningNode(node, &list);
    // The centre (1, 1, -3) moved to z = -13 lies 12 units past the near plane of a 100-unit range.
    const float expected = camera->getDepth(Point3(1.0f, 1.0f, -13.0f));
    // The orthographic range maps linearly to -1..1, so 12 of 100 units gives -0.76. The check
    // pins the camera's own answer before it serves as the expected value.
    EXPECT_NEAR(expected, -1.0f + 2.0f * 12.0f / 100.0f, 1e-5f);
    EXPECT_EQ(instance->getSortDepth(*camera), expected);
    // An orthographic depth in front of the middle is negative and so sorts as 0.
    EXPECT_EQ(instance->getSortedSortKey(*camera), makeSortedSortKey(0.0f));
    // Only the node moves; the instance is not told. The depth has to come from the node's current
    // matrix at each call. The centre is now at z = -83, 82 units past the near plane, for a depth
    // of about 0.64.
    node->setGlobalMatrix(Matrix4::translation(Vector3(0.0f, 0.0f, -80.0f)));
    const float far = camera->getDepth(Point3(1.0f, 1.0f, -83.0f));
    EXPECT_GT(far, 0.0f);
    EXPECT_EQ(instance->getSortedSortKey(*camera), makeSortedSortKey(far));
    EXPECT_EQ(instance->getOpaqueSortKey(*camera),
              makeOpaqueSortKey(instance->getShaderInstance()->getRenderSortPriority(),
                                instance->getStreamHash(), far));
    EXPECT_TRUE(instance->detachFromOwningNode());
    EXPECT_EQ(list, nullptr);
}

TEST_F(PRenderInstanceTest, DestroyedInstanceLeavesItsNodesList)
{
    auto* node = make<PNode>("node");
    PRenderStreamInstance* first = makeInstance("first");
    PRenderStreamInstance* middle = makeInstance("middle");
    PRenderStreamInstance* last = makeInstance("last");
    PRenderInstance* list = nullptr;
    // Each pass pushes at the front, so going from last to first leaves the order first, middle,
    // last. The next pointer is set while list still names the old head.
    for (PRenderStreamInstance* instance : {last, middle, first}) {
        instance->setNextRenderInstance(list);
        instance->setOwningNode(node, &list);
        list = instance;
    }
    // The destructor has to unlink the instance, since nothing detaches it here. Removing from the
    // middle must patch the predecessor's next pointer, while deleting first below must rewrite
    // the head itself.
    delete middle;
    ASSERT_EQ(list, first);
    EXPECT_EQ(first->getNextRenderInstance(), last);
    delete first;
    EXPECT_EQ(list, last);
    EXPECT_EQ(last->getNextRenderInstance(), nullptr);
    EXPECT_TRUE(last->detachFromOwningNode());
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(last->getOwningNode(), nullptr);
    // With no owning node left there is nothing to detach from, which is answered with false
    // rather than treated as an error.
    EXPECT_FALSE(last->detachFromOwningNode());
}

TEST_F(PRenderInstanceTest, RenderDrawsAndHooksAnswerTheirDefaults)
{
    TestSupport::RecordingRenderInterface renderInterface;
    PRenderDataSource* source = makeSource("source", {&PRenderType::vertex}, 6);
    source->setPrimitive(kPrimitiveLines);
    PRenderStreamInstance* instance = makeInstance("instance");
    ASSERT_EQ(instance->setStreamCount(1), PE_RESULT_NO_ERROR);
    ASSERT_EQ(instance->setStream(0, source->getStream(0), getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    ASSERT_EQ(instance->setIndices(source, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    PRenderInstance* base = instance;
    EXPECT_TRUE(base->render(renderInterface, 0));
    // The logged 1 is the primitive kind for lines and 6 the element count of the source. A data
    // source passed as indices leads to a plain array draw, not an indexed one.
    EXPECT_EQ(renderInterface.log(), "drawArrays(1,0,6)");
    // Starts at a nonzero value so that the check can tell whether queryHook cleared the output
    // although it answered false.
    uintptr_t value = 5;
    EXPECT_FALSE(base->queryHook(1, 2, 3, value));
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(base->notifyHook(1, 2, 3));
    EXPECT_TRUE(base->preRender(1, nullptr));
    EXPECT_TRUE(base->prepareHook(1, 2, 3));
    EXPECT_TRUE(base->finishHook(1));
}

} // namespace
