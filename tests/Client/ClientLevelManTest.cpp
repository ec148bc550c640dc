#include "ClientTestSupport.h"

#include "Client/Client.h"
#include "Client/ClientLevelMan.h"
#include "Client/DiamondScoreBoard.h"
#include "Client/LimboScoreboard.h"
#include "Client/Model.h"

#include "Foundation/Constants.h"
#include "Foundation/ForwardingSaveServices.h"
#include "Networking/ObjectStatePackets.h"
#include "Particles/ParticleManager.h"
#include "Presentation/ClientServices.h"
#include "Server/TotemDances.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ClientTest::ClientWorld;

constexpr float kFrame = 1.0f / 60.0f;

LevelManPacket levelMan(uint32_t runtimeId, int32_t family, int32_t variant, int32_t flip,
                        Vector2 velocity = {}, bool inAir = false)
{
    LevelManPacket p;
    p.runtimeId = runtimeId;
    p.position = Vector2(10.0f, -20.0f);
    p.velocity = velocity;
    p.family = family;
    p.indexInFamily = variant;
    p.flip = flip;
    p.inAir = inAir;
    return p;
}

ClientLevelMan* apply(LevelManPacket packet)
{
    packet.apply(kFrame);
    return dynamic_cast<ClientLevelMan*>(Client::getInstance().findObject(packet.runtimeId));
}

size_t emitterCount()
{
    return Client::getInstance().getParticleManager()->getEmitters().size();
}

// The progress of level "11" that the test lists, each record a player slot's.
class RecordedProgress final : public ForwardingSaveServices
{
public:
    RecordedProgress() : ForwardingSaveServices(saveServices()) { setSaveServices(this); }
    ~RecordedProgress() override { setSaveServices(nullptr); }
    std::string getLevelNameFromCode(const std::string& code) const override
    {
        return code == "11" ? "w1_1.txt" : "";
    }
    int32_t getLevelNumberFromCode(const std::string& code) const override { return code == "11" ? 1 : 0; }
    std::vector<PlayerLevelRecord> getPlayerLevelRecords(const std::string& levelName) const override
    {
        return levelName == "w1_1.txt" ? records : std::vector<PlayerLevelRecord>{};
    }

    std::vector<PlayerLevelRecord> records;
};

PlayerLevelRecord record(int32_t slot, bool unlocked, int32_t best, int32_t last, bool remote)
{
    PlayerLevelRecord r;
    r.slot = slot;
    r.unlocked = unlocked;
    r.best = best;
    r.last = last;
    r.remote = remote;
    return r;
}

} // namespace

// The model and settings names count families and variants from 1; the layer pushes the model back.
TEST_F(ClientWorld, ALevelManLoadsItsFamilysModelAtItsLayersDepth)
{
    const struct
    {
        int32_t family;
        int32_t variant;
        int32_t layer;
        const char* model;
        const char* settings;
        float depth;
    } cases[] = {
        {2, 0, 2, "levelman_3_1", "family_3", -16.0f},
        {0, 2, 0, "levelman_1_3", "family_1", -8.0f},
        {9, 11, 1, "levelman_10_12", "family_10", -12.0f},
    };
    uint32_t id = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        LevelManPacket packet = levelMan(++id, c.family, c.variant, 1);
        packet.levelNumber = c.layer;
        ClientLevelMan* man = apply(packet);
        ASSERT_NE(man, nullptr);
        EXPECT_EQ(man->getModelName(), c.model);
        EXPECT_EQ(man->getSettingsName(), c.settings);
        EXPECT_FLOAT_EQ(man->getModel()->getPosition().getZ(), c.depth);
        EXPECT_FLOAT_EQ(man->getModel()->getScale().getX(), LEVELMAN_MODEL_SCALE);
    }
}

// Messages the level man cannot show make no mirror.
TEST_F(ClientWorld, ALevelManMessageOutsideItsRangesMakesNoMirror)
{
    LevelManPacket noFacing = levelMan(1, 0, 0, 0);
    LevelManPacket negativeFamily = levelMan(2, -1, 0, 1);
    LevelManPacket badEye = levelMan(3, 0, 0, 1);
    badEye.eyeShape[4] = std::numeric_limits<float>::infinity();
    LevelManPacket badPlace = levelMan(4, 0, 0, 1);
    badPlace.position.y = std::numeric_limits<float>::quiet_NaN();
    for (const LevelManPacket* packet : {&noFacing, &negativeFamily, &badEye, &badPlace}) {
        SCOPED_TRACE(testing::Message() << "runtime id " << packet->runtimeId);
        EXPECT_EQ(apply(*packet), nullptr);
    }
}

