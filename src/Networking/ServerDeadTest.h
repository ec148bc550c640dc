#pragma once

#include <cstdint>

class ServerObject;

// Asks this machine's server whether an object is dead, so its client object ignores further states:
// the server implements it and the program registers it at start-up. While none is registered every
// state applies (the first ask logs it). Main thread only.
class ServerDeadTest
{
public:
    virtual ~ServerDeadTest() = default;

    // The server object with that runtime id, or null.
    virtual ServerObject* findById(uint32_t runtimeId) = 0;
    virtual bool isKilled(ServerObject& object) = 0;

    // Null empties the seam; the test must outlive its registration.
    static void registerTest(ServerDeadTest* test);
    // The registered test, or null (logged once per run).
    static ServerDeadTest* get();
};
