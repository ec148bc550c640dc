#pragma once

#include <memory>

// What the libraries below ask of the particle library (its trail manager and the client's particle
// manager), which lives above them: the debug reset of the next trail and the clearing of every
// emitter when the level clears its content. The particle library registers its implementation
// while the client's world lives; while none is registered each call does nothing (there are no
// trails and no particles then). Main thread only.
class ParticleServices
{
public:
    virtual ~ParticleServices() = default;

    // The debug reset of the next trail to its character.
    virtual void resetNextTrail();
    // Every particle emitter is deleted (the level clears its content).
    virtual void clearParticles();
};

// The in-game state's event handler as the state sees it: the event messages reach it from their
// apply, and the state runs its delayed work once a frame.
class EventHandler
{
public:
    virtual ~EventHandler() = default;

    // Runs the handler's delayed work (dt in seconds).
    virtual void update(float dt) = 0;
};

// What the in-game state asks of the client's event handler, which lives above it.
class EventHandlerServices
{
public:
    virtual ~EventHandlerServices() = default;

    // A new event handler, already the one the applied event messages reach until it is deleted;
    // null from the empty services.
    virtual std::unique_ptr<EventHandler> makeEventHandler();
};

// The registered services, or the empty ones; never null.
ParticleServices& getParticleServices();
EventHandlerServices& getEventHandlerServices();
// Register the implementation (kept by pointer; it must outlive its use); null empties the seam.
void setParticleServices(ParticleServices* services);
void setEventHandlerServices(EventHandlerServices* services);
