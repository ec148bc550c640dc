/*
 * Drives a NetworkManager over a RecordingNetClient, which logs the operations it is asked for and
 * answers them with scripted result codes, so online play is tested without a network. An entry
 * point such as quickMatch sets a state and queues tasks; repeated update calls run that queue,
 * and the tests then compare state, guest flag, task count, last error and the client's call log.
 * The first argument of update is false for the first pass of a frame and true for the second.
 * Voice services, the Steam flag, the environment and the message clock are process-wide, so tests
 * that change them put them back.
 */
#include "RecordingNetClient.h"

#include "Networking/CharacterEventPackets.h"
#include "Networking/LevelFlowMessages.h"
#include "Networking/NetworkManager.h"
#include "Networking/NetworkMessage.h"
#include "Networking/NetworkTasks.h"
#include "Networking/ObjectEventPackets.h"
#include "Networking/PingTask.h"
#include "Networking/VoiceServices.h"

#include "Application/InputManager.h"
#include "Application/NetworkServices.h"

#include "Foundation/Constants.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Logs its calls as short words, so a test can compare the order of the voice steps or look at the
// last one.
class RecordingVoiceServices final : public VoiceServices
{
public:
    void createVoiceChatManager() override { calls.push_back("create"); }
    void startVoiceChat() override { calls.push_back("start"); }
    void stopVoiceChat() override { calls.push_back("stop"); }
    VoiceChatManager* getVoiceChatManager() override { return nullptr; }
    std::vector<std::string> calls;
};

class NetworkManagerTest : public ::testing::Test
{
protected:
    NetworkManagerTest()
    {
        auto made = std::make_unique<RecordingNetClient>();
        // The manager takes ownership of the client, so the raw pointer is fetched before the
        // move; it stays valid as long as the manager lives.
        client = made.get();
        manager = std::make_unique<NetworkManager>(std::move(made));
        setVoiceServices(&voice);
    }
    // Members are destroyed in reverse order, voice before manager. Clearing the global pointer
    // first keeps it from dangling while the manager is torn down.
    ~NetworkManagerTest() override { setVoiceServices(nullptr); }

    // Runs first passes only, the kind that may change the state. A task that is answered at once
    // takes two of them: one to start it and one to remove it.
    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            manager->update(false, kFrame);
        }
    }

    RecordingNetClient* client = nullptr;
    std::unique_ptr<NetworkManager> manager;
    RecordingVoiceServices voice;
};

// The dynamic_cast of a null pointer is null, so a null front task reads as false instead of
// crashing the test.
template <class Task> bool frontIs(const NetworkManager& manager)
{
    return dynamic_cast<const Task*>(manager.getFrontTask()) != nullptr;
}

// Without a best region the queue holds two more tasks, 5 against 3. No update runs here, so the
// state and the queue are both set inside quickMatch itself.
TEST_F(NetworkManagerTest, QuickMatchMeasuresTheRegionsOnlyWhileNoBestRegionIsKnown)
{
    manager->quickMatch();
    EXPECT_EQ(manager->getTaskCount(), 5u);
    EXPECT_EQ(manager->getState(), NetworkManager::kJoiningRandomRoom);

    manager->setBestRegion("eu");
    // The count of 3, not 8, shows that a second request replaces the queue instead of adding to
    // it. The voice manager is asked for again on each request.
    manager->quickMatch();
    EXPECT_EQ(manager->getTaskCount(), 3u);
    EXPECT_TRUE(frontIs<DisconnectTask>(*manager));
    EXPECT_EQ(voice.calls, (std::vector<std::string>{"create", "create"}));
}

