#pragma once

#include <cstdint>

// What the input classes and the server side need of the network manager: the play mode
// (NetworkManager::getMode, 0 local, 1 online), whether this machine joined another's room
// (NetworkManager::isGuest) and the ping. The network library installs it at start-up. Main thread
// only.
class NetworkRole
{
public:
    virtual ~NetworkRole() = default;
    virtual int32_t getMode() const = 0;
    virtual bool isGuest() const = 0;
    // The ping the network client reports, in seconds; 0 where nobody measures one.
    virtual float getPing() const { return 0.0f; }
};

// Installs the answers (null: none, so local play on the authority; the first query then logs
// once).
void setNetworkRole(const NetworkRole* role);
const NetworkRole& networkRole();
