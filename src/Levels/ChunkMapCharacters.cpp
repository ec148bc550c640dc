/*
 * Turns the characters and machine parts of a chunk map into data records and hands each to the
 * chunk with addObjectData. Every reader works on one map object, fills in a default where a
 * property is missing and keeps nothing for the next call; they share only the chunk and the map's
 * path, which must be set before. A fin gets its attitudes in two passes, first from the game's
 * constants and then from its own properties. An object that cannot be resolved to a level, a
 * family or a model is left out, and the rest of the map is still read.
 */
#include "Levels/ChunkMapReader.h"
#include "Levels/DecorationSets.h"
#include "Levels/LevelChunk.h"
#include "Levels/PrintableName.h"

#include "Foundation/Constants.h"
#include "Foundation/Log.h"
#include "Foundation/SaveServices.h"
#include "Foundation/StringUtils.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace {

constexpr int32_t kValveType = 15;
constexpr int32_t kFinalBossSizeClass = 3;
constexpr char kBackToLevel[] = "back";

struct AttitudeWord
{
    const char* word;
    InhabitantTarget target;
};

// Several spellings may lead to one target. The words hold no spaces because splitAttitudeList
// removes them from the map's text first.
constexpr std::array<AttitudeWord, 8> kAttitudeWords{{
    {"pim", InhabitantTarget::Pim},
    {"lox", InhabitantTarget::Lox},
    {"fins", InhabitantTarget::Fins},
    {"fin", InhabitantTarget::Fins},
    {"enemies", InhabitantTarget::Enemies},
    {"diamonds", InhabitantTarget::Diamonds},
    {"levelmen", InhabitantTarget::LevelMen},
    {"levelman", InhabitantTarget::LevelMen},
}};

// The constants of the fins' initial attitudes, in the order they are applied.
struct AttitudeConstants
{
    // Pointers rather than values, so a constant is looked up when a fin is read and not when this
    // table is set up.
    const bool* loves;
    const bool* hates;
    InhabitantTarget target;
};

const std::array<AttitudeConstants, 7> kAttitudeConstants{{
    {&INHABITANT_LOVES_DIAMONDS, &INHABITANT_HATES_DIAMONDS, InhabitantTarget::Diamonds},
    {&INHABITANT_LOVES_ENEMIES, &INHABITANT_HATES_ENEMIES, InhabitantTarget::Enemies},
    {&INHABITANT_LOVES_FINS, &INHABITANT_HATES_FINS, InhabitantTarget::Fins},
    {&INHABITANT_LOVES_PIM, &INHABITANT_HATES_PIM, InhabitantTarget::Pim},
    {&INHABITANT_LOVES_LOX, &INHABITANT_HATES_LOX, InhabitantTarget::Lox},
    {&INHABITANT_LOVES_WUZ, &INHABITANT_HATES_WUZ, InhabitantTarget::Wuz},
    {&INHABITANT_LOVES_LEVELMEN, &INHABITANT_HATES_LEVELMEN, InhabitantTarget::LevelMen},
}};

// The machine record's trigger and theme, each when the object gives it.
void readTriggerAndTheme(const ChunkMapObject& object, MachineComponentData& machine)
{
    if (object.hasProperty("trigger")) {
        machine.setTrigger(object.getProperty("trigger"));
    }
    if (object.hasProperty("theme")) {
        machine.setTheme(object.getProperty("theme"));
    }
}

} // namespace

void ChunkMapReader::readEnemy(ChunkMapObject object, int32_t objectType, int32_t sizeClass)
{
    const float delay = object.getFloat("delay", 0.0f);
    const float size = object.getFloat("size", 0.0f);
    const bool finalBoss = object.getBool("finalBoss", false);
    const bool collides = object.getBool("collides", true);
    // A final boss gets size class 3 whatever class the caller passed; the size property is handed
    // on beside it and does not change the class.
    chunk->addObjectData(
        std::make_unique<EnemyData>(objectType, object.getCenter(), delay, object.getProperty("script"),
                                    readScriptParameters(object.properties),
                                    finalBoss ? kFinalBossSizeClass : sizeClass, size, finalBoss, collides));
}

void ChunkMapReader::readFin(ChunkMapObject object)
{
    auto fin = std::make_unique<FinData>(object.position, 0.0f, object.getFloat("size", 1.0f),
                                         stringToBool(object.getProperty("seeThroughSplit")),
                                         object.getFloat("attractionRange", INHABITANT_MAX_ATTRACTION_RANGE),
                                         stringToBool(object.getProperty("unnumbable")),
                                         object.getFloat("chaseSpeed", INHABITANT_FLEE_SPEED));
    // The defaults must come first: readAttitudes starts from the sets the fin has by then and
    // lets the map's words add to them or take from them.
    applyDefaultAttitudes(*fin);
    readAttitudes(object, *fin);
    chunk->addObjectData(std::move(fin));
}

