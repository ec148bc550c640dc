/*
 * Times connections to a fixed list of region hosts, one at a time, and hands the chosen host to
 * the manager. run fills the list and sets measuring; after that, an update that finds the client
 * idle starts the next attempt, and the connect callback adds the elapsed time and disconnects,
 * which lets a later update go on. currentIndex and startTime belong to the attempt in flight.
 * complete and fail both end in restore.
 */
#include "Networking/PingTask.h"

#include "Networking/BaseNetClient.h"
#include "Networking/NetworkManager.h"

#include "Presentation/ContentManager.h"

#include <cmath>
#include <limits>

namespace {

constexpr int32_t kMeasuringClient = 0;
constexpr int32_t kAttemptsPerRegion = 2;
constexpr float kUnreachableSeconds = 200.0f;
constexpr float kWorstAcceptedAverage = 20.0f;
constexpr float kInstantTotal = 0.0001f;

// The cloud service's regional servers: Europe, the United States, Japan, Asia.
const char* const kRegionHosts[] = {"eu.cloud.pimlox.invalid", "us.cloud.pimlox.invalid",
                                    "jp.cloud.pimlox.invalid", "asia.cloud.pimlox.invalid"};

} // namespace

PingTask::PingTask(BaseNetClient* client, NetworkManager& manager) : PhotonNetworkManagerTask(client), manager(manager)
{
}

void PingTask::run()
{
    if (client->getClientType() != kMeasuringClient) {
        // measuring is still false here, so the restore inside complete does nothing: preloading
        // was not paused and the listener was not removed.
        complete();
        return;
    }
    measuring = true;
    ContentManager::getInstance().pausePreloading();
    manager.removeClientListener();
    regions.clear();
    for (const char* host : kRegionHosts) {
        regions.push_back(PingRegion{host, 0.0f, 0});
    }
    currentIndex = 0;
}

void PingTask::update(float)
{
    if (!measuring || isDone() || hasFailed()) {
        return;
    }
    // A cross-cast: the client implements CloudConnectionState beside BaseNetClient, so the state
    // is reached through the object's run-time type.
    const auto* cloud = dynamic_cast<const CloudConnectionState*>(client);
    if (cloud == nullptr) {
        return;
    }
    const int32_t state = cloud->getConnectionState();
    if (state != CloudConnectionState::kCreated && state != CloudConnectionState::kDisconnected) {
        return;
    }
    PingRegion& region = regions[static_cast<size_t>(currentIndex)];
    if (region.attempts < kAttemptsPerRegion) {
        // Clock and count are set before connect, so a callback that came during the call would
        // already find them.
        startTime = clockMilliseconds();
        region.attempts += 1;
        client->connect(region.host, ConnectionOptions());
        return;
    }
    // Moving on takes an update of its own; the next region's first attempt starts in a later one.
    currentIndex += 1;
    if (currentIndex == static_cast<int32_t>(regions.size())) {
        manager.setBestRegion(chooseBestRegion(regions));
        complete();
    }
}

void PingTask::onConnectResult(int32_t, const std::wstring&)
{
    if (!measuring || static_cast<size_t>(currentIndex) >= regions.size()) {
        return;
    }
    regions[static_cast<size_t>(currentIndex)].totalTime +=
        static_cast<float>(static_cast<double>(clockMilliseconds() - startTime) / 1000.0);
    client->disconnect();
}

void PingTask::onConnectionError(int32_t)
{
    if (!measuring || static_cast<size_t>(currentIndex) >= regions.size()) {
        return;
    }
    PingRegion& region = regions[static_cast<size_t>(currentIndex)];
    // 200 seconds over 2 attempts averages 100, far above the accepted 20, so the region cannot
    // win. Setting attempts to the limit makes update move on.
    region.totalTime = kUnreachableSeconds;
    region.attempts = kAttemptsPerRegion;
    client->disconnect();
}

std::string PingTask::chooseBestRegion(std::vector<PingRegion>& regions)
{
    std::string best = regions.front().host;
    float bestAverage = kWorstAcceptedAverage;
    for (PingRegion& region : regions) {
        if (region.attempts == 0) {
            // One attempt instead of none keeps the division below from dividing by zero.
            region.attempts = 1;
            region.totalTime = std::numeric_limits<float>::max();
        }
        // Times are whole milliseconds, so the smallest positive total is 0.001; a total under
        // 0.0001 measured nothing.
        if (region.totalTime < kInstantTotal) {
            region.totalTime = std::numeric_limits<float>::max();
        }
    }
    for (const PingRegion& region : regions) {
        const float average = region.totalTime / static_cast<float>(region.attempts);
        // Totals of 0.3 and 0.2 over two attempts average 0.15 and 0.1, so the second wins; the
        // strict comparison keeps the earlier host on a tie.
        if (average < bestAverage) {
            best = region.host;
            bestAverage = average;
        }
    }
    return best;
}

void PingTask::complete()
{
    NetworkManagerTask::complete();
    restore();
}

void PingTask::fail(int32_t code, int32_t subCode)
{
    NetworkManagerTask::fail(code, subCode);
    restore();
}

void PingTask::restore()
{
    // Makes a second call harmless, so preloading and the listener are restored once per
    // measurement.
    if (!measuring) {
        return;
    }
    measuring = false;
    ContentManager::getInstance().resumePreloading();
    manager.addClientListener();
}

int64_t PingTask::clockMilliseconds()
{
    return static_cast<int64_t>(std::llround(client->getLocalTime() * 1000.0));
}
