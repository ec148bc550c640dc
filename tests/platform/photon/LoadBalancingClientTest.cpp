/*
 * Runs several load balancing clients in one process and checks what they report to their
 * listeners. Calls on a client start an operation, repeated service calls carry it on, and the
 * outcome arrives as a listener notification that is recorded as a line of text. The tests pump
 * the clients until an expected line appears, then check states, rooms and error codes. A client
 * has to be connected before it can create or join a room.
 */
#include "photon/LoadBalancingClient.h"

#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ExitGames::LoadBalancing;
using ExitGames::Common::Hashtable;
using Clock = std::chrono::steady_clock;

// Every notification as a line: its name and its numbers.
struct RecordingListener final : Listener
{
    void connectionErrorReturn(int32_t errorCode) override
    {
        add("connectionError " + std::to_string(errorCode));
    }
    // Keeps the level and drops the message, so tests do not depend on its wording.
    void debugReturn(int32_t level, const std::wstring&) override { add("debug " + std::to_string(level)); }
    void joinRoomEventAction(int32_t playerNumber, const std::vector<int32_t>& numbers,
                             const Player&) override
    {
        add("joined " + std::to_string(playerNumber) + " of " + std::to_string(numbers.size()));
    }
    void leaveRoomEventAction(int32_t playerNumber) override { add("left " + std::to_string(playerNumber)); }
    void customEventAction(int32_t playerNumber, uint8_t eventCode,
                           const std::vector<uint8_t>& content) override
    {
        add("event " + std::to_string(eventCode) + " from " + std::to_string(playerNumber));
        contents.push_back(content);
    }
    void connectReturn(int32_t errorCode, const std::wstring&) override
    {
        add("connect " + std::to_string(errorCode));
    }
    void disconnectReturn() override { add("disconnect"); }
    void createRoomReturn(int32_t player, const Properties&, const Properties&, int32_t errorCode,
                          const std::wstring&) override
    {
        // Player number first, then error code: "create 1 0" is player 1 with no error, while a
        // refused call gives player 0, as in "create 0 -3".
        add("create " + std::to_string(player) + " " + std::to_string(errorCode));
    }
    void joinRoomReturn(int32_t player, const Properties& room, const Properties&, int32_t errorCode,
                        const std::wstring&) override
    {
        add("join " + std::to_string(player) + " " + std::to_string(errorCode));
        roomProperties = room;
    }
    void joinRandomRoomReturn(int32_t player, const Properties& room, const Properties&, int32_t errorCode,
                              const std::wstring&) override
    {
        add("random " + std::to_string(player) + " " + std::to_string(errorCode));
        roomProperties = room;
    }

    void add(const std::string& line) { lines.push_back(line); }
    // Matches whole lines among all those recorded so far. An old line satisfies a new wait at
    // once, so clear lines before waiting for a repeat.
    bool has(const std::string& line) const
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    std::vector<std::string> lines;
    std::vector<std::vector<uint8_t>> contents;
    Properties roomProperties;
};

struct Peer
{
    Peer() : client(listener, L"00000000-0000-0000-0000-000000000000", L"1.0.1.0", L"pimlox", 0) {}
    // Declared before client because members are built in this order: the listener exists when the
    // client receives it and is destroyed after it.
    RecordingListener listener;
    Client client;
};

