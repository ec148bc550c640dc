/*
 * Checks the client's totem: how its dance step sets the eyes, the music track and the players'
 * dances, where its three pieces and their eyes stand, and how it is built from a settings
 * document. The tests send a TotemPacket through applyTotem and look at the ClientTotem that the
 * Client singleton then holds under that id. The fixture's fake level supplies the side of the
 * split, the music zones and the record of curve points. Some tests also change process-wide
 * state, such as constants or the root directory, which has to be put back for the tests that
 * follow.
 */
#include "ClientTestSupport.h"
#include "../Networking/RecordingNetClient.h"
#include "../support/ConstantOverride.h"
#include "../support/TempDir.h"

#include "Client/Client.h"
#include "Client/ClientTotem.h"
#include "Client/ClientTuk.h"
#include "Client/GameEventHandler.h"
#include "Client/Eyes.h"
#include "Client/Model.h"
#include "Client/TotemEyeOwner.h"
#include "Client/TotemSettings.h"

#include "Foundation/Constants.h"
#include "Foundation/RootDirectory.h"
#include "Networking/NetworkManager.h"
#include "Networking/ObjectEventPackets.h"
#include "Networking/ObjectStatePackets.h"
#include "Presentation/ContentManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using ClientTest::ClientWorld;
using TestSupport::ConstantOverride;

constexpr float kFrame = 1.0f / 60.0f;

TotemPacket totemPacket(uint32_t runtimeId, Vector2 position, int32_t danceStep)
{
    TotemPacket p;
    p.runtimeId = runtimeId;
    p.position = position;
    p.danceStep = danceStep;
    return p;
}

// Creation and later changes take the same path: a new id makes a totem, a known id updates it.
// The result is null when the id has no object or one that is not a totem.
ClientTotem* applyTotem(uint32_t runtimeId, Vector2 position, int32_t danceStep)
{
    totemPacket(runtimeId, position, danceStep).apply(kFrame);
    return dynamic_cast<ClientTotem*>(Client::getInstance().findObject(runtimeId));
}

// Which pieces show open eyes, from the top: "ooc" is the top and middle open, the bottom closed.
std::string openEyes(const ClientTotem& totem)
{
    std::string shown;
    // Jon is the top piece, Fon the middle one and Mon the bottom one, so this order gives the
    // letters from top to bottom.
    for (const Eyes* eyes : {totem.getJonEyes(), totem.getFonEyes(), totem.getMonEyes()}) {
        shown += eyes->isShownClosed() ? 'c' : 'o';
    }
    return shown;
}

// Music zones "a" from x 0, "b" from 35 and "c" from 60 (each blends in over one unit before it).
void addThreeZones(ClientTest::PlayedLevel& played)
{
    played.addMusicZone(0.0f, "a", 1.0f);
    played.addMusicZone(35.0f, "b", 1.0f);
    played.addMusicZone(60.0f, "c", 1.0f);
}

} // namespace

// The top piece wakes at step 1, the middle one at step 3 and the bottom one at step 5; at step 9
// all three sleep again. The track number is the step plus one, so step 3 gives "ooc" and
// "totem4". The last two rows lie outside the table: 12 acts as 9 and -3 as 0.
TEST_F(ClientWorld, DanceStepsWakeThePiecesFromTheTopAndNameTheirTrack)
{
    const struct
    {
        int32_t step;
        const char* eyes;
        const char* track;
    } cases[] = {
        {0, "ccc", "totem1"}, {1, "occ", "totem2"},  {2, "occ", "totem3"},   {3, "ooc", "totem4"},
        {4, "ooc", "totem5"}, {5, "ooo", "totem6"},  {6, "ooo", "totem7"},   {7, "ooo", "totem8"},
        {8, "ooo", "totem9"}, {9, "ccc", "totem10"}, {12, "ccc", "totem10"}, {-3, "ccc", "totem1"},
    };
    addThreeZones(played);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        // The same id is used for each row, so one totem goes through all the steps, also
        // backwards from 12 to -3. At x 30 it stands in zone "a", which ends where "b" begins at
        // 35.
        ClientTotem* totem = applyTotem(7, {30.0f, 12.0f}, c.step);
        ASSERT_NE(totem, nullptr);
        // A step from the peer outside the table shows the nearest one.
        EXPECT_EQ(totem->getDanceStep(), std::clamp(c.step, 0, 9));
        EXPECT_EQ(openEyes(*totem), c.eyes);
        // The zone the totem stands in takes the track; the others keep theirs.
        EXPECT_EQ(played.cueAt(30.0f), c.track);
        EXPECT_EQ(played.cueAt(40.0f), "b");
        EXPECT_EQ(played.cueAt(70.0f), "c");
    }
}

