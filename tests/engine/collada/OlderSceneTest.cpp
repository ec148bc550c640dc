/*
 * Checks what scenes, nodes, cameras, lights and geometry of pre-1.4 COLLADA documents become in
 * the engine's database. Small string builders assemble each document, the fixture loads it with a
 * new PColladaLoader, and the tests look the resulting nodes up by name. Some also ask the loader
 * for the objects it read, so the fixture keeps its loaders alive for the length of a test.
 * Table-driven tests make a new database for each row, because rows reuse the same identifiers and
 * a scene identifier already present in a database makes the load fail. The closing tests feed in
 * malformed input and check which result code comes back.
 */
#include "ColladaTestSupport.h"

#include "animation/PAnimationModule.h"
#include "animation/PModifierNetwork.h"
#include "animation/PModifierNetworkInstance.h"
#include "collada/loader/PColladaLoader.h"
#include "collada/older/DAECamera.h"
#include "collada/older/DAEMaterial.h"
#include "collada/older/DAENode.h"
#include "core/PBufferStream.h"
#include "core/PDatabase.h"
#include "core/PEngineModule.h"
#include "render/PRenderInstance.h"
#include "render/PRenderNode.h"
#include "render/PRenderStreamInstance.h"
#include "render/PShaderInstance.h"
#include "render/PShaderParameter.h"
#include "scene/PCameraNode.h"
#include "scene/PJointNode.h"
#include "scene/PLightNode.h"
#include "scene/PRootNode.h"
#include "support/PrintCapture.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace ColladaTest {
namespace {

using namespace Ruviv;
using Vectormath::Aos::Point3;

// The version is the bare number here, without attribute syntax. Attributes use single quotes
// throughout, so the C++ strings need no escapes.
std::string olderDocument(const std::string& body, const char* version = "1.3.1")
{
    return std::string("<?xml version='1.0'?>\n<COLLADA version='") + version + "'>" + body + "</COLLADA>\n";
}

// A triangle mesh "tri" whose first element draws nothing and whose second uses the material.
const std::string kTriangle =
    "<library type='GEOMETRY'><geometry id='tri'><mesh><source id='p'>"
    "<float_array id='pa' count='9'>0 0 0 2 0 0 0 3 -1</float_array><technique profile='COMMON'>"
    "<accessor source='#pa' count='3' stride='3'><param name='X'/><param name='Y'/><param name='Z'/>"
    "</accessor></technique></source><vertices id='v'><input semantic='POSITION' source='#p'/></vertices>"
    "<triangles count='1'><input semantic='VERTEX' source='#v'/><p/></triangles>"
    "<triangles count='1' MATERIAL><input semantic='VERTEX' source='#v'/><p>0 1 2</p></triangles>"
    "</mesh></geometry></library>";

// Returns the mesh library with the placeholder word filled in: triangle("red") puts
// material='#red' on the second element, and the default argument removes the word so that the
// element has no material.
std::string triangle(const char* material = "")
{
    std::string mesh = kTriangle;
    const std::string attribute = material[0] != '\0' ? std::string("material='#") + material + "'" : "";
    // The search takes the first "MATERIAL" and replaces its 8 characters, so kTriangle must not
    // contain that word any earlier. The work is done on a copy, which leaves the shared constant
    // as it was.
    return mesh.replace(mesh.find("MATERIAL"), 8, attribute);
}

// Its id is the one triangle("red") refers to. A document needs both strings for that reference to
// resolve.
const std::string kRedMaterial =
    "<library type='MATERIAL'><material id='red'><shader><technique profile='COMMON'><pass>"
    "<program url='LAMBERT'><param name='DIFFUSE' type='float3'>1 0 0</param></program></pass></technique>"
    "</shader></material></library>";

// Gives only the camera element, so the caller wraps it in a library of type CAMERA. The url
// selects the projection, and the parameters go into the program element.
std::string camera(const char* id, const char* url, const std::string& parameters)
{
    return std::string("<camera id='") + id + "'><technique profile='COMMON'><optics><program url='" + url +
           "'>" + parameters + "</program></optics></technique></camera>";
}

std::string param(const char* name, const char* type, const char* value)
{
    return std::string("<param name='") + name + "' type='" + type + "'>" + value + "</param>";
}

// Besides the database, keeps the loader of every load made in the test, the newest at the back.
class OlderSceneFixture : public ColladaFixture
{
protected:
    void SetUp() override
    {
        // Meshes without a material draw through the engine's built-in networks.
        ASSERT_EQ(registerEngineModule(getAnimationEngineModule()), PE_RESULT_NO_ERROR);
        ColladaFixture::SetUp();
        database = makeDatabase("older-scenes");
    }

