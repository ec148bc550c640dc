#pragma once

#include "Server/ScriptAction.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class NetworkBuffer;

// One object's movement script: named float parameters and a looping list of actions with the index
// of the current one. Its state (that index and the current action's run state) is all that changes
// while it runs, and travels in its object's state messages. A script without actions has no current
// action and is never stepped. Main thread only.
class Script
{
public:
    // The state message names the current action in one byte, so a script holds at most this many.
    static constexpr size_t kMaxActions = 256;

    // The current action; null for a script without actions.
    ScriptAction* getCurrentAction() const;
    // The next action becomes current, wrapping from the last to the first, and is restarted; nothing
    // without actions.
    void advance();
    // Appends and restarts the action.
    void addAction(std::unique_ptr<ScriptAction> action);
    size_t getActionCount() const { return actions.size(); }
    int32_t getCurrentIndex() const { return currentIndex; }

    // A name the script does not define is added with 0 and reads 0.
    float getParameter(const std::string& name);
    void setParameter(const std::string& name, float value);
    const std::map<std::string, float>& getParameters() const { return parameters; }

    // The index as one byte, then the current action's state (nothing more without actions).
    void writeState(NetworkBuffer& buffer) const;
    // The form writeState gives. An index that names no action, or a state cut short, discards the
    // whole state: the buffer is marked failed, the script is left as it was, and false comes back.
    bool readState(NetworkBuffer& buffer);

private:
    std::map<std::string, float> parameters;
    std::vector<std::unique_ptr<ScriptAction>> actions;
    int32_t currentIndex = 0;
};
