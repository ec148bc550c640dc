#pragma once

#include <cstdint>

class ServerObject;

// A server object named by its runtime id, so it never dangles: it resolves to null once the object
// has left the server's world. Each resolution searches the live objects. Main thread only.
class ServerObjectHandle
{
public:
    ServerObjectHandle() = default;
    // Null gives the empty handle.
    explicit ServerObjectHandle(const ServerObject* object);

    // The live object of the server with this runtime id, or null.
    ServerObject* resolve() const;
    int32_t getRuntimeId() const { return runtimeId; }

    // Compares what the handles resolve to: two handles of gone objects are equal.
    bool operator==(const ServerObjectHandle& other) const { return resolve() == other.resolve(); }
    bool operator!=(const ServerObjectHandle& other) const { return !(*this == other); }

private:
    int32_t runtimeId = -1;
};

// The handle of no object.
inline const ServerObjectHandle kNoObjectHandle;
