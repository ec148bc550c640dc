#include "steam/SteamSession.h"

#include "support/ChildProcess.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <map>
#include <memory>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Platform::SteamSession;
using Clock = std::chrono::steady_clock;

// The callbacks one session raised, by id, in order.
struct Raised
{
    std::vector<std::pair<int, std::vector<uint8_t>>> all;
    SteamSession::CallbackSink sink()
    {
        return [this](int id, const void* record, size_t size) {
            const uint8_t* bytes = static_cast<const uint8_t*>(record);
            all.emplace_back(id, std::vector<uint8_t>(bytes, bytes + size));
        };
    }
    template <typename Record>
    std::vector<Record> of() const
    {
        std::vector<Record> found;
        for (const auto& [id, bytes] : all) {
            if (id == Record::k_iCallback && bytes.size() == sizeof(Record)) {
                Record record;
                std::memcpy(&record, bytes.data(), sizeof(Record));
                found.push_back(record);
            }
        }
        return found;
    }
};

// Call results as SteamAPI_RunCallbacks delivers them: one receiver per call.
class Results
{
public:
    template <typename Record>
    void expect(SteamAPICall_t call)
    {
        receivers.push_back(std::make_unique<Receiver<Record>>(*this, call));
    }
    template <typename Record>
    Record get(SteamAPICall_t call) const
    {
        Record out;
        std::memcpy(&out, records.at(call).data(), sizeof(Record));
        return out;
    }
    bool has(SteamAPICall_t call) const { return records.count(call) != 0; }

private:
    template <typename Record>
    struct Receiver : CCallbackBase
    {
        Receiver(Results& owner, SteamAPICall_t call) : owner(owner) { SteamAPI_RegisterCallResult(this, call); }
        void Run(void*) override {}
        void Run(void* parameter, bool ioFailure, SteamAPICall_t call) override
        {
            EXPECT_FALSE(ioFailure);
            const uint8_t* bytes = static_cast<const uint8_t*>(parameter);
            owner.records[call].assign(bytes, bytes + sizeof(Record));
        }
        Results& owner;
    };

    std::vector<std::unique_ptr<CCallbackBase>> receivers;
    std::map<SteamAPICall_t, std::vector<uint8_t>> records;
};

// Polls the sessions and runs the callbacks until done or limitMs passed.
bool pumpUntil(const std::vector<SteamSession*>& sessions, const std::function<bool()>& done, int limitMs = 5000)
{
    auto end = Clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (Clock::now() > end) {
            return false;
        }
        for (SteamSession* session : sessions) {
            session->poll();
        }
        SteamAPI_RunCallbacks();
        usleep(2000);
    }
    return true;
}

struct SteamLobbyPair : testing::Test
{
    TestSupport::TempDir dir;
    Raised raisedA, raisedB;
    SteamSession a{1001, dir.path(), raisedA.sink()};
    SteamSession b{2002, dir.path(), raisedB.sink()};
    Results results;

    // a creates a public lobby of max members, b finds and joins it.
    uint64_t createAndJoin(int max)
    {
        SteamAPICall_t create = a.createLobby(k_ELobbyTypePublic, max);
        results.expect<LobbyCreated_t>(create);
        EXPECT_TRUE(pumpUntil({&a, &b}, [&] { return results.has(create); }));
        LobbyCreated_t created = results.get<LobbyCreated_t>(create);
        EXPECT_EQ(created.m_eResult, k_EResultOK);

        SteamAPICall_t list = b.requestLobbyList();
        results.expect<LobbyMatchList_t>(list);
        EXPECT_TRUE(pumpUntil({&a, &b}, [&] { return results.has(list); }));
        EXPECT_EQ(results.get<LobbyMatchList_t>(list).m_nLobbiesMatching, 1u);
        EXPECT_EQ(b.listedLobby(0), created.m_ulSteamIDLobby);

        SteamAPICall_t join = b.joinLobby(created.m_ulSteamIDLobby);
        results.expect<LobbyEnter_t>(join);
        EXPECT_TRUE(pumpUntil({&a, &b}, [&] { return results.has(join); }));
        EXPECT_EQ(results.get<LobbyEnter_t>(join).m_EChatRoomEnterResponse, uint32_t(k_EChatRoomEnterResponseSuccess));
        return created.m_ulSteamIDLobby;
    }
};

