/*
 * Plays a level chunk against a live server and a recording game, to pin what the chunk does once
 * play begins: making objects from its records, holding and releasing them by region, running its
 * script areas, and sending effects. Records and areas are added first, then a chunk call such as
 * spawnObjects acts on them, and the checks read the outcome from the server's objects and the
 * recorders. The server is reached through a single shared instance, so state left there carries
 * over between steps.
 */
#include "PlayTestObjects.h"
#include "SplitFile.h"

#include "Levels/ActivationRegion.h"
#include "Levels/Level.h"
#include "Levels/LevelChunk.h"

#include "Networking/ParticlePackets.h"

#include "Server/ObjectData.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"

#include "Presentation/Camera.h"
#include "Presentation/Cave.h"

#include "Foundation/BinaryFile.h"
#include "Foundation/Constants.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace LevelsTest;

// One chunk "c" of the level, outside the level's slots, with the server making PlacedObjects.
class ChunkPlay : public testing::Test
{
protected:
    // The chunk owns the record; the returned pointer stays good while the chunk holds it, even
    // when more records are added, because the list stores owning pointers and not the records
    // themselves.
    ObjectData* addRecord(int32_t type, float x, float y = 1.0f)
    {
        chunk.addObjectData(std::make_unique<ObjectData>(type, Vector2(x, y), 0.0f));
        return chunk.getObjectData().back().get();
    }

    // The order of the fields matters: the level is built from the game and the chunk takes the
    // level's address, so each must exist before its user and, as members die in reverse, outlive
    // it.
    LevelClient client;
    RecordingGame game;
    Level level{game};
    PlacedObjectMakers makers;
    LevelChunk chunk{&level, Vector2i(200, 20), "c"};
};

TEST_F(ChunkPlay, DelayedSpawningMakesNineNewRecordsPerCallElseEveryRecordEachCall)
{
    // With 25 records the delayed calls make 9, 9 and the remaining 7, and a fourth call adds
    // nothing. Without the switch each call makes all 25 again, so the totals grow to 50 and 75.
    for (int32_t i = 0; i < 25; ++i) {
        addRecord(2, float(i));
    }
    struct Case
    {
        bool delayed;
        std::vector<size_t> totals;
    };
    for (const Case& c : {Case{true, {9, 18, 25, 25}}, Case{false, {25, 50, 75}}}) {
        SCOPED_TRACE(c.delayed);
        ScopedValue<bool> delayed(DEBUGGING_ENABLE_DELAYED_GAMEOBJECT_SPAWNING, c.delayed);
        // Both cases share one server and one recorder, so both are emptied here; otherwise the
        // second case would start from the 25 objects of the first.
        Server::getInstance().clear();
        game.spawned.clear();
        for (size_t total : c.totals) {
            chunk.spawnObjects();
            // spawnObjects flushes: the objects are live at once.
            EXPECT_EQ(Server::getInstance().getCollection()->getObjects().size(), total);
            EXPECT_EQ(game.spawned.size(), total);
        }
    }
    // Each spawned id was told to the in-game state, in record order.
    EXPECT_TRUE(game.spawned.front() == chunk.getObjectData().front()->getObjectId());
}

TEST_F(ChunkPlay, DelayedSpawningRunsInTheChunkFrameOnlyWithTheSwitch)
{
    addRecord(2, 1.0f);
    chunk.update(0.016f);
    EXPECT_TRUE(liveObjects().empty());
    ScopedValue<bool> delayed(DEBUGGING_ENABLE_DELAYED_GAMEOBJECT_SPAWNING, true);
    // The one record is used up by the first of these frames, so the second must not make it again
    // and the count stays at 1.
    chunk.update(0.016f);
    chunk.update(0.016f);
    EXPECT_EQ(liveObjects().size(), 1u);
}

// The runtime id of the live object made from the record; -1 when there is none.
int32_t runtimeOf(const ObjectData* record)
{
    // The object id names the record and survives a respawn, while the runtime id belongs to one
    // made object. Comparing runtime ids before and after therefore tells a remade object from one
    // left alone.
    for (ServerObject* object : liveObjects()) {
        if (object->getObjectId() == record->getObjectId()) {
            return object->getRuntimeId();
        }
    }
    return -1;
}

