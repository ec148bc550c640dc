/*
 * Tests how the collision manager parts solid boxes, reports contacts and skips objects, and how
 * inhabitant targets match object kinds. Most cases build a Pair, whose remembered and current
 * places stand for the start and end of a frame, then call the manager directly and compare
 * places, velocities and reports. The last test instead runs whole server frames twice and
 * compares a hash of the results.
 */
#include "Server/CollisionManager.h"

#include "BoxTestObjects.h"
#include "GridLevel.h"
#include "ServerTestObjects.h"

#include "Foundation/Random.h"
#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kTolerance = 1e-4f;

// Two boxes without gravity in an open level, each remembered at its place before the frame and then
// moved to where the frame took it.
struct Pair
{
    Pair(Vector2 fromA, Vector2 toA, Vector2 fromB, Vector2 toB, Vector2 sizeA = Vector2(1.0f, 1.0f),
         Vector2 sizeB = Vector2(1.0f, 1.0f))
        : grid(40, 40)
    {
        a = addToWorld(std::make_unique<BoxObject>(grid.level(), fromA, sizeA));
        b = addToWorld(std::make_unique<BoxObject>(grid.level(), fromB, sizeB));
        for (BoxObject* object : {a, b}) {
            object->physics().disableGravity();
            object->physics().rememberPosition();
        }
        // Teleporting must follow rememberPosition, or the start of the frame would be lost and
        // the boxes would seem to have overlapped from the beginning.
        a->physics().teleport(toA.x, toA.y);
        b->physics().teleport(toB.x, toB.y);
    }
    // Only the collision step runs, not a whole frame, so velocities set by a test don't move the
    // boxes beforehand.
    void collide() { Server::getInstance().getCollisionManager()->update(); }

    // Members are built in this order and destroyed in reverse, so the world exists before the
    // level and the boxes, and outlives the level.
    ServerWorld world;
    GridLevel grid;
    BoxObject* a;
    BoxObject* b;
};

TEST(CollisionManager, EqualBoxesMeetingHeadOnPartTouchingAndShareOrSwapTheirVelocities)
{
    const struct
    {
        float bounce;
        float afterA;
        // With equal masses and no bounce both end at the mean, (6 - 2) / 2 = 2. With full bounce
        // they swap 6 and -2.
        float afterB;
    } cases[] = {{0.0f, 2.0f, 2.0f}, {1.0f, -2.0f, 6.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bounce);
        // a came 0.7 to the right, b 0.5 to the left: 0.2 of overlap.
        Pair pair({10.0f, 5.0f}, {10.7f, 5.0f}, {12.0f, 5.0f}, {11.5f, 5.0f});
        pair.a->physics().setBounce(c.bounce);
        pair.b->physics().setBounce(c.bounce);
        pair.a->physics().setVelocity(0, 6.0f);
        pair.b->physics().setVelocity(0, -2.0f);
        pair.collide();
        // The right edge of a is at 11.2 and the left edge of b at 11.0. Parting them by 0.2 plus
        // a gap of 0.001 makes 0.201, or 0.1005 each.
        const float gap = pair.b->physics().getLeft() - pair.a->physics().getRight();
        EXPECT_GT(gap, 0.0f);
        EXPECT_LE(gap, 0.001f + kTolerance);
        // Each went back half the way.
        EXPECT_NEAR(pair.a->physics().getPosition().x, 10.7f - 0.1005f, kTolerance);
        EXPECT_NEAR(pair.b->physics().getPosition().x, 11.5f + 0.1005f, kTolerance);
        EXPECT_NEAR(pair.a->physics().getVelocity(0), c.afterA, kTolerance);
        EXPECT_NEAR(pair.b->physics().getVelocity(0), c.afterB, kTolerance);
        EXPECT_EQ(pair.a->lastAxis, 0);
        // The sign gives the direction of the box's own move: a goes left, b goes right.
        EXPECT_NEAR(pair.a->lastHalfDepth, -0.1005f, kTolerance);
        EXPECT_NEAR(pair.b->lastHalfDepth, 0.1005f, kTolerance);
        EXPECT_FALSE(pair.a->lastWasOverlapping);
        // Parted in the first pass, the pair is not met again in the second.
        EXPECT_EQ(pair.a->reports, (std::vector<std::string>{"contact", "contact end"}));
    }
}

TEST(CollisionManager, UnequalMassesShareTheMoveTheLighterBoxGoingFurther)
{
    Pair pair({10.0f, 5.0f}, {10.7f, 5.0f}, {12.0f, 5.0f}, {11.5f, 5.0f});
    pair.a->physics().setMass(3.0f);
    pair.collide();
    // Each box moves by the other's share of the total mass: with 3 against 1, a takes 1/4 of
    // 0.201 (about 0.050) and b takes 3/4 (about 0.151).
    EXPECT_NEAR(pair.a->physics().getPosition().x, 10.7f - 0.201f * 0.25f, kTolerance);
    EXPECT_NEAR(pair.b->physics().getPosition().x, 11.5f + 0.201f * 0.75f, kTolerance);
}

