#pragma once

#include <cstdint>
#include <string>

// The sixteen game object types shared by the server objects, the client objects and the state
// messages; a message carries the number in one byte.
enum class ObjectType : int32_t {
    Tuk = 0,
    Bouncer = 1,
    Walker = 2,
    Crow = 3,
    Inhabitant = 4,
    Diamond = 5,
    DiamondRain = 6,
    DiamondCore = 7,
    LevelMan = 8,
    Totem = 9,
    GravityLeak = 10,
    GravityLeakSpawner = 11,
    Trink = 12,
    SecretMan = 13,
    Machine = 14,
    Valve = 15,
};

constexpr int32_t kObjectTypeCount = 16;

// The type's name ("Tuk" for the player character), "unnamed" for any other number.
const char* objectTypeToString(ObjectType type);
// The first character of that name, as a one-character string (debug labels).
std::string objectTypeInitial(ObjectType type);
// True for the types whose server objects a chunk recreates when it processes its object records
// again: bouncers, walkers, crows, inhabitants, level men, machines and valves.
bool isRecreatedObjectType(ObjectType type);
