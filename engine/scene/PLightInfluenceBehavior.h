#pragma once

#include "base/PError.h"

namespace Ruviv {

class PLightInfluenceNode;
class PTraversalContext;

// How a light influence node combines its lights with the lights its subtree inherits: a named
// combine function in one global list of unique names. Constructing a behaviour registers it and
// destroying it unregisters it; the built-in ones, "Replace", "Add" and "Subtract", are static
// objects. Registered from static construction or the main thread; looked up on the main thread.
class PLightInfluenceBehavior
{
public:
    // Fills `result` (a copy of `inherited`) with the lights in effect below `node`.
    using CombineFunction = void (*)(PTraversalContext* result, const PTraversalContext* inherited,
                                     PLightInfluenceNode* node);

    // Registers the behaviour unless its name is null or taken (see getRegistrationResult). The name
    // text is kept, not copied.
    PLightInfluenceBehavior(const char* name, CombineFunction function);
    ~PLightInfluenceBehavior();
    PLightInfluenceBehavior(const PLightInfluenceBehavior&) = delete;
    PLightInfluenceBehavior& operator=(const PLightInfluenceBehavior&) = delete;

    // The registered behaviour of that name; null for a null name or one not registered.
    static PLightInfluenceBehavior* find(const char* name);
    // The built-in behaviours.
    static PLightInfluenceBehavior& replace();
    static PLightInfluenceBehavior& add();
    static PLightInfluenceBehavior& subtract();

    // What the construction's registration gave: PE_RESULT_NO_ERROR, PE_RESULT_INSUFFICIENT_DATA for a
    // null name, PE_RESULT_NAME_ALREADY_EXISTS for a name another behaviour has (neither is registered).
    PResult getRegistrationResult() const { return registration; }
    const char* getName() const { return name; }
    void combine(PTraversalContext* result, const PTraversalContext* inherited,
                 PLightInfluenceNode* node) const
    {
        function(result, inherited, node);
    }

private:
    const char* name;
    CombineFunction function;
    PLightInfluenceBehavior* next = nullptr;
    PResult registration = PE_RESULT_NO_ERROR;
};

} // namespace Ruviv
