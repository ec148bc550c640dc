#include "MessageCases.h"
#include "RecordingNetClient.h"

#include "Networking/LobbyMessages.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/NetworkManager.h"
#include "Networking/NetworkMessage.h"
#include "Networking/Steam/SteamLobby.h"
#include "Networking/Steam/SteamNetClient.h"
#include "Networking/VoiceChatManager.h"
#include "Networking/VoiceServices.h"

#include "Foundation/Constants.h"
#include "Foundation/Stats.h"
#include "Foundation/StatsEntry.h"

#include "dialog/MessageBox.h"
#include "steam/SteamSession.h"

#include "support/ConstantOverride.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <unistd.h>
#include <utility>

namespace {

using Platform::SteamSession;
using Clock = std::chrono::steady_clock;

constexpr uint64_t kPeerUser = 610;
constexpr float kFrame = 1.0f / 60.0f;

std::vector<std::string> assertionTexts;

uint64_t localUser()
{
    return SteamUser()->GetSteamID().ConvertToUint64();
}

Platform::MessageBoxAnswer recordAssertion(const Platform::MessageBoxRequest& request)
{
    assertionTexts.push_back(request.text);
    return Platform::MessageBoxAnswer::Ignore;
}

size_t assertionsNaming(const std::string& part)
{
    size_t n = 0;
    for (const std::string& text : assertionTexts) {
        n += text.find(part) != std::string::npos ? 1 : 0;
    }
    return n;
}

// The Steam client on a clock the test sets.
class ClockedSteamClient final : public SteamNetClient
{
public:
    double getLocalTime() override { return now; }
    double now = 500.0;
};

// Every outcome the client reports, as a line.
struct RecordingListener final : OptionalNetworkListener
{
    void onConnectResult(int32_t errorCode, const std::wstring&) override { add("connect", errorCode); }
    void onDisconnected() override { events.push_back("disconnected"); }
    void onCreateRoomResult(int32_t, const NetworkProperties&, const NetworkProperties&, int32_t errorCode,
                            const std::wstring&) override
    {
        add("create", errorCode);
    }
    void onJoinRoomResult(int32_t, const NetworkProperties&, const NetworkProperties&, int32_t errorCode,
                          const std::wstring&) override
    {
        add("join", errorCode);
    }
    void onJoinRandomRoomResult(int32_t, const NetworkProperties&, const NetworkProperties&,
                                int32_t errorCode, const std::wstring&) override
    {
        add("random", errorCode);
    }
    void onClientError(int32_t errorCode) override { add("clientError", errorCode); }
    void add(const std::string& what, int32_t code) { events.push_back(what + " " + std::to_string(code)); }
    std::vector<std::string> events;
};

// A message that tells when it is deleted.
class WatchedMessage final : public NetworkMessage
{
public:
    explicit WatchedMessage(bool& deleted) : NetworkMessage(MessageType::HostReady), deleted(deleted) {}
    ~WatchedMessage() override { deleted = true; }

private:
    bool& deleted;
};

std::unique_ptr<NetworkMessage> sampleMessage(bool reliable)
{
    for (const MessageCase& c : messageCases()) {
        if (c.builtFromBytes) {
            std::unique_ptr<NetworkMessage> message = c.make();
            if (message->isReliable() == reliable) {
                return message;
            }
        }
    }
    return nullptr;
}

// The packet a lobby sends: type, time stamp, payload.
std::vector<uint8_t> framed(uint8_t type, double stamp, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> packet(SteamLobby::kHeaderSize + payload.size());
    packet[0] = type;
    std::memcpy(packet.data() + 1, &stamp, sizeof(stamp));
    if (!payload.empty()) {
        std::memcpy(packet.data() + SteamLobby::kHeaderSize, payload.data(), payload.size());
    }
    return packet;
}

std::vector<uint8_t> pingAnswer(double stamp, size_t size)
{
    std::vector<uint8_t> payload(size, 0);
    if (size >= NetworkBuffer::HEADER_SIZE) {
        payload[0] = uint8_t(size - NetworkBuffer::HEADER_SIZE);
    }
    std::memcpy(payload.data() + NetworkBuffer::HEADER_SIZE, &stamp,
                std::min(sizeof(stamp), size - std::min<size_t>(size, NetworkBuffer::HEADER_SIZE)));
    return payload;
}

bool pumpUntil(const std::vector<SteamSession*>& peers, const std::function<bool()>& done, int limitMs = 5000)
{
    auto end = Clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (Clock::now() > end) {
            return false;
        }
        for (SteamSession* peer : peers) {
            peer->poll();
        }
        SteamAPI_RunCallbacks();
        usleep(2000);
    }
    return true;
}

