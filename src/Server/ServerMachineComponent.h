#pragma once

#include "Foundation/Rectangle.h"
#include "Foundation/Vector2.h"
#include "Server/ServerObject.h"

#include <cstdint>
#include <memory>
#include <string>

class Level;
class MachineComponentData;

// The common part of a machine's parts and valves: the rectangle of level cells it occupies and
// blocks (cell kind 2) while it exists, its machine's tag, the level trigger its destruction releases
// and whether that destruction starts the game's final sequence. The machine manager groups the
// components by tag and destroys a group when it explodes. Main thread only.
class ServerMachineComponent : public ServerObject
{
public:
    // A component covering more cells than this blocks none (a hostile map's size).
    static constexpr int64_t kMaxCells = 1 << 16;

    // objectType 14 for a part, 15 for a valve; runtimeId -1 takes a new one.
    ServerMachineComponent(Level* level, int32_t objectType, const MachineComponentData* data,
                           int32_t runtimeId);

    // Leaves the world without a kill once the centre cell is outside the level's bounds and border:
    // its cells stay blocked and its trigger does not fire.
    bool checkOffLimits() override;
    // A plain server state: the peer learns nothing from it.
    std::unique_ptr<ServerStatePacket> makeServerStatePacket() override;
    // Frees the cells, releases the trigger and, for the final boss, starts the final sequence here.
    void onKilled(int cause) override;
    // Kills the component; localOnly keeps its removal from being sent to the peer, which destroys
    // its own copy from the same MachineDestroyedPacket.
    void destroy(bool localOnly);

    int32_t getTag() const { return tag; }
    float getForce() const { return force; }
    const Rectanglei& getCellRect() const { return cellRect; }
    Vector2 getCellCenter() const { return cellRect.getCenter(); }
    Vector2 getCellSize() const
    {
        return Vector2(float(cellRect.right - cellRect.left), float(cellRect.bottom - cellRect.top));
    }
    const std::string& getModelName() const { return modelName; }
    const std::string& getTheme() const { return theme; }
    const std::string& getTrigger() const { return trigger; }
    bool isFinalBoss() const { return finalBoss; }

private:
    // Gives every cell of the rectangle the cell kind.
    void markCells(int32_t kind);

    std::string theme;
    std::string modelName;
    std::string trigger;
    int32_t tag = 0;
    Rectanglei cellRect;
    bool finalBoss = false;
    float force = 0.0f;
};
