/*
 * Counts messages by kind and checks the text that a report writes into two groups of the shared
 * Stats object: the most frequent kinds in "Packet Data" and the busiest sender of each object
 * type in "Packet Senders". A report also clears the counts, so each one covers the period since
 * the last; tests call it directly or reach it through update's two-second countdown. Both helpers
 * that read the groups go through Stats and not the counter, so they see the entries of the
 * counter made last.
 */
#include "Networking/NetworkMessage.h"
#include "Networking/ObjectType.h"
#include "Networking/PacketCounter.h"
#include "Networking/ServerStatePacket.h"
#include "Networking/StatePacket.h"

#include "Foundation/Stats.h"
#include "Foundation/StatsEntry.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

class PlainMessage final : public NetworkMessage
{
public:
    explicit PlainMessage(MessageType type) : NetworkMessage(type) {}
};

std::vector<std::string> shownValues()
{
    std::vector<std::string> values;
    const StatsGroup* group = Stats::getInstance().getGroup("Packet Data");
    if (group != nullptr) {
        for (const auto& entry : group->getEntries()) {
            values.push_back(entry->getName() + "=" + entry->getValueText());
        }
    }
    return values;
}

void countTimes(PacketCounter& counter, const NetworkMessage& message, int times)
{
    for (int i = 0; i < times; ++i) {
        counter.count(message);
    }
}

TEST(PacketCounter, StartsTenPlaceholderEntriesInItsGroup)
{
    PacketCounter counter;
    const std::vector<std::string> values = shownValues();
    ASSERT_EQ(values.size(), 10u);
    EXPECT_EQ(values.front(), "0=package data");
    EXPECT_EQ(values.back(), "9=package data");
}

TEST(PacketCounter, ShowsTheTenMostFrequentKindsAndClearsThePeriod)
{
    PacketCounter counter;
    // Twelve kinds, kind i sent i + 1 times.
    std::vector<PlainMessage> plain;
    // Types 3 to 12 make ten kinds, sent 1 to 10 times; the two state packets below bring the
    // total to twelve.
    for (int32_t type = 3; type < 13; ++type) {
        plain.emplace_back(static_cast<MessageType>(type));
    }
    for (size_t i = 0; i < plain.size(); ++i) {
        countTimes(counter, plain[i], static_cast<int>(i) + 1);
    }
    // State packets are told apart by object type as well, which is why the type's name stands in
    // their labels.
    const ServerStatePacket serverState(static_cast<ObjectType>(2));
    countTimes(counter, serverState, 20);
    StatePacket state(static_cast<ObjectType>(4));
    countTimes(counter, state, 30);
    counter.report();

    const std::vector<std::string> values = shownValues();
    ASSERT_EQ(values.size(), 10u);
    EXPECT_EQ(values[0], std::string("0=StateUpdate (") + objectTypeToString(static_cast<ObjectType>(4)) + "): 30");
    EXPECT_EQ(values[1],
              std::string("1=ServerStateUpdate (") + objectTypeToString(static_cast<ObjectType>(2)) + "): 20");
    EXPECT_EQ(values[2], std::string("2=12 (") + NetworkMessage::messageTypeToString(MessageType::LaunchedFromTiktak) +
                             "): 10");
    // The order by count is 30, 20, 10, 9 and so on down to 3, so types 3 and 4, sent once and
    // twice, find no slot.
    EXPECT_EQ(values[9], std::string("9=5 (") +
                             NetworkMessage::messageTypeToString(MessageType::ObjectConstruction) + "): 3");

    counter.count(plain[0]);
    counter.report();
    const std::vector<std::string> next = shownValues();
    EXPECT_EQ(next[0], std::string("0=3 (") + NetworkMessage::messageTypeToString(MessageType::Trail) + "): 1")
        << "no carry-over";
    // Slots without a kind lose their old text and keep just the name, as in "1=".
    for (size_t i = 1; i < next.size(); ++i) {
        EXPECT_EQ(next[i], std::to_string(i) + "=");
    }
    counter.report();
    EXPECT_EQ(shownValues()[0], "0=") << "a period without traffic";
}

TEST(PacketCounter, ReportsTwoSecondsAfterTheFirstServiceAndAtMostOncePerUpdate)
{
    PacketCounter counter;
    const PlainMessage message(MessageType::Trail);
    const std::string kind = std::string("0=3 (") + NetworkMessage::messageTypeToString(MessageType::Trail) + "): ";
    counter.count(message);
    counter.update(1.5f);
    EXPECT_EQ(shownValues()[0], "0=package data");
    // 1.5 + 0.5 reaches 2 exactly, and these fractions have exact float values, so no rounding
    // shifts the moment of the report.
    counter.update(0.5f);
    EXPECT_EQ(shownValues()[0], kind + "1");
    countTimes(counter, message, 2);
    counter.update(10.0f);
    EXPECT_EQ(shownValues()[0], kind + "2") << "one report for a long update";
    countTimes(counter, message, 3);
    // The 10 s update spans five periods but leaves no time over: 1.75 s later nothing is due, and
    // 0.25 s more completes the next two seconds.
    counter.update(1.75f);
    EXPECT_EQ(shownValues()[0], kind + "2") << "the countdown restarted at 2 s";
    counter.update(0.25f);
    EXPECT_EQ(shownValues()[0], kind + "3");
}