// A manager that stays idle and one whose room is full, as gates of the client's sending.
struct Gates
{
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

// The peer is a second session in this process and its lobby folder. The process's user is whoever
// its session was made for first.
class SteamNetClientTable : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The process's session keeps the folder it was made with: the test program's user data
        // folder, made again should an earlier suite have removed it.
        setenv("PIMLOX_STEAM_ID", "510", 0);
        std::filesystem::create_directories(Platform::netFolder() / "lobbies");
        Platform::setMessageBoxResponder(recordAssertion);
    }
    void SetUp() override
    {
        assertionTexts.clear();
        client.addListener(&listener);
        client.setManager(gates.full.get());
        ASSERT_EQ(gates.full->getState(), NetworkManager::kRoomFull);
    }

    // The client's own lobby with the peer in it, both sessions accepted.
    void fillRoom(const std::string& name = std::string())
    {
        if (name.empty()) {
            client.createRoom();
        } else {
            client.createNamedRoom(name);
        }
        ASSERT_TRUE(pumpUntil({&peer}, [&] { return !listener.events.empty(); }));
        ASSERT_EQ(listener.events, std::vector<std::string>{"create 0"});
        listener.events.clear();
        const uint64_t id = client.getLobby()->getLobbyID().ConvertToUint64();
        peer.joinLobby(id);
        ASSERT_TRUE(pumpUntil({&peer}, [&] {
            return client.getLobby()->getConnectionCount() == 1 && peer.memberCount(id) == 2;
        }));
        peer.acceptSession(localUser());
        EXPECT_EQ(client.getPlayerCount(), 2);
    }

    // The packets that reach the peer within limitMs.
    std::vector<std::vector<uint8_t>> peerPackets(size_t expected, int limitMs = 2000)
    {
        std::vector<std::vector<uint8_t>> packets;
        pumpUntil(
            {&peer},
            [&] {
                uint32_t size = 0;
                for (int channel = 0; channel < 3; ++channel) {
                    while (peer.packetAvailable(&size, channel)) {
                        std::vector<uint8_t> bytes(size);
                        uint64_t sender = 0;
                        peer.readPacket(bytes.data(), size, &size, &sender, channel);
                        packets.push_back(bytes);
                    }
                }
                return packets.size() >= expected;
            },
            limitMs);
        return packets;
    }

    // On the channel of the packet's kind: pings and answers on 1, voice on 2, the rest on 0.
    void peerSends(const std::vector<uint8_t>& packet, EP2PSend type = k_EP2PSendReliable)
    {
        const int channel = packet.empty() ? 0 : packet[0] == 2 || packet[0] == 3 ? 1 : packet[0] == 5 ? 2 : 0;
        ASSERT_TRUE(peer.sendPacket(localUser(), packet.data(), uint32_t(packet.size()), type, channel));
    }

    // Reads until done (or 2 s passed).
    void readUntil(const std::function<bool()>& done)
    {
        pumpUntil(
            {&peer},
            [&] {
                client.update(kFrame);
                return done();
            },
            2000);
    }

    Gates gates;
    ClockedSteamClient client;
    RecordingListener listener;
    SteamSession peer{kPeerUser, Platform::netFolder(), [](int, const void*, size_t) {}};
};

