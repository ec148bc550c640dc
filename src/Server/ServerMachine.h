#pragma once

#include "Foundation/Vector2.h"
#include "Server/ServerMachineComponent.h"

#include <cstdint>
#include <memory>

class Level;
class MachineData;

// A solid part of a machine (object type 14), with the smoke its client side shows while a valve of
// its machine is held. Its destruction also sends the machine-death particles. Main thread only.
class ServerMachine : public ServerMachineComponent
{
public:
    ServerMachine(Level* level, const MachineData* data, int32_t runtimeId);

    void onKilled(int cause) override;
    std::unique_ptr<StatePacket> makeStatePacket() override;

private:
    bool smokeEnabled = false;
    Vector2 smokeOffset;
    float spawnRange = 0.0f;
    int32_t particleAmount = 0;
};