    // Each call uses a new loader, so no object table carries over from an earlier document; the
    // database does carry over unless the test replaces it.
    PResult load(const std::string& document)
    {
        TestSupport::PrintCapture capture;
        PBufferStream stream(reinterpret_cast<const uint8_t*>(document.data()), document.size());
        // Stored before loading, so that loaders.back() is the loader of this call whatever its
        // result.
        loaders.push_back(std::make_unique<PColladaLoader>());
        const PResult result = loaders.back()->load(&stream, database);
        printed = capture.text();
        return result;
    }

    // Gives null both for an unknown name and for an object of another class, so a null check on
    // the result also checks what kind of node was made.
    template <typename T> T* node(const char* name) const
    {
        PObject* object = database->findObject(name);
        // The class is tested first because static_cast does no checking of its own.
        return object != nullptr && object->isA(&T::classDescriptor) ? static_cast<T*>(object) : nullptr;
    }

    // Names come in sibling order, which is the reverse of document order for converted nodes,
    // since children are put first.
    std::vector<std::string> childNames(const PNode* parent) const
    {
        std::vector<std::string> names;
        for (const PNode* child = parent->getFirstChild(); child != nullptr;
             child = child->getNextSibling()) {
            names.emplace_back(child->getName());
        }
        return names;
    }

    PDatabase* database = nullptr;
    std::vector<std::unique_ptr<PColladaLoader>> loaders;
    std::string printed;
};

// Uses the node's local matrix alone, so the result is in the parent's space and no parent
// transform has a part in it.
std::vector<float> mapped(const PNode* node, const Point3& point)
{
    // Making a Vector4 from a Point3 sets w to 1, which is what lets the matrix's translation act
    // on the point.
    const Vectormath::Aos::Vector4 out = node->getLocalMatrix() * Vectormath::Aos::Vector4(point);
    return {out.getX(), out.getY(), out.getZ()};
}

// An absolute tolerance is used because rotations go through sines and cosines and do not land
// exactly on whole numbers.
void expectNear(const std::vector<float>& actual, const std::vector<float>& expected)
{
    // The sizes are compared first so that the loop stays inside both vectors. A failure returns
    // from this helper only, not from the test that called it.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "component " << i;
    }
}

struct TransformCase
{
    const char* name;
    const char* version;
    const char* transforms;
    // A point in the node's own space; the expected values are where it lands in the parent's.
    Point3 point;
    std::vector<float> expected;
};