// A dance event for the totem's id starts the party, and from then on state messages no longer
// move the totem or change its step. The track becomes "totem9" although step 4 on its own would
// name "totem5".
TEST_F(ClientWorld, APartyingTotemIgnoresPositionsAndStepsAndKeepsTheNinthTrack)
{
    addThreeZones(played);
    ClientTotem* totem = applyTotem(3, {40.0f, 10.0f}, 4);
    ASSERT_NE(totem, nullptr);
    EXPECT_FALSE(totem->isPartying());
    NetworkManager network(std::make_unique<RecordingNetClient>());
    GameEventHandler handler(network);
    DancePacket dance;
    // No totem has id 4, so this event must leave totem 3 as it is.
    dance.runtimeId = 4;
    handler.handleDance(dance);
    EXPECT_FALSE(totem->isPartying());
    dance.runtimeId = 3;
    handler.handleDance(dance);
    EXPECT_TRUE(totem->isPartying());
    // The cue is set back to "b" in each round, so finding "totem9" afterwards proves that this
    // very message named it again.
    for (int32_t step : {2, 9, 0}) {
        SCOPED_TRACE(step);
        *played.level.getMusicTrackAt(40.0f) = "b";
        totemPacket(3, {90.0f, -20.0f}, step).apply(kFrame);
        EXPECT_EQ(totem->getDanceStep(), 4);
        // Still the eyes of step 4, whichever step was sent.
        EXPECT_EQ(openEyes(*totem), "ooc");
        for (const Model* piece : {totem->getMonModel(), totem->getFonModel(), totem->getJonModel()}) {
            EXPECT_FLOAT_EQ(piece->getPosition().getX(), 40.0f);
            EXPECT_FLOAT_EQ(piece->getPosition().getY(), 10.0f);
        }
        // Named again at the totem's own place, not at the position sent.
        EXPECT_EQ(played.cueAt(40.0f), "totem9");
        EXPECT_EQ(played.cueAt(90.0f), "c");
    }
    EXPECT_TRUE(totem->isPartying());
}

// The three models share one position, and only the eye points differ in height. With y pointing
// down, the bottom piece's eyes at side 1 are at 50 - 6 = 44, and at side 0 they are mirrored to
// 50 + 6 = 56.
TEST_F(ClientWorld, ThePiecesStandOnOneFloorPointBehindTheWorldOnTheirSideOfTheSplit)
{
    const struct
    {
        int32_t side;
        float mon;
        float fon;
        float jon;
    } cases[] = {
        {1, -6.0f, 4.0f, 2.0f},
        // Below the split each eye point lies on the other side of the model position.
        {0, 6.0f, -4.0f, -2.0f},
    };
    uint32_t id = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        // The side is copied into the function because the fixture's level keeps it after this
        // loop is over. It is set before the message is applied, as the upright check below reads
        // the models before any update.
        level.tileKind = [side = c.side](float, float) { return side; };
        ClientTotem* totem = applyTotem(++id, {25.0f, 50.0f}, 3);
        ASSERT_NE(totem, nullptr);
        for (const Model* piece : {totem->getMonModel(), totem->getFonModel(), totem->getJonModel()}) {
            EXPECT_EQ(piece->getPosition().getX(), 25.0f);
            EXPECT_EQ(piece->getPosition().getY(), 50.0f);
            EXPECT_EQ(piece->getPosition().getZ(), -TOTEM_DEPTH);
            EXPECT_EQ(piece->isUpright(), c.side);
            EXPECT_FLOAT_EQ(piece->getScale().getX(), LEVELMAN_MODEL_SCALE);
        }
        Client::getInstance().update(kFrame);
        const struct
        {
            const TotemEyeOwner* owner;
            float offset;
        } owners[] = {{totem->getMonEyeOwner(), c.mon},
                      {totem->getFonEyeOwner(), c.fon},
                      {totem->getJonEyeOwner(), c.jon}};
        for (const auto& o : owners) {
            EXPECT_FLOAT_EQ(o.owner->getPosition().x, 25.0f);
            EXPECT_FLOAT_EQ(o.owner->getPosition().y, 50.0f + o.offset);
            EXPECT_EQ(o.owner->getEyes() != nullptr, true);
        }
        Client::getInstance().destroyObject(id);
    }
}

