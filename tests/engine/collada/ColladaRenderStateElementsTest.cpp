/*
 * Checks which objects the loader makes of render state and shader elements, and what those
 * objects keep of the XML. Most tests are tables of a piece of XML, the notices expected in the
 * printed output, and a function that inspects the element. runCases wraps the XML in a document,
 * parses it and calls that function from inside the parse, where the loader's context and its tree
 * can be reached. Afterwards it compares the result code and the notices. The index and type
 * number loops call parseDocument directly, since they look at the element alone.
 */
#include "ColladaTestSupport.h"

#include "collada/dom/domAny.h"
#include "collada/dom/domIdentityElements.h"
#include "collada/dom/domRenderStates.h"
#include "collada/dom/domShaderElements.h"
#include "collada/import14/PColladaLoaderExpat.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace ColladaTest {
namespace {

using namespace Ruviv;

struct StateCase
{
    const char* what;
    std::string body;
    // The "ColladaExpatLoader: Adding ..." lines the parse prints, or empty.
    const char* adding;
    // Receives the first child of the root made from body, during the parse. The pointer should
    // not be kept after the call, since the tree belongs to the loader's context.
    std::function<void(daeElement*)> check;
};

// Picks the lines that begin with the notice's prefix, newline included, and drops other output,
// so that further messages from the loader do not disturb the comparison. A last line without a
// newline is handled too: next becomes the size of the text, which ends the loop.
std::string addingLines(const std::string& printed)
{
    std::string kept;
    size_t start = 0;
    while (start < printed.size()) {
        const size_t end = printed.find('\n', start);
        const size_t next = end == std::string::npos ? printed.size() : end + 1;
        // 27 is the length of the prefix, so the two must be changed together. Near the end of the
        // text compare looks at the characters that are left, which then do not match.
        if (printed.compare(start, 27, "ColladaExpatLoader: Adding ") == 0) {
            kept += printed.substr(start, next - start);
        }
        start = next;
    }
    return kept;
}

void runCases(const std::vector<StateCase>& cases)
{
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A failed ASSERT in this lambda or in a case's check leaves that function alone, so the
        // comparisons below and the later cases still run.
        const Parsed parsed = parseDocument(colladaDocument(c.body), [&](PColladaLoaderExpat& context) {
            daeElement* first = context.getRoot()->getFirstChild();
            ASSERT_NE(first, nullptr);
            c.check(first);
        });
        // This holds for every row: a repeated component or an element without a class of its own
        // must not make the parse fail.
        EXPECT_EQ(parsed.result, PE_RESULT_NO_ERROR);
        EXPECT_EQ(addingLines(parsed.printed), c.adding);
    }
}

// Gives the raw pointer, so that a test can tell an absent attribute, whose text is null, from one
// that was read.
const char* textOf(const daeStringAttribute& attribute)
{
    return attribute.text;
}

// Leaf states keep their three attributes as read, without checking them.
TEST_F(ColladaFixture, RenderStatesKeepTheirAttributeTexts)
{
    struct IndexCase
    {
        const char* text;
        int32_t index;
    };
    const std::vector<StateCase> cases = {
        {"a boolean by value", "<depth_test_enable value=\"true\"/>", "",
         [](daeElement* e) {
             auto* state = daeCast<domDepthTestEnable>(e);
             ASSERT_NE(state, nullptr);
             EXPECT_STREQ(textOf(state->value), "true");
             EXPECT_TRUE(state->value.present);
             EXPECT_EQ(textOf(state->param), nullptr);
             EXPECT_FALSE(state->param.present);
             // A missing index reads as 0, the same value that index="0" would give; the present
             // flag is what tells them apart.
             EXPECT_EQ(state->index.value, 0);
             EXPECT_FALSE(state->index.present);
         }},
        {"a state given by a parameter", "<blend_enable param=\"blending\"/>", "",
         [](daeElement* e) {
             auto* state = daeCast<domBlendEnable>(e);
             ASSERT_NE(state, nullptr);
             EXPECT_STREQ(textOf(state->param), "blending");
             EXPECT_EQ(textOf(state->value), nullptr);
             EXPECT_FALSE(state->value.present);
         }},
        {"sample_alpha_to_coverage_enable", "<sample_alpha_to_coverage_enable value=\"TRUE\"/>", "",
         [](daeElement* e) {
             // The tag and the class have different names here: the element
             // sample_alpha_to_coverage_enable is held by the AlphaToDitherEnable class, and the
             // type name follows the class.
             auto* state = daeCast<domAlphaToDitherEnable>(e);
             ASSERT_NE(state, nullptr);
             EXPECT_STREQ(state->getTypeName(), "AlphaToDitherEnable");
             EXPECT_EQ(state->getTypeId(), 275u);
             EXPECT_STREQ(textOf(state->value), "TRUE");
         }},
        {"sample_coverage_enable is not read", "<sample_coverage_enable value=\"TRUE\"/>", "",
         [](daeElement* e) { EXPECT_NE(daeCast<domAny>(e), nullptr); }},
        {"dither_enable is not read", "<dither_enable value=\"TRUE\"/>", "",
         [](daeElement* e) { EXPECT_NE(daeCast<domAny>(e), nullptr); }},
        {"text inside draw is dropped", "<draw sid=\"d\">SCENE_GEOMETRY</draw>", "",
         [](daeElement* e) {
             // The sid survives, but the text leaves neither an error nor a child element behind.
             auto* draw = daeCast<domDraw>(e);
             ASSERT_NE(draw, nullptr);
             EXPECT_STREQ(draw->getSid(), "d");
             EXPECT_EQ(draw->getChildCount(), 0u);
         }},
    };
    runCases(cases);

    // The number at the start of the text is taken and the rest ignored, so "2x" gives 2 and
    // leading blanks are skipped. Text without a number gives 0 but still counts as present, so
    // the flag does not say that the text was a valid number.
    const IndexCase indexes[] = {{"3", 3}, {"2x", 2}, {"x", 0}, {"-1", -1}, {" 7", 7}};
    for (const IndexCase& c : indexes) {
        SCOPED_TRACE(testing::Message() << "index '" << c.text << "'");
        const std::string body = std::string("<light_enable index=\"") + c.text + "\" value=\"1\"/>";
        parseDocument(colladaDocument(body), [&](PColladaLoaderExpat& context) {
            auto* state = daeCast<domLightEnable>(context.getRoot()->getFirstChild());
            ASSERT_NE(state, nullptr);
            EXPECT_EQ(state->index.value, c.index);
            EXPECT_TRUE(state->index.present);
        });
    }
}