void ChunkMapReader::applyDefaultAttitudes(FinData& fin) const
{
    std::set<InhabitantTarget> loves = fin.getLoves();
    std::set<InhabitantTarget> hates = fin.getHates();
    // Loves and hates are filled independently, so a target whose two constants are both set ends
    // up in both sets until a word of the map settles it.
    for (const AttitudeConstants& attitude : kAttitudeConstants) {
        if (*attitude.loves) {
            loves.insert(attitude.target);
        }
    }
    for (const AttitudeConstants& attitude : kAttitudeConstants) {
        if (*attitude.hates) {
            hates.insert(attitude.target);
        }
    }
    fin.setLoves(loves);
    fin.setHates(hates);
}

void ChunkMapReader::readAttitudes(const ChunkMapObject& object, FinData& fin) const
{
    std::set<InhabitantTarget> loves = fin.getLoves();
    std::set<InhabitantTarget> hates = fin.getHates();
    // The lists are applied in the order love, hate, ignore, and a later one wins. With love
    // "fins", hate "fins,pim" and ignore "pim", fins move from the loves to the hates and pim ends
    // in neither. Targets that no list names keep their default.
    for (const std::string& word : splitAttitudeList(object.getProperty("love"))) {
        loves.insert(parseAttitudeTarget(word));
        hates.erase(parseAttitudeTarget(word));
    }
    for (const std::string& word : splitAttitudeList(object.getProperty("hate"))) {
        loves.erase(parseAttitudeTarget(word));
        hates.insert(parseAttitudeTarget(word));
    }
    for (const std::string& word : splitAttitudeList(object.getProperty("ignore"))) {
        loves.erase(parseAttitudeTarget(word));
        hates.erase(parseAttitudeTarget(word));
    }
    fin.setLoves(loves);
    fin.setHates(hates);
}

std::vector<std::string> ChunkMapReader::splitAttitudeList(const std::string& text)
{
    std::string words = text;
    // Spaces go before the split, also those inside a word: "pim, level men" gives "pim" and
    // "levelmen".
    words.erase(std::remove(words.begin(), words.end(), ' '), words.end());
    return splitString(words, ",", true);
}

InhabitantTarget ChunkMapReader::parseAttitudeTarget(const std::string& word)
{
    for (const AttitudeWord& entry : kAttitudeWords) {
        if (word == entry.word) {
            return entry.target;
        }
    }
    // The comparison is exact, so a word in capitals lands here like any unknown one and counts as
    // the enemies.
    return InhabitantTarget::Enemies;
}

void ChunkMapReader::readSecretMan(ChunkMapObject object, int32_t tileNumber)
{
    auto secretMan = std::make_unique<SecretManData>(object.getCenter());
    std::string level = object.getProperty("level");
    const SaveServices& levels = saveServices();
    // The property may hold "back", a level's name or a level's code. The first two are kept as
    // they are; anything else is tried as a code and replaced by the name it stands for, so the
    // record never carries a code.
    if (level != kBackToLevel && !levels.hasLevel(level)) {
        const std::string named = levels.getLevelNameFromCode(level);
        if (named.empty()) {
            Log::write("Chunk map " + mapPath + ": the secret man's level \"" + printableName(level) +
                       "\" names no level; the secret man is left out");
            return;
        }
        level = named;
    }
    secretMan->setLevel(level);
    secretMan->setIndex(tileNumber);
    secretMan->setFacing(stringToBool(object.getProperty("flip")) ? -1 : 1);
    chunk->addObjectData(std::move(secretMan));
}

