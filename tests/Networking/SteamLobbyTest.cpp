#include "Networking/NetworkMessage.h"
#include "Networking/Steam/SteamLobby.h"
#include "Networking/Steam/SteamLobbyClient.h"
#include "MessageCases.h"

#include "dialog/MessageBox.h"
#include "steam/SteamSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <unistd.h>

namespace {

using Platform::SteamSession;
using Clock = std::chrono::steady_clock;

constexpr uint64_t kPeerUser = 600;

// This process's user: whoever its Steam session was made for first, in this suite or an earlier one.
uint64_t localUser()
{
    return SteamUser()->GetSteamID().ConvertToUint64();
}

std::vector<std::string> assertionTexts;

Platform::MessageBoxAnswer recordAssertion(const Platform::MessageBoxRequest& request)
{
    assertionTexts.push_back(request.text);
    return Platform::MessageBoxAnswer::Ignore;
}


struct RecordingClient : SteamLobbyClient
{
    double getLocalTime() override { return 12.5; }
    void reportLobbyCreated(int errorCode) override { created.push_back(errorCode); }
    void reportLobbyEntered(uint32_t response) override { entered.push_back(response); }
    std::vector<int> created;
    std::vector<uint32_t> entered;
};

// Polls the peers and runs this process's callbacks until done or 5 s passed.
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

// The packet a lobby sends: type, time stamp, payload.
std::vector<uint8_t> framed(uint8_t type, double stamp, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> packet(SteamLobby::kHeaderSize);
    packet.reserve(packet.size() + payload.size());
    packet[0] = type;
    std::memcpy(packet.data() + 1, &stamp, sizeof(stamp));
    packet.insert(packet.end(), payload.begin(), payload.end());
    return packet;
}

std::vector<uint8_t> decodableMessage()
{
    for (const MessageCase& messageCase : messageCases()) {
        if (messageCase.builtFromBytes) {
            return writtenBytes(*messageCase.make());
        }
    }
    return {};
}

// Peers are further sessions in this process and in the lobby folder of its session, which keeps the
// user and the folder it was first made with: the test program's user data folder. Other suites of
// the program go online too, so nothing here assumes it is the first.
class SteamLobbyTable : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        setenv("PIMLOX_STEAM_ID", "500", 0);
        Platform::setMessageBoxResponder(recordAssertion);
    }
    void SetUp() override { assertionTexts.clear(); }

    // A lobby this process created, with the peer in it.
    std::unique_ptr<SteamLobby> createWithPeer(RecordingClient& client, SteamSession& peer)
    {
        auto lobby = std::make_unique<SteamLobby>(client, k_ELobbyTypePublic, 2);
        EXPECT_TRUE(pumpUntil({&peer}, [&] { return !client.created.empty(); }));
        EXPECT_EQ(client.created, std::vector<int>{0});
        peer.joinLobby(lobby->getLobbyID().ConvertToUint64());
        EXPECT_TRUE(pumpUntil({&peer}, [&] {
            return lobby->getConnectionCount() == 1 && peer.memberCount(lobby->getLobbyID().ConvertToUint64()) == 2;
        }));
        return lobby;
    }

    Platform::SteamSession::CallbackSink ignore = [](int, const void*, size_t) {};
};

TEST_F(SteamLobbyTable, PacketsGoToTheMemberFramedEachKindOnItsChannelPingsAndTypeOneUnreliably)
{
    RecordingClient client;
    SteamSession peer{kPeerUser, Platform::netFolder(), ignore};
    std::unique_ptr<SteamLobby> lobby = createWithPeer(client, peer);
    EXPECT_EQ(lobby->getMemberCount(), 2);
    peer.acceptSession(localUser());

    lobby->send("abc", 3, 4);
    uint32_t size = 0;
    ASSERT_TRUE(pumpUntil({&peer}, [&] { return peer.packetAvailable(&size, 0); }));
    std::vector<uint8_t> packet(size);
    uint64_t sender = 0;
    ASSERT_TRUE(peer.readPacket(packet.data(), size, &size, &sender, 0));
    EXPECT_EQ(packet, framed(4, 12.5, {'a', 'b', 'c'}));
    EXPECT_EQ(sender, localUser());

    // Messages go on channel 0, pings and their answers on 1, voice on 2. Past the unreliable
    // limit what goes unreliably is refused by Steam: dropped, and the program goes on.
    struct Case
    {
        uint8_t type;
        int channel;
        bool unreliable;
    };
    const Case cases[] = {{0, 0, false}, {1, 0, true}, {2, 1, true}, {3, 1, true}, {4, 0, false}, {5, 2, false}};
    std::vector<uint8_t> large(1300, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        lobby->send(large.data(), uint32_t(large.size()), c.type);
        lobby->send("q", 1, c.type);
        ASSERT_TRUE(pumpUntil({&peer}, [&] { return peer.packetAvailable(&size, c.channel); }));
        packet.resize(size);
        ASSERT_TRUE(peer.readPacket(packet.data(), size, &size, &sender, c.channel));
        EXPECT_EQ(packet[0], c.type);
        EXPECT_EQ(size, SteamLobby::kHeaderSize + (c.unreliable ? 1 : large.size()));
        for (int other = 0; other < 3; ++other) {
            uint32_t waiting = 0;
            EXPECT_TRUE(other == c.channel || !peer.packetAvailable(&waiting, other)) << other;
        }
        if (!c.unreliable) {
            ASSERT_TRUE(pumpUntil({&peer}, [&] { return peer.packetAvailable(&size, c.channel); }));
            packet.resize(size);
            ASSERT_TRUE(peer.readPacket(packet.data(), size, &size, &sender, c.channel));
            EXPECT_EQ(size, SteamLobby::kHeaderSize + 1);
        }
    }
    EXPECT_TRUE(assertionTexts.empty());
}

