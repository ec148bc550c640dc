/*
 * Checks the Photon client from both sides: the calls and events it passes down to the SDK, and
 * the messages and notices it passes up when the SDK calls back. A fixture builds the client over
 * a recording SDK client whose state, room and round trip are plain fields, so a test sets them,
 * calls the client and compares the record. Batches share one layout throughout: a double time
 * stamp under key 0 and message buffers under the keys from 1. Sending needs a manager that
 * reports a full room. The last test instead lets two clients talk through the local cloud in real
 * time.
 */
#include "Networking/PhotonClient.h"

#include "Networking/LevelFlowMessages.h"
#include "Networking/NetworkManager.h"
#include "Networking/NetworkMessage.h"
#include "Networking/PhotonPayload.h"

#include "MessageCases.h"
#include "RecordingNetClient.h"

#include "Foundation/Constants.h"

#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

using ExitGames::Common::Hashtable;
using ExitGames::Common::Object;
namespace LoadBalancing = ExitGames::LoadBalancing;

// One frame at 60 a second, about 16.7 ms of game time, whatever real time passes between two
// updates.
constexpr float kFrame = 1.0f / 60.0f;

// One raised event.
struct Raised
{
    bool reliable;
    // A copy, so the batch can still be examined after opRaiseEvent has returned.
    Hashtable content;
    uint8_t code;
    uint8_t channel;
};

// An SDK client that records what the Photon client asks of it and is in whatever state the test sets.
class RecordingSdkClient final : public LoadBalancing::Client
{
public:
    explicit RecordingSdkClient(LoadBalancing::Listener& listener) : Client(listener, L"", L"", L"", 0) {}

    bool connect(const std::string& address, uint8_t, const std::string&) override
    {
        calls.push_back("connect " + address);
        return true;
    }
    bool opCreateRoom(const std::wstring& name, bool visible, bool open, uint8_t maxPlayers,
                      const LoadBalancing::Properties& properties,
                      const std::vector<std::string>& listed) override
    {
        // The name is narrowed character by character, which keeps ASCII names intact but not
        // others. The invite property and a first listed name must be present, since both are
        // looked up with at().
        calls.push_back("create " + std::string(name.begin(), name.end()) + (visible ? " visible" : "") +
                        (open ? " open" : "") + " max " + std::to_string(maxPlayers) + " invite " +
                        properties.at("invite") + " listing " + listed.at(0));
        return true;
    }
    bool opJoinRoom(const std::wstring& name) override
    {
        calls.push_back("join " + std::string(name.begin(), name.end()));
        return true;
    }
    bool opJoinRandomRoom(const LoadBalancing::Properties& filter, uint8_t maxPlayers) override
    {
        // The filter's size goes into the line so that an extra condition would show: the expected
        // text has "of 1", the invite property and nothing else.
        calls.push_back("random invite " + filter.at("invite") + " of " + std::to_string(filter.size()) +
                        " max " + std::to_string(maxPlayers));
        return true;
    }
    bool opRaiseEvent(bool reliable, const Hashtable& content, uint8_t code, uint8_t channel) override
    {
        raised.push_back({reliable, content, code, channel});
        return true;
    }
    void setRoomOpen(bool open) override { calls.push_back(open ? "open" : "close"); }
    int32_t getState() const override { return state; }
    // Null in every state but joined, whatever the room field holds. A test that moves the state
    // to the lobby therefore sees no players, although two are still listed in room.
    const LoadBalancing::Room* getCurrentlyJoinedRoom() const override
    {
        return state == LoadBalancing::kStateJoined ? &room : nullptr;
    }
    int32_t getRoundTripTime() const override { return roundTrip; }
    uint16_t getPeerId() const override { return 7; }

    // Starts as joined, so a fresh fixture is in its room. Tests assign it directly and the next
    // getState call returns the new value.
    int32_t state = LoadBalancing::kStateJoined;
    LoadBalancing::Room room;
    // In milliseconds: the round trip test adds it to the other player's 60 to get 0.1 s.
    int32_t roundTrip = 40;
    std::vector<std::string> calls;
    std::vector<Raised> raised;
};