TEST_F(ChunkPlay, RespawnMakesAnewTheResettableRecordsFromTheColumnOnAndThoseListed)
{
    // The three records sit around the respawn column 100: one exactly on it, which counts as
    // reached, one half a cell to its left, and one of type 12 to its right that must be left
    // alone despite its place.
    const ObjectData* at100 = addRecord(2, 100.0f);
    const ObjectData* before = addRecord(2, 99.5f);
    const ObjectData* trink = addRecord(12, 120.0f);
    chunk.spawnObjects();
    ASSERT_EQ(liveObjects().size(), 3u);

    struct Case
    {
        const char* name;
        std::vector<ObjectId> listed;
        bool beforeMadeAnew;
    };
    // The foreign id carries index 1, the same index as the walker at 99.5 in this chunk. It must
    // not bring that walker back, so the chunk's name has to be part of the match.
    const Case cases[] = {
        {"nothing listed", {}, false},
        {"the walker left of the column listed", {before->getObjectId()}, true},
        {"another chunk's id", {ObjectId("other", 1)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t at100Was = runtimeOf(at100);
        const int32_t beforeWas = runtimeOf(before);
        const int32_t trinkWas = runtimeOf(trink);
        game.spawned.clear();
        chunk.respawnObjects(100.0f, c.listed);
        // Still three objects: a remade one replaces its predecessor and does not stand beside it.
        EXPECT_EQ(liveObjects().size(), 3u);
        EXPECT_NE(runtimeOf(at100), at100Was);
        // A missing object would also differ from the old runtime id, so -1 is ruled out
        // separately.
        EXPECT_NE(runtimeOf(at100), -1);
        EXPECT_EQ(runtimeOf(before) != beforeWas, c.beforeMadeAnew);
        EXPECT_EQ(runtimeOf(trink), trinkWas);
        EXPECT_EQ(game.spawned.size(), c.beforeMadeAnew ? 2u : 1u);
    }
}

TEST_F(ChunkPlay, ASpawnedObjectFromThePeerTakesItsRuntimeIdWithoutFlushOrActivation)
{
    addRecord(2, 5.0f);
    chunk.addActivationRegion("hold", edges(0, 0, 10, 10));
    // The arguments are the record's index in the chunk and the runtime id to use. The
    // collection's own list is still empty afterwards, while liveObjects already finds the object,
    // so that helper also counts objects waiting for a flush.
    chunk.spawnObject(0, 4242);
    EXPECT_EQ(Server::getInstance().getCollection()->getObjects().size(), 0u);
    ASSERT_EQ(liveObjects().size(), 1u);
    EXPECT_EQ(liveObjects()[0]->getRuntimeId(), 4242);
    // The object at (5, 1) lies inside the "hold" region, yet it stays enabled, because this call
    // does not activate regions as spawnObjects does.
    EXPECT_TRUE(liveObjects()[0]->isEnabled());
    ASSERT_EQ(game.spawned.size(), 1u);
}

// The held state of a box centred at each point of an area (2, 3) to (6, 8).
TEST_F(ChunkPlay, AnActivationRegionHoldsTheBoxesCentredInsideItsHalfOpenArea)
{
    struct Case
    {
        float x;
        float y;
        bool held;
    };
    // Left and top edges belong to the area, right and bottom do not: x = 2 is held and x = 6 is
    // free, y = 3 is held and y = 8 is free. The near misses such as 5.99 and 1.99 pin each border
    // from the other side.
    const Case cases[] = {
        {2.0f, 5.0f, true},  {4.0f, 3.0f, true},  {6.0f, 5.0f, false}, {4.0f, 8.0f, false},
        {5.99f, 7.99f, true}, {1.99f, 5.0f, false}, {4.0f, 2.99f, false},
    };
    for (const Case& c : cases) {
        addRecord(2, c.x, c.y);
    }
    // The region has to be there before spawnObjects, since that call both makes the boxes and
    // lets the regions take hold of them.
    chunk.addActivationRegion("gate", edges(2, 3, 6, 8));
    chunk.spawnObjects();
    const std::vector<ServerObject*> objects = liveObjects();
    // The loop pairs object i with case i, which needs one object for each record, in record
    // order.
    ASSERT_EQ(objects.size(), std::size(cases));
    for (size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(testing::Message() << cases[i].x << ", " << cases[i].y);
        EXPECT_EQ(objects[i]->isEnabled(), !cases[i].held);
    }
}

TEST_F(ChunkPlay, TriggersReleaseTheirNamesRegionsOnlyInTheirChunk)
{
    addRecord(2, 1.0f);  // in "a" and in the overlapping "b"
    addRecord(2, 11.0f); // in the second "a"
    addRecord(2, 21.0f); // in "c", which no trigger names
    chunk.addActivationRegion("a", edges(0, 0, 5, 5));
    chunk.addActivationRegion("b", edges(0, 0, 3, 3));
    chunk.addActivationRegion("a", edges(10, 0, 15, 5));
    chunk.addActivationRegion("c", edges(20, 0, 25, 5));
    // The triggers lie at columns 50 to 75, far from the held objects, so that moving the player
    // from one to the next fires one name at a time and never puts him in a holding region.
    chunk.addTriggerRegion("a", edges(50, 0, 55, 5));
    chunk.addTriggerRegion("b", edges(60, 0, 65, 5));
    chunk.addTriggerRegion("unknown", edges(70, 0, 75, 5));
    chunk.spawnObjects();
    const std::vector<ServerObject*> objects = liveObjects();
    auto enabled = [&objects] {
        std::vector<bool> states;
        for (ServerObject* object : objects) {
            states.push_back(object->isEnabled());
        }
        return states;
    };
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false}));

    PlacedPlayer* pim = addPlayer(&level, 0, Vector2(72.0f, 1.0f));
    chunk.checkTriggerRegions();
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false})) << "a name no region has";

    // Moving the box alone releases nothing; the chunk looks at the players' places only when
    // checkTriggerRegions is called.
    pim->getBox()->setPosition(52.0f, 1.0f);
    chunk.checkTriggerRegions();
    // Both regions "a" released; the first object is still held by the overlapping "b".
    EXPECT_EQ(enabled(), (std::vector<bool>{false, true, false}));
    for (const auto& region : chunk.getActivationRegions()) {
        EXPECT_EQ(region->getHeldObjects().empty(), region->getName() == "a") << region->getName();
    }

    // With "b" gone as well, the last hold on the first object ends and it wakes. The third stays
    // disabled, as no trigger carries the name "c".
    pim->getBox()->setPosition(62.0f, 1.0f);
    chunk.checkTriggerRegions();
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, false}));

    // A second release finds nothing held: an object disabled for another reason stays so.
    objects[0]->disable(&objects);
    chunk.releaseActivationRegions("b");
    EXPECT_FALSE(objects[0]->isEnabled());
    objects[0]->enable(&objects);
}

