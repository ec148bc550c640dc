#pragma once

#include "base/PError.h"
#include "base/PSimpleList.h"

#include <cstdint>

namespace Ruviv {

// Base of the engine's utility plug-ins: optional services (file formats, the render back-end)
// that take part in engine initialise and terminate. Each plug-in is one static object; its
// constructor links it into one global list kept in ascending priority, which engine initialise
// walks from its head. Construction and destruction happen during static set-up and tear-down
// (one thread); the list is only read by engine initialise and terminate on the main thread.
class PUtility : public PSimpleListElement<PUtility>
{
public:
    // Links the utility into the list before the first listed utility whose priority is equal or
    // higher, so among equal priorities the most recently constructed comes first. The name is
    // kept, not copied.
    PUtility(const char* name, uint32_t priority);
    // Unlinks the utility when it is listed.
    virtual ~PUtility();
    PUtility(const PUtility&) = delete;
    PUtility& operator=(const PUtility&) = delete;

    // Called by engine initialise in list order; a non-zero result stops engine initialise with
    // that result. A utility may register classes, openers, readers and handlers here.
    virtual PResult initialise() = 0;
    // Called by engine terminate in list order; removes what initialise registered. The engine
    // does not use the result.
    virtual PResult terminate() = 0;

    const char* getName() const { return name; }
    uint32_t getPriority() const { return priority; }

    // Head of the utility list (lowest priority first), null when no utility exists.
    static PUtility* getFirst();

private:
    const char* name;
    uint32_t priority;
};

} // namespace Ruviv
