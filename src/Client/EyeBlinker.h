#pragma once

#include <memory>

class EyeOwner;
class Timer;

// The blink routine of one pair of eyes: open 3 to 8 seconds, closed for a blink, one blink in ten a
// double blink; blinks forced by game events; eyes held shut outside the routine. The phase timer is
// counted down by the current timer manager. Every step goes through the owner's eyes, which must
// exist before the blinker is made: construction starts with a blink. Main thread only.
class EyeBlinker
{
public:
    explicit EyeBlinker(EyeOwner* owner);
    ~EyeBlinker();
    EyeBlinker(const EyeBlinker&) = delete;
    EyeBlinker& operator=(const EyeBlinker&) = delete;

    void update(float dt);
    // A series of count blinks whose closed phases last duration (0 or less: EYES_BLINK_DURATION);
    // it runs whether or not the routine is enabled.
    void blink(int count, float duration);
    void setRoutineEnabled(bool enabled) { routineEnabled = enabled; }
    // Unless a forced series runs: disables the routine and opens the eyes.
    void stopRoutine();
    // Disables the routine and closes the eyes, leaving the routine's phase as it was.
    void shutEyes();
    // Seconds since the last player input, counted up to the routine threshold.
    float getIdleTime() const { return idleTime; }
    void setIdleTime(float seconds) { idleTime = seconds; }

    bool isClosed() const { return closed; }
    bool isRoutineEnabled() const { return routineEnabled; }
    bool isForced() const { return forced; }
    const Timer& getTimer() const { return *timer; }

private:
    void closeStep();
    void openStep();

    EyeOwner* owner;
    std::unique_ptr<Timer> timer;
    bool routineEnabled = true;
    bool closed = false;
    int blinksLeft = 0;
    float blinkDuration = 0.0f;
    bool forced = false;
    float idleTime;
};
