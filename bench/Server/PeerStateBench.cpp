#include "GridLevel.h"

#include "Foundation/Constants.h"
#include "Networking/ServerTukPacket.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerTuk.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

// Applying a peer's state 1.0 s old to the character it drives (the catch-up of its shadow box and
// the take-over) against 61 plain steps of a box of the same size and settings, timed in the same run
// and reported as "overPlain" (the goal: at most 1.3).

namespace {

constexpr double kNow = 1000.0;
constexpr int kPlainSteps = 61;

double fixedClock()
{
    return kNow;
}

void BM_ApplyPeerState(benchmark::State& state)
{
    GridLevel grid(600, 60);
    grid.fillKind(0, 50, 600, 60, 1);
    Server::getInstance().clear();
    NetworkMessage::setClockSource(fixedClock);
    auto made = std::make_unique<ServerTuk>(grid.level(), 1, 100.0f, 20.0f, -1, false);
    ServerTuk* lox = made.get();
    Server::getInstance().getCollection()->add(std::move(made));
    Server::getInstance().update(1.0f / 60.0f);

    // High above the floor, so the whole second is a fall.
    ServerTukPacket packet;
    packet.position = Vector2(100.0f, -200.0f);
    packet.velocity = Vector2(20.0f, -30.0f);
    packet.accelerationX = 420.0f;
    packet.maxSpeedX = 42.0f;
    packet.jumpCancel = 1.0f;
    packet.setTime(kNow - 1.0);

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        lox->applyServerStatePacket(&packet);
        benchmark::DoNotOptimize(lox->getBox()->getPosition());
    }
    const double applyTime =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());

    PhysicsBox plain(grid.level(), packet.position, lox->getBox()->getSize(), nullptr);
    plain.setMass(lox->getBox()->getMass());
    plain.setGravity(TUKPHYSICS_GRAVITY);
    plain.setTerminalVelocity(TUKPHYSICS_TERMINAL_VELOCITY);
    plain.setAccelerationX(packet.accelerationX);
    plain.setMaxSpeedX(packet.maxSpeedX);
    constexpr int kPlainRuns = 20000;
    const auto plainStart = std::chrono::steady_clock::now();
    for (int run = 0; run < kPlainRuns; ++run) {
        plain.setPosition(packet.position.x, packet.position.y);
        plain.setVelocity(packet.velocity);
        for (int step = 0; step < kPlainSteps; ++step) {
            plain.update(1.0f / 60.0f);
        }
        benchmark::DoNotOptimize(plain.getPosition());
    }
    const double plainTime =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - plainStart).count() / kPlainRuns;
    state.counters["plainUs"] = plainTime * 1e6;
    state.counters["overPlain"] = applyTime / plainTime;
    NetworkMessage::setClockSource(nullptr);
    Server::getInstance().clear();
}
BENCHMARK(BM_ApplyPeerState)->Unit(benchmark::kMicrosecond);

} // namespace
