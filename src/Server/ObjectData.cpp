/*
 * Builds the data records from which the server's objects are made. Constructors hand the object
 * type, position and delay down to ObjectData, and scripted records pass through
 * ScriptableObjectData on the way. The scripted base, enemy and machine component records take
 * their type from the caller, while the more specific ones fix it themselves. Strings and script
 * parameters come in by value and are moved into place, so a caller can give up its own copy
 * cheaply.
 */
#include "Server/ObjectData.h"

#include "Networking/ObjectType.h"

#include <utility>

ObjectData::ObjectData(int32_t objectType, const Vector2& position, float delay)
    : position(position), delay(delay), objectType(objectType)
{
}

void ObjectData::moveBy(const Vector2& offset)
{
    // Goes through setPosition instead of writing the field, so a move and a direct placement take
    // the same path. From (4, 2), an offset of (1, -3) passes (5, -1).
    setPosition(position + offset);
}

ScriptableObjectData::ScriptableObjectData(int32_t objectType, const Vector2& position, float delay,
                                           std::string script, ScriptParameters scriptParameters)
    : ObjectData(objectType, position, delay), script(std::move(script)),
      scriptParameters(std::move(scriptParameters))
{
}

EnemyData::EnemyData(int32_t objectType, const Vector2& position, float delay, std::string script,
                     ScriptParameters scriptParameters, int32_t sizeClass, float size, bool finalBoss,
                     bool collides)
    : ScriptableObjectData(objectType, position, delay, std::move(script), std::move(scriptParameters)),
      sizeClass(sizeClass), size(size), finalBoss(finalBoss), collides(collides)
{
}

// The result doesn't rise steadily with the size class: 3 gives 0, which makes any product with it
// 0, while unlisted values, negative ones included, give 1 and leave a product as it is.
int32_t EnemyData::getDiamondMultiplier() const
{
    switch (sizeClass) {
    case 1:
        return 2;
    case 2:
        return 3;
    case 3:
        return 0;
    default:
        return 1;
    }
}

LevelManData::LevelManData(const Vector2& position, float delay, int32_t member, int32_t family,
                           int32_t depth, float foundRange, std::string script, bool scoreMan, int32_t flip,
                           bool fixedEyes, ScriptParameters scriptParameters)
    : LevelManData(position, delay, member, family, depth, foundRange, std::move(script), scoreMan, flip,
                   fixedEyes, std::string(), std::move(scriptParameters))
{
    // The constructor delegated to sets the flag, and this body runs after it, so the flag must be
    // cleared here and can't be set in the initializer list. Readers should go by hasLimbo, not by
    // the text.
    hasLimbo = false;
}

LevelManData::LevelManData(const Vector2& position, float delay, int32_t member, int32_t family,
                           int32_t depth, float foundRange, std::string script, bool scoreMan, int32_t flip,
                           bool fixedEyes, std::string limbo, ScriptParameters scriptParameters)
    : ScriptableObjectData(int32_t(ObjectType::LevelMan), position, delay, std::move(script),
                           std::move(scriptParameters)),
      member(member), family(family), depth(depth), foundRange(foundRange), scoreMan(scoreMan),
      hasLimbo(true), limbo(std::move(limbo)), flip(flip), fixedEyes(fixedEyes)
{
}

// The two lists grow together, so the same index in both gives one point; adding to just one would
// pair the wrong coordinates. Points keep the order of the calls, and repeated ones are kept.
void LevelManData::addJugglePoint(float x, float y)
{
    juggleX.push_back(x);
    juggleY.push_back(y);
    hasJuggle = true;
}

// The record carries the type Inhabitant, which is the number to look for when searching for its
// maker.
FinData::FinData(const Vector2& position, float delay, float size, bool seeThroughSplit,
                 float attractionRange, bool unnumbable, float chaseSpeed)
    : ObjectData(int32_t(ObjectType::Inhabitant), position, delay), size(size),
      seeThroughSplit(seeThroughSplit), attractionRange(attractionRange), unnumbable(unnumbable),
      chaseSpeed(chaseSpeed)
{
}

DiamondLocationData::DiamondLocationData(const Vector2& position, float delay)
    : ObjectData(int32_t(ObjectType::DiamondRain), position, delay)
{
}

TotemData::TotemData(const Vector2& position, float delay)
    : ObjectData(int32_t(ObjectType::Totem), position, delay)
{
}

GravityLeakData::GravityLeakData(const Vector2& position, float delay, const GravityLeakSettings& settings)
    : ObjectData(int32_t(ObjectType::GravityLeakSpawner), position, delay), settings(settings)
{
}

// There is no delay to pass: the base gets 0, as it does for secret men and machine components.
TrinkData::TrinkData(const Vector2& position, std::string theme)
    : ObjectData(int32_t(ObjectType::Trink), position, 0.0f), theme(std::move(theme))
{
}

SecretManData::SecretManData(const Vector2& position)
    : ObjectData(int32_t(ObjectType::SecretMan), position, 0.0f)
{
}

// The type is a parameter because this class serves both as the base of MachineData and as the
// record valves are made from.
MachineComponentData::MachineComponentData(std::string name, const Vector2& position, const Vector2& size,
                                           int32_t objectType, int32_t tag, bool finalBoss, float force)
    : ObjectData(objectType, position, 0.0f), name(std::move(name)), size(size), tag(tag),
      finalBoss(finalBoss), force(force)
{
}

// Fixes the type to Machine, so a caller can't pair the smoke settings with another type.
MachineData::MachineData(std::string name, const Vector2& position, const Vector2& size, int32_t tag,
                         bool smokeEffectEnabled, const Vector2& smokeEmitterOffset,
                         float smokeParticleSpawnRange, int32_t smokeParticleAmount, bool /*finalBoss*/,
                         float force)
    : MachineComponentData(std::move(name), position, size, int32_t(ObjectType::Machine), tag, false, force),
      smokeEffectEnabled(smokeEffectEnabled), smokeEmitterOffset(smokeEmitterOffset),
      smokeParticleSpawnRange(smokeParticleSpawnRange), smokeParticleAmount(smokeParticleAmount)
{
}

// Goes by the type Tuk and has a delay of 0; the position is all that the caller chooses.
WuzData::WuzData(const Vector2& position) : ObjectData(int32_t(ObjectType::Tuk), position, 0.0f) {}