TEST_F(ChunkPlay, APlayerInsideARegionAtSpawnIsHeldAndADeadHeldObjectIsSkippedOnRelease)
{
    // Added before the spawn, Lox comes first in the live list, which is why the walker is found
    // at index 1 below.
    PlacedPlayer* lox = addPlayer(&level, 1, Vector2(2.0f, 2.0f));
    addRecord(2, 3.0f, 3.0f);
    chunk.addActivationRegion("r", edges(0, 0, 5, 5));
    chunk.spawnObjects();
    EXPECT_FALSE(lox->isEnabled());
    const ActivationRegion& region = *chunk.getActivationRegions().front();
    ASSERT_EQ(region.getHeldObjects().size(), 2u);
    EXPECT_TRUE(region.isHeld(ServerObjectHandle(lox)));

    // The walker dies while held; the next activation forgets it and holds Lox once.
    Server::getInstance().getCollection()->remove(liveObjects()[1]);
    Server::getInstance().getCollection()->flushPending();
    // Removing an object does not shorten the region's list: it still counts 2 entries, one of
    // them dead, until the next activation builds it anew.
    ASSERT_EQ(region.getHeldObjects().size(), 2u);
    chunk.activateActivationRegions();
    ASSERT_EQ(region.getHeldObjects().size(), 1u);
    EXPECT_TRUE(region.isHeld(ServerObjectHandle(lox)));
    chunk.releaseActivationRegions("r");
    EXPECT_TRUE(lox->isEnabled());
    EXPECT_TRUE(region.getHeldObjects().empty());
}

