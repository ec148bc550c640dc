#pragma once

// What the application asks of the server-side simulation, which lives above it. The server library
// registers its implementation from main; while none is registered each call is logged once and does
// nothing (no characters, no messages). Main thread only.
class ServerServices
{
public:
    virtual ~ServerServices() = default;

    // The server's start-up hook.
    virtual void startUp() = 0;
};

// The registered services, or the empty ones; never null.
ServerServices& getServerServices();
// Registers the implementation (kept by pointer; it must outlive its use); null empties the seam.
void setServerServices(ServerServices* services);
