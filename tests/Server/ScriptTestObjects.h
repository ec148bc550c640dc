#pragma once

#include "BoxTestObjects.h"

#include "Foundation/Vector2.h"
#include "Server/ObjectData.h"
#include "Server/PlayerCharacter.h"
#include "Server/Rider.h"
#include "Server/Script.h"
#include "Server/ScriptableObject.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class Level;
class NetworkBuffer;

// The movement script texts of the test program, behind the content catalogue's script documents in
// place of the files: getScript of a name gives the script of the text provided under it (a name
// without one reads as an empty file). The catalogue keeps the first file of each name for the
// program's run, so each test names its own scripts; "default", the script of objects without a
// name, is one wait from the start.
void provideScript(const std::string& name, const std::string& text);

// A rider with a box of the given size at the given centre, solid against every type, that may stand
// on every type. It records the box's mass at every end of a contact, before the rider gives back
// what it set aside.
class TestRider : public Rider
{
public:
    TestRider(Level* level, const Vector2& centre, const Vector2& size, int32_t objectType = 1);

    std::unique_ptr<StatePacket> makeStatePacket() override;
    void onContactEnd(ServerObject* other, int axis, float halfDepth, bool wasOverlapping) override;

    using Rider::updateRiding;
    PhysicsBox& physics() { return *getBox(); }

    std::vector<float> massesInContact;
};

// A player character with a box that blocks nothing (it only touches).
class TestPlayer : public BoxObject, public PlayerCharacter
{
public:
    TestPlayer(Level* level, const Vector2& centre, int32_t characterIndex);
    int32_t getCharacterIndex() const override { return characterIndex; }

private:
    int32_t characterIndex;
};

// A scripted object with a box that blocks nothing, walking by default or flying (gravity off, the
// flying rules with the given braking acceleration). It records the runtime id of each chase target.
class TestScripted : public ScriptableObject
{
public:
    TestScripted(Level* level, const Vector2& centre, const Vector2& size, ScriptableObjectData* data);

    std::unique_ptr<StatePacket> makeStatePacket() override;
    void chase(ServerObject* target) override { chased.push_back(target->getRuntimeId()); }

    void makeFlying(float acceleration);
    // Takes the home x at once, as the first update does.
    void setHome(float x);
    // Steps the box alone until it stands on the ground (at most a second).
    void settle();

    PhysicsBox& physics() { return *getBox(); }
    Script& getScript() { return *script; }
    bool isHomeSet() const { return homeSet; }

    // The script state and the box's position, velocity, horizontal acceleration and speed limit,
    // as the subclasses' server states carry them.
    void writeState(NetworkBuffer& buffer) const;
    void readState(NetworkBuffer& buffer);

    std::vector<int32_t> chased;
};

// The record of a scripted object of type 2 at the position.
std::unique_ptr<ScriptableObjectData>
scriptedRecord(const std::string& script, const Vector2& position = {},
               const ScriptableObjectData::ScriptParameters& parameters = {});

// Hands the object to the server's collection and flushes, so it is in the world at once.
template <class Object> Object* joinWorld(std::unique_ptr<Object> object)
{
    Object* live = object.get();
    addObjectToWorld(std::move(object));
    return live;
}
void addObjectToWorld(std::unique_ptr<ServerObject> object);
