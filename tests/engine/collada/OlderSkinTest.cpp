/*
 * Writes small COLLADA 1.3.1 documents as text, loads them, and checks the skinned geometry, skin
 * nodes, joint boxes and result codes that come out. A test adjusts a SkinParts, skinDocument
 * turns it into a document, and the fixture's load runs it through a recording loader into the
 * current database. Afterwards the helpers look up the controller's skin through that loader and
 * the scene nodes through that database, so load has to come before them. Tests that load several
 * documents replace the database before each load.
 */
#include "ColladaTestSupport.h"

#include "animation/PAnimationModule.h"
#include "animation/PModifierNetworkInstance.h"
#include "collada/loader/PColladaLoader.h"
#include "collada/older/DAEMesh.h"
#include "collada/older/DAENode.h"
#include "collada/older/DAESkin.h"
#include "core/PBufferStream.h"
#include "core/PDataType.h"
#include "core/PDatabase.h"
#include "core/PEngineModule.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderInstance.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "render/PSegmentSet.h"
#include "render/PSkinNode.h"
#include "scene/PJointNode.h"
#include "scene/PSkeleton.h"
#include "support/PrintCapture.h"

#include <memory>
#include <string>
#include <vector>

namespace ColladaTest {
namespace {

using namespace Ruviv;
using Vectormath::Aos::Point3;

// The body goes in as it stands, so it must already be well-formed XML with its special characters
// escaped.
std::string olderDocument(const std::string& body)
{
    return "<?xml version='1.0'?>\n<COLLADA version='1.3.1'>" + body + "</COLLADA>\n";
}

// How one test's skin is written; the defaults make a skin of two joints over a triangle whose
// corners lean on them.
struct SkinParts
{
    // Names are split by spaces. The text and its count are separate fields so that a case can
    // make the two disagree.
    std::string jointNames = "J0 J1";
    uint32_t jointCount = 2;
    // Two 4x4 matrices written row by row: the identity for J0 and a translation by (5, 6, 7) for
    // J1.
    std::string inverseBinds = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1  1 0 0 5 0 1 0 6 0 0 1 7 0 0 0 1";
    // Sixteen floats for each joint, so two joints need 32.
    uint32_t inverseBindCount = 32;
    // A pool that the lists index into. The list "0 1 1 2" gives its vertex J0 at weight 0.25 and
    // J1 at weight 0.75.
    std::string weights = "1 0.25 0.75";
    uint32_t weightCount = 3;
    // One list per bind-shape vertex of (joint index, weight index) pairs.
    std::vector<std::string> lists = {"0 0", "0 1 1 2", "1 0"};
    // Adds bind-shape normals, which put one more stream into the skinned source ahead of the
    // weights.
    bool normals = false;
    // Whether the skin's vertices refer to the source that holds the combiner; without that input
    // the load fails.
    bool jointsAndWeights = true;
    // Whether the skin gets a vertices element at all.
    bool vertices = true;
    // The id has to stay 'rig', since the scenes instance '#rig' and the fixture's skin() looks it
    // up by that name. The target names the mesh to be skinned.
    std::string controllerAttributes = "id='rig' target='#body'";
    // The ids of the joint nodes must match the names in jointNames, or the load fails with
    // PE_RESULT_NOT_FOUND.
    std::string scene = "<node id='J0' type='JOINT'/><node id='J1' type='JOINT'/>"
                        "<node id='skinned'><instance url='#rig'/></node>";
};

// Joins a fixed one-triangle geometry, a controller built from the parts and the scene. Strings
// are pasted in unescaped and counts are written as given, which is how malformed documents are
// made.
std::string skinDocument(const SkinParts& parts)
{
    // The count follows the number of lists, so the two agree even when a case drops a list; what
    // then disagrees is the number of bind-shape positions, which stays at three.
    std::string combiner = "<combiner count='" + std::to_string(parts.lists.size()) +
                           "'><input semantic='JOINT' source='#ja'/><input semantic='WEIGHT' source='#wac'/>";
    for (const std::string& list : parts.lists) {
        combiner += "<v>" + list + "</v>";
    }
    combiner += "</combiner>";
    // The corners are (0, 0, 0), (1, 0, 0) and (0, 2, 0). Each corner in the p list takes three
    // indices, for vertex, normal and texture coordinate: "0 0 0", "1 0 1", "2 0 2". All three
    // corners share the single normal.
    const std::string geometry =
        "<library type='GEOMETRY'><geometry id='body'><mesh>"
        "<source id='p'><float_array id='pa' count='9'>0 0 0 1 0 0 0 2 0</float_array><technique "
        "profile='COMMON'>"
        "<accessor source='#pa' count='3' stride='3'><param name='X'/><param name='Y'/><param name='Z'/>"
        "</accessor></technique></source>"
        "<source id='n'><float_array id='na' count='3'>0 0 1</float_array><technique profile='COMMON'>"
        "<accessor source='#na' count='1' stride='3'><param name='X'/><param name='Y'/><param name='Z'/>"
        "</accessor></technique></source>"
        "<source id='uv'><float_array id='uva' count='6'>0 0 1 0 0 1</float_array><technique "
        "profile='COMMON'>"
        "<accessor source='#uva' count='3' stride='2'><param name='S'/><param name='T'/></accessor>"
        "</technique></source>"
        "<vertices id='v'><input semantic='POSITION' source='#p'/></vertices>"
        "<triangles count='1'><input semantic='VERTEX' source='#v' idx='0'/>"
        "<input semantic='NORMAL' source='#n' idx='1'/><input semantic='TEXCOORD' source='#uv' idx='2'/>"
        "<p>0 0 0 1 0 1 2 0 2</p></triangles></mesh></geometry></library>";
    // The bind shape reads the same position source as the mesh, so the expected skinned positions
    // are the triangle's own corners.
    std::string vertices = "<vertices id='sv'><input semantic='BIND_SHAPE_POSITION' source='#p'/>";
    if (parts.normals) {
        vertices += "<input semantic='BIND_SHAPE_NORMAL' source='#n'/>";
    }
    if (parts.jointsAndWeights) {
        vertices += "<input semantic='JOINTS_AND_WEIGHTS' source='#jw'/>";
    }
    vertices += "</vertices>";
    // jointCount is written three times, for the name array and for the joint and matrix
    // accessors, while inverseBindCount goes only on the matrix array. Changing one without the
    // other therefore makes an array too short for its accessor.
    const std::string controller =
        "<library type='CONTROLLER'><controller " + parts.controllerAttributes + "><skin><source id='jw'>" +
        "<Name_array id='jn' count='" + std::to_string(parts.jointCount) + "'>" + parts.jointNames +
        "</Name_array><float_array id='wa' count='" + std::to_string(parts.weightCount) + "'>" +
        parts.weights + "</float_array><float_array id='ib' count='" +
        std::to_string(parts.inverseBindCount) + "'>" + parts.inverseBinds +
        "</float_array><technique profile='COMMON'>" + "<accessor id='ja' source='#jn' count='" +
        std::to_string(parts.jointCount) + "'><param name='JOINT' type='Name'/></accessor>" +
        "<accessor id='wac' source='#wa' count='" + std::to_string(parts.weightCount) +
        "'><param name='WEIGHT' type='float'/></accessor>" + "<accessor id='iba' source='#ib' count='" +
        std::to_string(parts.jointCount) +
        "' stride='16'><param name='INV_BIND_MATRIX' type='float4x4'/></accessor>" +
        "<joints><input semantic='JOINT' source='#ja'/><input semantic='INV_BIND_MATRIX' "
        "source='#iba'/></joints>" +
        combiner + "</technique></source>" + (parts.vertices ? vertices : "") +
        "</skin></controller></library>";
    return olderDocument(geometry + controller + "<scene id='s'>" + parts.scene + "</scene>");
}

// Remembers the nodes of the skinned instances in the order they are built.
class RecordingLoader : public PColladaLoader
{
public:
    // Notes the node and then leaves the real work to the base class, so the loaded result is the
    // same as with a plain loader.
    PResult instantiateSkin(PDatabase* database, PCollada::DAEMesh* mesh, PCollada::DAEController* controller,
                            PCollada::DAENode* node) override
    {
        // Recorded before the base call, so a node whose skin fails to build is listed too.
        built.emplace_back(node->getId());
        return PColladaLoader::instantiateSkin(database, mesh, controller, node);
    }

