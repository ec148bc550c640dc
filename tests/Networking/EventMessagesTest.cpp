/*
 * Pins down the bytes that network messages are written as and what the factory makes of them.
 * Tests fill in a packet, take its payload with payloadOf, and compare it with literal bytes or
 * pass it to rebuild, which goes through createMessage as received data would. Payloads here start
 * at the type byte: the two length bytes in front are stripped on the way out and put back on the
 * way in. Expected bytes and sizes are literals, so a change of field order, field width or flag
 * bits fails here.
 */
#include "MessageCases.h"

#include "Networking/CharacterEventPackets.h"
#include "Networking/CollectablePackets.h"
#include "Networking/LevelFlowMessages.h"
#include "Networking/MessageFactory.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/ObjectEventPackets.h"
#include "Networking/ObjectLifecyclePackets.h"
#include "Networking/ParticlePackets.h"
#include "Networking/SoundPackets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <typeinfo>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Drops the two length bytes in front, so index 0 of the result is the type byte. The message must
// have written at least those two, or begin() + 2 would pass the end.
Bytes payloadOf(const NetworkMessage& message)
{
    const Bytes bytes = writtenBytes(message);
    return Bytes(bytes.begin() + 2, bytes.end());
}

// Puts the length back, low byte first, before calling the factory: an 18-byte payload gets 0x12
// 0x00, a 300-byte one 0x2C 0x01. The result is null when the factory rejects the bytes, which
// several tests rely on.
std::unique_ptr<NetworkMessage> rebuild(const Bytes& payload)
{
    Bytes bytes = {uint8_t(payload.size()), uint8_t(payload.size() >> 8)};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    NetworkBuffer received(bytes.data(), bytes.size(), false);
    return createMessage(received);
}

