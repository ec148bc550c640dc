#pragma once

#include "Server/Rider.h"

#include <cstdint>
#include <memory>

class JumpAction;
class MoveAction;
class NetworkBuffer;
class PhysicsBox;
class RecenterAction;
class Script;
class ScriptableObjectData;
class WaitAction;

// A rider whose movement follows its own movement script, built from the script file its record names
// with the record's parameters over the file's. Action targets are offsets from a home x taken at the
// first update. Each frame, before the script, it looks for a player character inside its chase window
// on its side of the split; while it finds one the subclass chases and the script waits. Enemies and
// level men derive from it; they make the box. Main thread only.
class ScriptableObject : public Rider
{
public:
    // A record without a script name gets the "default" script and the object stays disabled for
    // good. A script file that cannot be had leaves the object with a script without actions.
    ScriptableObject(Level* level, int32_t objectType, ScriptableObjectData* data, int32_t runtimeId);
    ~ScriptableObject() override;

    // The chase or the current action, then the rider's step.
    void update(float dt) override;

    // The nearest player character whose box x lies in homeX − left ≤ x < homeX + right on this
    // object's side of the split (the earlier character on equal distances), or null.
    virtual ServerObject* findChaseTarget(float left, float right);
    // homeX becomes the box's x; the script advances.
    virtual void doRecenter(RecenterAction& action, float dt);
    virtual void doMove(MoveAction& action, float dt);
    virtual void doWait(WaitAction& action, float dt);
    virtual void doJump(JumpAction& action, float dt);
    // The script stops and goes on where it stood.
    virtual void pauseScript() { scriptRunning = false; }
    virtual void resumeScript() { scriptRunning = true; }
    // Restarts the current action.
    virtual void restartAction();
    // The subclasses chase the target; nothing here.
    virtual void chase(ServerObject* /*target*/) {}

    // Jumps to land at homeX + offset, reaching height cells, no faster sideways than the parameter
    // "maxspeed"; leaves what it rides with a team jump. Nothing for height 0.
    void jumpTo(float offset, float height);
    // Runs the current action by its kind; nothing for a script without actions.
    void stepScript(float dt);

    // The script part of the object's server state: homeX, one byte of flags (bit 0 jumping, bit 1
    // scriptRunning, bit 2 chasing, bit 3 homeSet), then the script's state.
    void writeScriptState(NetworkBuffer& buffer) const;
    // Reads that form; the object changes only when the whole block was read and names an action of
    // its script. False (with the buffer failed) otherwise.
    bool readScriptState(NetworkBuffer& buffer);

    float getHomeX() const { return homeX; }
    bool isJumping() const { return jumping; }
    bool isScriptRunning() const { return scriptRunning; }
    bool isChasing() const { return chasing; }
    const Script& getScript() const { return *script; }

protected:
    std::unique_ptr<Script> script;
    float homeX = 0.0f;
    bool jumping = false;
    bool scriptRunning = true;
    // How far beyond its own width a walking object looks for a ledge.
    float detectionWidth;
    float moveAcceleration;
    float flyAcceleration = 0.0f;
    int32_t probePassClass = 1;
    bool flying = false;
    bool chasing = false;
    bool homeSet = false;
    std::unique_ptr<PhysicsBox> probe;

private:
    // The continued walking move, with its ledge probe, and the continued flying move.
    void continueWalking(MoveAction& action, float dt);
    void continueFlying(MoveAction& action);
    // The target of the move is reached or passed, the box is stuck, or a wall blocks it.
    bool isMoveOver(const MoveAction& action) const;
};
