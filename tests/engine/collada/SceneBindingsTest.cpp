/*
 * Converts small COLLADA documents and checks how placed geometries are drawn: the render
 * instances on their nodes, and the shader instances, modifier networks, streams, parameter
 * values, lights and texture states behind them. Most tests go through BindingFixture::instance,
 * which converts the geometries, lets the test attach a hand-made shader group to the effect,
 * converts the nodes, makes the geometry instances and then runs the test's checks while the
 * loader still exists. Tests with a table of cases make a new database for each document they
 * convert, because object names are part of what they check.
 */
#include "SceneConversionSupport.h"

#include "animation/PModifierNetwork.h"
#include "animation/PModifierNetworkInstance.h"
#include "collada/dom/domDocument.h"
#include "collada/dom/domGeometry.h"
#include "collada/dom/domInstances.h"
#include "collada/dom/domLibraries.h"
#include "collada/dom/domPrimitives.h"
#include "collada/import14/PColladaLoader1_4.h"
#include "collada/import14/PColladaLoaderExpat.h"
#include "collada/import14/PSegmentInstancer.h"
#include "core/PAnimationChannelType.h"
#include "core/PDataType.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderNode.h"
#include "render/PRenderStream.h"
#include "render/PRenderStreamInstance.h"
#include "render/PRenderType.h"
#include "render/PSegmentSet.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PSkinNode.h"
#include "render/PTexture.h"
#include "scene/PLightNode.h"
#include "scene/PRootNode.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace ColladaTest {
namespace {

using namespace Ruviv;

struct ParameterSpec
{
    const char* name;
    PShaderParameterType type;
    // Either a data type such as kDataTypeFloat4 or, for light parameters,
    // kShaderParameterNoFormat.
    uint32_t format;
};

struct StreamInputSpec
{
    const char* name;
    // The name by which PRenderType::findRenderType looks the type up, for example "Vertex" or
    // "ST".
    const char* renderType;
};

// A shader group of the parameters and stream inputs, made by hand as a converted effect's group.
PShaderGroup* makeGroup(PDatabase* database, const char* name, const std::vector<ParameterSpec>& parameters,
                        const std::vector<StreamInputSpec>& inputs)
{
    PShaderGroup* group = nullptr;
    EXPECT_EQ(database->createObject(name, group), PE_RESULT_NO_ERROR);
    // The count comes before the definitions because these are written by index into slots that
    // must already exist. The stream inputs below follow the same order, and their positions are
    // the indices later used with getStreamMapEntry.
    EXPECT_EQ(group->setParameterCount(static_cast<uint32_t>(parameters.size())), PE_RESULT_NO_ERROR);
    for (uint32_t i = 0; i < parameters.size(); ++i) {
        EXPECT_EQ(
            group->setParameterDefinition(i, parameters[i].name, parameters[i].type, parameters[i].format),
            PE_RESULT_NO_ERROR);
    }
    EXPECT_EQ(group->setStreamInputCount(static_cast<uint32_t>(inputs.size())), PE_RESULT_NO_ERROR);
    for (uint32_t i = 0; i < inputs.size(); ++i) {
        EXPECT_EQ(group->setStreamInput(i, inputs[i].name, PRenderType::findRenderType(inputs[i].renderType)),
                  PE_RESULT_NO_ERROR);
    }
    return group;
}

// A document of the triangle geometry "tri" (its triangles of that material), the effect "fx" of
// that body under the material "mat" with the setparams, and the node "n" placing "tri" with the
// instance materials; then any further libraries and nodes.
std::string bindingDocument(const std::string& material, const std::string& instanceMaterials,
                            const std::string& setparams = "",
                            const std::string& effectBody = "<profile_CG/>",
                            const std::string& libraries = "", const std::string& nodes = "",
                            const std::string& geometry = "")
{
    // The tests rely on the fixed identifiers: node n and effect fx together give the shader
    // instance name n_fxInstance. A geometry passed in replaces the default triangle and must
    // itself carry the id "tri", or the node's url finds nothing. The pieces are joined as raw XML
    // without escaping, so the caller has to pass well-formed text.
    return sceneDocument(
        "<library_geometries>" + (geometry.empty() ? triangleGeometry("tri", material) : geometry) +
            "</library_geometries><library_effects><effect id='fx'>" + effectBody +
            "</effect></library_effects><library_materials><material id='mat'>"
            "<instance_effect url='#fx'>" +
            setparams + "</instance_effect></material></library_materials>" + libraries,
        "<node id='n'><instance_geometry url='#tri'><bind_material><technique_common>" + instanceMaterials +
            "</technique_common></bind_material></instance_geometry></node>" + nodes);
}

std::string binding(const std::string& symbol, const std::string& body = "",
                    const std::string& target = "#mat")
{
    // The body lands inside the instance_material element, which is where the tests put their bind
    // and bind_vertex_input elements. The symbol is compared with the material attribute of the
    // triangles, while the target is a link to a material's id.
    return "<instance_material symbol='" + symbol + "' target='" + target + "'>" + body +
           "</instance_material>";
}

// The node's render instances in the order they were made.
std::vector<PRenderInstance*> renderInstances(const PVisibleRenderNode* node)
{
    std::vector<PRenderInstance*> list;
    // A null node gives an empty list, so a failed lookup shows up as a wrong count in the caller
    // and not as a crash here.
    for (PRenderInstance* i = node != nullptr ? node->getFirstRenderInstance() : nullptr; i != nullptr;
         i = i->getNextRenderInstance()) {
        list.push_back(i);
    }
    // The node's list runs from the newest instance to the oldest. Turning it round lets the tests
    // expect the plain shader instance name at index 0 and the made-unique names after it.
    std::reverse(list.begin(), list.end());
    return list;
}

const PModifierNetwork* networkOf(const PRenderInstance* instance)
{
    // The type is tested before the cast because a node's list may hold plain instances too. Null
    // therefore means that the instance is drawn without a modifier network.
    return instance->isA(&PModifierNetworkInstance::classDescriptor)
               ? static_cast<const PModifierNetworkInstance*>(instance)->getNetwork()
               : nullptr;
}

class BindingFixture : public SceneFixture
{
protected:
    using Setup = std::function<void(PColladaLoaderExpat&)>;
    using Check = std::function<void(PColladaLoaderExpat&, PColladaLoader1_4&)>;