// One row of the walk test: the call that starts it, the scripted client, and what must hold once
// the queue has run.
struct WalkCase
{
    std::string name;
    std::function<void(NetworkManager&)> entry;
    // Maps an operation to its result code, 0 being success. An operation left out is never
    // answered, which is how the last row keeps its join waiting; disconnect needs no entry.
    std::map<std::string, int32_t> answers;
    int32_t state;
    int32_t guestFlag;
    size_t tasksLeft;
    int32_t errorCode;
    int32_t errorSubCode;
    // Defaulted so that only the row about a full room has to give a player count.
    int32_t players = 0;
};

// Creating a room leaves the guest flag at 0 and a successful join sets it to 1. A failure empties
// the queue and gives error 6 with the client's result code as sub code, except that a random join
// answered 32760 goes on to create a room.
TEST_F(NetworkManagerTest, EntryPointsWalkTheirTasksToTheirStates)
{
    const std::vector<WalkCase> cases = {
        {"quick match joins as the guest", [](NetworkManager& m) { m.quickMatch(); },
         {{"connect", 0}, {"joinRandomRoom", 0}}, NetworkManager::kWaitingForPlayer, 1, 0, 0, 0},
        {"quick match without a room makes one", [](NetworkManager& m) { m.quickMatch(); },
         {{"connect", 0}, {"joinRandomRoom", 32760}, {"createRoom", 0}}, NetworkManager::kWaitingForPlayer, 0, 0,
         0, 0},
        {"an invitation room is made by this machine", [](NetworkManager& m) { m.hostRoom(); },
         {{"connect", 0}, {"createRoom", 0}}, NetworkManager::kWaitingForPlayer, 0, 0, 0, 0},
        {"a named room is made by this machine", [](NetworkManager& m) { m.hostRoomByName("r"); },
         {{"connect", 0}, {"createRoom", 0}}, NetworkManager::kWaitingForPlayer, 0, 0, 0, 0},
        {"a named room joined is full at once", [](NetworkManager& m) { m.joinRoomByName("r"); },
         {{"connect", 0}, {"joinRoom", 0}}, NetworkManager::kRoomFull, 1, 0, 0, 0, 2},
        {"a failed connection ends the quick match", [](NetworkManager& m) { m.quickMatch(); },
         {{"connect", 1040}}, NetworkManager::kFailed, 0, 0, 6, 1040},
        {"a failed invitation room ends the host", [](NetworkManager& m) { m.hostRoom(); },
         {{"connect", 0}, {"createRoom", 32766}}, NetworkManager::kFailed, 0, 0, 6, 32766},
        {"a join never answered keeps waiting", [](NetworkManager& m) { m.joinRoomByName("r"); },
         {{"connect", 0}}, NetworkManager::kJoiningNamedRoom, 0, 1, 0, 0},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto made = std::make_unique<RecordingNetClient>();
        made->answers = c.answers;
        made->playerCount = c.players;
        // A fresh manager per row keeps errors and tasks of one walk out of the next; the
        // fixture's own manager stays idle.
        NetworkManager walker(std::move(made));
        c.entry(walker);
        // Twenty frames are more than the longest queue here needs at two frames a task, so a task
        // still left is one that was not answered.
        for (int i = 0; i < 20; ++i) {
            walker.update(false, kFrame);
        }
        EXPECT_EQ(walker.getState(), c.state);
        EXPECT_EQ(walker.getGuestFlag(), c.guestFlag);
        EXPECT_EQ(walker.getTaskCount(), c.tasksLeft);
        NetworkError error;
        walker.getLastError(error);
        EXPECT_EQ(error.getCode(), c.errorCode);
        EXPECT_EQ(error.getSubCode(), c.errorSubCode);
    }
}