TEST_F(SteamLobbyPair, CreateListJoinAndBothSeeTwoMembersWhileAThirdFindsItFull)
{
    uint64_t lobby = createAndJoin(2);
    EXPECT_EQ(a.memberCount(lobby), 2);
    EXPECT_EQ(b.memberCount(lobby), 2);
    EXPECT_EQ(b.memberAt(lobby, 0), 1001u);
    EXPECT_EQ(b.memberAt(lobby, 1), 2002u);
    EXPECT_EQ(b.memberAt(lobby, 2), 0u);
    ASSERT_EQ(raisedA.of<LobbyChatUpdate_t>().size(), 1u);
    EXPECT_EQ(raisedA.of<LobbyChatUpdate_t>()[0].m_ulSteamIDUserChanged, 2002u);
    EXPECT_EQ(raisedA.of<LobbyChatUpdate_t>()[0].m_rgfChatMemberStateChange, 1u);

    Raised raisedC;
    SteamSession c{3003, dir.path(), raisedC.sink()};
    SteamAPICall_t list = c.requestLobbyList();
    results.expect<LobbyMatchList_t>(list);
    ASSERT_TRUE(pumpUntil({&a, &b, &c}, [&] { return results.has(list); }));
    EXPECT_EQ(results.get<LobbyMatchList_t>(list).m_nLobbiesMatching, 0u);
    SteamAPICall_t join = c.joinLobby(lobby);
    results.expect<LobbyEnter_t>(join);
    ASSERT_TRUE(pumpUntil({&a, &b, &c}, [&] { return results.has(join); }));
    EXPECT_EQ(results.get<LobbyEnter_t>(join).m_EChatRoomEnterResponse, uint32_t(k_EChatRoomEnterResponseFull));
    EXPECT_EQ(c.memberCount(lobby), 0);

    SteamAPICall_t nowhere = c.joinLobby(lobby + 1);
    results.expect<LobbyEnter_t>(nowhere);
    ASSERT_TRUE(pumpUntil({&a, &b, &c}, [&] { return results.has(nowhere); }));
    EXPECT_EQ(results.get<LobbyEnter_t>(nowhere).m_EChatRoomEnterResponse,
              uint32_t(k_EChatRoomEnterResponseDoesntExist));

    b.leaveLobby(lobby);
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return a.memberCount(lobby) == 1; }));
    EXPECT_EQ(raisedA.of<LobbyChatUpdate_t>().back().m_rgfChatMemberStateChange, 2u);
    EXPECT_TRUE(raisedA.of<P2PSessionConnectFail_t>().empty());
}

TEST_F(SteamLobbyPair, ALockedLobbyIsNotListedAndALobbyOfADeadProcessIsGone)
{
    uint64_t lobby = createAndJoin(4);
    EXPECT_FALSE(b.setLobbyJoinable(lobby, false));
    EXPECT_TRUE(a.setLobbyJoinable(lobby, false));
    SteamAPICall_t list = b.requestLobbyList();
    results.expect<LobbyMatchList_t>(list);
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return results.has(list); }));
    EXPECT_EQ(results.get<LobbyMatchList_t>(list).m_nLobbiesMatching, 0u);

    Platform::LobbyDirectory directory(dir.path() / "lobbies");
    Platform::LobbyEntry orphan;
    orphan.id = 77;
    orphan.version = Platform::kLobbyProtocolVersion;
    orphan.owner = 9;
    pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    orphan.pid = child;
    orphan.address = "127.0.0.1:9";
    orphan.type = k_ELobbyTypePublic;
    orphan.max = 2;
    orphan.heartbeat = Platform::wallClockMs();
    ASSERT_TRUE(directory.write(orphan));
    list = b.requestLobbyList();
    results.expect<LobbyMatchList_t>(list);
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return results.has(list); }));
    EXPECT_EQ(results.get<LobbyMatchList_t>(list).m_nLobbiesMatching, 0u);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "lobbies" / "77"));
}