TEST(SteamNetClientCommandLine, OnlyTheFirstConnectLobbyWithAWordAfterItRequestsItsLeadingNumber)
{
    struct Case
    {
        std::vector<std::string> words;
        bool pending;
        uint64_t lobby;
    };
    const Case cases[] = {
        {{"pimlox", "+connect_lobby"}, false, 0},
        {{"pimlox", "+connect_lobby", "12abc"}, true, 12},
        {{"+connect_lobby", "7", "+connect_lobby", "9"}, true, 7},
        {{"pimlox", "+connect_lobby", "abc"}, false, 0},
        {{"pimlox", "+Connect_lobby", "5"}, false, 0},
        {{"pimlox", "+connect_lobby", "18446744073709551615"}, true, 18446744073709551615ull},
    };
    for (const Case& c : cases) {
        SteamNetClient client;
        client.init(c.words);
        EXPECT_EQ(client.hasPendingLobbyJoinRequest(), c.pending) << c.words.back();
        EXPECT_EQ(client.getSteamCallbacks().GetRequestedLobbyID().ConvertToUint64(), c.lobby)
            << c.words.back();
    }
}

TEST(SteamNetClientStats, SixNetworkValuesAreShownWhileTheClientLives)
{
    {
        SteamNetClient client;
        StatsGroup* group = Stats::getInstance().getGroup("Network");
        ASSERT_NE(group, nullptr);
        std::vector<std::string> names;
        for (const std::unique_ptr<StatsEntry>& entry : group->getEntries()) {
            names.push_back(entry->getName());
        }
        EXPECT_EQ(names, (std::vector<std::string>{"Queued Input Packets", "Queued Output Packets",
                                                   "Local Time", "Last Received Remote Time",
                                                   "Server Time Difference", "Roundtrip time"}));
        EXPECT_EQ(client.getClientType(), 1);
    }
    EXPECT_EQ(Stats::getInstance().getGroup("Network"), nullptr);
}

TEST_F(SteamNetClientTable, WithoutALobbyNothingGoesOutAndQueuedDirectMessagesWait)
{
    bool deleted = false;
    client.queueDirectMessage(new WatchedMessage(deleted));
    client.service(5.0f);
    EXPECT_FALSE(deleted) << "no lobby: the direct message stays queued";
    EXPECT_FALSE(client.isInLobby());
    EXPECT_FALSE(client.isInRoom());
    EXPECT_EQ(client.getPlayerCount(), 0);

    std::unique_ptr<NetworkMessage> message = sampleMessage(true);
    client.send({message.get()}, 0);
    client.lockRoom();
    const uint8_t voice[] = {1, 2};
    client.sendVoice(voice, 2);
    client.send({message.get()}, 0);
    // The lobby goes when the peer's session fails or the owner refuses: no assertion on that.
    EXPECT_TRUE(assertionTexts.empty());

    EXPECT_EQ(client.getRoomName(), "room");
    EXPECT_EQ(client.getRoomName(), "room");
    EXPECT_EQ(assertionsNaming("Assertion failed: \"false\"\nMessage: getRoomName not implemented."), 1u);

    client.disconnect();
    client.connect("anywhere", ConnectionOptions());
    EXPECT_EQ(listener.events, (std::vector<std::string>{"disconnected", "connect 0"}));
    // A join request that names no lobby is no join.
    client.joinRequestedLobby();
    EXPECT_EQ(client.getLobby(), nullptr);
    EXPECT_EQ(assertionTexts.size(), 1u) << "only the unfinished room name asserts";
}

