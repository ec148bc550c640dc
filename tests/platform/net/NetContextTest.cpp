#include "net/NetContext.h"

#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Platform::NetContext;
using Platform::NetEvent;
using Clock = std::chrono::steady_clock;

// Collects ctx's events until done says so or the time runs out.
bool pumpUntil(NetContext& ctx, std::vector<NetEvent>& seen, const std::function<bool()>& done, int limitMs)
{
    auto end = Clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (Clock::now() > end) {
            return false;
        }
        ctx.waitForEvent(5);
        for (NetEvent& event : ctx.receive()) {
            seen.push_back(std::move(event));
        }
    }
    return true;
}

size_t countKind(const std::vector<NetEvent>& events, NetEvent::Kind kind)
{
    size_t n = 0;
    for (const NetEvent& event : events) {
        n += event.kind == kind ? 1 : 0;
    }
    return n;
}

TEST(NetContext, BindsLoopbackOnAPortOfTheSystemsChoice)
{
    NetContext a;
    NetContext b("127.0.0.1");
    ASSERT_TRUE(a.isOpen());
    EXPECT_EQ(a.getAddress().rfind("127.0.0.1:", 0), 0u);
    EXPECT_NE(a.getAddress(), b.getAddress());
}

TEST(NetContext, AnAddressThatIsNoneLeavesItClosed)
{
    for (const char* address : {"localhost", "127.0.0.1:x", "300.1.1.1", "1.2.3.4:99999"}) {
        NetContext ctx(address);
        EXPECT_FALSE(ctx.isOpen()) << address;
        EXPECT_FALSE(ctx.send("127.0.0.1:9", 0, "x", 1, true));
    }
    TestSupport::ScopedEnvironment bind("PIMLOX_NET_ADDRESS", "127.0.0.2");
    NetContext fromEnvironment;
    ASSERT_TRUE(fromEnvironment.isOpen());
    EXPECT_EQ(fromEnvironment.getAddress().rfind("127.0.0.2:", 0), 0u);
}

TEST(NetContext, ReliableBytesArriveInOrderOnTheirChannelBothWays)
{
    NetContext a;
    NetContext b;
    for (uint8_t i = 0; i < 20; ++i) {
        ASSERT_TRUE(a.send(b.getAddress(), uint8_t(i % 3), &i, 1, true));
    }
    std::vector<NetEvent> atB;
    ASSERT_TRUE(pumpUntil(b, atB, [&] { return countKind(atB, NetEvent::Kind::Received) == 20; }, 3000));
    uint8_t expected = 0;
    for (const NetEvent& event : atB) {
        if (event.kind == NetEvent::Kind::Received) {
            EXPECT_EQ(event.peer, a.getAddress());
            ASSERT_EQ(event.bytes.size(), 1u);
            EXPECT_EQ(event.bytes[0], expected);
            EXPECT_EQ(event.channel, expected % 3);
            ++expected;
        }
    }
    EXPECT_EQ(countKind(atB, NetEvent::Kind::Connected), 1u);
    const char answer[] = "answer";
    ASSERT_TRUE(b.send(a.getAddress(), 1, answer, sizeof(answer), false));
    std::vector<NetEvent> atA;
    ASSERT_TRUE(pumpUntil(a, atA, [&] { return countKind(atA, NetEvent::Kind::Received) == 1; }, 3000));
}

TEST(NetContext, AClosedPeerIsNotATimeOutAndAVanishedOneIsOneWithinFiveSeconds)
{
    NetContext a;
    std::vector<NetEvent> atA;
    {
        NetContext b;
        ASSERT_TRUE(b.send(a.getAddress(), 0, "hi", 2, true));
        ASSERT_TRUE(pumpUntil(a, atA, [&] { return countKind(atA, NetEvent::Kind::Received) == 1; }, 3000));
    }
    ASSERT_TRUE(pumpUntil(a, atA, [&] { return countKind(atA, NetEvent::Kind::Disconnected) == 1; }, 3000));
    EXPECT_FALSE(atA.back().timedOut);

    // A host that stops answering (every datagram it receives dropped) times out.
    TestSupport::ScopedEnvironment loss("PIMLOX_NET_LOSS", "1");
    NetContext deaf;
    ASSERT_TRUE(a.send(deaf.getAddress(), 0, "hi", 2, true));
    atA.clear();
    auto start = Clock::now();
    ASSERT_TRUE(pumpUntil(a, atA, [&] { return countKind(atA, NetEvent::Kind::Disconnected) == 1; }, 8000));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(5500));
    EXPECT_TRUE(atA.back().timedOut);
}