// Returns the message by value, because the rebuilt object dies with the local pointer. A null
// result records a failure and yields a default P, so the caller still has an object to compare.
// The type check tests for null first, since typeid on a dereferenced null pointer throws.
template <class P> P rebuiltAs(const Bytes& payload)
{
    std::unique_ptr<NetworkMessage> message = rebuild(payload);
    EXPECT_NE(message, nullptr);
    EXPECT_EQ(message ? &typeid(*message) : nullptr, &typeid(P));
    return message ? static_cast<P&>(*message) : P();
}

Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(EventMessages, WriteTheGoldenBytes)
{
    DiamondCollectedPacket diamonds;
    diamonds.startId = 7;
    diamonds.amount = 1;
    TrailPacket characterOnly;
    // The flags byte holds one bit per character from bit 1 up, so character 1 gives 1 << 2 =
    // 0x04. Bit 0 stays clear, and no coordinates follow.
    characterOnly.setCharacterOnly(1);
    TrailPacket withPosition;
    // Bit 0 announces a position, turning 0x04 into 0x05, and two floats follow, low byte first:
    // 1.0 is 0x3F800000, sent as 00 00 80 3F.
    withPosition.setCharacterAndPosition(1, Vector2(1.0f, -2.0f));
    EnemyDeathPacket enemy;
    enemy.sizeKind = 2;
    CameraShakePacket shake(3.0f);
    ConstructionPacket construction;
    // A string goes out as a four-byte length and its letters, without a terminator: 03 00 00 00
    // 'a' 'b' 'c'. Then come the number 12, one byte for createOnPeer, and the id 500 = 0x1F4 as
    // F4 01 00 00.
    construction.levelObject = ObjectId("abc", 12);
    construction.runtimeId = 500;
    construction.createOnPeer = true;
    StandardSoundPacket sound;
    sound.sound = 16;
    const Bytes zeros8(8, 0x00);
    struct Case
    {
        const char* name;
        // Being a reference in an aggregate, it keeps the temporary DeathParticlePacket() of the
        // table alive as long as the array. Giving Case a constructor would end that and leave the
        // reference dangling.
        const NetworkMessage& message;
        Bytes expected;
    };
    const Case cases[] = {
        {"DiamondCollectedPacket 7/1", diamonds, {0x25, 0x07, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}},
        {"TrailPacket of character 1 without a position", characterOnly, {0x03, 0x04}},
        {"TrailPacket of character 1 at (1, -2)",
         withPosition,
         {0x03, 0x05, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0}},
        {"EnemyDeathPacket of size kind 2 showing its death", enemy,
         concat(concat(Bytes{0x12, 0x00}, Bytes(36, 0x00)), Bytes{0x00, 0x00, 0x00, 0x00, 0x20})},
        {"CameraShakePacket of strength 3 without a name",
         shake,
         {0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0x00, 0x00, 0xAE, 0x47, 0x61,
          0x3F}},
        {"ConstructionPacket of object 12 of abc, id 500",
         construction,
         {0x05, 0x03, 0x00, 0x00, 0x00, 'a', 'b', 'c', 0x0C, 0x00, 0x00, 0x00, 0x01, 0xF4, 0x01, 0x00, 0x00}},
        {"StandardSoundPacket 16 at (0, 0)", sound,
         concat(Bytes{0x08, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, zeros8)},
        {"a new DeathParticlePacket", DeathParticlePacket(),
         concat(Bytes{0x07, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00}, Bytes(33, 0x00))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(payloadOf(c.message), c.expected);
    }
    EXPECT_EQ(payloadOf(sound).size(), 18u);
    EXPECT_EQ(payloadOf(construction).size(), 17u);
}

// Total sizes with the type byte, strings empty, of every class as made.
TEST(EventMessages, EachClassHasItsSize)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<NetworkMessage> message;
        size_t size;
    };
    // Sizes are sums of field widths. Construction is 1 type + 4 string length + 4 number + 1 flag
    // + 4 id = 14, the 17 of the test above less the three letters of abc. Trail is 2 because a
    // new one carries no position; with one it takes 10.
    Case cases[] = {
        {"Trail", std::make_unique<TrailPacket>(), 2},
        {"Construction", std::make_unique<ConstructionPacket>(), 14},
        {"Destruction", std::make_unique<DestructionPacket>(), 5},
        {"MusicEffect", std::make_unique<MusicEffectPacket>(), 6},
        {"HardLanding", std::make_unique<HardLandingPacket>(), 33},
        {"LandedUpon", std::make_unique<LandedUponPacket>(), 6},
        {"LaunchedFromTiktak", std::make_unique<LaunchedFromTiktakPacket>(), 9},
        {"Movement", std::make_unique<MovementPacket>(), 7},
        {"JumpedWithBurden", std::make_unique<JumpedWithBurdenPacket>(), 5},
        {"Bumped", std::make_unique<BumpedPacket>(), 17},
        {"HitFin", std::make_unique<HitFinPacket>(), 14},
        {"Death", std::make_unique<DeathPacket>(), 22},
        {"EnemyDeath", std::make_unique<EnemyDeathPacket>(), 43},
        {"HugeCrawlerPopped", std::make_unique<HugeCrawlerPoppedPacket>(), 5},
        {"Respawn", std::make_unique<RespawnPacket>(), 27},
        {"AwaitingDeath", std::make_unique<AwaitingDeathPacket>(), 5},
        {"CollectedDiamondRain", std::make_unique<CollectedDiamondRainPacket>(), 9},
        {"CollectedSecretDiamond", std::make_unique<CollectedSecretDiamondPacket>(), 13},
        {"CameraShake", std::make_unique<CameraShakePacket>(), 17},
        {"MachineDestroyed", std::make_unique<MachineDestroyedPacket>(), 9},
        {"TotemScore", std::make_unique<TotemScorePacket>(), 21},
        {"Dance", std::make_unique<DancePacket>(), 5},
        {"TikTak", std::make_unique<TikTakPacket>(), 19},
        {"TiktakReceived", std::make_unique<TiktakReceivedPacket>(), 2},
        {"LoadingComplete", std::make_unique<LoadingCompleteMessage>(), 1},
        {"GameState", std::make_unique<GameStateMessage>(), 10},
        {"SpawnBubble", std::make_unique<SpawnBubblePacket>(), 9},
        {"PopBubble", std::make_unique<PopBubblePacket>(), 5},
        {"FinDeath", std::make_unique<FinDeathPacket>(), 22},
        {"DiamondCollected", std::make_unique<DiamondCollectedPacket>(), 9},
        {"LevelMenBubbleEntered", std::make_unique<LevelMenBubbleEnteredMessage>(), 6},
        {"BackToLimbo", std::make_unique<BackToLimboMessage>(), 1},
        {"CrowAttack", std::make_unique<CrowAttackMessage>(), 17},
        {"AttemptJumpTikTak", std::make_unique<AttemptJumpTikTakPacket>(), 21},
        {"FakeDeath", std::make_unique<FakeDeathPacket>(), 25},
        {"StartFinalSequence", std::make_unique<StartFinalSequencePacket>(), 1},
        {"ChunkLoaded", std::make_unique<ChunkLoadedMessage>(), 5},
        {"ObjectEnabledChanged", std::make_unique<ObjectEnabledChangedPacket>(), 6},
        {"DeathParticle", std::make_unique<DeathParticlePacket>(), 42},
        {"RegionParticle", std::make_unique<RegionParticlePacket>(), 21},
        {"ShplutterParticle", std::make_unique<ShplutterParticlePacket>(), 29},
        {"SmokeParticle", std::make_unique<SmokeParticlePacket>(), 13},
        {"SoulParticle", std::make_unique<SoulParticlePacket>(), 25},
        {"SplitWarpParticle", std::make_unique<SplitWarpParticlePacket>(), 53},
        {"TikTakParticle", std::make_unique<TikTakParticlePacket>(), 33},
        {"WarpTileParticle", std::make_unique<WarpTileParticlePacket>(), 37},
        {"StandardSound", std::make_unique<StandardSoundPacket>(), 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(payloadOf(*c.message).size(), c.size);
    }
}

// The peer column: which classes are meant for the peer as made; and which types the factory builds.
TEST(EventMessages, ThePeerFlagAndTheFactoryFollowTheTypeTable)
{
    // The two lists share no number, so a type the factory declines is also a local one. 24 stands
    // only in notBuilt: it must be local and rebuild to null. 37 stands only here: it must not be
    // local and must be rebuilt. A type in neither list is local and still rebuilt.
    const std::vector<int> forPeer = {3,  5,  17, 18, 19, 20, 22, 23, 25, 27, 28, 29, 30, 31, 33,
                                      34, 35, 36, 37, 38, 39, 40, 42, 43, 44, 45, 46, 47, 48};
    const std::vector<int> notBuilt = {7, 9, 11, 12, 13, 14, 15, 21, 24, 41};
    for (const MessageCase& c : messageCases()) {
        const std::unique_ptr<NetworkMessage> blank = c.blank();
        const int type = int(blank->getType());
        if (type <= 2) {
            continue;
        }
        SCOPED_TRACE(c.name);
        const bool peer = std::find(forPeer.begin(), forPeer.end(), type) != forPeer.end();
        EXPECT_EQ(blank->isForLocalClient(), !peer);
        const bool built = std::find(notBuilt.begin(), notBuilt.end(), type) == notBuilt.end();
        // The case table's own flag is held to the same list, so it cannot drift from what
        // createMessage does below.
        EXPECT_EQ(c.builtFromBytes, built);
        const Bytes payload = payloadOf(*c.make());
        std::unique_ptr<NetworkMessage> rebuilt = rebuild(payload);
        EXPECT_EQ(rebuilt != nullptr, built);
        if (rebuilt != nullptr) {
            EXPECT_EQ(typeid(*rebuilt), typeid(*blank));
        }
    }
}

TEST(EventMessages, TheTrailFlagsByteNamesOneCharacter)
{
    struct Case
    {
        uint8_t flags;
        bool read;
        bool hasPosition;
        int32_t characterIndex;
    };
    // Bit 0 is the position, bits 1 to 3 are characters 0 to 2, and no character bit reads as
    // index 4. 0x09 = 0x08 + 0x01 is character 2 with a position. 0x06 and 0x0E set more than one
    // character bit, and 0x10 and 0x80 set bits outside these four, so all of them are rejected.
    // The last two columns of a rejected row are not compared.
    const Case cases[] = {
        {0x00, true, false, 4},  {0x01, true, true, 4},   {0x02, true, false, 0},  {0x04, true, false, 1},
        {0x08, true, false, 2},  {0x09, true, true, 2},   {0x06, false, false, 0}, {0x0E, false, false, 0},
        {0x10, false, false, 0}, {0x80, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.flags));
        Bytes payload = {0x03, c.flags};
        if (c.flags & 1) {
            payload.insert(payload.end(), {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40});
        }
        std::unique_ptr<NetworkMessage> message = rebuild(payload);
        // ASSERT leaves the test on a mismatch, before a null message could be dereferenced below.
        ASSERT_EQ(message != nullptr, c.read);
        if (c.read) {
            const auto& trail = static_cast<const TrailPacket&>(*message);
            EXPECT_EQ(trail.getHasPosition(), c.hasPosition);
            EXPECT_EQ(trail.getCharacterIndex(), c.characterIndex);
            EXPECT_EQ(trail.getPosition(), c.hasPosition ? Vector2(1.0f, 2.0f) : Vector2());
        }
    }
}