TEST_F(SteamNetClientTable, MessagesGoOnePacketEachOnlyInAFullRoomUnreliableOnesFirst)
{
    fillRoom();
    std::unique_ptr<NetworkMessage> reliable = sampleMessage(true);
    std::unique_ptr<NetworkMessage> unreliable = sampleMessage(false);
    ASSERT_NE(reliable, nullptr);
    ASSERT_NE(unreliable, nullptr);

    // Outside state 1 nothing is sent and the caller keeps its messages.
    client.setManager(&gates.idle);
    client.sendMessages({reliable.get(), unreliable.get()});
    bool deleted = false;
    client.queueDirectMessage(new WatchedMessage(deleted));
    client.service(kFrame);
    EXPECT_TRUE(deleted) << "a direct message queued outside state 1 goes unsent at the next service";
    EXPECT_TRUE(peerPackets(1, 300).empty());

    client.setManager(gates.full.get());
    client.sendMessages({reliable.get(), unreliable.get(), reliable.get()});
    std::vector<std::vector<uint8_t>> packets = peerPackets(3);
    ASSERT_EQ(packets.size(), 3u);
    const std::vector<uint8_t> reliableBytes = writtenBytes(*reliable);
    const std::vector<uint8_t> unreliableBytes = writtenBytes(*unreliable);
    EXPECT_EQ(packets[0], framed(1, client.now, unreliableBytes));
    EXPECT_EQ(packets[1], framed(0, client.now, reliableBytes));
    EXPECT_EQ(packets[2], framed(0, client.now, reliableBytes));

    // A message larger than its buffer is logged and left out; the next one still goes.
    auto large = std::make_unique<StartMessage>();
    large->progress = std::make_unique<NetworkBuffer>(uint16_t(SteamNetClient::kMessageCapacity));
    for (int i = 0; i < SteamNetClient::kMessageCapacity - NetworkBuffer::HEADER_SIZE; ++i) {
        large->progress->writeUInt8(7);
    }
    client.queueDirectMessage(large.release());
    client.queueDirectMessage(new HostReadyMessage());
    client.service(kFrame);
    packets = peerPackets(1);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0], framed(4, client.now, {1, 0, uint8_t(MessageType::HostReady)}));
}

// The peer catches a state up by its age, so the stamp must be the instant the state stands for: the
// start of the frame that made it. A ping measures the way itself, so it carries the moment it goes.
TEST_F(SteamNetClientTable, GameMessagesCarryTheFramesStartAndPingsTheMomentTheyGo)
{
    fillRoom();
    std::unique_ptr<NetworkMessage> unreliable = sampleMessage(false);
    ASSERT_NE(unreliable, nullptr);
    client.beginFrame();
    const double frameStart = client.now;
    client.now += 0.009;
    client.sendMessages({unreliable.get()});
    client.service(1.5f);
    std::vector<std::vector<uint8_t>> packets = peerPackets(2);
    ASSERT_EQ(packets.size(), 2u);
    // The two travel on channels of their own, which keep no order between them.
    if (packets[0][0] != 1) {
        std::swap(packets[0], packets[1]);
    }
    EXPECT_EQ(packets[0], framed(1, frameStart, writtenBytes(*unreliable)));
    EXPECT_EQ(packets[1], framed(2, client.now, {0, 0}));
}

TEST_F(SteamNetClientTable, ThePingCountdownFiresOnlyBelowZeroAndPingsAreAnswered)
{
    fillRoom();
    client.service(0.5f);
    client.service(0.5f);
    EXPECT_TRUE(peerPackets(1, 300).empty()) << "a countdown landing on 0 waits";
    client.service(0.001f);
    std::vector<std::vector<uint8_t>> packets = peerPackets(1);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0], framed(2, client.now, {0, 0}));

    peerSends(framed(2, 123.25, {0, 0}));
    readUntil([&] { return client.getLastReceivedRemoteTime() == 123.25; });
    packets = peerPackets(1);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0], framed(3, client.now, pingAnswer(123.25, 10)));
}