TEST_F(SteamLobbyPair, APacketOfAnUnacceptedUserIsHeldUntilAcceptedAndTheLimitsHold)
{
    createAndJoin(2);
    for (uint8_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(b.sendPacket(1001, &i, 1, k_EP2PSendReliable, 0));
    }
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return !raisedA.of<P2PSessionRequest_t>().empty(); }));
    uint32_t size = 0;
    EXPECT_FALSE(a.packetAvailable(&size, 0));
    pumpUntil({&a, &b}, [] { return false; }, 100);
    EXPECT_EQ(raisedA.of<P2PSessionRequest_t>().size(), 1u);
    EXPECT_EQ(raisedA.of<P2PSessionRequest_t>()[0].m_steamIDRemote.ConvertToUint64(), 2002u);
    EXPECT_TRUE(a.acceptSession(2002));
    for (uint8_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return a.packetAvailable(&size, 0); }));
        uint8_t byte = 0xff;
        uint64_t sender = 0;
        ASSERT_TRUE(a.readPacket(&byte, 1, &size, &sender, 0));
        EXPECT_EQ(byte, i);
        EXPECT_EQ(sender, 2002u);
    }
    // a sends to b: that accepts a's session at b's side only once b accepts or sends; b sent first.
    const char unreliable[] = "quick";
    ASSERT_TRUE(a.sendPacket(2002, unreliable, sizeof(unreliable), k_EP2PSendUnreliable, 0));
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return b.packetAvailable(&size, 0); }));
    EXPECT_EQ(size, sizeof(unreliable));
    EXPECT_TRUE(raisedB.of<P2PSessionRequest_t>().empty());

    std::vector<uint8_t> big(1201);
    EXPECT_FALSE(a.sendPacket(2002, big.data(), uint32_t(big.size()), k_EP2PSendUnreliable, 0));
    EXPECT_TRUE(a.sendPacket(2002, big.data(), uint32_t(big.size()), k_EP2PSendReliable, 0));
    big.resize(1048577);
    EXPECT_FALSE(a.sendPacket(2002, big.data(), uint32_t(big.size()), k_EP2PSendReliable, 0));
    EXPECT_FALSE(a.sendPacket(4004, "x", 1, k_EP2PSendReliable, 0));
}

// A member that sends on a channel the game never reads fills what may wait unread, 16 MiB over every
// channel, and its further packets are dropped until the game reads some: the packets arrive as the
// host hands them to the session, each a megabyte on channel 9.
TEST_F(SteamLobbyPair, PacketsNobodyReadsWaitOnlyUpToTheUnreadLimit)
{
    createAndJoin(2);
    ASSERT_TRUE(a.acceptSession(2002));
    const auto arrive = [&](uint8_t fill) {
        Platform::NetEvent event;
        event.peer = b.getAddress();
        event.channel = 3;
        event.bytes.assign(9 + 1048576, fill);
        for (int i = 0; i < 8; ++i) {
            event.bytes[size_t(i)] = uint8_t(uint64_t(2002) >> (8 * i));
        }
        event.bytes[8] = 9;
        a.handleEvent(event);
    };
    for (uint8_t i = 0; i < 20; ++i) {
        arrive(i);
    }
    const auto readAll = [&] {
        std::vector<uint8_t> fills;
        uint32_t size = 0;
        std::vector<uint8_t> bytes(1048576);
        uint64_t sender = 0;
        while (a.packetAvailable(&size, 9) && a.readPacket(bytes.data(), uint32_t(bytes.size()), &size, &sender, 9)) {
            EXPECT_EQ(size, 1048576u);
            EXPECT_EQ(sender, 2002u);
            fills.push_back(bytes[0]);
        }
        return fills;
    };
    const std::vector<uint8_t> first = readAll();
    ASSERT_EQ(first.size(), 16u);
    EXPECT_EQ(first.front(), 0);
    EXPECT_EQ(first.back(), 15);
    // Read, they leave room again.
    arrive(42);
    EXPECT_EQ(readAll(), std::vector<uint8_t>{42});
}

