/*
 * Checks how a light influence node turns the lights it inherits into the lights for what hangs
 * below it, and how its influence list is built, saved, loaded and cloned. The fixture makes
 * traversal contexts whose light arrays live in the global scratch heap, passes them through
 * childContext and compares the result as ordered lists of names. Behaviours come from a registry
 * searched by name, which one test extends for a short while. The loading tests save a whole
 * database or wrap XML elements in a file envelope, then load into a fresh database and look the
 * node up there by id.
 */
#include "scene/PLightInfluenceNode.h"

#include "base/PScratchHeap.h"
#include "core/PDatabase.h"
#include "core/PLinkHandler.h"
#include "scene/PLightInfluenceBehavior.h"
#include "scene/PLightNode.h"
#include "scene/PTraversalContext.h"
#include "support/DatabaseFileTestSupport.h"
#include "support/PrintCapture.h"
#include "support/SceneTestClasses.h"
#include "support/XmlFileEnvelope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace EngineTest;
using Ruviv::getDefaultLinkHandler;
using Ruviv::PDatabase;
using Ruviv::PLightInfluenceBehavior;
using Ruviv::PLightInfluenceNode;
using Ruviv::PLightNode;
using Ruviv::PNode;
using Ruviv::PTraversalContext;

class PLightInfluenceNodeTest : public SceneFixture
{
protected:
    // The scratch heap is global and outlives a single test, so it is emptied here. Context arrays
    // left by an earlier test are gone afterwards and must not be kept across tests.
    void SetUp() override
    {
        SceneFixture::SetUp();
        Ruviv::getGlobalScratchHeap().reset();
    }

    // A context holding the lights in order (the array lives in the scratch heap).
    static PTraversalContext* contextWith(const std::vector<PLightNode*>& lights)
    {
        PTraversalContext* context = PTraversalContext::create();
        // The extra byte keeps the request above zero for an empty list, as in contextWith({}).
        // With two lights and 8-byte pointers it asks for 17 bytes. Nothing frees the array here;
        // the reset in SetUp reclaims it.
        auto* array =
            static_cast<PNode**>(Ruviv::getGlobalScratchHeap().allocate(lights.size() * sizeof(PNode*) + 1));
        for (size_t i = 0; i < lights.size(); ++i) {
            array[i] = lights[i];
        }
        context->setLights(array, static_cast<uint32_t>(lights.size()));
        return context;
    }

    static std::vector<std::string> lightNames(const PTraversalContext* context)
    {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < context->getLightCount(); ++i) {
            names.emplace_back(context->getLights()[i]->getName());
        }
        return names;
    }

    // Hands the database back even when loading failed and reports the outcome through `result`,
    // so that a caller can also check what a refused load left behind. The counter rises before
    // use, giving text1, text2 and so on, so databases made in one test have different names.
    PDatabase* loadText(const std::string& elements, Ruviv::PResult& result)
    {
        PDatabase* to = makeDatabase(("text" + std::to_string(++copies)).c_str());
        result =
            DatabaseFileTest::load(to, DatabaseFileTest::bytesOf(TestSupport::xmlDatabaseFile(elements)));
        return to;
    }

    int copies = 0;
};

// The node lists L2 and L3 while L1 and L2 are inherited, so L2 stands in both. Replace drops L1,
// Add must not list L2 twice, and Subtract takes L2 away and ignores L3, which was never
// inherited. The order is checked too: inherited lights come first, then the added ones in
// influence order.
TEST_F(PLightInfluenceNodeTest, BehavioursCombineTheListWithTheInheritedLights)
{
    struct Case
    {
        const char* behaviour;
        bool l3Enabled;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"Replace", true, {"L2", "L3"}},
        {"Add", true, {"L1", "L2", "L3"}},
        {"Subtract", true, {"L1"}},
        // A disabled light is left out by the behaviours that add lights.
        {"Replace", false, {"L2"}},
        {"Add", false, {"L1", "L2"}},
        {"Subtract", false, {"L1"}},
    };
    auto* l1 = make<PLightNode>("L1");
    auto* l2 = make<PLightNode>("L2");
    auto* l3 = make<PLightNode>("L3");
    auto* node = make<PLightInfluenceNode>("influence");
    ASSERT_EQ(node->addInfluence(l2, getDefaultLinkHandler()), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(node->addInfluence(l3, getDefaultLinkHandler()), Ruviv::PE_RESULT_NO_ERROR);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.behaviour) + (c.l3Enabled ? "" : ", L3 disabled"));
        // The nodes are shared by all cases, so the flag is set each time and not just where it is
        // false; otherwise a disabled L3 would carry over into later cases.
        l3->setEnabled(c.l3Enabled);
        node->setBehavior(PLightInfluenceBehavior::find(c.behaviour));
        // A misspelt name would yield null, and a node without a behaviour passes its input on, so
        // the lookup is checked before the light lists are compared.
        ASSERT_NE(node->getBehavior(), nullptr);
        PTraversalContext* inherited = contextWith({l1, l2});
        PTraversalContext* below = node->childContext(inherited, 0);
        ASSERT_NE(below, nullptr);
        EXPECT_NE(below, inherited);
        EXPECT_EQ(lightNames(below), c.expected);
        // The derived lights belong in a new context. Writing them into the inherited one would
        // also change what other nodes given that context see.
        EXPECT_EQ(lightNames(inherited), (std::vector<std::string>{"L1", "L2"}));
        // The render hooks hand the same lights on.
        EXPECT_EQ(lightNames(node->onVisibleTransform(inherited, nullptr)), c.expected);
    }
}