// Result 32760 of the random join is not treated as an error: the queue is replaced by a single
// room creation over the connection that already exists.
TEST_F(NetworkManagerTest, NoRandomRoomTurnsTheQuickMatchIntoOnlyARoomCreation)
{
    client->answers = {{"connect", 0}, {"joinRandomRoom", 32760}};
    manager->setBestRegion("eu");
    manager->quickMatch();
    // The known region gives three tasks. Frames 1 and 2 start and remove the disconnect, 3 and 4
    // the connect, 5 starts the random join, and 6 takes its failure and queues the HostRoomTask.
    frames(6);
    EXPECT_EQ(manager->getState(), NetworkManager::kCreatingRoomAfterNoMatch);
    ASSERT_EQ(manager->getTaskCount(), 1u);
    EXPECT_TRUE(frontIs<HostRoomTask>(*manager));
    NetworkError error;
    manager->getLastError(error);
    EXPECT_EQ(error.getCode(), 0);

    const size_t connects = client->callsStartingWith("connect").size();
    // The answer comes in time although it is added this late, because the new task has been
    // queued but not started. The next frame starts it and the one after removes it.
    client->answers["createRoom"] = 0;
    frames(2);
    EXPECT_EQ(client->callsStartingWith("connect").size(), connects) << "no new connection";
    EXPECT_EQ(client->callsStartingWith("createRoom").size(), 1u);
    EXPECT_EQ(manager->getState(), NetworkManager::kWaitingForPlayer);
    EXPECT_EQ(manager->getGuestFlag(), 0);
}

// Follows a hosted room from waiting to full to failed, changing nothing but the client's player
// count between updates.
TEST_F(NetworkManagerTest, AFullRoomIsLockedAndStartsTheVoice)
{
    client->answers = {{"connect", 0}, {"createRoom", 0}};
    manager->hostRoomByName("r");
    // Disconnect, connect and room creation take two frames each, so the sixth frame is the first
    // that can find the room made.
    frames(6);
    ASSERT_EQ(manager->getState(), NetworkManager::kWaitingForPlayer);
    EXPECT_TRUE(client->callsStartingWith("lockRoom").empty());

    client->playerCount = 2;
    // The second player is already there, yet this pass must not act on it; the first pass below
    // does.
    manager->update(true, kFrame);
    EXPECT_EQ(manager->getState(), NetworkManager::kWaitingForPlayer) << "a second pass never changes the state";
    manager->update(false, kFrame);
    EXPECT_EQ(manager->getState(), NetworkManager::kRoomFull);
    EXPECT_EQ(client->callsStartingWith("lockRoom").size(), 1u);
    EXPECT_EQ(voice.calls.back(), "start");

    // Dropping from two players to one after the room was full counts as the other player leaving,
    // not as a return to waiting.
    client->playerCount = 1;
    manager->update(false, kFrame);
    EXPECT_EQ(manager->getState(), NetworkManager::kFailed) << "error 1 and state 7 in the same update";
    NetworkError error;
    manager->getLastError(error);
    EXPECT_EQ(error.getCode(), 1);
    EXPECT_EQ(error.getKey(), "InternalError_OtherPlayerLeftTheGame");
    manager->update(false, kFrame);
    EXPECT_EQ(manager->getState(), NetworkManager::kFailed) << "state 7 waits for an entry point";
}

// In the named-room states an error leads to a new attempt, so the state seen from outside never
// moves to kFailed while the connection keeps being refused.
TEST_F(NetworkManagerTest, NamedRoomsRetryAfterAnError)
{
    const std::vector<std::function<void(NetworkManager&)>> entries = {
        [](NetworkManager& m) { m.hostRoomByName(NETWORK_ROOM_NAME); },
        [](NetworkManager& m) { m.joinRoomByName(NETWORK_ROOM_NAME); },
    };
    for (const auto& entry : entries) {
        auto made = std::make_unique<RecordingNetClient>();
        // Taken before the move, this reference lets the test read the log of a client that the
        // walker owns.
        RecordingNetClient& retrying = *made;
        retrying.answers = {{"connect", 1}};
        NetworkManager walker(std::move(made));
        entry(walker);
        const int32_t named = walker.getState();
        // An attempt takes about four updates: disconnect started, disconnect removed, connect
        // started, failure taken. Twelve therefore leave room for at least the two connects
        // expected below.
        for (int i = 0; i < 12; ++i) {
            walker.update(false, kFrame);
            EXPECT_EQ(walker.getState(), named);
        }
        EXPECT_GE(retrying.callsStartingWith("connect").size(), 2u);
        EXPECT_GE(walker.getTaskCount(), 1u);
    }
}

