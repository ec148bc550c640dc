#include "Networking/NetworkMessage.h"
#include "Networking/Steam/SteamLobby.h"
#include "Networking/Steam/SteamLobbyClient.h"
#include "MessageCases.h"

#include "dialog/MessageBox.h"
#include "steam/SteamSession.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <unistd.h>

namespace {

using Platform::SteamSession;
using Clock = std::chrono::steady_clock;

constexpr uint64_t kLocalUser = 500;
constexpr uint64_t kPeerUser = 600;

std::vector<std::string> assertionTexts;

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

// This process is user 500 with its lobby directory in a folder of its own; peers are further
// sessions in the same process and folder.
class SteamLobbyTable : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        home = new TestSupport::TempDir();
        setenv("XDG_DATA_HOME", home->path().c_str(), 1);
        setenv("PIMLOX_STEAM_ID", std::to_string(kLocalUser).c_str(), 1);
        Platform::setMessageBoxResponder(recordAssertion);
    }
    static void TearDownTestSuite()
    {
        delete home;
        home = nullptr;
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

    static TestSupport::TempDir* home;
    Platform::SteamSession::CallbackSink ignore = [](int, const void*, size_t) {};
};

TestSupport::TempDir* SteamLobbyTable::home = nullptr;

TEST_F(SteamLobbyTable, PacketsGoToTheMemberFramedAndOnlyTypeOneUnreliably)
{
    RecordingClient client;
    SteamSession peer{kPeerUser, Platform::netFolder(), ignore};
    std::unique_ptr<SteamLobby> lobby = createWithPeer(client, peer);
    EXPECT_EQ(lobby->getMemberCount(), 2);
    peer.acceptSession(kLocalUser);

    lobby->send("abc", 3, 4);
    uint32_t size = 0;
    ASSERT_TRUE(pumpUntil({&peer}, [&] { return peer.packetAvailable(&size, 0); }));
    std::vector<uint8_t> packet(size);
    uint64_t sender = 0;
    ASSERT_TRUE(peer.readPacket(packet.data(), size, &size, &sender, 0));
    EXPECT_EQ(packet, framed(4, 12.5, {'a', 'b', 'c'}));
    EXPECT_EQ(sender, kLocalUser);

    // Past the unreliable limit only type 1 is refused, since only it goes unreliably.
    std::vector<uint8_t> large(1300, 7);
    lobby->send(large.data(), uint32_t(large.size()), 1);
    EXPECT_EQ(assertionsNaming("Error sending Steam packet!"), 1u);
    for (uint8_t type : {0, 2, 3, 4, 5}) {
        lobby->send(large.data(), uint32_t(large.size()), type);
        ASSERT_TRUE(pumpUntil({&peer}, [&] { return peer.packetAvailable(&size, 0); })) << int(type);
        EXPECT_EQ(size, SteamLobby::kHeaderSize + large.size());
        ASSERT_TRUE(peer.readPacket(packet.data(), 0, &size, &sender, 0) == false);
        packet.resize(size);
        ASSERT_TRUE(peer.readPacket(packet.data(), size, &size, &sender, 0));
        EXPECT_EQ(packet[0], type);
    }
    EXPECT_EQ(assertionsNaming("Error sending Steam packet!"), 1u);
}

TEST_F(SteamLobbyTable, ReadingDropsWhatIsNoMembersOrNoPacketAndDecodesOnlyMessageTypes)
{
    RecordingClient client;
    SteamSession peer{kPeerUser, Platform::netFolder(), ignore};
    SteamSession stranger{700, Platform::netFolder(), ignore};
    std::unique_ptr<SteamLobby> lobby = createWithPeer(client, peer);

    std::vector<uint8_t> message = decodableMessage();
    ASSERT_FALSE(message.empty());
    const std::vector<std::vector<uint8_t>> sent = {
        {1, 2, 3, 4, 5},
        framed(0, std::nan(""), message),
        framed(0, 1.0, {0xff, 0x01, 0x02}),
        framed(0, 2.0, message),
        framed(2, 3.0, {}),
        framed(3, 4.0, {9}),
        framed(5, 5.0, {1, 2}),
    };
    // The stranger's packet waits for an acceptance no connection gives.
    stranger.sendPacket(kLocalUser, message.data(), uint32_t(message.size()), k_EP2PSendReliable, 0);
    for (const std::vector<uint8_t>& bytes : sent) {
        ASSERT_TRUE(peer.sendPacket(kLocalUser, bytes.data(), uint32_t(bytes.size()), k_EP2PSendReliable, 0));
    }
    struct Read
    {
        int8_t type;
        double stamp;
        size_t payload;
        bool message;
    };
    std::vector<Read> reads;
    ASSERT_TRUE(pumpUntil({&peer, &stranger}, [&] {
        std::unique_ptr<NetworkMessage> decoded;
        int8_t type = -1;
        double stamp = 0;
        std::vector<uint8_t> payload;
        while (lobby->readPacket(decoded, type, stamp, payload)) {
            reads.push_back({type, stamp, payload.size(), decoded != nullptr});
            decoded.reset();
        }
        return reads.size() >= 4;
    }));
    pumpUntil({&peer, &stranger}, [] { return false; }, 100);
    std::unique_ptr<NetworkMessage> decoded;
    int8_t type = -1;
    double stamp = 0;
    std::vector<uint8_t> payload;
    EXPECT_FALSE(lobby->readPacket(decoded, type, stamp, payload));
    ASSERT_EQ(reads.size(), 4u);
    EXPECT_EQ(reads[0].type, 0);
    EXPECT_EQ(reads[0].stamp, 2.0);
    EXPECT_TRUE(reads[0].message);
    EXPECT_EQ(reads[1].type, 2);
    EXPECT_EQ(reads[1].payload, 0u);
    EXPECT_FALSE(reads[1].message);
    EXPECT_EQ(reads[2].type, 3);
    EXPECT_FALSE(reads[2].message);
    EXPECT_EQ(reads[3].type, 5);
    EXPECT_EQ(reads[3].payload, 2u);
    EXPECT_FALSE(reads[3].message);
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
        {kLocalUser, 1, 0}, {kPeerUser, 2, 0}, {kPeerUser, 1, 1}, {kPeerUser, 1, 1},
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
    lobby.lock(true);
    EXPECT_EQ(assertionsNaming("Trying to lock lobby without a valid lobby id"), 1u);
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
    EXPECT_EQ(assertionsNaming("Trying to lock lobby"), 1u);

    // A failed entry is reported as well, and adds nothing.
    RecordingClient second;
    SteamLobby nowhere(second);
    nowhere.join(CSteamID(id + 1));
    ASSERT_TRUE(pumpUntil({&owner, &other}, [&] { return !second.entered.empty(); }));
    EXPECT_EQ(second.entered, std::vector<uint32_t>{uint32_t(k_EChatRoomEnterResponseDoesntExist)});
    EXPECT_EQ(nowhere.getConnectionCount(), 0u);
    EXPECT_FALSE(nowhere.getLobbyID().IsValid());
    EXPECT_EQ(assertionsNaming("k_EChatRoomEnterResponseSuccess"), 1u);
}

TEST_F(SteamLobbyTable, OnlyTheMembersOwnFailedSessionLeavesTheLobby)
{
    std::vector<uint8_t> bytes = {1, 2};
    CSteamID sender(42);
    EXPECT_EQ(SteamConnection::readPacket(bytes, sender), 0u);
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