// Covers the three cases where the input comes back as the same pointer: a disabled node, a null
// context and a null behaviour. The node is enabled again after the first check, so the later ones
// do not pass merely because it is still off.
TEST_F(PLightInfluenceNodeTest, ADisabledNodePassesTheInheritedContextOn)
{
    auto* light = make<PLightNode>("L1");
    auto* node = make<PLightInfluenceNode>("influence");
    ASSERT_EQ(node->addInfluence(light, getDefaultLinkHandler()), Ruviv::PE_RESULT_NO_ERROR);
    PTraversalContext* inherited = contextWith({});
    node->setEnabled(false);
    EXPECT_EQ(node->childContext(inherited, 0), inherited);
    node->setEnabled(true);
    EXPECT_EQ(node->childContext(nullptr, 0), nullptr);
    node->setBehavior(nullptr);
    EXPECT_EQ(node->childContext(inherited, 0), inherited);
}

TEST_F(PLightInfluenceNodeTest, AddingALightTwiceIsRefused)
{
    auto* light = make<PLightNode>("L1");
    auto* node = make<PLightInfluenceNode>("influence");
    EXPECT_EQ(node->addInfluence(light, getDefaultLinkHandler()), Ruviv::PE_RESULT_NO_ERROR);
    // A refused light, whether repeated or null, must leave the list as it was, which the count of
    // 1 below confirms.
    EXPECT_EQ(node->addInfluence(light, getDefaultLinkHandler()), Ruviv::PE_RESULT_SET_ONCE);
    EXPECT_EQ(node->addInfluence(nullptr, getDefaultLinkHandler()), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(node->getInfluenceCount(), 1u);
    EXPECT_TRUE(node->hasInfluence(light));
}

TEST_F(PLightInfluenceNodeTest, BehavioursAreFoundByUniqueNames)
{
    EXPECT_EQ(PLightInfluenceBehavior::find("Replace"), &PLightInfluenceBehavior::replace());
    EXPECT_EQ(PLightInfluenceBehavior::find("Add"), &PLightInfluenceBehavior::add());
    EXPECT_EQ(PLightInfluenceBehavior::find("Subtract"), &PLightInfluenceBehavior::subtract());
    EXPECT_EQ(PLightInfluenceBehavior::find(nullptr), nullptr);
    EXPECT_EQ(PLightInfluenceBehavior::find("Multiply"), nullptr);
    {
        // None of these refused or accepted objects outlives the block. `taken` never got the
        // name, so its destruction must not remove the built-in "Add", while the end of `own` must
        // free "Multiply" again. The two lookups after the block check both.
        PLightInfluenceBehavior taken("Add", nullptr);
        EXPECT_EQ(taken.getRegistrationResult(), Ruviv::PE_RESULT_NAME_ALREADY_EXISTS);
        PLightInfluenceBehavior unnamed(nullptr, nullptr);
        EXPECT_EQ(unnamed.getRegistrationResult(), Ruviv::PE_RESULT_INSUFFICIENT_DATA);
        PLightInfluenceBehavior own("Multiply", nullptr);
        EXPECT_EQ(own.getRegistrationResult(), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_EQ(PLightInfluenceBehavior::find("Multiply"), &own);
    }
    EXPECT_EQ(PLightInfluenceBehavior::find("Multiply"), nullptr);
    EXPECT_EQ(PLightInfluenceBehavior::find("Add"), &PLightInfluenceBehavior::add());
}

TEST_F(PLightInfluenceNodeTest, SavesLoadsAndClonesInBothForms)
{
    auto* top = make<PNode>("top");
    auto* l1 = make<PLightNode>("L1");
    auto* l2 = make<PLightNode>("L2");
    auto* node = make<PLightInfluenceNode>("influence");
    ASSERT_EQ(top->appendChild(l1), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(top->appendChild(l2), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(top->appendChild(node), Ruviv::PE_RESULT_NO_ERROR);
    // L2 is added before L1, the reverse of their order in the tree, so a list rebuilt in tree
    // order would fail the checks below.
    ASSERT_EQ(node->addInfluence(l2, getDefaultLinkHandler()), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(node->addInfluence(l1, getDefaultLinkHandler()), Ruviv::PE_RESULT_NO_ERROR);
    // Loading falls back to Replace when no behaviour is given, so a different one is used here to
    // make a lost attribute show.
    node->setBehavior(&PLightInfluenceBehavior::subtract());
    ASSERT_EQ(node->appendChild(make<PNode>("below")), Ruviv::PE_RESULT_NO_ERROR);

    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        PDatabase* to = makeDatabase(binary ? "binary" : "xml");
        ASSERT_EQ(DatabaseFileTest::load(to, DatabaseFileTest::save(database, binary)),
                  Ruviv::PE_RESULT_NO_ERROR);
        auto* loaded = Ruviv::linkCast<PLightInfluenceNode>(to->findObject("influence"));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->getBehavior(), &PLightInfluenceBehavior::subtract());
        ASSERT_EQ(loaded->getInfluenceCount(), 2u);
        EXPECT_EQ(loaded->getFirstInfluence()->light, to->findObject("L2"));
        EXPECT_EQ(loaded->getFirstInfluence()->next->light, to->findObject("L1"));
        ASSERT_NE(loaded->getFirstChild(), nullptr);
        EXPECT_STREQ(loaded->getFirstChild()->getName(), "below");
    }

    Ruviv::PObject* object = nullptr;
    ASSERT_EQ(top->clone(nullptr, object), Ruviv::PE_RESULT_NO_ERROR);
    // The node was the last child appended to `top`, so its clone is found by position. Clones in
    // the same database take new unique names, which rules out a lookup by "influence".
    auto* copy = Ruviv::linkCast<PLightInfluenceNode>(static_cast<PNode*>(object)->getLastChild());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, node);
    EXPECT_EQ(copy->getBehavior(), &PLightInfluenceBehavior::subtract());
    ASSERT_EQ(copy->getInfluenceCount(), 2u);
    // The lights were cloned with the subtree: the copy names the copies.
    EXPECT_EQ(copy->getFirstInfluence()->light->getParent(), object);
    EXPECT_EQ(copy->getFirstInfluence()->next->light->getParent(), object);
}

TEST_F(PLightInfluenceNodeTest, LoadKeepsReplaceForAnUnknownBehaviourAndRefusesDamage)
{
    const std::string body = "<TRANSFORM >1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 </TRANSFORM>\n"
                             "<BOUNDINGBOX >0 0 0 0 0 0 </BOUNDINGBOX>\n";
    const std::string light =
        "<LIGHTNODE id=\"L\" type=\"point\" color=\"1 1 1 1\" >\n" + body + "</LIGHTNODE>\n";
    // The behaviour is compared just for loads that succeed; the refused cases leave it null.
    struct Case
    {
        const char* name;
        std::string attributes;
        std::string influences;
        Ruviv::PResult expected;
        PLightInfluenceBehavior* behaviour;
    };
    // The declared count has to match the elements that follow: lightCount 2 with one
    // LIGHTINFLUENCE is corrupt, and so is a missing count or an entry that names no light. An
    // unregistered behaviour name is milder and still loads, with Replace in its place.
    const Case cases[] = {
        {"no behaviour", "lightCount=\"0\"", "", Ruviv::PE_RESULT_NO_ERROR,
         &PLightInfluenceBehavior::replace()},
        {"unknown behaviour", "lightCount=\"0\" behavior=\"Multiply\"", "", Ruviv::PE_RESULT_NO_ERROR,
         &PLightInfluenceBehavior::replace()},
        {"add", "lightCount=\"1\" behavior=\"Add\"", "<LIGHTINFLUENCE influence=\"#L\" />\n",
         Ruviv::PE_RESULT_NO_ERROR, &PLightInfluenceBehavior::add()},
        {"no count", "behavior=\"Add\"", "", Ruviv::PE_RESULT_CORRUPT_DATA, nullptr},
        {"an influence missing", "lightCount=\"2\"", "<LIGHTINFLUENCE influence=\"#L\" />\n",
         Ruviv::PE_RESULT_CORRUPT_DATA, nullptr},
        {"an influence without light", "lightCount=\"1\"", "<LIGHTINFLUENCE />\n",
         Ruviv::PE_RESULT_CORRUPT_DATA, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::PrintCapture capture;
        Ruviv::PResult result = Ruviv::PE_RESULT_NO_ERROR;
        PDatabase* to = loadText(light + "<LIGHTINFLUENCENODE id=\"n\" " + c.attributes + " >\n" + body +
                                     c.influences + "</LIGHTINFLUENCENODE>\n",
                                 result);
        EXPECT_EQ(result, c.expected);
        auto* node = Ruviv::linkCast<PLightInfluenceNode>(to->findObject("n"));
        if (c.expected == Ruviv::PE_RESULT_NO_ERROR) {
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->getBehavior(), c.behaviour);
            // The cases with a count of 0 have no first influence to look at.
            if (node->getFirstInfluence() != nullptr) {
                EXPECT_EQ(node->getFirstInfluence()->light, to->findObject("L"));
            }
        } else {
            // A refused node must not stay findable, even though the light element before it is
            // well formed.
            EXPECT_EQ(node, nullptr);
        }
    }
}

} // namespace
