/*
 * Checks how map tiles turn into the records of characters and machines: enemies, fins, secret
 * men, level men, machine parts and valves. A test hands the reader a tile with properties, either
 * through addGameObject, which picks the kind from the gid, or straight to one read method, and
 * then looks at the record or the log. Cases in a loop look up record 0 again, so they count on
 * useTilesets leaving no records of the case before. The default tile has its corner at (4, 6) and
 * measures 2 by 2, which the expected positions build on.
 */
#include "ChunkMapGameObjectsFixture.h"

#include "Levels/DecorationObjects.h"

#include "Foundation/Constants.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace LevelsTest;

namespace {

using Targets = std::set<InhabitantTarget>;
constexpr InhabitantTarget kPim = InhabitantTarget::Pim;
constexpr InhabitantTarget kLox = InhabitantTarget::Lox;
constexpr InhabitantTarget kWuz = InhabitantTarget::Wuz;

class ChunkMapCharacters : public ChunkMapGameObjectFixture
{
};

// Type and size class follow from the gid, though not in rising order: 110 is of type 2 and lies
// between the type 1 tiles 109 and 111. A missing delay or size stays 0, while collides starts as
// true. A word such as "nah" reads as false.
TEST_F(ChunkMapCharacters, EnemiesTakeTheirTypeSizeClassAndScript)
{
    struct Case
    {
        const char* what;
        int32_t gid;
        std::map<std::string, std::string> properties;
        int32_t type;
        int32_t sizeClass;
        float delay;
        float size;
        bool finalBoss;
        bool collides;
    };
    const Case cases[] = {
        {"bouncer", 109, {}, 1, 0, 0.0f, 0.0f, false, true},
        {"big bouncer", 111, {{"delay", "2"}, {"size", "1.5"}}, 1, 1, 2.0f, 1.5f, false, true},
        {"crawler", 110, {{"collides", "no"}}, 2, 0, 0.0f, 0.0f, false, false},
        {"big crawler as the final boss", 112, {{"finalBoss", "true"}}, 2, 3, 0.0f, 0.0f, true, true},
        {"huge crawler", 113, {{"finalBoss", "nah"}}, 2, 2, 0.0f, 0.0f, false, true},
        {"crow", 114, {}, 3, 0, 0.0f, 0.0f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useTilesets(kGameTilesets);
        reader->addGameObject(tile(c.gid, c.properties));
        const EnemyData* enemy = record<EnemyData>(0);
        ASSERT_NE(enemy, nullptr);
        EXPECT_EQ(enemy->getObjectType(), c.type);
        EXPECT_EQ(enemy->getSizeClass(), c.sizeClass);
        // The middle of the default tile: 4 + 2 / 2 = 5 and 6 + 2 / 2 = 7.
        EXPECT_EQ(enemy->getPosition(), Vector2(5.0f, 7.0f));
        EXPECT_EQ(enemy->getDelay(), c.delay);
        EXPECT_EQ(enemy->getSize(), c.size);
        EXPECT_EQ(enemy->isFinalBoss(), c.finalBoss);
        EXPECT_EQ(enemy->getCollides(), c.collides);
    }

    useTilesets(kGameTilesets);
    // Type 1 and size class 0 are passed in directly here, so the two enemies differ only in their
    // properties. Beside a script, "Speed" becomes a number under the lower-cased name "speed",
    // and the script's own name is not among the parameters.
    reader->readEnemy(tile(109), 1, 0);
    reader->readEnemy(tile(109, {{"script", "hop_left"}, {"Speed", "2.5"}}), 1, 0);
    ASSERT_NE(record<EnemyData>(0), nullptr);
    EXPECT_EQ(record<EnemyData>(0)->getScript(), "");
    EXPECT_TRUE(record<EnemyData>(0)->getScriptParameters().empty());
    ASSERT_NE(record<EnemyData>(1), nullptr);
    EXPECT_EQ(record<EnemyData>(1)->getScript(), "hop_left");
    EXPECT_EQ(record<EnemyData>(1)->getScriptParameters(), (std::map<std::string, float>{{"speed", 2.5f}}));
}

// The lists act in the order love, hate, ignore, although the property map sorts "love" last. A
// later list takes a target out of the set an earlier one put it in: with love "pim,lox" and hate
// "lox", Lox ends up in the hates only.
TEST_F(ChunkMapCharacters, FinsStartFromTheConstantsAndTheMapsListsWinInOrder)
{
    struct Case
    {
        const char* what;
        std::map<std::string, std::string> properties;
        Targets loves;
        Targets hates;
    };
    // Unknown words count as enemies, and case matters: "Pim" in the hate list adds Enemies and
    // not Pim. Ignoring "wuz" therefore ignores the enemies and leaves Wuz loved. Empty words have
    // to go before that rule applies, or ",," would make the fin hate the enemies.
    const Case cases[] = {
        {"the constants alone", {}, {kWuz}, {}},
        {"two loves, spaces removed", {{"love", " pim , lox "}}, {kPim, kLox, kWuz}, {}},
        {"a hate moves a love", {{"love", "pim,lox"}, {"hate", "lox"}}, {kPim, kWuz}, {kLox}},
        {"an ignore clears both; an unknown word is the enemies",
         {{"love", "pim,lox"}, {"hate", "lox"}, {"ignore", "lox,wuz"}},
         {kPim, kWuz},
         {}},
        {"every word",
         {{"love", "fin,diamonds,levelman"}, {"hate", "fins,enemies,levelmen,Pim"}},
         {InhabitantTarget::Diamonds, kWuz},
         {InhabitantTarget::Fins, InhabitantTarget::Enemies, InhabitantTarget::LevelMen}},
        {"empty words are dropped", {{"hate", ",,"}}, {kWuz}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useTilesets(kGameTilesets);
        reader->readFin(tile(101, c.properties));
        const FinData* fin = record<FinData>(0);
        ASSERT_NE(fin, nullptr);
        EXPECT_EQ(fin->getLoves(), c.loves);
        EXPECT_EQ(fin->getHates(), c.hates);
    }

    // A constant that hates Wuz puts it in both sets until a list decides.
    const ConstantOverride<bool> hatesWuz(INHABITANT_HATES_WUZ, true);
    // Gives the second fin's ignore list something to clear that came from a constant: Lox is
    // loved by the first fin and gone from the second.
    const ConstantOverride<bool> lovesLox(INHABITANT_LOVES_LOX, true);
    useTilesets(kGameTilesets);
    reader->readFin(tile(101));
    reader->readFin(tile(101, {{"love", "pim"}, {"ignore", "lox"}}));
    ASSERT_NE(record<FinData>(0), nullptr);
    EXPECT_EQ(record<FinData>(0)->getLoves(), (Targets{kLox, kWuz}));
    EXPECT_EQ(record<FinData>(0)->getHates(), (Targets{kWuz}));
    ASSERT_NE(record<FinData>(1), nullptr);
    EXPECT_EQ(record<FinData>(1)->getLoves(), (Targets{kPim, kWuz}));
    EXPECT_EQ(record<FinData>(1)->getHates(), (Targets{kWuz}));
}

// Fins have defaults of their own: size 1, where an enemy's is 0, attraction range 25 and chase
// speed 10. The first fin shows them and the second replaces them.
TEST_F(ChunkMapCharacters, FinsReadTheirSettings)
{
    reader->readFin(tile(101));
    reader->readFin(tile(101, {{"size", "2"},
                               {"seeThroughSplit", "yes"},
                               {"attractionRange", "8"},
                               {"unnumbable", "yes"},
                               {"chaseSpeed", "3"}}));
    const FinData* plain = record<FinData>(0);
    ASSERT_NE(plain, nullptr);
    // The tile's corner and not its middle: the same tile places an enemy at (5, 7).
    EXPECT_EQ(plain->getPosition(), Vector2(4.0f, 6.0f));
    EXPECT_EQ(plain->getDelay(), 0.0f);
    EXPECT_EQ(plain->getSize(), 1.0f);
    EXPECT_FALSE(plain->getSeeThroughSplit());
    EXPECT_EQ(plain->getAttractionRange(), 25.0f);
    EXPECT_FALSE(plain->isUnnumbable());
    EXPECT_EQ(plain->getChaseSpeed(), 10.0f);
    const FinData* set = record<FinData>(1);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->getSize(), 2.0f);
    EXPECT_TRUE(set->getSeeThroughSplit());
    EXPECT_EQ(set->getAttractionRange(), 8.0f);
    EXPECT_TRUE(set->isUnnumbable());
    EXPECT_EQ(set->getChaseSpeed(), 3.0f);
}

// The level has to be the word "back", a listed level's file name or its code. The record keeps
// the file name, so the code s1 is stored as s_1.txt. The index is the tile's number in its
// tileset, 3 for gid 403, and flip turns the facing from 1 to -1.
TEST_F(ChunkMapCharacters, SecretMenLeadBackOrToALevelByNameOrCode)
{
    // The level list has to be in place before a tile is read and last to the end of the test,
    // since names and codes are looked up in it.
    const ListedLevels levels(demoLevels());
    struct Case
    {
        std::map<std::string, std::string> properties;
        const char* level;
        int32_t facing;
    };
    const Case cases[] = {
        {{{"level", "back"}}, "back", 1},
        {{{"level", "back"}, {"flip", "true"}}, "back", -1},
        {{{"level", "s1"}}, "s_1.txt", 1},
        {{{"level", "w1_2.txt"}}, "w1_2.txt", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        useTilesets(kGameTilesets);
        reader->addGameObject(tile(403, c.properties));
        const SecretManData* secretMan = record<SecretManData>(0);
        ASSERT_NE(secretMan, nullptr);
        EXPECT_EQ(secretMan->getLevel(), c.level);
        EXPECT_EQ(secretMan->getIndex(), 3);
        EXPECT_EQ(secretMan->getFacing(), c.facing);
        EXPECT_EQ(secretMan->getPosition(), Vector2(5.0f, 7.0f));
    }

    // A refused level adds no record and leaves a log line that quotes the value. "Back" is
    // refused because the word is matched with its case.
    for (const char* level : {"", "s9", "Back"}) {
        SCOPED_TRACE(level);
        useTilesets(kGameTilesets);
        std::map<std::string, std::string> properties;
        // For the empty text the property is left out altogether, so this case shows that a
        // missing level is treated as an empty name.
        if (*level != '\0') {
            properties["level"] = level;
        }
        reader->readSecretMan(tile(401, properties), 1);
        EXPECT_TRUE(chunk->getObjectData().empty());
        EXPECT_NE(newLogText().find("the secret man's level \"" + std::string(level) + "\" names no level"),
                  std::string::npos);
    }
}

// Tile numbers start at 1 and a family holds eight, so tile 12 gives family (12 - 1) / 8 = 1 and
// member (12 - 1) % 8 = 3. The depth equals the member unless a property sets it. Those properties
// count from 1, so distance 5 is depth 4.
TEST_F(ChunkMapCharacters, LevelMenTakeFamilyMemberAndDepthFromTheirTile)
{
    struct Case
    {
        const char* what;
        int32_t tileNumber;
        std::map<std::string, std::string> properties;
        int32_t family;
        int32_t member;
        int32_t depth;
    };
    // "distance" sorts after "depth", so a reader that took the properties by name and let the
    // last one win would give 4 in the final case instead of 1.
    const Case cases[] = {
        {"first tile", 1, {}, 0, 0, 0},
        {"last of a family", 8, {}, 0, 7, 7},
        {"first of the next", 9, {}, 1, 0, 0},
        {"tile 12", 12, {}, 1, 3, 3},
        {"a distance", 12, {{"distance", "5"}}, 1, 3, 4},
        {"a depth wins over the distance", 12, {{"distance", "5"}, {"depth", "2"}}, 1, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useTilesets(kGameTilesets);
        reader->readLevelMan(tile(300 + c.tileNumber, c.properties), c.tileNumber);
        const LevelManData* levelMan = record<LevelManData>(0);
        ASSERT_NE(levelMan, nullptr);
        EXPECT_EQ(levelMan->getFamily(), c.family);
        EXPECT_EQ(levelMan->getMember(), c.member);
        EXPECT_EQ(levelMan->getDepth(), c.depth);
    }
}

// Both tiles go into one chunk, so the plain one is record 0 and the other record 1. The words
// "yes", "1" and "t" read as true, and a true flip is stored as -1 where the default is 1.
TEST_F(ChunkMapCharacters, LevelMenReadTheirSettingsAndJugglePoints)
{
    reader->addGameObject(tile(305));
    reader->addGameObject(tile(305, {{"delay", "1.5"},
                                     {"foundRange", "4"},
                                     {"scoreman", "yes"},
                                     {"flip", "1"},
                                     {"fixedEyes", "t"},
                                     {"script", "walk"},
                                     {"limbo", "11"},
                                     {"Height", "3"}}));
    const LevelManData* plain = record<LevelManData>(0);
    ASSERT_NE(plain, nullptr);
    // No region: the bottom edge's middle.
    EXPECT_EQ(plain->getPosition(), Vector2(5.0f, 8.0f));
    EXPECT_EQ(plain->getDelay(), 0.0f);
    EXPECT_EQ(plain->getFoundRange(), 10.0f);
    EXPECT_FALSE(plain->isScoreMan());
    EXPECT_EQ(plain->getFlip(), 1);
    EXPECT_FALSE(plain->getFixedEyes());
    EXPECT_FALSE(plain->getHasLimbo());
    EXPECT_EQ(plain->getScript(), "");
    EXPECT_EQ(plain->getJuggleCount(), 0);
    const LevelManData* set = record<LevelManData>(1);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->getDelay(), 1.5f);
    EXPECT_EQ(set->getFoundRange(), 4.0f);
    EXPECT_TRUE(set->isScoreMan());
    EXPECT_EQ(set->getFlip(), -1);
    EXPECT_TRUE(set->getFixedEyes());
    EXPECT_TRUE(set->getHasLimbo());
    // The limbo stays a text here, while a decoration turns its limbo into a mask number.
    EXPECT_EQ(set->getLimbo(), "11");
    EXPECT_EQ(set->getScript(), "walk");
    // at throws when the key is missing, so a parameter kept under "Height" would fail the test.
    EXPECT_EQ(set->getScriptParameters().at("height"), 3.0f);

    struct Juggle
    {
        std::map<std::string, std::string> properties;
        std::vector<Vector2> points;
    };
    // The x list decides how many points there are. Words that are empty or no number are dropped
    // before pairing, so "1,,x,2" is 1 and 2 and takes the y values 5 and 6, leaving 7 unused. A
    // point without a y of its own gets 10.
    const Juggle juggles[] = {
        {{{"juggleX", "1,2,3"}, {"juggleY", "4"}}, {{1, 4}, {2, 10}, {3, 10}}},
        {{{"juggleY", "4"}}, {}},
        {{{"juggleX", "1,,x,2"}, {"juggleY", "5,6,7"}}, {{1, 5}, {2, 6}}},
    };
    for (const Juggle& j : juggles) {
        useTilesets(kGameTilesets);
        reader->readLevelMan(tile(301, j.properties), 1);
        const LevelManData* levelMan = record<LevelManData>(0);
        ASSERT_NE(levelMan, nullptr);
        std::vector<Vector2> points;
        for (int32_t i = 0; i < levelMan->getJuggleCount(); ++i) {
            points.emplace_back(levelMan->getJuggleX(i), levelMan->getJuggleY(i));
        }
        EXPECT_EQ(points, j.points);
    }
}

// Numbers below 1 have no place in families counted from tile 1: for tile 0, (0 - 1) % 8 is -1 in
// C++, which is no member. A family size of 0 can't be divided by at all. Such a tile adds no
// record, and its log line names both the tile and the family size.
TEST_F(ChunkMapCharacters, LevelMenOfNoFamilyAreLeftOutAndLogged)
{
    reader->readLevelMan(tile(300), 0);
    reader->readLevelMan(tile(299), -1);
    {
        // The block ends the override's life right after this one call. The log is read later, but
        // its line was written during the call and so says families of 0.
        const ConstantOverride<int32_t> familySize(LEVELMAN_FAMILY_SIZE, 0);
        reader->readLevelMan(tile(301), 1);
    }
    EXPECT_TRUE(chunk->getObjectData().empty());
    const std::string log = newLogText();
    EXPECT_NE(log.find("a level man of tile 0 in families of 8 is left out"), std::string::npos);
    EXPECT_NE(log.find("a level man of tile -1 in families of 8 is left out"), std::string::npos);
    EXPECT_NE(log.find("a level man of tile 1 in families of 0 is left out"), std::string::npos);
}

// The depth is compared as a number, so "1.0" counts as 1, while a missing depth or a word like
// "one" makes the part scenery. A machine goes to the object records and scenery to the
// decorations, so just one of the two counts rises in a case.
TEST_F(ChunkMapCharacters, MachinePartsAtDepthOneAreMachinesAndOthersScenery)
{
    struct Case
    {
        const char* depth;
        bool machine;
    };
    const Case cases[] = {{nullptr, false}, {"1", true}, {"1.0", true}, {"2", false}, {"one", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth != nullptr ? c.depth : "none");
        useTilesets(kGameTilesets);
        std::map<std::string, std::string> properties;
        if (c.depth != nullptr) {
            properties["depth"] = c.depth;
        }
        reader->addGameObject(tile(203, properties));
        EXPECT_EQ(chunk->getObjectData().size(), c.machine ? 1u : 0u);
        EXPECT_EQ(chunk->getDecorations().getCount(), c.machine ? 0u : 1u);
    }

    useTilesets(kGameTilesets);
    // Both tiles carry depth 1, since otherwise they would become decorations and leave no record
    // to look up. The name is the tile number padded to two digits: 3 gives machine03 and 16 gives
    // machine16.
    reader->readMachinePart(tile(203, {{"depth", "1"}}), 3);
    reader->readMachinePart(tile(216, {{"depth", "1"},
                                       {"tag", "4"},
                                       {"smokeParticleAmount", "20"},
                                       {"smokeEmitterOffsetX", "1.5"},
                                       {"smokeEmitterOffsetY", "-2"},
                                       {"smokeParticleSpawnRange", "3"},
                                       {"smokeEffectEnabled", "yes"},
                                       {"force", "7"},
                                       {"trigger", "gate1"},
                                       {"theme", "w1_dusk"}}),
                            16);
    const MachineData* plain = record<MachineData>(0);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getObjectType(), 14);
    EXPECT_EQ(plain->getName(), "machine03");
    EXPECT_EQ(plain->getPosition(), Vector2(5.0f, 7.0f));
    EXPECT_EQ(plain->getSize(), Vector2(2.0f, 2.0f));
    EXPECT_EQ(plain->getTag(), 0);
    // Unset smoke values are not simply 0: the amount is 100 and the spawn range 5, though the
    // effect itself starts switched off.
    EXPECT_EQ(plain->getSmokeParticleAmount(), 100);
    EXPECT_EQ(plain->getSmokeEmitterOffset(), Vector2(0.0f, 0.0f));
    EXPECT_EQ(plain->getSmokeParticleSpawnRange(), 5.0f);
    EXPECT_FALSE(plain->isSmokeEffectEnabled());
    EXPECT_EQ(plain->getForce(), 0.0f);
    EXPECT_EQ(plain->getTrigger(), "");
    EXPECT_FALSE(plain->isFinalBoss());
    const MachineData* set = record<MachineData>(1);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->getName(), "machine16");
    EXPECT_EQ(set->getTag(), 4);
    EXPECT_EQ(set->getSmokeParticleAmount(), 20);
    EXPECT_EQ(set->getSmokeEmitterOffset(), Vector2(1.5f, -2.0f));
    EXPECT_EQ(set->getSmokeParticleSpawnRange(), 3.0f);
    EXPECT_TRUE(set->isSmokeEffectEnabled());
    EXPECT_EQ(set->getForce(), 7.0f);
    EXPECT_EQ(set->getTrigger(), "gate1");
    EXPECT_EQ(set->getTheme(), "w1_dusk");

    // Scenery parts are decorations of the machines set, whose image holds four tiles a row: tile 5
    // begins the lower side's tiles.
    useTilesets(kGameTilesets);
    // Tile 3 lies in the first row and keeps index 3 on the upper side. Tile 5 opens the second
    // row, so its index is 5 - 4 = 1 and it shows machine01.
    reader->readMachinePart(tile(203, {{"depth", "2"}}), 3);
    reader->readMachinePart(tile(205, {{"depth", "2"}}), 5);
    ASSERT_EQ(chunk->getDecorations().getCount(), 2u);
    EXPECT_EQ(chunk->getDecorations().at(0).getModelName(), "machine03");
    EXPECT_TRUE(chunk->getDecorations().at(0).getSettings().up);
    EXPECT_EQ(chunk->getDecorations().at(0).getSettings().depth, 2.0f);
    EXPECT_EQ(chunk->getDecorations().at(1).getModelName(), "machine01");
    EXPECT_FALSE(chunk->getDecorations().at(1).getSettings().up);
}

// Valves read the name "finalboss", while enemies read "finalBoss", so a valve with the enemies'
// spelling is no final boss. The first tile also shows that its other properties still count.
TEST_F(ChunkMapCharacters, ValvesReadFinalbossInLowerCaseOnly)
{
    reader->addGameObject(
        tile(217, {{"finalBoss", "true"}, {"tag", "2"}, {"force", "3"}, {"trigger", "gate1"}}));
    reader->addGameObject(tile(217, {{"finalboss", "true"}, {"theme", "boss"}}));
    const MachineComponentData* plain = record<MachineComponentData>(0);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getObjectType(), 15);
    EXPECT_EQ(plain->getName(), "machine17");
    EXPECT_EQ(plain->getPosition(), Vector2(5.0f, 7.0f));
    EXPECT_EQ(plain->getSize(), Vector2(2.0f, 2.0f));
    EXPECT_FALSE(plain->isFinalBoss());
    EXPECT_EQ(plain->getTag(), 2);
    EXPECT_EQ(plain->getForce(), 3.0f);
    EXPECT_EQ(plain->getTrigger(), "gate1");
    EXPECT_EQ(plain->getTheme(), "");
    const MachineComponentData* boss = record<MachineComponentData>(1);
    ASSERT_NE(boss, nullptr);
    EXPECT_TRUE(boss->isFinalBoss());
    EXPECT_EQ(boss->getTheme(), "boss");
}

// The log gets one line per missing model and not per tile: the two tiles of number 18 share a
// line, and model 0 has its own.
TEST_F(ChunkMapCharacters, MachinesWithoutAModelAreLeftOutAndLoggedOnce)
{
    // The machines set holds 17 models: tile 18 of a valve constant moved past it has none.
    const ConstantOverride<int32_t> valve(LEVEL_MACHINE_VALVE_GID, 18);
    reader->addGameObject(tile(218));
    reader->addGameObject(tile(218));
    reader->readMachinePart(tile(200, {{"depth", "1"}}), 0);
    EXPECT_TRUE(chunk->getObjectData().empty());
    const std::string log = newLogText();
    const std::string line = "The decoration set \"machines\" holds no model 18";
    // This check has to stop the test when it fails: npos + 1 wraps round to 0, so the search
    // below would come back empty again and pass.
    ASSERT_NE(log.find(line), std::string::npos);
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos);
    EXPECT_NE(log.find("The decoration set \"machines\" holds no model 0"), std::string::npos);
}

} // namespace
