/*
 * Checks the byte form of the state messages: the exact bytes written, the class and fields read
 * back, and the refusal of damaged input. A test usually writes a packet, strips the two-byte
 * buffer header to reach the payload, changes or cuts it, frames it again and hands it to
 * createMessage. Tests over all classes draw their samples from messageCases; classes that the
 * factory does not build are read directly instead. The flow mode query and the tuning constants
 * are process-wide, so each test that changes one has to put it back.
 */
#include "MessageCases.h"

#include "Foundation/Constants.h"

#include "Networking/EnemyPackets.h"
#include "Networking/MachinePartPackets.h"
#include "Networking/MessageFactory.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/ObjectStatePackets.h"
#include "Networking/ScriptedServerStatePackets.h"
#include "Networking/ServerDiamondPacket.h"
#include "Networking/ServerInhabitantPacket.h"
#include "Networking/ServerTukPacket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <random>
#include <typeinfo>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The message's bytes after the buffer header, which must hold their count.
Bytes payloadOf(const NetworkMessage& message)
{
    const Bytes bytes = writtenBytes(message);
    // The count is little-endian and leaves out its own two bytes: a trink's payload of 14 bytes
    // has the header 0x0E 0x00.
    EXPECT_EQ(bytes[0] | (bytes[1] << 8), int(bytes.size()) - 2);
    return Bytes(bytes.begin() + 2, bytes.end());
}

