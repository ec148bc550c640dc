/*
 * Checks the helper services of a COLLADA loader: making nodes, building queued skinned instances,
 * finding skin controllers, setting node bounds and turning semantic texts into type codes. All
 * tests but the queue-order one walk a table of cases, with SCOPED_TRACE naming the row that
 * failed. Two subclasses open the loader up: DeferringLoader replaces its virtual steps with
 * recorders, so call order can be compared as a list of strings, and ControllerLoader fills the
 * controller list directly. The queue tests depend on order, since records are queued first and
 * built only when finish, load or runSkinInstances drains them.
 */
#include "ColladaTestSupport.h"

#include "collada/loader/PColladaDocumentObjects.h"
#include "collada/loader/PColladaLoader.h"
#include "core/PBufferStream.h"
#include "core/PDataType.h"
#include "core/PDatabase.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderNode.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "render/PSegmentSet.h"
#include "render/PSkinNode.h"
#include "scene/PCameraNode.h"
#include "scene/PJointNode.h"
#include "scene/PLightNode.h"
#include "scene/PRootNode.h"

#include <cfloat>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace ColladaTest {
namespace {

using namespace Ruviv;

class ServicesFixture : public ColladaFixture
{
protected:
    // GoogleTest makes a new fixture object for each test, so each test calls makeDatabase for
    // itself. Within one test the database is shared by every table row, which is why the rows
    // need distinct object names.
    void SetUp() override
    {
        ColladaFixture::SetUp();
        database = makeDatabase("services");
    }

    PDatabase* database = nullptr;
};

// One node creator under test. The std::function wrapper lets creators with different return types
// share a table, because each result converts to PNode*.
struct CreatorCase
{
    // Serves both as the trace label and as the name of the node made, so it must be unique in the
    // table.
    const char* what;
    std::function<PNode*(PColladaLoader&, PDatabase*, const char*)> create;
    // Compared with getType() for equality, so a creator that made a node of a base or derived
    // class would fail.
    const PClassDescriptor* type;
};

TEST_F(ServicesFixture, NodeCreatorsAddNamedNodesOfTheirClass)
{
    const CreatorCase cases[] = {
        {"node", [](PColladaLoader& l, PDatabase* d, const char* n) { return l.createNode(d, n); },
         &PNode::classDescriptor},
        {"root", [](PColladaLoader& l, PDatabase* d, const char* n) { return l.createRootNode(d, n); },
         &PRootNode::classDescriptor},
        {"render", [](PColladaLoader& l, PDatabase* d, const char* n) { return l.createRenderNode(d, n); },
         &PRenderNode::classDescriptor},
        {"light", [](PColladaLoader& l, PDatabase* d, const char* n) { return l.createLightNode(d, n); },
         &PLightNode::classDescriptor},
        {"camera", [](PColladaLoader& l, PDatabase* d, const char* n) { return l.createCameraNode(d, n); },
         &PCameraNode::classDescriptor},
        {"skin", [](PColladaLoader& l, PDatabase* d, const char* n) { return l.createSkinNode(d, n); },
         &PSkinNode::classDescriptor},
        {"joint", [](PColladaLoader& l, PDatabase* d, const char* n) { return l.createJointNode(d, n); },
         &PJointNode::classDescriptor},
    };
    PColladaLoader loader;
    for (const CreatorCase& c : cases) {
        SCOPED_TRACE(c.what);
        PNode* node = c.create(loader, database, c.what);
        // Must be an ASSERT: the next line dereferences the node.
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->getType(), c.type);
        EXPECT_EQ(database->findObject(c.what), node);
        // A taken name, no name and no database make nothing, and leave the first node alone.
        EXPECT_EQ(c.create(loader, database, c.what), nullptr);
        EXPECT_EQ(c.create(loader, database, ""), nullptr);
        EXPECT_EQ(c.create(loader, database, nullptr), nullptr);
        EXPECT_EQ(c.create(loader, nullptr, "elsewhere"), nullptr);
        EXPECT_EQ(database->findObject(c.what), node);
    }
}

// A loader that queues a skinned instance for every scene and records the deferred steps; its
// geometries fail.
class DeferringLoader : public PColladaLoader
{
public:
    // Makes any document with a geometry fail while it is being read, which is how the load test
    // gets a read error after a scene has already been queued.
    PResult readGeometry(PDatabase*, const TiXmlElement*) override { return PE_RESULT_UNKNOWN_ERROR; }
    PResult readScene(PDatabase*, const TiXmlElement*) override
    {
        // Each scene queues the same record, so every one that gets built shows up as "skin 1 1".
        return queueSkinInstance(mesh(1), controller(), node(1));
    }
    // Records the call before deciding its result, so a failing instance still appears in steps.
    // Expected lists must therefore end with the failing entry.
    PResult instantiateSkin(PDatabase*, PCollada::DAEMesh* mesh, PCollada::DAEController* controller,
                            PCollada::DAENode* node) override
    {
        steps.push_back("skin " + std::to_string(index(mesh)) + " " + std::to_string(index(node)));
        return controller == failing ? PE_RESULT_UNKNOWN_ERROR : PE_RESULT_NO_ERROR;
    }
    PResult buildAnimations(PDatabase*) override
    {
        steps.emplace_back("animations");
        return PE_RESULT_NO_ERROR;
    }

