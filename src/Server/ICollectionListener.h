#pragma once

class ServerObject;

// Told by the object collection of every object that joins or leaves the world, at the collection's
// flushes, in the order the listeners were added. Main thread only.
class ICollectionListener
{
public:
    virtual ~ICollectionListener() = default;
    // The object is still alive during the call and deleted right after.
    virtual void onObjectRemoved(ServerObject* object) = 0;
    virtual void onObjectAdded(ServerObject* object) = 0;
};
