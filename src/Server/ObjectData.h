#pragma once

#include "Foundation/ObjectId.h"
#include "Foundation/Vector2.h"
#include "Server/GravityLeakSettings.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// The kinds of things a fin can love or hate.
enum class InhabitantTarget : int32_t {
    Pim = 0,
    Lox = 1,
    Wuz = 2,
    Fins = 3,
    Diamonds = 4,
    Enemies = 5,
    LevelMen = 6,
};

// One game object as a chunk map places it: its type, where it stands, its spawn delay and the map's
// settings. The seed of every server object made from a level. Made on a chunk's loading thread, then
// owned by the chunk and read and moved on the main thread only; the chunk deletes records through
// this base.
class ObjectData
{
public:
    // position in cells; delay in seconds before the server object becomes active (0 at once).
    ObjectData(int32_t objectType, const Vector2& position, float delay);
    virtual ~ObjectData() = default;

    virtual Vector2 getPosition() const { return position; }
    virtual void setPosition(const Vector2& value) { position = value; }
    // The chunk moves its records by its displacement in cells.
    virtual void moveBy(const Vector2& offset);
    virtual float getDelay() const { return delay; }

    int32_t getObjectType() const { return objectType; }
    ObjectId getObjectId() const { return id; }
    void setObjectId(const ObjectId& value) { id = value; }
    // The delayed-spawning debug mode marks records it has spawned.
    bool isSpawned() const { return spawned; }
    void markSpawned() { spawned = true; }

private:
    ObjectId id;
    Vector2 position;
    float delay;
    int32_t objectType;
    bool spawned = false;
};

// Records of objects that follow a movement script.
class ScriptableObjectData : public ObjectData
{
public:
    using ScriptParameters = std::map<std::string, float>;

    ScriptableObjectData(int32_t objectType, const Vector2& position, float delay, std::string script,
                         ScriptParameters scriptParameters);

    // The script's name, empty when the map gives none.
    virtual std::string getScript() const { return script; }
    // Every map property but "script", by its lower-case name.
    virtual ScriptParameters getScriptParameters() const { return scriptParameters; }
    virtual void setScript(const std::string& value) { script = value; }

private:
    std::string script;
    ScriptParameters scriptParameters;
};

// Bouncers (type 1), walkers (2) and crows (3).
class EnemyData : public ScriptableObjectData
{
public:
    // sizeClass: 0 normal, 1 big, 2 huge, 3 final boss.
    EnemyData(int32_t objectType, const Vector2& position, float delay, std::string script,
              ScriptParameters scriptParameters, int32_t sizeClass, float size, bool finalBoss,
              bool collides);

    int32_t getSizeClass() const { return sizeClass; }
    float getSize() const { return size; }
    bool isFinalBoss() const { return finalBoss; }
    bool getCollides() const { return collides; }
    // Factor of the diamonds the enemy leaves: 1, 2, 3 for size classes 0, 1, 2, none (0) for the
    // final boss, 1 for any other class.
    int32_t getDiamondMultiplier() const;

private:
    int32_t sizeClass;
    float size;
    bool finalBoss;
    bool collides;
};

// Level men (type 8).
class LevelManData : public ScriptableObjectData
{
public:
    // flip: 1, or -1 when mirrored. Without a limbo.
    LevelManData(const Vector2& position, float delay, int32_t member, int32_t family, int32_t depth,
                 float foundRange, std::string script, bool scoreMan, int32_t flip, bool fixedEyes,
                 ScriptParameters scriptParameters);
    // With the map's limbo.
    LevelManData(const Vector2& position, float delay, int32_t member, int32_t family, int32_t depth,
                 float foundRange, std::string script, bool scoreMan, int32_t flip, bool fixedEyes,
                 std::string limbo, ScriptParameters scriptParameters);

    int32_t getMember() const { return member; }
    int32_t getFamily() const { return family; }
    int32_t getDepth() const { return depth; }
    float getFoundRange() const { return foundRange; }
    bool isScoreMan() const { return scoreMan; }
    bool getHasLimbo() const { return hasLimbo; }
    std::string getLimbo() const { return limbo; }
    int32_t getFlip() const { return flip; }
    bool getFixedEyes() const { return fixedEyes; }
    bool getHasJuggle() const { return hasJuggle; }

    void addJugglePoint(float x, float y);
    int32_t getJuggleCount() const { return int32_t(juggleX.size()); }
    // index below getJuggleCount.
    float getJuggleX(int32_t index) const { return juggleX.at(size_t(index)); }
    float getJuggleY(int32_t index) const { return juggleY.at(size_t(index)); }

private:
    int32_t member;
    int32_t family;
    int32_t depth;
    float foundRange;
    bool scoreMan;
    bool hasLimbo;
    std::string limbo;
    int32_t flip;
    bool fixedEyes;
    bool hasJuggle = false;
    std::vector<float> juggleX;
    std::vector<float> juggleY;
};