// A manager that stays idle and one whose room is full, as gates of the client's sending.
struct Gates
{
    // Brings the full manager to its state by the ordinary route: the scripted client answers 0 to
    // connecting and joining and reports two players, then update runs until the state is
    // kRoomFull. The loop gives up after 8 updates, so a manager that does not fill cannot hang
    // the tests; those that expect something to be sent would fail instead.
    Gates()
    {
        auto made = std::make_unique<RecordingNetClient>();
        made->answers = {{"connect", 0}, {"joinRoom", 0}};
        made->playerCount = 2;
        full = std::make_unique<NetworkManager>(std::move(made));
        full->joinRoomByName("r");
        for (int i = 0; i < 8 && full->getState() != NetworkManager::kRoomFull; ++i) {
            full->update(false, kFrame);
        }
    }
    NetworkManager idle{std::make_unique<RecordingNetClient>()};
    std::unique_ptr<NetworkManager> full;
};

// A Photon client over a recording SDK client, its sending gated by a full room.
struct PhotonFixture
{
    // The factory runs while client is being constructed and writes sdk, which the body below
    // already uses. sdk must therefore stay declared before client: declared after it, its own
    // nullptr initialiser would run later and wipe the pointer.
    PhotonFixture()
        : client([this](LoadBalancing::Listener& listener) {
              auto made = std::make_unique<RecordingSdkClient>(listener);
              sdk = made.get();
              return made;
          })
    {
        client.setManager(gates.full.get());
        sdk->room.name = L"Room \"7\"";
        sdk->room.players = {{"a", 1}, {"b", 2}};
    }
    // Declared before client and so destroyed after it, which keeps the manager alive for as long
    // as the client points to it.
    Gates gates;
    // Not owned: the factory hands the object over to client, and the pointer is good only while
    // client lives.
    RecordingSdkClient* sdk = nullptr;
    PhotonClient client;
};

// count finished-loading messages; the caller owns them.
std::vector<std::unique_ptr<NetworkMessage>> makeMessages(size_t count)
{
    std::vector<std::unique_ptr<NetworkMessage>> messages;
    for (size_t i = 0; i < count; ++i) {
        messages.push_back(std::make_unique<LoadingCompleteMessage>());
    }
    return messages;
}

// Plain pointers in the same order, as the sending calls take them. Ownership stays with messages,
// which must outlive the result; the batch test relies on this when it reads messages[0] after the
// send.
std::vector<NetworkMessage*> pointers(const std::vector<std::unique_ptr<NetworkMessage>>& messages)
{
    std::vector<NetworkMessage*> out;
    for (const auto& message : messages) {
        out.push_back(message.get());
    }
    return out;
}

// The number of messages a batch holds, checking its keys run from 1 without a gap.
size_t messagesIn(const Hashtable& batch)
{
    EXPECT_TRUE(getDoubleValue(batch, 0).has_value());
    size_t count = 0;
    // The bound matters for a full batch: with count at 255 the next key, 256, would wrap to 0 in
    // a uint8_t, find the time stamp there and let the loop run on.
    while (count < PhotonClient::kMessagesPerEvent && batch.contains(static_cast<uint8_t>(count + 1))) {
        ++count;
    }
    // The one extra entry is the time stamp. A key beyond a gap shows up here: keys 0, 1, 2 and 4
    // give a count of 2 but a size of 4 instead of 3.
    EXPECT_EQ(batch.getSize(), count + 1);
    return count;
}

// messages go in with one send call; events lists how many each raised event must then carry, in
// order.
struct BatchCase
{
    size_t messages;
    std::vector<size_t> events;
};