// An invitation file is the lobby's decimal id as its name and "friend <id>\n" as its bytes.
TEST(SteamInvitation, OnlyADecimalNameAndTheFriendLineOfAnotherUserAreTaken)
{
    const struct
    {
        const char* name;
        std::string content;
        bool taken;
        uint64_t lobby;
        uint64_t from;
    } cases[] = {
        {"123", "friend 42\n", true, 123, 42},
        {"18446744073709551615", "friend 18446744073709551615\n", true, 18446744073709551615u, 18446744073709551615u},
        {"18446744073709551616", "friend 42\n", false, 0, 0},
        {"0", "friend 42\n", false, 0, 0},
        {"12a", "friend 42\n", false, 0, 0},
        {"", "friend 42\n", false, 0, 0},
        {"123", "friend 0\n", false, 123, 0},
        {"123", "friend 42", false, 123, 0},
        {"123", "friend \n", false, 123, 0},
        {"123", "friend\n", false, 123, 0},
        {"123", "", false, 123, 0},
        {"123", "friend -1\n", false, 123, 0},
        {"123", std::string("friend 42\n\0", 11), false, 123, 0},
        {"123", "Friend 42\n", false, 123, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.content);
        uint64_t lobby = 7;
        uint64_t from = 7;
        EXPECT_EQ(Platform::parseInvitation(c.name, c.content, lobby, from), c.taken);
        EXPECT_EQ(lobby, c.lobby);
        EXPECT_EQ(from, c.from);
    }
}

// A host that speaks the platform's wire form by hand, as anyone who reaches a port may: packets
// framed with whatever user id it likes, and lobby messages.
struct FakePeer
{
    Platform::NetContext net;

    void sendAs(const std::string& to, uint64_t claimed, size_t size, uint8_t fill)
    {
        std::vector<uint8_t> bytes(9 + size, fill);
        for (int i = 0; i < 8; ++i) {
            bytes[size_t(i)] = uint8_t(claimed >> (8 * i));
        }
        bytes[8] = 0;
        net.send(to, 0, bytes.data(), bytes.size(), true);
    }
    // Asks owner's lobby to take user; the answer's code, 0 when none came within 5 s.
    uint8_t join(const std::string& owner, uint64_t lobby, uint64_t claimed, const std::vector<SteamSession*>& others)
    {
        Platform::LobbyControl join;
        join.kind = Platform::LobbyControlKind::Join;
        join.version = Platform::kLobbyProtocolVersion;
        join.user = claimed;
        join.lobby = lobby;
        std::vector<uint8_t> bytes = Platform::encodeLobbyControl(join);
        net.send(owner, Platform::kLobbyControlChannel, bytes.data(), bytes.size(), true);
        uint8_t code = 0;
        pumpUntil(others, [&] {
            for (const Platform::NetEvent& event : net.receive()) {
                if (event.kind == Platform::NetEvent::Kind::Received && event.channel == Platform::kLobbyControlChannel) {
                    std::optional<Platform::LobbyControl> answer =
                        Platform::decodeLobbyControl(event.bytes.data(), event.bytes.size());
                    if (answer && answer->kind == Platform::LobbyControlKind::Enter) {
                        code = answer->code;
                    }
                }
            }
            return code != 0;
        });
        return code;
    }
};

// The sizes of the packets waiting at session on channel 0, read off.
std::vector<uint32_t> drain(SteamSession& session)
{
    std::vector<uint32_t> sizes;
    uint32_t size = 0;
    while (session.packetAvailable(&size, 0)) {
        std::vector<uint8_t> bytes(std::max<uint32_t>(size, 1));
        uint64_t sender = 0;
        session.readPacket(bytes.data(), uint32_t(bytes.size()), &size, &sender, 0);
        sizes.push_back(size);
    }
    return sizes;
}