    // Stand-ins the base only passes on and never looks into.
    PCollada::DAEMesh* mesh(size_t i) { return reinterpret_cast<PCollada::DAEMesh*>(&places[i]); }
    PCollada::DAENode* node(size_t i) { return reinterpret_cast<PCollada::DAENode*>(&places[i]); }
    size_t index(const void* place) const
    {
        return static_cast<size_t>(static_cast<const char*>(place) - places);
    }
    PCollada::DAEController* controller() { return &controllerObject; }

    std::vector<std::string> steps;
    // Matched by address. While it is null, no real controller fails.
    PCollada::DAEController* failing = nullptr;
    // A second controller with its own address, so a test can make some records fail and let
    // others pass.
    PCollada::DAEController otherController;

private:
    // Only the addresses are used, never the contents. The size limits the indices for mesh() and
    // node() to 0 through 7.
    char places[8] = {};
    PCollada::DAEController controllerObject;
};

TEST_F(ServicesFixture, SkinnedInstancesAreBuiltInQueueOrderBeforeTheAnimations)
{
    DeferringLoader loader;
    ASSERT_EQ(loader.queueSkinInstance(loader.mesh(1), loader.controller(), loader.node(2)),
              PE_RESULT_NO_ERROR);
    // This record and the next two each lack one part: the mesh, the controller, then the node.
    // Queuing accepts them without an error, and the run later passes over them, so 3 and the
    // null-controller record leave no trace in steps.
    ASSERT_EQ(loader.queueSkinInstance(nullptr, loader.controller(), loader.node(3)), PE_RESULT_NO_ERROR);
    ASSERT_EQ(loader.queueSkinInstance(loader.mesh(4), nullptr, loader.node(5)), PE_RESULT_NO_ERROR);
    ASSERT_EQ(loader.queueSkinInstance(loader.mesh(6), &loader.otherController, nullptr), PE_RESULT_NO_ERROR);
    // Complete, but with the controller that is about to be marked as failing. The incomplete
    // record before it uses the same controller, so an error raised there would show up as a
    // missing "skin 4 5".
    ASSERT_EQ(loader.queueSkinInstance(loader.mesh(4), &loader.otherController, loader.node(5)),
              PE_RESULT_NO_ERROR);
    ASSERT_EQ(loader.queueSkinInstance(loader.mesh(6), loader.controller(), loader.node(7)),
              PE_RESULT_NO_ERROR);
    loader.failing = &loader.otherController;
    // The failing record ends the run and goes; the records behind it wait for the next run.
    EXPECT_EQ(loader.finish(database), PE_RESULT_UNKNOWN_ERROR);
    // "skin 4 5" is the failing call. Neither "skin 6 7" nor "animations" follows, because an
    // error stops finish before the animations.
    EXPECT_EQ(loader.steps, (std::vector<std::string>{"skin 1 2", "skin 4 5"}));
    loader.steps.clear();
    // The failed record is not tried again: the second run starts at "skin 6 7" and, with no error
    // left, goes on to the animations.
    EXPECT_EQ(loader.finish(database), PE_RESULT_NO_ERROR);
    EXPECT_EQ(loader.steps, (std::vector<std::string>{"skin 6 7", "animations"}));
    loader.steps.clear();
    // The queue is now empty, which counts as success. Running only the skinned instances does not
    // build animations, so steps stays empty.
    EXPECT_EQ(loader.runSkinInstances(database), PE_RESULT_NO_ERROR);
    EXPECT_TRUE(loader.steps.empty());
}

// A document body and what load must make of it: its result and the deferred steps that ran, in
// order.
struct FinishCase
{
    const char* what;
    std::string body;
    bool skinFails;
    PResult result;
    std::vector<std::string> steps;
};

