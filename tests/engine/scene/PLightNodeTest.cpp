/*
 * Checks the light node: picking the nearest lights for a point, keeping its values through files
 * and clones, and leaving the light lists of the roots above it when deleted. The selection test
 * runs a table of distances through selectNearestLights with guard values behind the output
 * arrays. The file tests save the fixture's database in binary and XML form, or feed in
 * hand-written XML elements, and then inspect the nodes found in the newly made database.
 */
#include "scene/PLightNode.h"

#include "core/PDatabase.h"
#include "scene/PRootNode.h"
#include "support/DatabaseFileTestSupport.h"
#include "support/PrintCapture.h"
#include "support/SceneTestClasses.h"
#include "support/XmlFileEnvelope.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

namespace {

using namespace EngineTest;
using Ruviv::PDatabase;
using Ruviv::PLightNode;
using Ruviv::PLightType;
using Ruviv::PNode;
using Ruviv::PRootNode;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

class PLightNodeTest : public SceneFixture
{
protected:
    // A light named `name` placed at `position` (its global matrix set directly).
    PLightNode* lightAt(const char* name, const Point3& position)
    {
        auto* light = make<PLightNode>(name);
        light->setLocalMatrix(Matrix4::translation(Vector3(position)));
        // Setting the local matrix alone is not enough here: selection is expected to work from
        // global positions, and no traversal runs in these tests to bring them up to date. Without
        // a parent, the global matrix comes out equal to the local one.
        light->updateGlobalMatrix();
        return light;
    }

    // Returns the database whether or not the load succeeded, with the outcome in `result`, so
    // that refused loads can be checked for leftovers. Each call uses a new name, starting at
    // text1.
    PDatabase* loadText(const std::string& elements, Ruviv::PResult& result)
    {
        PDatabase* to = makeDatabase(("text" + std::to_string(++copies)).c_str());
        result = DatabaseFileTest::load(to, DatabaseFileTest::bytesOf(TestSupport::xmlDatabaseFile(elements)));
        return to;
    }