    // Covers one document only, because load makes a new loader each time.
    std::vector<std::string> built;
};

// Keeps the loader and the printed text of the latest load, so that tests can inspect the parsed
// objects after load has returned.
class OlderSkinFixture : public ColladaFixture
{
protected:
    void SetUp() override
    {
        // Skinned instances draw through the engine's skinning networks.
        ASSERT_EQ(registerEngineModule(getAnimationEngineModule()), PE_RESULT_NO_ERROR);
        // If the registration above fails, its ASSERT leaves SetUp here and GoogleTest skips the
        // test body, so no test runs with a null database.
        ColladaFixture::SetUp();
        database = makeDatabase("older-skins");
    }

    // Loads the document into the current database and returns the loader's result unjudged, since
    // some tests expect a failure. The stream reads the caller's string in place, which outlives
    // it.
    PResult load(const std::string& document)
    {
        // Must exist before the load so that messages printed on the way end up in the failure
        // output.
        TestSupport::PrintCapture capture;
        PBufferStream stream(reinterpret_cast<const uint8_t*>(document.data()), document.size());
        loader = std::make_unique<RecordingLoader>();
        const PResult result = loader->load(&stream, database);
        // Assertions stream this member after their load call; the message is only put together
        // once the comparison has failed, so it shows the text of that same load.
        printed = capture.text();
        return result;
    }

