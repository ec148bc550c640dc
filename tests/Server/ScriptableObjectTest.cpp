/*
 * Runs scripted objects in a small world and checks what each kind of action does to the box, when
 * the script moves on, whom an object chases, and how its state crosses a network buffer. Many
 * tests build a ScriptedScene, which provides the text, adds the object and lets it settle, and
 * then step whole frames; those that check the start of an action set the home themselves and call
 * stepScript directly. The catalogue keeps the first text of each name for the whole run, so cases
 * with different texts need different script names.
 */
#include "Server/ScriptableObject.h"

#include "GridLevel.h"
#include "ScriptTestObjects.h"
#include "ServerTestObjects.h"

#include "Networking/NetworkBuffer.h"
#include "Server/PhysicsBox.h"
#include "Server/Script.h"
#include "Server/ScriptFile.h"

#include "Presentation/ContentManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kTolerance = 1e-3f;

// A level of three physics fixture chunks side by side (columns 0 to 191; the normal side's ground at
// row 19, the mirrored side's ceiling-ground at row 21) and a scripted object of 2 × 2 cells standing
// on the normal side's ground at x.
struct ScriptedScene
{
    ScriptedScene(const std::string& scriptName, const std::string& text, float x = 100.0f,
                  const ScriptableObjectData::ScriptParameters& parameters = {})
        : grid(192, 40), record(scriptedRecord(scriptName, Vector2(), parameters))
    {
        for (int32_t left : {0, 64, 128}) {
            buildFixtureChunk(grid, left);
        }
        // The text has to be there before the object is made, because the constructor already
        // builds the script from it.
        provideScript(scriptName, text);
        // A centre at 18 with a height of 2 puts the lower edge at 19, on the ground. Settling
        // lets the box find out that it stands there, as a walker starts no move in the air.
        object = joinWorld(std::make_unique<TestScripted>(grid.level(), Vector2(x, 18.0f),
                                                          Vector2(2.0f, 2.0f), record.get()));
        object->settle();
    }
    // A player character on the ground of the normal side, or under the band on the mirrored side.
    TestPlayer* player(float x, int32_t index, bool mirrored = false)
    {
        return joinWorld(
            std::make_unique<TestPlayer>(grid.level(), Vector2(x, mirrored ? 21.5f : 18.5f), index));
    }
    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            world.frame(kFrame);
        }
    }

    ServerWorld world;
    GridLevel grid;
    std::unique_ptr<ScriptableObjectData> record;
    TestScripted* object;
};

// The wait of 10 s outlasts the few frames of the chase tests, so the action stays current and its
// elapsed time tells whether the script was stepped.
const char* const kWaitWithChaseRanges = "chaserangeleft, 5\nchaserangeright, 5\nmovement\nwait, 10\n";

struct ChaseCase
{
    float x;
    bool mirrored;
    bool chased;
};

// With the home at 100 and ranges of 5 the window takes in 95 but not 105, so 95.0 and 104.9 are
// chased and 94.9 and 105.0 are not. A player on the mirrored side is left alone even half a cell
// away. Chasing takes the place of the script step: in three frames either chase is called three
// times and the wait stays at 0, or the wait gains 0.05 s.
TEST(ScriptableObject, ChasesAPlayerInsideItsWindowOnItsSideInsteadOfStepping)
{
    const ChaseCase cases[] = {
        {95.0f, false, true},   {94.9f, false, false}, {104.9f, false, true},
        {105.0f, false, false}, {100.5f, true, false}, {97.0f, true, false},
    };
    for (const ChaseCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "player at " << c.x << (c.mirrored ? " on the mirrored side" : ""));
        ScriptedScene scene("chasewindow", kWaitWithChaseRanges);
        const TestPlayer* player = scene.player(c.x, 0, c.mirrored);
        scene.frames(3);
        EXPECT_FLOAT_EQ(scene.object->getHomeX(), 100.0f);
        EXPECT_EQ(scene.object->isChasing(), c.chased);
        const auto* wait = static_cast<const WaitAction*>(scene.object->getScript().getCurrentAction());
        if (c.chased) {
            EXPECT_EQ(scene.object->chased, std::vector<int32_t>(3, player->getRuntimeId()));
            EXPECT_FLOAT_EQ(wait->elapsed, 0.0f);
        } else {
            EXPECT_TRUE(scene.object->chased.empty());
            EXPECT_NEAR(wait->elapsed, 3.0f * kFrame, 1e-6f);
        }
    }
}

