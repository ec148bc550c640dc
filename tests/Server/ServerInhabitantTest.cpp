/*
 * Checks the fin's rules one at a time in a small scene: size and seed, hops, attraction, numbing,
 * growth, camera distance and the state sent to clients. Some tests call a method and read the
 * result straight from the fin or its box; others step the scene frame by frame and watch the
 * state change, with a frame cap so that a fin that never changes fails instead of hanging. The
 * server instance and its outgoing messages are shared, so a test that counts messages has to
 * clear them first. Negative vertical speeds point upwards.
 */
#include "Server/ServerInhabitant.h"

#include "BoxTestObjects.h"
#include "EnemyTestSupport.h"
#include "FinScene.h"

#include "support/ConstantOverride.h"
#include "Foundation/Constants.h"
#include "Networking/ObjectEventPackets.h"
#include "Networking/ObjectStatePackets.h"
#include "Networking/SFXFactory.h"
#include "Networking/SoundPackets.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerObjectFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using TestSupport::ConstantOverride;

// Turns counts of simulated frames into seconds, for the bounds on timers and air time.
constexpr float kFrame = 1.0f / 60.0f;

// The expected seeds equal 500 times the truncated x plus the truncated y: (10.7, -3.2) gives 5000
// - 3 = 4997. Rounding down instead of towards zero would give 4996 here and -5497 for the
// mirrored position.
TEST(ServerInhabitant, TheSeedTruncatesThePositionAndTheSizeIsItsFirstDraw)
{
    const struct
    {
        Vector2 position;
        int32_t seed;
    } cases[] = {{{10.7f, -3.2f}, 4997}, {{-10.7f, 3.2f}, -4997}, {{30.0f, 28.0f}, 15028}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        float firstSize = 0.0f;
        // Each load builds a fresh scene from the same position, so the second fin must draw
        // exactly the same size as the first; a draw from a shared or unseeded generator would
        // differ.
        for (int load = 0; load < 2; ++load) {
            FinScene scene;
            FinSettings settings;
            settings.position = c.position;
            ServerInhabitant* fin = scene.addFin(settings);
            EXPECT_EQ(fin->getRandomSeed(), c.seed);
            EXPECT_GE(fin->getSize(), 0.8f);
            EXPECT_LE(fin->getSize(), 1.2f);
            if (load == 0) {
                firstSize = fin->getSize();
            } else {
                EXPECT_EQ(fin->getSize(), firstSize);
            }
            EXPECT_FLOAT_EQ(fin->getBox()->getSize().x, 2.4f * fin->getSize());
            EXPECT_FLOAT_EQ(fin->getBox()->getMass(), 0.2f * fin->getSize());
            EXPECT_EQ(fin->getState(), ServerInhabitant::kIdle);
            EXPECT_TRUE(fin->getDecisionTimer().isRunning());
            EXPECT_TRUE(fin->canRideLevelMen());
        }
    }
}

// Both records fit the same parameter, so a record that is not a fin's has to be turned down with
// null instead of being read as one.
TEST(ServerInhabitant, TheFactoryMakesFinsOnlyFromFinRecords)
{
    FinScene scene;
    std::unique_ptr<FinData> fin = finRecord({});
    ObjectData plain(4, Vector2(30.0f, 28.0f), 0.0f);
    EXPECT_NE(ServerInhabitant::create(scene.grid.level(), fin.get(), 700), nullptr);
    EXPECT_EQ(ServerInhabitant::create(scene.grid.level(), &plain, 701), nullptr);
}