TEST_F(ServicesFixture, LoadFinishesOnlyADocumentReadWhole)
{
    // The last two rows tell the failures apart. A failing skinned instance is met after reading,
    // so its step is recorded and only the animations are missing. A failing library ends the
    // reading itself, so even the instance queued by the scene before it is not built.
    const FinishCase cases[] = {
        {"two scenes", "<scene/><scene/>", false, PE_RESULT_NO_ERROR, {"skin 1 1", "skin 1 1", "animations"}},
        {"no scene", "", false, PE_RESULT_NO_ERROR, {"animations"}},
        {"a failing skinned instance", "<scene/>", true, PE_RESULT_UNKNOWN_ERROR, {"skin 1 1"}},
        {"a failing library",
         "<scene/><library type=\"GEOMETRY\"><geometry/></library>",
         false,
         PE_RESULT_UNKNOWN_ERROR,
         {}},
    };
    for (const FinishCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new loader for each row keeps queued records and recorded steps from leaking into the
        // next.
        DeferringLoader loader;
        if (c.skinFails) {
            loader.failing = loader.controller();
        }
        const std::string document =
            "<?xml version=\"1.0\"?><COLLADA version=\"1.3.1\">" + c.body + "</COLLADA>";
        // The document string is declared before the stream, so the bytes outlive it.
        PBufferStream stream(reinterpret_cast<const uint8_t*>(document.data()), document.size());
        EXPECT_EQ(loader.load(&stream, database), c.result);
        EXPECT_EQ(loader.steps, c.steps);
    }
    PColladaLoader loader;
    // Missing input to readPerspective is reported as corrupt data, not as a null pointer
    // argument.
    EXPECT_EQ(loader.readPerspective(nullptr, nullptr), PE_RESULT_CORRUPT_DATA);
}

// A loader whose controllers are the ones a test gives it.
class ControllerLoader : public PColladaLoader
{
public:
    // Registers the controller with the loader and also appends it to the list the lookup
    // searches. The order of calls matters, since the first match wins.
    PCollada::DAEController* add(const char* target)
    {
        auto* controller = new PCollada::DAEController;
        controller->target = target;
        EXPECT_EQ(addDAEBaseObject(controller), PE_RESULT_NO_ERROR);
        controllers.push_back(controller);
        return controller;
    }
};

TEST_F(ServicesFixture, SkinControllersAreFoundByTheirTarget)
{
    ControllerLoader loader;
    PCollada::DAEController* hashed = loader.add("#mesh");
    PCollada::DAEController* plain = loader.add("other");
    (void)loader.add(nullptr);
    (void)loader.add("#mesh");
    PCollada::DAEController* upper = loader.add("##Mesh");
    // One leading '#' is dropped from the stored target, none from the identifier, and the rest
    // must match in case. So "##Mesh" is found by "#Mesh" but not by "Mesh", and "#mesh" finds
    // nothing. "mesh" gives the first of the two controllers with that target. A null identifier
    // does not match the controller whose target is null.
    const struct
    {
        const char* identifier;
        PCollada::DAEController* found;
    } cases[] = {
        {"mesh", hashed},  {"other", plain},   {"#Mesh", upper}, {"Mesh", nullptr},
        {"MESH", nullptr}, {"#mesh", nullptr}, {"", nullptr},    {nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier != nullptr ? c.identifier : "null");
        EXPECT_EQ(loader.findSkinController(c.identifier), c.found);
    }
}

// One vertex stream of a data source. Values are written as floats whatever the data type, and
// their number should be a multiple of its component count.
struct StreamCase
{
    uint32_t dataType;
    const PRenderType* renderType;
    std::vector<float> values;
    // The element count the block claims; its real count when 0.
    uint32_t claimed = 0;
};

struct BoundsCase
{
    const char* what;
    std::vector<StreamCase> sources;
    PResult result;
    std::vector<float> minimum;
    std::vector<float> maximum;
};