// The transform listed last acts on the point first. In the first row the rotation takes (1, 0, 0)
// to (0, 1, 0), and the translation then takes that to (1, 3, 3). With missing numbers read as 0,
// the scale 2 3 0 takes (1, 1, 1) to (2, 3, 0) and the translation 1 0 0 gives (3, 3, 0).
TEST_F(OlderSceneFixture, TransformsCombineInDocumentOrder)
{
    // A skew gives its angle, the axis it depends on and the axis it moves along: at 45 degrees
    // the tangent is 1, so a point with x of 1 moves 1 along y. The axes 2 0 0 and 0 3 0 give the
    // same result as unit axes would. A lookat from (0, 0, 5) to the origin already faces -z, so
    // it only moves the point by 5 along z.
    const TransformCase cases[] = {
        {"translate then rotate",
         "1.3.1",
         "<translate>1 2 3</translate><rotate>0 0 1 90</rotate>",
         Point3(1, 0, 0),
         {1, 3, 3}},
        {"rotate before 1.1.0 gives its angle first",
         "1.0.0",
         "<rotate>90 0 0 1</rotate>",
         Point3(1, 0, 0),
         {0, 1, 0}},
        {"rotate from 1.1.0 gives its angle last",
         "1.1.0",
         "<rotate>0 0 1 90</rotate>",
         Point3(1, 0, 0),
         {0, 1, 0}},
        {"matrix read row by row",
         "1.3.1",
         "<matrix>1 0 0 5 0 1 0 6 0 0 1 7 0 0 0 1</matrix>",
         Point3(0, 0, 0),
         {5, 6, 7}},
        {"scale", "1.3.1", "<scale>2 3 4</scale>", Point3(1, 1, 1), {2, 3, 4}},
        {"skew of angle 0", "1.3.1", "<skew>0 1 0 0 0 1 0</skew>", Point3(1, 2, 3), {1, 2, 3}},
        {"skew of 45 degrees along y by x",
         "1.3.1",
         "<skew>45 2 0 0 0 3 0</skew>",
         Point3(1, 0, 0),
         {1, 1, 0}},
        {"lookat discards what came before",
         "1.3.1",
         "<translate>9 9 9</translate><lookat>0 0 5 0 0 0 0 1 0</lookat>",
         Point3(1, 0, 0),
         {1, 0, 5}},
        {"a translate after a lookat applies after it",
         "1.3.1",
         "<lookat>0 0 5 0 0 0 0 1 0</lookat><translate>1 0 0</translate>",
         Point3(0, 0, 0),
         {1, 0, 5}},
        {"lookat turns the view direction onto -z",
         "1.3.1",
         "<lookat>0 0 0 1 0 0 0 1 0</lookat>",
         Point3(0, 0, -1),
         {1, 0, 0}},
        {"missing numbers are 0",
         "1.3.1",
         "<translate>1</translate><scale>2 3</scale>",
         Point3(1, 1, 1),
         {3, 3, 0}},
        {"a transform without text is left out",
         "1.3.1",
         "<translate/><translate><a/></translate>",
         Point3(1, 2, 3),
         {1, 2, 3}},
        {"no transforms", "1.3.1", "", Point3(1, 2, 3), {1, 2, 3}},
    };
    for (const TransformCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row names its scene "s" and its node "n", so a database shared by the rows would
        // already hold that scene.
        database = makeDatabase(c.name);
        ASSERT_EQ(
            load(olderDocument(std::string("<scene id='s'><node id='n'>") + c.transforms + "</node></scene>",
                               c.version)),
            PE_RESULT_NO_ERROR)
            << printed;
        const PNode* converted = node<PNode>("n");
        ASSERT_NE(converted, nullptr);
        expectNear(mapped(converted, c.point), c.expected);
    }
}

TEST_F(OlderSceneFixture, TransformsKeepTheirSidsAndNormalisedSkewAxes)
{
    // The skew axes are given with lengths 3 and 4, so the checks below can tell whether they were
    // normalised.
    ASSERT_EQ(load(olderDocument("<scene id='s'><node id='n'><translate sid='move'>1 2 3</translate>"
                                 "<skew sid='bend'>10 0 3 0 0 0 4</skew></node></scene>")),
              PE_RESULT_NO_ERROR);
    // The transforms stay on the object the loader keeps, each reachable by its sid, apart from
    // the single matrix on the engine node.
    auto* converted = static_cast<PCollada::DAENode*>(loaders.back()->findDAEObject("n"));
    ASSERT_NE(converted, nullptr);
    // A sid is matched with its case, so "MOVE" does not find "move".
    EXPECT_EQ(converted->findTransformBySid("MOVE"), nullptr);
    // The lookup returns a common transform type. The dynamic_cast gives null if the sid belongs
    // to another kind, and the check after it catches that.
    auto* move = dynamic_cast<PCollada::DAENodeTranslate*>(converted->findTransformBySid("move"));
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(std::vector<float>(move->vector, move->vector + 3), (std::vector<float>{1, 2, 3}));
    auto* bend = dynamic_cast<PCollada::DAENodeSkew*>(converted->findTransformBySid("bend"));
    ASSERT_NE(bend, nullptr);
    EXPECT_EQ(std::vector<float>(bend->rotationAxis, bend->rotationAxis + 3), (std::vector<float>{0, 1, 0}));
    EXPECT_EQ(std::vector<float>(bend->translationAxis, bend->translationAxis + 3),
              (std::vector<float>{0, 0, 1}));
}

