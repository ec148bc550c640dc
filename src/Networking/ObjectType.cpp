/*
 * Gives object types their names for text output and tells which of them are recreated. Both
 * lookups use the enum's number as an index and check its range first, so a number outside 0 to 15
 * yields "unnamed" or false.
 */
#include "Networking/ObjectType.h"

#include <bitset>

namespace {

// Indexed by the enum's number, so the order must match ObjectType: entry 4 is Inhabitant.
constexpr const char* kObjectTypeNames[kObjectTypeCount] = {
    "Tuk",         "Bouncer",     "Walker",   "Crow",  "Inhabitant",  "Diamond",
    "DiamondRain", "DiamondCore", "LevelMan", "Totem", "GravityLeak", "GravityLeakSpawner",
    "Trink",       "SecretMan",   "Machine",  "Valve",
};

} // namespace

const char* objectTypeToString(ObjectType type)
{
    const int32_t number = int32_t(type);
    return number >= 0 && number < kObjectTypeCount ? kObjectTypeNames[number] : "unnamed";
}

std::string objectTypeInitial(ObjectType type)
{
    // No name is empty, so there is a first character; an unknown type gives "u".
    return std::string(1, objectTypeToString(type)[0]);
}

bool isRecreatedObjectType(ObjectType type)
{
    // Built on first use.
    static const std::bitset<kObjectTypeCount> recreated = [] {
        std::bitset<kObjectTypeCount> set;
        for (ObjectType member :
             {ObjectType::Bouncer, ObjectType::Walker, ObjectType::Crow, ObjectType::Inhabitant,
              ObjectType::LevelMan, ObjectType::Machine, ObjectType::Valve}) {
            set.set(size_t(member));
        }
        return set;
    }();
    const int32_t number = int32_t(type);
    // The range check must come first, because bitset::test throws for a position outside the set.
    return number >= 0 && number < kObjectTypeCount && recreated.test(size_t(number));
}
