/*
 * Steps a voice manager one update at a time and checks its state, its playing and recording flags
 * and the commands still waiting. Requests go into a queue, and a ready manager takes one command
 * from it per update, so effects show up frames after the call. Captured packets pass through the
 * callback into the fixture's list, from which one is handed to a second manager to check the
 * receiving side. The capture tests keep updating against a real-time limit until a packet
 * appears.
 */
#include "Networking/PCVoiceChatManager.h"

#include "Application/UserSettings.h"

#include "steam/SteamVoice.h"

#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

using TestSupport::ScopedEnvironment;

// A manager whose captured voice is kept here instead of going to the network manager; no sound
// system plays its stream.
struct VoiceFixture
{
    // The callback keeps this, so a fixture has to stay at the address where it was built for as
    // long as its manager can send.
    VoiceFixture()
        : manager([this](const uint8_t* bytes, uint32_t size) { sent.emplace_back(bytes, bytes + size); })
    {
    }

    std::vector<int32_t> commands() const
    {
        return std::vector<int32_t>(manager.getCommands().begin(), manager.getCommands().end());
    }

    ScopedEnvironment tone{"PIMLOX_VOICE_SOURCE", "sine"};
    std::vector<std::vector<uint8_t>> sent;
    // Declared last: members are built in order, so the voice source variable is in place and the
    // packet list exists before the manager is made, and both outlive it.
    PCVoiceChatManager manager;
};

// One update and what the manager shows after it.
struct UpdateStep
{
    int32_t state;
    bool playing;
    bool recording;
    std::vector<int32_t> commands;
};

void runUpdates(VoiceFixture& voice, const std::vector<UpdateStep>& steps)
{
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "update " << i + 1);
        voice.manager.update(1.0f / 60.0f);
        EXPECT_EQ(voice.manager.getState(), steps[i].state);
        EXPECT_EQ(voice.manager.isPlaying(), steps[i].playing);
        EXPECT_EQ(voice.manager.isRecording(), steps[i].recording);
        EXPECT_EQ(voice.commands(), steps[i].commands);
    }
}

TEST(PCVoiceChatManager, StartsOnTheSecondUpdateAndRecordsFromTheThird)
{
    VoiceFixture voice;
    EXPECT_EQ(voice.manager.getState(), PCVoiceChatManager::kStateMade);
    voice.manager.start();
    // The first update makes the manager ready and runs nothing, the second runs 0, which starts
    // playback and queues 2, and the third runs 2, which starts recording.
    runUpdates(voice, {
                          {4, false, false, {0}},
                          {4, true, false, {2}},
                          {4, true, true, {}},
                      });
}

TEST(PCVoiceChatManager, StaysRecordingAfterTheStopUntilSteamSaysItStopped)
{
    VoiceFixture voice;
    voice.manager.start();
    runUpdates(voice, {{4, false, false, {0}}, {4, true, false, {2}}, {4, true, true, {}}});
    voice.manager.stopRecording();
    // Command 3 is gone after the first row though recording still shows; the update after it,
    // made while playing, sees the end.
    runUpdates(voice, {
                          {4, true, true, {}},
                          {4, true, false, {}},
                          {4, true, false, {}},
                      });
    // Recording again, then stopping it all: playback ends first, recording the frame after.
    voice.manager.startRecording();
    voice.manager.stop();
    // Before the first row the queue is 2, 1. Command 1 ends playback and queues 3 itself, which
    // is why 3 appears in the second row.
    runUpdates(voice, {
                          {4, true, true, {1}},
                          {4, false, true, {3}},
                          {4, false, true, {}},
                      });
    // Started again before Steam said recording ended, it records again.
    voice.manager.start();
    runUpdates(voice, {{4, true, true, {2}}, {4, true, true, {}}, {4, true, true, {}}});
}

TEST(PCVoiceChatManager, RunsOneCommandAFrameAndDropsUnknownOnes)
{
    VoiceFixture voice;
    voice.manager.queueCommand(9);
    voice.manager.startRecording();
    voice.manager.queueCommand(-1);
    voice.manager.stopRecording();
    // An unknown command has no effect but still uses up its update: 9 goes in the second row and
    // recording starts in the third.
    runUpdates(voice, {
                          {4, false, false, {9, 2, -1, 3}},
                          {4, false, false, {2, -1, 3}},
                          {4, false, true, {-1, 3}},
                          {4, false, true, {3}},
                          // Not playing, so nothing asks Steam whether recording has ended.
                          {4, false, true, {}},
                      });
    voice.manager.start();
    runUpdates(voice, {{4, true, true, {2}}, {4, true, true, {}}, {4, true, true, {}}});
}

TEST(PCVoiceChatManager, TheNotificationsMakeItReady)
{
    VoiceFixture voice;
    voice.manager.start();
    voice.manager.onVoiceNotification1();
    // The notification replaces the update that would have made the manager ready, so command 0
    // already runs in this first one.
    runUpdates(voice, {{4, true, false, {2}}});
}

