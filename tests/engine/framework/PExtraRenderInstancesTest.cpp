/*
 * Tests the Extra functions that give a node its render instances: from one data source, from a
 * segment set, with a per-instance source added, or by converting instances that a node already
 * has. The fixture builds a shader group, a material and three sources; the tests call into Extra
 * and read the result back through instancesOf(node). That list has the newest instance at index
 * 0, so expected orders run backwards from the order of creation. Failure paths are checked by
 * result code and by counting objects in the database before and after the call.
 */
#include "ExtraTestSupport.h"

#include "animation/PModifierNetworkInstance.h"
#include "core/PDataType.h"
#include "framework/PExtraRenderInstances.h"
#include "math/Vectormath.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderStreamInstance.h"
#include "render/PRenderType.h"
#include "render/PSegmentSet.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PVisibleRenderNode.h"

#include <cstring>
#include <string>

namespace {

using namespace Ruviv;
using ExtraTest::countObjects;
using ExtraTest::startsWith;

// Fixture whose streams make mapping by type and mapping by position give different answers:
// second has the same two types as first, but in the opposite order. perInstance carries a type
// that material does not ask for, and 5 elements against the 4 and 3 of the geometry.
class RenderInstanceCreationTest : public ExtraTest::ExtraFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the make helpers below belong to that fixture.
        ExtraFixture::SetUp();
        group = makeGroup("lit", {&PRenderType::vertex, &PRenderType::normal});
        material = makeMaterial("litMaterial", group);
        node = makeNode("node");
        first = makeSource("first", {&PRenderType::vertex, &PRenderType::normal}, 4);
        addIndices(first, "firstIndices", {0, 1, 2, 2, 1, 3});
        second = makeSource("second", {&PRenderType::normal, &PRenderType::vertex}, 3);
        perInstance = makeSource("perInstance", {&PRenderType::tangent}, 5);
    }

    static PRenderStreamInstance* asStreamInstance(PRenderInstance* instance)
    {
        // The ASSERT_ macros need a function that returns void, so a wrong class is recorded with
        // EXPECT_ here.
        EXPECT_TRUE(instance->isA(&PRenderStreamInstance::classDescriptor));
        return static_cast<PRenderStreamInstance*>(instance);
    }

    PShaderGroup* group = nullptr;
    PShaderInstance* material = nullptr;
    PVisibleRenderNode* node = nullptr;
    PRenderDataSource* first = nullptr;
    PRenderDataSource* second = nullptr;
    PRenderDataSource* perInstance = nullptr;
};

TEST_F(RenderInstanceCreationTest, PlainInstanceDrawsItsSource)
{
    ASSERT_EQ(Extra::createRenderInstance(node, first, material), PE_RESULT_NO_ERROR);
    ASSERT_EQ(Extra::createRenderInstance(node, first, material), PE_RESULT_NO_ERROR);
    const auto instances = instancesOf(node);
    ASSERT_EQ(instances.size(), 2u);
    // Index 1 is the older of the two instances. It got the plain name; the newer one asked for
    // the same name and had to take a longer one.
    EXPECT_STREQ(instances[1]->getName(), "instance");
    EXPECT_TRUE(startsWith(instances[0]->getName(), "instance"));
    EXPECT_STRNE(instances[0]->getName(), "instance") << "the second name gets a counter";
    PRenderStreamInstance* instance = asStreamInstance(instances[1]);
    // Stricter than the isA check in the helper: the type itself must match, so a multi-instance
    // would fail here.
    EXPECT_EQ(instance->getType(), &PRenderStreamInstance::classDescriptor);
    EXPECT_EQ(instance->getOwningNode(), node);
    EXPECT_EQ(instance->getOwner(), node);
    ASSERT_EQ(instance->getSourceCount(), 1u);
    EXPECT_EQ(instance->getSource(0), first);
    EXPECT_EQ(instance->getIndices(), first);
    EXPECT_EQ(instance->getShaderInstance(), material);
    EXPECT_TRUE(instance->isStreamMapValid());
    // An array entry is the stream that feeds the group's input of the same index. Group and
    // source both run vertex, normal, so entry 0 is stream 0 and entry 1 is stream 1.
    EXPECT_EQ(instance->getArrayEntry(0), first->getStream(0));
    EXPECT_EQ(instance->getArrayEntry(1), first->getStream(1));
}