// The flags byte keeps two size bits, so a final boss's size kind 3 arrives as 2 on the peer.
TEST(EventMessages, TheEnemyDeathFlagsByteKeepsThreeSizeKinds)
{
    struct Case
    {
        int32_t sizeKind;
        uint8_t flags;
        int32_t readBack;
    };
    // The low two bits are 1 for kind 0, 2 for kind 1 and 0 for kind 2; 0x20 is the death effect,
    // which is on in a new packet. Kind 0 therefore gives 0x20 + 1 = 0x21.
    const Case cases[] = {{0, 0x21, 0}, {1, 0x22, 1}, {2, 0x20, 2}, {3, 0x20, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sizeKind);
        EnemyDeathPacket enemy;
        enemy.sizeKind = c.sizeKind;
        const Bytes payload = payloadOf(enemy);
        EXPECT_EQ(payload.back(), c.flags);
        EXPECT_EQ(rebuiltAs<EnemyDeathPacket>(payload).sizeKind, c.readBack);
    }
    EnemyDeathPacket flagged;
    flagged.walker = true;
    flagged.releaseDiamonds = true;
    flagged.rememberRemoval = true;
    flagged.finalBoss = true;
    flagged.showDeathEffect = false;
    flagged.diamondMultiplier = 200;
    const Bytes payload = payloadOf(flagged);
    // 0x5D = 0x40 + 0x10 + 0x08 + 0x04 + 0x01: the four flags set to true, plus low bits 01 for
    // size kind 0, the default. 0x20 is absent because showDeathEffect is off.
    EXPECT_EQ(payload.back(), 0x5D);
    const EnemyDeathPacket back = rebuiltAs<EnemyDeathPacket>(payload);
    EXPECT_TRUE(back.walker && back.releaseDiamonds && back.rememberRemoval && back.finalBoss);
    EXPECT_FALSE(back.showDeathEffect);
    // One byte, read back signed.
    EXPECT_EQ(back.diamondMultiplier, 200 - 256);
    // Each value breaks one rule: 0x23 sets both size bits, a pattern no kind uses, and 0x80 sets
    // a bit no flag uses. The other bytes were accepted above, so the null comes from this one.
    for (const uint8_t bad : {uint8_t(0x23), uint8_t(0x80)}) {
        SCOPED_TRACE(int(bad));
        Bytes changed = payload;
        changed.back() = bad;
        EXPECT_EQ(rebuild(changed), nullptr);
    }
}

