/*
 * Tests network instances from planning to playback: how target names are bound to objects, how
 * nodes get output buffers, what happens when scratch memory is short, and how renamed targets
 * survive saving and cloning. The fixture's helpers build a network from the bottom up: an
 * animation set, controllers on it, perhaps a mix of them, a target blender on top, and an
 * instance that binds the blender to a root node. Scratch need follows from that plan as output
 * buffers times targets in the set, and several tests check it by that product.
 */
#include "NetworkTestSupport.h"

#include "animation/PAnimCloneRename.h"
#include "animation/PAnimation.h"
#include "animation/PAnimationController.h"
#include "animation/PAnimationNetworkInstanceSimpleHierarchy.h"
#include "animation/PAnimationSet.h"
#include "animation/PAnimationTargetBlenderController.h"
#include "animation/PAnimationWeightedBlenderController.h"
#include "animation/PTimeController.h"
#include "core/PDatabaseClone.h"
#include "core/PLinkHandler.h"
#include "core/PUserAttribute.h"
#include "scene/PNode.h"
#include "scene/PRootNode.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using Ruviv::PAnimationNetworkInstance;
using Ruviv::PAnimationTargetBinding;
using Ruviv::PE_RESULT_NO_ERROR;

class NetworkInstanceTest : public AnimationTest::NetworkFixture
{
protected:
    // A set whose animation moves each of `targets` in translation, from 0 at time 0 to
    // (1, 2, 3) at time 1.
    Ruviv::PAnimationSet* makeSet(const std::string& name, const std::vector<const char*>& targets)
    {
        auto* set = make<Ruviv::PAnimationSet>(name.c_str());
        Ruviv::PAnimation* animation = addAnimation(set, name + "-move");
        for (const char* target : targets) {
            addChannel(animation, target, "Translation", {0, 1}, {0, 0, 0, 1, 2, 3});
        }
        // Comes after the channels, so that the set's target table covers all of them.
        EXPECT_EQ(set->rebuildTargets(), PE_RESULT_NO_ERROR);
        return set;
    }
    // Plays the set's first animation, so the set must already hold one, as those from makeSet()
    // do.
    Ruviv::PAnimationController* makeController(Ruviv::PAnimationSet* set, const std::string& name)
    {
        auto* controller = make<Ruviv::PAnimationController>(name.c_str());
        EXPECT_EQ(controller->setAnimationSet(set, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        EXPECT_EQ(controller->setAnimation(set->getAnimation(0), Ruviv::getDefaultLinkHandler()),
                  PE_RESULT_NO_ERROR);
        // Created on first use and then shared, so all controllers of a test follow the same time.
        if (clock == nullptr) {
            clock = make<Ruviv::PTimeController>("clock");
        }
        EXPECT_EQ(controller->setTimeController(clock, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        return controller;
    }
    Ruviv::PAnimationTargetBlenderController* makeBlender(Ruviv::PAnimationSet* set, const std::string& name,
                                                          Ruviv::PAnimationDataSource* source)
    {
        auto* blender = make<Ruviv::PAnimationTargetBlenderController>(name.c_str());
        EXPECT_EQ(blender->setAnimationSet(set, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        EXPECT_EQ(blender->setDataSource(source, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        return blender;
    }
    // A null entry in `inputs` leaves that input unconnected but still takes up its index, so
    // later inputs keep their places.
    Ruviv::PAnimationWeightedBlenderController*
    makeMix(Ruviv::PAnimationSet* set, const std::string& name,
            const std::vector<Ruviv::PAnimationDataSource*>& inputs)
    {
        auto* mix = make<Ruviv::PAnimationWeightedBlenderController>(name.c_str());
        EXPECT_EQ(mix->setAnimationSet(set, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        // Must precede the loop, which sets inputs by index within this count.
        EXPECT_EQ(mix->setInputCount(static_cast<uint32_t>(inputs.size())), PE_RESULT_NO_ERROR);
        for (uint32_t i = 0; i < inputs.size(); ++i) {
            EXPECT_EQ(mix->setBlenderInput(i, inputs[i], Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        }
        return mix;
    }
    // Expects the bind to succeed. A test of a failing bind has to create its instance and call
    // bind() itself.
    Ruviv::PAnimationNetworkInstanceSimpleHierarchy*
    makeInstance(const std::string& name, Ruviv::PAnimationTargetBlenderController* blender,
                 Ruviv::PNode* root)
    {
        auto* instance = make<Ruviv::PAnimationNetworkInstanceSimpleHierarchy>(name.c_str());
        EXPECT_EQ(instance->bind(blender, root), PE_RESULT_NO_ERROR);
        return instance;
    }

    // The global animation time.
    Ruviv::PTimeController* clock = nullptr;
};

struct NameCase
{
    const char* name;
    // Name of the object expected (null: none) and the detail.
    const char* object;
    // The number after the second '#', or the semantic's address for an "attr:" name; 0 if there
    // is neither.
    intptr_t detail;
};

// A plain name is looked up among the nodes under the root, and one with a leading '#' among the
// objects of the database. What follows the next '#' becomes the detail in the second form. The
// table is resolved as a whole, so the order of its names matters.
TEST_F(NetworkInstanceTest, FindTargetsBindsEveryNameForm)
{
    Ruviv::PRootNode* root = makeRoot("root");
    Ruviv::PNode* hand = makeNode(root, "handNode", "hand");
    makeNode(hand, "footNode", "foot");
    // Nearer to the root than footNode but after it in depth-first order, so "foot" must find
    // footNode.
    makeNode(root, "secondFoot", "foot");
    // Not attached to the root, so only the form with a leading '#' reaches it.
    Ruviv::PNode* outside = make<Ruviv::PNode>("prop");
    auto* list = make<Ruviv::PUserAttributeList>("propAttributes");
    ASSERT_EQ(outside->addUserData(list), PE_RESULT_NO_ERROR);
    Ruviv::PUserAttributeSemantic* shine = Ruviv::PUserAttributeSemantic::findOrCreate("shine");
    auto* instance = make<Ruviv::PAnimationNetworkInstanceSimpleHierarchy>("instance");

    // "hand#left" takes the one hand node, which leaves nothing for "hand#right" after it. Numbers
    // may have a leading blank and a sign, and text that is no number gives 0. An "attr:" name
    // binds to the attribute list rather than its node, and a semantic that isn't found gives
    // detail 0. "#missing#3" shows that the detail is read even when there is no object.
    const NameCase kCases[] = {
        {"hand#left", "handNode", 0},
        {"hand#right", nullptr, 0},
        {"foot", "footNode", 0},
        {"#prop#2", "prop", 2},
        {"#prop# -7", "prop", -7},
        {"#prop#x", "prop", 0},
        {"#prop", "prop", 0},
        {"#prop#attr:shine", "propAttributes", reinterpret_cast<intptr_t>(shine)},
        {"#prop#attr:unknown", "propAttributes", 0},
        {"#missing#3", nullptr, 3},
        {"nobody", nullptr, 0},
    };
    std::vector<const char*> names;
    for (const NameCase& c : kCases) {
        names.push_back(c.name);
    }
    std::vector<PAnimationTargetBinding> bindings(names.size());
    EXPECT_EQ(instance->findTargets(names.data(), bindings.data(), uint32_t(names.size())),
              Ruviv::PE_RESULT_NOT_INITIALIZED)
        << "no root yet";
    // A root is enough for finding targets; no blender has been bound.
    ASSERT_EQ(instance->setRoot(root), PE_RESULT_NO_ERROR);
    EXPECT_EQ(instance->findTargets(nullptr, bindings.data(), 1), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    // Names that find nothing don't fail the batch: they come back with a null object, so callers
    // must check the bindings one by one.
    ASSERT_EQ(instance->findTargets(names.data(), bindings.data(), uint32_t(names.size())),
              PE_RESULT_NO_ERROR);
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(kCases[i].name);
        if (kCases[i].object == nullptr) {
            EXPECT_EQ(bindings[i].object, nullptr);
        } else {
            ASSERT_NE(bindings[i].object, nullptr);
            EXPECT_STREQ(bindings[i].object->getName(), kCases[i].object);
        }
        EXPECT_EQ(bindings[i].detail, kCases[i].detail);
    }

    PAnimationTargetBinding one;
    EXPECT_EQ(instance->findTarget("hand#right", one), PE_RESULT_NO_ERROR)
        << "alone, the name finds its node";
    EXPECT_EQ(one.object, hand);
    PAnimationTargetBinding none;
    // Unlike the batch, a single lookup reports a missing target through its result.
    EXPECT_EQ(instance->findTarget("nobody", none), Ruviv::PE_RESULT_NOT_FOUND);
    EXPECT_EQ(instance->findTarget(nullptr, none), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
}

// Checks the records that binding creates. The root node has no children here, which shows that
// the plan depends on the network and the set, not on targets being found.
TEST_F(NetworkInstanceTest, PlanSharesBuffersAndSkipsUnconnectedInputs)
{
    Ruviv::PRootNode* root = makeRoot("root");
    Ruviv::PAnimationSet* set = makeSet("set", {"a", "b"});

    auto* single =
        makeInstance("single", makeBlender(set, "singleBlender", makeController(set, "alone")), root);
    EXPECT_EQ(single->getNodeCount(), 1u);
    EXPECT_EQ(single->getBufferCount(), 1u);
    EXPECT_EQ(single->getNodeRecord(0)->outputBuffer, 0u);
    // One buffer times the set's two targets, a and b.
    EXPECT_EQ(single->getScratchNeed(), 2u);

    Ruviv::PAnimationController* a = makeController(set, "A");
    Ruviv::PAnimationController* b = makeController(set, "B");
    Ruviv::PAnimationWeightedBlenderController* mix = makeMix(set, "mix", {a, nullptr, b});
    auto* blended = makeInstance("blended", makeBlender(set, "mixBlender", mix), root);
    ASSERT_EQ(blended->getNodeCount(), 3u);
    const PAnimationNetworkInstance::NodeRecord* top = blended->getNodeRecord(0);
    EXPECT_EQ(top->node, mix) << "record 0 is the root data source";
    EXPECT_EQ(top->outputBuffer, 0u);
    ASSERT_EQ(top->inputCount, 2u) << "the null input is not planned";
    // Indexed by controller, 0 for A and 1 for B, because the test doesn't fix which of records 1
    // and 2 belongs to which.
    uint32_t bufferOf[2] = {};
    for (uint32_t i = 1; i < 3; ++i) {
        const PAnimationNetworkInstance::NodeRecord* record = blended->getNodeRecord(i);
        EXPECT_EQ(record->inputCount, 0u);
        // The mix writes buffer 0 while it reads its inputs, so an input placed there would be
        // overwritten during the blend.
        EXPECT_NE(record->outputBuffer, 0u) << "no input shares the root's buffer";
        bufferOf[record->node == a ? 0 : 1] = record->outputBuffer;
    }
    EXPECT_EQ(top->inputBuffers[0], bufferOf[0]) << "inputs keep their order: A first";
    EXPECT_EQ(top->inputBuffers[1], bufferOf[1]);
    EXPECT_NE(bufferOf[0], bufferOf[1]);
    EXPECT_EQ(blended->getBufferCount(), 3u);
    // Three buffers, for mix, A and B, times two targets.
    EXPECT_EQ(blended->getScratchNeed(), 6u);
    const uint32_t offsets[2] = {blended->getNodeRecord(1)->instanceDataOffset,
                                 blended->getNodeRecord(2)->instanceDataOffset};
    // Instance data starts at a multiple of 16 bytes.
    EXPECT_EQ(offsets[0] % 16, 0u);
    EXPECT_NE(offsets[0], offsets[1]) << "each controller has its own instance data";
}

TEST_F(NetworkInstanceTest, LoopsAndEmptySetsAreHandled)
{
    Ruviv::PRootNode* root = makeRoot("root");
    Ruviv::PAnimationSet* set = makeSet("set", {"a"});
    Ruviv::PAnimationWeightedBlenderController* loop = makeMix(set, "loop", {makeController(set, "c")});
    // The mix can't be in its own input list before it exists, so it is created with one input and
    // then widened to take itself as the second.
    ASSERT_EQ(loop->setInputCount(2), PE_RESULT_NO_ERROR);
    ASSERT_EQ(loop->setBlenderInput(1, loop, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    auto* looped = make<Ruviv::PAnimationNetworkInstanceSimpleHierarchy>("looped");
    // Connecting the loop was accepted; bind() is where it is refused.
    EXPECT_EQ(looped->bind(makeBlender(set, "loopBlender", loop), root), Ruviv::PE_RESULT_CORRUPT_DATA);

    auto* empty = make<Ruviv::PAnimationSet>("empty");
    // Has no data source either, and still binds: with no targets there is nothing to evaluate.
    auto* emptyBlender = make<Ruviv::PAnimationTargetBlenderController>("emptyBlender");
    ASSERT_EQ(emptyBlender->setAnimationSet(empty, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    auto* idle = makeInstance("idle", emptyBlender, root);
    // An update without any scratch memory must succeed when the need is 0.
    useScratch(0);
    EXPECT_EQ(idle->update(), PE_RESULT_NO_ERROR) << "an empty table evaluates nothing";
    EXPECT_EQ(idle->getScratchNeed(), 0u);
}

// The big instance is created before the small one and needs more than there is, so the small one
// moves only if the batch goes on after a failure.
TEST_F(NetworkInstanceTest, AnInstanceNeedingMoreScratchIsSkippedAndTheBatchMovesOn)
{
    Ruviv::PRootNode* root = makeRoot("root");
    Ruviv::PNode* a = makeNode(root, "aNode", "a");
    Ruviv::PNode* lone = makeNode(root, "loneNode", "lone");
    Ruviv::PAnimationSet* wide = makeSet("wide", {"a", "b", "c", "d"});
    Ruviv::PAnimationWeightedBlenderController* mix =
        makeMix(wide, "mix", {makeController(wide, "first"), makeController(wide, "second")});
    auto* big = makeInstance("big", makeBlender(wide, "bigBlender", mix), root);
    // Three buffers (the mix and two controllers) times four targets. Targets b, c and d have no
    // node here but count all the same.
    ASSERT_EQ(big->getScratchNeed(), 12u);
    Ruviv::PAnimationSet* narrow = makeSet("narrow", {"lone"});
    makeInstance("small", makeBlender(narrow, "smallBlender", makeController(narrow, "only")), root);

    // Between the two needs: less than 12 for the big instance, more than 1 x 1 for the small one.
    useScratch(10);
    ASSERT_EQ(Ruviv::PTimeController::advanceGlobalTime(0.5f), PE_RESULT_NO_ERROR);
    // A direct update reports the shortage, which the batch call below gives no sign of.
    EXPECT_EQ(big->update(), Ruviv::PE_RESULT_INSUFFICIENT_DATA);
    Ruviv::updateAnimationNetworks(database);
    EXPECT_EQ(a->getLocalMatrix().getTranslation().getX(), 0.0f) << "the big instance stays as it was";
    // Halfway from 0 to (1, 2, 3) the y value is 2 x 0.5 = 1. For the skipped node above, x would
    // have become 0.5.
    EXPECT_EQ(lone->getLocalMatrix().getTranslation().getY(), 1.0f) << "the next instance was evaluated";
}

// A target bound by hand to an object of another name must be found again after loading. The file
// therefore carries the pair of authored and bound name.
TEST_F(NetworkInstanceTest, RenameTableRoundTrip)
{
    Ruviv::PRootNode* root = makeRoot("root");
    Ruviv::PNode* lamp = make<Ruviv::PNode>("lamp2");
    Ruviv::PAnimationSet* set = makeSet("set", {"#lamp"});
    auto* instance = makeInstance("instance", makeBlender(set, "blender", makeController(set, "c")), root);
    EXPECT_EQ(instance->getTargetObject(0), nullptr) << "no object carries the authored name";
    // Overrides the failed lookup. This difference between "lamp" and "lamp2" is what fills the
    // rename table on saving.
    ASSERT_EQ(instance->setTargetObject(0, lamp), PE_RESULT_NO_ERROR);

    const std::vector<uint8_t> bytes = AnimationTest::save(database, true);
    Ruviv::PDatabase* copy = makeDatabase("copy");
    ASSERT_EQ(AnimationTest::load(copy, bytes), PE_RESULT_NO_ERROR);
    auto* loaded =
        static_cast<Ruviv::PAnimationNetworkInstanceSimpleHierarchy*>(copy->findObject("instance"));
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->getRenameTable(), nullptr);
    ASSERT_EQ(loaded->getRenameTable()->getPairCount(), 1u);
    EXPECT_STREQ(loaded->getRenameTable()->getAuthoredName(0), "lamp");
    EXPECT_STREQ(loaded->getRenameTable()->getBoundName(0), "lamp2");
    ASSERT_EQ(loaded->getTargetCount(), 1u);
    // Must be the loaded database's own node, not the one the original instance points to.
    EXPECT_EQ(loaded->getTargetObject(0), copy->findObject("lamp2"));
    // Two nulls would pass the comparison above.
    EXPECT_NE(loaded->getTargetObject(0), nullptr);

    // A table that promises more pairs than its strings hold fails the load.
    const std::vector<uint8_t> xml = AnimationTest::save(database, false);
    std::string text(xml.begin(), xml.end());
    const size_t count = text.find("renameCount=\"1\"");
    // Makes sure the text is there to be changed; otherwise an undamaged file would be loaded
    // below.
    ASSERT_NE(count, std::string::npos) << text;
    text.replace(count, std::strlen("renameCount=\"1\""), "renameCount=\"9\"");
    Ruviv::PDatabase* damaged = makeDatabase("damaged");
    EXPECT_EQ(AnimationTest::load(damaged, std::vector<uint8_t>(text.begin(), text.end())),
              Ruviv::PE_RESULT_CORRUPT_DATA);
}

TEST_F(NetworkInstanceTest, RenameTableFromADatabaseClone)
{
    Ruviv::PNode* lamp = make<Ruviv::PNode>("lamp");
    make<Ruviv::PNode>("post");
    Ruviv::PDatabase* copy = makeDatabase("copy");
    // Occupies the name in the target database, so the clone of lamp has to get another one, while
    // post keeps its own.
    make<Ruviv::PNode>(copy, "lamp");
    Ruviv::PSceneCloner cloner(database, copy);
    Ruviv::PObject* clone = nullptr;
    ASSERT_EQ(cloner.cloneObject(lamp, copy, clone), PE_RESULT_NO_ERROR);
    ASSERT_EQ(cloner.cloneObject(database->findObject("post"), copy, clone), PE_RESULT_NO_ERROR);
    Ruviv::PAnimCloneRename table;
    ASSERT_EQ(table.setFromClone(cloner), PE_RESULT_NO_ERROR);
    ASSERT_EQ(table.getPairCount(), 1u) << "only the clone that got another name";
    EXPECT_STREQ(table.getAuthoredName(0), "lamp");
    // The new name is taken from the clone itself, so the test doesn't depend on how the cloner
    // forms names.
    EXPECT_STREQ(table.lookup("lamp"), cloner.findClone(lamp)->getName());
    EXPECT_STRNE(table.lookup("lamp"), "lamp");
}

TEST(PAnimCloneRename, BuffersAreCheckedBeforeUse)
{
    Ruviv::PAnimCloneRename table;
    // Four strings, each with its terminator, since the literal adds the last one: 8 bytes that
    // make the pairs a to b and c to d.
    const char good[] = "a\0b\0c\0d";
    ASSERT_EQ(table.setFromBuffer(good, sizeof(good), 2), PE_RESULT_NO_ERROR);
    EXPECT_STREQ(table.lookup("c"), "d");
    // A name without an entry comes back unchanged, so callers can use the result without a check.
    EXPECT_STREQ(table.lookup("b"), "b") << "only authored names are looked up";
    // One pair as promised, but the last string has no terminator within the 3 bytes, and reading
    // it would run past the end.
    const char unterminated[] = {'a', 0, 'b'};
    EXPECT_EQ(table.setFromBuffer(unterminated, sizeof(unterminated), 1), Ruviv::PE_RESULT_CORRUPT_DATA);
    // A refused buffer also clears the pairs loaded before, so no stale names remain.
    EXPECT_TRUE(table.isEmpty());
    // Five pairs would need ten strings, and the buffer holds four.
    EXPECT_EQ(table.setFromBuffer(good, sizeof(good), 5), Ruviv::PE_RESULT_CORRUPT_DATA);
}

} // namespace
