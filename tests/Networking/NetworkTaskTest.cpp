/*
 * Tests the network tasks on their own against a RecordingNetClient, and then the queue in which
 * NetworkManager runs them. A task issues its operation in start, listens on the client for the
 * outcome and ends as done or failed. The queue tests call runTasks directly instead of update, so
 * they see the queue's own steps without the manager's state changes or retries.
 */
#include "RecordingNetClient.h"

#include "Networking/NetworkManager.h"
#include "Networking/NetworkTasks.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// One task with its scripted answers and the exact client log it must leave. The task is built by
// a function because it needs the client of its own run.
struct TaskCase
{
    std::string name;
    std::function<NetworkManagerTask*(BaseNetClient*)> make;
    std::map<std::string, int32_t> answers;
    std::vector<std::string> calls;
    bool done;
    int32_t subCode;
};

// Each task issues its operation at start and finishes on its own callback only.
TEST(NetworkTasks, EachTaskIssuesItsOperationAndFinishesOnItsOutcome)
{
    // The private flag of HostRoomTask wins over a name, and an empty name with the flag off makes
    // a public room. The three kinds are logged differently but share the answer key createRoom.
    // Disconnecting and the invitation dialog finish without a scripted answer, and the dialog
    // leaves no entry in the log.
    const std::vector<TaskCase> cases = {
        {"connect succeeds", [](BaseNetClient* c) { return new ConnectTask(c, "eu"); }, {{"connect", 0}},
         {"connect eu"}, true, 0},
        {"connect fails", [](BaseNetClient* c) { return new ConnectTask(c, ""); }, {{"connect", 1040}},
         {"connect "}, false, 1040},
        {"disconnect", [](BaseNetClient* c) { return new DisconnectTask(c); }, {}, {"disconnect"}, true, 0},
        {"invitation room", [](BaseNetClient* c) { return new HostRoomTask(c, true, "ignored"); },
         {{"createRoom", 0}}, {"createPrivateRoom"}, true, 0},
        {"public room", [](BaseNetClient* c) { return new HostRoomTask(c, false, ""); }, {{"createRoom", 0}},
         {"createRoom"}, true, 0},
        {"named room taken", [](BaseNetClient* c) { return new HostRoomTask(c, false, "r"); },
         {{"createRoom", 32766}}, {"createNamedRoom r"}, false, 32766},
        {"random join finds none", [](BaseNetClient* c) { return new JoinRandomRoomTask(c); },
         {{"joinRandomRoom", 32760}}, {"joinRandomRoom"}, false, 32760},
        {"join by name", [](BaseNetClient* c) { return new JoinRoomTask(c, "r"); }, {{"joinRoom", 0}},
         {"joinRoom r"}, true, 0},
        {"invitation dialog", [](BaseNetClient* c) { return new SteamSendInviteTask(c); }, {}, {}, true, 0},
    };
    for (const TaskCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingNetClient client;
        client.answers = c.answers;
        // Declared after the client and so destroyed before it, which means the client still
        // exists when the task goes.
        std::unique_ptr<NetworkManagerTask> task(c.make(&client));
        // Building a task must not touch the client, since a queued task may wait for many frames
        // before its turn.
        EXPECT_FALSE(task->isStarted());
        task->start();
        EXPECT_TRUE(task->isStarted());
        EXPECT_EQ(client.calls, c.calls);
        EXPECT_EQ(task->isDone(), c.done);
        EXPECT_EQ(task->hasFailed(), !c.done);
        EXPECT_EQ(task->getError().getCode(), c.done ? 0 : 6);
        EXPECT_EQ(task->getError().getSubCode(), c.subCode);
        // The listener is reached by a cast across the task's bases, which gives null for a task
        // without that base.
        EXPECT_EQ(client.listenerCount(dynamic_cast<OptionalNetworkListener*>(task.get())), 0u)
            << "a finished task is off the client";
    }
}