    // Gives null both when no 'rig' was found and when the controller has no skin; a test that
    // must tell these apart checks findDAEObject itself. The cast relies on 'rig' naming a
    // controller, as it does in the documents here.
    PCollada::DAESkin* skin() const
    {
        auto* controller = static_cast<PCollada::DAEController*>(loader->findDAEObject("rig"));
        return controller != nullptr ? controller->skin : nullptr;
    }

    // Finds a database object by name and checks its class before the cast, so a missing object
    // and one of another type both give null.
    template <typename T> T* object(const char* name) const
    {
        PObject* found = database->findObject(name);
        return found != nullptr && found->isA(&T::classDescriptor) ? static_cast<T*>(found) : nullptr;
    }

    // The skinned data source of the set's first segment.
    const PRenderDataSource* skinnedSource() const
    {
        // Null if the skin or its segment set was not made. Segment 0 is enough because the mesh
        // has a single triangles element.
        const PCollada::DAESkin* s = skin();
        return s != nullptr && s->skinnedSegmentSet != nullptr ? s->skinnedSegmentSet->getRenderDataSource(0)
                                                               : nullptr;
    }

    // Not owned through this pointer. Looping tests point it at a new database for each case, so
    // that one case's J0 or "skinned" is not looked up among another's.
    PDatabase* database = nullptr;
    std::unique_ptr<RecordingLoader> loader;
    std::string printed;
};

// Vectors of floats can be compared and printed by the test macros. The comparison is exact, which
// suits the small whole numbers used here.
std::vector<float> xyz(const Point3& point)
{
    return {point.getX(), point.getY(), point.getZ()};
}

// Flattens a stream into one list, element after element. T must be the stream's real component
// type because the bytes are only reinterpreted, and the stream index must be below
// getStreamCount().
template <typename T> std::vector<T> streamValues(const PRenderDataSource& source, uint32_t stream)
{
    const PRenderStream* s = source.getStream(stream);
    const auto* data = reinterpret_cast<const T*>(s->getData());
    const uint32_t components = s->getDataType()->getComponentCount();
    // Widened to 64 bits before multiplying so that the product cannot wrap. Three vertices with
    // four weights each give 12 values.
    return std::vector<T>(data, data + uint64_t{s->getElementCount()} * components);
}

// One influence list for vertex 0 and the four slots expected from it. Unused slots are expected
// as weight 0 and joint 0.
struct InfluenceCase
{
    const char* name;
    std::string weights;
    uint32_t weightCount;
    uint32_t jointCount;
    // Pairs of joint index and weight index, in the form SkinParts::lists takes.
    std::string firstList;
    std::vector<float> expectedWeights;
    std::vector<uint8_t> expectedJoints;
};

// Kept weights are sorted downwards and divided by their sum. With five influences, 0.1 is dropped
// and 0.5, 0.5, 0.3 and 0.2 are divided by 1.5, for joints 1, 3, 4 and 2. The pairs "2 0 1 1" give
// joint 2 weight 0.2 and joint 1 weight 0.6, hence 0.75 and 0.25 with joint 1 first. Weights that
// sum to zero stay zero instead of being divided.
TEST_F(OlderSkinFixture, EachVertexKeepsItsFourStrongestInfluencesScaledToOne)
{
    const InfluenceCase cases[] = {
        // The earlier of equal weights goes first; the weakest of five is dropped.
        {"five influences",
         "0.1 0.5 0.2 0.5 0.3",
         5,
         5,
         "0 0 1 1 2 2 3 3 4 4",
         {0.5f / 1.5f, 0.5f / 1.5f, 0.3f / 1.5f, 0.2f / 1.5f},
         {1, 3, 4, 2}},
        {"two influences", "0.2 0.6", 2, 3, "2 0 1 1", {0.75f, 0.25f, 0, 0}, {1, 2, 0, 0}},
        {"all weigh nothing", "0 0", 2, 2, "0 0 1 1", {0, 0, 0, 0}, {0, 0, 0, 0}},
        // Pairs that point past the weights or the joints are left out.
        {"pairs outside their arrays", "0.5 0.5", 2, 2, "0 7 5 0 -1 1 1 1", {1, 0, 0, 0}, {1, 0, 0, 0}},
    };
    for (const InfluenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        SkinParts parts;
        parts.weights = c.weights;
        parts.weightCount = c.weightCount;
        parts.jointCount = c.jointCount;
        parts.jointNames = "J0 J1 J2 J3 J4";
        // Each name takes two characters and a space, except that the last has no space. For two
        // joints 3 * 2 - 1 = 5 characters remain, "J0 J1".
        parts.jointNames.resize(3 * c.jointCount - 1);
        parts.inverseBindCount = 16 * c.jointCount;
        parts.inverseBinds.clear();
        // One identity matrix per joint keeps the matrix count in step with jointCount.
        for (uint32_t j = 0; j < c.jointCount; ++j) {
            parts.inverseBinds += "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 ";
        }
        // The other two vertices still need a list each, since a load with fewer lists than
        // bind-shape positions fails.
        parts.lists = {c.firstList, "0 0", "0 0"};
        // All five joint nodes are present in each case, even where the skin names only two or
        // three of them.
        parts.scene = "<node id='J0' type='JOINT'/><node id='J1' type='JOINT'/><node id='J2' type='JOINT'/>"
                      "<node id='J3' type='JOINT'/><node id='J4' type='JOINT'/><node id='skinned'>"
                      "<instance url='#rig'/></node>";
        database = makeDatabase(c.name);
        ASSERT_EQ(load(skinDocument(parts)), PE_RESULT_NO_ERROR) << printed;
        const PRenderDataSource* source = skinnedSource();
        ASSERT_NE(source, nullptr);
        // Without bind-shape normals, stream 0 holds positions, stream 1 weights and stream 2
        // joint indices.
        const std::vector<float> weights = streamValues<float>(*source, 1);
        const std::vector<uint8_t> joints = streamValues<uint8_t>(*source, 2);
        ASSERT_EQ(weights.size(), 12u);
        ASSERT_EQ(joints.size(), 12u);
        // The first four values belong to vertex 0, the only vertex whose list varies between the
        // cases.
        for (size_t t = 0; t < 4; ++t) {
            EXPECT_NEAR(weights[t], c.expectedWeights[t], 1e-6f) << "slot " << t;
            EXPECT_EQ(joints[t], c.expectedJoints[t]) << "slot " << t;
        }
    }
}

// The expected order is positions, normals if the skin has them, weights, joint indices, then
// streams copied from the mesh. The mesh has normals in both cases, yet without bind-shape normals
// no normal stream is expected: the mesh's own are not copied.
TEST_F(OlderSkinFixture, SkinnedSourcesHoldTheBindShapeInfluencesAndCopiedStreams)
{
    struct LayoutCase
    {
        const char* name;
        bool normals;
        std::vector<const PRenderType*> types;
    };
    const LayoutCase cases[] = {
        {"without bind-shape normals",
         false,
         {&PRenderType::skinnableVertex, &PRenderType::skinWeights, &PRenderType::skinIndices,
          &PRenderType::st}},
        {"with bind-shape normals",
         true,
         {&PRenderType::skinnableVertex, &PRenderType::skinnableNormal, &PRenderType::skinWeights,
          &PRenderType::skinIndices, &PRenderType::st}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        SkinParts parts;
        parts.normals = c.normals;
        database = makeDatabase(c.name);
        ASSERT_EQ(load(skinDocument(parts)), PE_RESULT_NO_ERROR) << printed;
        const PRenderDataSource* source = skinnedSource();
        ASSERT_NE(source, nullptr);
        // Checked with ASSERT because the loop below uses the expected count to index the streams.
        ASSERT_EQ(source->getStreamCount(), c.types.size());
        for (uint32_t i = 0; i < c.types.size(); ++i) {
            EXPECT_EQ(source->getStream(i)->getRenderType(), c.types[i]) << "stream " << i;
            EXPECT_EQ(source->getStream(i)->getElementCount(), 3u) << "stream " << i;
        }
        EXPECT_EQ(streamValues<float>(*source, 0), (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 2, 0}));
        // The copied texture coordinates come last in both layouts, so they are found from the
        // end.
        EXPECT_EQ(streamValues<float>(*source, source->getStreamCount() - 1),
                  (std::vector<float>{0, 0, 1, 0, 0, 1}));
        // The source holds one normal, and the stream repeats it for each of the three vertices.
        if (c.normals) {
            EXPECT_EQ(streamValues<float>(*source, 1), (std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1}));
        }
        // Normals push the weights from stream 1 to stream 2. Vertex 1 has 0.25 for J0 and 0.75
        // for J1, so its slots read 0.75, 0.25, 0, 0.
        EXPECT_EQ(streamValues<float>(*source, 1 + (c.normals ? 1 : 0)),
                  (std::vector<float>{1, 0, 0, 0, 0.75f, 0.25f, 0, 0, 1, 0, 0, 0}));
        // Joint indices follow the sorted weights: vertex 1 names joint 1 before joint 0.
        EXPECT_EQ(streamValues<uint8_t>(*source, 2 + (c.normals ? 1 : 0)),
                  (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
        ASSERT_NE(source->getIndexSource(), nullptr);
        const PSegmentSet* meshSet =
            static_cast<PCollada::DAEMesh*>(loader->findDAEObject("body"))->segmentSet;
        // The skinned source has an index source of its own rather than the object the mesh's
        // source uses.
        EXPECT_NE(source->getIndexSource(), meshSet->getRenderDataSource(0)->getIndexSource());
    }
}

TEST_F(OlderSkinFixture, TheSkinNodeDrawsThroughItsJointsAndSkeleton)
{
    ASSERT_EQ(load(skinDocument(SkinParts{})), PE_RESULT_NO_ERROR) << printed;
    auto* skinNode = object<PSkinNode>("skinned");
    auto* j0 = object<PJointNode>("J0");
    auto* j1 = object<PJointNode>("J1");
    ASSERT_NE(skinNode, nullptr);
    ASSERT_EQ(skinNode->getJointCount(), 2u);
    // Joint slots follow the controller's name list, which is what the indices in the influence
    // stream refer to.
    EXPECT_EQ(skinNode->getJoint(0), j0);
    EXPECT_EQ(skinNode->getJoint(1), j1);
    const PSkeleton* skeleton = skinNode->getSkeleton();
    ASSERT_NE(skeleton, nullptr);
    ASSERT_EQ(skeleton->getMatrixCount(), 2u);
    // The document writes inverse binds row by row: the last column is the translation.
    const Vectormath::Aos::Vector3 translation = skeleton->getInverseBindMatrix(1)->getTranslation();
    EXPECT_EQ(translation.getX(), 5.0f);
    EXPECT_EQ(translation.getY(), 6.0f);
    EXPECT_EQ(translation.getZ(), 7.0f);
    // Joint boxes hold the points they move in joint space: J1 moves (1, 0, 0) and (0, 2, 0).
    EXPECT_EQ(xyz(j1->getBoundsMinimum()), (std::vector<float>{5, 6, 7}));
    // Adding J1's translation (5, 6, 7) turns its points into (6, 6, 7) and (5, 8, 7), which span
    // (5, 6, 7) to (6, 8, 7).
    EXPECT_EQ(xyz(j1->getBoundsMaximum()), (std::vector<float>{6, 8, 7}));
    // J0 has the identity and moves (0, 0, 0) and (1, 0, 0). The second point counts although J0
    // has only a quarter of its weight.
    EXPECT_EQ(xyz(j0->getBoundsMinimum()), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(xyz(j0->getBoundsMaximum()), (std::vector<float>{1, 0, 0}));
    // One segment gives one render instance, so the chain ends after it.
    const PRenderInstance* first = skinNode->getFirstRenderInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getNextRenderInstance(), nullptr);
    ASSERT_TRUE(first->isA(&PModifierNetworkInstance::classDescriptor));
    const auto* instance = static_cast<const PModifierNetworkInstance*>(first);
    // Finding the prefix at position 0 means the name starts with it; whatever follows is left
    // open.
    EXPECT_EQ(std::string(instance->getName()).rfind("skinned/segment0/instance", 0), 0u)
        << instance->getName();
    // The instance has to read the skinned source as its input, not the source of the unskinned
    // mesh.
    EXPECT_EQ(instance->getSource(0), skinnedSource());
    // The box of the skin node holds the bind-shape points.
    EXPECT_EQ(xyz(skinNode->getBoundsMaximum()), (std::vector<float>{1, 2, 0}));

    // A second call hands back the set the first made.
    PCollada::DAESkin* s = skin();
    PSegmentSet* made = s->skinnedSegmentSet;
    // Starts as an error so that the check below shows the call set it, even when it only returns
    // the existing set.
    PResult result = PE_RESULT_UNKNOWN_ERROR;
    EXPECT_EQ(s->createSkinnedSegmentSet(static_cast<PCollada::DAEMesh*>(loader->findDAEObject("body")),
                                         database, &result),
              made);
    EXPECT_EQ(result, PE_RESULT_NO_ERROR);
}

TEST_F(OlderSkinFixture, AJointThatMovesNothingKeepsItsBox)
{
    SkinParts parts;
    // All three vertices lean on J0 alone, which leaves J1 in the skin without a point to move.
    parts.lists = {"0 0", "0 0", "0 0"};
    parts.scene = "<node id='J0' type='JOINT'/><node id='J1' type='JOINT'><boundingbox><min>-1 -1 -1</min>"
                  "<max>1 1 1</max></boundingbox></node><node id='skinned'><instance url='#rig'/></node>";
    ASSERT_EQ(load(skinDocument(parts)), PE_RESULT_NO_ERROR) << printed;
    const auto* j1 = object<PJointNode>("J1");
    ASSERT_NE(j1, nullptr);
    // The box written in the document survives unchanged: it is neither emptied nor shifted by
    // J1's inverse bind translation.
    EXPECT_EQ(xyz(j1->getBoundsMinimum()), (std::vector<float>{-1, -1, -1}));
    EXPECT_EQ(xyz(j1->getBoundsMaximum()), (std::vector<float>{1, 1, 1}));
}

// Skin instances need joint nodes that may appear later in the scene, so they can only be built
// once the scenes have been read.
TEST_F(OlderSkinFixture, SkinInstancesAreBuiltInTheOrderTheyWereMetAfterEveryScene)
{
    SkinParts parts;
    // The mesh itself is skinned by the controller that targets it, and the joints come last.
    parts.scene = "<node id='second'><instance url='#rig'/></node><node id='first'><instance url='#body'/>"
                  "</node><node id='J0' type='JOINT'/><node id='J1' type='JOINT'/>";
    ASSERT_EQ(load(skinDocument(parts)), PE_RESULT_NO_ERROR) << printed;
    // The names run against the document order on purpose: "second" is written first, so a sort by
    // name would show up here.
    EXPECT_EQ(loader->built, (std::vector<std::string>{"second", "first"}));
    const auto* second = object<PSkinNode>("second");
    const auto* first = object<PSkinNode>("first");
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, nullptr);
    // Both draw the one skinned set through the one skeleton.
    EXPECT_EQ(second->getSkeleton(), first->getSkeleton());
    ASSERT_NE(first->getFirstRenderInstance(), nullptr);
    EXPECT_EQ(static_cast<const PModifierNetworkInstance*>(first->getFirstRenderInstance())->getSource(0),
              skinnedSource());
}

// Each case breaks one part of a document that otherwise loads, so the result can be put down to
// that change. Two cases expect success: weight text that is not numeric and a matrix text that
// stops early are both accepted.
TEST_F(OlderSkinFixture, MalformedSkinsFail)
{
    struct MalformedCase
    {
        const char* name;
        // A plain function pointer is enough, since the lambdas capture nothing and work only on
        // the parts passed in.
        void (*change)(SkinParts&);
        PResult result;
    };
    // Some limits worked out: 31 floats are one short of two 16-float matrices, and two lists
    // cannot cover three positions. The names "0" and "1" match no node. The huge joint count
    // still fits in 32 bits, but sixteen floats for each joint do not.
    const MalformedCase cases[] = {
        {"no vertices", [](SkinParts& p) { p.vertices = false; }, PE_RESULT_CORRUPT_DATA},
        {"no joints and weights", [](SkinParts& p) { p.jointsAndWeights = false; }, PE_RESULT_NOT_FOUND},
        {"too few inverse binds", [](SkinParts& p) { p.inverseBindCount = 31; }, PE_RESULT_NOT_FOUND},
        {"a vertex without a list", [](SkinParts& p) { p.lists.pop_back(); }, PE_RESULT_UNKNOWN_ERROR},
        {"a joint of no node", [](SkinParts& p) { p.jointNames = "J0 J9"; }, PE_RESULT_NOT_FOUND},
        {"a joint that is no joint",
         [](SkinParts& p) {
             // J1 is still in the scene here but lacks type='JOINT', so finding a node of that
             // name is not enough.
             p.scene =
                 "<node id='J0' type='JOINT'/><node id='J1'/><node id='x'><instance url='#rig'/></node>";
         },
         PE_RESULT_NOT_FOUND},
        {"no target", [](SkinParts& p) { p.controllerAttributes = "id='rig'"; }, PE_RESULT_CORRUPT_DATA},
        {"a list of a half pair", [](SkinParts& p) { p.lists[0] = "0"; }, PE_RESULT_CORRUPT_DATA},
        {"weights that are no floats", [](SkinParts& p) { p.weights = "a b c"; }, PE_RESULT_NO_ERROR},
        {"joint names that are numbers", [](SkinParts& p) { p.jointNames = "0 1"; }, PE_RESULT_NOT_FOUND},
        {"a huge joint count", [](SkinParts& p) { p.jointCount = 4000000000u; }, PE_RESULT_CORRUPT_DATA},
        {"a text that ends early", [](SkinParts& p) { p.inverseBinds = "1 0"; }, PE_RESULT_NO_ERROR},
    };
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        SkinParts parts;
        c.change(parts);
        database = makeDatabase(c.name);
        EXPECT_EQ(load(skinDocument(parts)), c.result) << printed;
    }

    // A controller with two skins, and an instance of a controller without one.
    const std::string twoSkins = olderDocument("<library type='CONTROLLER'><controller id='rig' "
                                               "target='#body'><skin/><skin/></controller></library>");
    database = makeDatabase("two skins");
    EXPECT_EQ(load(twoSkins), PE_RESULT_CORRUPT_DATA);
    SkinParts bare;
    std::string document = skinDocument(bare);
    const size_t skinStart = document.find("<skin>");
    // Cuts from the opening tag through the closing one; 7 is the length of "</skin>". The
    // controller and the instance that refers to it stay.
    document.erase(skinStart, document.find("</skin>") + 7 - skinStart);
    database = makeDatabase("no skin");
    EXPECT_EQ(load(document), PE_RESULT_INVALID_ARGUMENT) << printed;
    // Shows that the controller itself was read, so the null from skin() below means a missing
    // skin and not a missing controller.
    ASSERT_NE(loader->findDAEObject("rig"), nullptr);
    EXPECT_EQ(skin(), nullptr);
}

} // namespace
} // namespace ColladaTest