// Composite states keep each component they know in its member, the last of a type winning.
TEST_F(ColladaFixture, CompositeRenderStatesKeepTheirComponents)
{
    const std::vector<StateCase> cases = {
        {"blend_func with two dest",
         "<blend_func><src value=\"SRC_ALPHA\"/><dest value=\"ONE\"/><dest value=\"ZERO\"/></blend_func>",
         "ColladaExpatLoader: Adding Dest to object which already has one\n",
         [](daeElement* e) {
             // The second dest replaces the first in the member, so "ZERO" remains, and the loader
             // prints one notice that names the type.
             auto* blend = daeCast<domBlendFunc>(e);
             ASSERT_NE(blend, nullptr);
             ASSERT_NE(blend->src, nullptr);
             ASSERT_NE(blend->dest, nullptr);
             EXPECT_STREQ(textOf(blend->src->value), "SRC_ALPHA");
             EXPECT_STREQ(textOf(blend->dest->value), "ZERO");
         }},
        {"stencil_func_separate",
         "<stencil_func_separate><front value=\"LESS\"/><back value=\"GREATER\"/><ref value=\"2\"/>"
         "<mask value=\"255\"/></stencil_func_separate>",
         "",
         [](daeElement* e) {
             auto* stencil = daeCast<domStencilFuncSeparate>(e);
             ASSERT_NE(stencil, nullptr);
             ASSERT_NE(stencil->front, nullptr);
             ASSERT_NE(stencil->back, nullptr);
             ASSERT_NE(stencil->ref, nullptr);
             ASSERT_NE(stencil->mask, nullptr);
             EXPECT_STREQ(textOf(stencil->front->value), "LESS");
             EXPECT_STREQ(textOf(stencil->back->value), "GREATER");
             EXPECT_STREQ(textOf(stencil->mask->value), "255");
         }},
        {"one func class for stencil_func and alpha_func",
         "<pass><stencil_func><func value=\"EQUAL\"/><ref value=\"1\"/><mask value=\"3\"/></stencil_func>"
         "<alpha_func><func value=\"GREATER\"/><value value=\"0.5\"/></alpha_func></pass>",
         "",
         [](daeElement* e) {
             // The two states sit inside a pass, so e is the pass and the states are its first and
             // second child.
             auto* stencil = daeCast<domStencilFunc>(e->getChild(0));
             auto* alpha = daeCast<domAlphaFunc>(e->getChild(1));
             ASSERT_NE(stencil, nullptr);
             ASSERT_NE(alpha, nullptr);
             ASSERT_NE(stencil->func, nullptr);
             ASSERT_NE(stencil->ref, nullptr);
             ASSERT_NE(stencil->mask, nullptr);
             ASSERT_NE(alpha->func, nullptr);
             ASSERT_NE(alpha->value, nullptr);
             // Equal type numbers show that the func tag gives the same class under both parents;
             // the parent does not choose it.
             EXPECT_EQ(stencil->func->getTypeId(), alpha->func->getTypeId());
             // The first value is the component element, the second its attribute text.
             EXPECT_STREQ(textOf(alpha->value->value), "0.5");
         }},
        {"a component its composite does not keep",
         "<stencil_op><fail value=\"KEEP\"/><ref value=\"1\"/><zpass value=\"INCR\"/></stencil_op>", "",
         [](daeElement* e) {
             auto* op = daeCast<domStencilOp>(e);
             ASSERT_NE(op, nullptr);
             // The ref has no member in stencil_op but remains a child, so the child count is
             // three while two members are filled. Code that needs such a component has to walk
             // the children, and no notice is printed for it.
             EXPECT_EQ(op->getChildCount(), 3u);
             EXPECT_NE(daeCast<domRef>(op->getChild(1)), nullptr);
             ASSERT_NE(op->fail, nullptr);
             EXPECT_EQ(op->zfail, nullptr);
             ASSERT_NE(op->zpass, nullptr);
             EXPECT_STREQ(textOf(op->zpass->value), "INCR");
         }},
        {"blend_color reads no value of its own",
         "<blend_color value=\"1\"><red value=\"0.25\"/><alpha value=\"1\"/></blend_color>", "",
         [](daeElement* e) {
             auto* color = daeCast<domBlendColor>(e);
             ASSERT_NE(color, nullptr);
             ASSERT_NE(color->red, nullptr);
             // Components that the document leaves out stay null, so each has to be tested before
             // it is read.
             EXPECT_EQ(color->green, nullptr);
             EXPECT_EQ(color->blue, nullptr);
             ASSERT_NE(color->alpha, nullptr);
             EXPECT_STREQ(textOf(color->red->value), "0.25");
         }},
    };
    runCases(cases);
}

