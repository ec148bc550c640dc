#pragma once

#include "Networking/VoiceAudioStream.h"
#include "Networking/VoiceChatManager.h"

#include <array>
#include <cstdint>
#include <functional>

class SoundManager;

// The platform's three voice notifications, none with arguments; nothing in this program raises them.
class VoiceChatCallback
{
public:
    virtual ~VoiceChatCallback() = default;
    virtual void onVoiceNotification0() = 0;
    virtual void onVoiceNotification1() = 0;
    virtual void onVoiceNotification2() = 0;
};

// The PC's voice chat over Steam voice: captures the microphone while recording and sends it to the
// peer every frame while the push-to-talk key of the user settings is held (always when no key is
// set), and plays the peer's voice through a VoiceAudioStream in the sound system. Ready
// from its second update; runs at most one queued command a frame. Main thread only.
class PCVoiceChatManager final : public VoiceChatManager, public VoiceChatCallback
{
public:
    // Where captured voice goes: the network manager's sendVoice unless a test gives another.
    using VoiceSender = std::function<void(const uint8_t* bytes, uint32_t size)>;
    // Whether the player lets the microphone be heard now.
    using TalkGate = std::function<bool()>;

    static constexpr uint32_t kCaptureBytes = 8192;
    static constexpr uint32_t kDecompressBytes = 22528;

    // sound (not owned, may be null) plays the stream; null takes the process's sound manager when
    // playback starts, and without one the voice is received but not heard.
    explicit PCVoiceChatManager(VoiceSender sender = VoiceSender(), SoundManager* sound = nullptr);
    // Releases the stream from the sound system and stops recording.
    ~PCVoiceChatManager() override;
    PCVoiceChatManager(const PCVoiceChatManager&) = delete;
    PCVoiceChatManager& operator=(const PCVoiceChatManager&) = delete;

    void update(float frameTime) override;
    bool isRecording() const override { return recording; }
    // Decodes a peer's voice packet into the stream; a packet that does not decode is dropped.
    void receiveVoice(const uint8_t* bytes, uint32_t size) override;

    void onVoiceNotification0() override { state = kStateReady; }
    void onVoiceNotification1() override { state = kStateReady; }
    void onVoiceNotification2() override { state = kStateReady; }

    // Where capture asks whether to send; an empty gate restores the push-to-talk key of the user
    // settings on the application's keyboard.
    void setTalkGate(TalkGate gate);

    bool isPlaying() const { return playing; }
    VoiceAudioStream& getStream() { return stream; }

    // States: made, ready (commands run), playback started, playback stopped.
    static constexpr int32_t kStateMade = 1;
    static constexpr int32_t kStateReady = 4;
    static constexpr int32_t kStateStarted = 5;
    static constexpr int32_t kStateStopped = 6;

private:
    void runCommand(int32_t command);
    void capture();
    SoundManager* soundManager() const;

    VoiceSender sender;
    TalkGate talkGate;
    SoundManager* sound;
    bool playing = false;
    bool recording = false;
    // Recording was stopped and Steam has not yet said it ended.
    bool stopRequested = false;
    std::array<uint8_t, kCaptureBytes> captureBuffer{};
    std::array<uint8_t, kDecompressBytes> decompressBuffer{};
    VoiceAudioStream stream;
};
