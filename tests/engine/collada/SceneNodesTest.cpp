/*
 * Builds small COLLADA documents as strings, converts them and checks the scene graph that results
 * in the fixture's database. The usual path is load, which returns the result code and leaves the
 * loader's messages in printed, followed by lookups by name and class. One case needs the loader
 * itself and works inside convert's callback; another runs processNodes alone inside
 * parseDocument, to see the nodes before the later steps touch them. Object names share one
 * database, so a repeated name gets a longer unique form; the checks then compare only its
 * beginning. Cases that loop over documents replace the database before each load.
 */
#include "SceneConversionSupport.h"

#include "collada/dom/domDocument.h"
#include "collada/dom/domLibraries.h"
#include "collada/import14/PColladaLoader1_4.h"
#include "collada/import14/PColladaLoaderExpat.h"
#include "core/PUserAttribute.h"
#include "render/PRenderNode.h"
#include "render/PSkinNode.h"
#include "scene/PJointNode.h"
#include "scene/PLightNode.h"
#include "scene/PNode.h"
#include "scene/PRootNode.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

namespace ColladaTest {
namespace {

using namespace Ruviv;
using Names = std::vector<std::string>;

// The lookup filters by the class descriptor, which is what makes the downcast valid. Callers
// compare the result with null or hand it to nodeName, which accepts null.
const PUserAttributeList* attributeList(const PObject* object)
{
    return static_cast<const PUserAttributeList*>(
        object->findUserDataOfType(&PUserAttributeList::classDescriptor));
}

// Returns the first COLLADANodeName attribute that reads as a string. A null list, a missing
// attribute and a value of another type all give the empty string, so a wrong graph shows up as a
// failed comparison and not as a crash.
std::string nodeName(const PUserAttributeList* list)
{
    for (uint32_t i = 0; list != nullptr && i < list->getCount(); ++i) {
        const char* text = nullptr;
        // The semantic is compared first, so getString runs only on a matching attribute, and text
        // is returned only after a successful read.
        if (std::strcmp(list->getAttribute(i).getSemantic()->getName(), "COLLADANodeName") == 0 &&
            list->getAttribute(i).getString(text) == PE_RESULT_NO_ERROR) {
            return text;
        }
    }
    return "";
}

// A complete library with one point light, ready to be appended to the other libraries of a
// document and placed with url '#lamp'.
const std::string kLight =
    "<library_lights><light id='lamp'><technique_common><point><color>1 1 1</color></point>"
    "</technique_common></light></library_lights>";

// With one instance no extra node is made: the render node itself takes the identifier "Box" as
// its name and nickname, while the name attribute "Crate" survives only in the attribute list.
TEST_F(SceneFixture, TheOnlyInstanceOfANodeStandsForIt)
{
    ASSERT_EQ(
        load(sceneDocument("<library_geometries>" + triangleGeometry("tri", "") + "</library_geometries>",
                           "<node id='Box' name='Crate'><instance_geometry url='#tri'/></node>")),
        PE_RESULT_NO_ERROR)
        << printed;
    auto* root = find<PRootNode>("scene");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(childNames(root), Names{"Box"});
    auto* box = find<PRenderNode>("Box");
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->getNickname(), "Box");
    EXPECT_EQ(nodeName(attributeList(box)), "Crate");
}

// With several instances a plain node holds one object per instance, each named after what it
// instances, and all share the node's attribute list.
TEST_F(SceneFixture, SeveralInstancesHangUnderAPlainNodeSharingItsName)
{
    ASSERT_EQ(load(sceneDocument("<library_geometries>" + triangleGeometry("tri", "") +
                                     "</library_geometries>" + kLight,
                                 "<node id='N' name='Pretty'><instance_geometry url='#tri'/>"
                                 "<instance_light url='#lamp'/></node>")),
              PE_RESULT_NO_ERROR)
        << printed;
    PNode* holder = find<PNode>("N");
    ASSERT_NE(holder, nullptr);
    // getType is compared for the exact class because a render node is a PNode too and would pass
    // an isA test.
    EXPECT_EQ(holder->getType(), &PNode::classDescriptor);
    // The segment set holds the name "tri", so the render node takes its unique form.
    const Names names = childNames(holder);
    // The size has to be settled before the elements are read; a fatal assertion ends the case
    // here.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_NE(names[0], "tri");
    // rfind with position 0 can match only at the start, which makes it a prefix test. The suffix
    // that makes the name unique is left open.
    EXPECT_EQ(names[0].rfind("tri", 0), 0u);
    EXPECT_EQ(names[1], "lamp");
    const PUserAttributeList* list = attributeList(holder);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(nodeName(list), "Pretty");
    EXPECT_NE(find<PRenderNode>(names[0].c_str()), nullptr);
    // The pointers are compared, not the contents: an equal copy of the list would fail here.
    EXPECT_EQ(attributeList(holder->getFirstChild()), list);
    ASSERT_NE(find<PLightNode>("lamp"), nullptr);
    EXPECT_EQ(attributeList(find<PLightNode>("lamp")), list);
}

// The url decides the class, not the element: instance_geometry pointing at a skin controller
// still gives a skin node, and instance_controller pointing at a morph gives a plain render node.
TEST_F(SceneFixture, AGeometryInstanceOfASkinControllerBecomesASkinNode)
{
    const std::string libraries =
        "<library_geometries>" + triangleGeometry("tri", "") +
        "</library_geometries><library_controllers><controller id='rig'>"
        "<skin source='#tri'/></controller><controller id='blend'><morph source='#tri'/>"
        "</controller></library_controllers>";
    // The checks sit in the callback because they read the loader's own list of controller
    // instances next to the database.
    convert(sceneDocument(libraries, "<node id='body'><instance_geometry url='#rig'/></node>"
                                     "<node id='face'><instance_controller url='#blend'/></node>"),
            [&](PColladaLoader1_4& loader) {
                auto* skin = find<PSkinNode>("body");
                ASSERT_NE(skin, nullptr);
                EXPECT_EQ(skin->getType(), &PSkinNode::classDescriptor);
                // Two controllers are placed but one instance is recorded, the skin's. The morph
                // must not be queued for the skinning step.
                ASSERT_EQ(loader.getControllerInstances().size(), 1u);
                // The document's instance points to the node made for it, which is how a later
                // step can get from one to the other.
                EXPECT_EQ(loader.getControllerInstances()[0]->getUserObject(), static_cast<PObject*>(skin));
                // A morph-only controller is drawn by a render node of its own.
                auto* morph = find<PRenderNode>("face");
                ASSERT_NE(morph, nullptr);
                EXPECT_EQ(morph->getType(), &PRenderNode::classDescriptor);
            });
}

// "knee" has a sid and no id, and is still found by name, so the sid serves where the identifier
// is missing.
TEST_F(SceneFixture, AJointWithoutInstancesEndsTheRunWithAZeroBox)
{
    ASSERT_EQ(load(sceneDocument("", "<node id='hip' type='JOINT'><node sid='knee' type='JOINT'/></node>")),
              PE_RESULT_NO_ERROR)
        << printed;
    auto* hip = find<PJointNode>("hip");
    ASSERT_NE(hip, nullptr);
    EXPECT_EQ(childNames(hip), Names{"knee"});
    // One component of each corner is enough: a box left empty would show FLT_MAX in the minimum
    // and -FLT_MAX in the maximum.
    for (const PJointNode* joint : {hip, find<PJointNode>("knee")}) {
        ASSERT_NE(joint, nullptr);
        EXPECT_EQ(joint->getBoundsMinimum().getX(), 0.0f);
        EXPECT_EQ(joint->getBoundsMaximum().getZ(), 0.0f);
    }
}

// The node conversion itself gives a joint the empty box, which the end of the run mends.
TEST_F(SceneFixture, AJointStartsWithTheEmptyBox)
{
    // The loader is built by hand and only processNodes is called, so no later step can replace
    // the box. The root is made here too, since processNodes needs a parent to hang the nodes
    // under.
    const Parsed parsed =
        parseDocument(sceneDocument("", "<node id='hip' type='JOINT'/>"), [&](PColladaLoaderExpat& context) {
            auto* document = daeCast<domCOLLADA>(context.getRoot());
            PRootNode* root = nullptr;
            // A fatal assertion inside the lambda leaves only the lambda, which is why the parse
            // result and "hip" are checked again after it.
            ASSERT_EQ(database->createObject("root", root), PE_RESULT_NO_ERROR);
            PColladaLoader1_4 loader(database, &context);
            ASSERT_EQ(
                loader.processNodes(document->libraryVisualScenes.get(0)->visualScene.get(0)->node, root),
                PE_RESULT_NO_ERROR);
        });
    ASSERT_EQ(parsed.result, PE_RESULT_NO_ERROR) << parsed.printed;
    auto* hip = find<PJointNode>("hip");
    ASSERT_NE(hip, nullptr);
    // The empty box is inverted, minimum above maximum, so that the first point added becomes both
    // corners: min(FLT_MAX, 3) and max(-FLT_MAX, 3) are both 3.
    EXPECT_EQ(hip->getBoundsMinimum().getX(), FLT_MAX);
    EXPECT_EQ(hip->getBoundsMaximum().getY(), -FLT_MAX);
}

// Nodes without a name of their own, and two nodes of one identifier, all stay in the graph with
// their subtrees.
TEST_F(SceneFixture, NamelessAndRepeatedNodesKeepTheirSubtrees)
{
    // Five top nodes: two without any name, one plain and one a joint, two sharing the identifier
    // "twin", and a joint that has only a name attribute. Each of the first four carries a child
    // that must not get lost.
    ASSERT_EQ(
        load(sceneDocument("", "<node><node id='a'/></node><node type='JOINT'><node id='b'/></node>"
                               "<node id='twin'><node id='c'/></node><node id='twin'><node id='d'/></node>"
                               "<node type='JOINT' name='elbow'/>")),
        PE_RESULT_NO_ERROR)
        << printed;
    auto* root = find<PRootNode>("scene");
    ASSERT_NE(root, nullptr);
    // Joints move to the front of their parent's children.
    Names names = childNames(root);
    // Sorting frees the checks from the order of the children. It goes by character code, so the
    // capital U comes before "elbow" and "twin", and a name comes before its longer unique form.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[0], "UnnamedCOLLADANode");
    EXPECT_NE(names[1], names[0]);
    EXPECT_EQ(names[1].rfind("UnnamedCOLLADANode", 0), 0u);
    EXPECT_EQ(names[2], "elbow");
    EXPECT_EQ(names[3], "twin");
    EXPECT_NE(names[4], "twin");
    EXPECT_EQ(names[4].rfind("twin", 0), 0u);
    for (const char* child : {"a", "b", "c", "d"}) {
        EXPECT_NE(find<PNode>(child), nullptr) << child;
    }
    ASSERT_NE(find<PJointNode>("elbow"), nullptr);
    // Exactly one of the two nameless nodes is a joint. Which of them got the unique name is not
    // fixed, so the test only asks that the two answers differ.
    EXPECT_EQ(find<PJointNode>(names[0].c_str()) != nullptr, find<PJointNode>(names[1].c_str()) == nullptr);
    // The nickname keeps the document's identifier even where the object name had to change.
    EXPECT_STREQ(find<PNode>(names[4].c_str())->getNickname(), "twin");
}

// The elements multiply from left to right, here translate * rotate * scale, so the last one
// listed acts on a point first. Reversing them would scale the offset as well.
TEST_F(SceneFixture, TransformChildrenComposeTheLocalMatrixInDocumentOrder)
{
    ASSERT_EQ(
        load(sceneDocument("", "<node id='n'><translate>1 2 3</translate><rotate>0 0 1 90</rotate>"
                               "<scale>2 2 2</scale><node id='m'><matrix>1 0 0 5 0 1 0 6 0 0 1 7 0 0 0 1"
                               "</matrix></node></node>")),
        PE_RESULT_NO_ERROR)
        << printed;
    PNode* n = find<PNode>("n");
    ASSERT_NE(n, nullptr);
    // (1, 0, 0) scaled to (2, 0, 0), turned to (0, 2, 0), moved to (1, 4, 3).
    const Vectormath::Aos::Point3 p = n->getLocalMatrix() * Vectormath::Aos::Point3(1.0f, 0.0f, 0.0f);
    // The turn by 90 degrees goes through sine and cosine and is not exact in floats, hence the
    // tolerance.
    EXPECT_NEAR(p.getX(), 1.0f, 1e-5f);
    EXPECT_NEAR(p.getY(), 4.0f, 1e-5f);
    EXPECT_NEAR(p.getZ(), 3.0f, 1e-5f);
    PNode* m = find<PNode>("m");
    ASSERT_NE(m, nullptr);
    // The document writes matrices row by row, so the 7 closing the third row must arrive as the z
    // translation. A transposed read would put it in the bottom row.
    EXPECT_EQ(m->getLocalMatrix().getTranslation().getZ(), 7.0f);
    // The run's transform traversal gave the child its world matrix.
    const Vectormath::Aos::Point3 w = m->getGlobalMatrix() * Vectormath::Aos::Point3(0.0f, 0.0f, 0.0f);
    // m's origin lies at (5, 6, 7) in n: scaled to (10, 12, 14), turned to (-12, 10, 14), then
    // moved by (1, 2, 3) to (-11, 12, 17).
    EXPECT_NEAR(w.getX(), 1.0f - 12.0f, 1e-4f);
    EXPECT_NEAR(w.getY(), 2.0f + 10.0f, 1e-4f);
    EXPECT_NEAR(w.getZ(), 3.0f + 14.0f, 1e-4f);
}

TEST_F(SceneFixture, ANodeInstanceAddsADeepCopyBesideAnEmptyNode)
{
    ASSERT_EQ(
        load(sceneDocument("<library_geometries>" + triangleGeometry("tri", "") + "</library_geometries>",
                           "<node id='proto'><node id='part'><instance_geometry url='#tri'/></node></node>"
                           "<node id='user'><instance_node url='#proto'/><instance_geometry url='#tri'/>"
                           "</node>")),
        PE_RESULT_NO_ERROR)
        << printed;
    PNode* user = find<PNode>("user");
    ASSERT_NE(user, nullptr);
    const Names names = childNames(user);
    // Two instances give three children: the render node for "tri", the node made for the instance
    // of "proto", and the copy.
    ASSERT_EQ(names.size(), 3u);
    // Geometry instances are visited before node instances; the node the instance made stays empty
    // and the copy of "proto" follows the instances.
    EXPECT_EQ(names[0].rfind("tri", 0), 0u);
    EXPECT_EQ(names[1].rfind("proto", 0), 0u);
    // The second child is the instance's own node. Its lack of children shows that the copy was
    // put beside it, not below it.
    EXPECT_EQ(user->getFirstChild()->getNextSibling()->getFirstChild(), nullptr);
    const PNode* copy = user->getLastChild();
    // The original "proto" stays at its own place in the scene; the child here must be another
    // object.
    EXPECT_NE(copy, find<PNode>("proto"));
    // "part" has one instance, so its render node stands for it.
    const PNode* copiedPart = copy->getFirstChild();
    ASSERT_NE(copiedPart, nullptr);
    ASSERT_TRUE(copiedPart->isA(&PRenderNode::classDescriptor));
    // The copy reaches down to the drawing level: the copied render node has a render instance
    // too.
    EXPECT_NE(static_cast<const PRenderNode*>(copiedPart)->getFirstRenderInstance(), nullptr);
}

// Every node instancing the next one twice would double the copies per level; the copies stop once
// they pass their share of the document, with a message.
TEST_F(SceneFixture, ADoublingChainOfNodeInstancesStopsWithAMessage)
{
    // Unfolded in full, n0 would hold 2 to the power of 40 copies of n40, about a trillion, so the
    // load can only finish if the copying is bounded.
    constexpr int kLevels = 40;
    std::string nodes;
    // The deepest levels are written first, so n38 and those above it refer to a node that stands
    // earlier in the document. Only n39 points ahead, to n40.
    for (int level = kLevels - 1; level >= 0; --level) {
        const std::string next = "#n" + std::to_string(level + 1);
        nodes += "<node id='n" + std::to_string(level) + "'><instance_node url='" + next +
                 "'/><instance_node url='" + next + "'/></node>";
    }
    nodes += "<node id='n" + std::to_string(kLevels) + "'/>";
    // Running into the limit is not an error: the load succeeds and only prints a message.
    ASSERT_EQ(load(sceneDocument("", nodes)), PE_RESULT_NO_ERROR) << printed;
    EXPECT_NE(printed.find("instance_node copies stop"), std::string::npos) << printed;
    const uint32_t nodeCount = countOf(&PNode::classDescriptor);
    // The limit grows with the document. These levels add 41 nodes and 80 instances, 121 elements,
    // so 400 leaves a margin for the surrounding ones.
    EXPECT_LT(nodeCount, PColladaLoader1_4::kCloneNodesPerElement * 400u);
    // The lower bound shows that copies were made up to the limit and not refused from the start;
    // the 41 written nodes alone stay far below it.
    EXPECT_GT(nodeCount, 1000u);
}

// Scenes that point back at themselves load in bounded time: a node instancing itself or its
// parent, bindings whose inputs and targets name nothing (separators only), and instances naming
// nothing or the wrong kind.
TEST_F(SceneFixture, ScenesPointingBackAtThemselvesLoad)
{
    // The triangle's material symbol "A" matches the instance_material of the third scene, so its
    // bindings belong to a geometry that is really placed.
    const std::string loop = triangleGeometry("loop", "A");
    const std::string libraries = "<library_geometries>" + loop +
                                  "</library_geometries><library_effects><effect id='fx'><profile_COMMON/>"
                                  "</effect></library_effects><library_materials><material id='mat'>"
                                  "<instance_effect url='#fx'/></material></library_materials>";
    const char* scenes[] = {
        "<node id='self'><instance_node url='#self'/><instance_node url='#self'/></node>",
        "<node id='up'><node id='down'><instance_node url='#up'/></node></node>",
        "<node id='n'><instance_geometry url='#loop'><bind_material><technique_common><instance_material "
        "symbol='A' target='#mat'><bind_vertex_input semantic='TEX0' input_semantic='TEXCOORD' "
        "input_set='3'/>"
        "<bind semantic='S' target='/'/><bind semantic='S' target='.'/><bind semantic='S' target='#'/>"
        "</instance_material></technique_common></bind_material></instance_geometry></node>",
        "<node id='odd'><instance_geometry url='#mat'/><instance_camera url='#loop'/><instance_light "
        "url='#n'/>"
        "<instance_controller url='#nothing'/><instance_node url='#fx'/></node>",
    };
    for (const char* scene : scenes) {
        SCOPED_TRACE(scene);
        // Without a fresh database the root found below could be the one left by the scene before.
        database = makeDatabase(scene);
        EXPECT_EQ(load(sceneDocument(libraries, scene)), PE_RESULT_NO_ERROR) << printed;
        EXPECT_NE(find<PRootNode>("scene"), nullptr);
    }
}

} // namespace
} // namespace ColladaTest