// A link speaks for one user: the first id it used. It cannot speak or join for a member another
// link speaks for, nor join under a second id; what it sends before it is a member waits in a few
// small packets only, and is queued only once it entered and its session was accepted. A closed
// room takes no one.
TEST_F(SteamLobbyPair, ALinkSpeaksForOneUserAndAStrangerHoldsOnlyAFewSmallPackets)
{
    const uint64_t lobby = createAndJoin(3);
    a.acceptSession(2002);
    FakePeer fake;
    ASSERT_TRUE(fake.net.isOpen());

    // Under the member's id: dropped, and the member's own packets still come.
    fake.sendAs(a.getAddress(), 2002, 10, 0xee);
    EXPECT_EQ(fake.join(a.getAddress(), lobby, 2002, {&a, &b}), uint8_t(k_EChatRoomEnterResponseError));
    ASSERT_TRUE(b.sendPacket(1001, "mine", 4, k_EP2PSendReliable, 0));
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] { uint32_t size = 0; return a.packetAvailable(&size, 0); }));
    EXPECT_EQ(drain(a), std::vector<uint32_t>{4});
    EXPECT_EQ(a.memberCount(lobby), 2);

    // A stranger under a new id: one session request, and of its packets only the first few small
    // ones wait: 3,000 bytes, not the 2,000 after them, three of 100 and none of the rest.
    fake.sendAs(a.getAddress(), 3003, 3000, 1);
    fake.sendAs(a.getAddress(), 3003, 2000, 2);
    for (int i = 0; i < 9; ++i) {
        fake.sendAs(a.getAddress(), 3003, 100, 3);
    }
    // Another id on the same link is refused, as a packet and as a join.
    fake.sendAs(a.getAddress(), 4004, 10, 4);
    EXPECT_EQ(fake.join(a.getAddress(), lobby, 4004, {&a, &b}), uint8_t(k_EChatRoomEnterResponseError));
    EXPECT_TRUE(a.acceptSession(3003));
    EXPECT_TRUE(drain(a).empty()) << "a stranger's packets are never queued";
    std::vector<uint64_t> requests;
    for (const P2PSessionRequest_t& request : raisedA.of<P2PSessionRequest_t>()) {
        requests.push_back(request.m_steamIDRemote.ConvertToUint64());
    }
    EXPECT_EQ(std::count(requests.begin(), requests.end(), 3003u), 1);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), 4004u), 0);

    // Entered under its own id, what it held waits as the member's until accepted.
    EXPECT_EQ(fake.join(a.getAddress(), lobby, 3003, {&a, &b}), uint8_t(k_EChatRoomEnterResponseSuccess));
    EXPECT_EQ(a.memberCount(lobby), 3);
    EXPECT_TRUE(a.acceptSession(3003));
    EXPECT_EQ(drain(a), (std::vector<uint32_t>{3000, 100, 100, 100}));

    // Closed, the room takes no one, whatever id a new link names.
    ASSERT_TRUE(a.setLobbyJoinable(lobby, false));
    a.leaveLobby(lobby);
    const uint64_t second = createAndJoin(3);
    ASSERT_TRUE(a.setLobbyJoinable(second, false));
    FakePeer late;
    EXPECT_EQ(late.join(a.getAddress(), second, 5005, {&a, &b}), uint8_t(k_EChatRoomEnterResponseFull));
    EXPECT_EQ(a.memberCount(second), 2);
}

std::vector<std::string> steamMessages;

void recordSteamMessage(int severity, const char* text)
{
    if (severity == 0) {
        steamMessages.emplace_back(text);
    }
}