// The round trip is a rolling average of the answers' samples; the peer's clock is the answer's
// stamp plus half the round trip, taken from the quickest of the recent answers, so an answer that
// waited in a queue or for a resend does not shift it.
TEST_F(SteamNetClientTable, TheClockDifferenceComesFromTheQuickestRecentPingAnswer)
{
    fillRoom();
    // Answers of another size than a stamp's are no answers: no sample, and no assertion.
    for (size_t size : {size_t(0), size_t(1), size_t(9), size_t(11), size_t(64)}) {
        const std::vector<uint8_t> payload =
            size > NetworkBuffer::HEADER_SIZE ? pingAnswer(client.now - 5.0, size) : std::vector<uint8_t>(size, 1);
        peerSends(framed(3, 1.0 + double(size), payload));
    }
    peerSends(framed(3, 100.0, pingAnswer(client.now - 0.1, 10)));
    readUntil([&] { return client.getLastReceivedRemoteTime() == 100.0; });
    EXPECT_TRUE(assertionTexts.empty());
    EXPECT_NEAR(client.getRoundTripTime(), 0.1f, 1e-6);
    EXPECT_NEAR(client.getServerTimeDifference(), 100.0 + 0.05 - client.now, 1e-3);

    // A slower answer moves the average but not the difference; a quicker one sets it.
    peerSends(framed(3, 200.0, pingAnswer(client.now - 0.3, 10)));
    readUntil([&] { return client.getLastReceivedRemoteTime() == 200.0; });
    EXPECT_NEAR(client.getRoundTripTime(), 0.1f * 0.93f + 0.3f * 0.07f, 1e-6);
    EXPECT_NEAR(client.getServerTimeDifference(), 100.0 + 0.05 - client.now, 1e-3);
    peerSends(framed(3, 300.0, pingAnswer(client.now - 0.02, 10)));
    readUntil([&] { return client.getLastReceivedRemoteTime() == 300.0; });
    EXPECT_NEAR(client.getServerTimeDifference(), 300.0 + 0.01 - client.now, 1e-3);

    // An answer to no ping of ours (a stamp ahead of this clock) gives no sample.
    peerSends(framed(3, 400.0, pingAnswer(client.now + 1.0, 10)));
    readUntil([&] { return client.getLastReceivedRemoteTime() == 400.0; });
    EXPECT_NEAR(client.getServerTimeDifference(), 300.0 + 0.01 - client.now, 1e-3);

    // Game messages carry the peer's clock too, but take no clock sample.
    const std::vector<uint8_t> unreliable = writtenBytes(*sampleMessage(false));
    peerSends(framed(1, client.now + 50.0, unreliable), k_EP2PSendUnreliable);
    readUntil([&] { return client.getLastReceivedRemoteTime() == client.now + 50.0; });
    EXPECT_NEAR(client.getServerTimeDifference(), 300.0 + 0.01 - client.now, 1e-3);

    // The quickest answer ages out after sixteen later ones, each quicker than the one before.
    for (int i = 0; i < 16; ++i) {
        peerSends(framed(3, 500.0 + i, pingAnswer(client.now - (0.2 - 0.001 * i), 10)));
    }
    readUntil([&] { return client.getLastReceivedRemoteTime() == 515.0; });
    EXPECT_NEAR(client.getServerTimeDifference(), 515.0 + (0.2 - 0.015) / 2.0 - client.now, 1e-3);
    EXPECT_NEAR(client.getSynchronizedTime(), client.now + client.getServerTimeDifference(), 1e-9);
    for (NetworkMessage* message : client.takeReceivedMessages()) {
        delete message;
    }
}

TEST_F(SteamNetClientTable, ReceivedMessagesComeReliableFirstStampedAndPastBadPackets)
{
    fillRoom();
    const std::vector<uint8_t> reliable = writtenBytes(*sampleMessage(true));
    const std::vector<uint8_t> unreliable = writtenBytes(*sampleMessage(false));
    peerSends(framed(1, 15.1, unreliable));
    peerSends(framed(0, 15.15, {0xff, 0x7f, 0x01}));
    peerSends(framed(0, 15.2, reliable));
    peerSends(framed(9, 15.25, reliable));
    peerSends(framed(1, 15.3, unreliable));
    peerSends(framed(0, 15.4, reliable));
    readUntil([&] { return client.getLastReceivedRemoteTime() == 15.4; });

    // Each message carries its packet's stamp, so its age counts from when the peer sent it.
    NetworkMessage::setClockSource([] { return 16.0; });
    std::vector<NetworkMessage*> taken = client.takeReceivedMessages();
    ASSERT_EQ(taken.size(), 4u) << "the undecodable packet and the unknown type are dropped, the rest read";
    const float ages[] = {0.8f, 0.6f, 0.9f, 0.7f};
    for (size_t i = 0; i < taken.size(); ++i) {
        EXPECT_EQ(taken[i]->isReliable(), i < 2) << i;
        EXPECT_FALSE(taken[i]->isMadeLocally());
        EXPECT_NEAR(taken[i]->getAge(), ages[i], 1e-5) << i;
        delete taken[i];
    }
    NetworkMessage::setClockSource(nullptr);
    EXPECT_TRUE(client.takeReceivedMessages().empty());
}

