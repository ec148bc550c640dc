#pragma once

#include "CollectableTestSupport.h"
#include "GridLevel.h"
#include "ServerTestObjects.h"

#include "Foundation/Vector2.h"
#include "Server/ObjectData.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ServerMachine;
class ServerValve;

// A 64 × 40 grid level on the normal side with the machine parts and valves a test adds, each from a
// record the scene keeps, and the server's frames at a fixed step.
struct MachineScene
{
    MachineScene() : grid(64, 40) {}

    ServerMachine* addPart(const Vector2& position, const Vector2& size, int32_t tag,
                           const std::string& trigger = "", float force = 0.0f);
    ServerValve* addValve(const Vector2& position, const Vector2& size, int32_t tag, bool finalBoss = false);
    // The cell kind the level now holds at the cell.
    int32_t cellKind(int32_t x, int32_t y) { return grid.getCellKind(*grid.level(), x, y); }
    void frames(int count, float dt = 0.05f);

    ServerWorld world;
    GridLevel grid;
    std::vector<std::unique_ptr<MachineComponentData>> records;
};
