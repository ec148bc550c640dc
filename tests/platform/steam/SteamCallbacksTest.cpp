#include "steam/Steam.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

struct TestRecord
{
    int32_t value = 0;
    double weight = 0.0;
};

constexpr int kTestCallbackId = 9001;
constexpr int kOtherCallbackId = 9002;

// Records every delivery as text, with the thread it arrived on.
class RecordingReceiver : public CCallbackBase
{
public:
    explicit RecordingReceiver(std::string name, std::vector<std::string>& log)
        : name(std::move(name)), log(log)
    {
    }

    void Run(void* parameter) override
    {
        threads.push_back(std::this_thread::get_id());
        log.push_back(name + ":" + std::to_string(static_cast<TestRecord*>(parameter)->value));
        if (onRun) {
            onRun();
        }
    }

    void Run(void* parameter, bool ioFailure, SteamAPICall_t call) override
    {
        threads.push_back(std::this_thread::get_id());
        log.push_back(name + ":result " + std::to_string(call) + (ioFailure ? " failed " : " ") +
                      std::to_string(static_cast<TestRecord*>(parameter)->value));
    }

    std::string name;
    std::vector<std::string>& log;
    std::vector<std::thread::id> threads;
    void (*onRun)() = nullptr;
};

void queueValue(int callbackId, int32_t value)
{
    TestRecord record;
    record.value = value;
    Platform::queueSteamCallback(callbackId, &record, sizeof(record));
}

class SteamCallbacks : public testing::Test
{
protected:
    // Nothing a previous test left queued reaches this one's receivers.
    void SetUp() override { SteamAPI_RunCallbacks(); }

    std::vector<std::string> log;
};

TEST_F(SteamCallbacks, ArriveOnlyInsideRunCallbacksInQueueOrder)
{
    RecordingReceiver first("first", log);
    RecordingReceiver other("other", log);
    SteamAPI_RegisterCallback(&first, kTestCallbackId);
    SteamAPI_RegisterCallback(&other, kOtherCallbackId);
    queueValue(kTestCallbackId, 1);
    queueValue(kOtherCallbackId, 2);
    queueValue(kTestCallbackId, 3);
    EXPECT_TRUE(log.empty());
    SteamAPI_RunCallbacks();
    EXPECT_EQ(log, (std::vector<std::string>{"first:1", "other:2", "first:3"}));
    SteamAPI_RunCallbacks();
    EXPECT_EQ(log.size(), 3u);
    SteamAPI_UnregisterCallback(&first);
    SteamAPI_UnregisterCallback(&other);
}

TEST_F(SteamCallbacks, AnUnregisteredReceiverGetsNothing)
{
    RecordingReceiver receiver("r", log);
    SteamAPI_RegisterCallback(&receiver, kTestCallbackId);
    queueValue(kTestCallbackId, 1);
    SteamAPI_UnregisterCallback(&receiver);
    SteamAPI_RunCallbacks();
    EXPECT_TRUE(log.empty());

    // Registering again moves the one registration to the new id.
    SteamAPI_RegisterCallback(&receiver, kTestCallbackId);
    SteamAPI_RegisterCallback(&receiver, kOtherCallbackId);
    queueValue(kTestCallbackId, 2);
    queueValue(kOtherCallbackId, 3);
    SteamAPI_RunCallbacks();
    EXPECT_EQ(log, (std::vector<std::string>{"r:3"}));
    SteamAPI_UnregisterCallback(&receiver);
}

RecordingReceiver* pairOfReceivers[2] = {};

void unregisterThePair()
{
    SteamAPI_UnregisterCallback(pairOfReceivers[0]);
    SteamAPI_UnregisterCallback(pairOfReceivers[1]);
}

void queueAndRunAgain()
{
    queueValue(kTestCallbackId, 99);
    SteamAPI_RunCallbacks();
}

TEST_F(SteamCallbacks, ReceiversMayUnregisterOthersAndQueueForTheNextRun)
{
    // Whichever of the two runs first unregisters both, so exactly one of them gets the callback.
    RecordingReceiver a("a", log);
    RecordingReceiver b("b", log);
    pairOfReceivers[0] = &a;
    pairOfReceivers[1] = &b;
    a.onRun = unregisterThePair;
    b.onRun = unregisterThePair;
    SteamAPI_RegisterCallback(&a, kTestCallbackId);
    SteamAPI_RegisterCallback(&b, kTestCallbackId);
    queueValue(kTestCallbackId, 1);
    SteamAPI_RunCallbacks();
    EXPECT_EQ(log.size(), 1u);

    log.clear();
    RecordingReceiver c("c", log);
    c.onRun = queueAndRunAgain;
    SteamAPI_RegisterCallback(&c, kTestCallbackId);
    queueValue(kTestCallbackId, 2);
    SteamAPI_RunCallbacks();
    EXPECT_EQ(log, (std::vector<std::string>{"c:2"}));
    c.onRun = nullptr;
    SteamAPI_RunCallbacks();
    EXPECT_EQ(log, (std::vector<std::string>{"c:2", "c:99"}));
    SteamAPI_UnregisterCallback(&c);
}

TEST_F(SteamCallbacks, ACallResultGoesOnceToTheLastReceiverOfItsCall)
{
    RecordingReceiver early("early", log);
    RecordingReceiver late("late", log);
    SteamAPICall_t call = Platform::newSteamCall();
    SteamAPICall_t failing = Platform::newSteamCall();
    SteamAPICall_t dropped = Platform::newSteamCall();
    EXPECT_NE(call, k_uAPICallInvalid);
    EXPECT_NE(call, failing);
    SteamAPI_RegisterCallResult(&early, call);
    SteamAPI_RegisterCallResult(&late, call);
    SteamAPI_RegisterCallResult(&early, failing);
    SteamAPI_RegisterCallResult(&early, dropped);
    SteamAPI_UnregisterCallResult(&late, dropped);
    SteamAPI_UnregisterCallResult(&early, dropped);

    TestRecord record;
    record.value = 7;
    Platform::queueSteamCallResult(call, &record, sizeof(record), false);
    Platform::queueSteamCallResult(call, &record, sizeof(record), false);
    Platform::queueSteamCallResult(failing, &record, sizeof(record), true);
    Platform::queueSteamCallResult(dropped, &record, sizeof(record), false);
    SteamAPI_RunCallbacks();
    EXPECT_EQ(log, (std::vector<std::string>{"late:result " + std::to_string(call) + " 7",
                                             "early:result " + std::to_string(failing) + " failed 0"}));
}

TEST_F(SteamCallbacks, QueuedOnAnotherThreadTheyArriveOnTheRunningThread)
{
    RecordingReceiver receiver("r", log);
    SteamAPI_RegisterCallback(&receiver, kTestCallbackId);
    std::thread producer([] {
        for (int32_t i = 0; i < 100; ++i) {
            queueValue(kTestCallbackId, i);
        }
    });
    producer.join();
    SteamAPI_RunCallbacks();
    ASSERT_EQ(log.size(), 100u);
    EXPECT_EQ(log.front(), "r:0");
    EXPECT_EQ(log.back(), "r:99");
    for (std::thread::id id : receiver.threads) {
        EXPECT_EQ(id, std::this_thread::get_id());
    }
    SteamAPI_UnregisterCallback(&receiver);
}

} // namespace