struct CameraCase
{
    const char* name;
    // A complete camera element. The id inside must be "c", which both the scene and the lookup at
    // the end use.
    std::string camera;
    bool perspective;
    // Expected on the engine's camera node.
    float fieldOfView;
    float nearPlane;
    float farPlane;
    // Expected on the object the loader keeps, not on the node.
    float xFieldOfView;
};

// Parameter names match in either case, as "yfov" shows. The node takes the vertical angle, so the
// first row expects 30 and not 40, and planes that are not given become 0. An orthographic camera
// leaves the node's field of view at 45 but still passes on its far plane of 7.
TEST_F(OlderSceneFixture, CamerasSetTheNodesThatInstanceThem)
{
    const CameraCase cases[] = {
        {"perspective with planes",
         camera("c", "PERSPECTIVE",
                param("yfov", "float", "30") + param("XFOV", "float", "40") + param("ZNEAR", "float", "0.5") +
                    param("ZFAR", "float", "90")),
         true, 30.0f, 0.5f, 90.0f, 40.0f},
        {"XFOV falls back to YFOV", camera("c", "PERSPECTIVE", param("YFOV", "float", "60")), true, 60.0f,
         0.0f, 0.0f, 60.0f},
        // The node keeps the engine's own field of view; the planes become 0.
        {"YFOV 0", camera("c", "PERSPECTIVE", param("YFOV", "float", "0")), true, 45.0f, 0.0f, 0.0f, 0.0f},
        {"orthographic", camera("c", "ORTHOGRAPHIC", param("ZFAR", "float", "7")), false, 45.0f, 0.0f, 7.0f,
         0.0f},
    };
    for (const CameraCase& c : cases) {
        SCOPED_TRACE(c.name);
        database = makeDatabase(c.name);
        ASSERT_EQ(
            load(olderDocument("<library type='CAMERA'>" + c.camera +
                               "</library><scene id='s'><node id='eye'><instance url='#c'/></node></scene>")),
            PE_RESULT_NO_ERROR)
            << printed;
        const PCameraNode* eye = node<PCameraNode>("eye");
        ASSERT_NE(eye, nullptr);
        EXPECT_EQ(eye->isPerspective(), c.perspective);
        EXPECT_FLOAT_EQ(eye->getFOV(), c.fieldOfView);
        EXPECT_FLOAT_EQ(eye->getNearPlane(), c.nearPlane);
        EXPECT_FLOAT_EQ(eye->getFarPlane(), c.farPlane);
        auto* read = static_cast<PCollada::DAECamera*>(loaders.back()->findDAEObject("c"));
        ASSERT_NE(read, nullptr);
        EXPECT_FLOAT_EQ(read->xFieldOfView, c.xFieldOfView);
    }
}

struct LightCase
{
    const char* name;
    // The whole type attribute, or an empty string for none, which makes a point light.
    const char* type;
    std::string parameters;
    PLightType lightType;
    std::vector<float> color;
};

// Colour starts at 0.5 in each component, and a parameter replaces only as many as its type holds:
// float3 leaves alpha at 0.5, and float2 leaves blue as well. Values are clamped to between 0 and
// 1, so 2 -1 0.5 0.25 becomes 1 0 0.5 0.25. A diffuse parameter counts when its type is ColorRGBA;
// as a float3 it is passed over and the color parameter is used.
TEST_F(OlderSceneFixture, LightsSetTheirKindAndClampedColour)
{
    const LightCase cases[] = {
        {"diffuse clamped, alpha kept",
         "type='DIRECTIONAL'",
         param("diffuse", "ColorRGBA", "2 -1 0.5 0.25"),
         PLightType::Directional,
         {1, 0, 0.5f, 0.25f}},
        {"color of a float type",
         "",
         param("COLOR", "float3", "0.2 0.3 0.4"),
         PLightType::Point,
         {0.2f, 0.3f, 0.4f, 0.5f}},
        {"diffuse of another type gives way to color",
         "type='SPOT'",
         param("diffuse", "float3", "1 1 1") + param("color", "float2", "0.1 0.2"),
         PLightType::Spot,
         {0.1f, 0.2f, 0.5f, 0.5f}},
        {"ambient only for an ambient light",
         "type='AMBIENT'",
         param("ambient", "float3", "0.3 0.3 0.3"),
         PLightType::Ambient,
         {0.3f, 0.3f, 0.3f, 0.5f}},
        {"ambient of another light is not its colour",
         "type='POINT'",
         param("ambient", "float3", "0.3 0.3 0.3"),
         PLightType::Point,
         {0.5f, 0.5f, 0.5f, 0.5f}},
        {"color of a type that is no float",
         "",
         param("color", "int3", "0 0 0"),
         PLightType::Point,
         {0.5f, 0.5f, 0.5f, 0.5f}},
    };
    for (const LightCase& c : cases) {
        SCOPED_TRACE(c.name);
        database = makeDatabase(c.name);
        ASSERT_EQ(load(olderDocument(std::string("<library type='LIGHT'><light id='l' ") + c.type + ">" +
                                     c.parameters +
                                     "</light></library><scene id='s'><node id='lamp'><instance url='#l'/>"
                                     "</node></scene>")),
                  PE_RESULT_NO_ERROR)
            << printed;
        const PLightNode* lamp = node<PLightNode>("lamp");
        ASSERT_NE(lamp, nullptr);
        EXPECT_EQ(lamp->getLightType(), c.lightType);
        const auto& color = lamp->getColor();
        expectNear({color.getX(), color.getY(), color.getZ(), color.getW()}, c.color);
    }
}

