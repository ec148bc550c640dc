#include "Networking/PCVoiceChatManager.h"

#include "Networking/NetworkManager.h"

#include "Application/SoundManager.h"
#include "Application/UserSettings.h"

#include "Foundation/GameContext.h"

#include "framework/PApplication.h"

#include "steam/SteamMatchmaking.h"

#include <utility>

namespace {

void sendThroughNetworkManager(const uint8_t* bytes, uint32_t size)
{
    NetworkManager::getInstance().sendVoice(bytes, size);
}

void setSpeaking(bool speaking)
{
    SteamFriends()->SetInGameVoiceSpeaking(SteamUser()->GetSteamID(), speaking);
}

// With a push-to-talk key set, only while it is held on the application's keyboard; always without.
bool pushToTalkHeld()
{
    const uint8_t key = UserSettingsManager::getInstance().getSettings().pushToTalkKey;
    if (key == 0) {
        return true;
    }
    const Ruviv::PApplication* application = getApplication();
    return application != nullptr && application->isKeyDown(key);
}

} // namespace

PCVoiceChatManager::PCVoiceChatManager(VoiceSender sender, SoundManager* sound)
    : sender(sender ? std::move(sender) : VoiceSender(&sendThroughNetworkManager)), talkGate(pushToTalkHeld),
      sound(sound)
{
    state = kStateMade;
}

void PCVoiceChatManager::setTalkGate(TalkGate gate)
{
    talkGate = gate ? std::move(gate) : TalkGate(pushToTalkHeld);
}

PCVoiceChatManager::~PCVoiceChatManager()
{
    // The mixer reads the stream from its own thread: it must let go of it before the stream goes.
    if (playing) {
        if (SoundManager* manager = soundManager()) {
            manager->releaseStream(&stream);
        }
    }
    if (recording) {
        SteamUser()->StopVoiceRecording();
    }
}

SoundManager* PCVoiceChatManager::soundManager() const
{
    return sound != nullptr ? sound : getSoundManager();
}

void PCVoiceChatManager::update(float)
{
    if (state == kStateReady && !commands.empty()) {
        const int32_t command = commands.front();
        commands.pop_front();
        runCommand(command);
    }
    // A fresh manager runs its first command on the next update.
    if (state != 0) {
        state = kStateReady;
    }
    capture();
}

void PCVoiceChatManager::runCommand(int32_t command)
{
    switch (command) {
    case kCommandStart:
        state = kStateStarted;
        stream.reset();
        if (SoundManager* manager = soundManager()) {
            manager->playStream(&stream);
        }
        playing = true;
        queueCommand(kCommandStartRecording);
        break;
    case kCommandStop:
        state = kStateStopped;
        if (SoundManager* manager = soundManager()) {
            manager->releaseStream(&stream);
        }
        playing = false;
        queueCommand(kCommandStopRecording);
        break;
    case kCommandStartRecording:
        // A recording that was stopped but has not ended yet is started again too: Steam would
        // otherwise end it later and leave the microphone off for the rest of the chat.
        if (!recording || stopRequested) {
            SteamUser()->StartVoiceRecording();
            setSpeaking(true);
            recording = true;
            stopRequested = false;
        }
        break;
    case kCommandStopRecording:
        // Steam goes on recording for a moment: recording ends when GetVoice says so.
        if (recording) {
            SteamUser()->StopVoiceRecording();
            setSpeaking(false);
            stopRequested = true;
        }
        break;
    default:
        break;
    }
}

void PCVoiceChatManager::capture()
{
    if (state != kStateReady || !playing) {
        return;
    }
    uint32_t written = 0;
    const EVoiceResult result = SteamUser()->GetVoice(true, captureBuffer.data(), kCaptureBytes, &written,
                                                      false, nullptr, 0, nullptr, 0);
    if (result == k_EVoiceResultNotRecording) {
        recording = false;
        stopRequested = false;
    }
    // Captured voice is always drained from Steam; it reaches the peer only while the player talks.
    if (written > 0 && recording && talkGate()) {
        sender(captureBuffer.data(), written);
    }
}

void PCVoiceChatManager::receiveVoice(const uint8_t* bytes, uint32_t size)
{
    uint32_t written = 0;
    const EVoiceResult result = SteamUser()->DecompressVoice(
        bytes, size, decompressBuffer.data(), kDecompressBytes, &written, Platform::kVoiceSampleRate);
    if (result == k_EVoiceResultOK && written > 0) {
        stream.write(decompressBuffer.data(), written);
    }
}