    // Converts the geometries, lets setup give effects their groups, converts the scene's nodes under
    // a root and runs the geometry-instance step, then checks.
    void instance(const std::string& document, const Setup& setup, const Check& check)
    {
        // An ASSERT that fails in this lambda leaves the lambda alone: the later steps and the
        // checks are skipped and the test is marked failed, but instance() itself carries on and
        // still stores the printed text.
        const Parsed parsed = parseDocument(document, [&](PColladaLoaderExpat& context) {
            auto* root = daeCast<domCOLLADA>(context.getRoot());
            PColladaLoader1_4 loader(database, &context);
            // The geometries go first because conversion leaves each primitive's data source on
            // its element as the user object, and the instances made further down draw from those
            // sources.
            ASSERT_EQ(loader.processGeometries(*root), PE_RESULT_NO_ERROR);
            // The effect must have its group before the instances are made, since they take their
            // shader from it. An empty setup is allowed and leaves the effect without a group,
            // which is the case the fallback shader test needs.
            if (setup) {
                setup(context);
            }
            PRootNode* sceneRoot = nullptr;
            ASSERT_EQ(database->createObject("root", sceneRoot), PE_RESULT_NO_ERROR);
            ASSERT_EQ(
                loader.processNodes(root->libraryVisualScenes.get(0)->visualScene.get(0)->node, sceneRoot),
                PE_RESULT_NO_ERROR);
            ASSERT_EQ(loader.processGeometryInstances(database), PE_RESULT_NO_ERROR);
            // Checks run inside the parse callback because the loader is local to it and the
            // elements are reached through its context. Database objects such as nodes can be
            // looked up here as well.
            check(context, loader);
        });
        // Kept in the fixture so that a test can search the messages after instance() has
        // returned.
        printed = parsed.printed;
        EXPECT_EQ(parsed.result, PE_RESULT_NO_ERROR) << parsed.printed;
    }