// The disconnect is added behind the waiting tasks rather than replacing them, while state and
// voice change inside the call.
TEST_F(NetworkManagerTest, DisconnectRunsTheQueuedTasksFirstAndReadsIdleAtOnce)
{
    client->answers = {{"connect", 0}, {"joinRoom", 0}};
    manager->joinRoomByName("r");
    // Starts the first disconnect but does not remove it yet, so three tasks are still queued and
    // the new one makes four.
    manager->update(false, kFrame);
    manager->disconnect();
    EXPECT_EQ(manager->getState(), NetworkManager::kIdle);
    EXPECT_EQ(manager->getTaskCount(), 4u);
    EXPECT_EQ(voice.calls.back(), "stop");
    // The join still runs and succeeds, but its outcome must not pull the state out of idle. The
    // log shows two disconnects: the one that opened the join and the one added here.
    frames(10);
    EXPECT_EQ(manager->getTaskCount(), 0u);
    EXPECT_EQ(client->callsStartingWith("joinRoom").size(), 1u);
    EXPECT_EQ(client->callsStartingWith("disconnect").size(), 2u);
    EXPECT_EQ(manager->getState(), NetworkManager::kIdle);
}

// Error 5 has two causes, and what follows depends on the entry point: hostRoom refuses on the
// spot, a named room tries again and a quick match fails.
TEST_F(NetworkManagerTest, ModifiedDataOrASteamClientInANoSteamBuildRaiseError5)
{
    manager->setDataModifiedCheck([] { return true; });
    manager->hostRoom();
    EXPECT_EQ(manager->getState(), NetworkManager::kIdle) << "no invitation room with modified data";
    EXPECT_EQ(manager->getTaskCount(), 0u);
    EXPECT_EQ(manager->getLastErrorCode(), 5);

    // Unlike hostRoom, this call is accepted with modified data; the check made during update
    // raises the error.
    manager->joinRoomByName("r");
    manager->update(true, kFrame);
    EXPECT_EQ(manager->getLastErrorCode(), 5);
    EXPECT_EQ(manager->getState(), NetworkManager::kJoiningNamedRoom) << "the second pass leaves the state";
    manager->setDataModifiedCheck([] { return false; });

    manager->hostRoomByName("r");
    // The flag is a global, so it is raised for a single update and lowered before the
    // expectations, and cannot affect a later step or test.
    DEBUGGING_NO_STEAM_BUILD = true;
    manager->update(false, kFrame);
    DEBUGGING_NO_STEAM_BUILD = false;
    EXPECT_EQ(manager->getLastErrorCode(), 0) << "the named room retries, clearing it";
    // The same condition in a quick match has no retry to clear the error, so it stays and the
    // state becomes kFailed.
    manager->quickMatch();
    DEBUGGING_NO_STEAM_BUILD = true;
    manager->update(false, kFrame);
    DEBUGGING_NO_STEAM_BUILD = false;
    EXPECT_EQ(manager->getLastErrorCode(), 5);
    EXPECT_EQ(manager->getState(), NetworkManager::kFailed);

    // The argument 0 makes a client that does not need Steam, so the flag that raised the error
    // above has no effect on it.
    auto cloud = std::make_unique<RecordingNetClient>(0);
    NetworkManager cloudManager(std::move(cloud));
    cloudManager.joinRoomByName("r");
    DEBUGGING_NO_STEAM_BUILD = true;
    cloudManager.update(false, kFrame);
    DEBUGGING_NO_STEAM_BUILD = false;
    EXPECT_EQ(cloudManager.getLastErrorCode(), 0) << "only a client that needs Steam";
}