struct NearestCase
{
    const char* name;
    // Characters 0 and 1, added in this order.
    float xOfFirstAdded;
    int32_t indexOfFirstAdded;
    float xOfSecondAdded;
    int32_t chasedIndex;
};

// The distances from the object at 100 decide: 96 and 101 are 4 and 1 away, so index 1 is chased;
// 97 and 103 are both 3 away, so index 0 is, whichever was added first.
TEST(ScriptableObject, ChasesTheNearestPlayerAndTheLowerIndexOnEqualDistances)
{
    const NearestCase cases[] = {
        {"equal, index 0 first", 97.0f, 0, 103.0f, 0},
        {"equal, index 1 first", 97.0f, 1, 103.0f, 0},
        {"index 1 nearer", 96.0f, 0, 101.0f, 1},
        {"index 0 nearer", 99.0f, 0, 96.0f, 0},
    };
    for (const NearestCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedScene scene("chasenearest", kWaitWithChaseRanges);
        const TestPlayer* first = scene.player(c.xOfFirstAdded, c.indexOfFirstAdded);
        const TestPlayer* second = scene.player(c.xOfSecondAdded, 1 - c.indexOfFirstAdded);
        scene.frames(1);
        const TestPlayer* expected = first->getCharacterIndex() == c.chasedIndex ? first : second;
        EXPECT_EQ(scene.object->chased, std::vector<int32_t>{expected->getRuntimeId()});
    }
}

TEST(ScriptableObject, WithoutChaseRangesChasesNobody)
{
    ScriptedScene scene("chasenone", "movement\nwait, 10\n");
    scene.player(100.5f, 0);
    scene.frames(2);
    EXPECT_TRUE(scene.object->chased.empty());
    EXPECT_FALSE(scene.object->isChasing());
}

// Ground on row 30 from column 0 to 29 and nothing beyond: a walk to the right towards x 40 ends
// when the probe, one width and the detection width ahead, finds no ground; the object then waits.
TEST(ScriptableObject, AWalkEndsWhereItsProbeFalls)
{
    ServerWorld world;
    GridLevel grid(64, 40);
    grid.fillKind(0, 30, 30, 31, 1);
    auto record = scriptedRecord("ledge");
    provideScript("ledge", "movement\nmove, 20, 4\nwait, 10\n");
    TestScripted* walker = joinWorld(std::make_unique<TestScripted>(grid.level(), Vector2(20.0f, 29.0f),
                                                                    Vector2(2.0f, 2.0f), record.get()));
    walker->settle();
    int frames = 0;
    // The cap of 600 frames, 10 s, ends the loop if the walk never does; the check after it then
    // fails.
    while (walker->getScript().getCurrentIndex() == 0 && frames < 600) {
        world.frame(kFrame);
        ++frames;
    }
    ASSERT_EQ(walker->getScript().getCurrentIndex(), 1);
    // The probe's left edge, 4.3 cells ahead of the centre, passed the ground's end at x 30 in the frame's
    // step, before the box made its own step of up to 4 / 60 cells.
    EXPECT_GE(walker->physics().getPosition().x, 25.7f - kTolerance);
    EXPECT_LT(walker->physics().getPosition().x, 25.7f + 2.0f * 4.0f * kFrame + kTolerance);
    for (int i = 0; i < 60; ++i) {
        world.frame(kFrame);
    }
    EXPECT_LT(walker->physics().getPosition().x, 26.0f);
    EXPECT_NEAR(walker->physics().getPosition().y, 29.0f, 0.01f);
}