// The point is taken once, from where the totem stands at its first update, and is shifted by half
// of CAMERA_ZOOM to the left and up. The first totem therefore keeps its point based on x 300
// after moving to 350, and the three further updates add only the second totem's point.
TEST_F(ClientWorld, EachTotemAddsOneCurvePointAtItsFirstUpdate)
{
    ASSERT_NE(applyTotem(1, {300.0f, 20.0f}, 0), nullptr);
    Client::getInstance().update(kFrame);
    ASSERT_NE(applyTotem(2, {700.0f, -40.0f}, 0), nullptr);
    // The first totem moves before the second one's first update: its point stays where it was.
    totemPacket(1, {350.0f, 20.0f}, 0).apply(kFrame);
    for (int i = 0; i < 3; ++i) {
        Client::getInstance().update(kFrame);
    }
    ASSERT_EQ(played.game.curvePoints.size(), 2u);
    EXPECT_FLOAT_EQ(played.game.curvePoints[0].x, 300.0f - CAMERA_ZOOM / 2.0f);
    EXPECT_FLOAT_EQ(played.game.curvePoints[0].y, 20.0f - CAMERA_ZOOM / 2.0f);
    EXPECT_FLOAT_EQ(played.game.curvePoints[1].x, 700.0f - CAMERA_ZOOM / 2.0f);
    EXPECT_FLOAT_EQ(played.game.curvePoints[1].y, -40.0f - CAMERA_ZOOM / 2.0f);
}

// With the debug constant on, the step passed in is ignored: each call sends 7, yet the step
// counts up by one every hundred calls and wraps from 9 to 0.
TEST_F(ClientWorld, TheDebugTestStepMovesOnEveryHundredCalls)
{
    ConstantOverride<bool> test(DEBUGGING_TEST_TOTEM_DANCES, true);
    // The master switch is atomic: set by hand and put back at the end.
    struct DebugOn
    {
        DebugOn() { DEBUGGING_DISABLE_ALL_DEBUG_STUFF = false; }
        // Done in a destructor so that the switch is also put back when a failed ASSERT leaves the
        // test early.
        ~DebugOn() { DEBUGGING_DISABLE_ALL_DEBUG_STUFF = true; }
    } debug;
    ClientTotem* totem = applyTotem(5, {0.0f, 0.0f}, 7);
    ASSERT_NE(totem, nullptr);
    // The shared countdown may stand anywhere: run to the next change of step first.
    const int32_t first = totem->getDanceStep();
    int32_t calls = 0;
    // A change is due within a hundred calls wherever the countdown stands. The limit of 200 keeps
    // a step that never changes from looping forever.
    while (totem->getDanceStep() == first && calls < 200) {
        totem->setDanceStep(7);
        ++calls;
    }
    ASSERT_LT(calls, 200);
    const int32_t next = totem->getDanceStep();
    EXPECT_EQ(next, (first + 1) % 10);
    // The change just seen began a new count, so 99 calls must leave the step alone and the
    // hundredth must move it.
    for (int i = 0; i < 99; ++i) {
        totem->setDanceStep(7);
    }
    EXPECT_EQ(totem->getDanceStep(), next);
    totem->setDanceStep(7);
    EXPECT_EQ(totem->getDanceStep(), (next + 1) % 10);
}

// A totem counts at 59 units on either side but no longer at 60. Within range its step picks the
// dance: none at 1, "Dance1" at 2, "Dance2" at 6 and "Dance3" at 9.
TEST_F(ClientWorld, PlayersDanceToTheFirstTotemWithinRange)
{
    const struct
    {
        float totemX;
        int32_t step;
        const char* dance;
    } cases[] = {
        {59.0f, 6, "Dance2"}, {-59.0f, 9, "Dance3"}, {60.0f, 9, "none"},
        {10.0f, 1, "none"},   {10.0f, 2, "Dance1"},
    };
    uint32_t id = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.totemX);
        ClientTuk* pim = applyTuk(1, 0, {0.0f, 0.0f});
        ASSERT_NE(pim, nullptr);
        pim->setBoredomTimer(5.0f);
        ASSERT_NE(applyTotem(++id, {c.totemX, 0.0f}, c.step), nullptr);
        Client::getInstance().update(kFrame);
        std::string dance = "none";
        // Row three expects "none" from the same character that danced in row two, so the list
        // must hold only the calls of the latest update.
        for (const ClientTuk::AnimationCall& call : pim->getAnimationCalls()) {
            if (call.name.rfind("Dance", 0) == 0) {
                dance = call.name;
                EXPECT_FLOAT_EQ(call.value, MUSIC_TOTEM_MUSIC_BPM / 60.0f);
            }
        }
        EXPECT_EQ(dance, c.dance);
        // Removed so that the next row's totem is the only one the player can dance to.
        Client::getInstance().destroyObject(id);
    }
}