TEST(CollisionManager, ABoxDroppedOnAGroundedBoxRestsOnIt)
{
    // The boxes are added in both orders, since the result must not depend on which one the
    // manager meets first.
    for (bool upperFirst : {true, false}) {
        SCOPED_TRACE(upperFirst ? "upper box first" : "lower box first");
        const Vector2 lowerAt(10.0f, 20.0f);
        Pair pair(upperFirst ? Vector2(10.2f, 18.0f) : lowerAt, upperFirst ? Vector2(10.2f, 19.2f) : lowerAt,
                  upperFirst ? lowerAt : Vector2(10.2f, 18.0f), upperFirst ? lowerAt : Vector2(10.2f, 19.2f));
        BoxObject* upper = upperFirst ? pair.a : pair.b;
        BoxObject* lower = upperFirst ? pair.b : pair.a;
        lower->physics().land();
        upper->physics().setVelocity(1, 20.0f);
        pair.collide();
        EXPECT_EQ(lower->physics().getPosition(), lowerAt);
        // Y grows downwards. The upper box's bottom came to 19.7, past the lower box's top at
        // 19.5, so it goes back to 19.499. The grounded box takes no share of the move, unlike in
        // the head-on case.
        EXPECT_NEAR(upper->physics().getBottom(), lower->physics().getTop() - 0.001f, kTolerance);
        EXPECT_EQ(upper->physics().getVelocity(1), 0.0f);
        EXPECT_EQ(upper->lastAxis, 1);
    }
}

TEST(CollisionManager, AnImmovableBoxPushesTheOtherOutUnlessItsMassIsZero)
{
    for (float mass : {1.0f, 0.0f}) {
        SCOPED_TRACE(mass);
        Pair pair({10.0f, 5.0f}, {10.0f, 5.0f}, {12.0f, 5.0f}, {10.8f, 5.0f});
        pair.a->physics().setImmovable(true);
        pair.a->physics().setMass(mass);
        pair.b->physics().setVelocity(0, -5.0f);
        pair.collide();
        EXPECT_EQ(pair.a->physics().getPosition().x, 10.0f);
        // A zero mass on the immovable box turns the push off: b stays 0.2 deep inside a and keeps
        // its speed.
        if (mass == 0.0f) {
            EXPECT_EQ(pair.b->physics().getPosition().x, 10.8f);
            EXPECT_EQ(pair.b->physics().getVelocity(0), -5.0f);
        } else {
            // The right edge of a is at 10.5, so the whole move of 0.201 falls to b and its left
            // edge ends 0.001 beyond.
            EXPECT_NEAR(pair.b->physics().getLeft(), 10.501f, kTolerance);
            EXPECT_EQ(pair.b->physics().getVelocity(0), 0.0f);
        }
    }
}

TEST(CollisionManager, PairsThatOnlyTouchAreToldFourTimesAndNeverMoved)
{
    ServerWorld world;
    GridLevel grid(40, 40);
    std::vector<std::string> log;
    BoxObject* solid =
        addToWorld(std::make_unique<BoxObject>(grid.level(), Vector2(10.0f, 5.0f), Vector2(1.0f, 1.0f)));
    BoxObject* touching = addToWorld(
        std::make_unique<BoxObject>(grid.level(), Vector2(10.5f, 5.0f), Vector2(1.0f, 1.0f), 5, true));
    for (BoxObject* object : {solid, touching}) {
        object->physics().disableGravity();
        object->physics().rememberPosition();
        // One shared log shows how the two objects' calls interleave, which their separate lists
        // could not.
        object->log = &log;
    }
    Server::getInstance().getCollisionManager()->update();
    const std::string a = std::to_string(solid->getRuntimeId()) + " ";
    const std::string b = std::to_string(touching->getRuntimeId()) + " ";
    // The contacts end in the reverse order of their start.
    const std::vector<std::string> pass = {a + "contact", b + "contact", b + "contact end",
                                           a + "contact end"};
    // Nothing parts the pair, so the second pass meets it again and repeats the same four calls.
    std::vector<std::string> twice = pass;
    twice.insert(twice.end(), pass.begin(), pass.end());
    EXPECT_EQ(log, twice);
    // The overlap is 0.5 along x and 1.0 along y, so x is the reported axis. The half depth is 0
    // because neither box is to be moved.
    EXPECT_EQ(solid->lastAxis, 0);
    EXPECT_EQ(solid->lastHalfDepth, 0.0f);
    EXPECT_TRUE(solid->lastWasOverlapping);
    EXPECT_EQ(solid->physics().getPosition(), Vector2(10.0f, 5.0f));
    EXPECT_EQ(touching->physics().getPosition(), Vector2(10.5f, 5.0f));
}