// The target case ends at the home 30 plus 6. The wall case would go on to 70, but the box is 2
// cells wide, and its right edge meets column 63 when the centre is at 62. At 8 cells per second a
// frame covers 0.13 cells, which the tolerance of 0.2 allows for.
TEST(ScriptableObject, AWalkEndsAtItsTargetAndAgainstAWall)
{
    const struct
    {
        const char* name;
        const char* text;
        float stop;
    } cases[] = {
        {"target", "movement\nmove, 6, 4\nwait, 10\n", 36.0f},
        // The fixture chunk's wall is column 63.
        {"wall", "movement\nmove, 40, 8\nwait, 10\n", 62.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedScene scene(std::string("walkend") + c.name, c.text, 30.0f);
        int frames = 0;
        while (scene.object->getScript().getCurrentIndex() == 0 && frames < 600) {
            scene.frames(1);
            ++frames;
        }
        ASSERT_EQ(scene.object->getScript().getCurrentIndex(), 1);
        EXPECT_NEAR(scene.object->physics().getPosition().x, c.stop, 0.2f);
    }
}

// Both jumps count as started after the first frame, but height 0 leaves the box on the ground. In
// the second frame that jump is already over, while the jump of height 2 lasts until the object
// lands. Either way the object ends without sideways speed, so the next action starts from rest.
TEST(ScriptableObject, AJumpOfHeightZeroStartsWithoutJumpingAndEndsOnTheGround)
{
    const struct
    {
        float height;
        bool jumps;
    } cases[] = {{0.0f, false}, {2.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        ScriptedScene scene("jumpheight" + std::to_string(int(c.height)),
                            "maxspeed, 5\nmovement\njump, 3, " + std::to_string(c.height) + "\nwait, 5\n",
                            30.0f);
        scene.frames(1);
        const auto* jump = static_cast<const JumpAction*>(scene.object->getScript().getCurrentAction());
        EXPECT_EQ(jump->started, 1);
        EXPECT_EQ(scene.object->isJumping(), c.jumps);
        EXPECT_EQ(scene.object->physics().isAirborne(), c.jumps);
        scene.frames(1);
        EXPECT_EQ(scene.object->getScript().getCurrentIndex(), c.jumps ? 0 : 1);
        for (int i = 0; i < 120 && scene.object->getScript().getCurrentIndex() == 0; ++i) {
            scene.frames(1);
        }
        EXPECT_EQ(scene.object->getScript().getCurrentIndex(), 1);
        EXPECT_FLOAT_EQ(scene.object->physics().getVelocity(0), 0.0f);
    }
}

struct MoveStartCase
{
    const char* name;
    bool flying;
    float offset;
    float speed;
    float velocityBefore;
    int32_t direction;
    float velocityAfter;
    float acceleration;
};

// The direction is the sign of the offset, and a walker's acceleration of 100 points that way. A
// walker drops a velocity that leads away from the target and keeps one that leads towards it; a
// flyer keeps even the one that leads away. At speed 0 the flyer stops, where the walker goes on
// without acceleration. A target at the home itself gives direction 0 and stops the walk.
TEST(ScriptableObject, AMoveStartsTowardsItsTarget)
{
    const MoveStartCase cases[] = {
        {"target behind stops a rightward walk", false, -5.0f, 4.0f, 3.0f, -1, 0.0f, -100.0f},
        {"target ahead keeps the walk", false, 5.0f, 4.0f, 3.0f, 1, 3.0f, 100.0f},
        {"target ahead stops a leftward walk", false, 5.0f, 4.0f, -3.0f, 1, 0.0f, 100.0f},
        {"speed 0 walks without acceleration", false, 5.0f, 0.0f, 3.0f, 1, 3.0f, 0.0f},
        {"target at home", false, 0.0f, 4.0f, 3.0f, 0, 0.0f, 0.0f},
        {"flying keeps its velocity", true, -5.0f, 4.0f, 3.0f, -1, 3.0f, -100.0f},
        {"flying at speed 0 stops", true, 5.0f, 0.0f, 3.0f, 1, 0.0f, 0.0f},
    };
    for (const MoveStartCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The arguments come from the object's parameters, so one document under one name serves
        // all the cases.
        ScriptedScene scene("movestart", "movement\nmove, offset, speed\n", 30.0f,
                            {{"offset", c.offset}, {"speed", c.speed}});
        if (c.flying) {
            scene.object->makeFlying(20.0f);
        }
        // stepScript is called without a world frame, so the home that the target is counted from
        // has to be set here, and the velocity read below is the one the action left, before the
        // box moves on.
        scene.object->setHome(30.0f);
        scene.object->physics().setVelocity(0, c.velocityBefore);
        scene.object->stepScript(kFrame);
        const auto* move = static_cast<const MoveAction*>(scene.object->getScript().getCurrentAction());
        EXPECT_EQ(move->started, 1);
        EXPECT_EQ(move->direction, c.direction);
        EXPECT_FLOAT_EQ(scene.object->physics().getVelocity(0), c.velocityAfter);
        EXPECT_FLOAT_EQ(scene.object->physics().getAcceleration(0), c.acceleration);
        if (c.speed != 0.0f) {
            EXPECT_FLOAT_EQ(scene.object->physics().getMaxSpeedX(), c.speed);
        }
    }
}

TEST(ScriptableObject, AnAirborneWalkerWaitsForTheGroundBeforeItMoves)
{
    ScriptedScene scene("moveairborne", "movement\nmove, 5, 4\n", 30.0f);
    scene.object->setHome(30.0f);
    scene.object->physics().setPosition(30.0f, 10.0f);
    scene.object->physics().update(kFrame);
    ASSERT_TRUE(scene.object->physics().isAirborne());
    scene.object->stepScript(kFrame);
    // The move stays unstarted rather than being skipped, so a later step can still start it after
    // the landing.
    EXPECT_EQ(static_cast<const MoveAction*>(scene.object->getScript().getCurrentAction())->started, 0);
    EXPECT_FLOAT_EQ(scene.object->physics().getAcceleration(0), 0.0f);
}

struct JumpCase
{
    const char* parameters;
    float offset;
    float gravity;
    Vector2 velocity;
};

// Height 4 under gravity 200: 40 cells per second up and 0.4 s in the air, so 6 cells take 15 cells per
// second, limited by "maxspeed"; without it the jump goes straight up. Without gravity there is no
// flight time: the jump leaves at 1 cell per second up and at the limit towards the target.
TEST(ScriptableObject, AJumpAimsAtItsTargetNoFasterThanTheMaximumSpeed)
{
    // The upward speed follows from v² = 2gh: the root of 2 × 200 × 4 is 40, and going up and down
    // again takes 2 × 40 / 200 = 0.4 s. A limit of 10 cuts the 15 down to 10, a limit of 100
    // leaves it, and the sign follows the offset.
    const JumpCase cases[] = {
        {"", 6.0f, 200.0f, {0.0f, -40.0f}},
        {"maxspeed, 10\n", 6.0f, 200.0f, {10.0f, -40.0f}},
        {"maxspeed, 100\n", 6.0f, 200.0f, {15.0f, -40.0f}},
        {"maxspeed, 100\n", -6.0f, 200.0f, {-15.0f, -40.0f}},
        {"maxspeed, 10\n", -6.0f, 200.0f, {-10.0f, -40.0f}},
        {"maxspeed, 10\n", -6.0f, 0.0f, {-10.0f, -1.0f}},
        {"maxspeed, 10\n", 0.0f, 0.0f, {0.0f, -1.0f}},
    };
    for (const JumpCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "'" << c.parameters << "' offset " << c.offset << " gravity " << c.gravity);
        const std::string text =
            std::string(c.parameters) + "movement\njump, " + std::to_string(c.offset) + ", 4\n";
        ScriptedScene scene("jumpaim" + std::to_string(&c - cases), text, 30.0f);
        // Changed after the scene is built, because the object needs gravity to settle on the
        // ground.
        scene.object->physics().setGravity(c.gravity);
        scene.object->setHome(30.0f);
        scene.object->stepScript(kFrame);
        EXPECT_TRUE(scene.object->isJumping());
        EXPECT_NEAR(scene.object->physics().getVelocity(0), c.velocity.x, kTolerance);
        EXPECT_NEAR(scene.object->physics().getVelocity(1), c.velocity.y, kTolerance);
        EXPECT_FLOAT_EQ(scene.object->physics().getAcceleration(0), 0.0f);
    }
}

// From home x 10 to 40 at up to 8 cells per second, braking at 20: the brake starts 1.6 cells before the
// target (8² / (2 × 20)) and the move ends once the velocity turns, near the target.
TEST(ScriptableObject, AFlyingMoveBrakesAtItsStoppingDistance)
{
    ServerWorld world;
    GridLevel grid(64, 40);
    auto record = scriptedRecord("flybrake");
    provideScript("flybrake", "movement\nmove, 30, 8\nwait, 100\n");
    TestScripted* flyer = joinWorld(std::make_unique<TestScripted>(grid.level(), Vector2(10.0f, 10.0f),
                                                                   Vector2(1.0f, 1.0f), record.get()));
    flyer->makeFlying(20.0f);
    float brakeX = 0.0f;
    int frames = 0;
    while (flyer->getScript().getCurrentIndex() == 0 && frames < 600) {
        // Taken before the frame, because the script decides on braking from the position the box
        // has before its step.
        const float x = flyer->physics().getPosition().x;
        world.frame(kFrame);
        ++frames;
        // Once the index has moved on, the current action is a wait, and the cast to a move below
        // would be wrong.
        if (flyer->getScript().getCurrentIndex() != 0) {
            break;
        }
        const auto* move = static_cast<const MoveAction*>(flyer->getScript().getCurrentAction());
        if (move->braking && brakeX == 0.0f) {
            brakeX = x;
            EXPECT_FLOAT_EQ(flyer->physics().getAcceleration(0), -20.0f);
        }
    }
    ASSERT_EQ(flyer->getScript().getCurrentIndex(), 1);
    // 40 - 1.6 = 38.4. The distance is checked once a frame, so the brake may start up to one
    // frame's way late, 8 / 60 or about 0.13 cells.
    EXPECT_GE(brakeX, 38.4f - kTolerance);
    EXPECT_LT(brakeX, 38.4f + 8.0f * kFrame + kTolerance);
    EXPECT_NEAR(flyer->physics().getPosition().x, 40.0f, 0.2f);
    EXPECT_LT(std::fabs(flyer->physics().getVelocity(0)), 4.0f);
}

// Six frames make 0.1 s and seven 0.117 s, so a wait of 0.105 s ends in the seventh, with room on
// both sides for rounding. The object is then moved to 33, so that a home taken anew can be told
// from the old 30. The recenter is done within a single frame.
TEST(ScriptableObject, RecenterMovesTheHomeAndWaitEndsAfterItsDuration)
{
    ScriptedScene scene("recenter", "movement\nwait, 0.105\nrecenter\nmove, 4, 6\n", 30.0f);
    scene.frames(6);
    EXPECT_EQ(scene.object->getScript().getCurrentIndex(), 0);
    scene.frames(1);
    EXPECT_EQ(scene.object->getScript().getCurrentIndex(), 1);
    scene.object->physics().setPosition(33.0f, 18.0f);
    scene.frames(1);
    EXPECT_FLOAT_EQ(scene.object->getHomeX(), 33.0f);
    EXPECT_EQ(scene.object->getScript().getCurrentIndex(), 2);
}

// Pausing keeps the elapsed time, so after 30 paused frames the wait goes on from 3 frames to 4.
// restartAction, by contrast, sets the time back to 0.
TEST(ScriptableObject, APausedScriptKeepsItsPlace)
{
    ScriptedScene scene("pause", "movement\nwait, 1\n", 30.0f);
    scene.frames(3);
    scene.object->pauseScript();
    scene.frames(30);
    const auto* wait = static_cast<const WaitAction*>(scene.object->getScript().getCurrentAction());
    EXPECT_NEAR(wait->elapsed, 3.0f * kFrame, 1e-6f);
    scene.object->resumeScript();
    scene.frames(1);
    EXPECT_NEAR(wait->elapsed, 4.0f * kFrame, 1e-6f);
    scene.object->restartAction();
    EXPECT_FLOAT_EQ(wait->elapsed, 0.0f);
}

// The record itself receives the name "default". The disabled object is not updated and so takes
// no home, while the named one does.
TEST(ScriptableObject, AnObjectWithoutAScriptNameTakesTheDefaultScriptAndStaysDisabled)
{
    ServerWorld world;
    GridLevel grid(64, 40);
    provideScript("default", "movement\nwait, 1\n");
    auto unnamed = scriptedRecord("");
    auto named = scriptedRecord("named");
    provideScript("named", "movement\nwait, 1\n");
    TestScripted* idle = joinWorld(std::make_unique<TestScripted>(grid.level(), Vector2(10.0f, 10.0f),
                                                                  Vector2(1.0f, 1.0f), unnamed.get()));
    TestScripted* active = joinWorld(std::make_unique<TestScripted>(grid.level(), Vector2(20.0f, 10.0f),
                                                                    Vector2(1.0f, 1.0f), named.get()));
    for (int i = 0; i < 30; ++i) {
        world.frame(kFrame);
    }
    EXPECT_EQ(unnamed->getScript(), "default");
    EXPECT_FALSE(idle->isEnabled());
    EXPECT_FALSE(idle->isHomeSet());
    // The catalogue keeps the first "default" of the program's run, which an earlier test may have
    // read under another loader: the object's actions are those of that document.
    const ScriptFile* defaults = ContentManager::getInstance().getScript("default");
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(idle->getScript().getActionCount(), defaults->getMovementLines().size());
    EXPECT_EQ(named->getScript(), "named");
    EXPECT_TRUE(active->isEnabled());
    EXPECT_TRUE(active->isHomeSet());
}

// The unknown keyword makes no action, so the current action is null, and ten frames must pass
// without a step that would use it.
TEST(ScriptableObject, AScriptWithoutActionsIsNeverStepped)
{
    ScriptedScene scene("noactions", "speed, 3\nmovement\nhover, 2\n", 30.0f);
    scene.frames(10);
    EXPECT_EQ(scene.object->getScript().getCurrentAction(), nullptr);
    EXPECT_NEAR(scene.object->physics().getPosition().x, 30.0f, kTolerance);
}

// The script state of a paused object at home 12.5 in its wait action (index 2) after 0.75 s.
const std::vector<uint8_t> kPausedState = {0x00, 0x00, 0x48, 0x41, 0x08, 0x02, 0x00, 0x00, 0x40, 0x3F};
// Index 2 is the wait, whose elapsed time is the last four bytes of the state above: 0.75 is
// 0x3F400000, sent low byte first. The home 12.5 leads as 0x41480000, and the fifth byte holds the
// flags, here the 0x08 of a home that is set.
const char* const kStateScript = "movement\nmove, 2, 3\njump, 1, 1\nwait, 2\n";

std::vector<uint8_t> scriptStateOf(const TestScripted& object)
{
    NetworkBuffer buffer(64);
    object.writeScriptState(buffer);
    return std::vector<uint8_t>(buffer.getData() + NetworkBuffer::HEADER_SIZE,
                                buffer.getData() + buffer.size());
}

// The bytes of a received buffer holding the first count bytes of the payload.
std::vector<uint8_t> receivedPrefix(const std::vector<uint8_t>& payload, size_t count)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(2 + count);
    bytes = {uint8_t(count & 0xFF), uint8_t(count >> 8)};
    bytes.insert(bytes.end(), payload.begin(), payload.begin() + std::ptrdiff_t(count));
    return bytes;
}

