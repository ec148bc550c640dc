#pragma once

#include <cstdint>

class NetworkBuffer;

// One step of a movement script with its run state: what the step is (its kind and arguments) is
// fixed when the script is built; the run state is cleared by restart and travels in the owning
// object's state messages. The scriptable object executes the steps; the actions only hold their
// data. Main thread only.
class ScriptAction
{
public:
    enum Kind : int32_t { kJump = 0, kRecenter = 1, kWait = 2, kMove = 3 };

    explicit ScriptAction(int32_t kind) : kind(kind) {}
    virtual ~ScriptAction() = default;
    ScriptAction(const ScriptAction&) = delete;
    ScriptAction& operator=(const ScriptAction&) = delete;

    // Clears the run state.
    virtual void restart() {}
    virtual void writeState(NetworkBuffer& buffer) const = 0;
    // Reads the form writeState gives; the run state changes only when the whole form was read, so a
    // short or failed buffer leaves the action as it was.
    virtual void readState(NetworkBuffer& buffer) = 0;

    int32_t getKind() const { return kind; }

private:
    int32_t kind;
};

// A jump to home x + dx reaching height cells; state: started as one byte.
class JumpAction : public ScriptAction
{
public:
    JumpAction(float dx, float height) : ScriptAction(kJump), height(height), dx(dx) {}

    void restart() override { started = 0; }
    void writeState(NetworkBuffer& buffer) const override;
    void readState(NetworkBuffer& buffer) override;

    int32_t started = 0;
    float height;
    float dx;
};

// Takes the object's current x as its new home; no state.
class RecenterAction : public ScriptAction
{
public:
    RecenterAction() : ScriptAction(kRecenter) {}

    void writeState(NetworkBuffer&) const override {}
    void readState(NetworkBuffer&) override {}
};

// Stands still for duration seconds; state: elapsed as a float.
class WaitAction : public ScriptAction
{
public:
    explicit WaitAction(float duration) : ScriptAction(kWait), duration(duration) {}

    void restart() override { elapsed = 0.0f; }
    void writeState(NetworkBuffer& buffer) const override;
    void readState(NetworkBuffer& buffer) override;

    float elapsed = 0.0f;
    float duration;
};

// A move to home x + offset at up to speed cells per second. State: one byte of flags, bit 0
// started, bit 1 braking, bit 2 direction < 0, bit 3 direction ≥ 1.
class MoveAction : public ScriptAction
{
public:
    MoveAction(float offset, float speed) : ScriptAction(kMove), offset(offset), speed(speed) {}

    void restart() override;
    void writeState(NetworkBuffer& buffer) const override;
    void readState(NetworkBuffer& buffer) override;

    int32_t started = 0;
    // −1, 0 or +1, decided when the move starts.
    int32_t direction = 0;
    bool braking = false;
    float offset;
    float speed;
};
