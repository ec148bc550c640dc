/*
 * Builds the table of sample messages that stands behind messageCases(). Each entry pairs a
 * function that makes a filled message with one that makes a blank of the same class and one that
 * turns the fields into text, so a message can be written, read back and compared as strings. The
 * helpers at the top fill or describe packets that share a layout, and buildCases() joins them
 * with small lambdas for the rest. The table holds plain function pointers, so a maker takes no
 * arguments and builds a new message on each call.
 */
#include "MessageCases.h"
#include "MessageFields.h"

#include "Foundation/Constants.h"
#include "Networking/ByteEncoding.h"
#include "Networking/EnemyPackets.h"
#include "Networking/MachinePartPackets.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/ObjectStatePackets.h"
#include "Networking/ScriptedServerStatePackets.h"
#include "Networking/ServerDiamondPacket.h"
#include "Networking/ServerInhabitantPacket.h"
#include "Networking/ServerTukPacket.h"

#include <cstdio>
#include <utility>

namespace {

// Describes messages by their header values alone. The downcast is unchecked, so P must be the
// class the case really makes. The Fields temporary lives until the end of the return statement,
// long enough for its text to be copied out.
template <class P> std::string describeHeader(const NetworkMessage& message)
{
    return Fields().header(static_cast<const P&>(message)).text;
}

// A script block of n payload bytes 0, 1, 2, ...
std::unique_ptr<NetworkBuffer> scriptBlock(size_t n)
{
    // Made with the same size argument as the buffer in writtenBytes().
    auto block = std::make_unique<NetworkBuffer>(uint16_t(0x7FFF));
    for (size_t i = 0; i < n; ++i) {
        // The counter is cut to a byte: n = 40 gives 0 to 39, and a block longer than 256 would
        // start again at 0. With n = 0 the loop does not run and the block exists but has no
        // payload, which is not the same as a null block.
        block->writeUInt8(uint8_t(i));
    }
    return block;
}

// Returns the concrete type rather than the base class, so callers can go on to fill the fields of
// P before the pointer converts to NetworkMessage.
template <class P> std::unique_ptr<P> withId(uint32_t runtimeId)
{
    auto packet = std::make_unique<P>();
    packet->runtimeId = runtimeId;
    return packet;
}

// One filler for both player cases. The runtime id, the flag and the mount id all follow from
// onMount: 71, true and 0xA1B2C3D4 on a mount, 70, false and 0 off it.
std::unique_ptr<NetworkMessage> serverTuk(bool onMount)
{
    auto p = withId<ServerTukPacket>(onMount ? 71 : 70);
    p->position = Vector2(12.5f, -3.25f);
    // Quantised fields start from a chosen byte and are expanded with the field's range. An
    // arbitrary float could lie between two steps and come back slightly changed, which the exact
    // text comparison would report as a difference.
    p->velocity =
        Vector2(dequantizeFromByte(200, -TUKPHYSICS_FLOW_MAX_SPEED_X, TUKPHYSICS_FLOW_MAX_SPEED_X),
                dequantizeFromByte(3, -TUKPHYSICS_FLOW_TERMINAL_VELOCITY, TUKPHYSICS_FLOW_TERMINAL_VELOCITY));
    p->jumpCancel = dequantizeFromByte(254, 0.0f, 1.0f);
    // Taken from the packet's own table, so the value is exactly one of its entries and not a
    // number between two of them.
    p->accelerationX = ServerTukPacket::accelerationTable()[3];
    p->maxSpeedX = dequantizeFromByte(77, 0.0f, TUKPHYSICS_MAX_SPEED_X);
    p->frictionOn = true;
    p->onMount = onMount;
    // The four bytes of this id all differ, so a swapped or dropped byte changes the text.
    p->mountId = onMount ? 0xA1B2C3D4u : 0;
    return p;
}

// The mount id is listed on and off a mount. Off one, the message read back must therefore hold 0
// too, the value serverTuk() gives it.
std::string describeServerTuk(const NetworkMessage& message)
{
    const auto& p = static_cast<const ServerTukPacket&>(message);
    return Fields()
        .header(p)
        .add(p.position)
        .add(p.velocity)
        .add(p.jumpCancel)
        .add(p.accelerationX)
        .add(p.maxSpeedX)
        .add(p.frictionOn)
        .add(p.onMount)
        .add(p.mountId)
        .text;
}

// Fills the packet through the setter that belongs to the mode, so each mode carries just the
// values that setter takes. The id is 400 plus the mode, for example 403 for mode 3.
std::unique_ptr<NetworkMessage> serverInhabitant(uint8_t mode)
{
    auto p = withId<ServerInhabitantPacket>(400 + mode);
    // Size is set for every mode, before the switch, because describeServerInhabitant() lists it
    // whatever the mode is.
    p->size = dequantizeFromByte(201, 0.0f, INHABITANT_MAX_SIZE);
    const Vector2 position(-7.5f, 30.0f);
    // Expanded from byte 90 over the packet's own timer range, so that it sits on a byte step.
    // Only modes 0 and 1 use it.
    const float timer = dequantizeFromByte(90, 0.0f, ServerInhabitantPacket::timerRange());
    switch (mode) {
    case 0:
        p->setNumbed(position, timer, Vector2(2.0f, -64.0f));
        break;
    case 1:
        // The seed has its top bit set, so passing it through a signed or narrower type on the way
        // would be visible in the text.
        p->setIdle(position, timer, 0xDEADBEEFu);
        break;
    case 2:
        p->setHopping();
        break;
    case 3:
        p->setAttracted(position);
        break;
    default:
        // A mode with no setter here is written straight into the field and gets no further
        // values. Mode 9 takes this path.
        p->mode = mode;
        break;
    }
    return p;
}

// The mode is a template argument because the table stores functions without parameters and a
// lambda that captured the mode could not become a plain function pointer.
template <uint8_t Mode> std::unique_ptr<NetworkMessage> inhabitantInMode()
{
    return serverInhabitant(Mode);
}

// Asks only for the values the current mode carries, matching the setters used in
// serverInhabitant(). Keep the two in step when a mode gains or loses a value.
std::string describeServerInhabitant(const NetworkMessage& message)
{
    const auto& p = static_cast<const ServerInhabitantPacket&>(message);
    Fields fields;
    fields.header(p).add(p.size).add(p.getMode());
    // Position belongs to modes 0, 1 and 3, the timer to 0 and 1. Mode 0 then adds the movement
    // and mode 1 the seed, while modes 2 and 9 end after size and mode.
    if (p.mode == 0 || p.mode == 1 || p.mode == 3) {
        fields.add(p.getPosition());
    }
    if (p.mode == 0 || p.mode == 1) {
        fields.add(p.getTimer());
    }
    if (p.mode == 0) {
        fields.add(p.getMovement());
    } else if (p.mode == 1) {
        fields.add(p.getRandomSeed());
    }
    return fields.text;
}

// Works like serverInhabitant(): modes 0 to 2 go through their setters, and another number is
// stored directly. Mode 7 gives id 507 and no values besides the mode.
std::unique_ptr<NetworkMessage> serverDiamond(uint8_t mode)
{
    auto p = withId<ServerDiamondPacket>(500 + mode);
    if (mode == 0) {
        p->setErupting(0.75f, 2.5f);
    } else if (mode == 1) {
        // The arguments are scale, position and velocity, the same order in which getLaunch()
        // hands them back.
        p->setLaunched(0.625f, Vector2(1.0f, 2.0f), Vector2(-30.0f, 45.5f));
    } else if (mode == 2) {
        p->setFree();
    } else {
        p->mode = mode;
    }
    return p;
}

template <uint8_t Mode> std::unique_ptr<NetworkMessage> diamondInMode()
{
    return serverDiamond(Mode);
}

// Modes 0 and 1 have values to read back through the getters. For mode 2 and the unknown mode 7
// the text stops after the mode itself.
std::string describeServerDiamond(const NetworkMessage& message)
{
    const auto& p = static_cast<const ServerDiamondPacket&>(message);
    Fields fields;
    fields.header(p).add(p.mode);
    if (p.mode == 0) {
        // The getter fills these through references, so they are declared first and given a
        // defined start value.
        float eruptionTime = 0.0f;
        float angle = 0.0f;
        p.getEruption(eruptionTime, angle);
        fields.add(eruptionTime).add(angle);
    } else if (p.mode == 1) {
        float scale = 0.0f;
        Vector2 position;
        Vector2 velocity;
        p.getLaunch(scale, position, velocity);
        fields.add(scale).add(position).add(velocity);
    }
    return fields.text;
}

// Fills the fields that several server states have in common. It returns the base pointer, so a
// case with a field of its own casts back to the concrete class to set it.
template <class P> std::unique_ptr<NetworkMessage> scripted(uint32_t runtimeId, size_t blockBytes)
{
    auto p = withId<P>(runtimeId);
    p->scriptState = scriptBlock(blockBytes);
    p->position = Vector2(100.0f, -200.0f);
    // Checked at compile time for each P: a class without a velocity member skips the assignment
    // instead of failing to compile. The walker case sets its velocityX itself afterwards.
    if constexpr (requires { p->velocity; }) {
        p->velocity = Vector2(-4.0f, 8.0f);
    }
    p->accelerationX = -12.0f;
    p->maxSpeedX = 33.5f;
    return p;
}

// For object types whose server state is the bare ServerStatePacket. The type is passed to the
// constructor and also shifts the id, so the three cases differ in both header values.
template <ObjectType Type> std::unique_ptr<NetworkMessage> plainServerState()
{
    auto p = std::make_unique<ServerStatePacket>(Type);
    p->runtimeId = 1000 + uint32_t(Type);
    return p;
}

std::unique_ptr<NetworkMessage> machine()
{
    auto p = withId<MachinePacket>(1400);
    // The model name and theme have different lengths and contents, and cell centre and cell size
    // differ too, so two neighbouring fields read in the wrong order would change the text.
    p->modelName = "machine_big";
    p->cellCentre = Vector2(8.0f, 9.0f);
    p->cellSize = Vector2(3.0f, 2.0f);
    p->theme = "rust";
    p->smokeOffset = Vector2(0.5f, -0.5f);
    p->smokeParticleAmount = 12;
    p->smokeEnabled = 1;
    p->smokeSpawnRange = 1.5f;
    p->groupValveFullyPressed = 1;
    return p;
}

// Leaves the theme at its default. describeMachinePart() lists it all the same, so the default has
// to survive the trip as well.
std::unique_ptr<NetworkMessage> valve()
{
    auto p = withId<ValvePacket>(1500);
    p->modelName = "valve";
    p->cellCentre = Vector2(-1.0f, 4.0f);
    p->cellSize = Vector2(1.0f, 1.0f);
    p->pressed = true;
    return p;
}

// Appends the fields that machines and valves share to the caller's Fields. The returned string is
// a copy, so a caller may ignore it and keep adding to the same object.
std::string describeMachinePart(Fields& fields, const MachinePartPacket& p)
{
    return fields.header(p).add(p.modelName).add(p.cellCentre).add(p.cellSize).add(p.theme).text;
}

std::vector<MessageCase> buildCases()
{
    // Unary plus turns a lambda without captures into a plain function pointer. Where the body
    // returns a pointer to a concrete class, the return type is spelled out, because a function
    // returning unique_ptr of a derived class does not convert to the pointer type MessageCase
    // stores.
    std::vector<MessageCase> cases;
    // The state message family.
    cases.push_back({"TukPacket", +[]() -> std::unique_ptr<NetworkMessage> { return withId<TukPacket>(1); },
                     blankOf<TukPacket>, describeHeader<TukPacket>, true});
    cases.push_back({"BouncerPacket",
                     +[]() -> std::unique_ptr<NetworkMessage> { return withId<BouncerPacket>(101); },
                     blankOf<BouncerPacket>, describeHeader<BouncerPacket>, true});
    // The last value is false here: createMessage does not rebuild this class from bytes, so a
    // reader has to start from the blank message instead.
    cases.push_back({"BigBouncerPacket",
                     +[]() -> std::unique_ptr<NetworkMessage> { return withId<BigBouncerPacket>(102); },
                     blankOf<BigBouncerPacket>, describeHeader<BigBouncerPacket>, false});
    cases.push_back({"WalkerPacket",
                     +[]() -> std::unique_ptr<NetworkMessage> { return withId<WalkerPacket>(201); },
                     blankOf<WalkerPacket>, describeHeader<WalkerPacket>, true});
    cases.push_back({"BigCrawlerPacket",
                     +[]() -> std::unique_ptr<NetworkMessage> { return withId<BigCrawlerPacket>(202); },
                     blankOf<BigCrawlerPacket>, describeHeader<BigCrawlerPacket>, false});
    // Marked as not rebuilt from its bytes, although the server state of the same object further
    // down is.
    cases.push_back({"CrowPacket",
                     +[]() -> std::unique_ptr<NetworkMessage> { return withId<CrowPacket>(301); },
                     blankOf<CrowPacket>, describeHeader<CrowPacket>, false});
    cases.push_back({"InhabitantPacket",
                     +[]() -> std::unique_ptr<NetworkMessage> {
                         auto p = withId<InhabitantPacket>(401);
                         p->rollAngle = 0.5f;
                         p->size = 1.25f;
                         p->position = Vector2(3.0f, 4.0f);
                         p->unfocused = true;
                         // Negative on purpose for the check: a sign lost on the way would show up
                         // in the text.
                         p->facing = -1;
                         p->hasFocus = true;
                         p->focusPosition = Vector2(-6.0f, 7.5f);
                         p->blink = true;
                         return p;
                     },
                     blankOf<InhabitantPacket>,
                     +[](const NetworkMessage& m) {
                         const auto& p = static_cast<const InhabitantPacket&>(m);
                         return Fields()
                             .header(p)
                             .add(p.rollAngle)
                             .add(p.size)
                             .add(p.position)
                             .add(p.unfocused)
                             .add(p.facing)
                             .add(p.hasFocus)
                             .add(p.focusPosition)
                             .add(p.blink)
                             .text;
                     },
                     true});
    cases.push_back({"DiamondPacket",
                     +[]() -> std::unique_ptr<NetworkMessage> {
                         auto p = withId<DiamondPacket>(501);
                         // These numbers are short sums of powers of two, such as 0.875 = 1/2 +
                         // 1/4 + 1/8, so a float holds them exactly.
                         p->position = Vector2(0.25f, -0.75f);
                         p->scale = 0.875f;
                         p->rotationSpeed = -3.0f;
                         return p;
                     },
                     blankOf<DiamondPacket>,
                     +[](const NetworkMessage& m) {
                         const auto& p = static_cast<const DiamondPacket&>(m);
                         return Fields().header(p).add(p.position).add(p.scale).add(p.rotationSpeed).text;
                     },
                     true});
    cases.push_back({"DiamondRainPacket",
                     +[]() -> std::unique_ptr<NetworkMessage> {
                         auto p = withId<DiamondRainPacket>(601);
                         p->position = Vector2(10.0f, 20.0f);
                         return p;
                     },
                     blankOf<DiamondRainPacket>,
                     +[](const NetworkMessage& m) {
                         const auto& p = static_cast<const DiamondRainPacket&>(m);
                         return Fields().header(p).add(p.position).text;
                     },
                     true});
    cases.push_back({"DiamondCorePacket",
                     +[]() -> std::unique_ptr<NetworkMessage> {
                         auto p = withId<DiamondCorePacket>(701);
                         p->position = Vector2(-10.0f, 2.0f);
                         p->scale = 2.0f;
                         return p;
                     },
                     blankOf<DiamondCorePacket>,
                     +[](const NetworkMessage& m) {
                         const auto& p = static_cast<const DiamondCorePacket&>(m);
                         return Fields().header(p).add(p.position).add(p.scale).text;
                     },
                     true});
    // Its fields stay in memory: only the header goes on the wire.
    cases.push_back({"LevelManPacket",
                     +[]() -> std::unique_ptr<NetworkMessage> {
                         auto p = withId<LevelManPacket>(801);
                         // Set but left out of the description. A message read back keeps its
                         // defaults in these fields, so listing them would make the two texts
                         // differ.
                         p->position = Vector2(12.0f, -3.5f);
                         p->limboCode = "13";
                         p->hasRiders = true;
                         return p;
                     },
                     blankOf<LevelManPacket>, describeHeader<LevelManPacket>, true});
    cases.push_back({"TotemPacket",
                     +[]() -> std::unique_ptr<NetworkMessage> {
                         auto p = withId<TotemPacket>(901);
                         p->position = Vector2(5.0f, 5.5f);
                         p->danceStep = 3;
                         return p;
                     },
                     blankOf<TotemPacket>,
                     +[](const NetworkMessage& m) {
                         const auto& p = static_cast<const TotemPacket&>(m);
                         return Fields().header(p).add(p.position).add(p.danceStep).text;
                     },
                     true});
    cases.push_back(
        {"GravityLeakPacket",
         +[]() -> std::unique_ptr<NetworkMessage> {
             auto p = withId<GravityLeakPacket>(1001);
             p->position = Vector2(-1.5f, 60.0f);
             p->radius = 9.0f;
             p->direction = -1.0f;
             p->hasContents = true;
             return p;
         },
         blankOf<GravityLeakPacket>,
         +[](const NetworkMessage& m) {
             const auto& p = static_cast<const GravityLeakPacket&>(m);
             // The order of the fields in the text is free, since one function describes both the
             // message made and the one read back. Position comes last here although it is set
             // first.
             return Fields().header(p).add(p.radius).add(p.direction).add(p.hasContents).add(p.position).text;
         },
         true});
    cases.push_back(
        {"GravityLeakSpawnerPacket",
         +[]() -> std::unique_ptr<NetworkMessage> { return withId<GravityLeakSpawnerPacket>(1101); },
         blankOf<GravityLeakSpawnerPacket>, describeHeader<GravityLeakSpawnerPacket>, true});
    cases.push_back({"TrinkPacket",
                     +[]() -> std::unique_ptr<NetworkMessage> {
                         auto p = withId<TrinkPacket>(1201);
                         p->position = Vector2(1.5f, -2.0f);
                         return p;
                     },
                     blankOf<TrinkPacket>,
                     +[](const NetworkMessage& m) {
                         const auto& p = static_cast<const TrinkPacket&>(m);
                         return Fields().header(p).add(p.position).text;
                     },
                     true});
    cases.push_back({"SecretManPacket",
                     +[]() -> std::unique_ptr<NetworkMessage> {
                         auto p = withId<SecretManPacket>(1301);
                         p->position = Vector2(44.0f, -8.0f);
                         p->hasRiders = true;
                         p->index = 7;
                         p->levelName = "w2_secret";
                         p->bothPlayersAboard = true;
                         p->flip = -1;
                         return p;
                     },
                     blankOf<SecretManPacket>,
                     +[](const NetworkMessage& m) {
                         const auto& p = static_cast<const SecretManPacket&>(m);
                         // The fields reserved and limbo are not set by the maker, so they are
                         // compared at their defaults, while the others carry chosen values.
                         return Fields()
                             .header(p)
                             .add(p.position)
                             .add(p.hasRiders)
                             .add(p.reserved)
                             .add(p.levelName)
                             .add(p.bothPlayersAboard)
                             .add(p.limbo)
                             .add(p.flip)
                             .add(p.index)
                             .text;
                     },
                     true});
    cases.push_back({"MachinePacket", machine, blankOf<MachinePacket>,
                     +[](const NetworkMessage& m) {
                         const auto& p = static_cast<const MachinePacket&>(m);
                         Fields fields;
                         // The result is dropped because the shared fields are already in the
                         // local object, which the next statement extends.
                         describeMachinePart(fields, p);
                         // machine() leaves reservedFloat alone, so it must come back with the
                         // default it was constructed with.
                         return fields.add(p.reservedFloat)
                             .add(p.smokeOffset)
                             .add(p.smokeParticleAmount)
                             .add(p.smokeEnabled)
                             .add(p.smokeSpawnRange)
                             .add(p.groupValveFullyPressed)
                             .text;
                     },
                     false});
    cases.push_back({"ValvePacket", valve, blankOf<ValvePacket>,
                     +[](const NetworkMessage& m) {
                         const auto& p = static_cast<const ValvePacket&>(m);
                         Fields fields;
                         describeMachinePart(fields, p);
                         return fields.add(p.pressed).text;
                     },
                     false});

    // The server state family.
    cases.push_back({"ServerTukPacket", +[] { return serverTuk(false); }, blankOf<ServerTukPacket>,
                     describeServerTuk, true});
    // Same class and describer as the entry before. Only the name and the maker's argument set the
    // two apart.
    cases.push_back({"ServerTukPacket on a mount", +[] { return serverTuk(true); }, blankOf<ServerTukPacket>,
                     describeServerTuk, true});
    // A block of 40 payload bytes, 0 to 39, the longest of the script blocks built here.
    cases.push_back({"ServerBouncerPacket", +[] { return scripted<ServerBouncerPacket>(110, 40); },
                     blankOf<ServerBouncerPacket>,
                     +[](const NetworkMessage& m) {
                         return Fields().motion(static_cast<const ServerBouncerPacket&>(m)).text;
                     },
                     true});
    cases.push_back(
        {"ServerBouncerPacket without a script state",
         +[]() -> std::unique_ptr<NetworkMessage> { return withId<ServerBouncerPacket>(111); },
         blankOf<ServerBouncerPacket>,
         +[](const NetworkMessage& m) {
             // This case cannot use motion(): that would print "no block" for the message made and
             // hex bytes for the one read back. It compares sizes instead and counts a null block
             // as 2, the size of an empty one, so both sides give the same text.
             const auto& p = static_cast<const ServerBouncerPacket&>(m);
             // Written as an empty block, read back as one.
             return Fields().header(p).add(p.scriptState ? p.scriptState->size() : 2u).add(p.position).text;
         },
         true});
    cases.push_back({"ServerWalkerPacket",
                     +[] {
                         auto p = scripted<ServerWalkerPacket>(210, 3);
                         // scripted() returned the base pointer, so the cast is needed to reach
                         // velocityX. It is valid because the line above made exactly this class.
                         static_cast<ServerWalkerPacket&>(*p).velocityX = 17.25f;
                         return p;
                     },
                     blankOf<ServerWalkerPacket>,
                     +[](const NetworkMessage& m) {
                         const auto& p = static_cast<const ServerWalkerPacket&>(m);
                         // Spelled out instead of calling motion(), which needs a velocity vector
                         // where the walker gives a single velocityX.
                         return Fields()
                             .header(p)
                             .add(p.scriptState)
                             .add(p.position)
                             .add(p.velocityX)
                             .add(p.accelerationX)
                             .add(p.maxSpeedX)
                             .text;
                     },
                     true});
    cases.push_back({"ServerCrowPacket",
                     +[] {
                         // Zero payload bytes: the block is there but empty, unlike the bouncer
                         // case whose script state is null.
                         auto p = scripted<ServerCrowPacket>(310, 0);
                         static_cast<ServerCrowPacket&>(*p).wavePhase = 1.125f;
                         return p;
                     },
                     blankOf<ServerCrowPacket>,
                     +[](const NetworkMessage& m) {
                         const auto& p = static_cast<const ServerCrowPacket&>(m);
                         return Fields().motion(p).add(p.wavePhase).text;
                     },
                     true});
    // Pairs a label with the maker for that mode. The label goes into the case name, and the last
    // entry stands for a mode number without a setter.
    const std::pair<const char*, std::unique_ptr<NetworkMessage> (*)()> inhabitants[] = {
        {"0", inhabitantInMode<0>},
        {"1", inhabitantInMode<1>},
        {"2", inhabitantInMode<2>},
        {"3", inhabitantInMode<3>},
        {"9 (unknown)", inhabitantInMode<9>}};
    for (const auto& [mode, make] : inhabitants) {
        cases.push_back({std::string("ServerInhabitantPacket mode ") + mode, make,
                         blankOf<ServerInhabitantPacket>, describeServerInhabitant, true});
    }
    // The same pattern as for the inhabitants. A new mode needs a row here, a branch in
    // serverDiamond() and, if it carries values, one in describeServerDiamond().
    const std::pair<const char*, std::unique_ptr<NetworkMessage> (*)()> diamonds[] = {
        {"0", diamondInMode<0>},
        {"1", diamondInMode<1>},
        {"2", diamondInMode<2>},
        {"7 (unknown)", diamondInMode<7>}};
    for (const auto& [mode, make] : diamonds) {
        cases.push_back({std::string("ServerDiamondPacket mode ") + mode, make, blankOf<ServerDiamondPacket>,
                         describeServerDiamond, true});
    }
    cases.push_back({"ServerLevelManPacket",
                     +[] {
                         auto p = scripted<ServerLevelManPacket>(810, 5);
                         // Set after scripted(), which fills only the shared fields. The describer
                         // adds it after motion() in the same way.
                         static_cast<ServerLevelManPacket&>(*p).mountId = 1202;
                         return p;
                     },
                     blankOf<ServerLevelManPacket>,
                     +[](const NetworkMessage& m) {
                         const auto& p = static_cast<const ServerLevelManPacket&>(m);
                         return Fields().motion(p).add(p.mountId).text;
                     },
                     true});
    // Made by withId() and described by its header alone, with no script block or motion values.
    cases.push_back({"ServerSecretManPacket",
                     +[]() -> std::unique_ptr<NetworkMessage> { return withId<ServerSecretManPacket>(1310); },
                     blankOf<ServerSecretManPacket>, describeHeader<ServerSecretManPacket>, true});
    // Three object types sharing one packet class. Since the header text includes the object type,
    // a message read back with the wrong type does not match.
    const std::pair<const char*, std::unique_ptr<NetworkMessage> (*)()> plain[] = {
        {"GravityLeakSpawner", plainServerState<ObjectType::GravityLeakSpawner>},
        {"Machine", plainServerState<ObjectType::Machine>},
        {"Valve", plainServerState<ObjectType::Valve>}};
    for (const auto& [type, make] : plain) {
        cases.push_back({std::string("ServerStatePacket of a ") + type, make, blankOf<ServerStatePacket>,
                         describeHeader<ServerStatePacket>, true});
    }
    // Extends the same vector, so users of messageCases() walk a single list with the state
    // messages first.
    appendEventMessageCases(cases);
    return cases;
}

} // namespace

// The table is built on the first call and kept until the program ends, so the reference stays
// good between calls. C++ runs the initialiser of a local static once, even if several threads
// arrive together.
const std::vector<MessageCase>& messageCases()
{
    static const std::vector<MessageCase> cases = buildCases();
    return cases;
}

// Copies the bytes, so the result does not depend on the buffer staying alive.
std::vector<uint8_t> bytesOf(const NetworkBuffer& buffer)
{
    return std::vector<uint8_t>(buffer.getData(), buffer.getData() + buffer.size());
}

std::vector<uint8_t> writtenBytes(const NetworkMessage& message)
{
    // Local to each call, so nothing from an earlier message can precede the bytes. They are
    // copied out before the buffer is destroyed.
    NetworkBuffer buffer(0x7FFF);
    message.write(buffer);
    return bytesOf(buffer);
}
