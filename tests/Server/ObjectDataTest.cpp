/*
 * Checks the records that describe a level's objects: what they hold after construction and what
 * their setters change. A table of factories puts a row for each record type through the same
 * checks by way of the ObjectData base, and the remaining tests look at rules of single types,
 * such as the diamond multiplier, juggle points and limbo. No level or server is needed.
 */
#include "Server/ObjectData.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// The shared start position; the expected positions after a move are worked out from it.
const Vector2 kAt(10.0f, 5.0f);

struct RecordCase
{
    const char* name;
    // A factory and not a finished record, because the test moves the record and needs a fresh
    // one.
    std::function<std::unique_ptr<ObjectData>()> make;
    int32_t objectType;
};

// ObjectData, ScriptableObjectData, EnemyData and MachineComponentData take their type number as
// an argument; the other classes set their own.
const RecordCase kRecordCases[] = {
    {"ObjectData", [] { return std::make_unique<ObjectData>(7, kAt, 1.0f); }, 7},
    {"ScriptableObjectData",
     [] {
         return std::make_unique<ScriptableObjectData>(2, kAt, 0.0f, "walk",
                                                       ScriptableObjectData::ScriptParameters{});
     },
     2},
    {"EnemyData",
     [] {
         return std::make_unique<EnemyData>(3, kAt, 0.5f, "", ScriptableObjectData::ScriptParameters{}, 1,
                                            2.0f, false, true);
     },
     3},
    {"LevelManData",
     [] {
         return std::make_unique<LevelManData>(kAt, 0.0f, 0, 1, 2, 3.0f, "", false, 1, false,
                                               ScriptableObjectData::ScriptParameters{});
     },
     8},
    {"FinData", [] { return std::make_unique<FinData>(kAt, 0.0f, 1.0f, false, 4.0f, false, 2.0f); }, 4},
    {"DiamondLocationData", [] { return std::make_unique<DiamondLocationData>(kAt, 0.0f); }, 6},
    {"TotemData", [] { return std::make_unique<TotemData>(kAt, 0.0f); }, 9},
    {"GravityLeakData", [] { return std::make_unique<GravityLeakData>(kAt, 0.0f, GravityLeakSettings{}); },
     11},
    {"TrinkData", [] { return std::make_unique<TrinkData>(kAt, "cheat"); }, 12},
    {"SecretManData", [] { return std::make_unique<SecretManData>(kAt); }, 13},
    {"MachineComponentData",
     [] {
         // The 15 after the size is the type number, and the 1 after it is a separate value.
         return std::make_unique<MachineComponentData>("valve", kAt, Vector2(2.0f, 1.0f), 15, 1, true, 3.0f);
     },
     15},
    {"MachineData",
     [] {
         // The 1 after the size is not a type number here: the record reports 14 whatever is
         // passed.
         return std::make_unique<MachineData>("part", kAt, Vector2(2.0f, 1.0f), 1, true, Vector2(), 1.0f, 3,
                                              true, 3.0f);
     },
     14},
    {"WuzData", [] { return std::make_unique<WuzData>(kAt); }, 0},
};

TEST(ObjectData, EveryRecordStartsUnplacedAndMovesByAnOffset)
{
    for (const RecordCase& c : kRecordCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ObjectData> record = c.make();
        EXPECT_EQ(record->getObjectType(), c.objectType);
        // A new record has no valid id until setObjectId gives it one.
        EXPECT_FALSE(record->getObjectId().valid);
        EXPECT_FALSE(record->isSpawned());
        record->moveBy(Vector2(3.0f, -2.0f));
        // The offset is added to the start: 10 + 3 = 13 and 5 - 2 = 3.
        EXPECT_EQ(record->getPosition(), Vector2(13.0f, 3.0f));
    }
}

TEST(ObjectData, RecordsWithoutADelayArgumentWaitZeroSeconds)
{
    EXPECT_EQ(TrinkData(kAt, "x").getDelay(), 0.0f);
    EXPECT_EQ(SecretManData(kAt).getDelay(), 0.0f);
    EXPECT_EQ(WuzData(kAt).getDelay(), 0.0f);
    EXPECT_EQ(MachineComponentData("v", kAt, Vector2(), 15, 0, false, 0.0f).getDelay(), 0.0f);
    // The contrast to the four above: a delay that is passed in comes back unchanged.
    EXPECT_EQ(TotemData(kAt, 2.5f).getDelay(), 2.5f);
}

TEST(ObjectData, DiamondMultiplierFollowsTheSizeClass)
{
    const struct
    {
        int32_t sizeClass;
        // Classes 0 to 2 give the class plus one, so 2 gives 3. Class 3 gives 0, and values
        // outside 0 to 3, tried with -1 and 4, fall back to 1.
        int32_t multiplier;
    } cases[] = {{-1, 1}, {0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sizeClass);
        // The flag before the last argument is true for class 3 only, so the multiplier of 0 is
        // tested together with that flag.
        const EnemyData enemy(1, kAt, 0.0f, "", {}, c.sizeClass, 0.0f, c.sizeClass == 3, true);
        EXPECT_EQ(enemy.getDiamondMultiplier(), c.multiplier);
    }
}

