/*
 * Checks how the COLLADA loader turns typed text into user attributes on a node, both by direct
 * calls and from the extra elements of a parsed node. Both tests go through withNodeProperties,
 * which parses a small document, makes a node and a loader inside the parse callback and hands
 * them to the check. The outcome is read back from two places: the attribute list attached to the
 * node and the loader's record of animated targets. That record grows over a loader's calls, so
 * each check gets a new loader and can count from zero.
 */
#include "ColladaTestSupport.h"

#include "collada/dom/domDocument.h"
#include "collada/dom/domLibraries.h"
#include "collada/import14/PColladaLoader1_4.h"
#include "collada/import14/PColladaLoaderExpat.h"
#include "core/PAnimationChannelType.h"
#include "core/PDatabase.h"
#include "core/PUserAttribute.h"
#include "scene/PNode.h"

#include <string>

namespace ColladaTest {
namespace {

using namespace Ruviv;

// One call of addUserAttribute and what it should leave behind. The kind is compared only when an
// attribute was stored, so Unknown in the failing rows is just a filler.
struct AttributeCase
{
    const char* what;
    const char* type;
    const char* text;
    PResult result;
    PUserAttributeType kind;
    // The target channel type recorded for animations; null when none is recorded.
    const char* channel;
};

// Runs the user properties of the first node of the document's visual scene onto a new node "n".
template <typename Check> void withNodeProperties(PDatabase* database, const std::string& extras, Check&& check)
{
    // The extras land directly inside the node element, which is how they come to be element.extra
    // in the check. An empty string gives a node without extras, enough when the element only
    // serves as an argument.
    const std::string document = colladaDocument("<library_visual_scenes><visual_scene id='s'><node id='n'>" +
                                                 extras + "</node></visual_scene></library_visual_scenes>");
    // The check has to run within this callback, because the context, the DOM elements and the
    // loader it uses are all reached or made here.
    const Parsed parsed = parseDocument(document, [&](PColladaLoaderExpat& context) {
        auto* root = daeCast<domCOLLADA>(context.getRoot());
        // No step of this chain is checked for null: it relies on the wrapper above putting
        // exactly one library, one scene and one node first, whatever the extras hold.
        domNode* element = root->libraryVisualScenes.get(0)->visualScene.get(0)->node.get(0);
        PNode* node = nullptr;
        // A failed ASSERT leaves only the lambda: the check is skipped, yet the result of the
        // parse is still examined below.
        ASSERT_EQ(database->createObject("n", node), PE_RESULT_NO_ERROR);
        PColladaLoader1_4 loader(database, &context);
        check(loader, *node, *element);
    });
    EXPECT_EQ(parsed.result, PE_RESULT_NO_ERROR) << parsed.printed;
}

TEST_F(ColladaFixture, EveryTypeOfUserAttributeIsSet)
{
    // The three float vectors share the kind Vector and one channel, whatever their width. Static
    // and Matrix attributes are stored without a channel, so they add no animated target. The
    // short rows give fewer numbers than the type needs, such as two for a float3.
    const AttributeCase cases[] = {
        {"string", "string", "hello there", PE_RESULT_NO_ERROR, PUserAttributeType::Static, nullptr},
        {"bool", "bool", "2", PE_RESULT_NO_ERROR, PUserAttributeType::Bool, "UserAttributeBool"},
        {"int", "int", "-7", PE_RESULT_NO_ERROR, PUserAttributeType::Int, "UserAttributeInt"},
        {"float", "float", "2.5", PE_RESULT_NO_ERROR, PUserAttributeType::Float, "UserAttributeFloat"},
        {"float2", "float2", "1 2", PE_RESULT_NO_ERROR, PUserAttributeType::Vector, "UserAttributeVector"},
        {"float3", "float3", "1 2 3", PE_RESULT_NO_ERROR, PUserAttributeType::Vector, "UserAttributeVector"},
        {"float3 short", "float3", "1 2", PE_RESULT_INSUFFICIENT_DATA, PUserAttributeType::Unknown, nullptr},
        {"float4", "float4", "1 2 3 4", PE_RESULT_NO_ERROR, PUserAttributeType::Vector, "UserAttributeVector"},
        {"float4x4", "float4x4", "1 0 0 0 0 1 0 0 0 0 1 0 4 5 6 1", PE_RESULT_NO_ERROR, PUserAttributeType::Matrix,
         nullptr},
        {"float4x4 short", "float4x4", "1 0 0 0", PE_RESULT_INSUFFICIENT_DATA, PUserAttributeType::Unknown, nullptr},
        {"unknown type", "double", "1", PE_RESULT_INVALID_ARGUMENT, PUserAttributeType::Unknown, nullptr},
    };
    uint32_t n = 0;
    for (const AttributeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row has a database of its own, attributes0 to attributes10, so the list and its
        // count can only come from that row's call.
        PDatabase* database = makeDatabase(("attributes" + std::to_string(n++)).c_str());
        withNodeProperties(database, "", [&](PColladaLoader1_4& loader, PNode& node, domNode& element) {
            EXPECT_EQ(loader.addUserAttribute(&node, "speed", c.type, c.text, &element), c.result);
            auto* list = static_cast<PUserAttributeList*>(node.findUserDataOfType(&PUserAttributeList::classDescriptor));
            if (c.result == PE_RESULT_INVALID_ARGUMENT) {
                // An unknown type is refused before any list is made.
                EXPECT_EQ(list, nullptr);
                // Leaves the lambda, not the loop: the next row still runs.
                return;
            }
            // Too few numbers are noticed later than an unknown type: float3 with "1 2" fails, but
            // the list is already attached and stays empty, hence the expected count of 0.
            ASSERT_NE(list, nullptr);
            EXPECT_STREQ(list->getName(), "n-AttributeList");
            EXPECT_EQ(list->getCount(), c.result == PE_RESULT_NO_ERROR ? 1u : 0u);
            if (list->getCount() == 1) {
                EXPECT_EQ(list->getAttribute(0).getType(), c.kind);
                EXPECT_STREQ(list->getAttribute(0).getSemantic()->getName(), "speed");
            }
            // Must be an ASSERT, since element 0 is read next.
            ASSERT_EQ(loader.getAnimatedTargets().size(), c.channel != nullptr ? 1u : 0u);
            if (c.channel != nullptr) {
                const colladaAnimatedTarget& target = loader.getAnimatedTargets()[0];
                // The target name joins the node's name and the attribute's: "n" and "speed" give
                // "#n#attr:speed".
                EXPECT_EQ(target.targetName, "#n#attr:speed");
                EXPECT_EQ(target.targetType, PAnimationChannelType::find(c.channel));
                EXPECT_EQ(target.element, &element);
                EXPECT_EQ(target.databaseId, database->getId());
            }
        });
    }
}

TEST_F(ColladaFixture, ExtrasGiveDynamicAttributesAndUserProperties)
{
    // Six candidates go in and three attributes come out. The untyped element has no type and the
    // empty one no text; both are passed over. The second user_properties would reuse a name
    // already in the list, even though its profile differs.
    const std::string extras =
        "<extra><technique profile='MAX3D'><dynamic_attributes><speed type='float'>2.5</speed>"
        "<untyped>1</untyped><empty type='int'></empty><where type='float3'>1 2 3</where></dynamic_attributes>"
        "<user_properties>first</user_properties></technique></extra>"
        "<extra><technique profile='OTHER'><user_properties>second</user_properties></technique></extra>";
    withNodeProperties(makeDatabase("extras"), extras, [&](PColladaLoader1_4& loader, PNode& node, domNode& element) {
        // Passed over elements and the refused second text do not turn into an error for the
        // caller.
        EXPECT_EQ(loader.processUserProperties(&node, element.extra), PE_RESULT_NO_ERROR);
        auto* list = static_cast<PUserAttributeList*>(node.findUserDataOfType(&PUserAttributeList::classDescriptor));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->getCount(), 3u);
        EXPECT_STREQ(list->getAttribute(0).getSemantic()->getName(), "speed");
        EXPECT_EQ(list->getAttribute(0).getFloat(), 2.5f);
        EXPECT_STREQ(list->getAttribute(1).getSemantic()->getName(), "where");
        const Vectormath::Aos::Vector4 where = list->getAttribute(1).getVector();
        EXPECT_EQ(where.getZ(), 3.0f);
        // A float3 is kept in a four-component vector, with the last one set to 0.
        EXPECT_EQ(where.getW(), 0.0f);
        EXPECT_STREQ(list->getAttribute(2).getSemantic()->getName(), "COLLADAUserProperties");
        const char* text = nullptr;
        ASSERT_EQ(list->getAttribute(2).getString(text), PE_RESULT_NO_ERROR);
        // The second user_properties is refused (18): the first stays.
        EXPECT_STREQ(text, "first");
        // Called directly, the same clash of names does reach the caller as a result.
        EXPECT_EQ(loader.addUserAttribute(&node, "COLLADAUserProperties", "string", "third", &element),
                  PE_RESULT_NAME_ALREADY_EXISTS);
        EXPECT_EQ(loader.addUserAttribute(&node, "x", "string", nullptr, &element), PE_RESULT_NULL_POINTER_ARGUMENT);
        // The float "speed" and the float3 "where" each recorded a target; the string did not, nor
        // did the two refused calls.
        EXPECT_EQ(loader.getAnimatedTargets().size(), 2u);
    });
}

} // namespace
} // namespace ColladaTest