// Fins, the level's inhabitants (type 4); the parser fills the two sets after construction.
class FinData : public ObjectData
{
public:
    FinData(const Vector2& position, float delay, float size, bool seeThroughSplit, float attractionRange,
            bool unnumbable, float chaseSpeed);

    std::set<InhabitantTarget> getLoves() const { return loves; }
    std::set<InhabitantTarget> getHates() const { return hates; }
    void setLoves(const std::set<InhabitantTarget>& value) { loves = value; }
    void setHates(const std::set<InhabitantTarget>& value) { hates = value; }
    float getSize() const { return size; }
    bool getSeeThroughSplit() const { return seeThroughSplit; }
    float getAttractionRange() const { return attractionRange; }
    bool isUnnumbable() const { return unnumbable; }
    float getChaseSpeed() const { return chaseSpeed; }

private:
    std::set<InhabitantTarget> loves;
    std::set<InhabitantTarget> hates;
    float size;
    bool seeThroughSplit;
    float attractionRange;
    bool unnumbable;
    float chaseSpeed;
};

// Diamond places (type 6).
class DiamondLocationData : public ObjectData
{
public:
    DiamondLocationData(const Vector2& position, float delay);
};

// Totems (type 9).
class TotemData : public ObjectData
{
public:
    TotemData(const Vector2& position, float delay);
};

// Gravity leaks (type 11).
class GravityLeakData : public ObjectData
{
public:
    GravityLeakData(const Vector2& position, float delay, const GravityLeakSettings& settings);

    GravityLeakSettings getSettings() const { return settings; }

private:
    GravityLeakSettings settings;
};

// Power-ups (type 12), with their colour theme.
class TrinkData : public ObjectData
{
public:
    TrinkData(const Vector2& position, std::string theme);

    std::string getTheme() const { return theme; }

private:
    std::string theme;
};

// Secret men (type 13); the parser sets the three fields right after construction.
class SecretManData : public ObjectData
{
public:
    explicit SecretManData(const Vector2& position);

    // The level the secret man leads to, or "back".
    std::string getLevel() const { return level; }
    void setLevel(const std::string& value) { level = value; }
    // Its tile's number in its tileset, from 1.
    int32_t getIndex() const { return index; }
    void setIndex(int32_t value) { index = value; }
    // 1, or -1 when mirrored.
    int32_t getFacing() const { return facing; }
    void setFacing(int32_t value) { facing = value; }

private:
    std::string level;
    int32_t index = 0;
    int32_t facing = 0;
};

// Machine valves (type 15 when made directly) and the base of machine parts; trigger and theme are
// set after construction.
class MachineComponentData : public ObjectData
{
public:
    // name: the model's entry in the decoration set "machines"; size in cells.
    MachineComponentData(std::string name, const Vector2& position, const Vector2& size, int32_t objectType,
                         int32_t tag, bool finalBoss, float force);

    std::string getTrigger() const { return trigger; }
    void setTrigger(const std::string& value) { trigger = value; }
    std::string getTheme() const { return theme; }
    void setTheme(const std::string& value) { theme = value; }
    std::string getName() const { return name; }
    Vector2 getSize() const { return size; }
    int32_t getTag() const { return tag; }
    bool isFinalBoss() const { return finalBoss; }
    float getForce() const { return force; }

private:
    std::string trigger;
    std::string theme;
    std::string name;
    Vector2 size;
    int32_t tag;
    bool finalBoss;
    float force;
};

// Machine parts (type 14) with their smoke effect. The finalBoss argument is not kept: a part never
// belongs to the final boss, only valves do.
class MachineData : public MachineComponentData
{
public:
    MachineData(std::string name, const Vector2& position, const Vector2& size, int32_t tag,
                bool smokeEffectEnabled, const Vector2& smokeEmitterOffset, float smokeParticleSpawnRange,
                int32_t smokeParticleAmount, bool finalBoss, float force);

    bool isSmokeEffectEnabled() const { return smokeEffectEnabled; }
    Vector2 getSmokeEmitterOffset() const { return smokeEmitterOffset; }
    float getSmokeParticleSpawnRange() const { return smokeParticleSpawnRange; }
    int32_t getSmokeParticleAmount() const { return smokeParticleAmount; }

private:
    bool smokeEffectEnabled;
    Vector2 smokeEmitterOffset;
    float smokeParticleSpawnRange;
    int32_t smokeParticleAmount;
};

// The third character, Wuz: type 0, made into a player character by the factory.
class WuzData : public ObjectData
{
public:
    explicit WuzData(const Vector2& position);
};
