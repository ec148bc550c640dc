#pragma once

#include <cstdint>
#include <map>
#include <vector>

class NetworkMessage;
class StatsGroup;
class StatsVals;

// Counts the messages a client sends by kind and, every two seconds, shows the ten most frequent
// kinds of the period as the debug values "0" to "9" of the group "Packet Data". Main thread only.
class PacketCounter
{
public:
    static constexpr int32_t kEntryCount = 10;

    // Starts the group "Packet Data" (it becomes the current group) with its ten entries.
    PacketCounter();
    // Removes the group unless a later counter has replaced it.
    virtual ~PacketCounter();
    PacketCounter(const PacketCounter&) = delete;
    PacketCounter& operator=(const PacketCounter&) = delete;

    void count(const NetworkMessage& message);
    // Reports once the two seconds of the period have run out.
    void update(float dt);
    // Shows the period's kinds, most frequent first, and starts a new period.
    void report();

    // The kind a message counts under: 1000 + the object type of a server state update, 2000 + that
    // of a state update, else the message type.
    static int32_t statisticsKey(const NetworkMessage& message);

private:
    std::map<int32_t, int32_t> counts;
    float reportCountdown = 2.0f;
    StatsGroup* group = nullptr;
    std::vector<StatsVals*> entries;
};
