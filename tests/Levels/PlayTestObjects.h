#pragma once

#include "LevelTestSupport.h"

#include "Levels/LevelParticles.h"

#include "Application/DemoDirectorControl.h"

#include "Server/PlayerCharacter.h"
#include "Server/ServerObject.h"

#include "Foundation/Vector2.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Level;
class ObjectData;

namespace LevelsTest {

// A server object made from a record, with a 1 x 1 box centred on the record's position. Crowning
// it as the Wuz is counted.
class PlacedObject : public ServerObject
{
public:
    PlacedObject(Level* level, const ObjectData* data, int32_t runtimeId);
    // An object of that type with a box centred at the position and no record.
    PlacedObject(Level* level, int32_t objectType, const Vector2& centre);

    std::unique_ptr<StatePacket> makeStatePacket() override;
    void crownWuz() override { ++crowned; }

    int32_t crowned = 0;
};

// A player character of that index with its box centred at the position.
class PlacedPlayer : public PlacedObject, public PlayerCharacter
{
public:
    PlacedPlayer(Level* level, int32_t characterIndex, const Vector2& centre);
    int32_t getCharacterIndex() const override { return characterIndex; }

private:
    int32_t characterIndex;
};

// The server's factory makes PlacedObjects for every record type while it lives; the server is
// emptied before and after.
class PlacedObjectMakers
{
public:
    PlacedObjectMakers();
    ~PlacedObjectMakers();
    PlacedObjectMakers(const PlacedObjectMakers&) = delete;
    PlacedObjectMakers& operator=(const PlacedObjectMakers&) = delete;
};

// The live server objects after a flush, and those of them still enabled.
std::vector<ServerObject*> liveObjects();
// The player is added to the server's world and flushed in; the world owns it.
PlacedPlayer* addPlayer(Level* level, int32_t characterIndex, const Vector2& centre);

// The particle seam recording what it is asked for, registered while it lives.
class RecordingParticles final : public LevelParticles
{
public:
    RecordingParticles() { setLevelParticles(this); }
    ~RecordingParticles() override { setLevelParticles(nullptr); }
    void createRegionParticles(ParticleAreaData area) override { emitters.push_back(area); }
    void createTripleObjectDeath(const Vector2& position) override { bursts.push_back(position); }

    std::vector<ParticleAreaData> emitters;
    std::vector<Vector2> bursts;
};

// A demo director counting its start and the characters that arrived.
class RecordingDirector final : public DemoDirectorControl
{
public:
    void start() override { ++starts; }
    void characterArrived(int32_t character) override { arrived.push_back(character); }

    int32_t starts = 0;
    std::vector<int32_t> arrived;
};

} // namespace LevelsTest
