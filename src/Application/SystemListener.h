#pragma once

#include <cstdint>

// Receives the platform service's events it listens to (1: the overlay opened, 2: it closed) through
// the save services. Main thread only.
class SystemListener
{
public:
    virtual ~SystemListener() = default;
    virtual void onSystemEvent(int32_t id) = 0;
};