TEST_F(RenderInstanceCreationTest, SegmentSetGivesOneInstancePerSource)
{
    PSegmentSet* set = makeSet("set", first, second);
    ASSERT_EQ(Extra::createRenderInstances(node, set, material), PE_RESULT_NO_ERROR);
    const auto instances = instancesOf(node);
    ASSERT_EQ(instances.size(), 2u) << "the null entry is skipped";
    // The set is walked from its front, so the instance for first is made first and is then pushed
    // back to index 1 by the one for second.
    EXPECT_EQ(asStreamInstance(instances[1])->getSource(0), first);
    EXPECT_EQ(asStreamInstance(instances[0])->getSource(0), second);
    // Input 0 of the group is vertex. second holds normal, then vertex, so the match is stream 1,
    // where mapping by position would give stream 0.
    EXPECT_EQ(asStreamInstance(instances[0])->getArrayEntry(0), second->getStream(1)) << "mapped by type";

    // An empty set is no error and makes nothing, while a null set or node is refused. The node
    // still has 2 instances after all three calls.
    auto* empty = make<PSegmentSet>("empty");
    EXPECT_EQ(Extra::createRenderInstances(node, empty, material), PE_RESULT_NO_ERROR);
    EXPECT_EQ(Extra::createRenderInstances(node, nullptr, material), PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(Extra::createRenderInstances(nullptr, set, material), PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(instancesOf(node).size(), 2u);
}

TEST_F(RenderInstanceCreationTest, FailureDeletesOnlyTheInstanceBeingBuilt)
{
    // The second source lacks the tangent input of this material.
    PShaderInstance* tangents =
        makeMaterial("tangents", makeGroup("bumped", {&PRenderType::vertex, &PRenderType::tangent}));
    PRenderDataSource* withTangents =
        makeSource("withTangents", {&PRenderType::vertex, &PRenderType::tangent}, 4);
    PSegmentSet* set = makeSet("set", withTangents, second);
    // Counts the whole database and not just the node, so an instance that was dropped without
    // being deleted would still show up in the total.
    const uint32_t before = countObjects<PRenderInstance>(database);
    // withTangents comes first in the set and succeeds; second then has no stream for the tangent
    // input. Nothing is rolled back, so a caller that gets an error can still find new instances
    // on the node.
    EXPECT_EQ(Extra::createRenderInstances(node, set, tangents), PE_RESULT_INSUFFICIENT_INFORMATION);
    const auto instances = instancesOf(node);
    ASSERT_EQ(instances.size(), 1u) << "the instance made before the failure stays";
    EXPECT_EQ(asStreamInstance(instances[0])->getSource(0), withTangents);
    EXPECT_EQ(countObjects<PRenderInstance>(database), before + 1);

    // A multi-instance's per-instance source may count other elements than its geometry.
    EXPECT_EQ(Extra::createMultiInstance(node, first, perInstance, material, 3), PE_RESULT_NO_ERROR);
    // Null arguments are refused before anything is left behind: one instance from the set and one
    // multi-instance make up before + 2.
    EXPECT_EQ(Extra::createRenderInstance(nullptr, first, material), PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(Extra::createRenderInstance(node, nullptr, material), PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(countObjects<PRenderInstance>(database), before + 2);
}

TEST_F(RenderInstanceCreationTest, MultiInstanceAddsThePerInstanceSource)
{
    PSegmentSet* set = makeSet("set", first, second);
    ASSERT_EQ(Extra::createMultiInstances(node, set, perInstance, material, 7), PE_RESULT_NO_ERROR);
    const auto instances = instancesOf(node);
    ASSERT_EQ(instances.size(), 2u);
    // first was handled first, so its instance is at the back and index 0 belongs to second.
    const PRenderDataSource* expected[] = {second, first};
    for (size_t i = 0; i < instances.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(instances[i]->getType(), &PRenderStreamMultiInstance::classDescriptor);
        auto* multi = static_cast<PRenderStreamMultiInstance*>(instances[i]);
        EXPECT_TRUE(startsWith(multi->getName(), "multiInstance"));
        EXPECT_EQ(multi->getInstanceCount(), 7u);
        ASSERT_EQ(multi->getSourceCount(), 2u);
        // Slot 0 holds the geometry and slot 1 the per-instance data. The indices come from the
        // geometry.
        EXPECT_EQ(multi->getSource(0), expected[i]);
        EXPECT_EQ(multi->getSource(1), perInstance);
        EXPECT_EQ(multi->getIndices(), expected[i]);
        EXPECT_EQ(multi->getShaderInstance(), material);
    }
    EXPECT_EQ(Extra::createMultiInstance(node, first, nullptr, material, 2), PE_RESULT_NULL_POINTER_ARGUMENT);
}

TEST_F(RenderInstanceCreationTest, InstancedInstancesCopyPlainInstances)
{
    ASSERT_EQ(Extra::createRenderInstance(node, first, material), PE_RESULT_NO_ERROR);
    ASSERT_EQ(Extra::createRenderInstance(node, second, material), PE_RESULT_NO_ERROR);
    // An instance of another class, added last and so at the head of the list. The walk meets it
    // first and must pass over it to reach the two stream instances.
    auto* modified = make<PModifierNetworkInstance>("modified");
    ASSERT_EQ(node->addRenderInstance(modified), PE_RESULT_NO_ERROR);
    PVisibleRenderNode* target = makeNode("target");

    ASSERT_EQ(Extra::createInstancedInstances(target, node, perInstance, 4, material), PE_RESULT_NO_ERROR);
    const auto made = instancesOf(target);
    ASSERT_EQ(made.size(), 2u) << "the modifier network instance is not converted";
    EXPECT_EQ(instancesOf(node).size(), 3u) << "the old instances stay";
    // The walk goes newest first (second, then first); each new one goes to the head of the list.
    const PRenderDataSource* expected[] = {first, second};
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(made[i]->getType(), &PRenderStreamMultiInstance::classDescriptor);
        auto* multi = static_cast<PRenderStreamMultiInstance*>(made[i]);
        EXPECT_TRUE(startsWith(multi->getName(), "instancedInstance"));
        ASSERT_EQ(multi->getSourceCount(), 2u);
        EXPECT_EQ(multi->getSource(0), expected[i]);
        EXPECT_EQ(multi->getSource(1), perInstance);
        EXPECT_EQ(multi->getIndices(), expected[i]);
        EXPECT_EQ(multi->getShaderInstance(), material);
        EXPECT_EQ(multi->getInstanceCount(), 4u);
    }
}

TEST_F(RenderInstanceCreationTest, InstancedInstancesWithAGroupGetMaterialsOfTheirOwn)
{
    ASSERT_EQ(group->setParameterCount(1), PE_RESULT_NO_ERROR);
    ASSERT_EQ(group->setParameterDefinition(0, "tint", 1, kDataTypeFloat4), PE_RESULT_NO_ERROR);
    PShaderInstance* tinted = makeMaterial("tinted", group);
    ASSERT_EQ(
        tinted->setParameterVector4ByName("tint", Vectormath::Aos::Vector4(0.25f, 0.5f, 0.75f, 1.0f), 0),
        PE_RESULT_NO_ERROR);
    ASSERT_EQ(Extra::createRenderInstance(node, first, tinted), PE_RESULT_NO_ERROR);
    ASSERT_EQ(Extra::createRenderInstance(node, first, tinted), PE_RESULT_NO_ERROR);

    // Passing a group instead of a material asks for a new shader instance for each converted
    // instance. Source and target are the same node, so the list grows during the conversion; if
    // the walk also took in the new instances, the total would pass 4.
    ASSERT_EQ(Extra::createInstancedInstances(node, node, perInstance, 2, group), PE_RESULT_NO_ERROR);
    const auto instances = instancesOf(node);
    ASSERT_EQ(instances.size(), 4u) << "with the same node as target the node draws both";
    // New instances went to the head, so indexes 0 and 1 are the converted ones, and 2 and 3 are
    // the originals.
    PShaderInstance* materials[2] = {instances[0]->getShaderInstance(), instances[1]->getShaderInstance()};
    EXPECT_NE(materials[0], materials[1]);
    for (PShaderInstance* m : materials) {
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(startsWith(m->getName(), "litInstance"));
        EXPECT_EQ(m->getShaderGroup(), group);
        ASSERT_NE(m->getValue(0), nullptr);
        // data[2] is the third component of tint. 0.75 has an exact float form, so a plain
        // comparison is enough.
        EXPECT_EQ(m->getValue(0)->data[2], 0.75f) << "the old material's values are carried over";
    }
    // materials[1] belongs to the instance that was converted first, when the name was still free.
    EXPECT_STREQ(materials[1]->getName(), "litInstance");
}

TEST_F(RenderInstanceCreationTest, InstancedInstancesRefuseOtherShaderClasses)
{
    ASSERT_EQ(Extra::createRenderInstance(node, first, material), PE_RESULT_NO_ERROR);
    // The last argument may be a shader instance, which is shared, or a shader group, which gives
    // new ones. A data source is neither, and null has a result code of its own.
    EXPECT_EQ(Extra::createInstancedInstances(node, node, perInstance, 2, first), PE_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(Extra::createInstancedInstances(node, node, perInstance, 2, nullptr),
              PE_RESULT_NULL_POINTER_ARGUMENT);

    // A failing conversion deletes the new instance and the shader instance made for it.
    PShaderGroup* bumped = makeGroup("bumped", {&PRenderType::vertex, &PRenderType::binormal});
    const uint32_t materialsBefore = countObjects<PShaderInstance>(database);
    // No source offers binormal: first has vertex and normal, perInstance has tangent. Afterwards
    // only the old instance is on the node.
    EXPECT_EQ(Extra::createInstancedInstances(node, node, perInstance, 2, bumped),
              PE_RESULT_INSUFFICIENT_INFORMATION);
    EXPECT_EQ(instancesOf(node).size(), 1u);
    EXPECT_EQ(countObjects<PShaderInstance>(database), materialsBefore);
}

} // namespace
