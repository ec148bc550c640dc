#pragma once

#include "Client/ClientMachinePart.h"

#include "Foundation/Vector2.h"

#include <cstdint>

class MachinePacket;
class ParticleEmitter;

// A machine part that idles in a slow pulse and may smoke: while its messages say the group's valves
// are fully pressed, a smoke column rises from its smoke offset; when they stop saying so the column
// runs down and the particle manager deletes it. A negative particle count from a message makes a
// machine without smoke (logged). Main thread only.
class ClientMachine : public ClientMachinePart
{
public:
    explicit ClientMachine(const MachinePacket& message);
    // Removes a still-running column from the particle manager.
    ~ClientMachine() override;

    // The smoke step, then the part's own.
    void applyState(const StatePacket& message, float frameTime) override;
    void onEmitterDestroyed(ParticleEmitter* emitter) override;

    // The running column, owned by the particle manager; null while the smoke is off or running down.
    ParticleEmitter* getSmokeEmitter() const { return smokeEmitter; }
    bool hasSmoke() const { return smokeEnabled; }

private:
    void updateSmoke(bool smoking);

    ParticleEmitter* smokeEmitter = nullptr;
    bool smokeEnabled;
    int32_t smokeCount;
    Vector2 smokeOffset;
    float smokeSpread;
};