namespace {

// The totem settings documents the content manager asked the loader for, each read from the folder's
// "content/totem".
std::vector<std::string> requestedTotemDocuments;

// The loader is given as a plain function pointer and can carry no state, hence the list at
// namespace level. The new object passes to the content manager, which frees it through
// deleteTotemSettings.
TotemSettings* recordingLoad(const std::string& name)
{
    requestedTotemDocuments.push_back(name);
    return new TotemSettings(name);
}

void deleteTotemSettings(TotemSettings* settings)
{
    delete settings;
}

} // namespace

// Three pieces meet a document with two entries: the bottom one gets width 2.6, the middle one
// 1.4, and the top one falls back to the bouncer's shape.
TEST_F(ClientWorld, ADocumentOfTwoEntriesStillBuildsTheTotem)
{
    TestSupport::TempDir folder;
    std::filesystem::create_directories(folder.path() / "content" / "totem");
    // The stream is a temporary and closes at the end of this statement, so the whole document is
    // on disk before the totem asks for it.
    std::ofstream(folder.path() / "content" / "totem" / "twopieces.xml", std::ios::binary)
        << "<TotemSettings><Totem><Eyes><Width>1.4</Width></Eyes></Totem>"
           "<Totem><Eyes><Width>2.6</Width></Eyes></Totem></TotemSettings>";
    const std::string previousRoot = getRootDirectory();
    setRootDirectory("file:" + folder.path().string());
    ConstantOverride<std::string> name(TOTEM_FILENAME, "twopieces");
    ContentManager::getInstance().setTotemSettingsLoader({&recordingLoad, &deleteTotemSettings});

    ClientTotem* totem = applyTotem(9, {5.0f, 5.0f}, 5);
    // No more loads; the document read stays in the cache, which deletes it with the manager.
    ContentManager::getInstance().setTotemSettingsLoader({nullptr, &deleteTotemSettings});
    // Put back before the first ASSERT, which could otherwise leave the test with the root still
    // pointing at the temporary folder.
    setRootDirectory(previousRoot);
    ASSERT_NE(totem, nullptr);
    // One entry only: the three pieces cause a single load, by the bare name without folder or
    // extension.
    EXPECT_EQ(requestedTotemDocuments, std::vector<std::string>{"twopieces"});
    // Counted from the end: the bottom piece has the last entry's eyes and the top one, beyond the
    // entries, the bouncer's.
    const struct
    {
        const Eyes* eyes;
        TotemEyeOwner* owner;
        float width;
    } pieces[] = {{totem->getMonEyes(), totem->getMonEyeOwner(), 2.6f},
                  {totem->getFonEyes(), totem->getFonEyeOwner(), 1.4f},
                  {totem->getJonEyes(), totem->getJonEyeOwner(), EyeShape::makeBouncer().width}};
    for (const auto& piece : pieces) {
        SCOPED_TRACE(piece.width);
        ASSERT_NE(piece.eyes, nullptr);
        // The reference eyes take the bouncer's shape with just the width replaced, so equal
        // bounds in x show which entry the piece was built from.
        EyeShape shape = EyeShape::makeBouncer();
        shape.width = piece.width;
        const Eyes expected(piece.owner, shape, 0.0f, 1, -1, false, 4);
        const SceneGeometry& built = piece.eyes->getOpenGeometry();
        EXPECT_FLOAT_EQ(built.boundsMin.getX(), expected.getOpenGeometry().boundsMin.getX());
        EXPECT_FLOAT_EQ(built.boundsMax.getX(), expected.getOpenGeometry().boundsMax.getX());
    }
    // Nothing is checked after this; the totem with its mixed eyes just has to get through a
    // frame.
    Client::getInstance().update(kFrame);
}