    // Gives the effect the group as its converted object.
    Setup withGroup(PShaderGroup*& group, const std::vector<ParameterSpec>& parameters = {},
                    const std::vector<StreamInputSpec>& inputs = {{"position", "Vertex"}})
    {
        // The group is captured by reference and filled in when the setup runs, so the caller's
        // variable must outlive the setup, and checks must capture it by reference to see the new
        // value. The parameters and inputs are copied, which lets callers pass temporaries. The
        // database is read through this at run time, so it is the one in place when instance() is
        // called.
        return [this, &group, parameters, inputs](PColladaLoaderExpat& context) {
            group = makeGroup(database, "fxGroup", parameters, inputs);
            // The pointer is turned into a PObject pointer before it is stored, matching the way
            // user objects are read back: first to PObject, then to the derived class.
            context.findElement("fx")->setUserObject(static_cast<PObject*>(group));
        };
    }
};

TEST_F(BindingFixture, PrimitivesAreDrawnByTheBindingsOfTheirSymbol)
{
    struct Case
    {
        const char* what;
        std::string material;
        std::string bindings;
        // Expected names, one for each render instance, in the order of creation. An empty list
        // means that the node draws nothing.
        std::vector<std::string> shaders;
    };
    // A primitive is drawn once per binding whose symbol equals its material exactly. Two bindings
    // of "A" give two instances, "m" does not match "M", and an empty or absent symbol or material
    // matches nothing.
    const Case cases[] = {
        {"one binding", "A", binding("A"), {"n_fxInstance"}},
        {"two bindings of one symbol", "A", binding("A") + binding("A"), {"n_fxInstance", "n_fxInstance"}},
        {"symbols keep their case", "M", binding("m"), {}},
        {"another material", "B", binding("A"), {}},
        {"an empty symbol", "A", binding(""), {}},
        {"a primitive without material", "", binding("A"), {}},
        {"a binding without symbol", "A", "<instance_material target='#mat'/>", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With a new database the names n and n_fxInstance are free again. In a shared one the
        // first instance of a later case would already get a made-unique name, and the exact
        // comparison below would fail.
        database = makeDatabase(c.what);
        PShaderGroup* group = nullptr;
        instance(bindingDocument(c.material, c.bindings), withGroup(group),
                 [&](PColladaLoaderExpat&, PColladaLoader1_4&) {
                     auto* node = find<PRenderNode>("n");
                     ASSERT_NE(node, nullptr);
                     std::vector<std::string> shaders;
                     for (const PRenderInstance* i : renderInstances(node)) {
                         ASSERT_NE(i->getShaderInstance(), nullptr);
                         EXPECT_EQ(i->getShaderInstance()->getShaderGroup(), group);
                         // Neither the plain node nor a group that reads just the position calls
                         // for a modifier network.
                         EXPECT_EQ(networkOf(i), nullptr);
                         shaders.emplace_back(i->getShaderInstance()->getName());
                     }
                     // Later instances take the database's unique form of the name.
                     ASSERT_EQ(shaders.size(), c.shaders.size());
                     for (size_t k = 0; k < shaders.size(); ++k) {
                         // A result of 0 from rfind with start position 0 means that the text
                         // begins with the expected name. The next check then demands that the
                         // first instance has exactly that name and later ones a longer form.
                         EXPECT_EQ(shaders[k].rfind(c.shaders[k], 0), 0u) << shaders[k];
                         EXPECT_EQ(shaders[k] == c.shaders[k], k == 0) << shaders[k];
                     }
                     // Drawn or not, the node takes the box of the triangle.
                     EXPECT_EQ(node->getBoundsMaximum().getX(), 1.0f);
                     EXPECT_EQ(node->getBoundsMaximum().getY(), 1.0f);
                 });
    }
}

TEST_F(BindingFixture, OneGeometryPlacedTwiceGetsTwoSetsOfShaderInstances)
{
    PShaderGroup* group = nullptr;
    // The second node binds the same symbol to the same material, so the node is the one
    // difference between the two placements.
    const std::string placed =
        "<node id='m'><instance_geometry url='#tri'><bind_material><technique_common>" + binding("A") +
        "</technique_common></bind_material></instance_geometry></node>";
    instance(bindingDocument("A", binding("A"), "", "<profile_CG/>", "", placed), withGroup(group),
             [&](PColladaLoaderExpat& context, PColladaLoader1_4&) {
                 const std::vector<PRenderInstance*> n = renderInstances(find<PRenderNode>("n"));
                 const std::vector<PRenderInstance*> m = renderInstances(find<PRenderNode>("m"));
                 ASSERT_EQ(n.size(), 1u);
                 ASSERT_EQ(m.size(), 1u);
                 EXPECT_STREQ(n[0]->getShaderInstance()->getName(), "n_fxInstance");
                 EXPECT_STREQ(m[0]->getShaderInstance()->getName(), "m_fxInstance");
                 // The data source that conversion left on the triangles element is compared with
                 // both instances: placing a geometry twice gives each node its own shader
                 // instance, but the vertex data is shared and not copied.
                 auto* triangles = daeCast<domGeometry>(context.findElement("tri"))->mesh->triangles.get(0);
                 auto* source =
                     static_cast<PRenderDataSource*>(static_cast<PObject*>(triangles->getUserObject()));
                 EXPECT_EQ(static_cast<PRenderStreamInstance*>(n[0])->getSource(0), source);
                 EXPECT_EQ(static_cast<PRenderStreamInstance*>(m[0])->getSource(0), source);
             });
}

// Without a bind_material each data source is drawn by the default shader its streams call for.
TEST_F(BindingFixture, UnboundGeometriesDrawWithTheDefaultShaders)
{
    struct Case
    {
        bool normals;
        bool texcoords;
        // Passed to getBuiltInShaderGroup. In the table it is 1 for normals plus 2 for texture
        // coordinates, so both together give 3.
        int32_t shader;
        // Passed to getBuiltInModifierNetwork. In the table it depends on the normals alone: 1
        // with them, 0 without.
        uint32_t network;
    };
    const Case cases[] = {{true, true, 3, 1}, {false, true, 2, 0}, {true, false, 1, 1}, {false, false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "normals " << c.normals << ", texcoords " << c.texcoords);
        database = makeDatabase(("defaults" + std::to_string(c.shader)).c_str());
        // A name already taken makes the shader instance take its unique form.
        PNode* taken = nullptr;
        // One case is enough for the taken name; the other three must get the plain name, which
        // the last check of the loop tells apart by whether this node was made.
        if (c.shader == 0) {
            ASSERT_EQ(database->createObject("sampleMaterial", taken), PE_RESULT_NO_ERROR);
        }
        // This document goes through load() and not instance(), as there is no material or effect
        // here for a setup to attach a group to.
        ASSERT_EQ(
            load(sceneDocument("<library_geometries>" + triangleGeometry("tri", "A", c.normals, c.texcoords) +
                                   "</library_geometries>",
                               "<node id='n'><instance_geometry url='#tri'/></node>")),
            PE_RESULT_NO_ERROR);
        EXPECT_NE(
            printed.find("No <bind_material> element found on geometry tri - will be processed in software"),
            std::string::npos)
            << printed;
        const std::vector<PRenderInstance*> list = renderInstances(find<PRenderNode>("n"));
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0]->getShaderGroup(), getBuiltInShaderGroup(c.shader));
        EXPECT_EQ(networkOf(list[0]), getBuiltInModifierNetwork(c.network));
        const std::string name = list[0]->getShaderInstance()->getName();
        EXPECT_EQ(name.rfind("sampleMaterial", 0), 0u);
        EXPECT_EQ(name == "sampleMaterial", taken == nullptr) << name;
    }
}

