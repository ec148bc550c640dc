#include "Application/GameWorldServices.h"

#include "Application/detail/SeamSlot.h"

namespace {

ParticleServices emptyParticles;
EventHandlerServices emptyEvents;
SeamSlot<ParticleServices> particleSlot(emptyParticles);
SeamSlot<EventHandlerServices> eventSlot(emptyEvents);

} // namespace

void ParticleServices::updateTrails(float) {}

void ParticleServices::recreateTrails() {}

void ParticleServices::updateParticles(float) {}

void EventHandlerServices::update(float) {}

ParticleServices& getParticleServices()
{
    return particleSlot.get();
}

EventHandlerServices& getEventHandlerServices()
{
    return eventSlot.get();
}

void setParticleServices(ParticleServices* services)
{
    particleSlot.install(services);
}

void setEventHandlerServices(EventHandlerServices* services)
{
    eventSlot.install(services);
}