// In mode 1 the guest flag takes authority away; in mode 0 it is ignored.
TEST_F(NetworkManagerTest, LocalPlayIsTheAuthorityWhateverTheGuestFlag)
{
    client->answers = {{"connect", 0}, {"joinRoom", 0}};
    manager->joinRoomByName("r");
    frames(8);
    ASSERT_EQ(manager->getGuestFlag(), 1);
    EXPECT_TRUE(manager->isGuest());
    manager->setMode(0);
    EXPECT_TRUE(manager->isAuthority());
    manager->setMode(1);
    EXPECT_FALSE(manager->isAuthority());
}

// Reaches the manager by three routes, once through the client's listener list and twice by
// calling the callback directly, and expects the same error from each.
TEST_F(NetworkManagerTest, ErrorsTheClientReportsBecomeError6InAnyState)
{
    for (const int which : {0, 1, 2}) {
        // Without this, the 6 left by the previous route would satisfy the check even if the next
        // route did nothing.
        manager->clearError();
        if (which == 0) {
            client->reportConnectionError(1040);
        } else if (which == 1) {
            manager->onClientError(1040);
        } else {
            manager->onServerError(1040);
        }
        EXPECT_EQ(manager->getLastErrorCode(), 6);
        NetworkError error;
        manager->getLastError(error);
        EXPECT_EQ(error.getSubCode(), 1040);
    }
    // The callbacks only record the error; it is the next first pass that turns it into a state,
    // here starting from idle.
    manager->update(false, kFrame);
    EXPECT_EQ(manager->getState(), NetworkManager::kFailed);
}

// Messages' ages count to the start of the frame that applies them: the first pass of a frame starts
// it, the second pass, at the frame's end, does not.
TEST_F(NetworkManagerTest, TheFirstPassOfAFrameSetsTheClockThatMessageAgesReadAndTheSecondDoesNot)
{
    // The recording client gives its own time plus 100 as the synchronized time, so 20.0 reads as
    // 120.0 and 20.011 as 120.011 once a first pass has taken it.
    client->now = 20.0;
    manager->update(false, kFrame);
    client->now = 20.011;
    EXPECT_NEAR(manager->getSynchronizedFrameTime(), 120.0, 1e-9);
    manager->update(true, kFrame);
    EXPECT_NEAR(manager->getSynchronizedFrameTime(), 120.0, 1e-9);
    manager->update(false, kFrame);
    EXPECT_NEAR(manager->getSynchronizedFrameTime(), 120.011, 1e-9);
}

// Checks that plain calls arrive at the client unchanged and in order, by comparing the whole log
// at the end.
TEST_F(NetworkManagerTest, ForwardersReachTheClient)
{
    manager->init({"pimlox", "+connect_lobby", "5"});
    manager->sendMessages({});
    // The log holds just the size, so no voice data is needed behind the pointer.
    manager->sendVoice(nullptr, 7);
    EXPECT_FLOAT_EQ(manager->getRoundTripTime(), 0.25f);
    EXPECT_DOUBLE_EQ(manager->getSynchronizedTime(), client->now + 100.0);
    EXPECT_EQ(client->calls,
              (std::vector<std::string>{"init pimlox +connect_lobby 5", "sendMessages 0", "sendVoice 7"}));
    // The manager was already listening before addClientListener is called below, so errors reach
    // it from the start. Removing and adding must leave exactly one entry, since a double one
    // would deliver callbacks twice.
    EXPECT_EQ(client->listenerCount(manager.get()), 1u);
    manager->removeClientListener();
    EXPECT_EQ(client->listenerCount(manager.get()), 0u);
    manager->addClientListener();
    EXPECT_EQ(client->listenerCount(manager.get()), 1u);
}