TEST_F(SteamLobbyPair, AnInvitationIsLoggedWrittenAndRaisedWhereInvitationsAreAccepted)
{
    uint64_t lobby = createAndJoin(2);
    SteamClient()->SetWarningMessageHook(recordSteamMessage);
    a.activateOverlay("Friends");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "invites"));
    a.activateOverlay("LobbyInvite");
    SteamClient()->SetWarningMessageHook(nullptr);
    ASSERT_EQ(steamMessages.size(), 1u);
    EXPECT_EQ(steamMessages[0], "+connect_lobby " + std::to_string(lobby));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "invites" / std::to_string(lobby)));

    Raised raisedC;
    SteamSession c{3003, dir.path(), raisedC.sink()};
    c.poll();
    EXPECT_TRUE(raisedC.of<GameLobbyJoinRequested_t>().empty());
    TestSupport::ScopedEnvironment accept("PIMLOX_AUTO_ACCEPT_INVITES", "1");
    SteamSession d{4004, dir.path(), raisedC.sink()};
    d.poll();
    ASSERT_EQ(raisedC.of<GameLobbyJoinRequested_t>().size(), 1u);
    EXPECT_EQ(raisedC.of<GameLobbyJoinRequested_t>()[0].m_steamIDLobby.ConvertToUint64(), lobby);
    EXPECT_EQ(raisedC.of<GameLobbyJoinRequested_t>()[0].m_steamIDFriend.ConvertToUint64(), 1001u);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "invites" / std::to_string(lobby)));
}

TEST(SteamLobbyAcrossHosts, AnOwnerOnAnotherAddressIsFoundThroughThePeersList)
{
    TestSupport::TempDir ownerHome;
    TestSupport::TempDir joinerHome;
    Raised raisedOwner, raisedJoiner;
    SteamSession owner{1, ownerHome.path(), raisedOwner.sink(), "127.0.0.2"};
    ASSERT_EQ(owner.getAddress().rfind("127.0.0.2:", 0), 0u);
    TestSupport::ScopedEnvironment peers("PIMLOX_NET_PEERS", ("127.0.0.9:1, " + owner.getAddress()).c_str());
    SteamSession joiner{2, joinerHome.path(), raisedJoiner.sink()};
    Results results;
    SteamAPICall_t create = owner.createLobby(k_ELobbyTypePublic, 2);
    results.expect<LobbyCreated_t>(create);
    ASSERT_TRUE(pumpUntil({&owner, &joiner}, [&] { return results.has(create); }));

    SteamAPICall_t list = joiner.requestLobbyList();
    results.expect<LobbyMatchList_t>(list);
    // The host that does not answer makes the list wait its 2 s at most.
    ASSERT_TRUE(pumpUntil({&owner, &joiner}, [&] { return results.has(list); }));
    ASSERT_EQ(results.get<LobbyMatchList_t>(list).m_nLobbiesMatching, 1u);
    SteamAPICall_t join = joiner.joinLobby(joiner.listedLobby(0));
    results.expect<LobbyEnter_t>(join);
    ASSERT_TRUE(pumpUntil({&owner, &joiner}, [&] { return results.has(join); }));
    ASSERT_EQ(results.get<LobbyEnter_t>(join).m_EChatRoomEnterResponse, uint32_t(k_EChatRoomEnterResponseSuccess));

    uint32_t size = 0;
    ASSERT_TRUE(joiner.sendPacket(1, "to owner", 8, k_EP2PSendReliable, 0));
    ASSERT_TRUE(owner.sendPacket(2, "to joiner", 9, k_EP2PSendReliable, 0));
    ASSERT_TRUE(pumpUntil({&owner, &joiner}, [&] { return owner.packetAvailable(&size, 0); }));
    EXPECT_EQ(size, 8u);
    ASSERT_TRUE(pumpUntil({&owner, &joiner}, [&] { return joiner.packetAvailable(&size, 0); }));
    EXPECT_EQ(size, 9u);
}

