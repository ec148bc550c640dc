/*
 * Parses short fragments of parameter, effect, instance, light, material and image markup and
 * checks the typed fields that the loader fills from them. Most tests are tables of ElementCase,
 * which runCases parses one by one, giving the first element of the body to the case's check. The
 * warnings printed in each parse are filtered by addingLines and compared as well, so a case
 * states both the resulting tree and the complaints about doubled children. Across the cases a
 * field for a single child ends up pointing to the last one, a list gathers each occurrence, and
 * the child chain keeps the elements in document order.
 */
#include "ColladaTestSupport.h"

#include "collada/dom/domBindings.h"
#include "collada/dom/domDocument.h"
#include "collada/dom/domEffects.h"
#include "collada/dom/domGeometry.h"
#include "collada/dom/domIdentityElements.h"
#include "collada/dom/domInstances.h"
#include "collada/dom/domParams.h"
#include "collada/dom/domShaderElements.h"
#include "collada/import14/PColladaLoaderExpat.h"

#include <functional>
#include <string>
#include <vector>

namespace ColladaTest {
namespace {

using namespace Ruviv;

struct ElementCase
{
    // Names the case in the trace of a failing check.
    const char* what;
    std::string body;
    // The "ColladaExpatLoader: Adding ..." lines the parse prints, or empty.
    const char* printed;
    // Sees the first element of the body.
    std::function<void(daeElement*)> check;
};

// The lines of the warning of a single filled twice; the unresolved links of the fragments are
// not the question here.
std::string addingLines(const std::string& printed)
{
    std::string kept;
    size_t start = 0;
    while (start < printed.size()) {
        const size_t end = printed.find('\n', start);
        // A last line without a line break ends at the end of the text, which also ends the loop.
        const size_t next = end == std::string::npos ? printed.size() : end + 1;
        // The prefix is 27 characters long, and the count must change along with the text.
        if (printed.compare(start, 27, "ColladaExpatLoader: Adding ") == 0) {
            // The line break is kept, so an expected text in the tables must end with one too.
            kept += printed.substr(start, next - start);
        }
        start = next;
    }
    return kept;
}

void runCases(const std::vector<ElementCase>& cases)
{
    for (const ElementCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Parsed parsed = parseDocument(colladaDocument(c.body), [&](PColladaLoaderExpat& context) {
            // The check gets the first element of the body; siblings after it can be reached
            // through the loader alone. A fatal assertion in the check ends that check, and the
            // comparisons below still run.
            c.check(context.getRoot()->getFirstChild());
        });
        EXPECT_EQ(parsed.result, PE_RESULT_NO_ERROR);
        // An empty expected text means that the parse must not print any such warning.
        EXPECT_EQ(addingLines(parsed.printed), c.printed);
    }
}

// Copies the values so that a whole list can be compared at once. The pointer carries no length,
// so n must not exceed the number of places the element has.
template <typename V> std::vector<V> valuesOf(const V* values, int n)
{
    return std::vector<V>(values, values + n);
}

// Value elements read their kind's tokens into N places: missing ones stay 0, extra ones are
// dropped, and only a first letter t or T reads as true.
TEST_F(ColladaFixture, ParameterValuesReadTheirKinds)
{
    const std::vector<ElementCase> cases = {
        {"float4 short of a value", "<float4>1 2 3</float4>", "",
         [](daeElement* e) {
             auto* v = daeCast<domFloat4>(e);
             ASSERT_NE(v, nullptr);
             // Three tokens for four places leave the last at 0.
             EXPECT_EQ(valuesOf(v->getValues(), 4), (std::vector<float>{1, 2, 3, 0}));
         }},
        {"float2 with a value too many", "<float2>1 2 3</float2>", "",
         [](daeElement* e) {
             auto* v = daeCast<domFloat2>(e);
             ASSERT_NE(v, nullptr);
             // The third token has no place and is dropped, without a warning of the filtered
             // kind.
             EXPECT_EQ(valuesOf(v->getValues(), 2), (std::vector<float>{1, 2}));
         }},
        {"bool2 of words", "<bool2>true FALSE</bool2>", "",
         [](daeElement* e) {
             auto* v = daeCast<domBool2>(e);
             ASSERT_NE(v, nullptr);
             EXPECT_EQ(valuesOf(v->getValues(), 2), (std::vector<bool>{true, false}));
         }},
        {"bool2 of digits", "<bool2>1 0</bool2>", "",
         [](daeElement* e) {
             auto* v = daeCast<domBool2>(e);
             ASSERT_NE(v, nullptr);
             // Digits are not a way to write truth values here: the first letter of "1" is not a
             // t, so it reads as false.
             EXPECT_EQ(valuesOf(v->getValues(), 2), (std::vector<bool>{false, false}));
         }},
        {"int", "<int>-7</int>", "",
         [](daeElement* e) {
             auto* v = daeCast<domInt>(e);
             ASSERT_NE(v, nullptr);
             EXPECT_EQ(v->getValues()[0], -7);
         }},
        {"int3x2 split across pieces", "<int3x2>1 2<![CDATA[3 4]]> 5 6</int3x2>", "",
         [](daeElement* e) {
             auto* v = daeCast<domInt3x2>(e);
             ASSERT_NE(v, nullptr);
             // The end of a piece does not end a token. The 2 before the CDATA section joins the 3
             // inside it to make 23, and the blank after the section ends the 4. That leaves five
             // values, so the sixth place stays 0.
             EXPECT_EQ(valuesOf(v->getValues(), 6), (std::vector<int32_t>{1, 23, 4, 5, 6, 0}));
         }},
        {"float4x4 in document order", "<float4x4>0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15</float4x4>", "",
         [](daeElement* e) {
             auto* v = daeCast<domFloat4x4>(e);
             ASSERT_NE(v, nullptr);
             // Place i holds the i-th number of the text, so the matrix is neither transposed nor
             // reordered.
             for (int i = 0; i < 16; ++i) {
                 EXPECT_EQ(v->getValues()[i], static_cast<float>(i));
             }
         }},
    };
    runCases(cases);
}

// Every value shape is made under its name with its type number and type name.
TEST_F(ColladaFixture, ParameterValueShapesHaveTheirSizes)
{
    const struct
    {
        const char* suffix;
        // Added to the first number of the kind. The scalar and the vectors take 0 to 3, and a
        // matrix of R by C takes 4 + (R - 1) * 4 + (C - 1): 3x2 gives 4 + 8 + 1 = 13.
        uint32_t offset;
    } shapes[] = {{"", 0},     {"2", 1},    {"3", 2},    {"4", 3},    {"1x1", 4},  {"1x2", 5},  {"1x3", 6},
                  {"1x4", 7},  {"2x1", 8},  {"2x2", 9},  {"2x3", 10}, {"2x4", 11}, {"3x1", 12}, {"3x2", 13},
                  {"3x3", 14}, {"3x4", 15}, {"4x1", 16}, {"4x2", 17}, {"4x3", 18}, {"4x4", 19}};
    const struct
    {
        const char* kind;
        // The kinds lie 20 apart, exactly the number of shapes, so their ranges meet without
        // overlapping: bool ends at 180 and int starts at 181. For example, bool3x2 is 161 + 13 =
        // 174.
        uint32_t firstType;
    } kinds[] = {{"bool", 161}, {"int", 181}, {"float", 201}};
    for (const auto& kind : kinds) {
        for (const auto& shape : shapes) {
            const std::string name = std::string(kind.kind) + shape.suffix;
            SCOPED_TRACE(name);
            const std::string body = "<newparam><" + name + "/></newparam>";
            parseDocument(colladaDocument(body), [&](PColladaLoaderExpat& context) {
                // The value element sits inside a newparam, so it is the first child of the body's
                // first element.
                daeElement* param = context.getRoot()->getFirstChild();
                daeElement* value = param->getFirstChild();
                ASSERT_NE(value, nullptr);
                EXPECT_EQ(value->getTypeId(), kind.firstType + shape.offset);
                std::string typeName = name;
                // The type name is the element name with its first letter in upper case, such as
                // Float4x4 for float4x4. The subtraction works because the kinds all start with a
                // lower-case letter.
                typeName[0] = static_cast<char>(typeName[0] - 'a' + 'A');
                EXPECT_STREQ(value->getTypeName(), typeName.c_str());
                // The value elements derive from the same parameter base, which is why a later
                // test can look for a sampler inside a float3.
                EXPECT_NE(dynamic_cast<daeElementParam*>(value), nullptr);
            });
        }
    }
}

// Parameters keep one reference per value type, samplers and the further children; passes and
// shaders keep theirs; other children stay in the child chain.
TEST_F(ColladaFixture, ParametersPassesAndShadersKeepTheirChildren)
{
    const std::vector<ElementCase> cases = {
        {"newparam with values of two types and a second semantic",
         "<newparam sid=\"p\"><semantic>A</semantic><float>1</float><float4>1 2 3 "
         "4</float4><semantic>B</semantic>"
         "<modifier/><annotate/><annotate/><user_type/><array/><connect_param/><surface/><sampler2D/><string/"
         ">"
         "</newparam>",
         "ColladaExpatLoader: Adding Semantic to object which already has one\n",
         [](daeElement* e) {
             auto* p = daeCast<domNewParam>(e);
             ASSERT_NE(p, nullptr);
             // The second semantic, child 3, takes over the field, and the warning above reports
             // it.
             EXPECT_EQ(static_cast<daeElement*>(p->semantic), e->getChild(3));
             EXPECT_NE(p->valueFloat, nullptr);
             ASSERT_NE(p->valueFloat4, nullptr);
             EXPECT_EQ(p->valueFloat4->getValues()[3], 4.0f);
             EXPECT_NE(p->modifier, nullptr);
             EXPECT_EQ(p->annotate.getCount(), 2u);
             EXPECT_EQ(p->userType.getCount(), 1u);
             EXPECT_NE(p->array, nullptr);
             EXPECT_NE(p->connectParam, nullptr);
             EXPECT_NE(p->surface, nullptr);
             EXPECT_NE(p->sampler2D, nullptr);
             // Each sampler kind has a field of its own, so a sampler2D leaves this one null.
             EXPECT_EQ(p->sampler1D, nullptr);
             // The 13 children include both semantics: the one pushed out of the field stays in
             // the child chain.
             EXPECT_EQ(e->getChildCount(), 13u);
         }},
        {"newparam with two values of one type", "<newparam><float4>1</float4><float4>2</float4></newparam>",
         "ColladaExpatLoader: Adding Float4 to object which already has one\n",
         [](daeElement* e) {
             auto* p = daeCast<domNewParam>(e);
             ASSERT_NE(p, nullptr);
             // The later value wins, as it does for the semantic.
             EXPECT_EQ(p->valueFloat4->getValues()[0], 2.0f);
         }},
        {"setparam with ref but no program", "<setparam ref=\"light0\"><float3/></setparam>", "",
         [](daeElement* e) {
             auto* p = daeCast<domSetParam>(e);
             ASSERT_NE(p, nullptr);
             EXPECT_STREQ(p->ref.get(), "light0");
             // A missing attribute has a null text and is marked as not present. The flag is what
             // tells it from an empty attribute, whose text is null as well in the image case
             // further down.
             EXPECT_EQ(p->program.text, nullptr);
             EXPECT_FALSE(p->program.present);
             EXPECT_NE(p->valueFloat3, nullptr);
         }},
        {"a value element is a parameter too", "<float3><sampler2D/></float3>", "",
         [](daeElement* e) {
             auto* v = daeCast<domFloat3>(e);
             ASSERT_NE(v, nullptr);
             // The sampler lands in the field inherited from the parameter base, although the
             // parent is itself a value.
             EXPECT_NE(v->sampler2D, nullptr);
         }},
        {"pass with targets, two shaders and a render state",
         "<pass><annotate/><color_target/><depth_target/><stencil_target/><color_clear/><depth_clear/>"
         "<stencil_clear/><draw/><shader stage=\"VERTEX\"/><blend_func/><shader stage=\"FRAGMENT\"/></pass>",
         "",
         [](daeElement* e) {
             auto* pass = daeCast<domPass>(e);
             ASSERT_NE(pass, nullptr);
             // The fragment has one child of each of these kinds, so each list must hold exactly
             // one. A child filed under the wrong kind would show up as a 0 or a 2.
             for (const uint32_t count :
                  {pass->annotate.getCount(), pass->colorTarget.getCount(), pass->depthTarget.getCount(),
                   pass->stencilTarget.getCount(), pass->colorClear.getCount(), pass->depthClear.getCount(),
                   pass->stencilClear.getCount(), pass->draw.getCount()}) {
                 EXPECT_EQ(count, 1u);
             }
             ASSERT_EQ(pass->shader.getCount(), 2u);
             // The list keeps document order even though another element stands between the two
             // shaders.
             EXPECT_STREQ(pass->shader.get(0)->stage.get(), "VERTEX");
             EXPECT_STREQ(pass->shader.get(1)->stage.get(), "FRAGMENT");
             // The render state is found through the child chain. Child 9 is the blend_func, after
             // the annotate, six targets and clears, the draw and the first shader.
             EXPECT_EQ(e->getChild(9)->getTypeId(), daeTypeBlendFunc);
         }},
        {"shader with two names",
         "<shader><annotate/><compiler_target>arbvp1</compiler_target><name>a</name><compiler_options/>"
         "<bind/><bind/><name>b</name></shader>",
         "ColladaExpatLoader: Adding Name to object which already has one\n",
         [](daeElement* e) {
             auto* shader = daeCast<domShader>(e);
             ASSERT_NE(shader, nullptr);
             // The fragment gives no stage, which must be told apart from a stage that is given
             // but empty.
             EXPECT_FALSE(shader->stage.present);
             EXPECT_EQ(shader->annotate.getCount(), 1u);
             ASSERT_NE(shader->compilerTarget, nullptr);
             EXPECT_STREQ(shader->compilerTarget->getContent(), "arbvp1");
             // Of the two names, children 2 and 6, the later one holds the field.
             EXPECT_EQ(static_cast<daeElement*>(shader->name), e->getChild(6));
             EXPECT_NE(shader->compilerOptions, nullptr);
             EXPECT_EQ(shader->bind.getCount(), 2u);
         }},
    };
    runCases(cases);
}

// Instances, bindings, lights, materials, images and extras keep their attributes and children.
TEST_F(ColladaFixture, InstanceLightAndMaterialElementsKeepTheirChildren)
{
    const std::vector<ElementCase> cases = {
        {"instance_controller with skeletons and two bindings",
         "<instance_controller url=\"#c\"><skeleton>#a</skeleton><skeleton>#b</skeleton>"
         "<bind_material/><bind_material/><extra/></instance_controller>",
         "ColladaExpatLoader: Adding BindMaterial to object which already has one\n",
         [](daeElement* e) {
             auto* i = daeCast<domControllerInstance>(e);
             ASSERT_NE(i, nullptr);
             // The flag tells whether the attribute occurred, since the text alone reads as an
             // empty string when it did not.
             EXPECT_TRUE(i->hasUrl);
             EXPECT_STREQ(i->url.getText(), "#c");
             ASSERT_EQ(i->skeleton.getCount(), 2u);
             // Both skeletons are kept in order, each with its text as a link, # included.
             EXPECT_STREQ(i->skeleton.get(1)->getLink().getText(), "#b");
             // Children 0 and 1 are the skeletons, so the second bind_material is child 3, and it
             // replaces the first.
             EXPECT_EQ(static_cast<daeElement*>(i->bindMaterial), e->getChild(3));
             EXPECT_EQ(i->extra.getCount(), 1u);
         }},
        {"instance_material without url",
         "<instance_material symbol=\"s\" target=\"#m\"><bind/><bind_vertex_input semantic=\"UV\" "
         "input_semantic=\"TEXCOORD\" input_set=\"2\"/><extra/></instance_material>",
         "",
         [](daeElement* e) {
             auto* i = daeCast<domMaterialInstance>(e);
             ASSERT_NE(i, nullptr);
             EXPECT_STREQ(i->symbol.get(), "s");
             EXPECT_TRUE(i->hasTarget);
             EXPECT_STREQ(i->target.getText(), "#m");
             EXPECT_FALSE(i->hasUrl);
             // An absent url gives an empty text and not null, unlike the text of an absent plain
             // attribute.
             EXPECT_STREQ(i->url.getText(), "");
             EXPECT_EQ(i->bind.getCount(), 1u);
             ASSERT_EQ(i->bindVertexInput.getCount(), 1u);
             const domBindVertexInput* input = i->bindVertexInput.get(0);
             EXPECT_STREQ(input->semantic.get(), "UV");
             EXPECT_STREQ(input->inputSemantic.get(), "TEXCOORD");
             EXPECT_EQ(input->inputSet.value, 2);
             EXPECT_EQ(i->extra.getCount(), 1u);
             // The target link is entered before the url link, and only links that occurred are.
             EXPECT_EQ(e->getFirstLink(), &i->target);
             // The chain ends after the target because this element has no url.
             EXPECT_EQ(e->getFirstLink()->elementNext, nullptr);
         }},
        {"instance_effect with setparams and a technique hint",
         "<instance_effect url=\"#fx\"><technique_hint platform=\"PC\" ref=\"t\" profile=\"CG\"/>"
         "<setparam ref=\"a\"/><extra/></instance_effect>",
         "",
         [](daeElement* e) {
             auto* i = daeCast<domEffectInstance>(e);
             ASSERT_NE(i, nullptr);
             EXPECT_EQ(i->setparam.getCount(), 1u);
             EXPECT_EQ(i->extra.getCount(), 1u);
             // The hint is looked up in the child chain, as its place in front of the setparam
             // makes it child 0.
             auto* hint = daeCast<domTechniqueHint>(e->getChild(0));
             ASSERT_NE(hint, nullptr);
             EXPECT_STREQ(hint->platform.get(), "PC");
             EXPECT_STREQ(hint->ref.get(), "t");
             EXPECT_STREQ(hint->profile.get(), "CG");
         }},
        {"plain instances",
         "<node><instance_light url=\"#l\"><extra/></instance_light><instance_camera url=\"#c\"/>"
         "<instance_node url=\"#n\"/></node>",
         "",
         [](daeElement* e) {
             // The three instances are children of a node here, so they are reached by position
             // and told apart by cast.
             auto* light = daeCast<domLightInstance>(e->getChild(0));
             ASSERT_NE(light, nullptr);
             EXPECT_EQ(light->extra.getCount(), 1u);
             EXPECT_STREQ(light->url.getText(), "#l");
             EXPECT_NE(daeCast<domCameraInstance>(e->getChild(1)), nullptr);
             EXPECT_NE(daeCast<domNodeInstance>(e->getChild(2)), nullptr);
         }},
        {"bind_material",
         "<bind_material><param/><technique_common/><technique/><technique/></bind_material>", "",
         [](daeElement* e) {
             auto* b = daeCast<domBindMaterial>(e);
             ASSERT_NE(b, nullptr);
             EXPECT_EQ(b->param.getCount(), 1u);
             // technique_common goes to a single field, while the technique elements beside it are
             // gathered in a list.
             EXPECT_NE(b->techniqueCommon, nullptr);
             EXPECT_EQ(b->technique.getCount(), 2u);
         }},
        {"light with two technique_commons and a technique",
         "<light><asset/><technique_common/><technique/><technique_common/><extra/></light>",
         "ColladaExpatLoader: Adding CommonTechnique to object which already has one\n",
         [](daeElement* e) {
             auto* light = daeCast<domLight>(e);
             ASSERT_NE(light, nullptr);
             EXPECT_NE(light->asset, nullptr);
             // The common techniques are children 1 and 3, with a plain technique between them
             // that does not disturb the field. The later one is kept.
             EXPECT_EQ(static_cast<daeElement*>(light->techniqueCommon), e->getChild(3));
             EXPECT_EQ(light->extra.getCount(), 1u);
             // The fragment has no node, and this list stays empty.
             EXPECT_TRUE(light->lightNodes.empty());
         }},
        {"light kinds keep all six values",
         "<spot><color>1 1 1</color><constant_attenuation>1</constant_attenuation>"
         "<linear_attenuation>2</linear_attenuation><quadratic_attenuation>3</quadratic_attenuation>"
         "<falloff_angle>45</falloff_angle><falloff_exponent>0.5 8</falloff_exponent></spot>",
         "",
         [](daeElement* e) {
             auto* spot = daeCast<domSpot>(e);
             ASSERT_NE(spot, nullptr);
             ASSERT_NE(spot->color, nullptr);
             EXPECT_EQ(spot->constantAttenuation->getValues()[0], 1.0f);
             EXPECT_EQ(spot->linearAttenuation->getValues()[0], 2.0f);
             EXPECT_EQ(spot->quadraticAttenuation->getValues()[0], 3.0f);
             EXPECT_EQ(spot->falloffAngle->getValues()[0], 45.0f);
             // The text holds two tokens, and the first of them lands in place 0.
             EXPECT_EQ(spot->falloffExponent->getValues()[0], 0.5f);
         }},
        {"directional with an attenuation", "<directional><constant_attenuation/></directional>", "",
         [](daeElement* e) {
             auto* light = daeCast<domDirectional>(e);
             ASSERT_NE(light, nullptr);
             // A directional light takes an attenuation as well, without complaint; the colour it
             // was not given stays null.
             EXPECT_NE(light->constantAttenuation, nullptr);
             EXPECT_EQ(light->color, nullptr);
         }},
        {"material", "<material><asset/><instance_effect url=\"#e\"/><extra/></material>", "",
         [](daeElement* e) {
             auto* m = daeCast<domMaterial>(e);
             ASSERT_NE(m, nullptr);
             EXPECT_NE(m->asset, nullptr);
             ASSERT_NE(m->instanceEffect, nullptr);
             EXPECT_STREQ(m->instanceEffect->url.getText(), "#e");
             EXPECT_EQ(m->extra.getCount(), 1u);
         }},
        {"image with an empty format and a height that is not a number",
         "<image format=\"\" height=\"tall\" width=\"64\"><init_from>a.tga</init_from><extra/></image>", "",
         [](daeElement* e) {
             auto* image = daeCast<domImage>(e);
             ASSERT_NE(image, nullptr);
             EXPECT_TRUE(image->format.present);
             // An empty attribute counts as present but keeps no text, so code that reads the text
             // must be ready for null.
             EXPECT_EQ(image->format.text, nullptr);
             EXPECT_TRUE(image->height.present);
             // Text that is not a number reads as 0 while the attribute still counts as present,
             // so a 0 does not show that the height was left out. The depth, which was left out,
             // is marked as not present.
             EXPECT_EQ(image->height.value, 0);
             EXPECT_EQ(image->width.value, 64);
             EXPECT_FALSE(image->depth.present);
             ASSERT_NE(image->initFrom, nullptr);
             // The file name is held as a link text, just like an identifier would be.
             EXPECT_STREQ(image->initFrom->getLink().getText(), "a.tga");
             EXPECT_EQ(image->extra.getCount(), 1u);
         }},
        {"extra", "<extra><asset/><technique profile=\"MAX\"><bump/></technique></extra>", "",
         [](daeElement* e) {
             auto* extra = daeCast<domExtra>(e);
             ASSERT_NE(extra, nullptr);
             EXPECT_NE(extra->asset, nullptr);
             ASSERT_EQ(extra->technique.getCount(), 1u);
             // The bump element is kept among the children of the technique.
             EXPECT_EQ(extra->technique.get(0)->getChildCount(), 1u);
         }},
    };
    runCases(cases);
}

// A skeleton's text arriving in pieces is joined, its link entered once and resolved by identifier;
// an empty skeleton still lists a link with no text.
TEST_F(ColladaFixture, SkeletonLinksJoinTheirPieces)
{
    const Parsed parsed = parseDocument(
        colladaDocument("<node id=\"root\"/><instance_controller><skeleton>#ro<![CDATA[ot]]></skeleton>"
                        "<skeleton/></instance_controller>"),
        [](PColladaLoaderExpat& context) {
            // The node with the id root is child 0, so the instance is child 1.
            auto* instance = daeCast<domControllerInstance>(context.getRoot()->getChild(1));
            ASSERT_NE(instance, nullptr);
            ASSERT_EQ(instance->skeleton.getCount(), 2u);
            const domSkeleton* skeleton = instance->skeleton.get(0);
            // The text arrives as "#ro" and "ot", and the two are joined before the link is looked
            // up. Resolving either piece alone would miss the node.
            EXPECT_STREQ(skeleton->getLink().getText(), "#root");
            EXPECT_EQ(skeleton->getFirstLink(), &skeleton->getLink());
            // A second piece of text must not enter the link again: a repeated entry would show
            // here as a next link.
            EXPECT_EQ(skeleton->getFirstLink()->elementNext, nullptr);
            EXPECT_EQ(skeleton->getLink().getTarget(), context.getRoot()->getChild(0));
            const domSkeleton* empty = instance->skeleton.get(1);
            EXPECT_EQ(empty->getFirstLink(), &empty->getLink());
            // The empty skeleton reads as an empty string rather than null, and with nothing to
            // look up it has no target.
            EXPECT_STREQ(empty->getLink().getText(), "");
            EXPECT_EQ(empty->getLink().getTarget(), nullptr);
        });
    EXPECT_EQ(parsed.result, PE_RESULT_NO_ERROR);
}

} // namespace
} // namespace ColladaTest