// An accepted invitation overrides whatever was being queued and talks to the client directly
// instead of through tasks.
TEST_F(NetworkManagerTest, AnAcceptedInvitationJoinsItsLobbyAsTheGuest)
{
    manager->handleLobbyJoinRequest();
    EXPECT_EQ(manager->getState(), NetworkManager::kIdle) << "no request";
    client->lobbyRequest = true;
    manager->quickMatch();
    // No update has run since quickMatch, so its tasks never started. Both logged calls come from
    // this method, and the empty queue shows that the quick match was dropped.
    manager->handleLobbyJoinRequest();
    EXPECT_EQ(manager->getState(), NetworkManager::kJoiningInvitedRoom);
    EXPECT_EQ(manager->getTaskCount(), 0u);
    EXPECT_EQ(client->calls, (std::vector<std::string>{"disconnect", "joinRequestedLobby"}));
    const InputManager& input = InputManager::getInstance();
    // Players 0 and 1 get the same number of devices, three more than the joystick slots, while
    // index 2 has the slots alone.
    EXPECT_EQ(input.getDevices(0).size(), static_cast<size_t>(GAME_NR_OF_SUPPORTED_JOYSTICK_SLOTS) + 3);
    EXPECT_EQ(input.getDevices(1).size(), static_cast<size_t>(GAME_NR_OF_SUPPORTED_JOYSTICK_SLOTS) + 3);
    EXPECT_EQ(input.getDevices(2).size(), static_cast<size_t>(GAME_NR_OF_SUPPORTED_JOYSTICK_SLOTS));
    client->lobbyRequest = false;
    manager->update(false, kFrame);
    EXPECT_EQ(manager->getState(), NetworkManager::kWaitingForPlayer);
    EXPECT_EQ(manager->getGuestFlag(), 1);
}

// A manager built without a client accepts the request and then fails it through the normal error
// path, so callers need no separate check for online play. Mode 0 and the authority stay as they
// were, which keeps local play usable.
TEST(NetworkManagerWithoutClient, AnOnlineRequestFailsWithItsTextAndLocalPlayStays)
{
    NetworkManager manager;
    manager.quickMatch();
    for (int i = 0; i < 20; ++i) {
        manager.update(false, kFrame);
    }
    EXPECT_EQ(manager.getState(), NetworkManager::kFailed);
    NetworkError error;
    manager.getLastError(error);
    EXPECT_EQ(error.getCode(), 6);
    EXPECT_EQ(error.getSubCode(), 1);
    // The text is a header and a message joined by a newline; here both parts still appear as
    // their text keys.
    EXPECT_EQ(manager.getLastErrorText(), L"NetworkError_Header\nPhotonError_Generic");
    EXPECT_EQ(manager.getMode(), 0);
    EXPECT_TRUE(manager.isAuthority());
}

TEST(NetworkManagerRegistration, ServesTheApplicationAndClocksMessageAges)
{
    registerNetworkManager();
    // The cast matters because the services may be a base at another address inside the manager;
    // both sides must be pointers to that base to compare equal.
    EXPECT_EQ(&getNetworkServices(), static_cast<NetworkServices*>(&NetworkManager::getInstance()));
    getNetworkServices().update(0, kFrame);
    EXPECT_EQ(getNetworkServices().getState(), NetworkManager::kIdle);
    // The registration and the clock outlive this test, so both are cleared to keep them from
    // reaching the next one.
    setNetworkServices(nullptr);
    NetworkMessage::setClockSource(nullptr);
}