TEST(PhotonClient, BatchesUpTo255MessagesAnEvent)
{
    // A one-byte key leaves 255 values once 0 is taken by the time stamp. The cases sit on both
    // sides of that limit: 255 fit one event, 256 spill a single message into a second, and 511 =
    // 255 + 255 + 1 needs three.
    const BatchCase kCases[] = {
        {1, {1}}, {255, {255}}, {256, {255, 1}}, {300, {255, 45}}, {511, {255, 255, 1}},
    };
    for (const BatchCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.messages << " messages");
        PhotonFixture photon;
        const auto messages = makeMessages(c.messages);
        photon.client.send(pointers(messages), PhotonClient::kReliableEvent);
        std::vector<size_t> events;
        for (const Raised& raised : photon.sdk->raised) {
            events.push_back(messagesIn(raised.content));
        }
        EXPECT_EQ(events, c.events);
        // Each entry is the message's buffer as written, header and all.
        const Object* first = photon.sdk->raised.at(0).content.getValue(1);
        ASSERT_NE(first, nullptr);
        const std::span<const uint8_t> bytes = first->getBytes();
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), writtenBytes(*messages[0]));
    }
}

// type is what the caller passes to send; reliable is the flag the SDK call must then carry.
struct SendTypeCase
{
    int32_t type;
    bool reliable;
};

// Two messages go out under each type and must travel as one event. The number turns up unchanged
// as both code and channel, while the reliable flag is derived from it: 0 and 4 give true, 1 gives
// false.
TEST(PhotonClient, TheSendTypeIsTheEventCodeAndChannelAndOnlyTypeOneIsUnreliable)
{
    constexpr SendTypeCase kCases[] = {{0, true}, {1, false}, {4, true}};
    for (const SendTypeCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        PhotonFixture photon;
        const auto messages = makeMessages(2);
        photon.client.send(pointers(messages), c.type);
        ASSERT_EQ(photon.sdk->raised.size(), 1u);
        EXPECT_EQ(photon.sdk->raised[0].code, c.type);
        EXPECT_EQ(photon.sdk->raised[0].channel, c.type);
        EXPECT_EQ(photon.sdk->raised[0].reliable, c.reliable);
    }
    // Nothing goes out while the room is not full, nor for an empty list.
    PhotonFixture photon;
    // The room is still full here, so it is the empty list alone that keeps the client quiet: not
    // even an event with just a time stamp goes out.
    photon.client.send({}, 0);
    // From here the idle manager is the gate, and both send and sendMessages must raise nothing
    // although they get three real messages.
    photon.client.setManager(&photon.gates.idle);
    const auto messages = makeMessages(3);
    photon.client.send(pointers(messages), 0);
    photon.client.sendMessages(pointers(messages));
    EXPECT_TRUE(photon.sdk->raised.empty());
}

// A batch under time stamp stamp of count messages, as a sender makes it.
Hashtable batchOf(double stamp, size_t count)
{
    Hashtable batch;
    putDoubleValue(batch, 0, stamp);
    const auto messages = makeMessages(count);
    for (size_t i = 0; i < count; ++i) {
        const std::vector<uint8_t> bytes = writtenBytes(*messages[i]);
        // Keys start at 1 to leave 0 to the time stamp. count must not pass 255, or the key would
        // wrap round to 0 and hit the stamp.
        batch.put(static_cast<uint8_t>(i + 1), bytes.data(), bytes.size());
    }
    return batch;
}

// Fixed half a second after the 1000.0 that the unpacking test stamps on its batches, so the
// expected ages do not depend on real time.
double stampClock()
{
    return 1000.5;
}

// change spoils a good batch of five messages in place; messages is how many must still come out
// of it.
struct UnpackCase
{
    const char* what;
    std::function<void(Hashtable&)> change;
    size_t messages;
};