// The same mesh is drawn twice, once with a material and once without, because the two cases give
// different classes of render instance.
TEST_F(OlderSceneFixture, GeometryInstancesDrawEachSegmentWithItsShader)
{
    ASSERT_EQ(load(olderDocument(kRedMaterial + triangle("red") +
                                 "<scene id='s'><node id='shape'><instance url='#tri'/></node></scene>")),
              PE_RESULT_NO_ERROR)
        << printed;
    PRenderNode* shape = node<PRenderNode>("shape");
    ASSERT_NE(shape, nullptr);
    // The first element draws nothing: the set's only place is the second's, with its material.
    const PRenderInstance* instance = shape->getFirstRenderInstance();
    // The pointer is checked before use; the null successor after it confirms that the empty first
    // element did not add an instance.
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->getNextRenderInstance(), nullptr);
    EXPECT_TRUE(instance->isA(&PRenderStreamInstance::classDescriptor));
    EXPECT_FALSE(instance->isA(&PModifierNetworkInstance::classDescriptor));
    auto* red = static_cast<PCollada::DAEMaterial*>(loaders.back()->findDAEObject("red"));
    ASSERT_NE(red, nullptr);
    // The pointers are equal: the instance uses the material's own shader instance and not a copy
    // of it.
    EXPECT_EQ(instance->getShaderInstance(), red->shaderInstance);
    // rfind with position 0 compares only at the start of the string, so this is a prefix test and
    // the name may go on after it.
    EXPECT_EQ(std::string(instance->getName()).rfind("shape/instance0", 0), 0u) << instance->getName();
    // The bounds follow from the three points (0, 0, 0), (2, 0, 0) and (0, 3, -1), taken component
    // by component.
    expectNear({shape->getBoundsMinimum().getX(), shape->getBoundsMinimum().getY(),
                shape->getBoundsMinimum().getZ()},
               {0, 0, -1});
    expectNear({shape->getBoundsMaximum().getX(), shape->getBoundsMaximum().getY(),
                shape->getBoundsMaximum().getZ()},
               {2, 3, 0});

    // Without a material, a default instance of grey through the "transform" network.
    database = makeDatabase("plain");
    ASSERT_EQ(load(olderDocument(triangle() +
                                 "<scene id='s'><node id='plain'><instance url='#tri'/></node></scene>")),
              PE_RESULT_NO_ERROR)
        << printed;
    PRenderNode* plain = node<PRenderNode>("plain");
    ASSERT_NE(plain, nullptr);
    const PRenderInstance* grey = plain->getFirstRenderInstance();
    ASSERT_NE(grey, nullptr);
    // An ASSERT, since the cast on the next line is only valid if this holds.
    ASSERT_TRUE(grey->isA(&PModifierNetworkInstance::classDescriptor));
    EXPECT_EQ(static_cast<const PModifierNetworkInstance*>(grey)->getNetwork(), getBuiltInModifierNetwork(0));
    const PShaderInstance* shader = grey->getShaderInstance();
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(std::string(shader->getName()).rfind("defaultShaderInstance", 0), 0u);
    const PShaderParameterValue* diffuse = shader->findValue("diffuse", 0);
    ASSERT_NE(diffuse, nullptr);
    // Four floats are compared: three of grey and the alpha.
    EXPECT_EQ(std::vector<float>(diffuse->data, diffuse->data + 4),
              (std::vector<float>{0.75f, 0.75f, 0.75f, 0.5f}));
}

