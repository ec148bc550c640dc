/*
 * Checks how machine parts block grid cells and free them again, and how valves turn a standing
 * player into a pressed amount. Tests place objects through a MachineScene and then read the
 * grid's cells, the released regions and the messages sent. The effects of destroy are read after
 * a further frame. A part that leaves the level takes another path than a destroyed one: its cells
 * stay blocked, its trigger stays unreleased and no death is sent.
 */
#include "Server/ServerMachine.h"

#include "MachineTestSupport.h"

#include "Foundation/Constants.h"
#include "Networking/CollectablePackets.h"
#include "Networking/MachinePartPackets.h"
#include "Networking/ObjectLifecyclePackets.h"
#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerValve.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// The death kind of a machine part's particles.
constexpr int32_t kMachineDeath = 14;

// The grid's cells of kind 2, row by row.
std::vector<Vector2i> machineCells(MachineScene& scene)
{
    std::vector<Vector2i> cells;
    // Rows on the outside and columns on the inside give a fixed order, which lets a test compare
    // the result with a plain list.
    for (int32_t y = 0; y < 40; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            if (scene.cellKind(x, y) == 2) {
                cells.emplace_back(x, y);
            }
        }
    }
    return cells;
}

TEST(ServerMachine, APartBlocksExactlyItsCellsAndItsDestructionFreesThemAndReleasesItsTrigger)
{
    MachineScene scene;
    ServerMachine* part = scene.addPart(Vector2(10.0f, 5.0f), Vector2(3.0f, 2.0f), 1, "gate1");
    const Rectanglei& cells = part->getCellRect();
    // The part spans x 8.5 to 11.5. Its left end falls in cell 8 and its width of 3 takes cells 8,
    // 9 and 10; right and bottom are one past the last cell. The centre of these cells is (8 + 11)
    // / 2 = 9.5, not the 10 the part was placed at, and the message reports this one.
    EXPECT_EQ(cells.left, 8);
    EXPECT_EQ(cells.top, 4);
    EXPECT_EQ(cells.right, 11);
    EXPECT_EQ(cells.bottom, 6);
    EXPECT_EQ(part->getCellCenter(), Vector2(9.5f, 5.0f));
    const std::vector<Vector2i> expected = {{8, 4}, {9, 4}, {10, 4}, {8, 5}, {9, 5}, {10, 5}};
    EXPECT_EQ(machineCells(scene), expected);

    const std::unique_ptr<StatePacket> state = part->makeStatePacket();
    const auto& packet = static_cast<const MachinePacket&>(*state);
    EXPECT_EQ(packet.cellCentre, Vector2(9.5f, 5.0f));
    EXPECT_EQ(packet.cellSize, Vector2(3.0f, 2.0f));
    EXPECT_EQ(packet.modelName, "part");
    EXPECT_EQ(packet.theme, "rust");
    EXPECT_EQ(packet.smokeEnabled, 1);
    EXPECT_EQ(packet.smokeOffset, Vector2(1.0f, 2.0f));
    EXPECT_EQ(packet.smokeSpawnRange, 5.0f);
    EXPECT_EQ(packet.smokeParticleAmount, 40);
    EXPECT_EQ(packet.groupValveFullyPressed, 0);

    part->destroy(false);
    scene.frames(1);
    EXPECT_TRUE(machineCells(scene).empty());
    EXPECT_EQ(scene.grid.getReleasedRegions(), std::vector<std::string>{"gate1"});
    EXPECT_EQ(sentDeathKinds(), std::vector<int32_t>{kMachineDeath});
}

TEST(ServerMachine, APartWithoutWidthOrHeightOrOutsideAnyCellBlocksNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        Vector2 position;
        Vector2 size;
    } cases[] = {
        {Vector2(10.0f, 5.0f), Vector2(0.0f, 3.0f)},   {Vector2(10.0f, 5.0f), Vector2(3.0f, 0.0f)},
        {Vector2(10.0f, 5.0f), Vector2(0.0f, 0.0f)},   {Vector2(10.0f, 5.0f), Vector2(nan, 2.0f)},
        {Vector2(1.0e30f, 5.0f), Vector2(3.0f, 2.0f)}, {Vector2(10.0f, 5.0f), Vector2(1.0e9f, 1.0e9f)}};
    for (const auto& c : cases) {
        MachineScene scene;
        ServerMachine* part = scene.addPart(c.position, c.size, 1, "gate1");
        EXPECT_TRUE(machineCells(scene).empty());
        part->destroy(false);
        scene.frames(1);
        EXPECT_TRUE(machineCells(scene).empty());
    }
}

