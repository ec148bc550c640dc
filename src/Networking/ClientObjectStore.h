#pragma once

#include <cstdint>

class ClientObject;
class StatePacket;

// The client side's objects as messages reach them: the client world implements it and the program
// registers it at start-up. While none is registered, messages that need it change nothing (the first
// such message logs it). Main thread only.
class ClientObjectStore
{
public:
    virtual ~ClientObjectStore() = default;

    // The client object with that runtime id, or null.
    virtual ClientObject* findObject(uint32_t runtimeId) = 0;
    // Makes the client object a state message describes (ignoring ids of objects it destroyed); dt is
    // the frame time in seconds.
    virtual void createObjectFromState(const StatePacket& packet, float dt) = 0;
    virtual void removeObject(uint32_t runtimeId) = 0;
    // Hands a state message to its client object; dt is the frame time in seconds.
    virtual void applyState(ClientObject& object, const StatePacket& packet, float dt) = 0;

    // Null empties the seam; the store must outlive its registration.
    static void registerStore(ClientObjectStore* store);
    // The registered store, or null (logged once per run).
    static ClientObjectStore* get();
};