TEST_F(SteamNetClientTable, TheFakeDropRateDropsNoneAtZeroAndEveryUnreliableMessageAtOne)
{
    fillRoom();
    const std::vector<uint8_t> unreliable = writtenBytes(*sampleMessage(false));
    const std::vector<uint8_t> reliable = writtenBytes(*sampleMessage(true));
    struct Case
    {
        float rate;
        size_t kept;
    };
    for (const Case& c : {Case{0.0f, 3}, Case{1.0f, 1}}) {
        TestSupport::ConstantOverride<float> rate(NETWORK_FAKE_UNRELIABLE_PACKET_DROP_RATE, c.rate);
        const double mark = c.rate + 100.0;
        peerSends(framed(1, 1.0, unreliable));
        peerSends(framed(1, 2.0, unreliable));
        peerSends(framed(0, mark, reliable));
        // A drop ends the frame's reading: the rest waits for the next update.
        readUntil([&] { return client.getLastReceivedRemoteTime() == mark; });
        std::vector<NetworkMessage*> taken = client.takeReceivedMessages();
        EXPECT_EQ(taken.size(), c.kept) << c.rate;
        for (NetworkMessage* message : taken) {
            delete message;
        }
    }
}

TEST_F(SteamNetClientTable, DirectMessagesAreAppliedAtTheNextService)
{
    fillRoom();
    std::vector<uint8_t> bytes = {1, 0, uint8_t(MessageType::HostReady)};
    peerSends(framed(4, 1.0, bytes));
    readUntil([&] { return client.getLastReceivedRemoteTime() == 1.0; });
    EXPECT_TRUE(client.takeReceivedMessages().empty()) << "direct messages are no game messages";
    // Applying the set-up message without a set-up state does nothing; it is deleted all the same.
    client.service(kFrame);
    client.service(kFrame);
}

struct RecordingVoice final : VoiceChatManager, VoiceServices
{
    void update(float) override {}
    void receiveVoice(const uint8_t* bytes, uint32_t size) override
    {
        received.emplace_back(bytes, bytes + size);
    }
    void createVoiceChatManager() override {}
    void startVoiceChat() override {}
    void stopVoiceChat() override {}
    VoiceChatManager* getVoiceChatManager() override { return this; }
    std::vector<std::vector<uint8_t>> received;
};

TEST_F(SteamNetClientTable, VoiceGoesAsTypeFiveAndReachesTheVoiceChatWhenThereIsOne)
{
    fillRoom();
    const uint8_t spoken[] = {9, 8, 7};
    client.sendVoice(spoken, 3);
    std::vector<std::vector<uint8_t>> packets = peerPackets(1);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0], framed(5, client.now, {9, 8, 7}));

    RecordingVoice voice;
    setVoiceServices(&voice);
    peerSends(framed(5, 1.0, {1, 2, 3}));
    readUntil([&] { return client.getLastReceivedRemoteTime() == 1.0; });
    setVoiceServices(nullptr);
    peerSends(framed(5, 2.0, {4}));
    readUntil([&] { return client.getLastReceivedRemoteTime() == 2.0; });
    EXPECT_EQ(voice.received, (std::vector<std::vector<uint8_t>>{{1, 2, 3}}));
}

