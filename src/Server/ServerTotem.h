#pragma once

#include "Server/ServerObject.h"
#include "Server/ServerObjectHandle.h"
#include "Server/TotemDances.h"

#include <cstdint>
#include <memory>

class Level;
class TotemData;

// A totem (object type 9): rates the share of its chunk's diamonds the players collected as a dance
// step, and the first time Pim and Lox both stand within TOTEM_XRADIUS of it horizontally announces
// the score once with a TotemScorePacket through the nearest scoreman. The step follows the share
// until then and stays afterwards. Its box meets no other object. Main thread only.
class ServerTotem : public ServerObject
{
public:
    ServerTotem(Level* level, const TotemData* data);

    void update(float dt) override;
    // A TotemPacket with the box's position and the dance step.
    std::unique_ptr<StatePacket> makeStatePacket() override;

    int32_t getDanceStep() const { return danceStep; }
    bool hasScored() const { return scored; }
    // The scoreman chosen to show the score; null before the score or when there was none.
    ServerObject* getScoreKeeper() const { return scoreKeeper.resolve(); }

private:
    bool isPlayerInRange(int32_t characterIndex) const;
    void findScoreKeeper();
    void sendScore(const std::string& chunk, int32_t done, int32_t total);

    TotemDances dances;
    int32_t danceStep = 0;
    bool scored = false;
    ServerObjectHandle scoreKeeper;
};
