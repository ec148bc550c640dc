/*
 * Tests of the net client base and of the error texts. A listener that logs its name in a shared
 * vector shows who is told of a disconnection and in what order, also when the listener list
 * changes during the walk. The clock tests compare the local clock with std::chrono::steady_clock,
 * then drive time by hand through the client's now field and beginFrame. The last test runs a
 * table of code pairs through NetworkError and checks key, text and copy.
 */
#include "RecordingNetClient.h"

#include "Networking/NetworkError.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Records its disconnection notifications in a shared order and runs an action inside the first.
class OrderListener final : public OptionalNetworkListener
{
public:
    // The log is held by reference, so the vector must outlive the listener; the test below
    // declares it first and thus destroys it last.
    OrderListener(std::string name, std::vector<std::string>& order) : name(std::move(name)), order(order) {}
    void onDisconnected() override
    {
        order.push_back(name);
        if (action) {
            // The action moves to a local and the member is cleared before the call, so it runs
            // once; a later notification just logs the name.
            auto run = std::move(action);
            action = nullptr;
            run();
        }
    }
    std::string name;
    std::vector<std::string>& order;
    std::function<void()> action;
};

TEST(BaseNetClient, NotifiesOverACopyOfItsListeners)
{
    RecordingNetClient client;
    std::vector<std::string> order;
    OrderListener a("a", order);
    OrderListener b("b", order);
    OrderListener c("c", order);
    OrderListener late("late", order);

    client.addListener(&a);
    client.addListener(&a);
    client.notifyDisconnected();
    EXPECT_EQ(order, (std::vector<std::string>{"a", "a"})) << "registered twice, called twice";
    client.removeListener(&a);
    EXPECT_EQ(client.listenerCount(&a), 0u) << "one call removes every occurrence";

    order.clear();
    client.addListener(&a);
    client.addListener(&b);
    client.addListener(&c);
    // Runs inside a's call: a leaves and late joins while the walk is under way. That walk still
    // reaches b and c but not late; the next one gives b, c, late.
    a.action = [&] {
        client.removeListener(&a);
        client.addListener(&late);
    };
    client.notifyDisconnected();
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"})) << "the walk is not disturbed";
    order.clear();
    client.notifyDisconnected();
    EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "late"}));
}

TEST(BaseNetClient, TheLocalClockIsTheMonotonicClockInSecondsAtItsFullResolution)
{
    RecordingNetClient client;
    const double before = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // The qualified name bypasses virtual dispatch and calls the base's own clock.
    const double first = client.BaseNetClient::getLocalTime();
    const double after = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    EXPECT_GE(first, before);
    EXPECT_LE(first, after);
    // Readings apart by less than a millisecond differ: the clock is not cut to whole milliseconds.
    double second = client.BaseNetClient::getLocalTime();
    // Two calls may land on the same tick, so the loop spins until the reading moves. A clock cut
    // to milliseconds would jump by a whole one and fail the check below.
    while (second == first) {
        second = client.BaseNetClient::getLocalTime();
    }
    EXPECT_LT(second - first, 0.001);
}

// A frame's messages tell of the instant the frame began, however long the frame has run when they go
// or come; before any frame the clock is the local one.
TEST(BaseNetClient, TheFrameClockHoldsTheFramesStartAndCarriesThePeersOffset)
{
    RecordingNetClient client;
    client.now = 40.0;
    EXPECT_DOUBLE_EQ(client.getFrameTime(), 40.0);
    EXPECT_DOUBLE_EQ(client.getSynchronizedFrameTime(), 140.0);
    client.beginFrame();
    // 12 ms pass without a new beginFrame, so both frame clocks must stay at 40.0 and 140.0.
    client.now = 40.012;
    EXPECT_DOUBLE_EQ(client.getFrameTime(), 40.0);
    EXPECT_NEAR(client.getSynchronizedFrameTime(), 140.0, 1e-9) << "the offset of the peer's clock, at the frame's start";
    client.beginFrame();
    EXPECT_DOUBLE_EQ(client.getFrameTime(), 40.012);
}

struct ErrorCase
{
    int32_t code;
    int32_t subCode;
    std::string key;
};

TEST(NetworkError, CodesAndSubCodesNameTheirKeysAndTexts)
{
    // Sub code 32766 picks a key of its own under code 6 but the generic one under 7. Sub codes
    // 32760 and 1 fall back to PhotonError_Generic, and codes 0 and 8 give an empty key.
    const std::vector<ErrorCase> cases = {
        {0, 0, ""},
        {1, 0, "InternalError_OtherPlayerLeftTheGame"},
        {2, 0, "InternalError_NotSignedIn"},
        {3, 0, "InternalError_UserCancelledInvite"},
        {4, 0, "InternalError_PlatformInitializationFailed"},
        {5, 0, "Internal_CheatsDetected"},
        {6, 0, "PhotonError_Generic"},
        {7, 32766, "PlatformError_Generic"},
        {6, 32766, "PhotonError_GameIdAlreadyExists"},
        {6, 32765, "PhotonError_GameFull"},
        {6, 32764, "PhotonError_GameClosed"},
        {6, 32762, "PhotonError_ServerFull"},
        {6, 32758, "PhotonError_GameClosed"},
        {6, 32760, "PhotonError_Generic"},
        {6, 1, "PhotonError_Generic"},
        {8, 0, ""},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + "/" + std::to_string(c.subCode));
        const NetworkError error(c.code, c.subCode);
        EXPECT_EQ(error.getKey(), c.key);
        // No table is loaded here, so each key shows itself.
        EXPECT_EQ(error.getText(), L"NetworkError_Header\n" + std::wstring(c.key.begin(), c.key.end()));
        const NetworkError copy = error;
        EXPECT_EQ(copy.getText(), error.getText());
        EXPECT_EQ(copy.getSubCode(), c.subCode);
    }
}

} // namespace
