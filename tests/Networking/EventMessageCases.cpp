/*
 * Builds the table of event message cases for tests that handle messages without knowing their
 * classes. Overloads of fill put known values into a packet and overloads of describe turn its
 * fields into text, so two messages can be compared as strings. The templates filled and
 * describeAs wrap these overloads into functions with one signature for all classes, and eventCase
 * bundles them with a name, a blank maker and a flag. appendEventMessageCases adds the finished
 * cases to the caller's list. Overload resolution on the packet's static type ties it all
 * together, so the right overload must be visible where the templates are defined.
 */
#include "MessageCases.h"
#include "MessageFields.h"

#include "Networking/CharacterEventPackets.h"
#include "Networking/CollectablePackets.h"
#include "Networking/LevelFlowMessages.h"
#include "Networking/LobbyMessages.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/ObjectEventPackets.h"
#include "Networking/ObjectLifecyclePackets.h"
#include "Networking/ParticlePackets.h"
#include "Networking/SoundPackets.h"

#include "Foundation/StringUtils.h"

#include <algorithm>
#include <iterator>

namespace {

// Each class's values off its defaults (variant picks one of several forms) and its fields as text.

void fill(TrailPacket& p, int variant)
{
    switch (variant) {
    case 0:
        p.setCharacterOnly(1);
        break;
    case 1:
        p.setCharacterAndPosition(0, Vector2(-12.25f, 7.5f));
        break;
    case 2:
        // A large magnitude and a negative zero: -0.0f compares equal to 0.0f, so only its sign
        // bit tells whether the value came through unchanged.
        p.setCharacterAndPosition(2, Vector2(1e6f, -0.0f));
        break;
    default:
        p.setCharacterAndPosition(4, Vector2(3.0f, 4.0f));
        break;
    }
}
std::string describe(const TrailPacket& p)
{
    // hasPosition is part of the text, so a packet without a position reads differently from one
    // that holds the same coordinates as a real position.
    return Fields().all(p.characterIndex, p.hasPosition, p.position).text;
}

// The variant has no name where a class has a single form. The parameter must stay, because filled
// passes it to whichever overload is chosen.
void fill(ConstructionPacket& p, int)
{
    p.levelObject = ObjectId("w1_1_a", 42);
    // Four different bytes, so a swapped byte order gives another number, 0x04030201, instead of
    // passing unseen.
    p.runtimeId = 0x01020304;
    p.createOnPeer = true;
}
std::string describe(const ConstructionPacket& p)
{
    return Fields()
        .all(p.levelObject.valid, p.levelObject.chunkName, p.levelObject.number, p.runtimeId, p.createOnPeer)
        .text;
}

// Shared by the packets whose one filled field is runtimeId. Each caller passes a different
// number, so a mix-up between these classes shows in the text.
template <class P> void fillId(P& p, uint32_t id)
{
    p.runtimeId = id;
}
// These one-line overloads are needed: without its own, a packet would match fill(NetworkMessage&,
// int), which does nothing, and its id would stay at the default.
void fill(DestructionPacket& p, int)
{
    fillId(p, 601);
}
void fill(JumpedWithBurdenPacket& p, int)
{
    fillId(p, 1401);
}
void fill(HugeCrawlerPoppedPacket& p, int)
{
    fillId(p, 1901);
}
void fill(AwaitingDeathPacket& p, int)
{
    fillId(p, 2101);
}
void fill(DancePacket& p, int)
{
    fillId(p, 2801);
}
void fill(PopBubblePacket& p, int)
{
    fillId(p, 3501);
}
// Serves the id-only packets through their common base. For them it is a closer match than
// describe(const NetworkMessage&), so the id is printed and not just the type.
std::string describe(const RuntimeIdPacket& p)
{
    return Fields().all(p.runtimeId).text;
}

void fill(MusicEffectPacket& p, int)
{
    p.musicKind = 3;
    // The effect goes in through its setter, while describe reads the stored member; the text
    // therefore shows what the setter made of 200.
    p.setEffect(200);
}
std::string describe(const MusicEffectPacket& p)
{
    return Fields().all(p.musicKind, p.effect).text;
}

// Negative and positive values stand side by side: gateLeft is -4 and gateRight 9, and gravitySign
// is -1, so a lost sign or two swapped gates change the text.
void fill(HardLandingPacket& p, int)
{
    p.force = 88.5f;
    p.tileKind = 3;
    p.position = Vector2(10.0f, -20.0f);
    p.gateLeft = -4;
    p.gateRight = 9;
    p.gravitySign = -1.0f;
    p.runtimeId = 1001;
}
std::string describe(const HardLandingPacket& p)
{
    return Fields()
        .all(p.force, p.tileKind, p.position, p.gateLeft, p.gateRight, p.gravitySign, p.runtimeId)
        .text;
}

void fill(LandedUponPacket& p, int)
{
    p.runtimeId = 1101;
    p.reservedFlag = true;
}
std::string describe(const LandedUponPacket& p)
{
    return Fields().all(p.runtimeId, p.reservedFlag).text;
}

void fill(LaunchedFromTiktakPacket& p, int)
{
    p.runtimeId = 1201;
    p.force = 0.625f;
}
std::string describe(const LaunchedFromTiktakPacket& p)
{
    return Fields().all(p.runtimeId, p.force).text;
}

void fill(MovementPacket& p, int)
{
    p.runtimeId = 1301;
    // The two flags differ, so reading them in the wrong order turns true, false into false, true.
    p.airborne = true;
    p.moving = false;
}
std::string describe(const MovementPacket& p)
{
    return Fields().all(p.runtimeId, p.airborne, p.moving).text;
}

void fill(BumpedPacket& p, int)
{
    p.runtimeId = 1501;
    p.position = Vector2(0.5f, 1.5f);
    p.force = -3.0f;
}
std::string describe(const BumpedPacket& p)
{
    return Fields().all(p.runtimeId, p.position, p.force).text;
}

void fill(HitFinPacket& p, int)
{
    // The two ids differ by one and sit on either side of force and headed; a reader that swaps or
    // repeats an id shows up at once.
    p.hitterId = 1601;
    p.force = 12.0f;
    p.headed = true;
    p.finId = 1602;
}
std::string describe(const HitFinPacket& p)
{
    return Fields().all(p.hitterId, p.force, p.headed, p.finId).text;
}

void fill(DeathPacket& p, int)
{
    p.position = Vector2(1.0f, 2.0f);
    p.velocity = Vector2(-3.0f, 4.0f);
    p.weight = 1.25f;
    p.characterIndex = 1;
}
std::string describe(const DeathPacket& p)
{
    return Fields().all(p.position, p.velocity, p.weight, p.characterIndex).text;
}

// Three forms, with ids 1801 to 1803 and sizeKind equal to the variant. Variant 0 is a walker with
// multiplier 5; variant 1 is no walker and releases diamonds; variant 2 is a final boss whose
// removal is remembered and whose death effect is off. Between them each flag is seen both set and
// clear.
void fill(EnemyDeathPacket& p, int variant)
{
    p.diamondMultiplier = variant == 0 ? 5 : -3;
    p.position = Vector2(1.0f, 2.0f);
    p.soulAnchor = Vector2(3.0f, 4.0f);
    p.soulPosition = Vector2(5.0f, 6.0f);
    p.mass = 2.5f;
    p.velocity = Vector2(7.0f, -8.0f);
    p.sizeKind = variant;
    p.walker = variant != 1;
    p.releaseDiamonds = variant == 1;
    p.id = 1801 + uint32_t(variant);
    p.rememberRemoval = variant == 2;
    p.finalBoss = variant == 2;
    p.showDeathEffect = variant != 2;
}
std::string describe(const EnemyDeathPacket& p)
{
    return Fields()
        .all(p.diamondMultiplier, p.position, p.soulAnchor, p.soulPosition, p.mass, p.velocity, p.sizeKind,
             p.walker, p.releaseDiamonds, p.id, p.rememberRemoval, p.finalBoss, p.showDeathEffect)
        .text;
}

void fill(RespawnPacket& p, int)
{
    p.pimPosition = Vector2(10.0f, 20.0f);
    p.loxPosition = Vector2(30.0f, -40.0f);
    p.pim = 2001;
    // One character has an ordinary id and the other -1, so the negative value is carried next to
    // a positive one in the same packet.
    p.lox = -1;
    p.hostCharacter = 0;
    p.keepCamera = true;
}
std::string describe(const RespawnPacket& p)
{
    return Fields().all(p.pimPosition, p.loxPosition, p.pim, p.lox, p.hostCharacter, p.keepCamera).text;
}

void fill(CollectedDiamondRainPacket& p, int)
{
    p.collectorId = 2201;
    p.firstId = 2202;
}
std::string describe(const CollectedDiamondRainPacket& p)
{
    return Fields().all(p.collectorId, p.firstId).text;
}

void fill(CollectedSecretDiamondPacket& p, int)
{
    // A string comes before the position, so a wrong length for the text would also shift the
    // coordinates that follow if the fields are stored in this order.
    p.theme = "w1_dusk";
    p.position = Vector2(-1.0f, 0.25f);
}
std::string describe(const CollectedSecretDiamondPacket& p)
{
    return Fields().all(p.theme, p.position).text;
}

void fill(CameraShakePacket& p, int)
{
    p.name = "shake";
    p.strength = 2.0f;
    p.duration = 0.75f;
    p.attenuation = 0.5f;
}
std::string describe(const CameraShakePacket& p)
{
    return Fields().all(p.name, p.strength, p.duration, p.attenuation).text;
}

void fill(MachineDestroyedPacket& p, int)
{
    p.x = 1234.5f;
    p.group = 7;
}
std::string describe(const MachineDestroyedPacket& p)
{
    return Fields().all(p.x, p.group).text;
}

void fill(TotemScorePacket& p, int)
{
    // Five different numbers, so any two fields exchanged on the way change the text.
    p.scoreKeeperId = 2701;
    p.done = 12;
    p.total = 40;
    p.danceStep = 3;
    p.levelNumber = 2;
}
std::string describe(const TotemScorePacket& p)
{
    return Fields().all(p.scoreKeeperId, p.done, p.total, p.danceStep, p.levelNumber).text;
}

void fill(TikTakPacket& p, int)
{
    p.y = 64.0f;
    p.leftX = 32.0f;
    p.rightX = 96.0f;
    p.force = 75.0f;
    p.landed = true;
    // 250 needs all eight bits of a byte: taken as a signed one it would turn into -6.
    // TiktakReceivedPacket below uses 251 for the same reason, and a different number keeps the
    // two packets apart.
    p.sequence = 250;
}
std::string describe(const TikTakPacket& p)
{
    return Fields().all(p.y, p.leftX, p.rightX, p.force, p.landed, p.sequence).text;
}

void fill(TiktakReceivedPacket& p, int)
{
    p.sequence = 251;
}
std::string describe(const TiktakReceivedPacket& p)
{
    return Fields().all(p.sequence).text;
}

void fill(GameStateMessage& p, int)
{
    p.phase = 3;
    p.collected = 17;
    p.total = 99;
}
std::string describe(const GameStateMessage& p)
{
    return Fields().all(p.phase, p.collected, p.total).text;
}

void fill(SpawnBubblePacket& p, int)
{
    p.spawnerId = 3401;
    p.leakId = 3402;
}
std::string describe(const SpawnBubblePacket& p)
{
    return Fields().all(p.spawnerId, p.leakId).text;
}

void fill(FinDeathPacket& p, int)
{
    // Above 127 as well, so a signed byte would give -56 instead of 200.
    p.reason = 200;
    p.id = 3601;
    p.position = Vector2(4.0f, -4.0f);
    p.mass = 0.5f;
    p.size = 1.75f;
}
std::string describe(const FinDeathPacket& p)
{
    return Fields().all(p.reason, p.id, p.position, p.mass, p.size).text;
}

void fill(DiamondCollectedPacket& p, int)
{
    p.startId = 3701;
    p.amount = 6;
}
std::string describe(const DiamondCollectedPacket& p)
{
    return Fields().all(p.startId, p.amount).text;
}

void fill(LevelMenBubbleEnteredMessage& p, int)
{
    p.levelNumber = 2;
    p.kind = 4;
}
std::string describe(const LevelMenBubbleEnteredMessage& p)
{
    return Fields().all(p.levelNumber, p.kind).text;
}

void fill(CrowAttackMessage& p, int)
{
    p.runtimeId = 4001;
    // 0.125 is a power of two and exact in a float, so no rounding enters the text here.
    p.bobOffset = 0.125f;
    p.home = Vector2(500.0f, -60.0f);
}
std::string describe(const CrowAttackMessage& p)
{
    return Fields().all(p.runtimeId, p.bobOffset, p.home).text;
}

void fill(AttemptJumpTikTakPacket& p, int)
{
    // leftX, rightX and y are 1, 2 and 3, which makes a changed order readable straight from the
    // failure message.
    p.runtimeId = 4101;
    p.leftX = 1.0f;
    p.rightX = 2.0f;
    p.y = 3.0f;
    p.gravitySign = -1.0f;
}
std::string describe(const AttemptJumpTikTakPacket& p)
{
    return Fields().all(p.runtimeId, p.leftX, p.rightX, p.y, p.gravitySign).text;
}

void fill(FakeDeathPacket& p, int)
{
    p.runtimeId = 4201;
    p.position = Vector2(9.0f, 8.0f);
    p.mass = 7.0f;
    p.velocity = Vector2(-6.0f, 5.0f);
}
std::string describe(const FakeDeathPacket& p)
{
    return Fields().all(p.runtimeId, p.position, p.mass, p.velocity).text;
}

void fill(ChunkLoadedMessage& p, int)
{
    p.chunk = 5;
}
std::string describe(const ChunkLoadedMessage& p)
{
    return Fields().all(p.chunk).text;
}

void fill(ObjectEnabledChangedPacket& p, int)
{
    p.runtimeId = 4501;
    p.enabled = true;
}
std::string describe(const ObjectEnabledChangedPacket& p)
{
    return Fields().all(p.runtimeId, p.enabled).text;
}

// The hand-shake's profile messages: a few bytes of progress copy and names beyond the basic
// plane.
void fill(LobbyProfileMessage& p, int)
{
    const uint8_t record[] = {13, 0, 1, 0, 0, 0, 7, 0, 0, 0, 1, 9, 0, 0, 0};
    // The message keeps its buffer after this function returns, while record is a local, so the
    // bytes are copied to the heap. Nothing here deletes them: the pointer is handed to
    // NetworkBuffer together with its size and the flag true.
    auto* bytes = new uint8_t[sizeof(record)];
    std::copy(std::begin(record), std::end(record), bytes);
    p.progress = std::make_unique<NetworkBuffer>(bytes, sizeof(record), true);
    p.name = L"Pim";
    // This plant sign lies above U+FFFF. Where wchar_t has 16 bits it takes two units, elsewhere
    // one, and its UTF-8 form has four bytes; a conversion that treats units singly would break
    // it. The plain name beside it covers the simple path.
    p.displayName = L"Pim \U0001F33F";
}
std::string describe(const LobbyProfileMessage& p)
{
    // The type number leads the text, so classes that share this overload still describe
    // themselves differently. The wide names are turned into UTF-8 because the description is a
    // narrow string.
    return Fields()
        .all(int32_t(p.getType()))
        .add(p.progress)
        .add(toUtf8(p.name))
        .add(toUtf8(p.displayName))
        .text;
}

// The classes without fields.
void fill(NetworkMessage&, int) {}
// The fallback for classes with no closer overload; the type number is all there is to compare. A
// packet with fields but without its own fill and describe would still compile, land here and have
// its fields neither set nor printed.
std::string describe(const NetworkMessage& p)
{
    return Fields().all(int32_t(p.getType())).text;
}

// The particle packets from here on each take a different kind, from 0 here to 8 for smoke, so one
// class read as another differs in its first field.
void fill(DeathParticlePacket& p, int)
{
    p.kind = 0;
    p.deathKind = 12;
    p.position = Vector2(1.0f, 2.0f);
    p.mass = 3.0f;
    // The two coordinates differ, as they do in most palette coordinates below, so x and y cannot
    // trade places unseen.
    p.paletteCoordinate = Vector2i(9, 1);
    p.velocity = Vector2(-4.0f, 5.0f);
    p.size = 6.0f;
    p.flag = true;
}
std::string describe(const DeathParticlePacket& p)
{
    return Fields()
        .all(p.kind, p.deathKind, p.position, p.mass, p.paletteCoordinate, p.velocity, p.size, p.flag)
        .text;
}

void fill(RegionParticlePacket& p, int)
{
    p.kind = 5;
    // The lower corner has a negative x, so the cells must be carried as signed numbers; the upper
    // corner is larger on both axes.
    p.cellMin = Vector2i(-3, 4);
    p.cellMax = Vector2i(30, 40);
}
std::string describe(const RegionParticlePacket& p)
{
    return Fields().all(p.kind, p.cellMin, p.cellMax).text;
}

void fill(ShplutterParticlePacket& p, int)
{
    p.kind = 1;
    p.subKind = 2;
    p.position = Vector2(7.0f, 8.0f);
    p.paletteCoordinate = Vector2i(4, 3);
    p.force = 9.5f;
}
std::string describe(const ShplutterParticlePacket& p)
{
    return Fields().all(p.kind, p.subKind, p.position, p.paletteCoordinate, p.force).text;
}

void fill(SmokeParticlePacket& p, int)
{
    p.kind = 8;
    p.position = Vector2(-7.0f, 8.0f);
}
std::string describe(const SmokeParticlePacket& p)
{
    return Fields().all(p.kind, p.position).text;
}

void fill(SoulParticlePacket& p, int)
{
    p.kind = 6;
    p.position = Vector2(1.0f, 1.0f);
    // The target differs from the position on both axes, so a packet that wrote one point twice
    // would not match.
    p.target = Vector2(2.0f, 0.5f);
    p.value = 0.75f;
}
std::string describe(const SoulParticlePacket& p)
{
    return Fields().all(p.kind, p.position, p.target, p.value).text;
}

void fill(SplitWarpParticlePacket& p, int)
{
    p.kind = 3;
    p.position = Vector2(1.0f, 2.0f);
    p.subKind = 3;
    p.paletteCoordinate = Vector2i(1, 1);
    p.vectorA = Vector2(10.0f, 20.0f);
    // 0.1, 0.2 and 0.3 have no exact float form, and being different they also reveal a changed
    // order among the three like-named values.
    p.valueA = 0.1f;
    p.valueB = 0.2f;
    p.valueC = 0.3f;
    p.vectorB = Vector2(30.0f, 40.0f);
}
std::string describe(const SplitWarpParticlePacket& p)
{
    return Fields()
        .all(p.kind, p.position, p.subKind, p.paletteCoordinate, p.vectorA, p.valueA, p.valueB, p.valueC,
             p.vectorB)
        .text;
}

void fill(TikTakParticlePacket& p, int)
{
    p.kind = 2;
    p.position = Vector2(64.0f, 10.0f);
    p.leftX = 32.0f;
    p.rightX = 96.0f;
    p.force = 60.0f;
    p.paletteCoordinate = Vector2i(4, 3);
}
std::string describe(const TikTakParticlePacket& p)
{
    return Fields().all(p.kind, p.position, p.leftX, p.rightX, p.force, p.paletteCoordinate).text;
}

void fill(WarpTileParticlePacket& p, int)
{
    p.kind = 4;
    p.subKind = 2;
    p.topLeft = Vector2(3.0f, 4.0f);
    p.bottomRight = Vector2(5.0f, 9.0f);
    p.paletteCoordinate = Vector2i(4, 1);
    // Set as the number 1 and printed as one, not as true, since the field is listed with the
    // numeric ones.
    p.vertical = 1;
}
std::string describe(const WarpTileParticlePacket& p)
{
    return Fields().all(p.kind, p.subKind, p.topLeft, p.bottomRight, p.paletteCoordinate, p.vertical).text;
}

// Variant 0 has a parameter of 0.478; any other has none and sets it to 0, so the flag and the
// value agree. The sound numbers differ too, which keeps the two cases apart.
void fill(StandardSoundPacket& p, int variant)
{
    p.sound = variant == 0 ? 35 : 47;
    p.hasParameter = variant == 0;
    p.parameter = variant == 0 ? 0.478f : 0.0f;
    p.position = Vector2(499.9f, -12.0f);
}
std::string describe(const StandardSoundPacket& p)
{
    return Fields().all(p.sound, p.hasParameter, p.parameter, p.position).text;
}

// Returns a fresh packet on each call, owned by the caller, so one test cannot spoil the values of
// another. Variant is a template argument, which makes filled<P, Variant> a plain function without
// captured state. The fill overloads live in the unnamed namespace and are found by ordinary
// lookup from this point, so a new one must be declared above this template.
template <class P, int Variant = 0> std::unique_ptr<NetworkMessage> filled()
{
    auto packet = std::make_unique<P>();
    fill(*packet, Variant);
    return packet;
}

// The cast is unchecked: the message must really be a P, otherwise reading its fields is
// undefined. Casting back to P also lets the compiler choose the describe overload for that class
// instead of the fallback. As with fill, new describe overloads belong above this line.
template <class P> std::string describeAs(const NetworkMessage& message)
{
    return describe(static_cast<const P&>(message));
}

// Packs the three function pointers for one class into a case. They are given by position, so the
// order here must follow the members of MessageCase. Variant defaults to 0, which suits the fills
// that ignore it.
template <class P, int Variant = 0> MessageCase eventCase(std::string name, bool builtFromBytes)
{
    return {std::move(name), filled<P, Variant>, blankOf<P>, describeAs<P>, builtFromBytes};
}

} // namespace