// The render instance hangs from an extra child named after the joint with "/meshinstance" added,
// so the joint itself stays a PJointNode. The knee instances nothing and must therefore have no
// child.
TEST_F(OlderSceneFixture, AJointInstancingAMeshDrawsItThroughAChildRenderNode)
{
    ASSERT_EQ(
        load(olderDocument(triangle() + "<scene id='s'><node id='hip' type='JOINT'><instance url='#tri'/>"
                                        "</node><node id='knee' type='JOINT'/></scene>")),
        PE_RESULT_NO_ERROR)
        << printed;
    const PJointNode* hip = node<PJointNode>("hip");
    ASSERT_NE(hip, nullptr);
    ASSERT_EQ(childNames(hip), (std::vector<std::string>{"hip/meshinstance"}));
    const auto* drawn = node<PRenderNode>("hip/meshinstance");
    ASSERT_NE(drawn, nullptr);
    EXPECT_NE(drawn->getFirstRenderInstance(), nullptr);
    const PJointNode* knee = node<PJointNode>("knee");
    ASSERT_NE(knee, nullptr);
    EXPECT_EQ(knee->getFirstChild(), nullptr);
    EXPECT_STREQ(knee->getNickname(), "knee");
}

TEST_F(OlderSceneFixture, NodesAreCopiedOnlyOnceConverted)
{
    // The inner node is there to show that a copy takes the children along and not just the node
    // named by the url.
    const std::string shape = "<node id='shape'><node id='part'/></node>";
    ASSERT_EQ(load(olderDocument("<scene id='s'>" + shape +
                                 "<node id='copy'><instance url='#shape'/></node></scene>")),
              PE_RESULT_NO_ERROR)
        << printed;
    const PNode* copy = node<PNode>("copy");
    ASSERT_NE(copy, nullptr);
    const PNode* clone = copy->getFirstChild();
    ASSERT_NE(clone, nullptr);
    // The child has to be a separate object, not the original node linked in a second place.
    EXPECT_NE(clone, node<PNode>("shape"));
    EXPECT_EQ(childNames(clone).size(), 1u);
    auto* shapeObject = loaders.back()->findDAEObject("shape");
    ASSERT_NE(shapeObject, nullptr);
    // The object that was copied lists who copied it, by the loader's objects and not the engine's
    // nodes.
    ASSERT_EQ(shapeObject->instancingNodes.size(), 1u);
    EXPECT_EQ(shapeObject->instancingNodes[0], loaders.back()->findDAEObject("copy"));

    // A node is known once it is converted: one defined later names nothing yet.
    database = makeDatabase("later");
    // The same two nodes in the other order: the shape comes after the node that asks for it, so
    // the load fails.
    EXPECT_EQ(load(olderDocument("<scene id='s'><node id='copy'><instance url='#shape'/></node>" + shape +
                                 "</scene>")),
              PE_RESULT_NOT_FOUND);
    // A node may copy the scene it is in: what was converted so far, itself included.
    database = makeDatabase("scene");
    // A scene can be found while its nodes are still being converted, unlike a node. The copy
    // therefore holds the scene as it is at that moment, with "inner" as its one child.
    ASSERT_EQ(load(olderDocument("<scene id='s'><node id='inner'><instance url='#s'/></node></scene>")),
              PE_RESULT_NO_ERROR)
        << printed;
    const PNode* inner = node<PNode>("inner");
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(inner->getFirstChild(), nullptr);
    EXPECT_TRUE(inner->getFirstChild()->isA(&PRootNode::classDescriptor));
    EXPECT_EQ(childNames(inner->getFirstChild()).size(), 1u);
    database = makeDatabase("itself");
    // A node is not yet findable while its own contents are converted, so instancing itself ends
    // in a failed lookup and not in endless copying.
    EXPECT_EQ(load(olderDocument("<scene id='s'><node id='self'><instance url='#self'/></node></scene>")),
              PE_RESULT_NOT_FOUND);
}

