/*
 * Tests the Extra functions that work on whole scenes and databases: binding data for a render
 * interface, world bounds, spreading a light to influence nodes, finding scene roots, matching
 * nodes to segment sets, and printing. Most tests build a small node tree with child() or sources
 * with the fixture's helpers, call one Extra function and compare its result code and outputs.
 * Binding is observed from two sides, through the log of a recording render interface and through
 * a shader that notes its createBindings calls. Printed text is read back from a capture object
 * that must exist before the print call.
 */
#include "ExtraTestSupport.h"

#include "support/PrintCapture.h"

#include "core/PDatabaseRegistry.h"
#include "core/PDataType.h"
#include "core/PLinkHandler.h"
#include "framework/PExtraGeometry.h"
#include "framework/PExtraRenderInstances.h"
#include "framework/PExtraScene.h"
#include "math/Vectormath.h"
#include "render/PRenderDataSource.h"
#include "render/PDataBlock.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderNode.h"
#include "render/PRenderStream.h"
#include "render/PRenderStreamInstance.h"
#include "render/PRenderType.h"
#include "render/PSegmentSet.h"
#include "render/PShader.h"
#include "render/PShaderGroup.h"
#include "scene/PLightInfluenceNode.h"
#include "scene/PLightNode.h"
#include "scene/PRootNode.h"

#include <cmath>
#include <string>

namespace {

using namespace Ruviv;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;

// A back-end shader that counts how often it was prepared for a render interface.
class CountingShader final : public PShader
{
public:
    using PShader::PShader;

    // The pass and binding hooks do nothing and, where they return a bool, report success. What
    // the test looks at is createBindings.
    uint32_t beginShader(PShaderContext*) override { return 0; }
    bool beginPass(PShaderContext*, uint32_t) override { return true; }
    bool bindShaderInstance(PShaderContext*, PShaderInstance*) override { return true; }
    bool bindRenderInstance(PShaderContext*, PRenderInstance*) override { return true; }
    bool bindStreams(PShaderContext*, PRenderInstance*) override { return true; }
    bool unbindStreams(PShaderContext*, PRenderInstance*) override { return true; }
    bool unbindRenderInstance(PShaderContext*, PRenderInstance*) override { return true; }
    bool unbindShaderInstance(PShaderContext*, PShaderInstance*) override { return true; }
    bool endPass(PShaderContext*, uint32_t) override { return true; }
    bool endShader(PShaderContext*) override { return true; }
    PResult setStreamCount(uint32_t) override { return PE_RESULT_NO_ERROR; }
    PResult setParameterCount(uint32_t) override { return PE_RESULT_NO_ERROR; }
    PResult createBindings(PRenderInterface* renderInterface) override
    {
        // Repeated calls with the same interface are kept as separate entries, which is how the
        // test tells a second preparation from none.
        prepared.push_back(renderInterface);
        return PE_RESULT_NO_ERROR;
    }
    PResult releaseBindings(PRenderInterface*) override { return PE_RESULT_NO_ERROR; }

    // One entry per createBindings call, in call order. It is not cleared between binds, so the
    // expected size goes 1, 2, 3 through the test.
    std::vector<PRenderInterface*> prepared;
};

// A render instance that is no render stream instance.
class BareRenderInstance final : public PRenderInstance
{
public:
    using PRenderInstance::PRenderInstance;

