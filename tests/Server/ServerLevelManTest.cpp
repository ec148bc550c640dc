/*
 * Checks level men on the server: the box built from a record, the messages that carry their
 * state, chasing, launches, the scoreman, locked levels, mounts, juggling and the factory. Several
 * tests share LevelManScene, which joins a world, a grid with a floor, a client double and the
 * records. They add men to it, step frames and then read the man's box, its packets or the calls
 * the client double noted. Grid and client records have to be filled in before a man is made,
 * because its box takes shape from both at construction. The y axis points down, so a negative
 * vertical velocity means rising.
 */
#include "Server/ServerLevelMan.h"

#include "EnemyTestSupport.h"
#include "FinScene.h"
#include "LevelCharacterTestSupport.h"
#include "ScriptTestObjects.h"

#include "Play/GameState.h"
#include "Foundation/Constants.h"
#include "Foundation/Log.h"
#include "Networking/CharacterEventPackets.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/ObjectStatePackets.h"
#include "Networking/ScriptedServerStatePackets.h"
#include "Server/LevelCharacterMakers.h"
#include "Server/ObjectData.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerObjectFactory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

constexpr float kFrame = 1.0f / 60.0f;
// The anchor height of a man on the floor. A box 6 high standing there has its centre at 40 - 3 =
// 37, which is why many players below are placed at y 37: they are then level with the man.
constexpr float kFloor = 40.0f;

// A 200 × 60 level with a solid floor from row 40 down and the first member of family 1 in the
// settings: a box 4 × 6 of mass 2.
struct LevelManScene
{
    LevelManScene() : grid(200, 60)
    {
        // The arguments are left, top, right and bottom edges, the last two exclusive, so rows 40
        // to 59 turn solid over the full width.
        grid.fillKind(0, int32_t(kFloor), 200, 60, 1);
        client.addRecord("family_1", "levelman_1_1", Vector2(4.0f, 6.0f), 2.0f);
    }

    ServerLevelMan* add(const LevelManSetup& setup)
    {
        // The man gets a bare pointer to its record, so the scene has to hold on to it. Every
        // record has its own allocation, which means that a growing vector doesn't move the
        // records of men added earlier.
        records.push_back(levelManRecord(setup));
        return joinWorld(std::make_unique<ServerLevelMan>(grid.level(), records.back().get(), -1));
    }
    // The level man on the floor at x, standing still.
    ServerLevelMan* standing(float x, const LevelManSetup& from = {})
    {
        // Works on a copy, so the caller's setup keeps its own position; whatever position it held
        // is replaced for this man.
        LevelManSetup setup = from;
        setup.position = Vector2(x, kFloor);
        ServerLevelMan* man = add(setup);
        // Gives the box time to settle and count as grounded. Tests of steering need this, since a
        // chase leaves a man in the air as it is.
        frames(5);
        return man;
    }
    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            world.frame(kFrame);
        }
    }

    ServerWorld world;
    GridLevel grid;
    LevelManClient client;
    std::vector<std::unique_ptr<LevelManData>> records;
};