// Services every client until done holds, at most 5 s.
bool pumpUntil(const std::vector<Peer*>& peers, const std::function<bool()>& done)
{
    // The limit covers the whole wait, and done is tested before the clock, so a condition that
    // already holds succeeds without servicing anyone.
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (Clock::now() > end) {
            return false;
        }
        // Only the listed peers are serviced, so a test must also list each peer whose own
        // notifications it waits for.
        for (Peer* peer : peers) {
            peer->client.service();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Takes a peer to the lobby, the state from which rooms can be created or joined. A failed ASSERT
// ends only this helper, not the test that called it.
void connect(Peer& peer)
{
    ASSERT_TRUE(peer.client.connect(kRegionHosts[0]));
    EXPECT_EQ(peer.client.getState(), kStateConnecting);
    ASSERT_TRUE(pumpUntil({&peer}, [&] { return peer.listener.has("connect 0"); }));
    EXPECT_EQ(peer.client.getState(), kStateJoinedLobby);
    EXPECT_NE(peer.client.getPeerId(), 0);
}

TEST(LoadBalancingClient, TwoPlayersMeetInANamedRoomAndExchangeEvents)
{
    Peer host;
    Peer guest;
    connect(host);
    connect(guest);
    // The last argument names the property that the random join in the next test filters by. The
    // limit of 2 is reached once the guest is in.
    ASSERT_TRUE(host.client.opCreateRoom(L"meeting", true, true, 2, {{"invite", "n"}}, {"invite"}));
    ASSERT_TRUE(pumpUntil({&host}, [&] { return host.listener.has("create 1 0"); }));
    EXPECT_EQ(host.client.getState(), kStateJoined);

    ASSERT_TRUE(guest.client.opJoinRoom(L"meeting"));
    ASSERT_TRUE(pumpUntil({&host, &guest}, [&] { return guest.listener.has("join 2 0"); }));
    EXPECT_TRUE(host.listener.has("joined 2 of 2"));
    EXPECT_EQ(guest.listener.roomProperties, (Properties{{"invite", "n"}}));
    ASSERT_NE(guest.client.getCurrentlyJoinedRoom(), nullptr);
    EXPECT_EQ(guest.client.getCurrentlyJoinedRoom()->name, L"meeting");
    EXPECT_EQ(guest.client.getCurrentlyJoinedRoom()->players.size(), 2u);

    Hashtable content;
    content.put(0, 3.5);
    EXPECT_TRUE(host.client.opRaiseEvent(true, content, 4, 4));
    EXPECT_TRUE(host.client.opRaiseEvent(false, content, 1, 1));
    // No service call has run since the two raises, so both still wait in the queue. Pumping then
    // brings the count to 0.
    EXPECT_EQ(host.client.getQueuedOutgoingCommands(), 2);
    ASSERT_TRUE(pumpUntil({&host, &guest}, [&] { return guest.listener.contents.size() == 2; }));
    EXPECT_EQ(host.client.getQueuedOutgoingCommands(), 0);
    EXPECT_TRUE(guest.listener.has("event 4 from 1"));
    // Both events carry the same content, so this holds whichever of them arrives first.
    EXPECT_EQ(guest.listener.contents[0], content.encode());

    guest.client.disconnect();
    ASSERT_TRUE(pumpUntil({&host, &guest}, [&] { return host.listener.has("left 2"); }));
    EXPECT_TRUE(guest.listener.has("disconnect"));
    EXPECT_EQ(guest.client.getState(), kStateDisconnected);
    EXPECT_EQ(host.client.getCurrentlyJoinedRoom()->players.size(), 1u);
}

TEST(LoadBalancingClient, JoinsFailWithThePhotonCodes)
{
    Peer host;
    Peer guest;
    Peer third;
    connect(host);
    connect(guest);
    connect(third);
    // Nothing to join yet.
    ASSERT_TRUE(guest.client.opJoinRoom(L"nowhere"));
    ASSERT_TRUE(pumpUntil({&guest}, [&] { return guest.listener.has("join 0 32758"); }));

    // An invitation room is not found by a random join, but by its name.
    ASSERT_TRUE(host.client.opCreateRoom(L"invited", true, true, 2, {{"invite", "y"}}, {"invite"}));
    pumpUntil({&host}, [&] { return host.listener.has("create 1 0"); });
    // Drops the earlier failed join, so the waits below see only new results.
    guest.listener.lines.clear();
    // The only room made here has invite "y", so a filter for "n" finds no match and the call ends
    // in 32760.
    guest.client.opJoinRandomRoom({{"invite", "n"}}, 2);
    ASSERT_TRUE(pumpUntil({&guest}, [&] { return guest.listener.has("random 0 32760"); }));
    guest.client.opJoinRoom(L"invited");
    ASSERT_TRUE(pumpUntil({&host, &guest}, [&] { return guest.listener.has("join 2 0"); }));

    // Full, and closed.
    third.client.opJoinRoom(L"invited");
    ASSERT_TRUE(pumpUntil({&host, &third}, [&] { return third.listener.has("join 0 32765"); }));
    // A refused join leaves the client in the lobby, ready for the next attempt below.
    EXPECT_EQ(third.client.getState(), kStateJoinedLobby);
    // Frees a place before the room is closed. Otherwise the room would be both full and closed,
    // and the code could not show which check refused the join.
    guest.client.disconnect();
    ASSERT_TRUE(pumpUntil({&host, &guest}, [&] { return host.listener.has("left 2"); }));
    host.client.setRoomOpen(false);
    third.listener.lines.clear();
    third.client.opJoinRoom(L"invited");
    ASSERT_TRUE(pumpUntil({&host, &third}, [&] { return third.listener.has("join 0 32764"); }));
}

TEST(LoadBalancingClient, RefusesWhatItsStateDoesNotAllow)
{
    Peer peer;
    EXPECT_EQ(peer.client.getState(), kStatePeerCreated);
    // Refused calls return false, and for create and join the listener is told too, with error -3.
    EXPECT_FALSE(peer.client.opCreateRoom(L"early", true, true, 2, {}, {}));
    EXPECT_FALSE(peer.client.opJoinRoom(L"early"));
    EXPECT_FALSE(peer.client.opRaiseEvent(true, Hashtable(), 0));
    peer.client.disconnect();
    EXPECT_FALSE(peer.client.connect("elsewhere.invalid"));
    peer.client.service();
    // Compares the entire list, so the order counts and one notification too many fails the test
    // as well.
    EXPECT_EQ(peer.listener.lines, (std::vector<std::string>{"create 0 -3", "join 0 -3", "debug 1",
                                                             "disconnect", "connectionError 1039"}));
    EXPECT_EQ(peer.client.getState(), kStateDisconnected);
    // A disconnected client connects again.
    connect(peer);
}

TEST(LoadBalancingClient, ARegionTakesItsTestDelayToConnectAndAsItsRoundTrip)
{
    // Set before the peer exists, so the delay is in place whenever the client reads it.
    TestSupport::ScopedEnvironment delay("PIMLOX_PHOTON_DELAY_US", "150");
    Peer peer;
    const auto start = Clock::now();
    ASSERT_TRUE(peer.client.connect(kRegionHosts[1]));
    ASSERT_TRUE(pumpUntil({&peer}, [&] { return peer.listener.has("connect 0"); }));
    // Only a lower bound, since a busy machine may take longer. The round trip below is compared
    // exactly, as it must equal the configured 150.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(150));
    EXPECT_EQ(peer.client.getRoundTripTime(), 150);
}

} // namespace