TEST_F(ChunkPlay, ScriptAreasActOnTheCameraAndOnTheCharactersInside)
{
    ScriptArea shake;
    shake.kind = ScriptAreaKind::Shake;
    shake.area = edges(0, 0, 10, 10);
    shake.cameraPower = 2.0f;
    chunk.addScriptArea(shake);
    client.camera.setPosition(Vector2(5.0f, 5.0f));
    // Sixty updates with the camera inside must give one shake, so staying in the area may not
    // start a new one each frame.
    for (int32_t frame = 0; frame < 60; ++frame) {
        chunk.updateScriptAreas();
    }
    EXPECT_EQ(client.camera.getShakeCount(), 1u);

    ScriptArea cave;
    cave.kind = ScriptAreaKind::EnableCave;
    cave.area = edges(20, 0, 30, 10);
    chunk.addScriptArea(cave);
    ScriptArea demoStart;
    demoStart.kind = ScriptAreaKind::DemoStart;
    demoStart.area = edges(20, 0, 30, 10);
    chunk.addScriptArea(demoStart);
    client.camera.setPosition(Vector2(25.0f, 5.0f));
    chunk.updateScriptAreas();
    EXPECT_TRUE(level.isCaveEnabled()) << "the camera in an EnableCave area";

    for (ScriptAreaKind kind : {ScriptAreaKind::DemoPimEnd, ScriptAreaKind::WuzEnd}) {
        ScriptArea end;
        end.kind = kind;
        end.area = edges(40, 0, 50, 10);
        chunk.addScriptArea(end);
    }
    // Without a director the demo's areas do nothing, Pim inside or not.
    addPlayer(&level, 0, Vector2(45.0f, 5.0f));
    chunk.updateScriptAreas();

    // The camera is still at (25, 5), inside the DemoStart area, and Pim is inside the end area,
    // so the first update with a director reports both the start and the arrival of player 0.
    RecordingDirector director;
    game.director = &director;
    chunk.updateScriptAreas();
    EXPECT_EQ(director.starts, 1);
    EXPECT_EQ(director.arrived, (std::vector<int32_t>{0}));

    // The Wuz's end needs no director, only player 2 inside.
    PlacedPlayer* wuz = addPlayer(&level, 2, Vector2(60.0f, 5.0f));
    game.director = nullptr;
    chunk.updateScriptAreas();
    EXPECT_EQ(wuz->crowned, 0);
    // The point (49.5, 9.5) is just inside the area's right and bottom edges of 50 and 10. Pim has
    // been inside all along without crowning anyone.
    wuz->getBox()->setPosition(49.5f, 9.5f);
    chunk.updateScriptAreas();
    EXPECT_EQ(wuz->crowned, 1);
}

TEST_F(ChunkPlay, GateEffectsComeInTheOrderWarpPimLoxWithTheirPaletteCoordinatesInLevelCells)
{
    // The third, fourth and fifth lists hold the Lox, Pim and warp gates, so the packets come out
    // in the reverse of the file's order. With the chunk at column 100, the warp gate's left edge
    // 5 becomes 105.
    BinaryFile file(splitFile({{}, {}, {edges(1, 0, 2, 3)}, {edges(3, 0, 4, 3)}, {edges(5, 0, 6, 3)}}));
    chunk.loadSplitGeometry(file);
    chunk.setPosition(100, 7);
    Server& server = Server::getInstance();
    server.clearOutgoingMessages();
    chunk.createGateEffects();
    server.update(0.0f);
    std::vector<const WarpTileParticlePacket*> tiles;
    // Other kinds of message may be in the queue too, so only the warp tile packets are picked
    // out, in the order they were sent.
    for (NetworkMessage* message : server.getOutgoingMessages(true)) {
        if (const auto* tile = dynamic_cast<const WarpTileParticlePacket*>(message)) {
            tiles.push_back(tile);
        }
    }
    ASSERT_EQ(tiles.size(), 3u);
    const struct
    {
        int32_t subKind;
        float left;
        Vector2i palette;
    } expected[] = {
        {0, 105.0f, Vector2i(PALETTES_COORDINATE_WARPGATE_X, PALETTES_COORDINATE_WARPGATE_Y)},
        {1, 103.0f, Vector2i(PALETTES_COORDINATE_PIMGATE_X, PALETTES_COORDINATE_PIMGATE_Y)},
        {2, 101.0f, Vector2i(PALETTES_COORDINATE_LOXGATE_X, PALETTES_COORDINATE_LOXGATE_Y)},
    };
    for (size_t i = 0; i < tiles.size(); ++i) {
        EXPECT_EQ(tiles[i]->subKind, expected[i].subKind);
        EXPECT_EQ(tiles[i]->topLeft.x, expected[i].left);
        EXPECT_EQ(tiles[i]->topLeft.y, 7.0f);
        EXPECT_EQ(tiles[i]->paletteCoordinate, expected[i].palette);
    }
    // The server outlives this test, so its queue is emptied to keep these packets from the next
    // one.
    server.clearOutgoingMessages();
}