// In the first row the points are (1, 2, 3), (-1, 5, 0) and (0, -2, 9), giving the box (-1, -2, 0)
// to (1, 5, 9). The fourth component, 100, plays no part.
TEST_F(ServicesFixture, NodeBoundsCoverTheSegmentSetsPoints)
{
    const std::vector<float> before = {-7, -7, -7, 7, 7, 7};
    const BoundsCase cases[] = {
        {"points of two sources",
         {{kDataTypeFloat3, &PRenderType::vertex, {1, 2, 3, -1, 5, 0}},
          {kDataTypeFloat4, &PRenderType::vertex, {0, -2, 9, 100}}},
         PE_RESULT_NO_ERROR,
         {-1, -2, 0},
         {1, 5, 9}},
        {"only one source usable",
         {{kDataTypeFloat3, &PRenderType::normal, {50, 50, 50}},
          {kDataTypeFloat3, &PRenderType::vertex, {4, 4, 4}}},
         PE_RESULT_NO_ERROR,
         {4, 4, 4},
         {4, 4, 4}},
        {"two components",
         {{kDataTypeFloat2, &PRenderType::vertex, {1, 2, 3, 4}}},
         PE_RESULT_INSUFFICIENT_DATA,
         {},
         {}},
        {"integers",
         {{kDataTypeUint3, &PRenderType::vertex, {1, 2, 3}}},
         PE_RESULT_INSUFFICIENT_DATA,
         {},
         {}},
        {"no points", {{kDataTypeFloat3, &PRenderType::vertex, {}}}, PE_RESULT_INSUFFICIENT_DATA, {}, {}},
        {"a count past the data",
         {{kDataTypeFloat3, &PRenderType::vertex, {1, 2, 3}, 1000}},
         PE_RESULT_INSUFFICIENT_DATA,
         {},
         {}},
        {"no sources", {}, PE_RESULT_INSUFFICIENT_DATA, {}, {}},
    };
    // Shared by sets, sources and nodes, as all rows use one database: the first row makes set0,
    // source1, source2 and node3, the next starts at set4.
    uint32_t made = 0;
    for (const BoundsCase& c : cases) {
        SCOPED_TRACE(c.what);
        PSegmentSet* set = nullptr;
        ASSERT_EQ(database->createObject(("set" + std::to_string(made++)).c_str(), set), PE_RESULT_NO_ERROR);
        ASSERT_EQ(set->setSegmentCount(static_cast<uint32_t>(c.sources.size())), PE_RESULT_NO_ERROR);
        for (uint32_t s = 0; s < c.sources.size(); ++s) {
            const StreamCase& stream = c.sources[s];
            PRenderDataSource* source = nullptr;
            ASSERT_EQ(database->createObject(("source" + std::to_string(made++)).c_str(), source),
                      PE_RESULT_NO_ERROR);
            ASSERT_EQ(source->setStreamCount(1, false), PE_RESULT_NO_ERROR);
            const PDataType* type = getRenderDataType(stream.dataType);
            // Six values of three components make 2 elements.
            const auto count = static_cast<uint32_t>(stream.values.size() / type->getComponentCount());
            PDataBlock* block = source->getStream(0)->getDataBlock();
            ASSERT_EQ(block->initSingleStream(count, type, stream.renderType), PE_RESULT_NO_ERROR);
            // An empty stream has nothing to copy, and its data pointers need not be valid.
            if (count != 0) {
                std::memcpy(block->getData(), stream.values.data(), stream.values.size() * sizeof(float));
            }
            if (stream.claimed != 0) {
                // Raised only after the block was set up for the real count, so the claim of 1000
                // elements goes beyond the single one stored.
                block->setElementCount(stream.claimed);
            }
            ASSERT_EQ(set->setRenderDataSource(s, source), PE_RESULT_NO_ERROR);
        }
        PNode* node = PColladaLoader().createNode(database, ("node" + std::to_string(made++)).c_str());
        ASSERT_NE(node, nullptr);
        // A known box beforehand shows two things: a failure leaves the bounds as they were, and a
        // success replaces them instead of growing them, as the (4, 4, 4) row lies wholly inside
        // this box.
        node->setBounds(Vectormath::Aos::Point3(-7, -7, -7), Vectormath::Aos::Point3(7, 7, 7));
        EXPECT_EQ(PColladaLoader::setNodeBoundsFromSegmentSet(node, &PRenderType::vertex, set), c.result);
        const Vectormath::Aos::Point3& minimum = node->getBoundsMinimum();
        const Vectormath::Aos::Point3& maximum = node->getBoundsMaximum();
        const std::vector<float> box = {minimum.getX(), minimum.getY(), minimum.getZ(),
                                        maximum.getX(), maximum.getY(), maximum.getZ()};
        std::vector<float> expected = c.minimum;
        expected.insert(expected.end(), c.maximum.begin(), c.maximum.end());
        EXPECT_EQ(box, c.result == PE_RESULT_NO_ERROR ? expected : before);
        EXPECT_EQ(PColladaLoader::setNodeBoundsFromSegmentSet(node, nullptr, set),
                  PE_RESULT_NULL_POINTER_ARGUMENT);
    }
}

// Needs no engine fixture, so it is a plain TEST. Matching is exact and case-sensitive, and
// indices are bounded: lights 0 and 1 and textures 0 through 7 are known. Anything else, including
// an empty or null text, gives 50.
TEST(ColladaSemantics, SemanticTextsNameParameterTypes)
{
    const struct
    {
        const char* semantic;
        PShaderParameterType type;
    } cases[] = {
        {"EYE.LocalPosition", 15},
        {"LIGHT[0].LocalPosition", 9},
        {"LIGHT[1].LocalPosition", 9},
        {"LIGHT[2].LocalPosition", 50},
        {"MODELVIEW_PROJECTION", 20},
        {"modelview_projection", 50},
        {"TEXTURE[0]", 3},
        {"TEXTURE[7]", 3},
        {"TEXTURE[8]", 50},
        {"TEXTURE", 50},
        {"", 50},
        {nullptr, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.semantic != nullptr ? c.semantic : "null");
        EXPECT_EQ(colladaSemanticCode(c.semantic), c.type);
    }
}

} // namespace
} // namespace ColladaTest