TEST_F(SteamLobbyTable, ReadingDropsWhatIsNoMembersOrNoPacketAndDecodesOnlyMessageTypes)
{
    RecordingClient client;
    SteamSession peer{kPeerUser, Platform::netFolder(), ignore};
    SteamSession stranger{700, Platform::netFolder(), ignore};
    std::unique_ptr<SteamLobby> lobby = createWithPeer(client, peer);

    std::vector<uint8_t> message = decodableMessage();
    ASSERT_FALSE(message.empty());
    // Each packet and the Steam channel it goes on. An empty packet, one too short, one without a
    // time, one that does not decode and ones on another channel than their kind's are dropped, and
    // none of them holds back what follows.
    const std::vector<std::pair<std::vector<uint8_t>, int>> sent = {
        {{}, 0},
        {{1, 2, 3, 4, 5}, 0},
        {framed(0, std::nan(""), message), 0},
        {framed(0, 1.0, {0xff, 0x01, 0x02}), 0},
        {framed(2, 1.5, {}), 0},
        {framed(5, 1.6, {1}), 1},
        {framed(0, 1.7, message), 2},
        {framed(0, 2.0, message), 0},
        {{}, 1},
        {framed(2, 3.0, {}), 1},
        {framed(3, 4.0, {9}), 1},
        {framed(5, 5.0, {1, 2}), 2},
    };
    // The stranger's packet waits for an acceptance no connection gives.
    stranger.sendPacket(localUser(), message.data(), uint32_t(message.size()), k_EP2PSendReliable, 0);
    for (const auto& [bytes, channel] : sent) {
        ASSERT_TRUE(peer.sendPacket(localUser(), bytes.data(), uint32_t(bytes.size()), k_EP2PSendReliable, channel));
    }
    struct Read
    {
        double stamp;
        size_t payload;
        bool message;
    };
    std::map<int8_t, std::vector<Read>> reads;
    size_t count = 0;
    ASSERT_TRUE(pumpUntil({&peer, &stranger}, [&] {
        std::unique_ptr<NetworkMessage> decoded;
        int8_t type = -1;
        double stamp = 0;
        std::vector<uint8_t> payload;
        while (lobby->readPacket(decoded, type, stamp, payload)) {
            reads[type].push_back({stamp, payload.size(), decoded != nullptr});
            ++count;
            decoded.reset();
        }
        return count >= 4;
    }));
    pumpUntil({&peer, &stranger}, [] { return false; }, 100);
    std::unique_ptr<NetworkMessage> decoded;
    int8_t type = -1;
    double stamp = 0;
    std::vector<uint8_t> payload;
    EXPECT_FALSE(lobby->readPacket(decoded, type, stamp, payload));
    ASSERT_EQ(count, 4u);
    ASSERT_EQ(reads[0].size(), 1u);
    EXPECT_EQ(reads[0][0].stamp, 2.0);
    EXPECT_TRUE(reads[0][0].message);
    ASSERT_EQ(reads[2].size(), 1u);
    EXPECT_EQ(reads[2][0].stamp, 3.0);
    EXPECT_EQ(reads[2][0].payload, 0u);
    EXPECT_FALSE(reads[2][0].message);
    ASSERT_EQ(reads[3].size(), 1u);
    EXPECT_FALSE(reads[3][0].message);
    ASSERT_EQ(reads[5].size(), 1u);
    EXPECT_EQ(reads[5][0].payload, 2u);
    EXPECT_FALSE(reads[5][0].message);
}

TEST_F(SteamLobbyTable, ChatUpdatesAddOneConnectionPerOtherMemberAndRemoveOnlyKnownOnes)
{
    RecordingClient client;
    SteamLobby lobby(client);
    struct Case
    {
        uint64_t member;
        uint32_t change;
        size_t connections;
    };
    const Case cases[] = {
        {localUser(), 1, 0}, {kPeerUser, 2, 0}, {kPeerUser, 1, 1}, {kPeerUser, 1, 1},
        {701, 1, 2},        {702, 4, 2},       {kPeerUser, 4, 1}, {701, 2, 0},
    };
    for (const Case& c : cases) {
        LobbyChatUpdate_t update{1, c.member, c.member, c.change};
        lobby.onChatUpdate(&update);
        EXPECT_EQ(lobby.getConnectionCount(), c.connections) << c.member << " " << c.change;
    }
    // With no connection nothing goes out and nothing is reported.
    lobby.send("x", 1, 0);
    EXPECT_TRUE(assertionTexts.empty());
}