TEST_F(OlderSceneFixture, NodeCopiesAreBoundedByTheDocumentSize)
{
    // Each level copies the one before twice: 2^30 nodes if nothing stopped it.
    std::string nodes = "<node id='n0'/>";
    // Each level wraps two copies of the one before in two nodes of its own. Counting n0 as 1
    // node, n1 has 3 + 2 * 1 = 5 and n2 has 3 + 2 * 5 = 13, while the document grows by about the
    // same text each time.
    for (int level = 1; level <= 30; ++level) {
        const std::string before = "#n" + std::to_string(level - 1);
        nodes += "<node id='n" + std::to_string(level) + "'><node><instance url='" + before +
                 "'/></node><node><instance url='" + before + "'/></node></node>";
    }
    // The load has to stop with an error and say so in print, which separates this bound from
    // other causes of the same code.
    EXPECT_EQ(load(olderDocument("<scene id='s'>" + nodes + "</scene>")), PE_RESULT_OUT_OF_MEMORY);
    EXPECT_NE(printed.find("node copies stop at"), std::string::npos) << printed;
}

TEST_F(OlderSceneFixture, ScenesAreRootNodesNamedByTheirIdentifier)
{
    // The scene has no identifier, and two nodes have no usable one: one lacks a name and the
    // other has an empty name. All three must still be given names.
    ASSERT_EQ(load(olderDocument("<scene><node id='a'><boundingbox><min>-1 -2 -3</min><max>1 2 3</max>"
                                 "</boundingbox></node><node/><node name=''/></scene>")),
              PE_RESULT_NO_ERROR)
        << printed;
    std::vector<const PObject*> scenes;
    // The scene list holds untyped pointers, so each is cast before its name can be read.
    for (PPointerList::Iterator it(database->getScenes()); it.isValid(); it.next()) {
        scenes.push_back(static_cast<const PObject*>(it.get()));
    }
    ASSERT_EQ(scenes.size(), 1u);
    const PObject* scene = scenes[0];
    EXPECT_EQ(std::string(scene->getName()).rfind("RuvivUnnamedScene", 0), 0u) << scene->getName();
    const auto* root = static_cast<const PRootNode*>(scene);
    const std::vector<std::string> names = childNames(root);
    ASSERT_EQ(names.size(), 3u);
    // Children are put first: the document's last node leads.
    EXPECT_EQ(names[2], "a");
    // Generated names share a prefix but must differ from each other, for the absent name and the
    // empty one alike.
    EXPECT_EQ(names[0].rfind("unnamed", 0), 0u);
    EXPECT_EQ(names[1].rfind("unnamed", 0), 0u);
    EXPECT_NE(names[0], names[1]);
    const PNode* a = node<PNode>("a");
    ASSERT_NE(a, nullptr);
    // The bounds come straight from the boundingbox element, as this node has no geometry.
    expectNear({a->getBoundsMinimum().getX(), a->getBoundsMinimum().getY(), a->getBoundsMinimum().getZ()},
               {-1, -2, -3});
    expectNear({a->getBoundsMaximum().getX(), a->getBoundsMaximum().getY(), a->getBoundsMaximum().getZ()},
               {1, 2, 3});

    // A second document with the same scene identifier in the same database.
    database = makeDatabase("twice");
    ASSERT_EQ(load(olderDocument("<scene id='world'/>")), PE_RESULT_NO_ERROR);
    EXPECT_NE(node<PRootNode>("world"), nullptr);
    // The database is kept from the load above, so "world" is already taken and the second
    // document fails.
    EXPECT_EQ(load(olderDocument("<scene id='world'/>")), PE_RESULT_OUT_OF_MEMORY);
}

// One failing document with its expected code. The body goes inside a scene in the scene test, and
// is the whole content of the root in the camera and light test.
struct BrokenScene
{
    const char* name;
    std::string body;
    PResult result;
};