TEST(ScriptableObject, ScriptStateRoundTripsAndAShortOrWrongBlockChangesNothing)
{
    ScriptedScene scene("state", kStateScript, 30.0f);
    TestScripted& sent = *scene.object;
    sent.setHome(12.5f);
    sent.pauseScript();
    sent.getScript().advance();
    sent.getScript().advance();
    static_cast<WaitAction*>(sent.getScript().getCurrentAction())->elapsed = 0.75f;
    const std::vector<uint8_t> payload = scriptStateOf(sent);
    ASSERT_EQ(payload, kPausedState);

    auto record = scriptedRecord("state");
    TestScripted copy(scene.grid.level(), Vector2(40.0f, 18.0f), Vector2(2.0f, 2.0f), record.get());
    const std::vector<uint8_t> before = scriptStateOf(copy);
    // Each length from 0 to 9 of the 10 bytes is tried. With 5, for instance, the home and the
    // flags are complete and the index is missing; they must still not be applied. Comparing the
    // whole written state catches a change in any field it carries.
    for (size_t count = 0; count < payload.size(); ++count) {
        SCOPED_TRACE(testing::Message() << count << " of " << payload.size() << " bytes");
        const std::vector<uint8_t> bytes = receivedPrefix(payload, count);
        NetworkBuffer buffer(bytes.data(), bytes.size(), false);
        EXPECT_FALSE(copy.readScriptState(buffer));
        EXPECT_EQ(scriptStateOf(copy), before);
    }
    std::vector<uint8_t> wrongIndex = payload;
    // Byte 5, after the four of the home and the one of the flags, is the index; 7 is past the
    // script's three actions.
    wrongIndex[5] = 7;
    const std::vector<uint8_t> wrongBytes = receivedPrefix(wrongIndex, wrongIndex.size());
    NetworkBuffer wrong(wrongBytes.data(), wrongBytes.size(), false);
    EXPECT_FALSE(copy.readScriptState(wrong));
    EXPECT_TRUE(wrong.hasFailed());
    EXPECT_EQ(scriptStateOf(copy), before);

    const std::vector<uint8_t> bytes = receivedPrefix(payload, payload.size());
    NetworkBuffer buffer(bytes.data(), bytes.size(), false);
    ASSERT_TRUE(copy.readScriptState(buffer));
    EXPECT_EQ(scriptStateOf(copy), payload);
    EXPECT_FLOAT_EQ(copy.getHomeX(), 12.5f);
    EXPECT_FALSE(copy.isScriptRunning());
    EXPECT_EQ(copy.getScript().getCurrentIndex(), 2);
}