TEST(EventMessages, OneByteFieldsAndTheConstructionIdArriveAsSent)
{
    GameStateMessage state;
    EXPECT_EQ(state.phase, 1);
    // 255 must not come back as -1, unlike diamondMultiplier above, whose byte is read back
    // signed. reason is tried the same way with 254.
    state.phase = 255;
    EXPECT_EQ(rebuiltAs<GameStateMessage>(payloadOf(state)).phase, 255);
    FinDeathPacket fin;
    EXPECT_EQ(fin.reason, 1);
    fin.reason = 254;
    EXPECT_EQ(rebuiltAs<FinDeathPacket>(payloadOf(fin)).reason, 254);
    // An invalid id travels as an empty name and arrives valid.
    const ConstructionPacket plain;
    const ConstructionPacket back = rebuiltAs<ConstructionPacket>(payloadOf(plain));
    EXPECT_TRUE(back.levelObject.valid);
    EXPECT_EQ(back.levelObject.chunkName, "");
    EXPECT_EQ(back.levelObject.number, 0);
}

TEST(EventMessages, ToStringNamesTheTypeAndTheIds)
{
    ConstructionPacket construction;
    construction.levelObject = ObjectId("abc", 12);
    construction.runtimeId = 500;
    EnemyDeathPacket enemy;
    enemy.id = 77;
    FinDeathPacket fin;
    fin.id = 78;
    fin.reason = 2;
    RespawnPacket respawn;
    respawn.pim = 3;
    DiamondCollectedPacket diamonds;
    diamonds.startId = 7;
    diamonds.amount = 2;
    struct Case
    {
        const NetworkMessage& message;
        const char* expected;
    };
    // Types differ in how much they print: HugeCrawlerPoppedPacket gets the fallback text, and
    // TikTakPacket prints a name without ids. The -1 after lox is what a new RespawnPacket holds.
    const Case cases[] = {
        {construction, "ObjectConstruction id = 500 chunk = abc index = 12"},
        {DestructionPacket(9), "ObjectDestruction id = 9"},
        {ObjectEnabledChangedPacket(4, true), "ObjectEnabled id = 4 enabled"},
        {ObjectEnabledChangedPacket(4, false), "ObjectEnabled id = 4 disabled"},
        {diamonds, "DiamondCollected startId: 7 amount: 2"},
        {enemy, "EnemyDeath id: 77"},
        {fin, "FinDeath id: 78 reason: 2"},
        {respawn, "Respawn pim: 3 lox: -1"},
        {HugeCrawlerPoppedPacket(), "Unnamed mesage type (update NetworkMessage::messageTypeToString)"},
        {TikTakPacket(), "TikTak"},
        {WarpTileParticlePacket(), "SpawnParticles"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.message.toString(), c.expected);
    }
}

TEST(EventMessages, TheSplitWarpSettingsListTheSecondPointFirst)
{
    SplitWarpParticlePacket packet;
    packet.vectorA = Vector2(1.0f, 2.0f);
    packet.vectorB = Vector2(3.0f, 4.0f);
    packet.valueA = 5.0f;
    packet.valueB = 6.0f;
    packet.valueC = 7.0f;
    // Seven different numbers, so swapping any two entries fails the comparison.
    const SplitWarpSettings expected = {3.0f, 4.0f, 1.0f, 2.0f, 5.0f, 6.0f, 7.0f};
    EXPECT_EQ(packet.getSettings(), expected);
}

} // namespace
