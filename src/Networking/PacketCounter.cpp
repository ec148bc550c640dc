/*
 * Tallies messages in two maps, one by kind and one by sending object, and turns them into debug
 * text when a period ends. Counting only touches the maps; the timer in update triggers report,
 * which empties them and writes into entries that belong to the stats groups, not to the counter.
 * Since a newer counter takes those groups over, a file-wide owner pointer and the group's address
 * are both checked before an entry is written or a group removed.
 */
#include "Networking/PacketCounter.h"

#include "Networking/NetworkMessage.h"
#include "Networking/ObjectType.h"
#include "Networking/ServerStatePacket.h"
#include "Networking/StatePacket.h"

#include "Foundation/Stats.h"
#include "Foundation/StatsEntry.h"

#include <algorithm>
#include <string>
#include <utility>

namespace {

constexpr char kGroupName[] = "Packet Data";
constexpr char kSendersGroupName[] = "Packet Senders";
constexpr float kReportPeriod = 2.0f;
// Splits the keys into ranges: message types below 1000, server states from 1000, states from
// 2000. Object type numbers must stay below 1000 or the ranges would overlap.
constexpr int32_t kServerStateBase = 1000;
constexpr int32_t kStateBase = 2000;

// Undoes statisticsKey for display: key 1003 gives "ServerStateUpdate (" plus the name of object
// type 3, and 2003 gives "StateUpdate (" plus the same name.
std::string kindText(int32_t key)
{
    if (key < kServerStateBase) {
        return std::to_string(key) + " (" + NetworkMessage::messageTypeToString(static_cast<MessageType>(key)) +
               ")";
    }
    if (key < kStateBase) {
        return std::string("ServerStateUpdate (") +
               objectTypeToString(static_cast<ObjectType>(key - kServerStateBase)) + ")";
    }
    return std::string("StateUpdate (") + objectTypeToString(static_cast<ObjectType>(key - kStateBase)) + ")";
}

} // namespace

namespace {

// The counter whose entries the two groups hold: the last one made. A group that a later counter
// replaced is deleted, and a new group may be given the same address, so the address alone does not
// tell whose entries a group holds.
const PacketCounter* groupsOwner = nullptr;

} // namespace

PacketCounter::PacketCounter()
{
    // From here on an earlier counter no longer owns the groups, so it leaves the entries made
    // below alone.
    groupsOwner = this;
    Stats& stats = Stats::getInstance();
    stats.addGroup(kSendersGroupName);
    sendersGroup = stats.getGroup(kSendersGroupName);
    // Entries go to the current group, so this loop must run before "Packet Data" is added. The
    // index equals the object type, which report relies on.
    for (int32_t type = 0; type < kObjectTypeCount; ++type) {
        senderEntries.push_back(new StatsVals(objectTypeToString(static_cast<ObjectType>(type)), "0"));
    }
    stats.addGroup(kGroupName);
    group = stats.getGroup(kGroupName);
    for (int32_t i = 0; i < kEntryCount; ++i) {
        // The current group takes ownership.
        entries.push_back(new StatsVals(std::to_string(i), "package data"));
    }
}

PacketCounter::~PacketCounter()
{
    if (!ownsGroups()) {
        return;
    }
    groupsOwner = nullptr;
    Stats& stats = Stats::getInstance();
    // The address test leaves a group alone if something else has put another one under the same
    // name.
    if (stats.getGroup(kGroupName) == group) {
        stats.removeGroup(kGroupName);
    }
    if (stats.getGroup(kSendersGroupName) == sendersGroup) {
        stats.removeGroup(kSendersGroupName);
    }
}

bool PacketCounter::ownsGroups() const
{
    return groupsOwner == this;
}

// The message's type alone decides the cast, so a message of either state type must really be of
// the matching class. Object type 5 gives 1005 for a server state and 2005 for a state.
int32_t PacketCounter::statisticsKey(const NetworkMessage& message)
{
    if (message.getType() == MessageType::ServerStateUpdate) {
        return kServerStateBase + static_cast<int32_t>(static_cast<const ServerStatePacket&>(message).objectType);
    }
    if (message.getType() == MessageType::StateUpdate) {
        return kStateBase + static_cast<int32_t>(static_cast<const StatePacket&>(message).objectType);
    }
    return static_cast<int32_t>(message.getType());
}

void PacketCounter::count(const NetworkMessage& message)
{
    counts[statisticsKey(message)] += 1;
    if (message.getType() == MessageType::ServerStateUpdate) {
        const auto& state = static_cast<const ServerStatePacket&>(message);
        // The runtime id in the key keeps two objects of one type apart; a new key starts at zero.
        SenderCount& sender = senderCounts[{static_cast<int32_t>(state.objectType), state.runtimeId}];
        sender.states += 1;
        sender.forced += state.forced ? 1 : 0;
    }
}

void PacketCounter::update(float dt)
{
    reportCountdown -= dt;
    if (reportCountdown <= 0.0f) {
        report();
        // Time past the end is dropped, not carried over, and one long frame gives one report.
        reportCountdown = kReportPeriod;
    }
}

void PacketCounter::report()
{
    std::vector<std::pair<int32_t, int32_t>> period(counts.begin(), counts.end());
    // Cleared before the ownership checks, so a replaced counter's maps do not keep growing.
    counts.clear();
    std::vector<SenderCount> busiest(kObjectTypeCount);
    for (const auto& [sender, count] : senderCounts) {
        // Guards the index into busiest. With a strict comparison the lower runtime id wins a tie,
        // and forced stays that of the same object: 30 and 45 states show 45, not 75.
        if (sender.first >= 0 && sender.first < kObjectTypeCount &&
            count.states > busiest[sender.first].states) {
            busiest[sender.first] = count;
        }
    }
    senderCounts.clear();
    if (ownsGroups() && Stats::getInstance().getGroup(kSendersGroupName) == sendersGroup) {
        for (int32_t type = 0; type < kObjectTypeCount; ++type) {
            const SenderCount& count = busiest[type];
            senderEntries[type]->value =
                std::to_string(count.states) +
                (count.forced > 0 ? " (" + std::to_string(count.forced) + " forced)" : "");
        }
    }
    if (!ownsGroups() || Stats::getInstance().getGroup(kGroupName) != group) {
        // A later counter replaced the group, and these entries with it.
        return;
    }
    std::sort(period.begin(), period.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (size_t i = 0; i < entries.size(); ++i) {
        // Entries beyond the number of kinds are blanked so no line of the last period stays;
        // kinds after the tenth are not shown.
        entries[i]->value = (i < period.size()
                                 ? kindText(period[i].first) + ": " + std::to_string(period[i].second)
                                 : std::string());
    }
}