// Reads the whole log file in one go. A file that can't be opened gives an empty string, so a test
// counting lines in it then fails on its count and not with a crash.
std::string readLog()
{
    std::ifstream in(Log::getInstance().getPath(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    // The search resumes one character after the last match, so overlapping matches count too:
    // "aa" is found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

struct BodyCase
{
    const char* name;
    int32_t flip;
    // Distance along x from the anchor to the box centre, turned round by the flip: 50 + 2 = 52
    // facing right, 50 - 2 = 48 when flipped.
    float offset;
    // The side of the cell under the anchor: 1 the down side (the box stands above the anchor).
    int32_t side;
    bool recordPresent;
    Vector2 centre;
    // The position in the message: x goes back to the anchor, while y stays that of the box
    // centre. A centre of (52, 27) is thus reported as (50, 27).
    Vector2 reported;
    Vector2 size;
    float mass;
};

TEST(ServerLevelMan, ItsBoxComesFromItsRecordBesideItsAnchorAndItsMessageReportsTheAnchor)
{
    // The anchor is at y 30 throughout. With a height of 6 the centre lies 3 above it on the down
    // side (27) and 3 below it on the up side (33). Without a record the box falls back to 1 × 1
    // with no mass and no offset, so its centre is at 30 - 0.5 = 29.5 and x stays 50 although the
    // case names an offset of 2.
    const BodyCase cases[] = {
        {"facing right, offset 2", 1, 2.0f, 1, true, {52.0f, 27.0f}, {50.0f, 27.0f}, {4.0f, 6.0f}, 2.0f},
        {"flipped, offset 2", -1, 2.0f, 1, true, {48.0f, 27.0f}, {50.0f, 27.0f}, {4.0f, 6.0f}, 2.0f},
        {"on the up side", 1, 0.0f, 0, true, {50.0f, 33.0f}, {50.0f, 33.0f}, {4.0f, 6.0f}, 2.0f},
        {"missing record", 1, 2.0f, 1, false, {50.0f, 29.5f}, {50.0f, 29.5f}, {1.0f, 1.0f}, 0.0f},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ServerWorld world;
        GridLevel grid(100, 60);
        // The side has to be set before the man is made, because it decides whether the box is put
        // above or below the anchor.
        grid.fillSide(0, 0, 100, 60, c.side);
        LevelManClient client;
        if (c.recordPresent) {
            client.addRecord("family_1", "levelman_1_1", Vector2(4.0f, 6.0f), 2.0f, c.offset);
        }
        LevelManSetup setup;
        setup.position = Vector2(50.0f, 30.0f);
        setup.flip = c.flip;
        auto record = levelManRecord(setup);
        // Neither joined to the world nor stepped, so the box is seen just as the constructor left
        // it, before gravity or collision could shift it.
        ServerLevelMan man(grid.level(), record.get(), -1);
        EXPECT_EQ(man.getBox()->getPosition(), c.centre);
        EXPECT_EQ(man.getBox()->getSize(), c.size);
        EXPECT_FLOAT_EQ(man.getBox()->getMass(), c.mass);
        auto packet = man.makeStatePacket();
        auto* state = dynamic_cast<LevelManPacket*>(packet.get());
        // The cast gives null for a packet of another type; stopping here keeps the lines below
        // from reading through it.
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->position, c.reported);
        EXPECT_EQ(state->flip, c.flip);
    }
}

TEST(ServerLevelMan, AMissingRecordIsLoggedOnceForAllItsLevelMen)
{
    LevelManScene scene;
    LevelManSetup setup;
    // Members count from zero and record names from one, so member 6 looks for "levelman_1_7". The
    // scene's client holds just "levelman_1_1", which leaves both men without a record.
    setup.member = 6;
    setup.position = Vector2(50.0f, kFloor);
    scene.add(setup);
    scene.add(setup);
    // The count covers the whole log file, so a line about the same record left there earlier
    // would be counted as well. A record name used by no other test here keeps the number
    // meaningful.
    EXPECT_EQ(countOf(readLog(), "hold no record \"levelman_1_7\""), 1u);
}

TEST(ServerLevelMan, TheScriptOverridesTheRecordsEyeShapeAndTheMessageCarriesIdentityAndShape)
{
    LevelManScene scene;
    LevelManSetup setup;
    setup.position = Vector2(50.0f, kFloor);
    // These two keys belong to the first and the last of the 18 eye shape values, so the override
    // is tested at both ends of the array.
    setup.parameters = {{"eye_width", 0.25f}, {"anomaly_left_height", -2.0f}};
    setup.limbo = "12";
    ServerLevelMan* man = scene.add(setup);
    auto packet = man->makeStatePacket();
    // Casting to a reference throws if the packet has another type, which fails the test without a
    // separate null check.
    const auto& state = dynamic_cast<const LevelManPacket&>(*packet);
    EXPECT_EQ(state.limboCode, "12");
    EXPECT_EQ(state.family, 0);
    EXPECT_EQ(state.indexInFamily, 0);
    EXPECT_FLOAT_EQ(state.eyeShape[0], -2.0f);
    // Covers slots 1 to 16, which the script doesn't name and which must keep the record's values:
    // slot i holds i + 1, so slot 1 holds 2 and slot 16 holds 17.
    for (size_t i = 1; i + 1 < state.eyeShape.size(); ++i) {
        EXPECT_FLOAT_EQ(state.eyeShape[i], float(i + 1)) << ServerLevelMan::kEyeShapeKeys[i];
    }
    EXPECT_FLOAT_EQ(state.eyeShape[17], 0.25f);
    EXPECT_FALSE(state.hasRiders);
    EXPECT_FALSE(state.bothPlayersAboard);
}

// One call of chase with the man at x 100. The last three fields are what the box should hold
// afterwards; where they equal the values set just before the call, the chase must have left them
// alone.
struct ChaseCase
{
    const char* name;
    // The floor ends here (none beyond).
    int32_t floorRight;
    float targetX;
    // Not compared in the ledge case, where the maximum speed is expected to keep the value set
    // before the call.
    float maxSpeed;
    float acceleration;
    float groundFriction;
};

TEST(ServerLevelMan, TheChaseStopsWithinTheFoundRangeWaitsAtALedgeAndElseWalksAtMaxSpeed)
{
    // The found range is 10 along x and includes its end: a target at 110 stops the man, one at
    // 110.5 makes him walk. When he walks, the sign of the acceleration follows the side of the
    // target. In the last case the box covers 98 to 102 and the floor ends at 104, so he still
    // stands on solid ground when the probe ahead finds none.
    const ChaseCase cases[] = {
        {"exactly the found range away", 200, 110.0f, 0.0f, 0.0f, LEVELMAN_FRICTION},
        {"inside it, to the left", 200, 95.0f, 0.0f, 0.0f, LEVELMAN_FRICTION},
        {"just beyond it", 200, 110.5f, 12.0f, LEVELMAN_ACCELERATION, 1.0f},
        {"beyond it, to the left", 200, 80.0f, 12.0f, -LEVELMAN_ACCELERATION, 1.0f},
        {"no floor ahead of the probe", 104, 130.0f, 0.0f, 0.0f, 1.0f},
    };
    for (const ChaseCase& c : cases) {
        SCOPED_TRACE(c.name);
        ServerWorld world;
        GridLevel grid(200, 60);
        grid.fillKind(0, int32_t(kFloor), c.floorRight, 60, 1);
        LevelManClient client;
        client.addRecord("family_1", "levelman_1_1", Vector2(4.0f, 6.0f));
        LevelManSetup setup;
        setup.position = Vector2(100.0f, kFloor);
        setup.parameters = {{"maxspeed", 12.0f}};
        auto record = levelManRecord(setup);
        auto* man = joinWorld(std::make_unique<ServerLevelMan>(grid.level(), record.get(), -1));
        // Settles the man before the target exists, so that he has had no player to react to by
        // the time the box values are set.
        for (int i = 0; i < 5; ++i) {
            world.frame(kFrame);
        }
        ASSERT_TRUE(man->getBox()->isGrounded());
        PhysicsBox& box = *man->getBox();
        // Marker values that show which settings the chase writes. A stop replaces all three, a
        // walk replaces speed and acceleration, and a ledge clears the acceleration but leaves the
        // 99 of the maximum speed.
        box.setMaxSpeedX(99.0f);
        box.setAccelerationX(99.0f);
        box.setFriction(0, 1.0f);
        auto* target = joinWorld(std::make_unique<TestPlayer>(grid.level(), Vector2(c.targetX, 30.0f), 0));
        man->chase(target);
        EXPECT_FLOAT_EQ(box.getMaxSpeedX(), c.floorRight < 200 ? 99.0f : c.maxSpeed);
        EXPECT_FLOAT_EQ(box.getAcceleration(0), c.acceleration);
        EXPECT_FLOAT_EQ(box.getFriction(0), c.groundFriction);
        // At a ledge he has to halt at once: with the low friction still in place, leftover speed
        // could carry him over the edge.
        if (c.floorRight < 200) {
            EXPECT_EQ(box.getVelocity(0), 0.0f);
        }
    }
}

TEST(ServerLevelMan, AChaseInTheAirChangesNothing)
{
    LevelManScene scene;
    ServerLevelMan* man = scene.standing(100.0f);
    PhysicsBox& box = *man->getBox();
    // Lifts the man well clear of the floor and takes away his vertical speed; the frame that
    // follows lets the box notice that nothing carries it any more.
    box.setPosition(100.0f, 20.0f);
    box.setVelocity(1, 0.0f);
    scene.frames(1);
    ASSERT_TRUE(box.isAirborne());
    box.setAccelerationX(7.0f);
    // The target is 50 away, far beyond the found range, so on the ground this call would have
    // changed the acceleration. The 7 surviving shows that being airborne is what stopped it.
    auto* target = joinWorld(std::make_unique<TestPlayer>(scene.grid.level(), Vector2(150.0f, 20.0f), 0));
    man->chase(target);
    EXPECT_FLOAT_EQ(box.getAcceleration(0), 7.0f);
}

TEST(ServerLevelMan, ALaunchStopsTheSteeringUntilItLandsAndThenGivesBackItsMotion)
{
    LevelManScene scene;
    LevelManSetup setup;
    // The chase range is widened to 100 on both sides, so that a player 50 away is well inside it.
    setup.parameters = {{"maxspeed", 12.0f}, {"chaserangeleft", 100.0f}, {"chaserangeright", 100.0f}};
    ServerLevelMan* man = scene.standing(100.0f, setup);
    PhysicsBox& box = *man->getBox();
    // Three distinct values, so that the check after landing can tell that each one was given back
    // to its own setting.
    box.setMaxSpeedX(5.0f);
    box.setVelocity(0, 3.0f);
    box.setAccelerationX(40.0f);
    // Called directly, with no tiktak involved. It puts the horizontal motion aside and sets it to
    // zero; the upward push is supplied below by the test itself.
    man->onLaunched(&box, 1.0f);
    EXPECT_TRUE(man->isLaunched());
    EXPECT_EQ(box.getMaxSpeedX(), 0.0f);
    EXPECT_EQ(box.getVelocity(0), 0.0f);
    EXPECT_EQ(box.getAcceleration(0), 0.0f);
    // A player in its chase window would have it walk, were it not flying.
    joinWorld(std::make_unique<TestPlayer>(scene.grid.level(), Vector2(150.0f, 37.0f), 0));
    box.setVelocity(1, -40.0f);
    int airborneFrames = 0;
    // The limit of 300 frames, 5 seconds, ends the loop even if the man never lands; the assertion
    // after it then reports that.
    for (int i = 0; i < 300 && man->isLaunched(); ++i) {
        scene.frames(1);
        if (man->isLaunched()) {
            ++airborneFrames;
            EXPECT_EQ(box.getAcceleration(0), 0.0f);
            EXPECT_FALSE(man->isChasing());
        }
    }
    // The checks in the loop run just for frames that end in flight. This makes sure there were
    // enough of them and that he didn't land straight away.
    EXPECT_GT(airborneFrames, 10);
    ASSERT_FALSE(man->isLaunched());
    EXPECT_TRUE(box.isGrounded());
    // Read in the very frame of the landing, before the chase steers again. One frame later the
    // acceleration is already that of the chase and no longer the 40 given back here.
    EXPECT_FLOAT_EQ(box.getMaxSpeedX(), 5.0f);
    EXPECT_FLOAT_EQ(box.getVelocity(0), 3.0f);
    EXPECT_FLOAT_EQ(box.getAcceleration(0), 40.0f);
    scene.frames(1);
    EXPECT_TRUE(man->isChasing());
    EXPECT_FLOAT_EQ(box.getAcceleration(0), LEVELMAN_ACCELERATION);
}

struct ScoremanCase
{
    // The threshold lies between 7 and 8. It decides about the jump alone, as the transformation
    // happens at 7 too.
    int32_t danceStep;
    bool jumps;
};

TEST(ServerLevelMan, AScoremanTransformsWhenBothPlayersComeNearAndJumpsOnlyAtTheGoldLevel)
{
    const ScoremanCase cases[] = {{7, false}, {8, true}, {10, true}};
    for (const ScoremanCase& c : cases) {
        SCOPED_TRACE(c.danceStep);
        LevelManScene scene;
        LevelManSetup setup;
        setup.scoreman = true;
        ServerLevelMan* man = scene.standing(100.0f, setup);
        EXPECT_TRUE(man->isTotemScoreKeeper());
        // The client double notes its calls as text with the runtime id in it, so the expected
        // strings are built from the man's own id.
        const std::string id = std::to_string(man->getRuntimeId());
        auto* pim = joinWorld(std::make_unique<TestPlayer>(scene.grid.level(), Vector2(100.0f, 37.0f), 0));
        joinWorld(std::make_unique<TestPlayer>(scene.grid.level(), Vector2(120.0f, 37.0f), 1));
        // Both near but no score yet; then a score with Pim too far.
        scene.frames(3);
        // Nearness alone does nothing: without a score there is neither a board nor a
        // transformation.
        EXPECT_TRUE(scene.client.calls.empty());
        // Moved away before the score is shown, so that the board call is seen by itself. At 80
        // from the man Pim is out of reach, while the other player at 20 stays within it.
        pim->getBox()->setPosition(180.0f, 37.0f);
        man->showScore(5, 10, c.danceStep);
        EXPECT_EQ(man->getScore(), c.danceStep);
        scene.frames(3);
        EXPECT_EQ(scene.client.calls,
                  std::vector<std::string>{"board " + id + " 5 10 " + std::to_string(c.danceStep)});
        pim->getBox()->setPosition(100.0f + SCOREMAN_MINIMUM_DISTANCE - 0.5f, 37.0f);
        scene.frames(1);
        ASSERT_EQ(scene.client.calls.size(), 2u);
        EXPECT_EQ(scene.client.calls[1], "transform " + id);
        // The flag is set in every case, even where no jump will follow. What tells the cases
        // apart is the timer, which stays at 0 below the threshold.
        EXPECT_TRUE(man->isScoremanJumpArmed());
        EXPECT_FLOAT_EQ(man->getScoremanJumpTimer(), c.jumps ? 3.75f : 0.0f);
        // 3.75 s is 225 frames; the jump comes within a frame of it.
        int jumpedAt = -1;
        // Runs for at most 600 frames, 10 seconds, which is well past the 3.75 s timer. At step 7
        // the whole span passes without a jump, so a late one would be noticed too.
        for (int frame = 1; frame <= 600 && jumpedAt < 0; ++frame) {
            scene.frames(1);
            if (man->getBox()->getVelocity(1) < 0.0f) {
                jumpedAt = frame;
            }
        }
        if (c.jumps) {
            EXPECT_GE(jumpedAt, 224);
            EXPECT_LE(jumpedAt, 226);
        } else {
            EXPECT_EQ(jumpedAt, -1);
        }
        // Both players stay near throughout the wait, so a count still at two shows that the
        // transformation isn't repeated every frame.
        EXPECT_EQ(scene.client.calls.size(), 2u);
    }
}

TEST(ServerLevelMan, APlayerAtTheMinimumDistanceIsNotNearEnough)
{
    LevelManScene scene;
    LevelManSetup setup;
    setup.scoreman = true;
    ServerLevelMan* man = scene.standing(100.0f, setup);
    // Placed exactly at the limit while the other player stands at the man's own x, so this one
    // distance decides the outcome. The comparison is strict: half a unit less is near enough, the
    // limit itself is not.
    joinWorld(std::make_unique<TestPlayer>(scene.grid.level(),
                                           Vector2(100.0f + SCOREMAN_MINIMUM_DISTANCE, 37.0f), 0));
    joinWorld(std::make_unique<TestPlayer>(scene.grid.level(), Vector2(100.0f, 37.0f), 1));
    man->showScore(1, 1, 9);
    scene.frames(2);
    EXPECT_FALSE(man->isScoremanJumpArmed());
}

// What becomes of a man tied to level "12", depending on how the game was started and on whether
// that level is unlocked.
struct LimboCase
{
    const char* name;
    int32_t startKind;
    bool unlocked;
    bool stays;
};

TEST(ServerLevelMan, ALevelManOfALockedLevelGoesOnItsFirstUpdateUnlessTheLevelStartedFromTheStart)
{
    const LimboCase cases[] = {
        {"locked, from the menu", kStartFromMenu, false, false},
        {"locked, from the hub", kStartFromHub, false, false},
        {"locked, start kind 0", kStartDeveloper, false, true},
        {"unlocked, from the menu", kStartFromMenu, true, true},
    };
    for (const LimboCase& c : cases) {
        SCOPED_TRACE(c.name);
        LevelManScene scene;
        LevelListDouble levels;
        if (c.unlocked) {
            levels.unlocked.insert("12");
        }
        // In place before the man's first update, which is when the start kind and the lock are
        // weighed.
        StartedGame started(c.startKind);
        ASSERT_EQ(started.game.getStartKind(), c.startKind);
        LevelManSetup setup;
        setup.position = Vector2(100.0f, kFloor);
        setup.limbo = "12";
        // Added without the settling frames that standing would run, as the very first update is
        // the one under test.
        ServerLevelMan* man = scene.add(setup);
        // Noted beforehand because the man may be gone after the frame. Looking him up by id
        // avoids touching a pointer that may no longer be valid.
        const int32_t id = man->getRuntimeId();
        scene.frames(1);
        EXPECT_EQ(Server::getInstance().findObject(id) != nullptr, c.stays);
    }
}

TEST(ServerLevelMan, AServerStateOnAMountPlacesItOnTheMountsHeadAndCarriesItsRiders)
{
    LevelManScene scene;
    ServerLevelMan* mount = scene.standing(60.0f);
    ServerLevelMan* man = scene.standing(100.0f);
    auto* rider = joinWorld(
        std::make_unique<TestRider>(scene.grid.level(), Vector2(100.0f, 30.0f), Vector2(2.0f, 2.0f)));
    // The rider is 2 high, so a centre 1 above the man's top puts its lower edge right on his
    // head.
    rider->getBox()->setPosition(100.0f, man->getBox()->getTop() - 1.0f);
    man->addRider(rider);
    const Vector2 before = man->getBox()->getPosition();
    const Vector2 riderBefore = rider->getBox()->getPosition();

    ServerLevelManPacket packet;
    packet.mountId = mount->getRuntimeId();
    // With a mount, x is an offset from it. The y value is deliberately far off: it must not be
    // used, since the height comes from the mount's head.
    packet.position = Vector2(1.5f, -20.0f);
    packet.velocity = Vector2(2.0f, 0.0f);
    packet.maxSpeedX = 6.0f;
    packet.accelerationX = 30.0f;
    man->applyServerStatePacket(&packet);

    const PhysicsBox& box = *man->getBox();
    PhysicsBox& mountBox = *mount->getBox();
    EXPECT_FLOAT_EQ(box.getPosition().x, mountBox.getPosition().x + 1.5f);
    // Half the man's height of 6 plus a gap of 0.001, which keeps the two boxes from touching
    // exactly.
    EXPECT_NEAR(box.getPosition().y, mountBox.getHeadEdge() - (3.0f + 0.001f), 1e-4f);
    EXPECT_EQ(man->getRidden(), mount);
    EXPECT_FLOAT_EQ(box.getMaxSpeedX(), 6.0f);
    EXPECT_FLOAT_EQ(box.getAcceleration(0), 30.0f);
    // The rider must shift by the same vector as the man. He goes from about x 100 to 61.5, so the
    // rider moves by about -38.5 as well and keeps its place on his head.
    const Vector2 moved = box.getPosition() - before;
    EXPECT_NEAR(rider->getBox()->getPosition().x, riderBefore.x + moved.x, 1e-4f);
    EXPECT_NEAR(rider->getBox()->getPosition().y, riderBefore.y + moved.y, 1e-4f);

    // Its own server state names the mount and the offset from it.
    auto own = man->makeServerStatePacket();
    const auto& state = dynamic_cast<const ServerLevelManPacket&>(*own);
    EXPECT_EQ(state.mountId, mount->getRuntimeId());
    // Compared with a tolerance because the offset is worked out again from two positions, which
    // can cost some float precision.
    EXPECT_NEAR(state.position.x, 1.5f, 1e-4f);
    ASSERT_NE(state.scriptState, nullptr);
}

TEST(ServerLevelMan, AServerStateNamingAnUnknownMountIsIgnored)
{
    LevelManScene scene;
    ServerLevelMan* man = scene.standing(100.0f);
    const Vector2 before = man->getBox()->getPosition();
    ServerLevelManPacket packet;
    packet.mountId = 4242;
    packet.position = Vector2(3.0f, -1.0f);
    packet.maxSpeedX = 6.0f;
    man->applyServerStatePacket(&packet);
    EXPECT_EQ(man->getBox()->getPosition(), before);
    // The speed is checked along with the position, because the packet has to be dropped as a
    // whole and not applied in part.
    EXPECT_NE(man->getBox()->getMaxSpeedX(), 6.0f);
    EXPECT_EQ(man->getRidden(), nullptr);

    // Without a mount the position is the box centre.
    packet.mountId = -1;
    packet.position = Vector2(90.0f, 30.0f);
    man->applyServerStatePacket(&packet);
    EXPECT_EQ(man->getBox()->getPosition(), Vector2(90.0f, 30.0f));
    auto own = man->makeServerStatePacket();
    EXPECT_EQ(dynamic_cast<const ServerLevelManPacket&>(*own).mountId, -1);
}

TEST(ServerLevelMan, AJugglerOnTheGroundThrowsAFinThatLandsOnItAndOneInTheAirDoesNot)
{
    struct JuggleCase
    {
        const char* name;
        bool inAir;
        // The machine joined the other's room: the peer leads the level man.
        bool guest;
    };
    const JuggleCase cases[] = {{"on the ground", false, false},
                                {"in the air", true, false},
                                {"on the ground, led by the peer", false, true}};
    for (const JuggleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool inAir = c.inAir;
        // Set before the man is made, as his box takes its tiktak settings from who leads him.
        TestNetworkRole role(c.guest ? 1 : 0, c.guest);
        FinScene scene;
        LevelManClient client;
        client.addRecord("family_1", "levelman_1_1", Vector2(4.0f, 6.0f), 2.0f);
        LevelManSetup setup;
        setup.position = Vector2(30.0f, 30.0f);
        auto record = levelManRecord(setup);
        // The juggle point has to be in the record before the man is constructed from it.
        record->addJugglePoint(5.0f, 10.0f);
        auto* man = joinWorld(std::make_unique<ServerLevelMan>(scene.grid.level(), record.get(), -1));
        // Driven by the peer, its box is launched by tiktaks but triggers none.
        EXPECT_EQ(man->getBox()->triggersTikTak(), !c.guest);
        EXPECT_TRUE(man->getBox()->isLaunchedByTikTak());
        scene.run(5);
        if (inAir) {
            // Without gravity and speed he hovers at y 15, so he is still airborne when the fin
            // reaches him.
            man->getBox()->disableGravity();
            man->getBox()->setPosition(30.0f, 15.0f);
            man->getBox()->setVelocity(Vector2());
            scene.run(2);
            ASSERT_TRUE(man->getBox()->isAirborne());
        }
        // Drops whatever was sent while settling, so that hits found later come from the fin.
        Server::getInstance().clearOutgoingMessages();
        FinSettings fin;
        fin.position = Vector2(30.0f, man->getBox()->getTop() - 4.0f);
        ServerInhabitant* thrown = scene.addFin(fin);
        std::vector<HitFinPacket> hits;
        float finRise = 0.0f;
        for (int frame = 0; frame < 60 && hits.empty(); ++frame) {
            scene.run(1);
            for (HitFinPacket* hit : sentMessages<HitFinPacket>()) {
                // Copied by value, so the packets can still be read after the server has let go of
                // its own messages.
                hits.push_back(*hit);
            }
            // Taken in every frame, so when a hit ends the loop this holds the fin's speed in that
            // same frame.
            finRise = thrown->getBox()->getVelocity(1);
        }
        // These two cases differ from the first in one condition each, height or leadership, and
        // either is enough to prevent the throw. The checks below need a hit, so they are skipped.
        if (inAir || c.guest) {
            EXPECT_TRUE(hits.empty());
            continue;
        }
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].hitterId, uint32_t(man->getRuntimeId()));
        EXPECT_FALSE(hits[0].isForLocalClient());
        // Both leave the ground: the man is launched along with the fin he throws.
        EXPECT_LT(man->getBox()->getVelocity(1), 0.0f);
        EXPECT_LT(finRise, 0.0f);
        EXPECT_EQ(thrown->getState(), ServerInhabitant::kNumbed);
    }
}