// The code depends on where the fault lies: an unknown url gives PE_RESULT_NOT_FOUND inside a node
// but PE_RESULT_INSUFFICIENT_INFORMATION directly under the scene. A node that already draws
// geometry cannot also become a camera, nor a camera node a light. The last row fails three levels
// down, and its code must pass unchanged through each of them.
TEST_F(OlderSceneFixture, MalformedScenesFail)
{
    // These libraries are well formed and supply each url the rows use apart from "#none", so a
    // failure comes from the scene's own content.
    const std::string libraries =
        "<library type='IMAGE'><image id='picture' format='RGBA' width='1' height='1'>"
        "FFFFFFFF</image></library><library type='CAMERA'>" +
        camera("c", "PERSPECTIVE", "") +
        "</library><library type='LIGHT'><light id='l'/>"
        "</library>" +
        triangle();
    const BrokenScene cases[] = {
        {"a node type of another name", "<node type='BONE'/>", PE_RESULT_CORRUPT_DATA},
        {"a child instance of nothing", "<node><instance url='#none'/></node>", PE_RESULT_NOT_FOUND},
        {"a child instance without url", "<node><instance/></node>", PE_RESULT_NOT_FOUND},
        {"a joint instancing no mesh", "<node type='JOINT'><instance url='#c'/></node>", PE_RESULT_NOT_FOUND},
        {"a node instancing an image", "<node><instance url='#picture'/></node>", PE_RESULT_CORRUPT_DATA},
        {"a perspective", "<node><perspective/></node>", PE_RESULT_CORRUPT_DATA},
        {"an instance of nothing", "<instance url='#none'/>", PE_RESULT_INSUFFICIENT_INFORMATION},
        {"geometry on the root", "<instance url='#tri'/>", PE_RESULT_CORRUPT_DATA},
        {"a camera on a render node", "<node><instance url='#tri'/><instance url='#c'/></node>",
         PE_RESULT_UNKNOWN_ERROR},
        {"a light on a camera node", "<node><instance url='#c'/><instance url='#l'/></node>",
         PE_RESULT_UNKNOWN_ERROR},
        {"a failure deep down", "<node><node><node><node type='x'/></node></node></node>",
         PE_RESULT_CORRUPT_DATA},
    };
    for (const BrokenScene& c : cases) {
        SCOPED_TRACE(c.name);
        database = makeDatabase(c.name);
        // The second scene is valid and is there only to show whether reading went on after the
        // failure.
        EXPECT_EQ(load(olderDocument(libraries + "<scene id='s'>" + c.body + "</scene><scene id='later'/>")),
                  c.result)
            << printed;
        // The scenes after a failure are not read.
        EXPECT_EQ(database->findObject("later"), nullptr);
    }
}

TEST_F(OlderSceneFixture, MalformedCamerasAndLightsFail)
{
    // The first three rows each lack one more layer that camera() would write: the COMMON
    // technique, the optics, then the program. A flow of "inout" is an error here, and the type
    // "point" is refused because only the upper-case spelling is known.
    const BrokenScene cases[] = {
        {"a camera without COMMON",
         "<library type='CAMERA'><camera id='c'><technique profile='X'/></camera></library>",
         PE_RESULT_CORRUPT_DATA},
        {"a camera without optics",
         "<library type='CAMERA'><camera id='c'><technique profile='COMMON'/></camera></library>",
         PE_RESULT_CORRUPT_DATA},
        {"a camera without program",
         "<library type='CAMERA'><camera id='c'><technique profile='COMMON'><optics/></technique></camera>"
         "</library>",
         PE_RESULT_CORRUPT_DATA},
        {"a camera parameter of a bad flow",
         "<library type='CAMERA'>" + camera("c", "PERSPECTIVE", "<param name='YFOV' flow='inout'>1</param>") +
             "</library>",
         PE_RESULT_CORRUPT_DATA},
        {"a light of another type", "<library type='LIGHT'><light id='l' type='point'/></library>",
         PE_RESULT_CORRUPT_DATA},
    };
    for (const BrokenScene& c : cases) {
        SCOPED_TRACE(c.name);
        database = makeDatabase(c.name);
        // No scene instances these cameras and lights, so the error arises while the library
        // itself is read.
        EXPECT_EQ(load(olderDocument(c.body)), c.result) << printed;
    }
}

} // namespace
} // namespace ColladaTest
