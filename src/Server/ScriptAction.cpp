/*
 * Turns the run state of jump, wait and move actions into bytes and back. Each reader takes its
 * value into a local first and tests the buffer before it touches a member, so that
 * Script::readState can give up without having changed the action.
 */
#include "Server/ScriptAction.h"

#include "Networking/ByteEncoding.h"
#include "Networking/NetworkBuffer.h"

void JumpAction::writeState(NetworkBuffer& buffer) const
{
    buffer.writeUInt8(started != 0 ? 1 : 0);
}

void JumpAction::readState(NetworkBuffer& buffer)
{
    const uint8_t value = buffer.readUInt8();
    if (!buffer.hasFailed()) {
        started = value;
    }
}

void WaitAction::writeState(NetworkBuffer& buffer) const
{
    buffer.writeFloat(elapsed);
}

void WaitAction::readState(NetworkBuffer& buffer)
{
    const float value = buffer.readFloat();
    if (!buffer.hasFailed()) {
        elapsed = value;
    }
}

void MoveAction::restart()
{
    started = 0;
    direction = 0;
    braking = false;
}

void MoveAction::writeState(NetworkBuffer& buffer) const
{
    // A started move to the left that is not braking gives 1 + 4 = 5.
    buffer.writeUInt8(packBools(started != 0, braking, direction < 0, direction >= 1));
}

void MoveAction::readState(NetworkBuffer& buffer)
{
    const uint8_t flags = buffer.readUInt8();
    if (buffer.hasFailed()) {
        return;
    }
    bool isStarted = false;
    bool isBraking = false;
    bool backwards = false;
    bool forwards = false;
    unpackBools(flags, isStarted, isBraking, backwards, forwards);
    started = isStarted ? 1 : 0;
    braking = isBraking;
    // With both direction bits set, backwards wins.
    direction = backwards ? -1 : (forwards ? 1 : 0);
}