// Adds to the end and leaves the cases already in the vector as they are. The vector may
// reallocate as it grows, so references into it from before the call can become invalid.
void appendEventMessageCases(std::vector<MessageCase>& cases)
{
    // A class with several forms appears once per variant, under a name that tells them apart;
    // TrailPacket has four, EnemyDeathPacket three and StandardSoundPacket two. A new fill variant
    // takes effect only once it has a line here. The closing flag is set by hand for each case and
    // goes unchanged into builtFromBytes.
    const MessageCase added[] = {
        eventCase<TrailPacket, 0>("TrailPacket character 1 without a position", true),
        eventCase<TrailPacket, 1>("TrailPacket character 0 with a position", true),
        eventCase<TrailPacket, 2>("TrailPacket character 2 with a position", true),
        eventCase<TrailPacket, 3>("TrailPacket of no character with a position", true),
        eventCase<ConstructionPacket>("ConstructionPacket", true),
        eventCase<DestructionPacket>("DestructionPacket", true),
        eventCase<DeathParticlePacket>("DeathParticlePacket", false),
        eventCase<RegionParticlePacket>("RegionParticlePacket", false),
        eventCase<ShplutterParticlePacket>("ShplutterParticlePacket", false),
        eventCase<SmokeParticlePacket>("SmokeParticlePacket", false),
        eventCase<SoulParticlePacket>("SoulParticlePacket", false),
        eventCase<SplitWarpParticlePacket>("SplitWarpParticlePacket", false),
        eventCase<TikTakParticlePacket>("TikTakParticlePacket", false),
        eventCase<WarpTileParticlePacket>("WarpTileParticlePacket", false),
        eventCase<StandardSoundPacket, 0>("StandardSoundPacket with a parameter", true),
        eventCase<StandardSoundPacket, 1>("StandardSoundPacket without a parameter", true),
        eventCase<MusicEffectPacket>("MusicEffectPacket", false),
        eventCase<HardLandingPacket>("HardLandingPacket", true),
        eventCase<LandedUponPacket>("LandedUponPacket", false),
        eventCase<LaunchedFromTiktakPacket>("LaunchedFromTiktakPacket", false),
        eventCase<MovementPacket>("MovementPacket", false),
        eventCase<JumpedWithBurdenPacket>("JumpedWithBurdenPacket", false),
        eventCase<BumpedPacket>("BumpedPacket", false),
        eventCase<HitFinPacket>("HitFinPacket", true),
        eventCase<DeathPacket>("DeathPacket", true),
        eventCase<EnemyDeathPacket, 0>("EnemyDeathPacket of size kind 0", true),
        eventCase<EnemyDeathPacket, 1>("EnemyDeathPacket of size kind 1", true),
        eventCase<EnemyDeathPacket, 2>("EnemyDeathPacket of size kind 2", true),
        eventCase<HugeCrawlerPoppedPacket>("HugeCrawlerPoppedPacket", true),
        eventCase<RespawnPacket>("RespawnPacket", true),
        eventCase<AwaitingDeathPacket>("AwaitingDeathPacket", false),
        eventCase<CollectedDiamondRainPacket>("CollectedDiamondRainPacket", true),
        eventCase<CollectedSecretDiamondPacket>("CollectedSecretDiamondPacket", true),
        eventCase<CameraShakePacket>("CameraShakePacket", false),
        eventCase<MachineDestroyedPacket>("MachineDestroyedPacket", true),
        eventCase<TotemScorePacket>("TotemScorePacket", true),
        eventCase<DancePacket>("DancePacket", true),
        eventCase<TikTakPacket>("TikTakPacket", true),
        eventCase<TiktakReceivedPacket>("TiktakReceivedPacket", true),
        eventCase<LoadingCompleteMessage>("LoadingCompleteMessage", true),
        eventCase<GameStateMessage>("GameStateMessage", true),
        eventCase<SpawnBubblePacket>("SpawnBubblePacket", true),
        eventCase<PopBubblePacket>("PopBubblePacket", true),
        eventCase<FinDeathPacket>("FinDeathPacket", true),
        eventCase<DiamondCollectedPacket>("DiamondCollectedPacket", true),
        eventCase<LevelMenBubbleEnteredMessage>("LevelMenBubbleEnteredMessage", true),
        eventCase<BackToLimboMessage>("BackToLimboMessage", true),
        eventCase<CrowAttackMessage>("CrowAttackMessage", true),
        eventCase<AttemptJumpTikTakPacket>("AttemptJumpTikTakPacket", false),
        eventCase<FakeDeathPacket>("FakeDeathPacket", true),
        eventCase<StartFinalSequencePacket>("StartFinalSequencePacket", true),
        eventCase<ChunkLoadedMessage>("ChunkLoadedMessage", true),
        eventCase<ObjectEnabledChangedPacket>("ObjectEnabledChangedPacket", true),
        eventCase<HostReadyMessage>("HostReadyMessage", true),
        eventCase<ClientReadyMessage>("ClientReadyMessage", true),
        eventCase<StartMessage>("StartMessage", true),
    };
    // The array is const, so its entries are copied into the vector, names included, and nothing
    // in the list refers to this local array afterwards.
    for (const MessageCase& c : added) {
        cases.push_back(c);
    }
}