TEST(ObjectData, JugglePointsAreAddedInPairs)
{
    LevelManData man(kAt, 0.0f, 0, 0, 0, 1.0f, "", false, 1, false, {});
    // There is no separate switch for juggling: the first added point turns it on.
    EXPECT_FALSE(man.getHasJuggle());
    EXPECT_EQ(man.getJuggleCount(), 0);
    man.addJugglePoint(2.0f, 10.0f);
    EXPECT_TRUE(man.getHasJuggle());
    ASSERT_EQ(man.getJuggleCount(), 1);
    EXPECT_EQ(man.getJuggleX(0), 2.0f);
    EXPECT_EQ(man.getJuggleY(0), 10.0f);
    man.addJugglePoint(-1.0f, 4.0f);
    ASSERT_EQ(man.getJuggleCount(), 2);
    // Points keep the order in which they were added, so the second pair sits at index 1 and the
    // first stays at 0.
    EXPECT_EQ(man.getJuggleX(1), -1.0f);
    EXPECT_EQ(man.getJuggleY(1), 4.0f);
}

TEST(ObjectData, OnlyTheLimboConstructorGivesALimbo)
{
    const LevelManData without(kAt, 0.0f, 0, 0, 0, 1.0f, "", false, -1, true, {});
    EXPECT_FALSE(without.getHasLimbo());
    EXPECT_EQ(without.getLimbo(), "");
    // Differs from the call above only by the extra string before the script parameters, which
    // selects the other constructor.
    const LevelManData with(kAt, 0.0f, 0, 0, 0, 1.0f, "", false, -1, true, "s1", {});
    EXPECT_TRUE(with.getHasLimbo());
    EXPECT_EQ(with.getLimbo(), "s1");
    // The flip is the -1 in the ninth argument, kept with its sign.
    EXPECT_EQ(with.getFlip(), -1);
}

TEST(ObjectData, MachinePartsNeverBelongToTheFinalBoss)
{
    // The true near the end of this call does not make the part a final boss part, while the true
    // passed to the valve below does.
    const MachineData part("part", kAt, Vector2(1.0f, 1.0f), 2, false, Vector2(), 0.0f, 0, true, 1.0f);
    EXPECT_EQ(part.getObjectType(), 14);
    EXPECT_FALSE(part.isFinalBoss());
    const MachineComponentData valve("valve", kAt, Vector2(1.0f, 1.0f), 15, 2, true, 1.0f);
    EXPECT_TRUE(valve.isFinalBoss());
}

TEST(ObjectData, ReadersReturnCopies)
{
    ScriptableObjectData scripted(1, kAt, 0.0f, "", {{"speed", 2.0f}});
    // The reader returns by value, so this writes to a temporary map and the record keeps 2.
    scripted.getScriptParameters()["speed"] = 9.0f;
    EXPECT_EQ(scripted.getScriptParameters().at("speed"), 2.0f);
    scripted.setScript("default");
    EXPECT_EQ(scripted.getScript(), "default");

    FinData fin(kAt, 0.0f, 1.0f, false, 1.0f, false, 1.0f);
    fin.setLoves({InhabitantTarget::Pim});
    // Inserts into a temporary set. A change to the record has to go through setLoves, which
    // leaves the hates alone.
    fin.getLoves().insert(InhabitantTarget::Lox);
    EXPECT_EQ(fin.getLoves(), std::set<InhabitantTarget>{InhabitantTarget::Pim});
    EXPECT_TRUE(fin.getHates().empty());

    GravityLeakSettings settings;
    settings.size = 4.0f;
    const GravityLeakData leak(kAt, 0.0f, settings);
    GravityLeakSettings copy = leak.getSettings();
    copy.size = 1.0f;
    EXPECT_NE(copy.size, leak.getSettings().size);
    EXPECT_EQ(leak.getSettings().size, 4.0f);
    // Collision is on by default, so a leak that should pass through things must turn it off.
    EXPECT_TRUE(GravityLeakSettings{}.collision);
}

TEST(ObjectData, TheChunkSetsTheIdAndTheSpawnedMark)
{
    ObjectData record(1, kAt, 0.0f);
    record.setObjectId(ObjectId("w1_1_a", 3));
    record.markSpawned();
    // Ids compare by content, so an equal one built here matches the stored one.
    EXPECT_EQ(record.getObjectId(), ObjectId("w1_1_a", 3));
    EXPECT_TRUE(record.isSpawned());
}

} // namespace
