#pragma once

#include "Foundation/Log.h"

// The one registered implementation of a seam declared in this library, or none: the first ask while
// none is registered writes the seam's line to the log, later asks stay quiet. Main thread only.
template <class Interface> class SeamSlot
{
public:
    explicit constexpr SeamSlot(const char* whileEmpty) : whileEmpty(whileEmpty) {}

    void set(Interface* implementation) { registered = implementation; }

    Interface* get()
    {
        if (registered == nullptr && !reported) {
            reported = true;
            Log::write(whileEmpty);
        }
        return registered;
    }

private:
    const char* whileEmpty;
    Interface* registered = nullptr;
    bool reported = false;
};