TEST_F(ChunkPlay, FireworksAreasGetTheirEmitterAndBurstsInsideOnlyFromStartFireworks)
{
    RecordingParticles particles;
    ParticleAreaData plain;
    plain.area = edges(0, 0, 4, 4);
    ParticleAreaData fireworks;
    fireworks.area = edges(10, 20, 11, 23);
    fireworks.secretLevelFireworks = true;
    chunk.addParticleArea(plain);
    chunk.addParticleArea(fireworks);
    // Only the plain area gets an emitter here; the fireworks area waits for startFireworks.
    chunk.createParticleAreas();
    ASSERT_EQ(particles.emitters.size(), 1u);
    EXPECT_FALSE(particles.emitters[0].secretLevelFireworks);
    EXPECT_TRUE(particles.bursts.empty());

    for (int32_t round = 0; round < 200; ++round) {
        chunk.startFireworks();
    }
    ASSERT_EQ(particles.bursts.size(), 200u);
    // One emitter from the plain area plus one for each of the 200 rounds. The many rounds also
    // give the range checks below many points to test.
    EXPECT_EQ(particles.emitters.size(), 201u);
    for (const Vector2& burst : particles.bursts) {
        EXPECT_GE(burst.x, 10.0f);
        EXPECT_LT(burst.x, 11.0f);
        EXPECT_GE(burst.y, 20.0f);
        EXPECT_LT(burst.y, 23.0f);
    }
}

TEST_F(ChunkPlay, IntegrationHandsTheMovedRecordsToTheLevelAndBlockingCameraPointsToTheCurve)
{
    CameraData blocking;
    blocking.position = Vector2(3.0f, 4.0f);
    blocking.blocking = true;
    CameraData free;
    free.position = Vector2(8.0f, 4.0f);
    chunk.addCameraData(blocking);
    chunk.addCameraData(free);
    chunk.addColorShift(ColorShift{Vector2(2.0f, 0.0f), "dusk", 3.0f});
    chunk.addStartPoint(Vector2(5.0f, 6.0f), 0);
    chunk.addStartPoint(Vector2(7.0f, 6.0f), 1);
    // The position must be set before integrating, because that is when it is added to the points:
    // the blocking camera point at column 3 is handed over as 53, and the free one is not handed
    // over.
    chunk.setPosition(50, 2);
    chunk.integrate();
    ASSERT_EQ(game.curvePoints.size(), 1u);
    EXPECT_EQ(game.curvePoints[0].x, 53.0f);
    EXPECT_EQ(level.getColorShifts().size(), 1u);
    EXPECT_EQ(level.getColorShifts().at(0).position.x, 52.0f);
    // Player 1's start point comes from 7 + 50; an answer of 55 would be player 0's.
    EXPECT_EQ(level.getNextStartPoint(Vector2(0.0f, 0.0f), 1).x, 57.0f);
    // The chunk's own records stay in chunk cells.
    EXPECT_EQ(chunk.getCameraData()[0].position.x, 3.0f);
}

} // namespace