TEST(PhotonClient, UnpacksABatchUpToItsFirstMissingKeyUnderItsTimeStamp)
{
    const std::vector<uint8_t> garbage = {9, 0, 1};
    // Two kinds of damage are told apart. A missing key ends the batch, so a hole at 3 gives 2
    // messages although key 4 exists. An entry that is there but unusable is skipped and the rest
    // still count, so a bad key 2 gives 4 of 5. An int under key 0 is no time stamp, and the whole
    // batch is then refused.
    const UnpackCase kCases[] = {
        {"whole", [](Hashtable&) {}, 5},
        {"key 3 missing",
         [](Hashtable& batch) {
             batch = batchOf(1000.0, 2);
             batch.put(4, int32_t(0));
         },
         2},
        {"an entry that is no byte array", [](Hashtable& batch) { batch.put(2, int32_t(5)); }, 4},
        {"an entry that is no message",
         [&](Hashtable& batch) { batch.put(2, garbage.data(), garbage.size()); }, 4},
        {"no time stamp", [](Hashtable& batch) { batch.put(0, int32_t(1000)); }, 0},
    };
    // The clock source is static and outlives the test, so it is set back to null after the loop.
    // The checks in between are all EXPECT, which do not return early and skip that.
    NetworkMessage::setClockSource(&stampClock);
    for (const UnpackCase& c : kCases) {
        SCOPED_TRACE(c.what);
        PhotonFixture photon;
        Hashtable batch = batchOf(1000.0, 5);
        c.change(batch);
        photon.client.customEventAction(2, PhotonClient::kReliableEvent, batch.encode());
        const std::vector<NetworkMessage*> taken = photon.client.takeReceivedMessages();
        EXPECT_EQ(taken.size(), c.messages);
        // takeReceivedMessages hands over ownership, so whoever calls it has to delete each
        // message. The age is the clock less the batch's stamp: 1000.5 - 1000.0 = 0.5.
        for (NetworkMessage* message : taken) {
            EXPECT_NEAR(message->getAge(), 0.5f, 1e-3f);
            delete message;
        }
    }
    NetworkMessage::setClockSource(nullptr);
    // Bytes that are no hashtable give nothing.
    PhotonFixture photon;
    photon.client.customEventAction(2, PhotonClient::kReliableEvent, garbage);
    EXPECT_TRUE(photon.client.takeReceivedMessages().empty());
}

// The unreliable batch is delivered first, so plain arrival order would put it in front. The three
// other codes carry four messages each under stamp 7.0: if one were accepted, the count would pass
// 3 and the last remote time would read 7.0 instead of 6.0.
TEST(PhotonClient, TakesReliableMessagesBeforeUnreliableOnesAndIgnoresOtherCodes)
{
    PhotonFixture photon;
    Hashtable unreliable = batchOf(5.0, 2);
    photon.client.customEventAction(2, PhotonClient::kUnreliableEvent, unreliable.encode());
    photon.client.customEventAction(2, PhotonClient::kReliableEvent, batchOf(6.0, 1).encode());
    for (uint8_t ignored : {uint8_t(3), uint8_t(5), uint8_t(200)}) {
        photon.client.customEventAction(2, ignored, batchOf(7.0, 4).encode());
    }
    NetworkMessage::setClockSource([] { return 6.25; });
    const std::vector<NetworkMessage*> taken = photon.client.takeReceivedMessages();
    ASSERT_EQ(taken.size(), 3u);
    // The reliable one, stamped 6.0, comes first; the unreliable ones are older.
    EXPECT_NEAR(taken[0]->getAge(), 0.25f, 1e-3f);
    // Stamped 5.0 and read at 6.25, which makes 1.25 s.
    EXPECT_GT(taken[1]->getAge(), 0.25f);
    NetworkMessage::setClockSource(nullptr);
    for (NetworkMessage* message : taken) {
        delete message;
    }
    EXPECT_EQ(photon.client.getLastReceivedRemoteTime(), 6.0);
}