// A run may hold the peer's chunk confirmations back: every other message passes at once, and each
// held confirmation comes, in order, once its time is up. A value that is no number of seconds from 0
// to 30 holds nothing.
TEST(NetworkManagerChunkHold, ThePeersChunkConfirmationsWaitTheirTimeAndOthersPass)
{
    struct Case
    {
        const char* value;
        bool held;
    };
    // The value must be a number from end to end, so \"2s\" is refused. The nan case is there
    // because nan compares false with both limits, and a test for being outside the range would
    // let it through.
    for (const Case& c : {Case{"0.2", true}, Case{"", false}, Case{"0", false}, Case{"-1", false},
                          Case{"31", false}, Case{"2s", false}, Case{"nan", false}}) {
        SCOPED_TRACE(c.value);
        // The manager reads the variable while it is constructed, so it is set just before and
        // removed right after; the hold then stays with this manager alone.
        setenv("PIMLOX_NET_HOLD_CHUNK_LOADED", c.value, 1);
        auto made = std::make_unique<RecordingNetClient>();
        RecordingNetClient* client = made.get();
        NetworkManager manager(std::move(made));
        unsetenv("PIMLOX_NET_HOLD_CHUNK_LOADED");
        auto first = std::make_unique<ChunkLoadedMessage>();
        first->chunk = 4;
        auto second = std::make_unique<ChunkLoadedMessage>();
        second->chunk = 5;
        auto other = std::make_unique<GameStateMessage>();
        // The addresses are noted before ownership goes to the client, so the results can be
        // compared by identity and order.
        NetworkMessage* const sent[] = {first.get(), other.get(), second.get()};
        client->incoming = {first.release(), other.release(), second.release()};
        MessageList taken = manager.takeReceivedMessages();
        // Gathers what has been taken so far, for the order check and so that each message is
        // deleted once at the end.
        MessageList all = taken;
        if (c.held) {
            EXPECT_EQ(taken, MessageList{sent[1]});
            // Waits up to ten seconds for a hold of 0.2, so a slow machine does not fail the test,
            // and stops as soon as the three messages are in.
            for (int i = 0; i < 1000 && all.size() < 3; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                taken = manager.takeReceivedMessages();
                all.insert(all.end(), taken.begin(), taken.end());
            }
            EXPECT_EQ(all, (MessageList{sent[1], sent[0], sent[2]}));
        } else {
            EXPECT_EQ(taken, (MessageList{sent[0], sent[1], sent[2]}));
        }
        manager.deleteMessages(all);
    }
    // A manager that goes with confirmations still held frees them.
    setenv("PIMLOX_NET_HOLD_CHUNK_LOADED", "30", 1);
    // Thirty seconds outlast the test, so the message is still held when the manager is destroyed.
    // No expectation covers the freeing itself; a leak checker would report it.
    auto made = std::make_unique<RecordingNetClient>();
    made->incoming = {new ChunkLoadedMessage()};
    NetworkManager manager(std::move(made));
    unsetenv("PIMLOX_NET_HOLD_CHUNK_LOADED");
    EXPECT_TRUE(manager.takeReceivedMessages().empty());
}

// A run may hold the peer's reliable game messages and hand them on in one burst: the unreliable ones
// and the loading hand-shake pass at once, and every reliable one that came within the hold, also
// after the first, comes in one take, in order, once the hold since the first is up.
TEST(NetworkManagerReliableHold, ThePeersReliableMessagesComeTogetherInTheirOrder)
{
    setenv("PIMLOX_NET_HOLD_RELIABLE", "2", 1);
    auto made = std::make_unique<RecordingNetClient>();
    RecordingNetClient* client = made.get();
    NetworkManager manager(std::move(made));
    unsetenv("PIMLOX_NET_HOLD_RELIABLE");
    NetworkMessage* death = new DeathPacket();
    NetworkMessage* trail = new TrailPacket();
    NetworkMessage* loading = new LoadingCompleteMessage();
    NetworkMessage* respawn = new RespawnPacket();
    // The test rests on these two kinds, so it stops here if either changes its reliability.
    ASSERT_TRUE(death->isReliable());
    ASSERT_FALSE(trail->isReliable());
    client->incoming = {death, trail, loading};
    EXPECT_EQ(manager.takeReceivedMessages(), (MessageList{trail, loading}));
    // Arrives while the hold begun by the first message is running, so it waits for that one's end
    // and does not start a time of its own.
    client->incoming = {respawn};
    MessageList taken = manager.takeReceivedMessages();
    EXPECT_TRUE(taken.empty());
    for (int i = 0; i < 1000 && taken.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        taken = manager.takeReceivedMessages();
    }
    EXPECT_EQ(taken, (MessageList{death, respawn}));
    // The messages that passed earlier were compared in a temporary list, so the list is rebuilt
    // from the raw pointers to have them deleted.
    MessageList passed{trail, loading};
    manager.deleteMessages(taken);
    manager.deleteMessages(passed);

    // A manager that goes with messages still held frees them.
    setenv("PIMLOX_NET_HOLD_RELIABLE", "30", 1);
    auto holding = std::make_unique<RecordingNetClient>();
    holding->incoming = {new RespawnPacket()};
    NetworkManager leaving(std::move(holding));
    unsetenv("PIMLOX_NET_HOLD_RELIABLE");
    EXPECT_TRUE(leaving.takeReceivedMessages().empty());
}

} // namespace