// A level man walking against the way its model was built to face walks backwards; below a speed of
// 1 it idles; in the air it jumps while it rises in its own world and falls otherwise.
TEST_F(ClientWorld, ALevelManWalksBackwardsAgainstItsModelsFacing)
{
    const struct
    {
        int32_t flip;
        Vector2 velocity;
        bool inAir;
        int32_t tileKind;
        const char* animation;
        float value;
    } cases[] = {
        {-1, {3.0f, 0.0f}, false, 1, "WalkingBackwards", 3.0f},
        {-1, {-3.0f, 0.0f}, false, 1, "Walking", 3.0f},
        {1, {3.0f, 0.0f}, false, 1, "Walking", 3.0f},
        {1, {-2.0f, 0.0f}, false, 1, "WalkingBackwards", 2.0f},
        {1, {1.0f, 0.0f}, false, 1, "Walking", 1.0f},
        {1, {-1.0f, 0.0f}, false, 1, "WalkingBackwards", 1.0f},
        {1, {0.99f, 0.0f}, false, 1, "Idle", 0.0f},
        {-1, {-0.99f, 0.0f}, false, 1, "Idle", 0.0f},
        {1, {5.0f, -4.0f}, true, 1, "JumpUp", 0.0f},
        {1, {5.0f, 4.0f}, true, 1, "FallDown", 0.0f},
        {1, {0.0f, 4.0f}, true, 0, "JumpUp", 0.0f},
        {1, {0.0f, -4.0f}, true, 0, "FallDown", 0.0f},
    };
    uint32_t id = 200;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "flip " << c.flip << " velocity (" << c.velocity.x << ", " << c.velocity.y << ")"
                     << (c.inAir ? " in the air" : "") << " side " << c.tileKind);
        level.tileKind = [&](float, float) { return c.tileKind; };
        ClientLevelMan* man = apply(levelMan(++id, 0, 0, c.flip, c.velocity, c.inAir));
        ASSERT_NE(man, nullptr);
        EXPECT_EQ(man->getLastAnimation().name, c.animation);
        EXPECT_FLOAT_EQ(man->getLastAnimation().value, c.value);
        EXPECT_EQ(man->isAlwaysMirrored(), c.flip < 0) << "the model is never turned";
        if (c.velocity.x != 0.0f) {
            EXPECT_EQ(man->getFacing(), c.velocity.x > 0.0f ? 1 : -1);
        }
    }
}

// The sign opens for every step; from step 7 the transformation runs: gold to 8, platinum from 9 with
// the falling motes. Its burst and sound come when the eased blend reaches its middle, 0.75 s in, and
// it ends at 1.5 s with the target colour kept.
TEST_F(ClientWorld, ADanceStepOfGoldOrBetterTransformsTheLevelMan)
{
    const Vector2i gold(SCOREMAN_TRANSFORM_SWATCH_ID_X_GOLD, SCOREMAN_TRANSFORM_SWATCH_ID_Y_GOLD);
    const Vector2i platinum(SCOREMAN_TRANSFORM_SWATCH_ID_X_PLATINUM, SCOREMAN_TRANSFORM_SWATCH_ID_Y_PLATINUM);
    const struct
    {
        int32_t step;
        bool transforms;
        Vector2i swatch;
        bool motes;
    } cases[] = {
        {6, false, {0, 0}, false},
        {7, true, gold, false},
        {8, true, gold, false},
        {9, true, platinum, true},
    };
    uint32_t id = 300;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step);
        ClientLevelMan* man = apply(levelMan(++id, 0, 0, 1));
        ASSERT_NE(man, nullptr);
        man->setScore(5, 12, c.step);
        man->showScoreboard();
        EXPECT_TRUE(man->isScoreboardActive());
        man->onScoreboardShown(man->getDiamondScoreboard());
        EXPECT_EQ(man->isTransforming(), c.transforms);
        if (!c.transforms) {
            for (int i = 0; i < 120; ++i) {
                man->update(kFrame);
            }
            EXPECT_FALSE(man->hasTransformBurst()) << "the sign opens and nothing else happens";
            continue;
        }
        EXPECT_EQ(man->getTransformSwatch(), c.swatch);
        const size_t before = emitterCount();
        man->update(0.25f);
        man->update(0.25f);
        EXPECT_FALSE(man->hasTransformBurst());
        EXPECT_EQ(emitterCount(), before);
        man->update(0.25f);
        EXPECT_TRUE(man->hasTransformBurst()) << "0.75 s into the transformation";
        EXPECT_FLOAT_EQ(man->getTransformDelta(), 0.5f);
        const size_t burst = emitterCount() - before;
        EXPECT_GE(burst, 1u);
        man->update(0.25f);
        EXPECT_EQ(emitterCount() - before, burst) << "one burst";
        man->update(0.5f);
        EXPECT_FALSE(man->isTransforming());
        EXPECT_FLOAT_EQ(man->getTransformDelta(), 1.0f);
        if (c.motes) {
            EXPECT_GT(burst, 1u) << "the platinum motes join the burst";
        }
        Client::getInstance().getParticleManager()->clear();
    }
}

