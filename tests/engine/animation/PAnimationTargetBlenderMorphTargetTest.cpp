/*
 * Drives a morph-target blender with hand-made slot values and checks which meshes end up with
 * which "weights", then checks that a played morph network survives saving, loading and cloning.
 * The first fixture binds objects to the target names of an animation set; a test fills a slot
 * array, hands it to applyToTargets and reads the weights back from the meshes. The second fixture
 * builds a player and flattens its graph into one string, so that graphs before and after a file
 * can be compared. In both, the set's targets are rebuilt before anything is bound, because slot
 * positions and name indices are looked up in the set.
 */
#include "EvaluationTestSupport.h"
#include "MorphTestSupport.h"

#include "animation/PAnimation.h"
#include "animation/PAnimationNetworkInstanceMorphTarget.h"
#include "animation/PAnimationNetworkInstanceSimpleHierarchy.h"
#include "animation/PAnimationSet.h"
#include "animation/PAnimationTargetBlenderMorphTarget.h"
#include "animation/PModifierNetworkInstance.h"
#include "core/PDatabaseRegistry.h"
#include "core/PLinkHandler.h"
#include "scene/PNode.h"
#include "scene/PRootNode.h"
#include "support/PrintCapture.h"

#include <map>
#include <string>
#include <vector>

