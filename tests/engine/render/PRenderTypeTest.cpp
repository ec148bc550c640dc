/*
 * Checks the global list of render types: its order, lookup by name, refusal of bad entries and
 * removal. The list is state shared by the whole process, so the fixture empties and refills it
 * before each test. The tests then change it through the static register and unregister calls and
 * read it back by walking the links or looking up a name. Types made inside a test are locals that
 * the list refers to by address, so their lifetime matters as much as their names.
 */
#include "render/PRenderType.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Ruviv;

// Walks the links from the head, so the result has the newest registration first. The walk gives
// up at 101 names, so a list linked into a ring fails the comparison instead of hanging the test.
std::vector<std::string> registryNames()
{
    std::vector<std::string> names;
    for (const PRenderType* type = PRenderType::getFirst(); type != nullptr; type = type->getNext()) {
        names.push_back(type->getName());
        if (names.size() > 100) {
            break;
        }
    }
    return names;
}

// Each test starts from the registry that engine initialise builds, whatever earlier tests left.
class PRenderTypeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Removing the head must bring up the next type, or this loop would not end. A failed
        // removal leaves SetUp through the ASSERT.
        while (PRenderType* type = PRenderType::getFirst()) {
            ASSERT_EQ(PRenderType::unregisterRenderType(type), PE_RESULT_NO_ERROR);
        }
        ASSERT_EQ(PRenderType::registerBuiltInRenderTypes(), PE_RESULT_NO_ERROR);
    }
};

TEST_F(PRenderTypeTest, BuiltInRegistrationListsTheLastRegisteredFirst)
{
    // Entries go in at the head, so this is the registration order reversed: ScreenVertex went in
    // first and NULL last.
    const std::vector<std::string> expected = {
        "NULL",
        "VertexIndex",
        "BoundaryTriangleVertexIndex",
        "EdgeFaceIndex",
        "EdgeVertexIndex",
        "TriangleEdgeIndex",
        "TriangleVertexIndex",
        "Binormal",
        "Tangent",
        "Color",
        "ST",
        "LightMapST",
        "Normal",
        "Vertex",
        "SkinIndices",
        "SkinWeights",
        "SkinnableBinormal",
        "SkinnableTangent",
        "SkinnableNormal",
        "SkinnableVertex",
        "WorldNormal",
        "WorldVertex",
        "ScreenVertex",
    };
    EXPECT_EQ(registryNames(), expected);
    // A repeat call succeeds and adds nothing, because the names are held by the built-in objects
    // themselves. Registering one such object directly is refused instead, as a later test shows.
    EXPECT_EQ(PRenderType::registerBuiltInRenderTypes(), PE_RESULT_NO_ERROR);
    EXPECT_EQ(registryNames(), expected);
}

TEST_F(PRenderTypeTest, LookupByNameIsExact)
{
    struct Case
    {
        const char* name;
        const PRenderType* found;
    };
    // Case and trailing spaces count, and an empty or null name finds nothing rather than failing.
    const Case kCases[] = {
        {"Vertex", &PRenderType::vertex},
        {"vertex", nullptr},
        {"VERTEX", nullptr},
        {"Vertex ", nullptr},
        {"ST", &PRenderType::st},
        {"LightMapST", &PRenderType::lightMapST},
        {"SkinIndices", &PRenderType::skinIndices},
        {"NULL", &PRenderType::null},
        {"VertexIndex", &PRenderType::vertexIndex},
        {"VertexIndexWithRestart", nullptr},
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "name " << (c.name != nullptr ? c.name : "(null)"));
        EXPECT_EQ(PRenderType::findRenderType(c.name), c.found);
    }
    // The object exists and has its name, yet the lookup above gives null: built-in registration
    // leaves this type out.
    EXPECT_STREQ(PRenderType::vertexIndexWithRestart.getName(), "VertexIndexWithRestart");
}

