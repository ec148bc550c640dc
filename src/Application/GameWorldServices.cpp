/*
 * Keeps two pointers that the setters replace and the getters read on each call, falling back to
 * do-nothing objects, so callers can use the result without a null check. The pointers own
 * nothing, so clear them before the registered object dies.
 */
#include "Application/GameWorldServices.h"

namespace {

ParticleServices emptyParticles;
EventHandlerServices emptyEvents;
ParticleServices* registeredParticles = nullptr;
EventHandlerServices* registeredEvents = nullptr;

} // namespace

void ParticleServices::resetNextTrail() {}

void ParticleServices::clearParticles() {}

std::unique_ptr<EventHandler> EventHandlerServices::makeEventHandler()
{
    return nullptr;
}

ParticleServices& getParticleServices()
{
    return registeredParticles != nullptr ? *registeredParticles : emptyParticles;
}

EventHandlerServices& getEventHandlerServices()
{
    return registeredEvents != nullptr ? *registeredEvents : emptyEvents;
}

void setParticleServices(ParticleServices* services)
{
    registeredParticles = services;
}

void setEventHandlerServices(EventHandlerServices* services)
{
    registeredEvents = services;
}