TEST(ServerMachine, APartLeavingTheLevelKeepsItsCellsBlockedAndItsTriggerUnreleased)
{
    MachineScene scene;
    // Its centre lies far right of the grid and its border; its left end covers grid cells.
    ServerMachine* part = scene.addPart(Vector2(150.0f, 5.0f), Vector2(300.0f, 2.0f), 1, "gate1");
    // Kept because the part is removed by the next frame and can't be asked afterwards.
    const int32_t id = part->getRuntimeId();
    ASSERT_FALSE(machineCells(scene).empty());
    scene.frames(1);
    EXPECT_EQ(Server::getInstance().findObject(id), nullptr);
    // The part runs from x 0 to 300 and is 2 high, so it fills two full rows of the 64 columns.
    // All 128 cells are still blocked after the part itself has gone.
    EXPECT_EQ(machineCells(scene).size(), 64u * 2u);
    EXPECT_TRUE(scene.grid.getReleasedRegions().empty());
    EXPECT_TRUE(sentDeathKinds().empty());
}

TEST(ServerValve, IsPressedFromItsOuterEdgeShortOfItsEnds)
{
    // The valve covers cells 18-21 and rows 9-10: its top edge is y 9, its bottom edge y 11.
    struct Case
    {
        const char* what;
        bool mirrored;
        Vector2 player;
        bool pressed;
    };
    // The player's box is 4 × 4: at y 7 its lower edge is exactly on 9. At x 16.05 its right side
    // reaches 18.05, just 0.05 into the valve and so within the ignored 0.1; at 16.2 it reaches
    // 18.2 and counts. The right end works the same way, with 23.95 - 2 = 21.95 against an end at
    // 22.
    const Case cases[] = {
        {"standing exactly on the top edge", false, Vector2(20.0f, 7.0f), true},
        {"overlapping only the outer 0.1 of the left end", false, Vector2(16.05f, 7.0f), false},
        {"overlapping 0.2 of the left end", false, Vector2(16.2f, 7.0f), true},
        {"overlapping only the outer 0.1 of the right end", false, Vector2(23.95f, 7.0f), false},
        {"an inch above the edge", false, Vector2(20.0f, 6.85f), false},
        {"under the bottom edge on the normal side", false, Vector2(20.0f, 13.0f), false},
        {"under the bottom edge on the mirrored side", true, Vector2(20.0f, 13.0f), true},
        {"above the valve on the mirrored side", true, Vector2(20.0f, 6.5f), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MachineScene scene;
        if (c.mirrored) {
            // Side 0 makes the valve's lower edge the one to press. It is set before the valve is
            // placed.
            scene.grid.fillSide(0, 0, 64, 40, 0);
        }
        ServerValve* valve = scene.addValve(Vector2(20.0f, 10.0f), Vector2(4.0f, 2.0f), 1);
        addCharacter(scene.grid.level(), c.player, 0);
        EXPECT_EQ(valve->isStoodOn(), c.pressed);
    }
}

TEST(ServerValve, ThePressedAmountFollowsTheStandingTimeBothWays)
{
    MachineScene scene;
    ServerValve* valve = scene.addValve(Vector2(20.0f, 10.0f), Vector2(4.0f, 2.0f), 1);
    TouchingCharacter* pim = addCharacter(scene.grid.level(), Vector2(20.0f, 7.0f), 0);
    scene.frames(2, 0.05f);
    // Two frames of 0.05 s give 0.5, so the amount changes by 5 per second, or 0.25 per frame, and
    // is full after 0.2 s. It falls at the same rate once the player has gone.
    EXPECT_FLOAT_EQ(valve->getPressedAmount(), 0.5f);
    EXPECT_TRUE(static_cast<const ValvePacket&>(*valve->makeStatePacket()).pressed);
    pim->physics().teleport(40.0f, 7.0f);
    scene.frames(1, 0.05f);
    EXPECT_FLOAT_EQ(valve->getPressedAmount(), 0.25f);
    scene.frames(10, 0.05f);
    // Ten frames would move the amount by 2.5, so the exact 0 here and the exact 1 below show that
    // it is held between these ends.
    EXPECT_EQ(valve->getPressedAmount(), 0.0f);
    EXPECT_FALSE(static_cast<const ValvePacket&>(*valve->makeStatePacket()).pressed);
    pim->physics().teleport(20.0f, 7.0f);
    scene.frames(10, 0.05f);
    EXPECT_EQ(valve->getPressedAmount(), 1.0f);
}

TEST(ServerValve, AFinalBossValveStartsTheFinalSequenceOnThisMachineOnce)
{
    TestNetworkRole role(1, false);
    MachineScene scene;
    ServerValve* valve = scene.addValve(Vector2(20.0f, 10.0f), Vector2(4.0f, 2.0f), 1, true);
    valve->destroy(true);
    // The second call must add nothing: one start packet and one removal are expected in all.
    valve->destroy(true);
    scene.frames(1);
    const auto starts = sentMessages<StartFinalSequencePacket>();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_TRUE(starts[0]->isForLocalClient());
    // Destroyed locally: the peer destroys its own copy and hears of none.
    const auto removals = sentMessages<DestructionPacket>();
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_TRUE(removals[0]->isForLocalClient());
}

} // namespace