    // Empty bodies: the tests need this class for its type and its name, and draw nothing with it.
    bool prepareHook(uintptr_t, uintptr_t, uintptr_t) override { return true; }
    bool finishHook(uintptr_t) override { return true; }
    bool draw(PRenderInterface&) override { return true; }
};

class SceneExtraTest : public ExtraTest::ExtraFixture
{
protected:
    // Makes a node and hangs it below parent in one step. T falls back to PNode, so child(root,
    // "x") gives a plain node and child<PRenderNode>(root, "x") a render node. Sibling order is
    // the order of the calls.
    template <typename T = PNode> T* child(PNode* parent, const char* name)
    {
        T* node = make<T>(name);
        EXPECT_EQ(parent->appendChild(node), PE_RESULT_NO_ERROR);
        return node;
    }
};

TEST_F(SceneExtraTest, BindingPreparesSourcesAndShaders)
{
    PRenderDataSource* plain = makeSource("plain", {&PRenderType::vertex}, 4);
    addIndices(plain, "plainIndices", {3, 1, 2});
    PRenderIndexSource* indices = plain->getIndexSource();
    // With the range cleared, the minimum of 1 and maximum of 3 checked below have to be worked
    // out by the bind call from the indices 3, 1, 2.
    ASSERT_EQ(indices->clearIndexRange(), PE_RESULT_NO_ERROR);
    PRenderDataSource* packed = makeSource("packed", {&PRenderType::vertex}, 4);
    // Splits this source into packets, the one property that should make binding pass it by; its
    // stream is otherwise declared like that of plain.
    ASSERT_EQ(packed->allocatePackets(2, 1), PE_RESULT_NO_ERROR);
    auto* group = make<PShaderGroup>("group");
    auto* shader = new CountingShader(database, "shader");
    ASSERT_EQ(group->addShader(shader), PE_RESULT_NO_ERROR);
    PDatabase* other = makeDatabase("other");
    // Lives in the other database, so the first bind, which names one database, must leave it
    // alone and the later bind of all databases must reach it.
    PRenderDataSource* elsewhere = make<PRenderDataSource>("elsewhere", other);
    ASSERT_EQ(elsewhere->setStreamCount(1, false), PE_RESULT_NO_ERROR);
    // The log is searched for this name below, so the block gets one that can be told apart from
    // the blocks of the first database.
    ASSERT_EQ(elsewhere->getStream(0)->getDataBlock()->rename("elsewhereBlock"), PE_RESULT_NO_ERROR);

    RenderTest::RecordingRenderInterface renderInterface;
    ASSERT_EQ(Extra::bindDatabaseForRenderInterface(database, &renderInterface), PE_RESULT_NO_ERROR);
    EXPECT_EQ(indices->getMinimumIndex(), 1u);
    EXPECT_EQ(indices->getMaximumIndex(), 3u);
    const std::string once = renderInterface.log(" | ");
    EXPECT_NE(once.find("createIndexSourceData(plainIndices)"), std::string::npos) << once;
    EXPECT_NE(once.find("createDataBlockData(" + std::string(plain->getStream(0)->getDataBlock()->getName())),
              std::string::npos)
        << once;
    EXPECT_EQ(once.find(packed->getStream(0)->getDataBlock()->getName()), std::string::npos)
        << "sources split into packets are never touched: " << once;
    EXPECT_EQ(once.find(elsewhere->getStream(0)->getDataBlock()->getName()), std::string::npos) << once;
    EXPECT_EQ(shader->prepared, std::vector<PRenderInterface*>{&renderInterface});
    // One index source and one data block, both of plain. packed and elsewhere add nothing.
    EXPECT_EQ(renderInterface.creates, 2);

    // Every database, and again: the shaders are prepared again, the sources bound already.
    ASSERT_EQ(Extra::bindForRenderInterface(&renderInterface), PE_RESULT_NO_ERROR);
    EXPECT_EQ(shader->prepared.size(), 2u);
    EXPECT_EQ(renderInterface.creates, 3) << "the other database's block is new";
    // Binding by id finds the database first and then does the same work, so the shader is
    // prepared a third time. An id that leads to no database gives a result code of its own.
    ASSERT_EQ(Extra::bindDatabaseIdForRenderInterface(database->getId(), &renderInterface),
              PE_RESULT_NO_ERROR);
    EXPECT_EQ(shader->prepared.size(), 3u);
    EXPECT_EQ(Extra::bindDatabaseIdForRenderInterface(0xFFFFFFF0u, &renderInterface),
              PE_RESULT_RESOURCE_UNAVAILABLE);
    EXPECT_EQ(Extra::bindForRenderInterface(nullptr), PE_RESULT_NULL_POINTER_ARGUMENT);

    (void)plain->unbindAll(renderInterface);
    (void)elsewhere->unbindAll(renderInterface);
    delete shader;
}

// One row of the bounds table. parent and local are the local matrices of a group node and of the
// render node below it; the box is in the render node's own space, and the expected corners are in
// world space.
struct BoundsCase
{
    const char* what;
    Matrix4 parent;
    Matrix4 local;
    Point3 boxMinimum;
    Point3 boxMaximum;
    Vector3 expectedMinimum;
    Vector3 expectedMaximum;
};

TEST_F(SceneExtraTest, SceneBoundsAreTheWorldBoxOfEveryRenderNode)
{
    // Half the width of a unit square turned by 45 degrees: 0.5 * cos 45 + 0.5 * sin 45 = 0.7071,
    // the square root of 0.5.
    const float h = std::sqrt(0.5f);
    // The angle 0.78539816 is 45 degrees in radians. In the last row the moves add up to (10, 5,
    // 0), which takes the box from -1..0 on each axis to (9, 4, -1)..(10, 5, 0).
    const BoundsCase cases[] = {
        {"unit box at the origin", Matrix4::identity(), Matrix4::identity(), Point3(-0.5f, -0.5f, -0.5f),
         Point3(0.5f, 0.5f, 0.5f), Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f)},
        {"rotated a quarter turn about z", Matrix4::identity(), Matrix4::rotationZ(0.78539816f),
         Point3(-0.5f, -0.5f, -0.5f), Point3(0.5f, 0.5f, 0.5f), Vector3(-h, -h, -0.5f), Vector3(h, h, 0.5f)},
        {"below a moved parent", Matrix4::translation(Vector3(10.0f, 0.0f, 0.0f)),
         Matrix4::translation(Vector3(0.0f, 5.0f, 0.0f)), Point3(-1.0f, -1.0f, -1.0f),
         Point3(0.0f, 0.0f, 0.0f), Vector3(9.0f, 4.0f, -1.0f), Vector3(10.0f, 5.0f, 0.0f)},
    };
    int n = 0;
    for (const BoundsCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The nodes of earlier rows are still around, so each row gets names of its own: b0root,
        // b1root and so on.
        const std::string prefix = "b" + std::to_string(n++);
        auto* root = make<PRootNode>((prefix + "root").c_str());
        PNode* group = child(root, (prefix + "group").c_str());
        group->setLocalMatrix(c.parent);
        // A box on a node that is no render node counts for nothing.
        group->setBounds(Point3(-100.0f), Point3(100.0f));
        auto* render = child<PRenderNode>(group, (prefix + "render").c_str());
        render->setLocalMatrix(c.local);
        render->setBounds(c.boxMinimum, c.boxMaximum);
        // Start values that must be overwritten and not joined with the box. If they were joined,
        // the first row would give a maximum of 1 instead of 0.5.
        Vector3 minimum(1.0f);
        Vector3 maximum(1.0f);
        ASSERT_EQ(Extra::getSceneBounds(root, minimum, maximum), PE_RESULT_NO_ERROR);
        for (int i = 0; i < 3; ++i) {
            // The rotated row goes through sine and cosine, so the corners are compared with a
            // tolerance.
            EXPECT_NEAR(minimum.getElem(i), c.expectedMinimum.getElem(i), 1e-5f) << i;
            EXPECT_NEAR(maximum.getElem(i), c.expectedMaximum.getElem(i), 1e-5f) << i;
        }
    }
}