// Both pings are in milliseconds: 40 from the recorder and 60 from the report make a round trip of
// 0.1 s. The sender's clock is put 10 s ahead, and half the round trip is added for the way here,
// so the server time difference is 10 + 0.05 = 10.05 s.
TEST(PhotonClient, TheRoundTripAddsBothPlayersTimesToTheCloud)
{
    PhotonFixture photon;
    Hashtable report;
    putIntValue(report, 0, 60);
    photon.client.customEventAction(2, PhotonClient::kPingEvent, report.encode());
    EXPECT_EQ(photon.client.getRemotePing(), 60);
    // A report without a ping, or with none a cloud gives, changes nothing.
    for (const Hashtable& bad : {Hashtable(), batchOf(1.0, 1)}) {
        // The first table has no key 0 at all; the second has a double there, where the ping must
        // be an int.
        photon.client.customEventAction(2, PhotonClient::kPingEvent, bad.encode());
    }
    Hashtable negative;
    putIntValue(negative, 0, -5);
    photon.client.customEventAction(2, PhotonClient::kPingEvent, negative.encode());
    EXPECT_EQ(photon.client.getRemotePing(), 60);

    // Read before the batch is handed over; the tolerances of 0.01 below absorb the little time
    // that passes in between.
    const double stamp = photon.client.getLocalTime() + 10.0;
    photon.client.customEventAction(2, PhotonClient::kUnreliableEvent, batchOf(stamp, 1).encode());
    EXPECT_FLOAT_EQ(photon.client.getRoundTripTime(), 0.1f);
    EXPECT_NEAR(photon.client.getServerTimeDifference(), 10.05f, 0.01f);
    EXPECT_NEAR(photon.client.getSynchronizedTime() - photon.client.getLocalTime(), 10.05, 0.01);
    for (NetworkMessage* message : photon.client.takeReceivedMessages()) {
        delete message;
    }
}

TEST(PhotonClient, ADropRateOfOneDropsWholeUnreliableBatches)
{
    // The rate is a global, so it must be put back for the tests that follow. The checks are all
    // EXPECT, so the last line is reached even when one fails.
    const float saved = NETWORK_FAKE_UNRELIABLE_PACKET_DROP_RATE;
    NETWORK_FAKE_UNRELIABLE_PACKET_DROP_RATE = 1.0f;
    PhotonFixture photon;
    photon.client.customEventAction(2, PhotonClient::kUnreliableEvent, batchOf(3.0, 4).encode());
    EXPECT_TRUE(photon.client.takeReceivedMessages().empty());
    // The round trip is worked out when a batch is taken in. Still 0 here, although the recorder
    // reports 40 ms, it shows that a dropped batch does not touch the timing either.
    EXPECT_EQ(photon.client.getRoundTripTime(), 0.0f);
    // The rate spares reliable events: the same four messages all arrive when sent under the
    // reliable code.
    photon.client.customEventAction(2, PhotonClient::kReliableEvent, batchOf(3.0, 4).encode());
    const std::vector<NetworkMessage*> taken = photon.client.takeReceivedMessages();
    EXPECT_EQ(taken.size(), 4u);
    for (NetworkMessage* message : taken) {
        delete message;
    }
    NETWORK_FAKE_UNRELIABLE_PACKET_DROP_RATE = saved;
}

// Serves two separate sets of numbers: client states in the first table and status codes in the
// second.
struct StatusCase
{
    int32_t state;
    const char* text;
};

// State names end at 19, and the numbers outside the range, 20, 42 and -1, share one fallback
// text. State 11 also shows the name of the joined room, taken from the fixture. A status code
// without a text of its own, such as 1028, is printed as its number, sign included.
TEST(PhotonClient, NamesItsStatesAndStatusCodes)
{
    constexpr StatusCase kStates[] = {
        {0, "Uninitialized"},
        {5, "JoinedLobby"},
        {11, "Joined Room \"7\""},
        {17, "AuthenticatedComingFromGameserver"},
        {19, "Disconnected"},
        {20, "Wat?"},
        {42, "Wat?"},
        {-1, "Wat?"},
    };
    for (const StatusCase& c : kStates) {
        SCOPED_TRACE(testing::Message() << "state " << c.state);
        PhotonFixture photon;
        photon.sdk->state = c.state;
        EXPECT_EQ(photon.client.getStatusText(), c.text);
    }
    constexpr StatusCase kCodes[] = {
        {1024, "the PhotonPeer is connected."},
        {1029, "PhotonPeer outgoing queue is filling up. send more often."},
        {1049, "The encryption-setup failed for some reason. Check debug logs."},
        {1028, "Error: 1028"},
        {32760, "Error: 32760"},
        {-3, "Error: -3"},
    };
    for (const StatusCase& c : kCodes) {
        EXPECT_EQ(PhotonClient::describeStatusCode(c.state), c.text) << c.state;
    }
}

