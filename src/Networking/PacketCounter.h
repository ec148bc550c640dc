#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class NetworkMessage;
class StatsGroup;
class StatsVals;

// Counts the messages a client sends by kind and, every two seconds, shows the ten most frequent
// kinds of the period as the debug values "0" to "9" of the group "Packet Data". Beside them, the
// group "Packet Senders" shows per object type the most server states one object of the type sent
// in the period, so a rate that runs away shows even where other objects of the type keep still;
// "<count> (<forced> forced)" when some of that object's states went out ahead of its rate (a
// contact, an input change). Main thread only.
class PacketCounter
{
public:
    static constexpr int32_t kEntryCount = 10;

    // Starts the group "Packet Senders" with an entry per object type, named after the type, and then
    // the group "Packet Data" (it becomes the current group) with its ten entries.
    PacketCounter();
    // Removes the groups unless a later counter has replaced them.
    virtual ~PacketCounter();
    PacketCounter(const PacketCounter&) = delete;
    PacketCounter& operator=(const PacketCounter&) = delete;

    void count(const NetworkMessage& message);
    // Reports once the two seconds of the period have run out.
    void update(float dt);
    // Shows the period's kinds, most frequent first, and its busiest senders, and starts a new period.
    void report();

    // The kind a message counts under: 1000 + the object type of a server state update, 2000 + that
    // of a state update, else the message type.
    static int32_t statisticsKey(const NetworkMessage& message);

private:
    std::map<int32_t, int32_t> counts;
    struct SenderCount
    {
        int32_t states = 0;
        int32_t forced = 0;
    };
    // Server states in the period by object type and runtime id.
    std::map<std::pair<int32_t, uint32_t>, SenderCount> senderCounts;
    float reportCountdown = 2.0f;
    // Whether no later counter has replaced the groups and their entries.
    bool ownsGroups() const;

    StatsGroup* group = nullptr;
    std::vector<StatsVals*> entries;
    StatsGroup* sendersGroup = nullptr;
    // By object type number.
    std::vector<StatsVals*> senderEntries;
};