// A binding whose material (or the material's effect) is not there still draws the primitives of
// its symbol, with the default shaders their streams choose, and says which material it lacked.
TEST_F(BindingFixture, UnusableMaterialTargetsAreReportedAndDrawnWithTheDefaultShaders)
{
    struct Case
    {
        const char* what;
        std::string bindings;
        // The first part of the report, which differs with the kind of failure. It is empty where
        // the material itself is found and just its effect is lacking, so that no such message is
        // looked for.
        std::string message;
        // The target as the closing message quotes it, "(unset)" when the binding has none.
        const char* named;
        bool normals;
    };
    // This library joins the one that bindingDocument writes, so the document holds two
    // library_materials elements and the link to #bare has to be found in the second.
    const std::string bare = "<library_materials><material id='bare'/></library_materials>";
    // The link to #fx does name an element, but an effect and not a material, and it is reported
    // just like a link to nothing. Normals are switched on in two cases so that both default
    // shaders and both networks, 0 and 1, are seen.
    const Case cases[] = {
        {"names nothing", binding("A", "", "#nothing"),
         "Found material link (#nothing) but material with that name not found", "#nothing", false},
        {"names an effect", binding("A", "", "#fx"),
         "Found material link (#fx) but material with that name not found", "#fx", true},
        {"no target", "<instance_material symbol='A'/>", "Found unset material link", "(unset)", false},
        {"material without effect", binding("A", "", "#bare"), "", "#bare", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        database = makeDatabase(c.what);
        PShaderGroup* group = nullptr;
        // The effect gets its group here as well, so the built-in shader expected below shows that
        // the group is not used when the binding does not lead to it.
        instance(bindingDocument("A", c.bindings, "", "<profile_CG/>", bare, "",
                                 triangleGeometry("tri", "A", c.normals, false)),
                 withGroup(group), [&](PColladaLoaderExpat&, PColladaLoader1_4&) {
                     const std::vector<PRenderInstance*> list = renderInstances(find<PRenderNode>("n"));
                     ASSERT_EQ(list.size(), 1u);
                     EXPECT_EQ(list[0]->getShaderGroup(), getBuiltInShaderGroup(c.normals ? 1 : 0));
                     EXPECT_EQ(networkOf(list[0]), getBuiltInModifierNetwork(c.normals ? 1 : 0));
                 });
        if (!c.message.empty()) {
            EXPECT_NE(printed.find("PColladaLoader1_4::processMaterialBindings: " + c.message),
                      std::string::npos)
                << printed;
        }
        EXPECT_NE(
            printed.find(std::string("Material ") + c.named +
                         " of symbol A has no effect; its primitives are drawn with the default shaders"),
            std::string::npos)
            << printed;
    }
}

TEST_F(BindingFixture, SetparamValuesFillTheShaderInstance)
{
    PShaderGroup* group = nullptr;
    // The values differ from their parameters on purpose: "pair" and "tint" have fewer components
    // than the float4 they are set on, "missing" names no parameter of the group, and the light
    // parameter "sun" gets no value at all.
    const std::string setparams = "<setparam ref='gloss'><float>2.5</float></setparam>"
                                  "<setparam ref='pair'><float2>0.5 2</float2></setparam>"
                                  "<setparam ref='tint'><float3>1 2 3</float3></setparam>"
                                  "<setparam ref='full'><float4>1 2 3 4</float4></setparam>"
                                  "<setparam ref='frame'><float4x4>1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16"
                                  "</float4x4></setparam><setparam ref='missing'><float>7</float></setparam>";
    instance(bindingDocument("A", binding("A"), setparams),
             withGroup(group, {{"gloss", kShaderParameterConstant, kDataTypeFloat},
                               {"pair", kShaderParameterConstant, kDataTypeFloat4},
                               {"tint", kShaderParameterConstant, kDataTypeFloat4},
                               {"full", kShaderParameterConstant, kDataTypeFloat4},
                               {"frame", kShaderParameterConstant, kDataTypeFloat4x4},
                               {"sun", kShaderParameterLightColor, kShaderParameterNoFormat}}),
             [&](PColladaLoaderExpat&, PColladaLoader1_4& loader) {
                 PShaderInstance* shader = find<PShaderInstance>("n_fxInstance");
                 ASSERT_NE(shader, nullptr);
                 EXPECT_EQ(shader->findValue("gloss", 0)->data[0], 2.5f);
                 // Short vectors are filled up with their last component: the pair (0.5, 2)
                 // becomes (0.5, 2, 2, 2) and the tint (1, 2, 3) becomes (1, 2, 3, 3).
                 const float expected[3][4] = {{0.5f, 2, 2, 2}, {1, 2, 3, 3}, {1, 2, 3, 4}};
                 const char* vectors[] = {"pair", "tint", "full"};
                 for (int v = 0; v < 3; ++v) {
                     const PShaderParameterValue* value = shader->findValue(vectors[v], 0);
                     ASSERT_NE(value, nullptr) << vectors[v];
                     EXPECT_EQ(std::vector<float>(value->data, value->data + 4),
                               std::vector<float>(expected[v], expected[v] + 4))
                         << vectors[v];
                 }
                 // The sixteen numbers are the rows: row 0 is (1, 2, 3, 4), the translation (4, 8, 12).
                 const Vectormath::Aos::Matrix4 frame = shader->findValue("frame", 0)->getMatrix4();
                 // The elements are chosen so that a transposed matrix would fail: row 0 would
                 // then have 5 in its second place, and the Y of the translation would be 14.
                 EXPECT_EQ(frame.getRow(0)[1], 2.0f);
                 EXPECT_EQ(frame.getTranslation().getY(), 8.0f);
                 EXPECT_EQ(frame.getRow(3)[3], 16.0f);
                 // Every value parameter may be animated; the light parameter may not.
                 std::vector<std::string> targets;
                 std::vector<std::string> types;
                 for (const colladaAnimatedTarget& target : loader.getAnimatedTargets()) {
                     targets.push_back(target.targetName);
                     types.push_back(target.targetType != nullptr ? target.targetType->getName() : "");
                 }
                 // Targets are named by shader instance and parameter, in the order in which the
                 // group defines the parameters. Neither "missing" nor "sun" may appear.
                 EXPECT_EQ(targets, (std::vector<std::string>{"#n_fxInstance#gloss", "#n_fxInstance#pair",
                                                              "#n_fxInstance#tint", "#n_fxInstance#full",
                                                              "#n_fxInstance#frame"}));
                 // The plain float has a target type of its own, while the float4 takes the
                 // general parameter type.
                 EXPECT_EQ(types[0], "ShaderInstanceFloatParameter");
                 EXPECT_EQ(types[1], "ShaderInstanceParameter");
             });
}

TEST_F(BindingFixture, WrapAndFilterTextsGiveTheTextureStates)
{
    // Matching is exact, so lower-case "clamp" counts as unknown. Unknown texts, MIRROR, NONE and
    // a null text all end at 1, the same code as WRAP.
    const std::pair<const char*, uint32_t> wraps[] = {{"CLAMP", 2}, {"CLAMP_TO_EDGE", 2}, {"BORDER", 3},
                                                      {"WRAP", 1},  {"MIRROR", 1},        {"NONE", 1},
                                                      {"clamp", 1}};
    for (const auto& [text, code] : wraps) {
        EXPECT_EQ(colladaWrapCode(text), code) << text;
    }
    EXPECT_EQ(colladaWrapCode(nullptr), 1u);
    struct FilterCase
    {
        const char* filter;
        const char* mip;
        uint32_t code;
    };
    // For a plain filter the code is 0 for NEAREST or 1 for LINEAR, plus 2 for a NEAREST mip
    // filter or 4 for a LINEAR one: LINEAR with LINEAR gives 1 + 4 = 5. A filter text that already
    // names its mip mode wins over the mip argument, so LINEAR_MIPMAP_NEAREST with LINEAR stays 3.
    // An unknown text such as BILINEAR gives 0, and a null filter with a LINEAR mip gives 6.
    const FilterCase filters[] = {
        {"NEAREST", nullptr, 0},
        {"LINEAR", nullptr, 1},
        {"LINEAR", "LINEAR", 5},
        {"NEAREST", "LINEAR", 4},
        {"NEAREST", "NEAREST", 2},
        {"LINEAR", "NEAREST", 3},
        {"LINEAR", "NONE", 1},
        {"LINEAR_MIPMAP_NEAREST", "LINEAR", 3},
        {"LINEAR_MIPMAP_LINEAR", nullptr, 5},
        {"BILINEAR", nullptr, 0},
        {nullptr, "LINEAR", 6},
    };
    for (const FilterCase& f : filters) {
        // Null texts are replaced in the message because streaming a null character pointer is
        // undefined.
        EXPECT_EQ(colladaFilterCode(f.filter, f.mip), f.code)
            << (f.filter != nullptr ? f.filter : "none") << " " << (f.mip != nullptr ? f.mip : "none");
    }
}

// A setparam surface gives its texture the states of the setparam sampler reading it; the texture
// keeps only the magnification filters it knows.
TEST_F(BindingFixture, ASamplerSetparamSetsItsSurfaceTexture)
{
    // The sampler finds its surface through the source text, and the surface finds the image
    // through init_from. One wrap mode is written as a value attribute and the others as element
    // text, so both spellings are read.
    const std::string setparams =
        "<setparam ref='skin-surface'><surface type='2D'><init_from>pic</init_from>"
        "</surface></setparam><setparam ref='skin-sampler'><sampler2D><source>skin-surface"
        "</source><wrap_s>CLAMP</wrap_s><wrap_t value='BORDER'/><wrap_p>MIRROR</wrap_p>"
        "<minfilter>LINEAR_MIPMAP_NEAREST</minfilter><mipfilter>LINEAR</mipfilter>"
        "<magfilter>LINEAR_MIPMAP_LINEAR</magfilter></sampler2D></setparam>";
    PShaderGroup* group = nullptr;
    PTexture* texture = nullptr;
    // Held in a variable because instance() takes a single setup: the lambda below runs this one
    // first and then adds the texture.
    const Setup groupSetup = withGroup(group);
    instance(
        bindingDocument("A", binding("A"), setparams, "<profile_CG/>",
                        "<library_images><image id='pic'><init_from>pic.png</init_from></image>"
                        "</library_images>"),
        [&](PColladaLoaderExpat& context) {
            groupSetup(context);
            ASSERT_EQ(database->createObject("picture", texture), PE_RESULT_NO_ERROR);
            // Gives the magnification filter a known start. LINEAR_MIPMAP_LINEAR would be code 5,
            // which the texture does not take for magnification, so 0 must still be there at the
            // end.
            texture->setMagFilter(0);
            // instance() has no step of its own for images, so the image element gets its texture
            // by hand, before the instances are made and the setparams applied.
            context.findElement("pic")->setUserObject(static_cast<PObject*>(texture));
        },
        [&](PColladaLoaderExpat&, PColladaLoader1_4&) {
            EXPECT_EQ(texture->getWrapS(), 2u);
            EXPECT_EQ(texture->getWrapT(), 3u);
            EXPECT_EQ(texture->getWrapR(), 1u);
            // The minification text names its own mip mode, so the separate mipfilter LINEAR does
            // not turn 3 into 5.
            EXPECT_EQ(texture->getMinFilter(), 3u);
            EXPECT_EQ(texture->getMagFilter(), 0u);
        });
}

TEST_F(BindingFixture, BindsGiveLightParametersTheirSceneLights)
{
    struct Case
    {
        const char* what;
        std::string bind;
        std::string nodes;
        // The name of the node the parameter must end up with, or null when it must stay without a
        // light.
        const char* light;
        // Whether the report about several instances of one light is expected; the test checks its
        // absence in the other cases too.
        bool message;
    };
    const std::string lamps =
        "<library_lights><light id='key'><technique_common><point/></technique_common></light>"
        "<light id='fill'><technique_common><point/></technique_common></light>"
        "</library_lights>";
    // With two lights on one node, the part of the target after the slash has to pick the right
    // one; the text from the dot onwards plays no part in the choice.
    const std::string rig = "<node id='rig'><instance_light url='#key'/><instance_light url='#fill'/></node>";
    // A target may name a node with a light, a node alone or a light. When the named light is not
    // on the node, the result is still the one named after the node. When a light is placed twice,
    // the first placement in the document, a, is taken and the choice is reported.
    const Case cases[] = {
        {"a node's light by its identifier", "<bind semantic='SUN' target='rig/fill.color'/>", rig, "fill",
         false},
        {"a node without that light", "<bind semantic='SUN' target='lone/other.color'/>",
         "<node id='lone'><instance_light url='#key'/></node>", "lone", false},
        {"a light with one instance", "<bind semantic='SUN' target='key'/>",
         "<node id='a'><instance_light url='#key'/></node>", "a", false},
        {"a light with two instances", "<bind semantic='SUN' target='key'/>",
         "<node id='a'><instance_light url='#key'/></node><node id='b'><instance_light url='#key'/></node>",
         "a", true},
        {"the RUVV name",
         "<bind target='a'><extra><technique profile='RUVV'><param name='sun'/></technique>"
         "</extra></bind>",
         "<node id='a'><instance_light url='#key'/></node>", "a", false},
        {"a target naming nothing", "<bind semantic='SUN' target='nowhere'/>", "", nullptr, false},
    };
    // Links the semantic SUN of the bind elements to the parameter called sun. The RUVV case does
    // without it, since its bind names the parameter directly.
    const std::string effect = "<newparam sid='sun'><semantic>SUN</semantic></newparam><profile_CG/>";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        database = makeDatabase(c.what);
        PShaderGroup* group = nullptr;
        instance(bindingDocument("A", binding("A", c.bind), "", effect, lamps, c.nodes),
                 withGroup(group, {{"sun", kShaderParameterLightColor, kShaderParameterNoFormat}}),
                 [&](PColladaLoaderExpat&, PColladaLoader1_4&) {
                     PShaderInstance* shader = find<PShaderInstance>("n_fxInstance");
                     ASSERT_NE(shader, nullptr);
                     const PShaderParameterValue* value = shader->findValue("sun", 0);
                     // A parameter without a value and a value without a light are treated alike,
                     // so the last case accepts either.
                     const PNode* light = value != nullptr ? value->light : nullptr;
                     if (c.light == nullptr) {
                         EXPECT_EQ(light, nullptr);
                     } else {
                         ASSERT_NE(light, nullptr);
                         EXPECT_STREQ(light->getName(), c.light);
                     }
                 });
        EXPECT_EQ(
            printed.find("There were multiple light instances of key for setting shader parameter sun") !=
                std::string::npos,
            c.message)
            << printed;
    }
}

