#include "net/NetContext.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPackets = 1000;
constexpr size_t kPacketSize = 1024;

// The same bytes over bare UDP on loopback: each datagram sent and received in turn, so none is
// dropped by a full receive buffer.
double rawUdpSeconds(const std::vector<uint8_t>& bytes)
{
    int receiver = socket(AF_INET, SOCK_DGRAM, 0);
    int sender = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length);
    std::vector<uint8_t> in(kPacketSize);
    auto start = Clock::now();
    for (int i = 0; i < kPackets; ++i) {
        sendto(sender, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        benchmark::DoNotOptimize(recv(receiver, in.data(), in.size(), 0));
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    close(sender);
    close(receiver);
    return seconds;
}

// Waits until count events have arrived at the context, for at most ten seconds; false if they did not.
bool receiveEvents(Platform::NetContext& context, int count)
{
    auto deadline = Clock::now() + std::chrono::seconds(10);
    int received = 0;
    while (received < count && Clock::now() < deadline) {
        context.waitForEvent(5);
        received += int(context.receive().size());
    }
    return received >= count;
}

// 1,000 reliable 1-KB packets from one context to another, until the last has arrived; beside it the
// same bytes over bare UDP, and their ratio (the goal: at most 3).
void BM_ReliablePacketsBetweenContexts(benchmark::State& state)
{
    Platform::NetContext a;
    Platform::NetContext b;
    std::vector<uint8_t> bytes(kPacketSize, 0x5a);
    // The link is made before the timing starts: its connection event and the first packet.
    a.send(b.getAddress(), 0, bytes.data(), bytes.size(), true);
    if (!receiveEvents(b, 2)) {
        state.SkipWithError("the link between the contexts was not made");
        return;
    }
    double udp = 0;
    double enet = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int i = 0; i < kPackets; ++i) {
            a.send(b.getAddress(), 0, bytes.data(), bytes.size(), true);
        }
        if (!receiveEvents(b, kPackets)) {
            state.SkipWithError("packets were lost on a reliable link");
            return;
        }
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        enet += seconds;
        udp += rawUdpSeconds(bytes);
    }
    state.counters["raw_udp_ms"] = benchmark::Counter(udp * 1000 / double(state.iterations()));
    state.counters["ratio_to_udp"] = benchmark::Counter(enet / udp);
    state.SetBytesProcessed(int64_t(state.iterations()) * kPackets * int64_t(kPacketSize));
}
BENCHMARK(BM_ReliablePacketsBetweenContexts)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