namespace {

using AnimationTest::weightsOf;
using Ruviv::PE_RESULT_NO_ERROR;
using Weights = std::vector<float>;

// The 16 entries of a "weights" matrix that holds `first` and zeros after it.
Weights padded(Weights first)
{
    // The size is part of the comparison: padded({0.5f, 0.6f}) is 0.5, 0.6 and fourteen zeros,
    // which differs from the empty vector that stands for a mesh that was not written at all.
    first.resize(16, 0.0f);
    return first;
}

// The position of the target's first entry in the set's target table.
uint32_t entryOf(const Ruviv::PAnimationSet* set, const char* target)
{
    // Table entries hold a name index instead of the name, so the name is resolved once and the
    // table searched for that index. Each target in these tests is animated with a single key
    // type, so its first entry is also its only one.
    const int32_t nameIndex = set->findTargetName(target);
    for (uint32_t i = 0; i < set->getTargetTableCount(); ++i) {
        if (int32_t(set->getTargetTable()[i].targetNameIndex) == nameIndex) {
            return i;
        }
    }
    // FAIL() cannot be used in a function that returns a value. ADD_FAILURE marks the test as
    // failed and lets it run on with position 0.
    ADD_FAILURE() << "no entry for " << target;
    return 0;
}

// Morphed meshes bound by name: three with the morph network's "weights" parameter, one without
// any parameter and a scene node, all targets of one morph-target blender and its instance. Each
// case hands applyToTargets a slot array of its own.
class MorphBlenderTest : public AnimationTest::MorphFixture
{
protected:
    // Also called by hand between the rows of the table test, so every member is assigned anew
    // here and no pointer from an earlier round is kept.
    void SetUp() override
    {
        MorphFixture::SetUp();
        set = make<Ruviv::PAnimationSet>("faces");
        Ruviv::PAnimation* smile = addAnimation(set, "smile");
        // The key types differ on purpose: they decide how many of a slot's four values reach the
        // mesh, four for "face", two for "brow" and one for "jaw".
        addTarget(smile, "face", "MorphTargetWeight4");
        addTarget(smile, "brow", "MorphTargetWeight2");
        addTarget(smile, "jaw", "MorphTargetWeight1");
        // No object of this name is made, so the target stays in the set's list of names with a
        // null binding.
        addTarget(smile, "missing", "MorphTargetWeight3");
        addTarget(smile, "bone", "MorphTargetWeight2");
        addTarget(smile, "plain", "MorphTargetWeight1");
        ASSERT_EQ(set->rebuildTargets(), PE_RESULT_NO_ERROR);

        Ruviv::PModifierNetwork* network = makeMorphNetwork("morphNetwork");
        // The three meshes share one network, yet the tests expect separate weights: the values
        // belong to the mesh's own instance, not to the network.
        for (const char* name : {"face", "brow", "jaw"}) {
            makeMesh(name, network);
        }
        // Made without the morph network, so it has no "weights" parameter to write to.
        plain = make<Ruviv::PModifierNetworkInstance>("plain");
        bone = make<Ruviv::PNode>("bone");

        blender = make<Ruviv::PAnimationTargetBlenderMorphTarget>("morph");
        // The blender needs its set before it becomes the root controller, because
        // setRootController binds objects by the target names that come from the set.
        ASSERT_EQ(blender->setAnimationSet(set, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        instance = make<Ruviv::PAnimationNetworkInstanceMorphTarget>("faceAnimator");
        Ruviv::PResult result = PE_RESULT_NO_ERROR;
        {
            // The capture covers this one call. The result is carried out of the scope so that it
            // is checked after the capture has ended.
            TestSupport::PrintCapture quiet;
            result = instance->setRootController(blender);
        }
        ASSERT_EQ(result, PE_RESULT_NO_ERROR);
    }

public:
    // Two numberings are in use and must not be mixed: at() is a position in the target table and
    // addresses slots, while nameIndex() is a position in the list of target names and addresses
    // bound objects.
    uint32_t at(const char* target) const { return entryOf(set, target); }
    uint32_t nameIndex(const char* target) const
    {
        return static_cast<uint32_t>(set->findTargetName(target));
    }
    Ruviv::PResult apply(const std::vector<AnimationTest::SlotValue>& values)
    {
        // Targets that are not listed in `values` get no slot value, which is how a case leaves a
        // mesh out of the frame.
        const AnimationTest::Slots slots = AnimationTest::makeSlots(set, values);
        return blender->applyToTargets(instance, slots.data());
    }
    std::map<std::string, Weights> meshWeights()
    {
        std::map<std::string, Weights> weights;
        // The meshes are looked up in the database by their own names, not through the instance,
        // so the result stays meaningful after a case has changed the bindings.
        for (const char* name : {"face", "brow", "jaw", "plain"}) {
            weights[name] = weightsOf(database->findObject(name));
        }
        return weights;
    }

    Ruviv::PAnimationSet* set = nullptr;
    Ruviv::PModifierNetworkInstance* plain = nullptr;
    Ruviv::PNode* bone = nullptr;
    Ruviv::PAnimationTargetBlenderMorphTarget* blender = nullptr;
    Ruviv::PAnimationNetworkInstanceMorphTarget* instance = nullptr;
};

// One frame: the bindings to change, the slot values to apply and the weights expected on all four
// meshes, including those that must stay unset.
struct WeightsCase
{
    const char* what;
    // Bindings changed before the frame: target name and the object now bound (null: none).
    std::vector<std::pair<const char*, const char*>> rebind;
    // Each entry needs four values whatever its key type, since the loop reads value[0] to
    // value[3].
    std::vector<std::pair<const char*, Weights>> slots;
    // The "weights" of every mesh afterwards; empty: never set.
    std::map<std::string, Weights> expected;
};

TEST_F(MorphBlenderTest, WeightsLandOnTheMeshOfTheirTargetName)
{
    // Surplus slot values are deliberately not zero. The slot of "brow" holds 0.5, 0.6, 7, 7 and
    // must give 0.5, 0.6 and zeros; that of "jaw" holds -1, 9, 9, 9 and must give -1 alone. A
    // blender that copied all four values would fail here.
    const WeightsCase kCases[] = {
        {"four weights reach the named mesh",
         {},
         {{"face", {0.1f, 0.2f, 0.3f, 0.4f}}},
         {{"face", padded({0.1f, 0.2f, 0.3f, 0.4f})}, {"brow", {}}, {"jaw", {}}, {"plain", {}}}},
        {"a key type of two values passes two, the rest is 0",
         {},
         {{"brow", {0.5f, 0.6f, 7.0f, 7.0f}}},
         {{"face", {}}, {"brow", padded({0.5f, 0.6f})}, {"jaw", {}}, {"plain", {}}}},
        {"several targets in one frame",
         {},
         {{"face", {1, 2, 3, 4}}, {"brow", {5, 6, 0, 0}}, {"jaw", {-1, 9, 9, 9}}},
         {{"face", padded({1, 2, 3, 4})}, {"brow", padded({5, 6})}, {"jaw", padded({-1})}, {"plain", {}}}},
        {"a name no object carries is skipped",
         {},
         {{"missing", {1, 1, 1, 0}}, {"jaw", {0.25f, 0, 0, 0}}},
         {{"face", {}}, {"brow", {}}, {"jaw", padded({0.25f})}, {"plain", {}}}},
        {"a scene node target is skipped",
         {},
         {{"bone", {1, 1, 0, 0}}, {"face", {0, 0, 0, 1}}},
         {{"face", padded({0, 0, 0, 1})}, {"brow", {}}, {"jaw", {}}, {"plain", {}}}},
        {"a mesh without the weights parameter is left as it is",
         {},
         {{"plain", {0.5f, 0, 0, 0}}, {"jaw", {0.5f, 0, 0, 0}}},
         {{"face", {}}, {"brow", {}}, {"jaw", padded({0.5f})}, {"plain", {}}}},
        {"a bound object of the wrong class is skipped",
         {{"face", "bone"}, {"brow", "faceAnimator"}, {"jaw", nullptr}},
         {{"face", {1, 2, 3, 4}}, {"brow", {1, 2, 0, 0}}, {"jaw", {3, 0, 0, 0}}},
         {{"face", {}}, {"brow", {}}, {"jaw", {}}, {"plain", {}}}},
    };
    for (const WeightsCase& c : kCases) {
        SCOPED_TRACE(c.what);
        // Each row starts from new objects, since weights left by an earlier row would hide a mesh
        // that should have stayed unset. The calls remain paired with the framework's own: the
        // first TearDown answers its SetUp, and its final TearDown answers the last SetUp here.
        TearDown();
        SetUp();
        for (const auto& [target, object] : c.rebind) {
            // Only the instance's binding changes. The mesh stays in the database under its name,
            // so meshWeights can still show that it received nothing.
            ASSERT_EQ(instance->setTargetObject(nameIndex(target),
                                                object != nullptr ? database->findObject(object) : nullptr),
                      PE_RESULT_NO_ERROR);
        }
        std::vector<AnimationTest::SlotValue> values;
        for (const auto& [target, value] : c.slots) {
            values.push_back({at(target), {value[0], value[1], value[2], value[3]}});
        }
        // Skipping a target is not an error: the last row skips all its targets and still expects
        // success.
        EXPECT_EQ(apply(values), PE_RESULT_NO_ERROR);
        EXPECT_EQ(meshWeights(), c.expected);
    }
}

TEST_F(MorphBlenderTest, AbsentSlotsAndOtherInstancesSetNothing)
{
    // The slot array exists here but holds no value, unlike the null array further down, which is
    // refused.
    EXPECT_EQ(apply({}), PE_RESULT_NO_ERROR);
    const std::map<std::string, Weights> untouched = {{"face", {}}, {"brow", {}}, {"jaw", {}}, {"plain", {}}};
    EXPECT_EQ(meshWeights(), untouched);

    // The blender drives morph-target instances only.
    Ruviv::PRootNode* root = makeRoot("root");
    auto* other = make<Ruviv::PAnimationNetworkInstanceSimpleHierarchy>("other");
    // The second instance is bound to the same blender and the slot of "face" is filled, so
    // neither a lacking binding nor an empty frame explains the refusal.
    ASSERT_EQ(other->bind(blender, root), PE_RESULT_NO_ERROR);
    const AnimationTest::Slots slots = AnimationTest::makeSlots(set, {{at("face"), {1, 1, 1, 1}}});
    EXPECT_EQ(blender->applyToTargets(other, slots.data()), Ruviv::PE_RESULT_INSUFFICIENT_INFORMATION);
    EXPECT_EQ(blender->applyToTargets(nullptr, slots.data()), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(blender->applyToTargets(instance, nullptr), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    // Had one of the three refused calls written before it returned, "face" would hold 1, 1, 1, 1
    // now.
    EXPECT_EQ(meshWeights(), untouched);
}

TEST_F(MorphBlenderTest, TargetsAreObjectsOfTheInstanceDatabaseByName)
{
    // There is one binding for each target name, counting "missing", whose object is null.
    EXPECT_EQ(instance->getTargetCount(), set->getTargetNameCount());
    EXPECT_EQ(instance->getTargetObject(nameIndex("face")), database->findObject("face"));
    EXPECT_EQ(instance->getTargetObject(nameIndex("bone")), bone);
    EXPECT_EQ(instance->getTargetObject(nameIndex("missing")), nullptr);

    Ruviv::PAnimationTargetBinding binding;
    EXPECT_EQ(instance->findTarget(nullptr, binding), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    // The same binding is passed to all the calls: its object is still null after the two failures
    // and is set by the lookup that succeeds.
    EXPECT_EQ(instance->findTarget("nowhere", binding), Ruviv::PE_RESULT_NOT_FOUND);
    EXPECT_EQ(binding.object, nullptr);
    EXPECT_EQ(instance->findTarget("jaw", binding), PE_RESULT_NO_ERROR);
    EXPECT_EQ(binding.object, database->findObject("jaw"));

    // Setting the root controller again binds the targets anew.
    ASSERT_EQ(instance->setTargetObject(nameIndex("face"), nullptr), PE_RESULT_NO_ERROR);
    TestSupport::PrintCapture quiet;
    ASSERT_EQ(instance->setRootController(blender), PE_RESULT_NO_ERROR);
    // The binding cleared above is back because the name was looked up in the database again.
    EXPECT_EQ(instance->getTargetObject(nameIndex("face")), database->findObject("face"));
    EXPECT_EQ(instance->getTarget(), blender);
}

// The general target blender writes the multi-weight key types into the same parameter: the
// slot's value as the first column, the other columns 0; objects of other classes are skipped.
TEST_F(MorphBlenderTest, TheGeneralBlenderWritesWeightKeysAsTheFirstColumn)
{
    // These target names start with '#', and the weights are still expected on the meshes named
    // without it.
    auto* poses = make<Ruviv::PAnimationSet>("poses");
    Ruviv::PAnimation* pose = addAnimation(poses, "pose");
    addTarget(pose, "#face", "MorphTargetWeight3");
    addTarget(pose, "#brow", "MorphTargetWeight2");
    addTarget(pose, "#jaw", "MorphTargetWeight4");
    addTarget(pose, "#bone", "MorphTargetWeight4");
    ASSERT_EQ(poses->rebuildTargets(), PE_RESULT_NO_ERROR);
    auto* general = make<Ruviv::PAnimationTargetBlenderController>("general");
    ASSERT_EQ(general->setAnimationSet(poses, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    auto* hierarchy = make<Ruviv::PAnimationNetworkInstanceSimpleHierarchy>("hierarchy");
    ASSERT_EQ(hierarchy->bind(general, makeRoot("root")), PE_RESULT_NO_ERROR);

    std::vector<AnimationTest::SlotValue> values;
    // "#jaw" has a channel but no slot value, so its mesh stays unset. "#bone" has a value but is
    // bound to a scene node, so it is skipped without failing the call.
    const std::pair<const char*, Weights> kSlots[] = {
        {"#face", {0.5f, 0.25f, 0.125f, 0}}, {"#brow", {0.75f, -1, 0, 0}}, {"#bone", {1, 1, 1, 1}}};
    for (const auto& [target, value] : kSlots) {
        values.push_back({entryOf(poses, target), {value[0], value[1], value[2], value[3]}});
    }
    const AnimationTest::Slots slots = AnimationTest::makeSlots(poses, values);
    ASSERT_EQ(general->applyToTargets(hierarchy, slots.data()), PE_RESULT_NO_ERROR);
    const std::map<std::string, Weights> expected = {
        {"face", padded({0.5f, 0.25f, 0.125f})}, {"brow", padded({0.75f, -1})}, {"jaw", {}}, {"plain", {}}};
    EXPECT_EQ(meshWeights(), expected);
}

// A played morph network in a file: the blender and the instance keep their class, links and
// bindings through both forms.
class MorphFile : public AnimationTest::MorphFixture
{
protected:
    void build()
    {
        auto* set = make<Ruviv::PAnimationSet>("faces");
        Ruviv::PAnimation* smile = addAnimation(set, "smile");
        // Two keys of four values each: all zero at time 0, then 1, 0.5, 0.25, 0 at time 1.
        addChannel(smile, "face", "MorphTargetWeight4", {0, 1}, {0, 0, 0, 0, 1, 0.5f, 0.25f, 0});
        addChannel(smile, "brow", "MorphTargetWeight1", {0, 1}, {0, 1});
        ASSERT_EQ(set->rebuildTargets(), PE_RESULT_NO_ERROR);
        Ruviv::PModifierNetwork* network = makeMorphNetwork("morphNetwork");
        // The meshes are made before the player, whose targets are bound to them by name.
        makeMesh("face", network);
        makeMesh("brow", network);
        makePlayer("player", set, "smile");
    }

    static std::string nameOf(const Ruviv::PObject* object)
    {
        return object != nullptr ? object->getName() : "-";
    }

    // The blender's and the instance's class, links and bound targets.
    static std::string describe(Ruviv::PDatabase* in)
    {
        auto* blender =
            Ruviv::linkCast<Ruviv::PAnimationTargetBlenderMorphTarget>(in->findObject("playerBlender"));
        auto* player = Ruviv::linkCast<Ruviv::PAnimationNetworkInstanceMorphTarget>(in->findObject("player"));
        // Tested before either pointer is used: an absent object or one of another class gives
        // "missing", which a truncated file may well lead to.
        if (blender == nullptr || player == nullptr) {
            return "missing";
        }
        std::string text = std::string(blender->getType()->getElementName()) + " source " +
                           nameOf(blender->getDataSource()) + " set " + nameOf(blender->getAnimationSet()) +
                           "\n" + player->getType()->getElementName() + " target " +
                           nameOf(player->getTarget());
        for (uint32_t i = 0; i < player->getTargetCount(); ++i) {
            // A null target or one in another database gets "(elsewhere)", so a loaded player that
            // still pointed into the original database would give a different string.
            const Ruviv::PObject* object = player->getTargetObject(i);
            text += " " + nameOf(object) +
                    (object != nullptr && object->getDatabase() == in ? "" : "(elsewhere)");
        }
        return text;
    }
};

TEST_F(MorphFile, BlenderAndInstanceRoundTripThroughBothForms)
{
    build();
    const std::string graph = describe(database);
    // The text is compared with a literal first. Otherwise two graphs that were both "missing"
    // would count as a successful round trip.
    ASSERT_EQ(graph, "ANIMATIONTARGETBLENDERMORPHTARGET source playerController set faces\n"
                     "ANIMATIONNETWORKINSTANCEMORPHTARGET target playerBlender face brow");

    const std::vector<uint8_t> binary = AnimationTest::save(database, true);
    Ruviv::PDatabase* first = makeDatabase("first");
    ASSERT_EQ(AnimationTest::load(first, binary), PE_RESULT_NO_ERROR);
    EXPECT_EQ(describe(first), graph);
    // The XML is written from the database loaded from binary, so the second graph has passed
    // through both forms.
    const std::vector<uint8_t> xml = AnimationTest::save(first, false);
    Ruviv::PDatabase* second = makeDatabase("second");
    ASSERT_EQ(AnimationTest::load(second, xml), PE_RESULT_NO_ERROR);
    EXPECT_EQ(describe(second), graph);

    // A clone of the blender is a morph-target blender over the same data source.
    Ruviv::PDatabase* target = makeDatabase("target");
    Ruviv::PObject* clone = nullptr;
    ASSERT_EQ(database->findObject("playerBlender")->clone(target, clone), PE_RESULT_NO_ERROR);
    auto* blender = Ruviv::linkCast<Ruviv::PAnimationTargetBlenderMorphTarget>(clone);
    ASSERT_NE(blender, nullptr);
    // The clone lives in another database, but its data source is still the original object, not a
    // copy of it.
    EXPECT_EQ(blender->getDataSource(), database->findObject("playerController"));
}

// Every prefix of the file in both forms loads to a result, never a crash; none but the whole file
// gives the whole network.
TEST_F(MorphFile, TruncatedFilesFailWithAResult)
{
    build();
    const std::string graph = describe(database);
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "xml");
        const std::vector<uint8_t> bytes = AnimationTest::save(database, binary);
        TestSupport::PrintCapture quiet;
        uint32_t failed = 0;
        // Prefix lengths are taken in steps, 0, 3, 6 and so on for binary and 0, 11, 22 for XML.
        // The loop stops below bytes.size(), so the whole file is not among them.
        const size_t step = binary ? 3 : 11;
        for (size_t n = 0; n < bytes.size(); n += step) {
            // Made for one prefix and removed from the registry at the end of the round, so that
            // databases do not pile up and the name can be used again.
            Ruviv::PDatabase* loaded = makeDatabase("truncated");
            const Ruviv::PResult result =
                AnimationTest::load(loaded, std::vector<uint8_t>(bytes.begin(), bytes.begin() + n));
            // A shortened file may load without an error; in that case the graph must differ from
            // the full one.
            if (result != PE_RESULT_NO_ERROR) {
                ++failed;
            } else {
                EXPECT_NE(describe(loaded), graph) << n;
            }
            (void)Ruviv::PDatabaseRegistry::removeDatabase(loaded->getId());
        }
        EXPECT_GT(failed, 0u);
    }
}

} // namespace