void ChunkMapReader::readLevelMan(ChunkMapObject object, int32_t tileNumber)
{
    // Tiles count from 1. The check keeps the division below away from zero and the member from
    // turning negative.
    if (tileNumber < 1 || LEVELMAN_FAMILY_SIZE < 1) {
        Log::write("Chunk map " + mapPath + ": a level man of tile " + std::to_string(tileNumber) +
                   " in families of " + std::to_string(LEVELMAN_FAMILY_SIZE) + " is left out");
        return;
    }
    // With families of 5, tile 12 gives family 11 / 5 = 2 and member 11 % 5 = 1, both counted from
    // 0.
    const int32_t family = (tileNumber - 1) / LEVELMAN_FAMILY_SIZE;
    const int32_t member = (tileNumber - 1) % LEVELMAN_FAMILY_SIZE;
    // Without a property the depth is the place in the family, so the members of one family stand
    // at different depths. The map counts from 1, so "depth" 3 is stored as 2; when both
    // properties are given, "depth" wins over "distance".
    int32_t depth = member;
    if (object.hasProperty("distance")) {
        depth = object.getInt("distance", 0) - 1;
    }
    if (object.hasProperty("depth")) {
        depth = object.getInt("depth", 0) - 1;
    }
    const float delay = object.getFloat("delay", 0.0f);
    const float foundRange = object.getFloat("foundRange", LEVELMAN_MIN_CHASE_DISTANCE);
    const bool scoreMan = stringToBool(object.getProperty("scoreman"));
    const int32_t flip = stringToBool(object.getProperty("flip")) ? -1 : 1;
    const bool fixedEyes = stringToBool(object.getProperty("fixedEyes"));
    const Vector2 position = getStandingPoint(object);
    std::string script = object.getProperty("script");
    ScriptableObjectData::ScriptParameters parameters = readScriptParameters(object.properties);
    std::unique_ptr<LevelManData> levelMan;
    // The presence of the property decides, not its text, since the record has a constructor of
    // its own for it. Only one branch runs, so the script and its parameters are moved just once.
    if (object.hasProperty("limbo")) {
        levelMan = std::make_unique<LevelManData>(position, delay, member, family, depth, foundRange,
                                                  std::move(script), scoreMan, flip, fixedEyes,
                                                  object.getProperty("limbo"), std::move(parameters));
    } else {
        levelMan = std::make_unique<LevelManData>(position, delay, member, family, depth, foundRange,
                                                  std::move(script), scoreMan, flip, fixedEyes,
                                                  std::move(parameters));
    }
    const std::vector<float> juggleX = stringToFloatList(object.getProperty("juggleX"));
    const std::vector<float> juggleY = stringToFloatList(object.getProperty("juggleY"));
    // The list of x values sets the number of points, and missing heights take the default: x
    // "1,2,3" with y "4" gives (1, 4) and then 2 and 3 at LEVELMAN_JUGGLE_JUMP_HEIGHT. Heights
    // beyond the last x are not used.
    for (size_t i = 0; i < juggleX.size(); ++i) {
        levelMan->addJugglePoint(juggleX[i], i < juggleY.size() ? juggleY[i] : LEVELMAN_JUGGLE_JUMP_HEIGHT);
    }
    chunk->addObjectData(std::move(levelMan));
}

void ChunkMapReader::readMachinePart(ChunkMapObject object, int32_t tileNumber)
{
    const float depth = object.getFloat("depth", 0.0f);
    // Only a depth of exactly 1 makes a working machine; an object without the property reads as 0
    // and becomes a decoration.
    if (depth != 1.0f) {
        // Parts behind the play plane are scenery.
        addDecorationTile(std::move(object), tileNumber);
        return;
    }
    const std::string modelName = getDecorationModelName(LEVEL_TILESET_MACHINES, tileNumber);
    // A tile without a model name adds nothing to the chunk and writes no log line.
    if (modelName.empty()) {
        return;
    }
    auto machine = std::make_unique<MachineData>(
        modelName, object.getCenter(), object.size, object.getInt("tag", 0),
        object.getBool("smokeEffectEnabled", false),
        Vector2(object.getFloat("smokeEmitterOffsetX", 0.0f), object.getFloat("smokeEmitterOffsetY", 0.0f)),
        object.getFloat("smokeParticleSpawnRange", PARTICLE_SMOKE_PARTICLE_SPAWN_RANGE),
        object.getInt("smokeParticleAmount", PARTICLE_SMOKE_MAX_PARTICLES), false,
        object.getFloat("force", 0.0f));
    readTriggerAndTheme(object, *machine);
    chunk->addObjectData(std::move(machine));
}

void ChunkMapReader::readValve(ChunkMapObject object, int32_t tileNumber)
{
    // Unlike readMachinePart this does not look at the depth, so a valve is a machine component
    // wherever it is placed, with the fixed type kValveType.
    const std::string modelName = getDecorationModelName(LEVEL_TILESET_MACHINES, tileNumber);
    if (modelName.empty()) {
        return;
    }
    auto valve = std::make_unique<MachineComponentData>(
        modelName, object.getCenter(), object.size, kValveType, object.getInt("tag", 0),
        object.getBool("finalboss", false), object.getFloat("force", 0.0f));
    readTriggerAndTheme(object, *valve);
    chunk->addObjectData(std::move(valve));
}