TEST(SteamLobbyFailure, AKilledOwnerRaisesTheSessionFailureAndADisconnectWithinFiveSeconds)
{
    TestSupport::TempDir dir;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        Raised raised;
        SteamSession owner{1, dir.path(), raised.sink()};
        owner.createLobby(k_ELobbyTypePublic, 2);
        char byte = 1;
        if (write(ready[1], &byte, 1) != 1) {
            _exit(1);
        }
        for (;;) {
            owner.poll();
            usleep(2000);
        }
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);

    Raised raised;
    SteamSession joiner{2, dir.path(), raised.sink()};
    Results results;
    SteamAPICall_t list = joiner.requestLobbyList();
    results.expect<LobbyMatchList_t>(list);
    ASSERT_TRUE(pumpUntil({&joiner}, [&] { return results.has(list); }));
    ASSERT_EQ(results.get<LobbyMatchList_t>(list).m_nLobbiesMatching, 1u);
    uint64_t lobby = joiner.listedLobby(0);
    SteamAPICall_t join = joiner.joinLobby(lobby);
    results.expect<LobbyEnter_t>(join);
    ASSERT_TRUE(pumpUntil({&joiner}, [&] { return results.has(join); }));
    ASSERT_EQ(joiner.memberCount(lobby), 2);

    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    auto start = Clock::now();
    ASSERT_TRUE(pumpUntil({&joiner}, [&] { return !raised.of<P2PSessionConnectFail_t>().empty(); }, 8000));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(5500));
    EXPECT_EQ(raised.of<P2PSessionConnectFail_t>()[0].m_steamIDRemote.ConvertToUint64(), 1u);
    ASSERT_FALSE(raised.of<LobbyChatUpdate_t>().empty());
    EXPECT_EQ(raised.of<LobbyChatUpdate_t>().back().m_rgfChatMemberStateChange, 4u);
    EXPECT_EQ(joiner.memberCount(lobby), 1);
}

// Two members play for seconds at 60 frames a second with share of the datagrams lost both ways:
// each frame each sends one reliable and one unreliable packet and reads what arrived. Every
// reliable packet must arrive, in order, within drainMs after the last frame, and neither session
// may fail. The worst delay of a reliable packet is printed.
void playLossy(const char* share, int seconds, int drainMs)
{
    TestSupport::ScopedEnvironment loss("PIMLOX_NET_LOSS", share);
    // The same datagrams are dropped from run to run, whatever the clock and the ports.
    TestSupport::ScopedEnvironment seed("PIMLOX_NET_LOSS_SEED", "20261228");
    TestSupport::TempDir dir;
    Raised raisedA, raisedB;
    SteamSession a{1001, dir.path(), raisedA.sink()};
    SteamSession b{2002, dir.path(), raisedB.sink()};
    Results results;
    SteamAPICall_t create = a.createLobby(k_ELobbyTypePublic, 2);
    results.expect<LobbyCreated_t>(create);
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return results.has(create); }));
    uint64_t lobby = results.get<LobbyCreated_t>(create).m_ulSteamIDLobby;
    // Over a lossy link the hand-shake may outlast the call's 5 s; a player would try again.
    uint32_t response = 0;
    for (int attempt = 0; attempt < 4 && response != k_EChatRoomEnterResponseSuccess; ++attempt) {
        SteamAPICall_t join = b.joinLobby(lobby);
        results.expect<LobbyEnter_t>(join);
        ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return results.has(join); }, 6000));
        response = results.get<LobbyEnter_t>(join).m_EChatRoomEnterResponse;
    }
    ASSERT_EQ(response, uint32_t(k_EChatRoomEnterResponseSuccess));
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return a.memberCount(lobby) == 2; }));
    a.acceptSession(2002);
    b.acceptSession(1001);

    struct Side
    {
        SteamSession* self;
        uint64_t other;
        uint32_t sent = 0;
        uint32_t received = 0;
        double worstDelayMs = 0;
    };
    Side sides[2] = {{&a, 2002}, {&b, 1001}};
    auto since = [start = Clock::now()] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
    auto readAll = [&](Side& side) {
        uint32_t size = 0;
        while (side.self->packetAvailable(&size, 0)) {
            uint8_t bytes[16] = {};
            uint64_t sender = 0;
            ASSERT_TRUE(side.self->readPacket(bytes, sizeof(bytes), &size, &sender, 0));
            if (bytes[0] != 1) {
                continue;
            }
            uint32_t number = 0;
            double sentAt = 0;
            std::memcpy(&number, bytes + 1, sizeof(number));
            std::memcpy(&sentAt, bytes + 5, sizeof(sentAt));
            ASSERT_EQ(number, side.received);
            ++side.received;
            side.worstDelayMs = std::max(side.worstDelayMs, since() - sentAt);
        }
    };
    const int frames = seconds * 60;
    auto frameStart = Clock::now();
    for (int frame = 0; frame < frames; ++frame) {
        for (Side& side : sides) {
            uint8_t bytes[13] = {1};
            double now = since();
            std::memcpy(bytes + 1, &side.sent, sizeof(side.sent));
            std::memcpy(bytes + 5, &now, sizeof(now));
            ASSERT_TRUE(side.self->sendPacket(side.other, bytes, sizeof(bytes), k_EP2PSendReliable, 0));
            ++side.sent;
            bytes[0] = 0;
            side.self->sendPacket(side.other, bytes, sizeof(bytes), k_EP2PSendUnreliable, 0);
            side.self->poll();
            readAll(side);
        }
        SteamAPI_RunCallbacks();
        frameStart += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(frameStart);
    }
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] {
        readAll(sides[0]);
        readAll(sides[1]);
        return sides[0].received == sides[1].sent && sides[1].received == sides[0].sent;
    }, drainMs));
    EXPECT_TRUE(raisedA.of<P2PSessionConnectFail_t>().empty());
    EXPECT_TRUE(raisedB.of<P2PSessionConnectFail_t>().empty());
    EXPECT_EQ(a.memberCount(lobby), 2);
    EXPECT_EQ(b.memberCount(lobby), 2);
    std::printf("loss %s: %u reliable packets each way, worst delay %.1f ms and %.1f ms\n", share, sides[0].sent,
                sides[0].worstDelayMs, sides[1].worstDelayMs);
}

