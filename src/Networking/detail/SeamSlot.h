#pragma once

#include "Networking/detail/LogOnce.h"

// The one registered implementation of a seam declared in this library, or none: the first ask while
// none is registered writes the seam's line to the log, later asks stay quiet. Main thread only.
template <class Interface> class SeamSlot
{
public:
    explicit constexpr SeamSlot(const char* whileEmpty) : whileEmpty(whileEmpty) {}

    void set(Interface* implementation) { registered = implementation; }

    Interface* get()
    {
        if (registered == nullptr) {
            whileEmpty.write();
        }
        return registered;
    }

private:
    LogOnce whileEmpty;
    Interface* registered = nullptr;
};