TEST_F(SteamLobbyTable, CreationAndEntryResultsReachTheClient)
{
    RecordingClient client;
    SteamLobby lobby(client);
    // Without a lobby id (none yet, or left when the peer's session failed) locking does nothing.
    lobby.lock(true);
    EXPECT_EQ(lobby.getMemberCount(), 0);

    LobbyCreated_t refused{k_EResultFail, 99};
    lobby.onLobbyCreated(&refused, false);
    EXPECT_EQ(client.created, std::vector<int>{1});
    EXPECT_FALSE(lobby.getLobbyID().IsValid());
    SteamLobby tooLarge(client, k_ELobbyTypePublic, 0);
    ASSERT_TRUE(pumpUntil({}, [&] { return client.created.size() == 2; }));
    EXPECT_EQ(client.created[1], 1);

    // Entering a lobby of three members (this user among them) makes two connections.
    SteamSession owner{kPeerUser, Platform::netFolder(), ignore};
    SteamSession other{701, Platform::netFolder(), ignore};
    owner.createLobby(k_ELobbyTypePublic, 3);
    uint64_t id = 0;
    ASSERT_TRUE(pumpUntil({&owner}, [&] {
        Platform::LobbyDirectory directory(Platform::netFolder() / "lobbies");
        std::vector<Platform::LobbyEntry> entries = directory.read(Platform::wallClockMs());
        for (const Platform::LobbyEntry& entry : entries) {
            id = entry.owner == kPeerUser ? entry.id : id;
        }
        return id != 0;
    }));
    other.joinLobby(id);
    ASSERT_TRUE(pumpUntil({&owner, &other}, [&] { return other.memberCount(id) == 2; }));
    lobby.join(CSteamID(id));
    ASSERT_TRUE(pumpUntil({&owner, &other}, [&] { return !client.entered.empty(); }));
    EXPECT_EQ(client.entered, std::vector<uint32_t>{1});
    EXPECT_EQ(lobby.getConnectionCount(), 2u);
    EXPECT_EQ(lobby.getMemberCount(), 3);
    lobby.lock(true);

    // A failed entry is reported as well, and adds nothing.
    RecordingClient second;
    SteamLobby nowhere(second);
    nowhere.join(CSteamID(id + 1));
    ASSERT_TRUE(pumpUntil({&owner, &other}, [&] { return !second.entered.empty(); }));
    EXPECT_EQ(second.entered, std::vector<uint32_t>{uint32_t(k_EChatRoomEnterResponseDoesntExist)});
    EXPECT_EQ(nowhere.getConnectionCount(), 0u);
    EXPECT_FALSE(nowhere.getLobbyID().IsValid());
    // A refusal is the owner's answer, never an assertion.
    EXPECT_TRUE(assertionTexts.empty());
}

TEST_F(SteamLobbyTable, OnlyTheMembersOwnFailedSessionLeavesTheLobby)
{
    std::vector<uint8_t> bytes = {1, 2};
    CSteamID sender(42);
    EXPECT_FALSE(SteamConnection::readPacket(bytes, sender, 0));
    EXPECT_EQ(sender, CSteamID(42));
    EXPECT_EQ(bytes.size(), 2u);

    RecordingClient client;
    SteamSession peer{kPeerUser, Platform::netFolder(), ignore};
    std::unique_ptr<SteamLobby> lobby = createWithPeer(client, peer);
    const uint64_t id = lobby->getLobbyID().ConvertToUint64();
    LobbyChatUpdate_t second{1, 701, 701, 1};
    lobby->onChatUpdate(&second);
    ASSERT_EQ(lobby->getConnectionCount(), 2u);

    P2PSessionConnectFail_t unrelated{CSteamID(999), k_EP2PSessionErrorTimeout};
    Platform::queueSteamCallback(P2PSessionConnectFail_t::k_iCallback, &unrelated, sizeof(unrelated));
    SteamAPI_RunCallbacks();
    EXPECT_TRUE(lobby->getLobbyID().IsValid());

    P2PSessionConnectFail_t own{CSteamID(kPeerUser), k_EP2PSessionErrorTimeout};
    Platform::queueSteamCallback(P2PSessionConnectFail_t::k_iCallback, &own, sizeof(own));
    SteamAPI_RunCallbacks();
    EXPECT_FALSE(lobby->getLobbyID().IsValid());
    EXPECT_EQ(lobby->getMemberCount(), 0);
    EXPECT_EQ(lobby->getConnectionCount(), 2u);
    // The peer learns that the owner left.
    ASSERT_TRUE(pumpUntil({&peer}, [&] { return peer.memberCount(id) == 1; }));
}

} // namespace