TEST(PCVoiceChatManager, SendsTheCapturedVoiceOnlyWhileRecording)
{
    VoiceFixture voice;
    voice.manager.start();
    for (int i = 0; i < 3; ++i) {
        voice.manager.update(1.0f / 60.0f);
    }
    ASSERT_TRUE(voice.manager.isRecording());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // The time limit turns a silent source into a failed check below instead of an endless loop.
    while (voice.sent.empty() && std::chrono::steady_clock::now() < deadline) {
        voice.manager.update(1.0f / 60.0f);
    }
    ASSERT_FALSE(voice.sent.empty());
    EXPECT_EQ(voice.sent[0][0], Platform::kVoiceFormatMuLaw);
    EXPECT_LE(voice.sent[0].size(), PCVoiceChatManager::kCaptureBytes);

    // What was sent plays on the other side: the peer's manager decodes it into its stream.
    VoiceFixture peer;
    peer.manager.receiveVoice(voice.sent[0].data(), static_cast<uint32_t>(voice.sent[0].size()));
    // The leading format byte is no sample, and each later byte gives one: a packet of 301 bytes
    // moves the index to 300.
    EXPECT_EQ(peer.manager.getStream().getWriteIndex(), voice.sent[0].size() - 1);

    voice.manager.stopRecording();
    // Two updates are needed: the first runs the stop command, the second notices that recording
    // has ended.
    voice.manager.update(1.0f / 60.0f);
    voice.manager.update(1.0f / 60.0f);
    ASSERT_FALSE(voice.manager.isRecording());
    const size_t packets = voice.sent.size();
    for (int i = 0; i < 5; ++i) {
        voice.manager.update(1.0f / 60.0f);
    }
    EXPECT_EQ(voice.sent.size(), packets);
}

// With a push-to-talk key in the user settings the microphone reaches the peer only while the key
// is held: here no application holds any key, then a gate says the key is down.
TEST(PCVoiceChatManager, WithAPushToTalkKeySendsOnlyWhileItIsHeld)
{
    UserSettings& settings = UserSettingsManager::getInstance().getSettings();
    const uint8_t before = settings.pushToTalkKey;
    settings.pushToTalkKey = 't';
    VoiceFixture voice;
    voice.manager.start();
    for (int i = 0; i < 3; ++i) {
        voice.manager.update(1.0f / 60.0f);
    }
    ASSERT_TRUE(voice.manager.isRecording());
    const auto released = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < released) {
        voice.manager.update(1.0f / 60.0f);
    }
    EXPECT_TRUE(voice.sent.empty());
    bool held = true;
    // The gate reads held by reference and held is destroyed before voice, so the gate has to be
    // replaced before the test ends.
    voice.manager.setTalkGate([&held] { return held; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (voice.sent.empty() && std::chrono::steady_clock::now() < deadline) {
        voice.manager.update(1.0f / 60.0f);
    }
    EXPECT_FALSE(voice.sent.empty());
    // No key at all: the microphone is open again through the settings' own gate.
    voice.manager.setTalkGate(nullptr);
    settings.pushToTalkKey = 0;
    // Packets sent under the gate are already in the list, so what counts is growth past this
    // number.
    const size_t packets = voice.sent.size();
    const auto open = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (voice.sent.size() == packets && std::chrono::steady_clock::now() < open) {
        voice.manager.update(1.0f / 60.0f);
    }
    EXPECT_GT(voice.sent.size(), packets);
    settings.pushToTalkKey = before;
}

struct ReceiveCase
{
    const char* what;
    std::vector<uint8_t> packet;
    // The write index expected after the packet; 0 means that nothing reached the stream.
    uint32_t samples;
};

TEST(PCVoiceChatManager, PlaysOnlyTheVoicePacketsThatDecode)
{
    std::vector<uint8_t> tone = {Platform::kVoiceFormatMuLaw};
    for (int i = 0; i < 300; ++i) {
        tone.push_back(
            Platform::muLawCompress(static_cast<int16_t>(std::lround(8000.0 * std::sin(i * 0.25)))));
    }
    std::vector<uint8_t> tooLong(12000, 0xFF);
    tooLong[0] = Platform::kVoiceFormatMuLaw;
    std::vector<uint8_t> wrongFormat = tone;
    wrongFormat[0] = 0x01;
    const ReceiveCase kCases[] = {
        {"a tone", tone, 300},
        {"12,000 bytes", tooLong, 0},
        {"a wrong format byte", wrongFormat, 0},
        {"nothing", {}, 0},
        {"the format byte alone", {Platform::kVoiceFormatMuLaw}, 0},
    };
    for (const ReceiveCase& c : kCases) {
        SCOPED_TRACE(c.what);
        VoiceFixture voice;
        voice.manager.receiveVoice(c.packet.data(), static_cast<uint32_t>(c.packet.size()));
        EXPECT_EQ(voice.manager.getStream().getWriteIndex(), c.samples);
        // One slot more than the packet holds, preset to 1, so the 0 checked at the end must come
        // from fill. The tone asks for 301 samples, given as 602 bytes.
        std::vector<int16_t> played(c.samples + 1, 1);
        voice.manager.getStream().fill(played.data(), static_cast<uint32_t>(played.size() * 2));
        for (uint32_t i = 0; i < c.samples; ++i) {
            ASSERT_EQ(played[i], Platform::muLawExpand(c.packet[i + 1])) << "sample " << i;
        }
        EXPECT_EQ(played[c.samples], 0);
    }
}

} // namespace