std::map<std::string, std::string> shownSenders()
{
    std::map<std::string, std::string> values;
    if (const StatsGroup* group = Stats::getInstance().getGroup("Packet Senders")) {
        for (const auto& entry : group->getEntries()) {
            values[entry->getName()] = entry->getValueText();
        }
    }
    return values;
}

ServerStatePacket serverStateOf(ObjectType type, uint32_t runtimeId)
{
    ServerStatePacket packet(type);
    packet.runtimeId = runtimeId;
    return packet;
}

// One fin sending at twice its rate shows even among fins that keep still, and a runtime id that
// two types share counts apart for each; state updates name no sender.
TEST(PacketCounter, ShowsTheMostServerStatesOneObjectOfEachTypeSentInThePeriod)
{
    PacketCounter counter;
    ASSERT_EQ(shownSenders().size(), static_cast<size_t>(kObjectTypeCount));
    EXPECT_EQ(shownSenders().at("Inhabitant"), "0");
    countTimes(counter, serverStateOf(ObjectType::Inhabitant, 7), 40);
    for (uint32_t still = 8; still < 12; ++still) {
        countTimes(counter, serverStateOf(ObjectType::Inhabitant, still), 1);
    }
    // Id 7 is used by an Inhabitant too; counted together the two would give 70 instead of 40 and
    // 30.
    countTimes(counter, serverStateOf(ObjectType::Tuk, 7), 30);
    countTimes(counter, serverStateOf(ObjectType::Tuk, 3), 2);
    countTimes(counter, StatePacket(ObjectType::Walker), 9);
    counter.report();
    std::map<std::string, std::string> senders = shownSenders();
    EXPECT_EQ(senders.at("Inhabitant"), "40");
    EXPECT_EQ(senders.at("Tuk"), "30");
    EXPECT_EQ(senders.at("Walker"), "0");
    // The kind's total takes in the four still ones: 40 + 4 = 44, while the sender entry shows 40.
    EXPECT_EQ(shownValues()[0], std::string("0=ServerStateUpdate (Inhabitant): 44"));

    // Had the old counts stayed, the entry would still read 30 from id 7, with id 3 at 2 + 5 = 7.
    countTimes(counter, serverStateOf(ObjectType::Tuk, 3), 5);
    counter.report();
    senders = shownSenders();
    EXPECT_EQ(senders.at("Tuk"), "5") << "no carry-over";
    EXPECT_EQ(senders.at("Inhabitant"), "0");
}

// The busiest object's states that went out ahead of its rate show beside its count, so a contact
// that forces states is told apart from a rate that runs away; a busier object without any shows
// its count alone.
TEST(PacketCounter, ShowsHowManyOfTheBusiestObjectsStatesWereForced)
{
    PacketCounter counter;
    ServerStatePacket forced = serverStateOf(ObjectType::Walker, 4);
    forced.forced = true;
    // Walker 4 reaches 4 + 3 = 7 and beats the 5 of Walker 5, so forced states count in the
    // ranking; without them it would lose with 4.
    countTimes(counter, serverStateOf(ObjectType::Walker, 4), 4);
    countTimes(counter, forced, 3);
    countTimes(counter, serverStateOf(ObjectType::Walker, 5), 5);
    countTimes(counter, serverStateOf(ObjectType::Crow, 6), 6);
    ServerStatePacket forcedCrow = serverStateOf(ObjectType::Crow, 9);
    forcedCrow.forced = true;
    countTimes(counter, forcedCrow, 2);
    counter.report();
    const std::map<std::string, std::string> senders = shownSenders();
    EXPECT_EQ(senders.at("Walker"), "7 (3 forced)");
    EXPECT_EQ(senders.at("Crow"), "6") << "the forced states of a quieter crow do not show";
}

TEST(PacketCounter, ALaterCounterTakesOverTheGroup)
{
    auto first = std::make_unique<PacketCounter>();
    PacketCounter second;
    // Making second replaced the group, so this report changes nothing that Stats shows.
    first->report();
    EXPECT_EQ(shownValues()[0], "0=package data") << "the replaced entries are not written";
    // The destructor of the older counter must leave the group alone, because by now the name
    // belongs to second.
    first.reset();
    EXPECT_EQ(shownValues().size(), 10u) << "the later counter's group stays";
    EXPECT_EQ(shownSenders().size(), static_cast<size_t>(kObjectTypeCount));
}

} // namespace
