/*
 * Drives a ping task frame by frame against a scripted client and checks which region ends up as
 * the manager's best. The measuring tests set the client's answers, delays or connection state
 * first, then call start and update, and read the outcome from the task, the recorded calls and
 * the manager. The client's clock moves only inside connect, so measured times follow the scripted
 * delays and no test really waits. The last test leaves the client out and hands region totals
 * straight to the choice.
 */
#include "RecordingNetClient.h"

#include "Networking/NetworkManager.h"
#include "Networking/PingTask.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// A manager over a client of the given type, and the ping task over the same client.
struct PingFixture
{
    explicit PingFixture(int32_t clientType)
    {
        auto made = std::make_unique<RecordingNetClient>(clientType);
        // Taken before the move below hands the client on, since made cannot supply the pointer
        // afterwards.
        client = made.get();
        manager = std::make_unique<NetworkManager>(std::move(made));
        task = std::make_unique<PingTask>(client, *manager);
    }
    // Frames of the started task until it is done (at most limit).
    void runToEnd(int limit = 100)
    {
        // The limit stops a task that never finishes from hanging the test, so callers still have
        // to check isDone afterwards.
        for (int i = 0; i < limit && !task->isDone(); ++i) {
            task->update(kFrame);
        }
    }
    RecordingNetClient* client = nullptr;
    // Declared before task, so the task is destroyed first, while the manager it was built on
    // still exists.
    std::unique_ptr<NetworkManager> manager;
    std::unique_ptr<PingTask> task;
};

TEST(PingTask, ASteamClientCompletesAtOnceWithoutMeasuring)
{
    PingFixture ping(1);
    ping.task->start();
    EXPECT_TRUE(ping.task->isDone());
    EXPECT_TRUE(ping.client->calls.empty());
    EXPECT_EQ(ping.manager->getBestRegion(), "");
    EXPECT_EQ(ping.client->listenerCount(ping.manager.get()), 1u) << "the manager's listener stays";
}

TEST(PingTask, TriesEachRegionTwiceAndKeepsTheFastest)
{
    PingFixture ping(0);
    // Without this entry a connect would get no result and the first attempt would stay open;
    // disconnect needs no entry, as it answers by default.
    ping.client->answers = {{"connect", 0}};
    ping.client->connectSeconds = {{"eu.cloud.pimlox.invalid", 0.30},
                                   {"us.cloud.pimlox.invalid", 0.20},
                                   {"jp.cloud.pimlox.invalid", 0.25},
                                   {"asia.cloud.pimlox.invalid", 0.20}};
    ping.task->start();
    EXPECT_EQ(ping.client->listenerCount(ping.manager.get()), 0u) << "off while measuring";
    ping.runToEnd();
    ASSERT_TRUE(ping.task->isDone());
    EXPECT_EQ(ping.client->callsStartingWith("connect").size(), 8u);
    EXPECT_EQ(ping.client->callsStartingWith("disconnect").size(), 8u);
    for (const PingRegion& region : ping.task->getRegions()) {
        SCOPED_TRACE(region.host);
        EXPECT_EQ(region.attempts, 2);
        // The total sums both attempts: 0.60 for eu, 0.50 for jp and 0.40 for both us and asia,
        // which is the tie checked below.
        EXPECT_NEAR(region.totalTime, 2.0f * static_cast<float>(ping.client->connectSeconds[region.host]), 0.002f);
    }
    EXPECT_EQ(ping.manager->getBestRegion(), "us.cloud.pimlox.invalid") << "a tie keeps the earlier region";
    EXPECT_EQ(ping.client->listenerCount(ping.manager.get()), 1u) << "put back";
}

TEST(PingTask, AnUnreachableRegionKeeps200SecondsAndIsNotTriedAgain)
{
    PingFixture ping(0);
    ping.client->answers = {{"connect", 0}};
    ping.client->unreachable = {"eu.cloud.pimlox.invalid"};
    ping.client->connectSeconds = {{"us.cloud.pimlox.invalid", 0.5}, {"jp.cloud.pimlox.invalid", 0.4},
                                   {"asia.cloud.pimlox.invalid", 0.6}};
    ping.task->start();
    ping.runToEnd();
    ASSERT_TRUE(ping.task->isDone());
    EXPECT_FALSE(ping.task->hasFailed());
    EXPECT_EQ(ping.client->callsStartingWith("connect eu").size(), 1u);
    EXPECT_FLOAT_EQ(ping.task->getRegions()[0].totalTime, 200.0f);
    // The averages are 0.5 for us, 0.4 for jp and 0.6 for asia, while eu stays far behind with its
    // 200.
    EXPECT_EQ(ping.manager->getBestRegion(), "jp.cloud.pimlox.invalid");
    EXPECT_EQ(ping.manager->getLastErrorCode(), 0) << "the manager did not hear the error";
}

TEST(PingTask, WaitsWhileTheCloudClientIsBusy)
{
    PingFixture ping(0);
    ping.client->connectionState = 5;
    ping.task->start();
    for (int i = 0; i < 10; ++i) {
        ping.task->update(kFrame);
    }
    EXPECT_TRUE(ping.client->calls.empty());
    ping.client->connectionState = CloudConnectionState::kDisconnected;
    ping.task->update(kFrame);
    // No answer for connect is scripted here, so the task cannot get past its first call and the
    // count is exactly one.
    EXPECT_EQ(ping.client->calls.size(), 1u);
}

struct ChoiceCase
{
    std::string name;
    std::vector<PingRegion> regions;
    std::string best;
};

TEST(PingTask, TheBestRegionIsTheLowestAverageBelow20Seconds)
{
    const float big = std::numeric_limits<float>::max();
    // Each region is a host, a total time and a number of attempts. In the first row the averages
    // are 25, 21 and 100, so none is below 20 and the first region stays, although b is lower. In
    // the fourth row 4 / 2, 2 / 1 and 2 / 1 all give 2. In the fifth row b wins with 15 against
    // 19, and a is passed over.
    const std::vector<ChoiceCase> cases = {
        {"all above 20 s keeps the first", {{"a", 50.0f, 2}, {"b", 42.0f, 2}, {"c", 200.0f, 2}}, "a"},
        {"unreachable never wins", {{"a", 200.0f, 2}, {"b", 1.0f, 2}}, "b"},
        {"instant totals never win", {{"a", 0.00005f, 2}, {"b", 3.0f, 2}}, "b"},
        {"a tie keeps the earlier", {{"a", 4.0f, 2}, {"b", 2.0f, 1}, {"c", 2.0f, 1}}, "a"},
        {"never tried never wins", {{"a", 0.0f, 0}, {"b", 30.0f, 2}, {"c", 38.0f, 2}}, "b"},
        {"the largest totals stay", {{"a", big, 1}, {"b", big, 2}}, "a"},
    };
    for (ChoiceCase c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PingTask::chooseBestRegion(c.regions), c.best);
    }
}

} // namespace