// Another board's opening, or one before any score, changes nothing; a sign without a score is not
// shown.
TEST_F(ClientWorld, OnlyTheLevelMansOwnSignStartsTheTransformation)
{
    ClientLevelMan* man = apply(levelMan(400, 0, 0, 1));
    ASSERT_NE(man, nullptr);
    man->showScoreboard();
    EXPECT_FALSE(man->isScoreboardActive()) << "no board before a score";
    man->setScore(12, 12, 9);
    DiamondScoreBoard other(man);
    man->onScoreboardShown(&other);
    man->onScoreboardShown(nullptr);
    EXPECT_FALSE(man->isTransforming());
    DiamondScoreBoard* first = man->getDiamondScoreboard();
    man->setScore(3, 12, 2);
    EXPECT_NE(man->getDiamondScoreboard(), nullptr);
    EXPECT_FALSE(man->isScoreboardActive()) << "a new board waits for its show";
    (void)first;
}

// In the hub a level man's players' board shows every unlocked progress's count; the colour it stands
// in counts only this machine's players, so a level that only the remote player has played stays
// plain.
TEST_F(ClientWorld, TheHubBoardShowsEveryPlayersCountAndColoursByTheLocalOnes)
{
    RecordedProgress progress;
    TotemDances dances;
    const struct
    {
        const char* name;
        std::vector<PlayerLevelRecord> records;
        int32_t step;
        int32_t encountered;
        int32_t countOfPlayer0;
        int32_t countOfPlayer1;
    } cases[] = {
        {"remote only", {record(1, true, 9, 10, true)}, 0, 10, 0, 9},
        {"local full", {record(0, true, 10, 10, false)}, dances.getStepForProgress(10, 10), 10, 10, 0},
        {"both",
         {record(0, true, 4, 8, false), record(1, true, 10, 10, true)},
         dances.getStepForProgress(4, 10),
         10,
         4,
         10},
        {"locked", {record(0, false, 10, 10, false)}, 0, 0, 0, 0},
        {"none", {}, 0, 0, 0, 0},
    };
    uint32_t id = 500;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        progress.records = c.records;
        LevelManPacket packet = levelMan(++id, 0, 0, 1);
        packet.limboCode = "11";
        ClientLevelMan* man = apply(packet);
        ASSERT_NE(man, nullptr);
        ASSERT_NE(man->getLimboScoreboard(), nullptr);
        EXPECT_EQ(man->getDanceStep(), c.step);
        EXPECT_EQ(man->getLimboScoreboard()->getBoard(0).getEncounteredCount(), c.encountered);
        EXPECT_EQ(man->getLimboScoreboard()->getBoard(1).getEncounteredCount(), c.encountered);
        EXPECT_EQ(man->getLimboScoreboard()->getBoard(0).getCollectedCount(), c.countOfPlayer0);
        EXPECT_EQ(man->getLimboScoreboard()->getBoard(1).getCollectedCount(), c.countOfPlayer1);
        EXPECT_FLOAT_EQ(man->getTransformDelta(), 1.0f) << "the final colour at once";
        EXPECT_FALSE(man->isTransforming());
        EXPECT_FALSE(man->hasTransformBurst());
    }
}

// A level man without a level code has no players' board and no bubble.
TEST_F(ClientWorld, ALevelManWithoutALevelCodeHasNoBoardOrBubble)
{
    ClientLevelMan* man = apply(levelMan(600, 0, 0, 1));
    ASSERT_NE(man, nullptr);
    EXPECT_EQ(man->getLimboScoreboard(), nullptr);
    EXPECT_EQ(man->getBubble(), nullptr);
    EXPECT_FLOAT_EQ(man->getTransformDelta(), 0.0f);
}

// The server twin reaches its mirror through the client services: a totem's score builds the sign,
// and the players coming near open it; ids without a level man are passed over.
TEST_F(ClientWorld, TheServerTwinScoresAndOpensTheSignThroughTheServices)
{
    ClientLevelMan* man = apply(levelMan(700, 0, 0, 1));
    ASSERT_NE(man, nullptr);
    ClientServices& services = getClientServices();
    services.showLevelManScoreboard(700, 11, 12, 8);
    EXPECT_EQ(man->getCollected(), 11);
    EXPECT_EQ(man->getTotal(), 12);
    EXPECT_EQ(man->getDanceStep(), 8);
    EXPECT_FALSE(man->isScoreboardActive());
    services.startLevelManScoreTransform(700);
    EXPECT_TRUE(man->isScoreboardActive());
    // A totem's id names no level man: nothing happens to it.
    TotemPacket totem;
    totem.runtimeId = 701;
    totem.apply(kFrame);
    services.showLevelManScoreboard(701, 1, 2, 3);
    services.startLevelManScoreTransform(701);
    services.showLevelManScoreboard(702, 1, 2, 3);
    EXPECT_EQ(man->getCollected(), 11);
}