TEST(CollisionManager, BoxesOverlappingBeforeTheFramePartAlongTheirCentresKeepingTheirVelocities)
{
    const struct
    {
        const char* name;
        Vector2 b;
        int axis;
    } cases[] = {
        {"b to the right", {10.6f, 5.1f}, 0},
        {"b to the left", {9.4f, 5.1f}, 0},
        {"b below", {10.1f, 5.7f}, 1},
        {"b above", {10.1f, 4.3f}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Start and end are the same place, so the overlap existed before the frame.
        Pair pair({10.0f, 5.0f}, {10.0f, 5.0f}, c.b, c.b);
        pair.a->physics().setVelocity(Vector2(3.0f, 1.0f));
        pair.b->physics().setVelocity(Vector2(-4.0f, 2.0f));
        pair.collide();
        PhysicsBox& a = pair.a->physics();
        PhysicsBox& b = pair.b->physics();
        EXPECT_FALSE(a.intersects(b));
        // Each went away from the other, half the way.
        const float before = c.axis == 0 ? c.b.x - 10.0f : c.b.y - 5.0f;
        const float after =
            c.axis == 0 ? b.getPosition().x - a.getPosition().x : b.getPosition().y - a.getPosition().y;
        // The product is positive only if b stayed on its side of a, and larger than the square
        // only if the distance grew: 0.6 * 1.001 is more than 0.6 * 0.6. This works for negative
        // offsets too.
        EXPECT_GT(after * before, before * before);
        EXPECT_NEAR(std::fabs(after), 1.001f, kTolerance);
        EXPECT_EQ(a.getVelocity(), Vector2(3.0f, 1.0f));
        EXPECT_EQ(b.getVelocity(), Vector2(-4.0f, 2.0f));
        EXPECT_TRUE(pair.a->lastWasOverlapping);
        EXPECT_EQ(pair.a->lastAxis, c.axis);
    }
}

TEST(CollisionManager, IgnoringTheCollisionKeepsBothPlacesButBothContactsEnd)
{
    Pair pair({10.0f, 5.0f}, {10.7f, 5.0f}, {12.0f, 5.0f}, {11.5f, 5.0f});
    // Only a asks for it, but the whole pair is left alone. The boxes still overlap after the
    // first pass, so the second meets them again and the handler asks again.
    pair.a->duringContact = [] { Server::getInstance().getCollisionManager()->ignoreCollision(); };
    pair.collide();
    EXPECT_EQ(pair.a->physics().getPosition().x, 10.7f);
    EXPECT_EQ(pair.b->physics().getPosition().x, 11.5f);
    const std::vector<std::string> twice = {"contact", "contact end", "contact", "contact end"};
    EXPECT_EQ(pair.a->reports, twice);
    EXPECT_EQ(pair.b->reports, twice);
}

TEST(CollisionManager, ABoxAContactHandlerMovesMeetsWhatItWasMovedOnto)
{
    Pair pair({10.0f, 5.0f}, {10.7f, 5.0f}, {12.0f, 5.0f}, {11.5f, 5.0f});
    // The third box starts far from the pair, so any contact it reports must come from the
    // handler's move.
    BoxObject* third =
        addToWorld(std::make_unique<BoxObject>(pair.grid.level(), Vector2(30.0f, 5.0f), Vector2(1.0f, 1.0f)));
    third->physics().disableGravity();
    third->physics().rememberPosition();
    BoxObject* b = pair.b;
    pair.a->duringContact = [third, b] {
        // Half a width from b's centre leaves an overlap of 0.5. Remembering the new place makes
        // it an overlap from before the frame, not a long flight from x = 30.
        third->physics().teleport(b->physics().getPosition().x + 0.5f, 5.0f);
        third->physics().rememberPosition();
    };
    pair.collide();
    EXPECT_NE(std::find(third->reports.begin(), third->reports.end(), "contact"), third->reports.end());
    EXPECT_FALSE(third->physics().intersects(b->physics()));
}

TEST(CollisionManager, DisabledAndRemovedObjectsAreNotPaired)
{
    Pair pair({10.0f, 5.0f}, {10.7f, 5.0f}, {12.0f, 5.0f}, {11.5f, 5.0f});
    // The address serves as the key: enable gets the same one that disable was given.
    static const char token = 0;
    pair.a->disable(&token);
    pair.collide();
    EXPECT_TRUE(pair.a->reports.empty());
    pair.a->enable(&token);
    Server::getInstance().getCollection()->remove(pair.b);
    // The removal is flushed before the manager's list is read.
    Server::getInstance().getCollection()->flushPending();
    EXPECT_EQ(Server::getInstance().getCollisionManager()->getObjects(),
              (std::vector<ServerObject*>{pair.a}));
    // Now a is enabled again but has no partner left, so its list must stay empty.
    pair.collide();
    EXPECT_TRUE(pair.a->reports.empty());
}

TEST(CollisionManager, InhabitantTargetsMatchTheirObjectKinds)
{
    // Lies outside the tested kinds, so an object marked with it must match none of them.
    constexpr int kNone = 100;
    ServerWorld world;
    TestCharacter pim(nullptr, 0), lox(nullptr, 1), wuz(nullptr, 2);
    TestObject inhabitant(nullptr, 4), diamond(nullptr, 5), rain(nullptr, 6), core(nullptr, 7);
    TestObject bouncer(nullptr, 1), walker(nullptr, 2), crow(nullptr, 3), levelMan(nullptr, 8),
        totem(nullptr, 9);
    const struct
    {
        const char* name;
        const ServerObject* object;
        int kind; // the one kind that matches, kNone for none
    } cases[] = {
        {"Pim", &pim, 0},
        {"Lox", &lox, 1},
        {"Wuz", &wuz, 2},
        {"inhabitant", &inhabitant, 3},
        {"diamond", &diamond, 4},
        {"diamond rain", &rain, 4},
        {"diamond core", &core, 4},
        {"bouncer", &bouncer, 5},
        {"walker", &walker, 5},
        {"crow", &crow, 5},
        {"level man", &levelMan, 6},
        {"totem", &totem, kNone},
    };
    for (const auto& c : cases) {
        // The range runs one past each end of the matching kinds 0 to 6, so -1 and 7 must fail for
        // every object. Comparing the result with equality also catches an object that matches a
        // second kind.
        for (int kind = -1; kind <= 7; ++kind) {
            SCOPED_TRACE(testing::Message() << c.name << " kind " << kind);
            EXPECT_EQ(matchesInhabitantTarget(c.object, kind), kind == c.kind);
        }
    }
}

// 100 boxes on the fixture chunk, half on each side, stepped 600 frames: the hash of every box's
// centre after the run.
uint64_t runFixture()
{
    ServerWorld world;
    GridLevel grid(64, 40);
    buildFixtureChunk(grid);
    // The fixed seed gives both runs the same boxes, as long as the draws are made in the same
    // sequence.
    RandomGenerator random(7);
    auto draw = [&random](float low, float high) {
        // Scales the draw linearly: 0 gives low and 32767 gives high.
        return low + (high - low) * float(random.next()) / 32767.0f;
    };
    std::vector<BoxObject*> boxes;
    for (int i = 0; i < 100; ++i) {
        const bool mirrored = i % 2 == 1;
        // Even boxes start at heights 2 to 17 and odd ones at 22 to 37, inside the 40 high grid.
        const Vector2 centre(draw(2.0f, 61.0f), mirrored ? draw(22.0f, 37.0f) : draw(2.0f, 17.0f));
        const Vector2 size(draw(0.5f, 1.5f), draw(0.5f, 1.5f));
        BoxObject* box = addToWorld(std::make_unique<BoxObject>(grid.level(), centre, size));
        // The base then doesn't answer the box's own reports; contacts are still passed to it.
        box->answers = false;
        box->physics().setMass(draw(0.5f, 2.0f));
        box->physics().setBounce(i % 3 == 0 ? 0.5f : 0.0f);
        box->physics().setPasserClass(i % 5);
        box->physics().setVelocity(Vector2(draw(-20.0f, 20.0f), draw(-40.0f, 40.0f)));
        boxes.push_back(box);
    }
    for (int frame = 0; frame < 600; ++frame) {
        world.frame(1.0f / 60.0f);
        // Emptied after each frame so that messages don't pile up over the 600 frames, which cover
        // ten seconds.
        Server::getInstance().clearOutgoingMessages();
    }
    uint64_t hash = 1469598103934665603ull;
    for (BoxObject* box : boxes) {
        const Vector2 p = box->physics().getPosition();
        for (float v : {p.x, p.y}) {
            uint32_t bits = 0;
            // Copying the bits hashes the exact float, so even a difference in the last place
            // changes the result. The order of the boxes counts too, and it is the order of their
            // creation.
            std::memcpy(&bits, &v, sizeof(bits));
            EXPECT_TRUE(std::isfinite(v));
            hash = (hash ^ bits) * 1099511628211ull;
        }
    }
    return hash;
}

TEST(CollisionManager, AFixtureOfAHundredBoxesRunsTheSameEveryTime)
{
    // Each run builds its own world and level. The hash is compared with a second run in the same
    // program, not with a stored number, so a deliberate change to the physics needs no update
    // here.
    const uint64_t first = runFixture();
    EXPECT_EQ(runFixture(), first);
}

} // namespace
