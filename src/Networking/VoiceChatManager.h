#pragma once

#include <cstdint>
#include <deque>

// The platform-neutral voice chat of online play: the commands the game queues for the platform's
// manager to run from its update, at most one a frame, and the manager's state. The system services
// own the manager. Main thread only.
class VoiceChatManager
{
public:
    enum Command : int32_t {
        // Start playback, then recording.
        kCommandStart = 0,
        // Stop playback, then recording.
        kCommandStop = 1,
        kCommandStartRecording = 2,
        kCommandStopRecording = 3,
    };

    virtual ~VoiceChatManager() = default;

    // frameTime in seconds.
    virtual void update(float frameTime) = 0;
    // Whether the microphone is being captured; the platform's manager knows.
    virtual bool isRecording() const { return false; }
    // A voice packet from the peer: any bytes, and their count. The base drops it.
    virtual void receiveVoice(const uint8_t*, uint32_t) {}

    void queueCommand(int32_t command) { commands.push_back(command); }
    void start() { queueCommand(kCommandStart); }
    void stop() { queueCommand(kCommandStop); }
    void startRecording() { queueCommand(kCommandStartRecording); }
    void stopRecording() { queueCommand(kCommandStopRecording); }
    int32_t getState() const { return state; }
    // The commands not run yet, the next first.
    const std::deque<int32_t>& getCommands() const { return commands; }

protected:
    int32_t state = 0;
    std::deque<int32_t> commands;
};