// Every render state is made under its element name with its type number.
TEST_F(ColladaFixture, RenderStatesHaveTheirTypes)
{
    // The numbers are written out literally, so renumbering a class fails here. The elements are
    // put straight under the root, which shows that the tag alone is enough to pick the class.
    const struct
    {
        const char* element;
        uint32_t type;
        const char* typeName;
    } states[] = {
        {"alpha_func", 221, "AlphaFunc"},
        {"blend_color", 231, "BlendColor"},
        {"func", 232, "Func"},
        {"back", 253, "Back"},
        {"blend_equation", 254, "BlendEquation"},
        {"light_spot_exponent", 273, "LightSpotExponent"},
        {"polygon_offset", 280, "PolygonOffset"},
        {"point_size", 285, "PointSize"},
        {"color_target", 115, "ColorTarget"},
        {"draw", 121, "Draw"},
    };
    for (const auto& state : states) {
        SCOPED_TRACE(state.element);
        // The value attribute is a filler shared by all rows; the checks look at the type and not
        // at what the element reads.
        const std::string body = std::string("<") + state.element + " value=\"1\"/>";
        parseDocument(colladaDocument(body), [&](PColladaLoaderExpat& context) {
            daeElement* e = context.getRoot()->getFirstChild();
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->getTypeId(), state.type);
            EXPECT_STREQ(e->getTypeName(), state.typeName);
        });
    }
}

// The shader-side elements: an entry name with its source, inline code and an included file.
TEST_F(ColladaFixture, ShaderElementsKeepTheirNamesAndSources)
{
    const std::vector<StateCase> cases = {
        {"name with a source", "<name source=\"skinCode\">  mainVS </name>", "",
         [](daeElement* e) {
             // Blanks at the front are dropped while the one at the end stays, so "  mainVS " is
             // kept as "mainVS ". Code that looks up an entry point by this name gets that blank
             // too.
             auto* name = daeCast<domName>(e);
             ASSERT_NE(name, nullptr);
             // String content starts at its first non-blank character.
             EXPECT_STREQ(name->getContent(), "mainVS ");
             EXPECT_STREQ(textOf(name->source), "skinCode");
         }},
        {"name without a source", "<name>mainFS</name>", "",
         [](daeElement* e) {
             auto* name = daeCast<domName>(e);
             ASSERT_NE(name, nullptr);
             EXPECT_STREQ(name->getContent(), "mainFS");
             EXPECT_FALSE(name->source.present);
         }},
        {"code", "<code sid=\"c\">void main() { gl_FragColor = vec4(1.0); }</code>", "",
         [](daeElement* e) {
             auto* code = daeCast<domCode>(e);
             ASSERT_NE(code, nullptr);
             EXPECT_STREQ(code->getSid(), "c");
             EXPECT_STREQ(code->getContent(), "void main() { gl_FragColor = vec4(1.0); }");
         }},
        {"include", "<include sid=\"i\" url=\"shaders/skin%20vs.cg\"/>", "",
         [](daeElement* e) {
             auto* include = daeCast<domInclude>(e);
             ASSERT_NE(include, nullptr);
             EXPECT_TRUE(include->hasUrl);
             // The link keeps the text as written: "%20" is not decoded during the parse.
             EXPECT_STREQ(include->url.getText(), "shaders/skin%20vs.cg");
             // The link is a member of the element and also hangs in the element's chain of links,
             // so the chain points into the element itself.
             EXPECT_EQ(include->getFirstLink(), &include->url);
         }},
        {"include without url", "<include sid=\"i\"/>", "",
         [](daeElement* e) {
             auto* include = daeCast<domInclude>(e);
             ASSERT_NE(include, nullptr);
             // Without the attribute the link is not put in the chain, so a walk over the
             // element's links finds nothing to resolve.
             EXPECT_FALSE(include->hasUrl);
             EXPECT_EQ(include->getFirstLink(), nullptr);
         }},
    };
    runCases(cases);
}

} // namespace
} // namespace ColladaTest