TEST(ServerLevelMan, TheFactoryMakesLevelMenTotemsAndSecretMenFromTheirRecords)
{
    LevelManScene scene;
    registerLevelCharacterMakers();
    // A collection of the test's own, so the objects made here don't mix with those of the scene's
    // world.
    ServerObjectCollection collection;
    ServerObjectFactory factory(&collection);
    LevelManSetup setup;
    setup.position = Vector2(50.0f, kFloor);
    auto man = levelManRecord(setup);
    TotemData totem(Vector2(70.0f, 30.0f), 0.0f);
    SecretManData secret(Vector2(90.0f, 30.0f));
    ServerObject* madeMan = factory.create(scene.grid.level(), man.get(), 9000);
    ASSERT_NE(dynamic_cast<ServerLevelMan*>(madeMan), nullptr);
    EXPECT_EQ(madeMan->getRuntimeId(), 9000);
    EXPECT_EQ(madeMan->getSyncMode(), ServerObject::kSyncConstructed);
    ServerObject* madeTotem = factory.create(scene.grid.level(), &totem, 9001);
    ASSERT_NE(madeTotem, nullptr);
    EXPECT_EQ(madeTotem->getObjectType(), int32_t(ObjectType::Totem));
    // A totem doesn't take the id passed to the factory, unlike the level man and the secret man,
    // who keep theirs.
    EXPECT_NE(madeTotem->getRuntimeId(), 9001);
    ServerObject* madeSecret = factory.create(scene.grid.level(), &secret, 9002);
    ASSERT_NE(madeSecret, nullptr);
    EXPECT_EQ(madeSecret->getObjectType(), int32_t(ObjectType::SecretMan));
    EXPECT_EQ(madeSecret->getRuntimeId(), 9002);
    // A record of another kind makes nothing.
    ScriptableObjectData other(8, Vector2(), 0.0f, "", {});
    EXPECT_EQ(factory.create(scene.grid.level(), &other, -1), nullptr);
    // Empties the collection while the records still exist. They are declared after it, so at the
    // end of the scope they would be destroyed first.
    collection.clear();
}

} // namespace