struct RoomStateCase
{
    int32_t state;
    bool inLobby;
    bool inRoom;
    int32_t players;
};

// A private room differs from a public one only in its invite property, y instead of n; it is
// still made visible and open. The random join filters on invite n, which keeps it out of private
// rooms, and the property has to be listed with the room for that filter to work.
TEST(PhotonClient, MakesAndJoinsRoomsWithTheInviteProperty)
{
    PhotonFixture photon;
    photon.client.createRoom();
    photon.client.createPrivateRoom();
    photon.client.createNamedRoom("w0 party");
    photon.client.joinRoom("w0 party");
    photon.client.joinRandomRoom();
    photon.client.lockRoom();
    EXPECT_EQ(photon.sdk->calls, (std::vector<std::string>{
                                     "create Room \"7\" visible open max 2 invite n listing invite",
                                     "create Room \"7\" visible open max 2 invite y listing invite",
                                     "create w0 party visible open max 2 invite n listing invite",
                                     "join w0 party",
                                     "random invite n of 1 max 2",
                                     "close",
                                 }));
    EXPECT_EQ(photon.client.getRoomName(), "Room \"7\"");

    // The lobby, state 5, counts as being in a room yet has no players, because the recorder gives
    // a room only when joined. State 10, one short of joined, counts as neither. isInRoom alone
    // therefore does not prove that there is a joined room to read from.
    constexpr RoomStateCase kStates[] = {{1, false, false, 0},
                                         {5, true, true, 0},
                                         {10, false, false, 0},
                                         {11, false, true, 2},
                                         {19, false, false, 0}};
    for (const RoomStateCase& c : kStates) {
        SCOPED_TRACE(testing::Message() << "state " << c.state);
        photon.sdk->state = c.state;
        EXPECT_EQ(photon.client.isInLobby(), c.inLobby);
        EXPECT_EQ(photon.client.isInRoom(), c.inRoom);
        EXPECT_EQ(photon.client.getPlayerCount(), c.players);
        EXPECT_EQ(photon.client.getClientState(), c.state);
    }
}

TEST(PhotonClient, ConnectsToTheSettingsServerOrTheBestRegion)
{
    const std::string saved = NETWORK_SERVER_ADDRESS;
    PhotonFixture photon;
    photon.client.connect("us.cloud.pimlox.invalid", ConnectionOptions());
    NETWORK_SERVER_ADDRESS = "best";
    // With the setting at "best", the region stored in the manager is used when the caller names
    // no address, and an address the caller does give wins over it, as the asia line shows. Under
    // the saved setting the caller's us address was not passed on.
    photon.gates.full->setBestRegion("jp.cloud.pimlox.invalid");
    photon.client.connect("", ConnectionOptions());
    photon.client.connect("asia.cloud.pimlox.invalid", ConnectionOptions());
    EXPECT_EQ(photon.sdk->calls, (std::vector<std::string>{"connect ", "connect jp.cloud.pimlox.invalid",
                                                           "connect asia.cloud.pimlox.invalid"}));
    NETWORK_SERVER_ADDRESS = saved;
}

TEST(PhotonClient, ServicePingsAndSendsTheDirectMessagesOnlyInARoom)
{
    PhotonFixture photon;
    photon.sdk->state = LoadBalancing::kStateJoinedLobby;
    // The client takes over the raw pointer, so the test does not delete it.
    photon.client.queueDirectMessage(new LoadingCompleteMessage());
    photon.client.service(2.0f);
    photon.sdk->state = LoadBalancing::kStateDisconnected;
    // A total of two events, both from the lobby call, means that this one raised nothing once the
    // state was disconnected.
    photon.client.service(2.0f);
    // In the lobby (which counts as a room) the ping goes out; the direct message waits for the full room.
    ASSERT_EQ(photon.sdk->raised.size(), 2u);
    EXPECT_EQ(photon.sdk->raised[0].code, PhotonClient::kPingEvent);
    EXPECT_EQ(photon.sdk->raised[0].channel, PhotonClient::kPingEvent);
    EXPECT_FALSE(photon.sdk->raised[0].reliable);
    // The recorder's round trip of 40 goes out as an int under key 0, the same form the round trip
    // test feeds in as a report.
    EXPECT_EQ(getIntValue(photon.sdk->raised[0].content, 0), 40);
    EXPECT_EQ(photon.sdk->raised[1].code, PhotonClient::kDirectEvent);
    EXPECT_EQ(messagesIn(photon.sdk->raised[1].content), 1u);
}

