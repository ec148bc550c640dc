/*
 * Checks that one call builds a working playback chain from an animation set, an animation and a
 * scene root, and that unusable input is refused. Each test makes the scene and the set, rebuilds
 * the set's targets and only then asks for chains. Results are found in the database by object
 * name or by counting network instances, and the first test also advances the global clock to see
 * the node move.
 */
#include "NetworkTestSupport.h"

#include "animation/PAnimation.h"
#include "animation/PAnimationNetworkInstanceSimpleHierarchy.h"
#include "animation/PAnimationSet.h"
#include "animation/PSimpleAnimation.h"
#include "animation/PTimeController.h"
#include "animation/PTimeIntervalController.h"
#include "core/PDatabaseIterator.h"
#include "scene/PNode.h"
#include "scene/PRootNode.h"

namespace {

using Ruviv::PE_RESULT_NO_ERROR;

class SimpleAnimationTest : public AnimationTest::NetworkFixture
{
protected:
    // Walks the database instead of looking up names, because later chains get names of their own
    // that a test would have to know.
    uint32_t instanceCount() const
    {
        uint32_t count = 0;
        for (Ruviv::PDatabaseListableIterator<Ruviv::PAnimationNetworkInstance> it(database); it.isValid();
             it.next()) {
            ++count;
        }
        return count;
    }
};

TEST_F(SimpleAnimationTest, BuildsAChainThatLoopsTheAnimation)
{
    Ruviv::PRootNode* root = makeRoot("root");
    Ruviv::PNode* hips = makeNode(root, "hipsNode", "hips");
    auto* set = make<Ruviv::PAnimationSet>("set");
    Ruviv::PAnimation* walk = addAnimation(set, "walk");
    // The keys lie at 1 s and 3 s with x going from 0 to 4, so the interval controller must get
    // base 1 and range 2.
    addChannel(walk, "hips", "Translation", {1, 3}, {0, 0, 0, 4, 0, 0});
    ASSERT_EQ(set->rebuildTargets(), PE_RESULT_NO_ERROR);
    useScratch(16);

    ASSERT_EQ(Ruviv::Extra::createSimpleAnimation(database, set, walk, root), PE_RESULT_NO_ERROR);
    auto* interval =
        Ruviv::linkCast<Ruviv::PTimeIntervalController>(database->findObject("simpleTimeIntervalController"));
    ASSERT_NE(interval, nullptr);
    EXPECT_EQ(interval->getLocalBase(), 1.0f);
    EXPECT_EQ(interval->getLocalRange(), 2.0f);
    EXPECT_NE(database->findObject("simpleAnimationController"), nullptr);
    EXPECT_NE(database->findObject("simpleAnimationTargetBlenderController"), nullptr);
    auto* instance = Ruviv::linkCast<Ruviv::PAnimationNetworkInstanceSimpleHierarchy>(
        database->findObject("simpleAnimationNetworkInstance"));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->getTargetObject(0), hips);

    // The interval gives 1 + (2.5 mod 2) = 1.5 s, a quarter of the way from key 1 to key 3, so x
    // is 4 * 0.25 = 1.
    ASSERT_EQ(Ruviv::PTimeController::advanceGlobalTime(2.5f), PE_RESULT_NO_ERROR);
    Ruviv::updateAnimationNetworks(database);
    EXPECT_FLOAT_EQ(hips->getLocalMatrix().getTranslation().getX(), 1.0f)
        << "2.5 s wraps to 1.5 s of the clip";

    ASSERT_EQ(Ruviv::Extra::createSimpleAnimation(database, set, walk, root), PE_RESULT_NO_ERROR);
    EXPECT_EQ(instanceCount(), 2u) << "a second chain gets names of its own";
}

TEST_F(SimpleAnimationTest, FailuresAndTheWholeDatabase)
{
    Ruviv::PRootNode* root = makeRoot("root");
    auto* set = make<Ruviv::PAnimationSet>("set");
    Ruviv::PAnimation* walk = addAnimation(set, "walk");
    addChannel(walk, "hips", "Translation", {0, 1}, {0, 0, 0, 1, 0, 0});
    ASSERT_EQ(set->rebuildTargets(), PE_RESULT_NO_ERROR);
    // It has no channels, so there is no time range to loop over. It also stays out of the set
    // until the last check.
    auto* timeless = make<Ruviv::PAnimation>("timeless");

    EXPECT_EQ(Ruviv::Extra::createSimpleAnimation(database, set, timeless, root),
              Ruviv::PE_RESULT_INSUFFICIENT_INFORMATION)
        << "an animation without a time range";
    // The lookup by name proves this only because no chain has been built yet in this test.
    EXPECT_EQ(database->findObject("simpleTimeIntervalController"), nullptr) << "nothing was made";
    EXPECT_EQ(Ruviv::Extra::createSimpleAnimation(database, set, walk, nullptr),
              Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);

    // One animation and two roots give two chains. The count also shows that the failed calls
    // above left no instance behind.
    makeRoot("second");
    ASSERT_EQ(Ruviv::Extra::createSimpleAnimationsForDatabase(database), PE_RESULT_NO_ERROR);
    EXPECT_EQ(instanceCount(), 2u) << "one chain per animation and scene root";
    // A single animation without a time range is enough for the whole-database call to report an
    // error. Only the result is checked, not which chains exist by then.
    ASSERT_EQ(set->addAnimation(timeless), PE_RESULT_NO_ERROR);
    EXPECT_EQ(Ruviv::Extra::createSimpleAnimationsForDatabase(database),
              Ruviv::PE_RESULT_INSUFFICIENT_INFORMATION);
}

} // namespace