// 0x01 stands for jumping, 0x02 for running, 0x04 for chasing and 0x08 for a home that is set. The
// chasing object has 2 + 4 + 8 = 0x0E, the jumping one 1 + 2 + 8 = 0x0B.
TEST(ScriptableObject, TheFlagsByteCarriesEachFlag)
{
    ScriptedScene scene("flags", kWaitWithChaseRanges);
    scene.player(101.0f, 0);
    scene.frames(1);
    // Chasing, running, home set; not jumping.
    EXPECT_EQ(scriptStateOf(*scene.object)[4], 0x0E);
    ScriptedScene jumper("flagsjump", "maxspeed, 5\nmovement\njump, 2, 2\n", 30.0f);
    jumper.frames(1);
    EXPECT_EQ(scriptStateOf(*jumper.object)[4], 0x0B);
}

// Drives a lead and a copy that starts elsewhere through the same script; every fourth frame the
// copy takes the lead's state. Returns the largest distance between them from the first feed on.
float followError(bool feed)
{
    const char* const text =
        "maxspeed, 5\nmovement\nmove, -6, 4\nwait, 0.5\nmove, 6, 4\nwait, 0.3\njump, 3, 3\n";
    ScriptedScene scene("follow", text, 30.0f);
    // The same name gives the copy the same actions, without which an index in the state would
    // mean something else.
    auto record = scriptedRecord("follow");
    TestScripted* copy = joinWorld(std::make_unique<TestScripted>(scene.grid.level(), Vector2(34.0f, 18.0f),
                                                                  Vector2(2.0f, 2.0f), record.get()));
    copy->settle();
    float worst = 0.0f;
    for (int frame = 1; frame <= 600; ++frame) {
        scene.frames(1);
        if (feed && frame % 4 == 0) {
            NetworkBuffer state(128);
            scene.object->writeState(state);
            NetworkBuffer received(state.getData(), state.size(), false);
            copy->readState(received);
        }
        // Frame 4 brings the first feed; the distance before it comes from the different starts
        // and is left out.
        if (frame >= 4) {
            const Vector2 delta = scene.object->physics().getPosition() - copy->physics().getPosition();
            worst = std::max(worst, std::max(std::fabs(delta.x), std::fabs(delta.y)));
        }
    }
    return worst;
}

// Every fourth frame of 60 a second gives the fifteen states. The copy starts 4 cells to the right
// and takes its own home there, so without the state the same offsets lead it to other places.
TEST(ScriptableObject, APeerCopyFedTheStateFifteenTimesASecondFollowsTheScript)
{
    EXPECT_LE(followError(true), 0.01f);
    // Without the state the copy walks its own way.
    EXPECT_GT(followError(false), 1.0f);
}

} // namespace
