#pragma once

#include "Networking/PhotonNetworkManagerTask.h"

#include <cstdint>
#include <string>
#include <vector>

class NetworkManager;

// The connection state of a client that can measure cloud regions (client type 0), which such a
// client implements beside BaseNetClient.
class CloudConnectionState
{
public:
    // Never connected yet, and disconnected: the states a new measurement may start from.
    static constexpr int32_t kCreated = 1;
    static constexpr int32_t kDisconnected = 19;

    virtual ~CloudConnectionState() = default;
    virtual int32_t getConnectionState() const = 0;
};

// One cloud region being measured: seconds taken by its connections so far, and how many were made.
struct PingRegion
{
    std::string host;
    float totalTime = 0.0f;
    int32_t attempts = 0;
};

// Measures how long connecting to each cloud region takes (twice each) and makes the fastest the
// manager's best region. A client of another type (Steam) completes it at once without measuring.
// The content preloading pauses and the manager's listener is off the client while it measures.
class PingTask final : public PhotonNetworkManagerTask
{
public:
    PingTask(BaseNetClient* client, NetworkManager& manager);

    void update(float dt) override;
    void complete() override;
    void fail(int32_t code, int32_t subCode) override;
    void onConnectResult(int32_t errorCode, const std::wstring& errorText) override;
    // The region cannot be reached: it keeps 200 seconds and is not tried again; the task goes on.
    void onConnectionError(int32_t errorCode) override;

    // The host of the region with the lowest average below 20 seconds, the first region's when none
    // is (regions is not empty). Regions never answered, or answered in no time, never win; on a
    // tie the earlier region stays.
    static std::string chooseBestRegion(std::vector<PingRegion>& regions);

    const std::vector<PingRegion>& getRegions() const { return regions; }

protected:
    void run() override;

private:
    int64_t clockMilliseconds();
    // Undoes what run did to the preloading and the manager's listener.
    void restore();

    NetworkManager& manager;
    std::vector<PingRegion> regions;
    int32_t currentIndex = 0;
    int64_t startTime = 0;
    bool measuring = false;
};