TEST_F(SteamNetClientTable, JoinsReportTheirResultOnceSteamAnsweredTheEntry)
{
    // No public lobby: a random search reports 32760 and a named join 32758.
    SteamNetClient guest;
    guest.setManager(gates.full.get());
    RecordingListener guestListener;
    guest.addListener(&guestListener);
    guest.joinRandomRoom();
    ASSERT_TRUE(pumpUntil({&peer}, [&] { return guestListener.events.size() == 1; }));
    guest.joinRoom("nowhere");
    ASSERT_TRUE(pumpUntil({&peer}, [&] { return guestListener.events.size() == 2; }));
    EXPECT_EQ(guestListener.events, (std::vector<std::string>{"random 32760", "join 32758"}));
    EXPECT_EQ(guest.getLobby(), nullptr);

    // The peer owns a public lobby named "hall".
    peer.createLobby(k_ELobbyTypePublic, 2);
    uint64_t id = 0;
    ASSERT_TRUE(pumpUntil({&peer}, [&] {
        Platform::LobbyDirectory directory(Platform::netFolder() / "lobbies");
        for (const Platform::LobbyEntry& entry : directory.read(Platform::wallClockMs())) {
            id = entry.owner == kPeerUser ? entry.id : id;
        }
        return id != 0;
    }));
    ASSERT_TRUE(peer.setLobbyName(id, "hall"));
    guestListener.events.clear();
    guest.joinRoom("hall");
    ASSERT_TRUE(pumpUntil({&peer}, [&] { return !guestListener.events.empty(); }));
    EXPECT_EQ(guestListener.events, std::vector<std::string>{"join 0"});
    EXPECT_EQ(guest.getPlayerCount(), 2);
    EXPECT_EQ(guest.getLobby()->getLobbyID().ConvertToUint64(), id);

    // A random join finds the only other open lobby only once it has room again.
    guest.disconnect();
    ASSERT_TRUE(pumpUntil({&peer}, [&] { return peer.memberCount(id) == 1; }));
    guestListener.events.clear();
    guest.joinRandomRoom();
    EXPECT_TRUE(guestListener.events.empty()) << "nothing is reported before Steam answered the entry";
    ASSERT_TRUE(pumpUntil({&peer}, [&] { return !guestListener.events.empty(); }));
    EXPECT_EQ(guestListener.events, std::vector<std::string>{"random 0"});
    EXPECT_EQ(guest.getPlayerCount(), 2);

    // An invitation to a lobby that is gone ends in a client error.
    guestListener.events.clear();
    GameLobbyJoinRequested_t invitation{CSteamID(id + 77), CSteamID(kPeerUser)};
    guest.getSteamCallbacks().OnGameLobbyJoinRequested(&invitation);
    EXPECT_TRUE(guest.hasPendingLobbyJoinRequest());
    guest.joinRequestedLobby();
    EXPECT_FALSE(guest.hasPendingLobbyJoinRequest());
    ASSERT_TRUE(pumpUntil({&peer}, [&] { return !guestListener.events.empty(); }));
    EXPECT_EQ(guestListener.events, std::vector<std::string>{"clientError 1"});
    EXPECT_EQ(guest.getLobby(), nullptr);

    // A search that failed on the way reports no lobby.
    guestListener.events.clear();
    LobbyMatchList_t nothing{0};
    guest.getSteamCallbacks().OnLobbyMatchList(&nothing, true);
    EXPECT_EQ(guestListener.events, std::vector<std::string>{"random 32760"});
    EXPECT_TRUE(assertionTexts.empty());
}

TEST_F(SteamNetClientTable, ANamedRoomIsListedUnderItsNameOnceCreated)
{
    fillRoom("testroom");
    const CSteamID id = client.getLobby()->getLobbyID();
    EXPECT_STREQ(SteamMatchmaking()->GetLobbyData(id, "name"), "testroom");
    // Only the owner names its lobby, only under "name", and only with a printable name.
    struct Case
    {
        CSteamID lobby;
        const char* key;
        const char* value;
    };
    const std::string tooLong(300, 'n');
    const Case refused[] = {{id, "name", "two\nlines"},
                            {id, "mode", "x"},
                            {CSteamID(id.ConvertToUint64() + 1), "name", "x"},
                            {id, "name", tooLong.c_str()}};
    for (const Case& c : refused) {
        EXPECT_FALSE(SteamMatchmaking()->SetLobbyData(c.lobby, c.key, c.value)) << c.key << " " << c.value;
    }
    EXPECT_STREQ(SteamMatchmaking()->GetLobbyData(id, "name"), "testroom");
    EXPECT_STREQ(SteamMatchmaking()->GetLobbyData(id, "mode"), "");
    EXPECT_FALSE(client.hasPendingLobbyJoinRequest());
    client.getSteamCallbacks().SetRequestedLobbyID(id);
    EXPECT_FALSE(client.hasPendingLobbyJoinRequest()) << "the requested lobby is the current one";
    client.lockRoom();
    EXPECT_TRUE(assertionTexts.empty());
}

} // namespace