TEST_F(BindingFixture, AnEffectWithoutAGroupDrawsWithTheFallbackShader)
{
    // The null setup leaves the effect without a group. The triangles have normals, so shader 1
    // and network 1 are expected, the same choice as for a geometry without bindings.
    instance(
        bindingDocument("A", binding("A"), "", "<profile_CG/>", "", "", triangleGeometry("tri", "A", true)),
        nullptr, [&](PColladaLoaderExpat&, PColladaLoader1_4&) {
            const std::vector<PRenderInstance*> list = renderInstances(find<PRenderNode>("n"));
            ASSERT_EQ(list.size(), 1u);
            EXPECT_EQ(list[0]->getShaderGroup(), getBuiltInShaderGroup(1));
            EXPECT_STREQ(list[0]->getShaderInstance()->getName(), "sampleMaterial");
            EXPECT_EQ(networkOf(list[0]), getBuiltInModifierNetwork(1));
        });
}

// A geometry of two texture-coordinate sets; TEX0 bound to set 1 feeds the shader's ST input from
// the second set's stream.
TEST_F(BindingFixture, VertexInputBindingsChooseTheTextureCoordinateStream)
{
    // Both sets hold the same numbers, so the data cannot tell them apart and the test has to
    // identify the chosen stream by its index.
    const std::string uv = "<float_array id='uv-a' count='6'>0 0 1 0 0 1</float_array><technique_common>"
                           "<accessor source='#uv-a' count='3' stride='2'><param name='S' type='float'/>"
                           "<param name='T' type='float'/></accessor></technique_common>";
    // The argument is pasted into the second TEXCOORD input as its set attribute, or leaves that
    // input without one when empty.
    auto geometry = [&](const std::string& secondSet) {
        return "<geometry id='tri'><mesh><source id='p'><float_array id='p-a' count='9'>0 0 0 1 0 0 0 1 0"
               "</float_array><technique_common><accessor source='#p-a' count='3' stride='3'><param name='X' "
               "type='float'/><param name='Y' type='float'/><param name='Z' type='float'/></accessor>"
               "</technique_common></source><source id='uv0'>" +
               uv + "</source><source id='uv1'>" + uv +
               "</source><vertices id='v'><input semantic='POSITION' source='#p'/></vertices>"
               "<triangles material='A' count='1'><input semantic='VERTEX' source='#v' offset='0'/>"
               "<input semantic='TEXCOORD' source='#uv0' offset='0' set='0'/>"
               "<input semantic='TEXCOORD' source='#uv1' offset='0'" +
               secondSet + "/><p>0 1 2</p></triangles></mesh></geometry>";
    };
    struct Case
    {
        const char* what;
        std::string effect;
        std::string vertexInput;
        std::string secondSet;
        // Index of the stream that must feed the ST input: 1 is the first coordinate set and 2 the
        // second. As 1 is also the result when no binding applies, just the cases with 2 show a
        // binding at work.
        uint32_t stream;
    };
    // Names the shader input itself; the expected result shows that "IN.uv" reaches the input
    // called uv.
    const std::string ruvv = "<extra><technique profile='RUVV'><param name='IN.uv'/></technique></extra>";
    // Without a Cg profile the semantic TEX0 is enough to reach the ST input. With one, the input
    // must be named in the RUVV extra, and the same binding without that name has no effect. An
    // input_set of 1 also finds nothing when the second input carries no set attribute.
    const Case cases[] = {
        {"set 1", "<profile_COMMON/>",
         "<bind_vertex_input semantic='TEX0' input_semantic='TEXCOORD' input_set='1'/>", " set='1'", 2},
        {"an input without set", "<profile_COMMON/>",
         "<bind_vertex_input semantic='TEX0' input_semantic='TEXCOORD' input_set='1'/>", "", 1},
        {"no input_set is set 0", "<profile_COMMON/>",
         "<bind_vertex_input semantic='TEX0' input_semantic='TEXCOORD'/>", " set='1'", 1},
        {"another semantic", "<profile_COMMON/>",
         "<bind_vertex_input semantic='TEX1' input_semantic='TEXCOORD' input_set='1'/>", " set='1'", 1},
        {"the Cg rule by RUVV name", "<profile_CG/><profile_COMMON/>",
         "<bind_vertex_input semantic='TEX0' input_semantic='TEXCOORD' input_set='1'>" + ruvv +
             "</bind_vertex_input>",
         " set='1'", 2},
        {"the Cg rule without a name", "<profile_CG/><profile_COMMON/>",
         "<bind_vertex_input semantic='TEX0' input_semantic='TEXCOORD' input_set='1'/>", " set='1'", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        database = makeDatabase(c.what);
        PShaderGroup* group = nullptr;
        instance(
            bindingDocument("A", binding("A", c.vertexInput), "", c.effect, "", "", geometry(c.secondSet)),
            withGroup(group, {}, {{"position", "Vertex"}, {"uv", "ST"}}),
            [&](PColladaLoaderExpat&, PColladaLoader1_4&) {
                const std::vector<PRenderInstance*> list = renderInstances(find<PRenderNode>("n"));
                ASSERT_EQ(list.size(), 1u);
                auto* streams = static_cast<PRenderStreamInstance*>(list[0]);
                // Entry 1 belongs to uv, the second input of the group. Source index 0 is the
                // single data source of the instance, and the array entry must point to the very
                // stream that the map names.
                EXPECT_EQ(streams->getStreamMapEntry(1).sourceIndex, 0u);
                EXPECT_EQ(streams->getStreamMapEntry(1).streamIndex, c.stream);
                EXPECT_EQ(streams->getArrayEntry(1), streams->getSource(0)->getStream(c.stream));
            });
    }
}

// On a skin node the network follows the skinned streams and whether the shader reads tangents.
TEST_F(BindingFixture, SkinNodesDrawThroughTheSkinningNetworkTheirStreamsNeed)
{
    struct Case
    {
        const char* what;
        bool normals;
        bool tangents;
        // The shader reads normals, and tangents too.
        bool shaderNormal;
        bool shaderTangent;
        // Passed to getBuiltInModifierNetwork. Network 8 needs tangents both in the streams and in
        // the shader's inputs; with tangents in the streams alone the choice stays 6, and without
        // normals it is 7.
        uint32_t network;
    };
    const Case cases[] = {
        {"normals", true, false, true, false, 6},
        {"normals and tangents", true, true, true, true, 8},
        {"tangents the shader does not read", true, true, true, false, 6},
        {"no normals", false, false, false, false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        database = makeDatabase(c.what);
        PShaderGroup* group = nullptr;
        std::vector<StreamInputSpec> shaderInputs = {{"position", "Vertex"}};
        if (c.shaderNormal) {
            shaderInputs.push_back({"normal", "Normal"});
        }
        if (c.shaderTangent) {
            shaderInputs.push_back({"tangent", "Tangent"});
        }
        instance(bindingDocument("A", binding("A")), withGroup(group, {}, shaderInputs),
                 [&](PColladaLoaderExpat& context, PColladaLoader1_4& loader) {
                     // The skinned source the skinning would have left on the primitive.
                     std::vector<std::pair<uint32_t, PRenderType*>> streams = {
                         {kDataTypeFloat3, &PRenderType::skinnableVertex}};
                     if (c.normals) {
                         streams.emplace_back(kDataTypeFloat3, &PRenderType::skinnableNormal);
                     }
                     if (c.tangents) {
                         streams.emplace_back(kDataTypeFloat3, &PRenderType::skinnableTangent);
                     }
                     streams.emplace_back(kDataTypeFloat4, &PRenderType::skinWeights);
                     streams.emplace_back(kDataTypeUchar4, &PRenderType::skinIndices);
                     PRenderDataSource* skinned = nullptr;
                     ASSERT_EQ(database->createObject("skinned", skinned), PE_RESULT_NO_ERROR);
                     ASSERT_EQ(skinned->setStreamCount(static_cast<uint32_t>(streams.size()), false),
                               PE_RESULT_NO_ERROR);
                     for (uint32_t i = 0; i < streams.size(); ++i) {
                         // Three elements match the one triangle of "tri". The contents are not
                         // filled in, as the checks look at the kind of the streams and not at
                         // their values.
                         ASSERT_EQ(skinned->getStream(i)->getDataBlock()->initSingleStream(
                                       3, getRenderDataType(streams[i].first), streams[i].second),
                                   PE_RESULT_NO_ERROR);
                     }
                     auto* mesh = daeCast<domGeometry>(context.findElement("tri"))->mesh;
                     // Has to be set before the bindings are processed: the skin instancer draws
                     // from this source and not from the one conversion left on the triangles, as
                     // the last check confirms.
                     mesh->triangles.get(0)->skinnedDataSource = skinned;
                     PSkinNode* skin = nullptr;
                     ASSERT_EQ(database->createObject("skin", skin), PE_RESULT_NO_ERROR);
                     auto* placed = daeCast<domNode>(context.findElement("n"))->instanceGeometry.get(0);
                     // instance() has already drawn the geometry on the ordinary node n. The same
                     // bindings are processed once more, this time for the skin node and with the
                     // skin instancer, so the instances examined below are those on the skin node.
                     ASSERT_EQ(
                         PColladaLoader1_4::processMaterialBindings<PSegmentSkinInstancer>(
                             placed->bindMaterial->techniqueCommon->instanceMaterial, skin, *mesh, loader),
                         PE_RESULT_NO_ERROR);
                     const std::vector<PRenderInstance*> list = renderInstances(skin);
                     ASSERT_EQ(list.size(), 1u);
                     EXPECT_EQ(networkOf(list[0]), getBuiltInModifierNetwork(c.network));
                     // The first part of the name comes from the node that receives the instances,
                     // so it is skin and not n, although the bindings belong to n.
                     EXPECT_STREQ(list[0]->getShaderInstance()->getName(), "skin_fxInstance");
                     EXPECT_EQ(static_cast<PRenderStreamInstance*>(list[0])->getSource(0), skinned);
                 });
    }
}

} // namespace
} // namespace ColladaTest
