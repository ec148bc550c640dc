#pragma once

class ClientObject;

// Told by the client world of every client object added to or removed from its list, in the order
// the listeners were added. The object is alive during both calls. Main thread only.
class IClientObjectListener
{
public:
    virtual ~IClientObjectListener() = default;
    virtual void onRemoved(ClientObject* object) = 0;
    virtual void onAdded(ClientObject* object) = 0;
};