TEST(SteamLobbyLoss, ATenthLostForTwentySecondsCostsNoReliablePacket)
{
    playLossy("0.1", 20, 5000);
}

// At three tenths lost both ways ENet resends a reliable packet many times over; the link must hold,
// and with a resend at least every second every reliable packet still comes, in order, soon after
// the play ends.
TEST(SteamLobbyLoss, ThreeTenthsLostStillKeepsTheMembersConnected)
{
    playLossy("0.3", 10, 5000);
}

// A process-wide object made before the process's own session, as the game's network manager is,
// leaves its lobby from its destructor at exit: the session must still be there then. The session is
// made once a process, so the object lives in a run of this program of its own, where no earlier
// test made it.
TEST(SteamProcessSession, AnObjectMadeBeforeItLeavesItsLobbyAtExit)
{
    // The child's user data folder: the test program's own environment points XDG_DATA_HOME at the
    // parent's folder in every child it starts.
    constexpr const char* kChild = "PIMLOX_PROCESS_SESSION_CHILD";
    if (const char* folder = std::getenv(kChild)) {
        setenv("XDG_DATA_HOME", folder, 1);
        struct LeavesAtExit
        {
            ~LeavesAtExit() { SteamMatchmaking()->LeaveLobby(CSteamID(lobby)); }
            uint64_t lobby = 0;
        };
        static LeavesAtExit owner;
        Results results;
        SteamAPICall_t create = SteamMatchmaking()->CreateLobby(k_ELobbyTypePublic, 2);
        results.expect<LobbyCreated_t>(create);
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (!results.has(create) && Clock::now() < end) {
            SteamAPI_RunCallbacks();
            usleep(2000);
        }
        owner.lobby = results.has(create) ? results.get<LobbyCreated_t>(create).m_ulSteamIDLobby : 0;
        const std::filesystem::path lobbies = std::filesystem::path(folder) / "pimlox" / "net" / "lobbies";
        const bool listed =
            owner.lobby != 0 && std::filesystem::exists(lobbies / std::to_string(owner.lobby));
        std::fflush(nullptr);
        std::exit(listed ? 0 : 3);
    }
    TestSupport::TempDir home;
    TestSupport::ScopedEnvironment inChild(kChild, home.path().c_str());
    const TestSupport::ChildOutcome run =
        TestSupport::runProgram({std::filesystem::read_symlink("/proc/self/exe").string(),
                                 "--gtest_filter=SteamProcessSession.AnObjectMadeBeforeItLeavesItsLobbyAtExit"});
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    const std::filesystem::path lobbies = home.path() / "pimlox" / "net" / "lobbies";
    EXPECT_TRUE(std::filesystem::is_empty(lobbies));
}

} // namespace