TEST_F(SceneExtraTest, SceneBoundsJoinSeveralNodes)
{
    auto* root = make<PRootNode>("root");
    auto* a = child<PRenderNode>(root, "a");
    a->setBounds(Point3(0.0f), Point3(1.0f));
    // b hangs below a, which is a render node itself, so the walk has to go on past a render node.
    // The box of b lands at (-3, 0, 2)..(-2, 1, 3); joined with 0..1 of a this gives (-3, 0,
    // 0)..(1, 1, 3).
    auto* b = child<PRenderNode>(a, "b");
    b->setLocalMatrix(Matrix4::translation(Vector3(-3.0f, 0.0f, 2.0f)));
    b->setBounds(Point3(0.0f), Point3(1.0f));
    Vector3 minimum(0.0f);
    Vector3 maximum(0.0f);
    ASSERT_EQ(Extra::getSceneBounds(root, minimum, maximum), PE_RESULT_NO_ERROR);
    EXPECT_TRUE(minimum.equals(Vector3(-3.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(maximum.equals(Vector3(1.0f, 1.0f, 3.0f)));

    auto* empty = make<PRootNode>("empty");
    child(empty, "plain")->setBounds(Point3(5.0f), Point3(6.0f));
    // Without a render node the result is a box of zeros and no error. Both vectors still hold the
    // values of the call before, so the zeros must come from this one.
    ASSERT_EQ(Extra::getSceneBounds(empty, minimum, maximum), PE_RESULT_NO_ERROR);
    EXPECT_TRUE(minimum.equals(Vector3(0.0f)));
    EXPECT_TRUE(maximum.equals(Vector3(0.0f)));
    EXPECT_EQ(Extra::getSceneBounds(nullptr, minimum, maximum), PE_RESULT_NULL_POINTER_ARGUMENT);
}

TEST_F(SceneExtraTest, LightGoesToEveryInfluenceNodeOnce)
{
    auto* root = make<PRootNode>("root");
    // The tree is root, outer, middle, with inner and light side by side below middle. One
    // influence node is thus an ancestor of the light and the other a sibling.
    auto* outer = child<PLightInfluenceNode>(root, "outer");
    PNode* middle = child(outer, "middle");
    auto* inner = child<PLightInfluenceNode>(middle, "inner");
    auto* light = child<PLightNode>(middle, "light");

    ASSERT_EQ(Extra::addLightToInfluenceNodes(light, nullptr), PE_RESULT_NO_ERROR) << "from the light's root";
    EXPECT_TRUE(outer->hasInfluence(light));
    EXPECT_TRUE(inner->hasInfluence(light));
    // Both nodes have the light by now, so adding it again is refused.
    EXPECT_EQ(Extra::addLightToInfluenceNodes(light, root), PE_RESULT_SET_ONCE);

    // The walk stops at the first node that refuses: the later one never gets the second light.
    auto* second = make<PLightNode>("second");
    // Giving the light to outer beforehand makes the walk from root fail there, before it gets
    // down to inner.
    ASSERT_EQ(outer->addInfluence(second, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    EXPECT_EQ(Extra::addLightToInfluenceNodes(second, root), PE_RESULT_SET_ONCE);
    EXPECT_FALSE(inner->hasInfluence(second));
    // outer lies above middle, so a walk from middle does not meet it and reaches inner.
    EXPECT_EQ(Extra::addLightToInfluenceNodes(second, middle), PE_RESULT_NO_ERROR);
    EXPECT_TRUE(inner->hasInfluence(second));
    EXPECT_EQ(Extra::addLightToInfluenceNodes(nullptr, root), PE_RESULT_NULL_POINTER_ARGUMENT);
}

TEST_F(SceneExtraTest, RootsOfNodesAndDatabases)
{
    EXPECT_EQ(Extra::getFirstScene(database), nullptr);
    auto* first = make<PRootNode>("first");
    auto* second = make<PRootNode>("second");
    // Two levels below second, so finding the root takes more than one step up through the
    // parents.
    PNode* leaf = child(child(second, "branch"), "leaf");
    ASSERT_EQ(database->addScene(first), PE_RESULT_NO_ERROR);
    ASSERT_EQ(database->addScene(second), PE_RESULT_NO_ERROR);
    // The scene added first is the one returned, although second is in the database too.
    EXPECT_EQ(Extra::getFirstScene(database), first);
    EXPECT_EQ(Extra::getSceneRoot(leaf), second);
    EXPECT_EQ(Extra::getSceneRoot(second), second);
    EXPECT_EQ(Extra::getSceneRoot(nullptr), nullptr);
    EXPECT_EQ(Extra::getFirstScene(nullptr), nullptr);
    // Takes both scenes out again, so the database does not end the test with them still listed.
    ASSERT_EQ(database->removeScene(first), PE_RESULT_NO_ERROR);
    ASSERT_EQ(database->removeScene(second), PE_RESULT_NO_ERROR);
}

// Adds a set of three segments with the middle one left null, as the query has to cope with gaps.
// The material asks for vertex only, so both sources can be drawn with it although just one has
// normals.
class SegmentSetQueryTest : public SceneExtraTest
{
protected:
    void SetUp() override
    {
        SceneExtraTest::SetUp();
        material = makeMaterial("material", makeGroup("group", {&PRenderType::vertex}));
        set = make<PSegmentSet>("set");
        EXPECT_EQ(set->setSegmentCount(3), PE_RESULT_NO_ERROR);
        withNormals = makeSource("withNormals", {&PRenderType::vertex, &PRenderType::normal}, 3);
        plain = makeSource("plain", {&PRenderType::vertex}, 3);
        EXPECT_EQ(set->setRenderDataSource(0, withNormals), PE_RESULT_NO_ERROR);
        EXPECT_EQ(set->setRenderDataSource(2, plain), PE_RESULT_NO_ERROR);
    }

    PShaderInstance* material = nullptr;
    PSegmentSet* set = nullptr;
    PRenderDataSource* withNormals = nullptr;
    PRenderDataSource* plain = nullptr;
};

TEST_F(SegmentSetQueryTest, NodeRendersTheSetOnlyWhenEverySourceIsDrawn)
{
    PVisibleRenderNode* whole = makeNode("whole");
    ASSERT_EQ(Extra::createRenderInstances(whole, set, material), PE_RESULT_NO_ERROR);
    PVisibleRenderNode* half = makeNode("half");
    ASSERT_EQ(Extra::createRenderInstance(half, plain, material), PE_RESULT_NO_ERROR);
    // Draws the full set and one source more. The extra source is enough to make the answer no, so
    // the match has to hold in both directions.
    PVisibleRenderNode* mixed = makeNode("mixed");
    ASSERT_EQ(Extra::createRenderInstances(mixed, set, material), PE_RESULT_NO_ERROR);
    ASSERT_EQ(Extra::createRenderInstance(mixed, makeSource("loose", {&PRenderType::vertex}, 3), material),
              PE_RESULT_NO_ERROR);
    PVisibleRenderNode* bare = makeNode("bare");
    auto* foreign = make<PRenderNode>("foreign");
    ASSERT_EQ(Extra::createRenderInstances(foreign, set, material), PE_RESULT_NO_ERROR);
    // This instance is no stream instance and has no sources to compare. The query must skip it
    // and judge the node by its other instances.
    ASSERT_EQ(foreign->addRenderInstance(new BareRenderInstance(database, "other")), PE_RESULT_NO_ERROR);

    struct Case
    {
        const char* what;
        const PNode* node;
        bool renders;
    };
    const Case cases[] = {
        {"every source drawn", whole, true},
        {"one source of two", half, false},
        {"an instance drawing a source of no set", mixed, false},
        {"no instances", bare, false},
        {"instances of other classes are ignored", foreign, true},
        {"no render node", make<PNode>("plainNode"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Extra::nodeRendersSegmentSet(set, c.node), c.renders);
        // The search without a stream type must agree with the direct query: it gives the set
        // where that says yes and null elsewhere.
        EXPECT_EQ(Extra::findSegmentSetOfNode(c.node, nullptr), c.renders ? set : nullptr);
    }
    EXPECT_EQ(Extra::findSegmentSetOfNode(whole, &PRenderType::vertex), set);
    // A stream type narrows the search to sets in which each source has such a stream. withNormals
    // has normals and plain does not, so the set drops out.
    EXPECT_EQ(Extra::findSegmentSetOfNode(whole, &PRenderType::normal), nullptr)
        << "one source has no normals";
    EXPECT_FALSE(Extra::nodeRendersSegmentSet(nullptr, whole));
}

TEST_F(SceneExtraTest, PrintsTheSourcesOfAnInstance)
{
    PRenderDataSource* source = makeSource("mesh", {&PRenderType::vertex, &PRenderType::normal}, 3);
    // Grows the source from 2 to 3 streams without filling the new slot, which gives the "2: is
    // NULL" line in the expected text.
    ASSERT_EQ(source->resizeStreams(3, true), PE_RESULT_NO_ERROR);
    auto* instance = make<PRenderStreamInstance>("drawn");
    // Source slot 0 stays empty and slot 1 gets the mesh, so the listing has to print a null
    // source and carry on with the next.
    ASSERT_EQ(instance->resizeSources(2, false), PE_RESULT_NO_ERROR);
    ASSERT_EQ(instance->setSource(1, source, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    BareRenderInstance bare(database, "bare");

    // Created after the set-up, so that the text holds only what the two print calls write.
    TestSupport::PrintCapture capture;
    Extra::printRenderInstanceSources(instance);
    // An instance of another class gives one message with its name and no listing.
    Extra::printRenderInstanceSources(&bare);
    EXPECT_EQ(
        capture.text(),
        "RenderStreamInstance drawn has 2 sources\n"
        "\t0: is NULL\n"
        "\t1: is mesh with 3 streams\n"
        "\t\t0: is of render type Vertex and data type float3\n"
        "\t\t1: is of render type Normal and data type float3\n"
        "\t\t2: is NULL\n"
        "Ruviv::Extra::printRenderInstanceSources: The specified render instance (bare) is not a render "
        "stream instance\n");
}

TEST_F(SceneExtraTest, FormattedPrintIsCutAtTheBuffer)
{
    TestSupport::PrintCapture capture;
    const std::string longText(20000, 'x');
    Extra::printFormatted("%s|%d", longText.c_str(), 7);
    // The input is 20000 characters long and 16383 of them come out. The cut takes the end of the
    // formatted text, so "|7" is lost as well.
    EXPECT_EQ(capture.text(), std::string(16383, 'x'));
    // A second capture, so that the short text is compared without the long one in front of it.
    TestSupport::PrintCapture shortCapture;
    Extra::printFormatted("%s has %d", "node", 3);
    EXPECT_EQ(shortCapture.text(), "node has 3");
}

} // namespace
