/*
 * Calls the creators of the sound and particle factories and checks the packets they put in a
 * message queue. A factory works on a queue the caller owns, so a test keeps the queue, calls a
 * creator on it and casts the queued messages back to the class it expects; two helpers do this,
 * one for sounds and one for a lone particle packet. The tables pair a call with the fields it
 * should give. The last test also writes particle packets to bytes and expects the message factory
 * to build nothing from them.
 */
#include "MessageCases.h"

#include "Foundation/Rectangle.h"
#include "Networking/MessageFactory.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/ParticlePacketFactory.h"
#include "Networking/ParticlePackets.h"
#include "Networking/SFXFactory.h"
#include "Networking/SoundPackets.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using Messages = std::vector<std::unique_ptr<NetworkMessage>>;

// The two coordinates differ in size and sign, so a swapped or dropped one shows in the position
// checks.
const Vector2 kAt(12.0f, -34.0f);

// The sounds one creator call queued.
std::vector<const StandardSoundPacket*> soundsOf(const std::function<void(SFXFactory&)>& call,
                                                 Messages& queued)
{
    // The factory adds its packets to queued, which owns them. The pointers returned here are
    // borrowed and hold while the caller keeps the queue unchanged.
    SFXFactory factory(queued);
    call(factory);
    std::vector<const StandardSoundPacket*> sounds;
    for (const auto& message : queued) {
        sounds.push_back(dynamic_cast<const StandardSoundPacket*>(message.get()));
        EXPECT_NE(sounds.back(), nullptr);
    }
    return sounds;
}