// A task must ignore the results of other operations, even failed ones, but a connection error
// ends it whatever it was waiting for.
TEST(NetworkTasks, AnUnansweredTaskListensUntilItIsDeletedAndOtherOutcomesPassIt)
{
    RecordingNetClient client;
    auto* join = new JoinRoomTask(&client, "r");
    std::unique_ptr<NetworkManagerTask> owned(join);
    owned->start();
    EXPECT_EQ(client.listenerCount(join), 1u);
    // Both results carry error 5, so a join that listened to the wrong callback would show up as
    // failed.
    client.notifyConnectResult(5, L"");
    client.notifyCreateRoomResult(0, {}, {}, 5, L"");
    EXPECT_FALSE(owned->isDone());
    EXPECT_FALSE(owned->hasFailed());
    client.reportConnectionError(1040);
    EXPECT_TRUE(owned->hasFailed());
    EXPECT_EQ(owned->getError().getSubCode(), 1040);

    auto* waiting = new JoinRoomTask(&client, "r");
    std::unique_ptr<NetworkManagerTask> second(waiting);
    second->start();
    // Deleting a task that still waits has to take it off the client, which would otherwise call a
    // deleted object at its next outcome.
    second.reset();
    EXPECT_EQ(client.listenerCount(waiting), 0u);
}

class TaskQueueTest : public ::testing::Test
{
protected:
    TaskQueueTest()
    {
        auto made = std::make_unique<RecordingNetClient>();
        // Kept to script answers and read the log after the manager has taken ownership.
        client = made.get();
        manager = std::make_unique<NetworkManager>(std::move(made));
    }
    RecordingNetClient* client = nullptr;
    std::unique_ptr<NetworkManager> manager;
};

// Run 1 starts the disconnect, which is answered at once but stays queued. Run 2 removes it
// without starting the connect, runs 3 and 4 do the same for the connect, and run 5 starts the
// join. No answer is scripted for the join, so it stays in front without raising an error.
TEST_F(TaskQueueTest, ATaskStartsInOneFrameAndIsRemovedFromTheNext)
{
    client->answers = {{"connect", 0}};
    manager->setBestRegion("eu");
    manager->joinRoomByName("r");
    ASSERT_EQ(manager->getTaskCount(), 3u);
    manager->runTasks(kFrame);
    EXPECT_EQ(client->calls, std::vector<std::string>{"disconnect"});
    EXPECT_TRUE(manager->getFrontTask()->isDone()) << "answered inside run";
    EXPECT_EQ(manager->getTaskCount(), 3u);
    manager->runTasks(kFrame);
    EXPECT_EQ(manager->getTaskCount(), 2u);
    EXPECT_FALSE(manager->getFrontTask()->isStarted()) << "the successor starts a frame later";
    manager->runTasks(kFrame);
    manager->runTasks(kFrame);
    manager->runTasks(kFrame);
    EXPECT_EQ(client->calls.back(), "joinRoom r");
    for (int i = 0; i < 5; ++i) {
        manager->runTasks(kFrame);
    }
    EXPECT_EQ(manager->getTaskCount(), 1u) << "no answer keeps the queue waiting";
    EXPECT_EQ(manager->getLastErrorCode(), 0);
}

// Runs 1 and 2 finish the disconnect and run 3 starts the connect, which fails at once but still
// counts, leaving two tasks. Run 4 copies its error and drops both, so the room creation behind it
// never reaches the client.
TEST_F(TaskQueueTest, AFailureCopiesItsErrorAndClearsTheQueue)
{
    client->answers = {{"connect", 32762}};
    manager->hostRoomByName("r");
    for (int i = 0; i < 3; ++i) {
        manager->runTasks(kFrame);
    }
    EXPECT_EQ(manager->getTaskCount(), 2u);
    manager->runTasks(kFrame);
    EXPECT_EQ(manager->getTaskCount(), 0u);
    NetworkError error;
    manager->getLastError(error);
    EXPECT_EQ(error.getCode(), 6);
    EXPECT_EQ(error.getSubCode(), 32762);
    // The key is chosen by the sub code, so the player gets a specific message although the main
    // code is the general 6.
    EXPECT_EQ(error.getKey(), "PhotonError_ServerFull");
    EXPECT_TRUE(client->callsStartingWith("createNamedRoom").empty());
}

} // namespace