// A message that counts its applications and its deletion.
class CountedMessage final : public NetworkMessage
{
public:
    // Keeps references to the test's own counters, which therefore have to outlive the message.
    CountedMessage(std::vector<int>& applied, int& deleted, int number)
        : NetworkMessage(MessageType::Trail), applied(applied), deleted(deleted), number(number)
    {
    }
    ~CountedMessage() override { ++deleted; }
    void apply(float) override { applied.push_back(number); }

private:
    std::vector<int>& applied;
    int& deleted;
    int number;
};

// The manager is used through its NetworkServices interface, as the game states see it. Applying
// and sending leave the list and its messages intact; deleteMessages frees them and empties the
// list, so the caller keeps no dangling pointers.
TEST_F(NetworkManagerTest, TheGameStatesListsAreAppliedInOrderSentThroughTheSeamAndDeletedHere)
{
    std::vector<int> applied;
    int deleted = 0;
    MessageList list = {new CountedMessage(applied, deleted, 1), new CountedMessage(applied, deleted, 2)};
    NetworkServices& services = *manager;
    services.applyMessages(list, kFrame);
    EXPECT_EQ(applied, (std::vector<int>{1, 2}));
    services.sendMessages(list);
    EXPECT_EQ(client->callsStartingWith("sendMessages"), (std::vector<std::string>{"sendMessages 2"}));
    services.deleteMessages(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(deleted, 2);
}

// The make functions return raw pointers that the caller owns, hence the unique_ptr around each.
// The arguments differ from one another so that swapped ones would show up in the fields.
TEST_F(NetworkManagerTest, MakesTheInGameStatesMessages)
{
    NetworkServices& services = *manager;
    std::unique_ptr<NetworkMessage> respawn(
        services.makeRespawnPacket(Vector2(1.0f, 2.0f), Vector2(3.0f, 4.0f), 7, -1, 0, true));
    const auto* packet = dynamic_cast<const RespawnPacket*>(respawn.get());
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->pimPosition.y, 2.0f);
    EXPECT_EQ(packet->loxPosition.x, 3.0f);
    EXPECT_EQ(packet->pim, 7);
    EXPECT_EQ(packet->lox, -1);
    EXPECT_EQ(packet->hostCharacter, 0);
    EXPECT_TRUE(packet->keepCamera);

    std::unique_ptr<NetworkMessage> state(services.makeGameStateMessage(3, 5, 9));
    const auto* game = dynamic_cast<const GameStateMessage*>(state.get());
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->phase, 3);
    EXPECT_EQ(game->collected, 5);
    EXPECT_EQ(game->total, 9);

    std::unique_ptr<NetworkMessage> loaded(services.makeLoadingCompleteMessage());
    EXPECT_NE(dynamic_cast<const LoadingCompleteMessage*>(loaded.get()), nullptr);
}