// Every creator: its index, whether it sets a parameter and the parameter for these values, and
// whether it stays on this machine (only the void sound goes to the peer too).
TEST(SFXFactory, EachCreatorQueuesItsSound)
{
    struct Case
    {
        const char* name;
        std::function<void(SFXFactory&)> call;
        uint32_t index;
        bool hasParameter;
        float parameter;
        bool local;
    };
    // The parameters follow from the arguments. An enemy death gives (size + 1) / 3, so size 0
    // gives 1/3 and size 2 gives 1. The warp rows fit a first argument taken without its sign and
    // mapped from 55..170 to 0..1: -110 gives (110 - 55) / 115. An explicit range works the same
    // way: -3 in 1..5 becomes (3 - 1) / 4 = 0.5, and the empty range 4..4 gives 0 instead of a
    // division by zero. Warp direction 1 selects sound 25, directions 0 and 2 select 24.
    const Case cases[] = {
        {"createCrowImpact", [](SFXFactory& f) { f.createCrowImpact(kAt); }, 15, false, 0.0f, true},
        {"createDiamondBounce", [](SFXFactory& f) { f.createDiamondBounce(1.0f, 2.0f, kAt); }, 16, false,
         0.0f, true},
        {"createDiamondCoreBreak", [](SFXFactory& f) { f.createDiamondCoreBreak(kAt); }, 17, false, 0.0f,
         true},
        {"createDiamondCoreCollect", [](SFXFactory& f) { f.createDiamondCoreCollect(kAt); }, 20, false, 0.0f,
         true},
        {"createDiamondCollect", [](SFXFactory& f) { f.createDiamondCollect(kAt); }, 19, false, 0.0f, true},
        {"createDiamondRain", [](SFXFactory& f) { f.createDiamondRain(kAt); }, 18, false, 0.0f, true},
        {"createEnemyBounce", [](SFXFactory& f) { f.createEnemyBounce(1.0f, 2.0f, kAt); }, 9, false, 0.0f,
         true},
        {"createEnemyCrawl", [](SFXFactory& f) { f.createEnemyCrawl(1.0f, kAt); }, 13, false, 0.0f, true},
        {"createEnemyDeath size 2", [](SFXFactory& f) { f.createEnemyDeath(kAt, 2); }, 10, true, 1.0f, true},
        {"createEnemyDeath size 0", [](SFXFactory& f) { f.createEnemyDeath(kAt, 0); }, 10, true, 1.0f / 3.0f,
         true},
        {"createEnemyDeathEmpty size 1", [](SFXFactory& f) { f.createEnemyDeathEmpty(kAt, 1); }, 11, true,
         2.0f / 3.0f, true},
        {"createSoulPop", [](SFXFactory& f) { f.createSoulPop(kAt); }, 12, false, 0.0f, true},
        {"createFinBounce 5 × 11", [](SFXFactory& f) { f.createFinBounce(5.0f, 11.0f, kAt); }, 26, true, 0.5f,
         true},
        {"createFinDeath 10", [](SFXFactory& f) { f.createFinDeath(10.0f, kAt); }, 27, true, 0.25f, true},
        {"createLevelManLand -110", [](SFXFactory& f) { f.createLevelManLand(-110.0f, kAt); }, 29, true, 0.5f,
         true},
        {"createLevelManWalk 10 × 11", [](SFXFactory& f) { f.createLevelManWalk(10.0f, 11.0f, kAt); }, 28,
         true, 0.5f, true},
        {"createTikTakUse 60", [](SFXFactory& f) { f.createTikTakUse(60.0f, kAt); }, 22, true, 0.2f, true},
        {"createTikTakEmpty 30", [](SFXFactory& f) { f.createTikTakEmpty(30.0f, kAt); }, 21, true, 0.0f,
         true},
        {"createTikTakEmpty 75", [](SFXFactory& f) { f.createTikTakEmpty(75.0f, kAt); }, 21, true, 0.5f,
         true},
        {"createTikTakEmpty 150", [](SFXFactory& f) { f.createTikTakEmpty(150.0f, kAt); }, 21, true, 1.0f,
         true},
        {"createTikTakJumpFail", [](SFXFactory& f) { f.createTikTakJumpFail(kAt); }, 23, false, 0.0f, true},
        {"createWarp -110, mass 1, direction 0", [](SFXFactory& f) { f.createWarp(-110.0f, 1.0f, kAt, 0); },
         24, true, 55.0f / 115.0f, true},
        {"createWarp -110, mass 1, direction 1", [](SFXFactory& f) { f.createWarp(-110.0f, 1.0f, kAt, 1); },
         25, true, 55.0f / 115.0f, true},
        {"createWarp 55, mass 2", [](SFXFactory& f) { f.createWarp(55.0f, 2.0f, kAt, 1); }, 25, true, 0.0f,
         true},
        {"createWarp 170, mass 0.5", [](SFXFactory& f) { f.createWarp(170.0f, 0.5f, kAt, 2); }, 24, true,
         1.0f, true},
        {"createBubblePop", [](SFXFactory& f) { f.createBubblePop(kAt, 9); }, 31, false, 0.0f, true},
        {"createTukFalling 110", [](SFXFactory& f) { f.createTukFalling(110.0f, kAt); }, 7, true, 0.5f, true},
        {"createTukDeath", [](SFXFactory& f) { f.createTukDeath(kAt); }, 8, false, 0.0f, true},
        {"createRunningJump", [](SFXFactory& f) { f.createRunningJump(kAt); }, 5, false, 0.0f, true},
        {"createTukLand 5", [](SFXFactory& f) { f.createTukLand(5.0f, kAt); }, 6, true, 0.0f, true},
        {"createTukWalk 21", [](SFXFactory& f) { f.createTukWalk(21.0f, kAt); }, 0, true, 0.5f, true},
        {"createPowerup", [](SFXFactory& f) { f.createPowerup(kAt); }, 30, false, 0.0f, true},
        {"createMachineImpact 2 × 500", [](SFXFactory& f) { f.createMachineImpact(2.0f, 500.0f, kAt); }, 32,
         true, 1.0f, true},
        {"createMachineExplosion", [](SFXFactory& f) { f.createMachineExplosion(kAt); }, 33, false, 0.0f,
         true},
        {"createMachineBuild", [](SFXFactory& f) { f.createMachineBuild(kAt); }, 34, false, 0.0f, true},
        {"createVoid 56.25 × 2", [](SFXFactory& f) { f.createVoid(56.25f, kAt, 2.0f); }, 35, true, 0.5f,
         false},
        {"createLevelReveal", [](SFXFactory& f) { f.createLevelReveal(kAt); }, 38, false, 0.0f, true},
        {"createScoreReveal", [](SFXFactory& f) { f.createScoreReveal(kAt); }, 37, false, 0.0f, true},
        {"createSound 47", [](SFXFactory& f) { f.createSound(kAt, 47); }, 47, false, 0.0f, true},
        {"createSound 99 (passed on)", [](SFXFactory& f) { f.createSound(kAt, 99); }, 99, false, 0.0f, true},
        {"createSoundWithParameter -3 in 1..5",
         [](SFXFactory& f) { f.createSoundWithParameter(kAt, 40, -3.0f, 1.0f, 5.0f); }, 40, true, 0.5f, true},
        {"createSoundWithParameter in 4..4",
         [](SFXFactory& f) { f.createSoundWithParameter(kAt, 40, 9.0f, 4.0f, 4.0f); }, 40, true, 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Messages queued;
        const auto sounds = soundsOf(c.call, queued);
        // Stops the test on a wrong count, because the lines below read the first element.
        ASSERT_EQ(sounds.size(), 1u);
        EXPECT_EQ(sounds[0]->sound, c.index);
        EXPECT_EQ(sounds[0]->hasParameter, c.hasParameter);
        // Parameters such as 1/3 and 55/115 have no exact float value, hence the tolerance; the
        // other fields are compared exactly.
        EXPECT_NEAR(sounds[0]->parameter, c.parameter, 1e-6f);
        EXPECT_EQ(sounds[0]->position, kAt);
        EXPECT_EQ(sounds[0]->isForLocalClient(), c.local);
    }
}

TEST(SFXFactory, AJumpSoundsByRegionAssistAndSpeed)
{
    struct Case
    {
        const char* name;
        int32_t regionValue;
        float velocityX;
        bool assisted;
        Vector2 assist;
        // Expected sound numbers in the order queued; 5 is the number that createRunningJump gives
        // in the table above.
        std::vector<uint32_t> indices;
    };
    // Without assist, region value 1 gives sound 1, and the values 0 and -1 give sound 2. With
    // assist, a zero vector gives 3 for region values 1 and 0 alike, a vector that is not zero
    // gives 4, and -0 counts as zero. Sound 5 follows the first one when the horizontal speed
    // exceeds 21 in either direction, so an upward jump at 21 stays at one sound and one at -21.5
    // gets two.
    const Case cases[] = {
        {"up, running", 1, 30.0f, false, Vector2(), {1, 5}},
        {"up at 21", 1, 21.0f, false, Vector2(), {1}},
        {"up at -21.5", 1, -21.5f, false, Vector2(), {1, 5}},
        {"down", 0, 0.0f, false, Vector2(), {2}},
        {"down from region -1", -1, -21.0f, false, Vector2(), {2}},
        {"assisted without a vector", 1, 0.0f, true, Vector2(0.0f, 0.0f), {3}},
        {"assisted by -0", 0, 0.0f, true, Vector2(-0.0f, 0.0f), {3}},
        {"assisted by a vector, running", 0, 40.0f, true, Vector2(0.0f, 1.0f), {4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Messages queued;
        const auto sounds = soundsOf(
            [&c](SFXFactory& f) { f.createJump(kAt, c.regionValue, c.velocityX, c.assisted, c.assist); },
            queued);
        std::vector<uint32_t> indices;
        for (const StandardSoundPacket* sound : sounds) {
            indices.push_back(sound->sound);
            EXPECT_FALSE(sound->hasParameter);
            EXPECT_TRUE(sound->isForLocalClient());
        }
        EXPECT_EQ(indices, c.indices);
    }
}

// What one particle creator queued, as the one packet of the expected class.
template <class P> const P& onlyPacket(const Messages& queued)
{
    EXPECT_EQ(queued.size(), 1u);
    const P* packet = queued.empty() ? nullptr : dynamic_cast<const P*>(queued[0].get());
    EXPECT_NE(packet, nullptr);
    // Returned when no fitting packet exists, so the caller can go on comparing fields without a
    // null reference. It is static because the reference has to stay valid after the return.
    static const P none;
    // The reference points into the queue, so it ends when the queue is cleared or destroyed.
    return packet != nullptr ? *packet : none;
}

TEST(ParticlePacketFactory, EachDeathCreatorSetsItsDeathKindColourAndSizes)
{
    const Vector2 velocity(3.0f, -4.0f);
    struct Case
    {
        const char* name;
        std::function<void(ParticlePacketFactory&)> call;
        // The value expected in the packet, which need not equal the size kind passed in: size
        // kind 4 gives 7.
        int32_t deathKind;
        Vector2i colour;
        float mass;
        Vector2 velocity;
        // Set in the empty-enemy rows for kinds 0 to 2 and in the bubble row; the other rows
        // expect 0.
        float size;
        bool flag;
    };
    // Palette coordinates that several rows share: the enemy deaths use the first, while the
    // diamond, core and diamond bounce rows use the second.
    const Vector2i enemies(12, 1);
    const Vector2i gate(4, 1);
    // Size kinds 0 and 3 keep their number as the death kind, while 4 and -1 fall outside the
    // range and give 7. Empty enemies are shifted by four, so kinds 0, 1 and 2 become 4, 5 and 6
    // with sizes 5.2, 10 and 27.5, and kind 3 gives 7 with size 0. The machine creator takes no
    // mass, and its packet carries 1. Creators without a velocity argument leave a default vector
    // in the packet.
    const Case cases[] = {
        {"enemy size kind 0",
         [&](ParticlePacketFactory& f) { f.createEnemyDeath(kAt, 2.0f, velocity, 0, true); }, 0, enemies,
         2.0f, velocity, 0.0f, true},
        {"enemy size kind 3",
         [&](ParticlePacketFactory& f) { f.createEnemyDeath(kAt, 2.0f, velocity, 3, false); }, 3, enemies,
         2.0f, velocity, 0.0f, false},
        {"enemy size kind 4",
         [&](ParticlePacketFactory& f) { f.createEnemyDeath(kAt, 2.0f, velocity, 4, false); }, 7, enemies,
         2.0f, velocity, 0.0f, false},
        {"enemy size kind -1",
         [&](ParticlePacketFactory& f) { f.createEnemyDeath(kAt, 2.0f, velocity, -1, false); }, 7, enemies,
         2.0f, velocity, 0.0f, false},
        {"empty crawler",
         [&](ParticlePacketFactory& f) { f.createEnemyDeathEmpty(kAt, 1.0f, velocity, 0, true); }, 4, enemies,
         1.0f, velocity, 5.2f, true},
        {"empty big bouncer",
         [&](ParticlePacketFactory& f) { f.createEnemyDeathEmpty(kAt, 1.0f, velocity, 1, false); }, 5,
         enemies, 1.0f, velocity, 10.0f, false},
        {"empty huge crawler",
         [&](ParticlePacketFactory& f) { f.createEnemyDeathEmpty(kAt, 1.0f, velocity, 2, false); }, 6,
         enemies, 1.0f, velocity, 27.5f, false},
        {"empty of kind 3",
         [&](ParticlePacketFactory& f) { f.createEnemyDeathEmpty(kAt, 1.0f, velocity, 3, false); }, 7,
         enemies, 1.0f, velocity, 0.0f, false},
        {"bubble", [](ParticlePacketFactory& f) { f.createBubbleDeath(kAt, 0.5f, 2.5f); }, 9, Vector2i(),
         0.5f, Vector2(), 2.5f, false},
        {"fin", [](ParticlePacketFactory& f) { f.createFinDeath(kAt, 0.5f); }, 8, Vector2i(9, 1), 0.5f,
         Vector2(), 0.0f, false},
        {"machine", [](ParticlePacketFactory& f) { f.createMachineDeath(kAt); }, 14, Vector2i(1, 1), 1.0f,
         Vector2(), 0.0f, false},
        {"diamond", [](ParticlePacketFactory& f) { f.createDiamondDeath(kAt, 0.25f); }, 10, gate, 0.25f,
         Vector2(), 0.0f, false},
        {"triple object", [](ParticlePacketFactory& f) { f.createTripleObjectDeath(kAt, 3.0f); }, 13,
         Vector2i(), 3.0f, Vector2(), 0.0f, false},
        {"core", [](ParticlePacketFactory& f) { f.createCoreDeath(kAt, 4.0f); }, 12, gate, 4.0f, Vector2(),
         0.0f, false},
        {"diamond bounce", [](ParticlePacketFactory& f) { f.createDiamondBounce(kAt, 5.0f); }, 11, gate, 5.0f,
         Vector2(), 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Messages queued;
        ParticlePacketFactory factory(queued);
        c.call(factory);
        const auto& death = onlyPacket<DeathParticlePacket>(queued);
        // This number goes with the packet class and is 0 for each death; deathKind tells the
        // deaths apart.
        EXPECT_EQ(death.kind, 0u);
        EXPECT_EQ(death.deathKind, c.deathKind);
        EXPECT_EQ(death.position, kAt);
        EXPECT_EQ(death.mass, c.mass);
        EXPECT_EQ(death.paletteCoordinate, c.colour);
        EXPECT_EQ(death.velocity, c.velocity);
        EXPECT_EQ(death.size, c.size);
        EXPECT_EQ(death.flag, c.flag);
    }
}

TEST(ParticlePacketFactory, ShplutterTikTakAndSplitWarpCarryTheirValues)
{
    Messages queued;
    ParticlePacketFactory factory(queued);
    factory.createFinShplutter(kAt);
    const auto& shplutter = onlyPacket<ShplutterParticlePacket>(queued);
    EXPECT_EQ(shplutter.kind, 1u);
    EXPECT_EQ(shplutter.subKind, 0);
    EXPECT_EQ(shplutter.paletteCoordinate, Vector2i(9, 1));
    EXPECT_EQ(shplutter.position, kAt);

    // onlyPacket expects a single message, so the queue is emptied between creators. This destroys
    // the packet behind shplutter, which must not be read after this line.
    queued.clear();
    factory.createTikTak(10.0f, 30.0f, 5.0f, 80.0f);
    const auto& tiktak = onlyPacket<TikTakParticlePacket>(queued);
    EXPECT_EQ(tiktak.kind, 2u);
    // The position is derived: x is the middle of the two edges, (10 + 30) / 2 = 20, and y is the
    // third argument.
    EXPECT_EQ(tiktak.position, Vector2(20.0f, 5.0f));
    EXPECT_EQ(tiktak.leftX, 10.0f);
    EXPECT_EQ(tiktak.rightX, 30.0f);
    EXPECT_EQ(tiktak.force, 80.0f);
    EXPECT_EQ(tiktak.paletteCoordinate, Vector2i(4, 3));

    queued.clear();
    factory.createSplitWarp(kAt, Vector2(1.0f, 2.0f), Vector2(3.0f, 4.0f), 5.0f, 6.0f, 7.0f, 8,
                            Vector2i(9, 10));
    const auto& warp = onlyPacket<SplitWarpParticlePacket>(queued);
    EXPECT_EQ(warp.kind, 3u);
    EXPECT_EQ(warp.position, kAt);
    EXPECT_EQ(warp.subKind, 8);
    EXPECT_EQ(warp.paletteCoordinate, Vector2i(9, 10));
    // The settings hold the second vector before the first, so 3, 4 come ahead of 1, 2, followed
    // by the three floats in call order.
    const SplitWarpSettings expected = {3.0f, 4.0f, 1.0f, 2.0f, 5.0f, 6.0f, 7.0f};
    EXPECT_EQ(warp.getSettings(), expected);
}

TEST(ParticlePacketFactory, GateTilesAreVerticalWhenAtLeastAsTallAsWide)
{
    struct Case
    {
        const char* name;
        Rectanglei region;
        // Chooses the creator in the loop: 0 for the warp gate, 1 for Pim's, and the remaining
        // value for Lox's.
        int gate;
        int32_t tileKind;
        // 1 when the height is at least the width, so the 3 × 3 square counts as vertical; 0
        // otherwise.
        int32_t vertical;
    };
    const Case cases[] = {
        {"warp gate 1 × 4", Rectanglei(2, 3, 1, 4), 0, 0, 1},
        {"warp gate 4 × 1", Rectanglei(2, 3, 4, 1), 0, 0, 0},
        {"warp gate 3 × 3", Rectanglei(-2, -3, 3, 3), 0, 0, 1},
        {"Pim's gate 2 × 5", Rectanglei(0, 0, 2, 5), 1, 1, 1},
        {"Lox's gate 5 × 2", Rectanglei(0, 0, 5, 2), 2, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Messages queued;
        ParticlePacketFactory factory(queued);
        // Gate tiles take their colour from the caller, unlike the enemy and machine deaths with
        // their fixed palette coordinates.
        const Vector2i colour(6, 2);
        if (c.gate == 0) {
            factory.createWarpGateTile(c.region, colour);
        } else if (c.gate == 1) {
            factory.createPimGateTile(c.region, colour);
        } else {
            factory.createLoxGateTile(c.region, colour);
        }
        const auto& tile = onlyPacket<WarpTileParticlePacket>(queued);
        EXPECT_EQ(tile.kind, 4u);
        EXPECT_EQ(tile.subKind, c.tileKind);
        EXPECT_EQ(tile.vertical, c.vertical);
        EXPECT_EQ(tile.topLeft, Vector2(float(c.region.left), float(c.region.top)));
        EXPECT_EQ(tile.bottomRight, Vector2(float(c.region.right), float(c.region.bottom)));
        EXPECT_EQ(tile.paletteCoordinate, colour);
    }
}

// Particle packets stay on this machine and their bytes never raise one on the peer.
TEST(ParticlePacketFactory, NoPacketIsMeantForThePeerOrRebuiltFromBytes)
{
    Messages queued;
    ParticlePacketFactory factory(queued);
    // One packet from each of the particle packet classes used above, which is why the count below
    // is five.
    factory.createEnemyDeath(kAt, 1.0f, Vector2(), 1, false);
    factory.createFinShplutter(kAt);
    factory.createTikTak(0.0f, 1.0f, 2.0f, 3.0f);
    factory.createSplitWarp(kAt, kAt, kAt, 1.0f, 2.0f, 3.0f, 4, Vector2i());
    factory.createLoxGateTile(Rectanglei(0, 0, 1, 1), Vector2i());
    ASSERT_EQ(queued.size(), 5u);
    for (const auto& message : queued) {
        EXPECT_TRUE(message->isForLocalClient());
        const std::vector<uint8_t> bytes = writtenBytes(*message);
        NetworkBuffer received(bytes.data(), bytes.size(), false);
        // The bytes come from a packet written in full, so null here means that the message
        // factory declines this sort of packet.
        EXPECT_EQ(createMessage(received), nullptr);
    }
}

} // namespace