    // Numbers the databases of loadText and also the lights of the selection test. GoogleTest
    // makes a new fixture object for each test, so it starts at 0 again every time.
    int copies = 0;
};

// `expected` needs one entry per slot, thus maxCount of them, because the check indexes it by
// slot.
struct NearestCase
{
    const char* name;
    std::vector<float> distances; // x of each light, in the given order
    uint32_t maxCount;
    std::vector<int> expected; // indexes into the lights, -1 for an empty slot
};

TEST_F(PLightNodeTest, SelectNearestLightsKeepsTheNearestInOrder)
{
    // In "nearest first" the x values 5, 1, 3, 2, 4 compete for three slots; 1, 2 and 3 win, which
    // are the lights at 1, 3 and 2. With 4, 3, 2, 1 and two slots, each later light pushes the
    // farther one out, leaving 3 and 2. Sorting takes place just when there are more lights than
    // slots.
    const NearestCase cases[] = {
        {"fewer lights than slots: given order", {5.0f, 1.0f, 3.0f}, 4, {0, 1, 2, -1}},
        {"as many lights as slots: given order", {5.0f, 1.0f}, 2, {0, 1}},
        {"nearest first", {5.0f, 1.0f, 3.0f, 2.0f, 4.0f}, 3, {1, 3, 2}},
        {"the far end falls out as nearer lights arrive", {4.0f, 3.0f, 2.0f, 1.0f}, 2, {3, 2}},
        {"equal distances: the earlier light wins", {2.0f, 2.0f}, 1, {0}},
        {"equal distances keep their order", {2.0f, 9.0f, 2.0f, 2.0f}, 3, {0, 2, 3}},
        {"negative side counts by distance", {-1.0f, 3.0f, -2.0f}, 2, {0, 2}},
        {"no slots", {1.0f, 2.0f}, 0, {}},
    };
    for (const NearestCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PNode*> lights;
        for (size_t i = 0; i < c.distances.size(); ++i) {
            // Lights of earlier cases stay in the same database, so the counter runs on across
            // cases to keep the names apart.
            lights.push_back(lightAt(("light" + std::to_string(copies++)).c_str(), Point3(c.distances[i], 0.0f, 0.0f)));
        }
        // Both arrays get one element more than the slots. The fixture's own address serves as a
        // mark that is neither null nor one of the lights and is never dereferenced; -1 cannot be
        // a squared distance.
        std::vector<PNode*> out(c.maxCount + 1, reinterpret_cast<PNode*>(this));
        std::vector<float> distances(c.maxCount + 1, -1.0f);
        PLightNode::selectNearestLights(Point3(0.0f, 0.0f, 0.0f), c.maxCount, static_cast<uint32_t>(lights.size()),
                                        lights.data(), out.data(), distances.data());
        // When all lights fit they are copied in the given order and no distance is worked out, so
        // the distance slots are expected to hold FLT_MAX, as empty slots do.
        const bool copied = lights.size() <= c.maxCount;
        for (uint32_t slot = 0; slot < c.maxCount; ++slot) {
            SCOPED_TRACE(slot);
            const int index = c.expected[slot];
            EXPECT_EQ(out[slot], index < 0 ? nullptr : lights[index]);
            // Distances are squared: the light at x = 3 is expected as 9, and one at -1 as 1.
            // Small whole numbers square exactly in float, so comparing with == is sound here.
            const float d = index < 0 || copied ? FLT_MAX : c.distances[index] * c.distances[index];
            EXPECT_EQ(distances[slot], d);
        }
        // Nothing is written past maxCount.
        EXPECT_EQ(out[c.maxCount], reinterpret_cast<PNode*>(this));
        EXPECT_EQ(distances[c.maxCount], -1.0f);
    }
}

TEST_F(PLightNodeTest, SavesAndLoadsEveryValueInBothForms)
{
    auto* root = make<PRootNode>("root");
    auto* spot = make<PLightNode>("spot");
    // setType returns the type it replaces, which also shows that a new light is a point light.
    EXPECT_EQ(spot->setType(PLightType::Spot), PLightType::Point);
    // The fractions are sums of powers of two, so they are exact in float and the comparisons
    // after loading do not depend on rounding.
    spot->setColor(Vector4(0.25f, 0.5f, 0.75f, 1.0f));
    spot->setAttenuation(Vector3(0.5f, 0.125f, 0.0625f));
    spot->setInnerConeAngle(10.0f);
    spot->setOuterConeAngle(30.0f);
    spot->setLocalMatrix(Matrix4::translation(Vector3(1.0f, 2.0f, 3.0f)));
    // This light keeps its initial values, to show that defaults also come through both forms, not
    // just values that were set.
    auto* plain = make<PLightNode>("plain");
    ASSERT_EQ(root->appendChild(spot), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(root->appendChild(plain), Ruviv::PE_RESULT_NO_ERROR);

    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        PDatabase* to = makeDatabase(binary ? "binary" : "xml");
        ASSERT_EQ(DatabaseFileTest::load(to, DatabaseFileTest::save(database, binary)), Ruviv::PE_RESULT_NO_ERROR);
        auto* loaded = static_cast<PLightNode*>(to->findObject("spot"));
        ASSERT_NE(loaded, nullptr);
        ASSERT_TRUE(loaded->isA(&PLightNode::classDescriptor));
        EXPECT_EQ(loaded->getLightType(), PLightType::Spot);
        EXPECT_TRUE(loaded->getColor().equals(Vector4(0.25f, 0.5f, 0.75f, 1.0f)));
        EXPECT_TRUE(loaded->getAttenuation().equals(Vector3(0.5f, 0.125f, 0.0625f)));
        EXPECT_EQ(loaded->getInnerConeAngle(), 10.0f);
        EXPECT_EQ(loaded->getOuterConeAngle(), 30.0f);
        // Nothing here updates matrices after the load, so the global matrix has to be current
        // once loading ends. The root was left where it was created, so the light's own
        // translation is the expected global one.
        EXPECT_TRUE(loaded->getGlobalMatrix().getTranslation().equals(Vector3(1.0f, 2.0f, 3.0f)));
        auto* defaults = static_cast<PLightNode*>(to->findObject("plain"));
        ASSERT_NE(defaults, nullptr);
        EXPECT_EQ(defaults->getLightType(), PLightType::Point);
        EXPECT_TRUE(defaults->getColor().equals(Vector4(0.5f, 0.5f, 0.5f, 0.5f)));
        // The loaded root lists both lights.
        auto* loadedRoot = static_cast<PRootNode*>(to->findObject("root"));
        ASSERT_NE(loadedRoot, nullptr);
        EXPECT_NE(loadedRoot->getLights().find(loaded), nullptr);
        EXPECT_NE(loadedRoot->getLights().find(defaults), nullptr);
    }
}

// Type and colour are required. The other values fall back to defaults when left out: an outer
// cone angle of 45 and an attenuation of (1, 0, 0).
TEST_F(PLightNodeTest, LoadNeedsAKnownTypeAndAColour)
{
    const char kNodeBody[] = "<TRANSFORM >\n1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 </TRANSFORM>\n"
                             "<BOUNDINGBOX >\n0 0 0 0 0 0 </BOUNDINGBOX>\n";
    struct Case
    {
        const char* attributes;
        Ruviv::PResult expected;
        PLightType type;
        float outer;
    };
    // "UNKNOWN" is refused like any other word outside the type table, although saving can write
    // it. The type and angle given for refused cases are fillers that are not compared.
    const Case cases[] = {
        {"type=\"directional\" color=\"1 1 1 1\"", Ruviv::PE_RESULT_NO_ERROR, PLightType::Directional, 45.0f},
        {"type=\"ambient\" color=\"1 1 1 1\" outerConeAngle=\"20\"", Ruviv::PE_RESULT_NO_ERROR, PLightType::Ambient,
         20.0f},
        {"type=\"area\" color=\"1 1 1 1\"", Ruviv::PE_RESULT_CORRUPT_DATA, PLightType::Point, 0.0f},
        {"type=\"UNKNOWN\" color=\"1 1 1 1\"", Ruviv::PE_RESULT_CORRUPT_DATA, PLightType::Point, 0.0f},
        {"color=\"1 1 1 1\"", Ruviv::PE_RESULT_CORRUPT_DATA, PLightType::Point, 0.0f},
        {"type=\"spot\"", Ruviv::PE_RESULT_CORRUPT_DATA, PLightType::Point, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        TestSupport::PrintCapture capture;
        Ruviv::PResult result = Ruviv::PE_RESULT_NO_ERROR;
        PDatabase* to = loadText(std::string("<LIGHTNODE id=\"l\" ") + c.attributes + " >\n" + kNodeBody +
                                     "</LIGHTNODE>\n",
                                 result);
        EXPECT_EQ(result, c.expected);
        auto* light = static_cast<PLightNode*>(to->findObject("l"));
        if (c.expected == Ruviv::PE_RESULT_NO_ERROR) {
            ASSERT_NE(light, nullptr);
            EXPECT_EQ(light->getLightType(), c.type);
            EXPECT_EQ(light->getOuterConeAngle(), c.outer);
            EXPECT_TRUE(light->getAttenuation().equals(Vector3(1.0f, 0.0f, 0.0f)));
        } else {
            EXPECT_EQ(light, nullptr);
        }
    }
}

// A type without a table entry must not break saving, yet the file it gives is refused on loading,
// so the odd value does not travel on silently.
TEST_F(PLightNodeTest, ATypeOutsideTheTableIsSavedAsUnknown)
{
    auto* light = make<PLightNode>("odd");
    (void)light->setType(static_cast<PLightType>(7));
    const std::string text = DatabaseFileTest::textOf(DatabaseFileTest::save(database, false));
    EXPECT_NE(text.find("type=\"UNKNOWN\""), std::string::npos) << text;
    PDatabase* to = makeDatabase("again");
    TestSupport::PrintCapture capture;
    EXPECT_EQ(DatabaseFileTest::load(to, DatabaseFileTest::bytesOf(text)), Ruviv::PE_RESULT_CORRUPT_DATA);
}

TEST_F(PLightNodeTest, CloneCopiesTheLight)
{
    auto* light = make<PLightNode>("light");
    (void)light->setType(PLightType::Directional);
    light->setColor(Vector4(1.0f, 0.0f, 0.0f, 1.0f));
    light->setAttenuation(Vector3(0.0f, 1.0f, 0.0f));
    light->setInnerConeAngle(5.0f);
    light->setOuterConeAngle(6.0f);
    Ruviv::PObject* object = nullptr;
    ASSERT_EQ(light->clone(nullptr, object), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_TRUE(object->isA(&PLightNode::classDescriptor));
    auto* copy = static_cast<PLightNode*>(object);
    EXPECT_NE(copy, light);
    EXPECT_EQ(copy->getLightType(), PLightType::Directional);
    EXPECT_TRUE(copy->getColor().equals(Vector4(1.0f, 0.0f, 0.0f, 1.0f)));
    EXPECT_TRUE(copy->getAttenuation().equals(Vector3(0.0f, 1.0f, 0.0f)));
    EXPECT_EQ(copy->getInnerConeAngle(), 5.0f);
    EXPECT_EQ(copy->getOuterConeAngle(), 6.0f);
}

// A light is listed by every root above it, here the inner and the outer one, so its destructor
// has to reach both lists. The second light checks that nothing else is dropped.
TEST_F(PLightNodeTest, ADeletedLightLeavesEveryRootAboveIt)
{
    auto* outer = make<PRootNode>("outer");
    auto* inner = make<PRootNode>("inner");
    auto* light = make<PLightNode>("light");
    auto* other = make<PLightNode>("other");
    ASSERT_EQ(outer->addChild(inner), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(inner->addChild(light), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(inner->addChild(other), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_NE(outer->getLights().find(light), nullptr);
    ASSERT_NE(inner->getLights().find(light), nullptr);
    delete light;
    // `light` is dangling from here on; its value is used just as a key to search for.
    EXPECT_EQ(outer->getLights().find(light), nullptr);
    EXPECT_EQ(inner->getLights().find(light), nullptr);
    EXPECT_NE(outer->getLights().find(other), nullptr);
    EXPECT_NE(inner->getLights().find(other), nullptr);
}

} // namespace