// A received buffer of the payload behind a header that holds its count.
Bytes framed(const Bytes& payload)
{
    Bytes bytes;
    bytes.reserve(2 + payload.size());
    // Low byte first. Two bytes hold counts up to 65535; a longer payload would get a header with
    // the upper bits cut off.
    bytes = {uint8_t(payload.size()), uint8_t(payload.size() >> 8)};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// Gives null when the factory refuses the payload. The bytes and the buffer end with this
// function, while the message returned lives on.
std::unique_ptr<NetworkMessage> rebuild(const Bytes& payload)
{
    const Bytes bytes = framed(payload);
    NetworkBuffer received(bytes.data(), bytes.size(), false);
    return createMessage(received);
}

// The shared starting point of the character tests. Its acceleration of 0.3 matches no table
// entry, and its speed limit of 42 fills its byte to 254 while flow mode is off.
ServerTukPacket standingTuk()
{
    ServerTukPacket tuk;
    tuk.runtimeId = 5;
    tuk.position = Vector2(1.0f, 2.0f);
    tuk.jumpCancel = 1.0f;
    tuk.accelerationX = 0.3f;
    tuk.maxSpeedX = 42.0f;
    tuk.frictionOn = true;
    return tuk;
}

TEST(StatePackets, WriteTheGoldenBytes)
{
    TrinkPacket trink;
    trink.runtimeId = 42;
    trink.position = Vector2(1.5f, -2.0f);

    ServerTukPacket standing = standingTuk();
    ServerTukPacket mounted = standingTuk();
    mounted.onMount = true;
    // Four different bytes make the byte order visible: the id goes out as 0x44 0x33 0x22 0x11,
    // and only when onMount is set, hence 24 bytes instead of 20.
    mounted.mountId = 0x11223344;

    ServerInhabitantPacket hopping;
    hopping.runtimeId = 0x0102;
    hopping.size = 0.9f;
    hopping.setHopping();

    ServerDiamondPacket diamond;

    // A level man's view state stays on its own machine: whatever it holds, its bytes are the header.
    LevelManPacket man;
    man.runtimeId = 0x0304;
    man.position = Vector2(12.0f, -3.5f);
    man.family = 2;
    man.limboCode = "13";
    man.hasRiders = true;
    man.eyeShape.fill(0.5f);

    ServerBouncerPacket bouncer;
    bouncer.runtimeId = 9;
    bouncer.scriptState = std::make_unique<NetworkBuffer>(uint16_t(0x7FFF));
    for (uint8_t b : {0xAA, 0xBB, 0xCC}) {
        // These three bytes come out behind their own count, 0x03 0x00, and the position follows
        // right after them.
        bouncer.scriptState->writeUInt8(b);
    }
    bouncer.position = Vector2(1.0f, 0.0f);

    struct Case
    {
        const char* name;
        // A reference keeps the packet's real class, so write is called on that class; the packets
        // must outlive the table.
        const NetworkMessage& message;
        Bytes expected;
    };
    const Case cases[] = {
        {"TrinkPacket 42 at (1.5, -2)",
         trink,
         {0x02, 0x0C, 0x2A, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0xC0}},
        {"ServerTukPacket off a mount: 20 bytes", standing, {0x01, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00,
                                                             0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40,
                                                             0x7F, 0x7F, 0xFE, 0x04, 0xFE, 0x01}},
        {"ServerTukPacket on a mount: 24 bytes", mounted, {0x01, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                           0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x7F, 0x7F,
                                                           0xFE, 0x04, 0xFE, 0x03, 0x44, 0x33, 0x22, 0x11}},
        {"ServerInhabitantPacket in mode 2: 8 bytes",
         hopping,
         {0x01, 0x04, 0x02, 0x01, 0x00, 0x00, 0x7F, 0x02}},
        {"a new ServerDiamondPacket: 7 bytes", diamond, {0x01, 0x05, 0x00, 0x00, 0x00, 0x00, 0x02}},
        {"LevelManPacket: the 6-byte header", man, {0x02, 0x08, 0x04, 0x03, 0x00, 0x00}},
        {"ServerBouncerPacket: the script block at offset 6",
         bouncer,
         {0x01, 0x01, 0x09, 0x00, 0x00, 0x00, 0x03, 0x00, 0xAA, 0xBB, 0xCC, 0x00,
          0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(payloadOf(c.message), c.expected);
    }
    EXPECT_EQ(trink.toString(), "StateUpdate Trink id: 42");
    EXPECT_EQ(ServerStatePacket(ObjectType::Machine).toString(), "ServerStateUpdate Machine id: 0");
}

TEST(StatePackets, TheAccelerationGoesAsAnIndexIntoTheTable)
{
    const std::array<float, 5> expectedTable = {-420.0f, -210.0f, 0.0f, 210.0f, 420.0f};
    EXPECT_EQ(ServerTukPacket::accelerationTable(), expectedTable);
    struct Case
    {
        float acceleration;
        uint8_t index;
        float readBack;
    };
    // A value a little off an entry takes that entry: 209 gives 210, -208 gives -210 and 416 gives
    // 420. A value near none goes to the end of the table on its side, so 0.3 reads back as 420
    // and -5 as -420, and 1000 does not run past the last index. Both zeros take the middle entry.
    const Case cases[] = {
        {0.3f, 4, 420.0f},     {-5.0f, 0, -420.0f},   {209.0f, 3, 210.0f}, {0.0f, 2, 0.0f},
        {-0.0f, 2, 0.0f},      {-208.0f, 1, -210.0f}, {416.0f, 4, 420.0f}, {1000.0f, 4, 420.0f},
        {-211.0f, 1, -210.0f}, {-420.0f, 0, -420.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.acceleration);
        ServerTukPacket tuk = standingTuk();
        tuk.accelerationX = c.acceleration;
        const Bytes payload = payloadOf(tuk);
        // Type, object type, a four-byte id and two floats fill offsets 0 to 13, and three
        // one-byte values come before the index at 17.
        EXPECT_EQ(payload[17], c.index);
        std::unique_ptr<NetworkMessage> rebuilt = rebuild(payload);
        ASSERT_NE(rebuilt, nullptr);
        EXPECT_EQ(static_cast<ServerTukPacket&>(*rebuilt).accelerationX, c.readBack);
    }
}

TEST(StatePackets, TheInhabitantTimerRangeIsTheLongestDecisionTime)
{
    EXPECT_FLOAT_EQ(ServerInhabitantPacket::timerRange(), 3.08f);
}

TEST(StatePackets, TheTablesAreBuiltOnceFromTheConstantsOfTheFirstPackets)
{
    // These two are constructed only so that the tables surely exist before the constants change
    // below.
    const ServerTukPacket first;
    const ServerInhabitantPacket firstInhabitant;
    const float maxSpeed = TUKPHYSICS_MAX_SPEED_X;
    const float cooldown = INHABITANT_COOLDOWN_TIME;
    TUKPHYSICS_MAX_SPEED_X = 84.0f;
    INHABITANT_COOLDOWN_TIME = 10.0f;
    const ServerTukPacket later;
    const ServerInhabitantPacket laterInhabitant;
    EXPECT_EQ(ServerTukPacket::accelerationTable()[4], 420.0f);
    EXPECT_FLOAT_EQ(ServerInhabitantPacket::timerRange(), 3.08f);
    // The constants are globals shared with the other tests, so they are restored before the test
    // ends.
    TUKPHYSICS_MAX_SPEED_X = maxSpeed;
    INHABITANT_COOLDOWN_TIME = cooldown;
}

bool flowModeOn()
{
    return true;
}

class FlowMode : public testing::Test
{
protected:
    // A query left in place would make later tests write the speed limit over the wider range, 107
    // instead of 254 for 42.
    void TearDown() override { ServerTukPacket::setFlowModeQuery(nullptr); }
};

TEST_F(FlowMode, WidensTheRangeOfTheSpeedLimit)
{
    ServerTukPacket tuk = standingTuk();
    tuk.maxSpeedX = 42.0f;
    const Bytes normal = payloadOf(tuk);
    EXPECT_EQ(normal[18], 254);
    ServerTukPacket::setFlowModeQuery(flowModeOn);
    const Bytes flow = payloadOf(tuk);
    // 42 / 100 * 254 is 106.68, which rounds to 107.
    EXPECT_EQ(flow[18], 107) << "42 of 100 in 254 steps";
    // Flow mode stays on for the read, because the byte does not say which range it was scaled to.
    // 107 / 254 * 100 gives about 42.13, within the one step allowed below.
    std::unique_ptr<NetworkMessage> rebuilt = rebuild(flow);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NEAR(static_cast<ServerTukPacket&>(*rebuilt).maxSpeedX, 42.0f, 100.0f / 254.0f);
}

// A character state's bytes for many values, as recorded before the writer and the reader were
// made faster: ranges crossed on both sides, NaN and the infinities, the acceleration table's
// entries and their neighbours, mounts, flow mode on and off, buffers too short for the whole
// message, and payloads with bytes no writer sends. Each figure is an FNV-1a digest of what was
// written (header and payload, the failed flag) or read back (every field's bits, the failed flag
// and the read position).
class CharacterStateRecord : public FlowMode
{
protected:
    void add(const void* data, size_t size)
    {
        for (size_t i = 0; i < size; ++i) {
            // Each byte is mixed in before the multiplication, which wraps at 64 bits, so the
            // result depends on the order of the bytes and therefore on the order of the add
            // calls.
            digest = (digest ^ static_cast<const uint8_t*>(data)[i]) * 0x100000001B3ull;
        }
    }
    // Hashes the value's bytes as they lie in memory, so it suits types without padding, and the
    // digest depends on the machine's byte order and type sizes.
    template <typename T> void add(const T& value) { add(&value, sizeof value); }

    uint64_t digest = 0xCBF29CE484222325ull;
};

// A float over about ±2 × scale from the next number, or now and then a value of its own kind.
float pick(std::mt19937& random, float scale)
{
    const uint32_t r = random();
    switch (r % 16) {
    case 0:
        return std::numeric_limits<float>::quiet_NaN();
    case 1:
        return std::numeric_limits<float>::infinity();
    case 2:
        return -std::numeric_limits<float>::infinity();
    case 3:
        // Bit 4 is not part of the remainder by 16, so it can choose the sign freely: 19 gives
        // scale and 3 gives -scale.
        return (r & 16) != 0 ? scale : -scale;
    case 4:
        return 0.0f;
    default:
        // The signed number over 2^31 lies from -1 to just below 1, so half the results or so fall
        // outside the scale and exercise the clamping.
        return static_cast<float>(static_cast<int32_t>(random())) / 2147483648.0f * 2.0f * scale;
    }
}

TEST_F(CharacterStateRecord, WrittenAndReadBackAsRecorded)
{
    // The standard fixes the output of mt19937 for a given seed, which a recorded digest needs;
    // the standard distributions carry no such promise and are not used.
    std::mt19937 random(20261228);
    const std::array<float, 5>& table = ServerTukPacket::accelerationTable();
    uint64_t byteCount = 0;
    for (int i = 0; i < 20000; ++i) {
        ServerTukPacket::setFlowModeQuery(i % 3 == 0 ? flowModeOn : nullptr);
        ServerTukPacket tuk;
        tuk.runtimeId = random();
        // Drawn in separate statements to fix which number goes to x and which to y. Copying the
        // bits lets every pattern occur, NaN included.
        const uint32_t x = random();
        const uint32_t y = random();
        std::memcpy(&tuk.position.x, &x, 4);
        std::memcpy(&tuk.position.y, &y, 4);
        tuk.velocity.x = pick(random, TUKPHYSICS_FLOW_MAX_SPEED_X);
        tuk.velocity.y = pick(random, TUKPHYSICS_FLOW_TERMINAL_VELOCITY);
        tuk.jumpCancel = pick(random, 1.0f);
        const uint32_t a = random();
        // Two times in three this is a table entry times a factor from 0.98 to 1.02, on either
        // side of where a value still counts as that entry. For a = 4 it is 420 * 0.984, about
        // 413.3.
        tuk.accelerationX = a % 3 == 0 ? pick(random, 500.0f) : table[a % 5] * (1.0f + float(int(a % 41) - 20) / 1000.0f);
        tuk.maxSpeedX = pick(random, TUKPHYSICS_FLOW_MAX_SPEED_X);
        const uint32_t flags = random();
        tuk.frictionOn = (flags & 1) != 0;
        tuk.onMount = (flags & 6) == 6;
        tuk.mountId = random();
        // Mostly room for the whole message, sometimes room that ends inside it.
        const auto capacity = uint16_t((flags >> 8) % 8 == 0 ? (flags >> 12) % 26 : 64);
        NetworkBuffer buffer(capacity);
        tuk.write(buffer);
        add(buffer.getData(), buffer.size());
        add(buffer.hasFailed());
        byteCount += buffer.size();

        // Read back the bytes written, or now and then a payload with one byte changed.
        Bytes bytes(buffer.getData(), buffer.getData() + buffer.size());
        // More than two bytes are required so that the remainder below never divides by zero. The
        // changed byte starts at 2, which leaves the header intact, and exactly one of its bits is
        // flipped.
        if (bytes.size() > 2 && (flags >> 16) % 4 == 0) {
            bytes[2 + (flags >> 20) % (bytes.size() - 2)] ^= uint8_t(1u << ((flags >> 28) % 8));
        }
        NetworkBuffer received(bytes.data(), bytes.size(), false);
        // The fields are added even when the read fails, so what a failed read leaves in the
        // packet is part of the record too.
        ServerTukPacket back;
        back.read(received);
        add(received.hasFailed());
        add(received.getPosition());
        add(back.getType());
        add(back.objectType);
        add(back.runtimeId);
        add(back.position);
        add(back.velocity);
        add(back.accelerationX);
        add(back.frictionOn);
        add(back.maxSpeedX);
        add(back.onMount);
        add(back.mountId);
        add(back.jumpCancel);
    }
    // The byte count helps to tell a change in message length from a change in values when the
    // digest differs.
    EXPECT_EQ(byteCount, 429749u);
    EXPECT_EQ(digest, 2832656794634352044ull);
}

// Every class written and read back: the same fields, the read position at the end, and the same
// bytes when written again.
TEST(StatePackets, EveryClassSurvivesTheTripThroughBytes)
{
    for (const MessageCase& c : messageCases()) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<NetworkMessage> original = c.make();
        const Bytes bytes = writtenBytes(*original);
        NetworkBuffer received(bytes.data(), bytes.size(), false);
        std::unique_ptr<NetworkMessage> rebuilt;
        if (c.builtFromBytes) {
            rebuilt = createMessage(received);
            ASSERT_NE(rebuilt, nullptr);
            // typeid of the dereferenced pointers compares the real classes, so a base class with
            // the same bytes would not pass.
            EXPECT_EQ(typeid(*rebuilt), typeid(*original));
        } else {
            // The factory does not build this class, so a blank object reads the bytes itself and
            // the failed flag takes the place of a null result.
            rebuilt = c.blank();
            rebuilt->read(received);
            EXPECT_FALSE(received.hasFailed());
        }
        EXPECT_EQ(c.describe(*rebuilt), c.describe(*original));
        EXPECT_EQ(received.getPosition(), bytes.size());
        EXPECT_EQ(rebuilt->getType(), original->getType());
        EXPECT_FALSE(rebuilt->isMadeLocally());
        EXPECT_EQ(rebuilt->isForLocalClient(), original->isForLocalClient());
        // Writing again also catches a field that describe leaves out but the bytes contain.
        EXPECT_EQ(writtenBytes(*rebuilt), bytes);
    }
}

// Reads the bytes with the case's reader; true when a message came out.
bool readsAMessage(const MessageCase& c, const uint8_t* bytes, size_t count)
{
    NetworkBuffer received(bytes, count, false);
    if (c.builtFromBytes) {
        return createMessage(received) != nullptr;
    }
    c.blank()->read(received);
    return !received.hasFailed();
}

TEST(StatePackets, EveryTruncatedPrefixGivesNoMessage)
{
    for (const MessageCase& c : messageCases()) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = writtenBytes(*c.make());
        // Runs from no payload byte to all but the last, 0 to 13 for a payload of 14. Adding 2 on
        // the left avoids an unsigned subtraction that could wrap.
        for (size_t kept = 0; kept + 2 < bytes.size(); ++kept) {
            SCOPED_TRACE(testing::Message() << kept << " payload bytes kept");
            // A sender's header over fewer bytes received.
            EXPECT_FALSE(readsAMessage(c, bytes.data(), kept + 2));
            // A header that holds the shorter count.
            const Bytes cut = framed(Bytes(bytes.begin() + 2, bytes.begin() + 2 + long(kept)));
            EXPECT_FALSE(readsAMessage(c, cut.data(), cut.size()));
        }
    }
}

TEST(StatePackets, TheFactoryBuildsTheClassOfTheTypeAndObjectType)
{
    struct Case
    {
        uint8_t type;
        uint8_t objectType;
        const std::type_info* expected;
    };
    // The first number picks the family, 1 for the server's states and 2 for the others, and the
    // second the class within it. The two families do not cover the same object types: 3 has a
    // class only under 1, and 6 only under 2. Under 1, the types 11, 14 and 15 share the plain
    // ServerStatePacket.
    const Case cases[] = {
        {1, 0, &typeid(ServerTukPacket)},
        {1, 1, &typeid(ServerBouncerPacket)},
        {1, 2, &typeid(ServerWalkerPacket)},
        {1, 3, &typeid(ServerCrowPacket)},
        {1, 4, &typeid(ServerInhabitantPacket)},
        {1, 5, &typeid(ServerDiamondPacket)},
        {1, 6, nullptr},
        {1, 7, nullptr},
        {1, 8, &typeid(ServerLevelManPacket)},
        {1, 9, nullptr},
        {1, 10, nullptr},
        {1, 11, &typeid(ServerStatePacket)},
        {1, 12, nullptr},
        {1, 13, &typeid(ServerSecretManPacket)},
        {1, 14, &typeid(ServerStatePacket)},
        {1, 15, &typeid(ServerStatePacket)},
        {1, 16, nullptr},
        {1, 255, nullptr},
        {2, 0, &typeid(TukPacket)},
        {2, 1, &typeid(BouncerPacket)},
        {2, 2, &typeid(WalkerPacket)},
        {2, 3, nullptr},
        {2, 4, &typeid(InhabitantPacket)},
        {2, 5, &typeid(DiamondPacket)},
        {2, 6, &typeid(DiamondRainPacket)},
        {2, 7, &typeid(DiamondCorePacket)},
        {2, 8, &typeid(LevelManPacket)},
        {2, 9, &typeid(TotemPacket)},
        {2, 10, &typeid(GravityLeakPacket)},
        {2, 11, &typeid(GravityLeakSpawnerPacket)},
        {2, 12, &typeid(TrinkPacket)},
        {2, 13, &typeid(SecretManPacket)},
        {2, 14, nullptr},
        {2, 15, nullptr},
        {2, 16, nullptr},
        // Types without a class built from bytes, whatever follows.
        {0, 0, nullptr},
        {4, 0, nullptr},
        {7, 0, nullptr},
        {9, 0, nullptr},
        {11, 0, nullptr},
        {15, 0, nullptr},
        {21, 0, nullptr},
        {24, 0, nullptr},
        {41, 0, nullptr},
        {26, 0, nullptr},
        {32, 0, nullptr},
        {49, 0, nullptr},
        {0x80, 0, nullptr},
        {0xFF, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.type) << " then " << int(c.objectType));
        // Zeros after the header read as a valid state of every class.
        Bytes payload(128, 0);
        payload[0] = c.type;
        payload[1] = c.objectType;
        // The low byte of the id at offsets 2 to 5, so the id reads back as 42.
        payload[2] = 0x2A;
        const Bytes bytes = framed(payload);
        NetworkBuffer received(bytes.data(), bytes.size(), false);
        std::unique_ptr<NetworkMessage> message = createMessage(received);
        if (c.expected == nullptr) {
            EXPECT_EQ(message, nullptr);
            continue;
        }
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(typeid(*message), *c.expected);
        EXPECT_FALSE(message->isMadeLocally());
        if (*c.expected == typeid(ServerStatePacket)) {
            // Two bytes of buffer header and six of message header; the zeros behind them stay
            // unread.
            EXPECT_EQ(received.getPosition(), 8u) << "the header alone";
            EXPECT_EQ(int(static_cast<ServerStatePacket&>(*message).objectType), c.objectType);
            EXPECT_EQ(static_cast<ServerStatePacket&>(*message).runtimeId, 42u);
        }
    }
    NetworkBuffer nothing(nullptr, 0, false);
    EXPECT_EQ(createMessage(nothing), nullptr);
}