struct IdCase
{
    const char* text;
    bool valid;
};

// The bad ids break one thing each: a last group of 11 or 13 digits, the first dash gone, a g
// among the digits, an underscore for the last dash. Upper and lower case may be mixed.
TEST(PhotonClient, TakesTheApplicationIdOnlyAsEightFourFourFourTwelveHexDigits)
{
    constexpr IdCase kCases[] = {
        {"00000000-0000-0000-0000-000000000000", true},  {"0a1B2c3D-4e5F-6789-abcd-EF0123456789", true},
        {"0a1b2c3d-4e5f-6789-abcd-ef012345678", false},  {"0a1b2c3d-4e5f-6789-abcd-ef01234567890", false},
        {"0a1b2c3d4e5f-6789-abcd-ef0123456789", false},  {"0a1b2c3g-4e5f-6789-abcd-ef0123456789", false},
        {"0a1b2c3d-4e5f-6789-abcd_ef0123456789", false}, {"", false},
    };
    for (const IdCase& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PhotonClient::isApplicationId(c.text), c.valid);
        TestSupport::ScopedEnvironment id("PIMLOX_PHOTON_APP_ID", c.text);
        // An id that fails the check is not passed on from the environment; the fallback constant
        // is returned in its place.
        EXPECT_EQ(PhotonClient::applicationIdFromEnvironment(),
                  c.valid ? c.text : PhotonClient::kZeroApplicationId);
    }
}

// A listener that writes down what reaches it.
struct RecordingListener final : OptionalNetworkListener
{
    void onConnectionError(int32_t code) override
    {
        lines.push_back("connectionError " + std::to_string(code));
    }
    void onPlayerJoined(int32_t number, const std::vector<int32_t>& numbers,
                        const NetworkPlayerRecord&) override
    {
        lines.push_back("joined " + std::to_string(number) + " of " + std::to_string(numbers.size()));
    }
    void onPlayerLeft(int32_t number) override { lines.push_back("left " + std::to_string(number)); }
    void onConnectResult(int32_t code, const std::wstring&) override
    {
        lines.push_back("connect " + std::to_string(code));
    }
    void onJoinRoomResult(int32_t player, const NetworkProperties& room, const NetworkProperties&,
                          int32_t code, const std::wstring&) override
    {
        // The invite property is written too, with "-" for a room without one, so the test can
        // tell that the room's properties arrived and were not mixed up with the empty set passed
        // after them.
        lines.push_back("join " + std::to_string(player) + " " + std::to_string(code) + " " +
                        (room.count("invite") ? room.at("invite") : "-"));
    }
    void onJoinRandomRoomResult(int32_t, const NetworkProperties&, const NetworkProperties&, int32_t code,
                                const std::wstring&) override
    {
        lines.push_back("random " + std::to_string(code));
    }
    void onCreateRoomResult(int32_t player, const NetworkProperties&, const NetworkProperties&, int32_t code,
                            const std::wstring&) override
    {
        lines.push_back("create " + std::to_string(player) + " " + std::to_string(code));
    }
    void onDisconnected() override { lines.push_back("disconnected"); }
    // One line a notice in order of arrival; the tests compare the whole list or its last line.
    std::vector<std::string> lines;
};