TEST_F(PRenderTypeTest, BuiltInTypesHaveBothFlagsClear)
{
    const PRenderType* kAll[] = {
        &PRenderType::vertex,
        &PRenderType::normal,
        &PRenderType::st,
        &PRenderType::lightMapST,
        &PRenderType::color,
        &PRenderType::tangent,
        &PRenderType::binormal,
        &PRenderType::triangleVertexIndex,
        &PRenderType::triangleEdgeIndex,
        &PRenderType::edgeVertexIndex,
        &PRenderType::edgeFaceIndex,
        &PRenderType::boundaryTriangleVertexIndex,
        &PRenderType::vertexIndex,
        &PRenderType::vertexIndexWithRestart,
        &PRenderType::worldVertex,
        &PRenderType::worldNormal,
        &PRenderType::screenVertex,
        &PRenderType::skinnableVertex,
        &PRenderType::skinnableNormal,
        &PRenderType::skinnableTangent,
        &PRenderType::skinnableBinormal,
        &PRenderType::skinWeights,
        &PRenderType::skinIndices,
        &PRenderType::null,
    };
    // Covers the 23 listed types and vertexIndexWithRestart, which a walk of the registry would
    // miss. Index types also report false for isNotVertexData.
    for (const PRenderType* type : kAll) {
        SCOPED_TRACE(type->getName());
        EXPECT_FALSE(type->isNotVertexData());
        EXPECT_FALSE(type->isPerInstance());
    }
}

TEST_F(PRenderTypeTest, RegistrationRefusesDuplicatesAndNamelessTypes)
{
    const std::vector<std::string> before = registryNames();
    PRenderType secondNormal("Normal");
    PRenderType nameless(nullptr);
    struct Case
    {
        const char* what;
        PRenderType* type;
        PResult result;
    };
    const Case kCases[] = {
        {"second Normal", &secondNormal, PE_RESULT_NAME_ALREADY_EXISTS},
        {"built-in again", &PRenderType::vertex, PE_RESULT_NAME_ALREADY_EXISTS},
        {"no name", &nameless, PE_RESULT_INSUFFICIENT_DATA},
        {"no type", nullptr, PE_RESULT_NULL_POINTER_ARGUMENT},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PRenderType::registerRenderType(c.type), c.result);
        EXPECT_EQ(registryNames(), before);
    }
    // The name list cannot tell secondNormal from the built-in, since both read "Normal".
    // Comparing the address shows that the first holder kept the name.
    EXPECT_EQ(PRenderType::findRenderType("Normal"), &PRenderType::normal);
}

TEST_F(PRenderTypeTest, OwnTypesAreFoundUntilUnregisteredOrDestroyed)
{
    // The second argument sets isNotVertexData and the third isPerInstance.
    PRenderType instanceColour("InstanceColour", false, true);
    ASSERT_EQ(PRenderType::registerRenderType(&instanceColour), PE_RESULT_NO_ERROR);
    EXPECT_EQ(PRenderType::getFirst(), &instanceColour);
    EXPECT_EQ(PRenderType::findRenderType("InstanceColour"), &instanceColour);
    EXPECT_TRUE(instanceColour.isPerInstance());
    EXPECT_EQ(PRenderType::unregisterRenderType(&instanceColour), PE_RESULT_NO_ERROR);
    EXPECT_EQ(PRenderType::findRenderType("InstanceColour"), nullptr);
    // Unregistering a type that is no longer listed is a success, not an error.
    EXPECT_EQ(PRenderType::unregisterRenderType(&instanceColour), PE_RESULT_NO_ERROR);

    {
        // The inner scope ends while the type is still registered, so its destructor has to unlink
        // it. Otherwise the lookup and getFirst below would reach a dead object.
        PRenderType bones("BoneIds", true);
        ASSERT_EQ(PRenderType::registerRenderType(&bones), PE_RESULT_NO_ERROR);
        EXPECT_TRUE(PRenderType::findRenderType("BoneIds")->isNotVertexData());
    }
    EXPECT_EQ(PRenderType::findRenderType("BoneIds"), nullptr);
    EXPECT_EQ(PRenderType::getFirst(), &PRenderType::null);
}

TEST_F(PRenderTypeTest, BuiltInRegistrationReportsATakenNameAndEntersTheRest)
{
    // Color registers before Tangent, so with both removed and Color taken, the clash comes first.
    // Finding Tangent afterwards proves that the routine carries on past a failure and still
    // returns the error.
    ASSERT_EQ(PRenderType::unregisterRenderType(&PRenderType::color), PE_RESULT_NO_ERROR);
    ASSERT_EQ(PRenderType::unregisterRenderType(&PRenderType::tangent), PE_RESULT_NO_ERROR);
    PRenderType ownColor("Color");
    ASSERT_EQ(PRenderType::registerRenderType(&ownColor), PE_RESULT_NO_ERROR);

    EXPECT_EQ(PRenderType::registerBuiltInRenderTypes(), PE_RESULT_NAME_ALREADY_EXISTS);
    EXPECT_EQ(PRenderType::findRenderType("Color"), &ownColor);
    EXPECT_EQ(PRenderType::findRenderType("Tangent"), &PRenderType::tangent);
}

} // namespace