TEST(StatePackets, TheFactoryReadsMessageAfterMessage)
{
    // One buffer takes all the messages, back to back. A class that read a byte too few or too
    // many would spoil the message after it.
    NetworkBuffer sent(0x7FFF);
    for (const MessageCase& c : messageCases()) {
        if (c.builtFromBytes) {
            c.make()->write(sent);
        }
    }
    ASSERT_FALSE(sent.hasFailed());
    NetworkBuffer received(sent.getData(), sent.size(), false);
    // The same cases with the same filter as in the writing loop, because the messages must be
    // expected in the order they were written.
    for (const MessageCase& c : messageCases()) {
        if (c.builtFromBytes) {
            SCOPED_TRACE(c.name);
            std::unique_ptr<NetworkMessage> message = createMessage(received);
            ASSERT_NE(message, nullptr);
            EXPECT_EQ(c.describe(*message), c.describe(*c.make()));
        }
    }
    EXPECT_EQ(received.getPosition(), sent.size());
    // At the end of the bytes the factory gives null, which lets a receiver loop until nothing is
    // left.
    EXPECT_EQ(createMessage(received), nullptr);
}

// One byte of a valid message changed to a value no writer makes.
TEST(StatePackets, ValuesNoWriterMakesGiveNoMessage)
{
    SecretManPacket secretMan;
    secretMan.levelName = "w1";
    InhabitantPacket inhabitant;
    TrinkPacket trink;
    ServerTukPacket tuk = standingTuk();
    ServerInhabitantPacket idle;
    ServerBouncerPacket bouncer;
    struct Case
    {
        const char* name;
        const NetworkMessage& message;
        // Counted from the start of the payload, without the two header bytes.
        size_t offset;
        std::vector<uint8_t> replacement;
    };
    // The multi-byte values are little-endian, so 0x00 0x01 0x00 0x00 is 256. The index of 5 is
    // one past the table's five entries, 0x05 in the flags sets a third bit beside the first, and
    // 255 lies above the 254 steps of a quantised byte.
    const Case cases[] = {
        {"a narrow string count of 256", secretMan, 19, {0x00, 0x01, 0x00, 0x00}},
        {"a narrow string count of 2^31", secretMan, 19, {0x00, 0x00, 0x00, 0x80}},
        {"a narrow string count past the end", secretMan, 19, {0x30, 0x00, 0x00, 0x00}},
        {"a NaN position", trink, 6, {0x00, 0x00, 0xC0, 0x7F}},
        {"an infinite roll angle", inhabitant, 6, {0x00, 0x00, 0x80, 0x7F}},
        {"a bool of 2", inhabitant, 22, {0x02}},
        {"an acceleration index of 5", tuk, 17, {0x05}},
        {"flag bits beyond the two", tuk, 19, {0x05}},
        {"a quantised byte of 255", tuk, 14, {0xFF}},
        {"an inhabitant size byte of 255", idle, 6, {0xFF}},
        {"a script block longer than the message", bouncer, 6, {0xFF, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes payload = payloadOf(c.message);
        // The untouched payload must be accepted first, so that the refusal below can only come
        // from the replacement.
        ASSERT_NE(rebuild(payload), nullptr);
        // Keeps the copy below from writing past the end of the payload.
        ASSERT_LE(c.offset + c.replacement.size(), payload.size());
        std::copy(c.replacement.begin(), c.replacement.end(), payload.begin() + long(c.offset));
        EXPECT_EQ(rebuild(payload), nullptr);
    }
}

TEST(StatePackets, AStringCountOf256InAMachinePartFailsItsRead)
{
    MachinePacket machine;
    machine.modelName = "m";
    Bytes bytes = writtenBytes(machine);
    // Two bytes of buffer header and then offset 6, where the count of the name begins. Its low
    // byte 1 becomes 0 and the next becomes 1, which makes 256.
    bytes[2 + 6] = 0x00;
    bytes[2 + 7] = 0x01;
    NetworkBuffer received(bytes.data(), bytes.size(), false);
    MachinePacket rebuilt;
    rebuilt.read(received);
    EXPECT_TRUE(received.hasFailed());
}

} // namespace