// Failed results are passed on like good ones: 32758 and 32760 reach the listener with their
// codes. Comparing the whole list also catches a notice that comes twice or out of order.
TEST(PhotonClient, PassesTheSdksNotificationsToItsListeners)
{
    PhotonFixture photon;
    RecordingListener listener;
    photon.client.addListener(&listener);
    photon.client.connectionErrorReturn(1040);
    photon.client.connectReturn(0, L"");
    photon.client.createRoomReturn(1, {}, {}, 0, L"");
    photon.client.joinRoomReturn(2, {{"invite", "y"}}, {}, 32758, L"");
    photon.client.joinRandomRoomReturn(0, {}, {}, 32760, L"");
    photon.client.joinRoomEventAction(2, {1, 2}, LoadBalancing::Player{2, ""});
    photon.client.leaveRoomEventAction(2);
    photon.client.disconnectReturn();
    EXPECT_EQ(listener.lines,
              (std::vector<std::string>{"connectionError 1040", "connect 0", "create 1 0", "join 2 32758 y",
                                        "random 32760", "joined 2 of 2", "left 2", "disconnected"}));
    // listener is declared after photon and so is destroyed first; without this call the client
    // would be left with a pointer to a dead object.
    photon.client.removeListener(&listener);
}

// Two Photon clients over the local cloud, both in one room whose manager reports it full.
TEST(PhotonClient, TwoClientsMeetThroughTheCloudAndExchangeBatches)
{
    Gates gates;
    // Built without a factory, so these two make their own SDK clients instead of getting
    // recorders.
    PhotonClient host;
    PhotonClient guest;
    // The same full manager opens the gate for both; the room they really share is made through
    // the cloud and not through it.
    host.setManager(gates.full.get());
    guest.setManager(gates.full.get());
    RecordingListener hostHeard;
    RecordingListener guestHeard;
    host.addListener(&hostHeard);
    guest.addListener(&guestHeard);
    // Both clients are driven in turn, because a step of one may wait for an answer from the
    // other. The wait is limited to 5 s of real time, and the condition is tested once more on
    // return, so one met in the last round still counts.
    const auto pumpUntil = [&](const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < end) {
            for (PhotonClient* client : {&host, &guest}) {
                client->update(kFrame);
                client->service(kFrame);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    };
    host.connect("", ConnectionOptions());
    guest.connect("", ConnectionOptions());
    ASSERT_TRUE(pumpUntil([&] { return host.isInLobby() && guest.isInLobby(); }));
    host.createRoom();
    // A random join needs a room to find, so the host has to be in its own before the guest asks.
    ASSERT_TRUE(pumpUntil([&] { return host.getPlayerCount() == 1; }));
    EXPECT_EQ(host.getRoomName().rfind("Room \"", 0), 0u);
    guest.joinRandomRoom();
    ASSERT_TRUE(pumpUntil([&] { return guest.getPlayerCount() == 2 && host.getPlayerCount() == 2; }));
    EXPECT_EQ(guest.getRoomName(), host.getRoomName());
    EXPECT_EQ(guestHeard.lines.back(), "random 0");

    const auto messages = makeMessages(300);
    // The 300 messages leave as events of 255 and 45, which may arrive in different rounds, so
    // received gathers them over several takes.
    host.send(pointers(messages), PhotonClient::kReliableEvent);
    std::vector<NetworkMessage*> received;
    ASSERT_TRUE(pumpUntil([&] {
        for (NetworkMessage* message : guest.takeReceivedMessages()) {
            received.push_back(message);
        }
        return received.size() >= 300;
    }));
    // The wait ends at 300 or more; this exact count is what would catch a message delivered
    // twice.
    EXPECT_EQ(received.size(), 300u);
    for (NetworkMessage* message : received) {
        EXPECT_EQ(message->getType(), MessageType::FinishedLoading);
        delete message;
    }
    guest.disconnect();
    // The host's count falls from 2 back to 1, and the notice names the guest by its player
    // number, 2.
    ASSERT_TRUE(pumpUntil([&] { return host.getPlayerCount() == 1; }));
    EXPECT_EQ(hostHeard.lines.back(), "left 2");
    host.removeListener(&hostHeard);
    guest.removeListener(&guestHeard);
}

} // namespace