// At the default steepness the factor is the reciprocal of the size, so 0.8 gives 1.25 and a small
// fin hops further. Sizes below 0.1 are raised to 0.1, which keeps zero and negative input from
// dividing by zero and holds the factor to 10.
TEST(ServerInhabitant, TheSizeFactorScalesHopsAndTheSizeKeepsAFloor)
{
    FinScene scene;
    ServerInhabitant* fin = scene.addFin();
    const struct
    {
        float given;
        float size;
        float factor;
    } cases[] = {{1.0f, 1.0f, 1.0f}, {0.8f, 0.8f, 1.25f}, {1.8f, 1.8f, 0.556f},
                 {0.5f, 0.5f, 2.0f}, {0.0f, 0.1f, 10.0f},  {-3.0f, 0.1f, 10.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        fin->setSize(c.given);
        EXPECT_FLOAT_EQ(fin->getSize(), c.size);
        EXPECT_NEAR(fin->sizeFactor(), c.factor, 0.001f);
        EXPECT_FLOAT_EQ(fin->getBox()->getSize().x, 2.4f * c.size);
        EXPECT_FLOAT_EQ(fin->getBox()->getMass(), 0.2f * c.size);
    }
    // A steeper constant pushes the factor of size 1.8 from 0.556 down to exactly 0.1, so a large
    // fin still has a positive factor. The override must stay alive through both calls below.
    ConstantOverride<float> steep(INHABITANT_SIZE_FACTOR, 3.0f);
    fin->setSize(1.8f);
    EXPECT_FLOAT_EQ(fin->sizeFactor(), 0.1f);
}

// With a height of 5 and a step of 4, a full hop covers 4 units. At 10 and 6 units from the target
// it takes full hops and reports false; at 2 units it takes half a hop, with height 2.5 and launch
// speed sqrt(2 * 150 * 2.5) = 27.39, and reports true.
TEST(ServerInhabitant, HopsTowardsATargetInStepsOfTheJumpDistance)
{
    FinScene scene;
    ServerInhabitant* fin = scene.addFin();
    // The fin starts above the ground, so it gets some frames to settle before its position is
    // taken as the start.
    scene.run(20);
    PhysicsBox& box = *fin->getBox();
    const float start = box.getPosition().x;
    const float target = start + 10.0f;
    const struct
    {
        float x;
        bool arrived;
        float vx;
        float vy;
    } hops[] = {{start, false, 7.746f, -38.73f}, {start + 4.0f, false, 7.746f, -38.73f},
                {start + 8.0f, true, 5.477f, -27.39f}};
    for (const auto& hop : hops) {
        SCOPED_TRACE(hop.x - start);
        box.teleport(hop.x, box.getPosition().y);
        EXPECT_EQ(fin->hopTowards(target, 5.0f, 4.0f), hop.arrived);
        EXPECT_NEAR(box.getVelocity(0), hop.vx, 0.01f);
        EXPECT_NEAR(box.getVelocity(1), hop.vy, 0.01f);
    }
    // The speed is cleared by hand, so the zero below shows that a fin already on its target is
    // not launched. A jump of no height would still leave a vertical speed of -1.
    box.setVelocity(Vector2());
    box.teleport(target, box.getPosition().y);
    EXPECT_TRUE(fin->hopTowards(target, 5.0f, 4.0f));
    EXPECT_EQ(box.getVelocity(), Vector2());
}

// With nothing to care about the fin idles, decides, hops its series and idles again; the series
// moves it towards its target and the seed grows by one per decision on the authority.
TEST(ServerInhabitant, IdlesThenHopsASeriesAndComesBackToIdle)
{
    FinScene scene;
    ServerInhabitant* fin = scene.addFin();
    const int32_t seed = fin->getRandomSeed();
    const float start = fin->getBox()->getPosition().x;
    int frames = 0;
    while (fin->getState() == ServerInhabitant::kIdle && frames < 300) {
        scene.run(1);
        ++frames;
    }
    ASSERT_EQ(fin->getState(), ServerInhabitant::kHopping);
    // The shortest idle time is 2.2 * 0.6 = 1.32 seconds; the 0.02 allows for a little more than
    // one frame of rounding.
    EXPECT_GE(frames * kFrame, 2.2f * 0.6f - 0.02f);
    EXPECT_EQ(fin->getRandomSeed(), seed + 1);
    const float target = fin->getHopTargetX();
    EXPECT_GE(std::fabs(target - start), 4.0f);
    EXPECT_LE(std::fabs(target - start), 12.0f);
    EXPECT_GE(fin->getHopsLeft(), 1);
    EXPECT_LE(fin->getHopsLeft(), 5);
    EXPECT_EQ(fin->getFacing(), target < start ? -1 : 1);
    // The frame count runs on from the idle phase, so 900 caps both phases together.
    while (fin->getState() == ServerInhabitant::kHopping && frames < 900) {
        scene.run(1);
        ++frames;
    }
    EXPECT_EQ(fin->getState(), ServerInhabitant::kIdle);
    EXPECT_TRUE(fin->isHopsDone());
    const float moved = fin->getBox()->getPosition().x - start;
    // Multiplying by the sign of the direction measures progress towards the target on either
    // side: a move of -3 towards a target on the left counts as 3.
    EXPECT_GT(moved * float(target - start > 0.0f ? 1 : -1), 0.5f);
}

// The distance comes first and the height second here, the reverse of hopTowards. A height of 5 at
// gravity 150 gives sqrt(2 * 150 * 5) = 38.73 upwards and 2 * 38.73 / 150 = 0.5164 seconds in the
// air, over which the 4 units are spread.
TEST(ServerInhabitant, AFullHopMatchesTheJumpFormula)
{
    FinScene scene;
    ServerInhabitant* fin = scene.addFin();
    fin->jump(4.0f, 5.0f);
    EXPECT_NEAR(fin->getBox()->getVelocity(1), -38.73f, 0.01f);
    EXPECT_NEAR(fin->getBox()->getVelocity(0), 4.0f / 0.5164f, 0.01f);
    // No height gives the unit launch speed of the helper.
    fin->jump(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(fin->getBox()->getVelocity(1), -1.0f);
    EXPECT_FLOAT_EQ(fin->getBox()->getVelocity(0), 0.0f);
}

// The distance is measured to the right of the fin, and the pull is the strength expected there.
struct PullCase
{
    float distance;
    float pull;
};

// The pull is one over a divisor that rises evenly from 1 at distance 1 to 10 at distance 25.
// Halfway, at 13, the divisor is 5.5 and the pull 0.1818; nearer than 1 or beyond 25 it stays at 1
// or 0.1.
TEST(ServerInhabitant, APullWeakensWithDistanceFromFullToTheTenth)
{
    FinScene scene;
    ServerInhabitant* fin = scene.addFin();
    const Vector2 own = fin->getBox()->getPosition();
    const PullCase cases[] = {{0.5f, 1.0f}, {1.0f, 1.0f}, {5.0f, 0.4f}, {13.0f, 0.1818f}, {25.0f, 0.1f}, {30.0f, 0.1f}};
    for (const PullCase& c : cases) {
        SCOPED_TRACE(c.distance);
        BoxObject* pim = scene.addBox(0, own + Vector2(c.distance, 0.0f), {1.0f, 1.0f}, false);
        // This fin loves and hates nothing, so the evaluation finds no target and only resets the
        // sums. Without it the pulls of earlier cases would add up.
        fin->evaluateAttractions();
        // The first argument is the squared distance. Applying a pull adds to the sums but does
        // not choose a focus, which stays null.
        fin->applyAttraction(c.distance * c.distance, pim, true);
        EXPECT_NEAR(fin->getFocusStrength(), c.pull, 0.001f);
        EXPECT_NEAR(fin->getAttraction().x, c.pull, 0.001f);
        EXPECT_EQ(fin->getFocus(), nullptr);
        fin->evaluateAttractions();
        // A hated object pushes the other way with the same strength, and adds nothing to the
        // focus strength, which only loved ones raise.
        fin->applyAttraction(c.distance * c.distance, pim, false);
        EXPECT_NEAR(fin->getAttraction().x, -c.pull, 0.001f);
        EXPECT_FLOAT_EQ(fin->getFocusStrength(), 0.0f);
    }
}

// A rain's diamonds start where the collector stands: no direction, and nothing that is not a number.
TEST(ServerInhabitant, AnObjectAtTheFinsOwnPlaceAddsNoDirection)
{
    FinScene scene;
    ServerInhabitant* fin = scene.addFin();
    BoxObject* diamond = scene.addBox(5, fin->getBox()->getPosition());
    fin->evaluateAttractions();
    fin->applyAttraction(0.0f, diamond, true);
    EXPECT_EQ(fin->getAttraction(), Vector2());
    // The strength is still full, since a distance of zero lies within the nearest unit; only the
    // direction is missing.
    EXPECT_FLOAT_EQ(fin->getFocusStrength(), 1.0f);
}

// A negative distance puts the target on the fin's left. The found flag is the expected return
// value, and a negative pull points left.
struct AttractionCase
{
    const char* name;
    std::set<InhabitantTarget> loves;
    std::set<InhabitantTarget> hates;
    float distance;
    bool found;
    float pullX;
};

// The range of 25 is exclusive: 24.9 counts, 25.0 does not. A character both loved and hated
// counts as loved, so the pull at 5 units is 0.4, neither -0.4 nor zero.
TEST(ServerInhabitant, AttractionsCountLovedAndHatedObjectsInRange)
{
    const std::set<InhabitantTarget> pim = {InhabitantTarget::Pim};
    const std::set<InhabitantTarget> lox = {InhabitantTarget::Lox};
    const AttractionCase cases[] = {
        {"loved just inside the range", pim, {}, 24.9f, true, 0.1f},
        {"loved exactly at the range", pim, {}, 25.0f, false, 0.0f},
        {"hated nearby", {}, pim, 5.0f, true, -0.4f},
        {"hated on the left", {}, pim, -5.0f, true, 0.4f},
        {"loved and hated", pim, pim, 5.0f, true, 0.4f},
        {"another character", lox, {}, 5.0f, false, 0.0f},
    };
    for (const AttractionCase& c : cases) {
        SCOPED_TRACE(c.name);
        FinScene scene;
        FinSettings settings;
        settings.position = {20.0f, 28.0f};
        settings.loves = c.loves;
        settings.hates = c.hates;
        ServerInhabitant* fin = scene.addFin(settings);
        const Vector2 own = fin->getBox()->getPosition();
        BoxObject* target = scene.addPlayer(0, Vector2(own.x + c.distance, own.y));
        // A second character stands nearer than most of the targets but is on neither list, so
        // counting it would spoil the expected pull and focus.
        scene.addPlayer(2, Vector2(own.x + 3.0f, own.y));
        EXPECT_EQ(fin->evaluateAttractions(), c.found);
        EXPECT_NEAR(fin->getAttraction().x, c.pullX, 0.005f);
        // Only a loved object becomes the focus; a hated one is found and pushes the fin, yet
        // leaves the focus null.
        EXPECT_EQ(fin->getFocus(), c.found && !c.loves.empty() ? target : nullptr);
    }
}

// The regions meet at x = 23, between the fin at 20 and Pim at 25. They are only 5 units apart,
// well within range, so the split alone decides the result.
TEST(ServerInhabitant, AttractionsStayInTheFinsRegionUnlessItSeesThroughTheSplit)
{
    for (bool seeThroughSplit : {false, true}) {
        SCOPED_TRACE(seeThroughSplit);
        FinScene scene;
        scene.grid.addRegion(Rectanglei(0, 0, 23, 40));
        scene.grid.addRegion(Rectanglei(23, 0, 64, 40));
        FinSettings settings;
        settings.position = {20.0f, 28.0f};
        settings.loves = {InhabitantTarget::Pim};
        settings.seeThroughSplit = seeThroughSplit;
        ServerInhabitant* fin = scene.addFin(settings);
        scene.addPlayer(0, Vector2(25.0f, 28.0f));
        EXPECT_EQ(fin->evaluateAttractions(), seeThroughSplit);
    }
}

// A fin that loves Pim runs and hops after him while he is near, and settles back to idle once he
// has gone.
TEST(ServerInhabitant, ALovedCharacterDrawsTheFinAndItStopsWhenHeLeaves)
{
    FinScene scene;
    FinSettings settings;
    settings.position = {20.0f, 28.0f};
    settings.loves = {InhabitantTarget::Pim};
    ServerInhabitant* fin = scene.addFin(settings);
    BoxObject* pim = scene.addPlayer(0, Vector2(30.0f, 29.0f));
    scene.run(30);
    EXPECT_EQ(fin->getState(), ServerInhabitant::kAttracted);
    EXPECT_GT(fin->getBox()->getVelocity(0), 0.0f);
    EXPECT_LE(fin->getBox()->getVelocity(0), 10.0f);
    EXPECT_EQ(fin->getFocus(), pim);
    Server::getInstance().getCollection()->remove(pim);
    int frames = 0;
    while (fin->getState() == ServerInhabitant::kAttracted && frames < 600) {
        scene.run(1);
        ++frames;
    }
    EXPECT_EQ(fin->getState(), ServerInhabitant::kIdle);
    // Going back to idle has to end the run as well: the sideways speed is gone and the friction
    // is at 0.97.
    EXPECT_FLOAT_EQ(fin->getBox()->getVelocity(0), 0.0f);
    EXPECT_FLOAT_EQ(fin->getBox()->getFriction(0), 0.97f);
}

// Counts the bounce sounds among the messages still waiting to go out, so the result covers
// everything since the last clear.
int finBounces()
{
    int count = 0;
    for (StandardSoundPacket* sound : sentMessages<StandardSoundPacket>()) {
        count += sound->sound == uint32_t(SoundEffect::FinBounce) ? 1 : 0;
    }
    return count;
}

TEST(ServerInhabitant, ALongFallNumbsItAndItWakesWithAHopAfterItsRest)
{
    for (float wakeUpHop : {2.0f, 0.0f}) {
        SCOPED_TRACE(wakeUpHop);
        ConstantOverride<float> hop(INHABITANT_WAKE_UP_HOP, wakeUpHop);
        FinScene scene;
        // Thrown up before it first lands: more than a second in the air.
        ServerInhabitant* fin = scene.addFin();
        // At gravity 150 a launch of 120 rises for 0.8 seconds and takes as long to come back,
        // which passes the one second checked below.
        fin->getBox()->setVelocity(1, -120.0f);
        int frames = 0;
        while (fin->getState() != ServerInhabitant::kNumbed && frames < 120) {
            scene.run(1);
            ++frames;
        }
        ASSERT_EQ(fin->getState(), ServerInhabitant::kNumbed);
        EXPECT_GT(frames * kFrame, 1.0f);
        EXPECT_FALSE(fin->canRideLevelMen());
        // The rest is not timed from the moment of numbing: the timer is still stopped here and
        // starts later.
        EXPECT_FALSE(fin->getDecisionTimer().isRunning());
        while (fin->getState() == ServerInhabitant::kNumbed && frames < 600) {
            scene.run(1);
            ++frames;
            // True only in the frame of waking, because the loop ends right after it. With a
            // wake-up hop of 0 the fin must stay on the ground.
            if (fin->getState() == ServerInhabitant::kIdle) {
                // The hop takes it off the ground in the frame it wakes.
                EXPECT_EQ(fin->getBox()->isGrounded(), wakeUpHop == 0.0f);
            }
        }
        EXPECT_EQ(fin->getState(), ServerInhabitant::kIdle);
        EXPECT_TRUE(fin->canRideLevelMen());
        EXPECT_FLOAT_EQ(fin->getRollAngle(), 0.0f);
    }
}

TEST(ServerInhabitant, NumbingAgainRestartsTheSoundAndTheRestTime)
{
    FinScene scene;
    ServerInhabitant* fin = scene.addFin();
    scene.run(60);
    Server::getInstance().clearOutgoingMessages();
    fin->setState(ServerInhabitant::kNumbed);
    // Half a second is shorter than the shortest rest of 0.8 seconds, so the fin is still numbed
    // when it is numbed again below.
    scene.run(30);
    const float remaining = fin->getDecisionTimer().getRemaining();
    EXPECT_TRUE(fin->getDecisionTimer().isRunning());
    EXPECT_LT(remaining, fin->getDecisionTimer().getDuration());
    Server::getInstance().clearOutgoingMessages();
    fin->setState(ServerInhabitant::kNumbed);
    // One frame must be enough to play the sound and restart the timer, so the time remaining may
    // lag the full duration by a single frame at most.
    scene.run(1);
    EXPECT_EQ(finBounces(), 1);
    const float duration = fin->getDecisionTimer().getDuration();
    EXPECT_GE(duration, 0.8f);
    EXPECT_LE(duration, 1.2f);
    EXPECT_NEAR(fin->getDecisionTimer().getRemaining(), duration, kFrame + 0.001f);
}

TEST(ServerInhabitant, AnUnnumbableFinKeepsItsStateButIsStillThrown)
{
    FinScene scene;
    FinSettings settings;
    settings.unnumbable = true;
    ServerInhabitant* fin = scene.addFin(settings);
    fin->getBox()->setVelocity(1, -120.0f);
    // 70 frames are about 1.17 seconds in the air, long enough to numb an ordinary fin.
    scene.run(70);
    EXPECT_FALSE(fin->getBox()->isGrounded());
    EXPECT_EQ(fin->getState(), ServerInhabitant::kIdle);
    // Covering 100 units in the 0.53 seconds of this throw would need a speed of about 187, so the
    // sideways speed is held to the vertical 40.
    fin->throwTo(-40.0f, fin->getBox()->getPosition().x + 100.0f);
    EXPECT_EQ(fin->getState(), ServerInhabitant::kIdle);
    EXPECT_FLOAT_EQ(fin->getBox()->getVelocity(1), -40.0f);
    EXPECT_FLOAT_EQ(fin->getBox()->getVelocity(0), 40.0f);
}

// A throw of -30 lasts 2 * 30 / 150 = 0.4 seconds, so 4 units need a speed of 10. A target 100
// units away would need 250 and is cut to 30. With no vertical speed there is no air time to
// divide by, and the sideways speed stays 0.
TEST(ServerInhabitant, AThrowReachesItsTargetWithinItsVerticalSpeed)
{
    FinScene scene;
    ServerInhabitant* fin = scene.addFin();
    const float x = fin->getBox()->getPosition().x;
    const struct
    {
        float vy;
        float dx;
        float vx;
    } cases[] = {{-30.0f, 4.0f, 10.0f}, {-30.0f, -4.0f, -10.0f}, {-30.0f, 100.0f, 30.0f}, {0.0f, 10.0f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dx);
        fin->throwTo(c.vy, x + c.dx);
        EXPECT_EQ(fin->getState(), ServerInhabitant::kNumbed);
        EXPECT_FLOAT_EQ(fin->getBox()->getVelocity(1), c.vy);
        EXPECT_NEAR(fin->getBox()->getVelocity(0), c.vx, 0.001f);
    }
}

TEST(ServerInhabitant, FourDiamondsMakeItShakeAndBurstSeveralSecondsLater)
{
    FinScene scene;
    ServerInhabitant* fin = scene.addFin();
    scene.run(10);
    // The size is set by hand because the drawn one varies with the seed. Each diamond adds 0.2,
    // so four take it from 1.0 to 1.8, and a fifth changes nothing.
    fin->setSize(1.0f);
    BoxObject* diamond = scene.addBox(5, fin->getBox()->getPosition(), {1.0f, 1.0f}, false);
    for (int i = 0; i < 4; ++i) {
        fin->onContact(diamond, 0, 0.0f, true);
    }
    EXPECT_NEAR(fin->getSize(), 1.8f, 0.0001f);
    fin->onContact(diamond, 0, 0.0f, true);
    EXPECT_NEAR(fin->getSize(), 1.8f, 0.0001f);
    scene.run(1);
    EXPECT_TRUE(fin->isShaking());
    // The id is kept because the fin is gone once it bursts. The loop looks it up before each use
    // of the pointer, and reads the messages of a frame before clearing them.
    const int32_t id = fin->getRuntimeId();
    int frames = 1;
    bool blinked = false;
    bool died = false;
    while (Server::getInstance().findObject(id) != nullptr && frames < 400) {
        blinked = blinked || static_cast<InhabitantPacket&>(*fin->makeStatePacket()).blink;
        scene.run(1);
        ++frames;
        for (FinDeathPacket* message : sentMessages<FinDeathPacket>()) {
            EXPECT_EQ(message->reason, 0);
            EXPECT_EQ(message->id, uint32_t(id));
            EXPECT_FALSE(message->isForLocalClient());
            died = true;
        }
        Server::getInstance().clearOutgoingMessages();
    }
    ASSERT_TRUE(died);
    // The count started at 1 for the frame that began the shake; the upper bound leaves three
    // frames beyond 4 seconds.
    EXPECT_GE(frames * kFrame, 3.0f);
    EXPECT_LE(frames * kFrame, 4.05f);
    EXPECT_TRUE(blinked);
}

// The results fit steps of 0.2 that go on until 1.8 is reached: from 0.9 five steps end at 1.9,
// and from 0.5 seven steps do. The huge diamond count shows that growth stops there however many
// are due.
TEST(ServerInhabitant, ACoreGrowsItToTheLargestSizeAtOnce)
{
    FinScene scene;
    ServerInhabitant* fin = scene.addFin();
    fin->setSize(0.9f);
    BoxObject* core = scene.addBox(7, fin->getBox()->getPosition(), {1.0f, 1.0f}, false);
    fin->onContact(core, 0, 0.0f, true);
    EXPECT_NEAR(fin->getSize(), 1.9f, 0.0001f);
    ConstantOverride<int32_t> huge(ENEMY_DIAMONDS_SPAWNED_ON_DEATH, 2000000000);
    fin->setSize(0.5f);
    fin->onContact(core, 0, 0.0f, true);
    EXPECT_NEAR(fin->getSize(), 1.9f, 0.0001f);
}

// The limit is inclusive: 250 units away on either side suspends the fin, 249 does not.
TEST(ServerInhabitant, TheCameraSuspendsItOnEitherSide)
{
    FinScene scene;
    ServerInhabitant* fin = scene.addFin();
    const float x = fin->getBox()->getPosition().x;
    const struct
    {
        float cameraX;
        bool behind;
    } cases[] = {{x + 250.0f, true}, {x - 250.0f, true}, {x + 249.0f, false}, {x - 249.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cameraX - x);
        EXPECT_EQ(fin->isBehindCamera(c.cameraX), c.behind);
        CameraAt camera(c.cameraX);
        fin->updateCameraDistance();
        EXPECT_EQ(fin->isEnabled(), !c.behind);
        // Bringing the camera back wakes the fin, so the next case starts from an enabled one.
        CameraAt back(x);
        fin->updateCameraDistance();
        EXPECT_TRUE(fin->isEnabled());
    }
}

TEST(ServerInhabitant, TheClientStateShowsTheShakeAndTheFocus)
{
    FinScene scene;
    FinSettings settings;
    settings.loves = {InhabitantTarget::Pim};
    ServerInhabitant* fin = scene.addFin(settings);
    BoxObject* pim = scene.addPlayer(0, fin->getBox()->getPosition() + Vector2(5.0f, 0.0f));
    fin->evaluateAttractions();
    // The packet arrives owned through its base type; releasing it into a typed pointer hands over
    // the ownership and gives access to the fin's own fields.
    auto plain = std::unique_ptr<InhabitantPacket>(static_cast<InhabitantPacket*>(fin->makeStatePacket().release()));
    EXPECT_EQ(plain->position, fin->getBox()->getPosition());
    EXPECT_TRUE(plain->hasFocus);
    EXPECT_EQ(plain->focusPosition, pim->physics().getPosition());
    EXPECT_EQ(plain->facing, 1);
    EXPECT_FALSE(plain->blink);
    fin->setSize(1.8f);
    scene.run(7);
    ASSERT_TRUE(fin->isShaking());
    auto shaking =
        std::unique_ptr<InhabitantPacket>(static_cast<InhabitantPacket*>(fin->makeStatePacket().release()));
    // While it shakes, clients get the shaken position in place of the box's, so the box itself
    // need not move for the effect.
    EXPECT_EQ(shaking->position, fin->getShakePosition());
    EXPECT_FLOAT_EQ(shaking->size, 1.8f);
}

} // namespace