// On a lossy link ENet doubles the wait before each resend; the link holds it at most a second, and
// that holds for the hand-shake too. A socket that never answers sees the connection asked for
// about once a second until the link gives up after 4.5 s of silence: the doubled waits left 2 s
// between the second and third asks, and a join over a lossy link missed its 5 s.
TEST(NetContext, AnUnansweredHandShakeIsResentAtLeastOnceASecond)
{
    const int silent = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);

    NetContext a;
    const std::string target = Platform::formatNetAddress(address.sin_addr.s_addr, ntohs(address.sin_port));
    ASSERT_TRUE(a.send(target, 0, "hi", 2, true));
    std::vector<NetEvent> atA;
    std::vector<Clock::time_point> asks;
    // The longest this loop went without a look at the socket: a busy machine's stall, which delays
    // when an ask is seen (and when the link next looks at its resends) by as much.
    Clock::duration stall{};
    Clock::time_point lastLook = Clock::now();
    auto drain = [&] {
        const Clock::time_point now = Clock::now();
        stall = std::max(stall, now - lastLook);
        lastLook = now;
        char bytes[2048];
        while (recv(silent, bytes, sizeof(bytes), 0) > 0) {
            asks.push_back(Clock::now());
        }
        return countKind(atA, NetEvent::Kind::Disconnected) == 1;
    };
    const bool gaveUp = pumpUntil(a, atA, drain, 30000);
    close(silent);
    ASSERT_TRUE(gaveUp);
    EXPECT_TRUE(atA.back().timedOut);
    ASSERT_GE(asks.size(), 3u);
    // A second's wait, with room for the longest stall this loop saw; a doubled wait is 2 s.
    for (size_t i = 2; i < asks.size(); ++i) {
        EXPECT_LT(asks[i] - asks[i - 1], std::chrono::milliseconds(1800) + stall)
            << "between asks " << i << " and " << i + 1 << ", with a stall of "
            << std::chrono::duration_cast<std::chrono::milliseconds>(stall).count() << " ms";
    }
}

TEST(NetContext, ATenthOfTheDatagramsLostCostsNoReliablePacket)
{
    TestSupport::ScopedEnvironment loss("PIMLOX_NET_LOSS", "0.1");
    NetContext a;
    NetContext b;
    constexpr uint32_t kCount = 300;
    for (uint32_t i = 0; i < kCount; ++i) {
        ASSERT_TRUE(a.send(b.getAddress(), 0, &i, sizeof(i), true));
        ASSERT_TRUE(a.send(b.getAddress(), 1, &i, sizeof(i), false));
    }
    std::vector<NetEvent> atB;
    size_t reliable = 0;
    uint32_t next = 0;
    auto count = [&] {
        for (; reliable < atB.size(); ++reliable) {
            const NetEvent& event = atB[reliable];
            if (event.kind == NetEvent::Kind::Received && event.channel == 0) {
                uint32_t value = 0;
                std::memcpy(&value, event.bytes.data(), sizeof(value));
                EXPECT_EQ(value, next);
                ++next;
            }
        }
        return next == kCount;
    };
    ASSERT_TRUE(pumpUntil(b, atB, count, 10000));
}

// Under PIMLOX_NET_CAPTURE each host writes every packet it receives, as it came, into a file named by
// its own port, the packet's number and the channel; no more than 4,000 of them.
TEST(NetContext, ACaptureFolderGetsEachReceivedPacketAsItCameUpToItsLimit)
{
    TestSupport::TempDir folder;
    TestSupport::ScopedEnvironment capture("PIMLOX_NET_CAPTURE", folder.path().c_str());
    NetContext a;
    NetContext b;
    const std::vector<uint8_t> sent[] = {{1, 2, 3}, {}, std::vector<uint8_t>(3000, 0x5a), {9}};
    for (size_t i = 0; i < std::size(sent); ++i) {
        ASSERT_TRUE(a.send(b.getAddress(), uint8_t(i), sent[i].data(), sent[i].size(), i != 1));
    }
    std::vector<NetEvent> atB;
    ASSERT_TRUE(pumpUntil(b, atB, [&] { return countKind(atB, NetEvent::Kind::Received) == std::size(sent); }, 5000));
    const std::string port = b.getAddress().substr(b.getAddress().rfind(':') + 1);
    size_t number = 0;
    for (const NetEvent& event : atB) {
        if (event.kind != NetEvent::Kind::Received) {
            continue;
        }
        const std::string file =
            folder.file(port + "-" + std::to_string(number++) + "-ch" + std::to_string(event.channel) + ".bin");
        std::ifstream in(file, std::ios::binary);
        ASSERT_TRUE(in) << file;
        EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                  sent[event.channel]);
    }
    // Past the limit nothing more is written.
    constexpr size_t kMore = 4010;
    for (uint32_t i = 0; i < kMore; ++i) {
        ASSERT_TRUE(a.send(b.getAddress(), 0, &i, sizeof(i), true));
    }
    ASSERT_TRUE(pumpUntil(
        b, atB, [&] { return countKind(atB, NetEvent::Kind::Received) == std::size(sent) + kMore; }, 60000));
    size_t files = 0;
    for (const auto& item : std::filesystem::directory_iterator(folder.path())) {
        files += item.path().filename().string().rfind(port + "-", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(files, 4000u);
}

} // namespace
