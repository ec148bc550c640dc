/*
 * Keeps a looping list of actions and the index of the one in progress, and carries that position
 * through a NetworkBuffer. An action's run state is cleared both when it is added and when advance
 * reaches it, so it starts fresh on each lap.
 */
#include "Server/Script.h"

#include "Networking/NetworkBuffer.h"

ScriptAction* Script::getCurrentAction() const
{
    return actions.empty() ? nullptr : actions[size_t(currentIndex)].get();
}

void Script::advance()
{
    if (actions.empty()) {
        return;
    }
    // With three actions, index 2 gives (2 + 1) % 3 = 0; a single action follows itself.
    currentIndex = int32_t((size_t(currentIndex) + 1) % actions.size());
    actions[size_t(currentIndex)]->restart();
}

void Script::addAction(std::unique_ptr<ScriptAction> action)
{
    action->restart();
    actions.push_back(std::move(action));
}

float Script::getParameter(const std::string& name)
{
    // try_emplace leaves a value that is already there alone.
    return parameters.try_emplace(name, 0.0f).first->second;
}

void Script::setParameter(const std::string& name, float value)
{
    parameters[name] = value;
}

void Script::writeState(NetworkBuffer& buffer) const
{
    buffer.writeUInt8(uint8_t(currentIndex));
    if (const ScriptAction* action = getCurrentAction()) {
        action->writeState(buffer);
    }
}

// The index is taken only once the named action has read its state whole; the action itself changes
// nothing on a short read.
bool Script::readState(NetworkBuffer& buffer)
{
    const uint8_t index = buffer.readUInt8();
    if (!buffer.hasFailed() && index >= actions.size()) {
        buffer.markFailed();
    }
    if (buffer.hasFailed()) {
        return false;
    }
    actions[index]->readState(buffer);
    if (buffer.hasFailed()) {
        return false;
    }
    currentIndex = index;
    return true;
}
