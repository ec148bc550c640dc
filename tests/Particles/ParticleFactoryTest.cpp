/*
 * Checks which emitters the factory builds for a packet or a direct call, and that the manager
 * receives them. createFromPacket goes by the packet's kind and class to a creator, which settles
 * the fragment count, texture and palette cell; expectBuilt compares these, in order, with a
 * table. Emitters pile up in the fixture's manager, so it is cleared between cases. Refused scales
 * are also looked for in the log file.
 */
#include "ParticleTestSupport.h"

#include "Particles/ParticleEmitter.h"
#include "Particles/ParticleEnemyDeathEmpty.h"
#include "Particles/ParticleFactory.h"
#include "Particles/ParticleManager.h"
#include "Particles/ParticlePacketDispatch.h"

#include "Networking/ParticlePackets.h"

#include "Foundation/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

using ParticleTest::FakeLevel;

namespace {

// What one emitter was built with.
struct Built
{
    int32_t count;
    // From builtBy this is the emitter's own name, not a copy, so compare it before the manager is
    // cleared.
    const char* texture;
    int32_t column;
    int32_t row;
};

std::vector<Built> builtBy(const ParticleManager& manager)
{
    std::vector<Built> out;
    for (const ParticleEmitter* e : manager.getEmitters()) {
        out.push_back({int32_t(e->getParticleCount()), e->getTextureName().c_str(), e->getPaletteColumn(),
                       e->getPaletteRow()});
    }
    return out;
}

void expectBuilt(const ParticleManager& manager, const std::vector<Built>& expected)
{
    const std::vector<Built> got = builtBy(manager);
    // A failed assertion leaves only this helper, not the calling test, but it keeps the loop from
    // reading past the shorter list.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].count, expected[i].count);
        EXPECT_STREQ(got[i].texture, expected[i].texture);
        EXPECT_EQ(got[i].column, expected[i].column);
        EXPECT_EQ(got[i].row, expected[i].row);
    }
}

// Reads the log from its start on each call, so matching lines that were already there count too.
// A log that can't be opened gives 0.
int logLinesWith(const std::string& text)
{
    std::ifstream log(Log::getInstance().getPath());
    int count = 0;
    for (std::string line; std::getline(log, line);) {
        count += line.find(text) != std::string::npos;
    }
    return count;
}

DeathParticlePacket deathPacket(int32_t deathKind, float scale = 1.0f)
{
    DeathParticlePacket p;
    p.kind = 0;
    p.deathKind = deathKind;
    p.position = Vector2(10.0f, 20.0f);
    // The factory takes the mass as the scale on the fragment count.
    p.mass = scale;
    p.paletteCoordinate = Vector2i(3, 4);
    p.velocity = Vector2(0.0f, 0.0f);
    p.size = 6.0f;
    return p;
}

class Factory : public testing::Test
{
protected:
    // Declared first so that it is there before the manager and factory and goes after them.
    FakeLevel level;
    ParticleManager manager;
    ParticleFactory factory{&manager};
};

constexpr const char* kTriangle = "particletriangle";
constexpr const char* kRound = "particle";

} // namespace

// The packets have scale 1 and cell (3, 4). Kinds 4 to 6 repeat the counts of 0 to 2 and add a
// round emitter with as many fragments, while 9 and 13 ignore the packet's cell and choose by the
// side of the level.
TEST_F(Factory, EveryDeathKindBuildsItsCreatorsEmittersAtTheParticleDepth)
{
    const struct
    {
        int32_t deathKind;
        std::vector<Built> built;
    } cases[] = {
        {0, {{160, kTriangle, 3, 4}}},
        {1, {{200, kTriangle, 3, 4}}},
        {2, {{240, kTriangle, 3, 4}}},
        {3, {{240, kTriangle, 3, 4}}},
        {4, {{160, kTriangle, 3, 4}, {160, kRound, 3, 4}}},
        {5, {{200, kTriangle, 3, 4}, {200, kRound, 3, 4}}},
        {6, {{240, kTriangle, 3, 4}, {240, kRound, 3, 4}}},
        {7, {{160, kRound, 3, 4}}},
        {8, {{80, kRound, 3, 4}}},
        // On the down side: the up swatch of the shader column.
        {9, {{150, kRound, 2, 5}}},
        {10, {{42, kTriangle, 3, 4}}},
        {11, {{8, kTriangle, 3, 4}}},
        {12, {{30, kTriangle, 3, 4}}},
        {13, {{80, kTriangle, 23, 4}, {80, kTriangle, 23, 5}, {80, kTriangle, 23, 6}}},
        {14, {{200, kTriangle, 3, 4}}},
        {15, {}},
        {-1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "death kind " << c.deathKind);
        manager.clear();
        factory.createFromPacket(deathPacket(c.deathKind));
        expectBuilt(manager, c.built);
        for (const ParticleEmitter* e : manager.getEmitters()) {
            const auto t = e->getTranslation();
            EXPECT_EQ(t.getX(), 10.0f);
            EXPECT_EQ(t.getY(), -20.0f);
            EXPECT_EQ(t.getZ(), 8.0f);
        }
        if (c.built.size() == 2) {
            // The burst first, the empty effect over it.
            EXPECT_EQ(dynamic_cast<ParticleEnemyDeathEmpty*>(manager.getEmitters()[0]->getBehaviour()),
                      nullptr);
            EXPECT_NE(dynamic_cast<ParticleEnemyDeathEmpty*>(manager.getEmitters()[1]->getBehaviour()),
                      nullptr);
        }
    }
}

// An effect needs a known kind, a sub-kind with a row where the kind has them, and a packet of the
// class that goes with the kind; failing one of these builds nothing.
TEST_F(Factory, KindsOrClassesWithoutAnEffectMakeNothing)
{
    ShplutterParticlePacket shplutter;
    shplutter.kind = 1;
    WarpTileParticlePacket tile;
    tile.kind = 4;

    // Sub-kinds without a row, kinds without an effect, and a packet whose class is not its kind's.
    shplutter.subKind = 3;
    tile.subKind = -1;
    SmokeParticlePacket smoke;
    smoke.kind = 5;
    RegionParticlePacket region;
    region.kind = 7;
    SmokeParticlePacket smokeAsDeath;
    smokeAsDeath.kind = 0;
    SoulParticlePacket soulAsShplutter;
    soulAsShplutter.kind = 1;
    DeathParticlePacket deathAsSoul = deathPacket(0);
    // Complete as a death, but kind 6 asks for another class, so it must not fall back to a death.
    deathAsSoul.kind = 6;
    for (ParticlePacket* p : std::initializer_list<ParticlePacket*>{&shplutter, &tile, &smoke, &region,
                                                                    &smokeAsDeath, &soulAsShplutter}) {
        factory.createFromPacket(*p);
    }
    EXPECT_TRUE(manager.getEmitters().empty());
    factory.createFromPacket(deathAsSoul);
    EXPECT_TRUE(manager.getEmitters().empty());
}

TEST_F(Factory, CountsScaleTruncateRiseToOneAndCapWhileBadScalesBuildNothing)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float scale;
        // −1: nothing built.
        int32_t count;
    } cases[] = {
        {1.0f, 160},     {0.5f, 80},  {0.001f, 1}, {0.0f, 1}, {0.99f, 158},        {1e9f / 160.0f, 4096},
        {3.4e38f, 4096}, {-0.5f, -1}, {-inf, -1},  {inf, -1}, {std::nanf(""), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        manager.clear();
        factory.createFromPacket(deathPacket(0, c.scale));
        if (c.count < 0) {
            EXPECT_TRUE(manager.getEmitters().empty());
        } else {
            expectBuilt(manager, {{c.count, kTriangle, 3, 4}});
        }
    }
    // Four bad scales went in, yet one line is expected, as the creator reports this only once.
    EXPECT_EQ(logLinesWith("ParticleFactory::createEnemyDeath: a scale of"), 1);

    // Every scaled death refuses such a scale; the empty effect on its own, and its burst too.
    const struct
    {
        int32_t deathKind;
        const char* creator;
    } scaled[] = {{5, "createEnemyDeathEmpty"}, {7, "createPlayerDeath"},    {8, "createFinDeath"},
                  {10, "createDiamondDeath"},   {11, "createDiamondBounce"}, {12, "createCoreDeath"}};
    for (const auto& c : scaled) {
        SCOPED_TRACE(c.creator);
        manager.clear();
        factory.createFromPacket(deathPacket(c.deathKind, -1.0f));
        factory.createFromPacket(deathPacket(c.deathKind, std::nanf("")));
        EXPECT_TRUE(manager.getEmitters().empty());
        EXPECT_EQ(logLinesWith(std::string("ParticleFactory::") + c.creator + ": a scale of"), 1);
    }
}

TEST_F(Factory, SideOfTheSplitPicksTheBubbleAndTripleDeathCells)
{
    for (const int32_t side : {0, 1, 3}) {
        SCOPED_TRACE(side);
        // Answers the wanted side at exactly (10, 20) and a different one elsewhere, so for sides
        // 0 and 1 a lookup at a wrong spot, say with y negated, would pick the wrong rows.
        level.tileKind = [side](float x, float y) { return x == 10.0f && y == 20.0f ? side : 1 - side; };
        manager.clear();
        factory.createTripleObjectDeath(10.0f, 20.0f);
        // Side 0 uses rows 1 to 3, the other sides rows 4 to 6. The bubble takes the middle row of
        // the same three, 2 or 5.
        const int32_t first = side == 0 ? 1 : 4;
        expectBuilt(
            manager,
            {{80, kTriangle, 23, first}, {80, kTriangle, 23, first + 1}, {80, kTriangle, 23, first + 2}});
        manager.clear();
        (void)factory.createBubbleDeath(10.0f, 20.0f, 0.25f, 3.0f);
        expectBuilt(manager, {{150, kRound, 2, side == 0 ? 2 : 5}});
    }
}

// The soul bursts share one cell and differ in count by their third argument. The player's 160
// fragments at half scale come to 80.
TEST_F(Factory, DirectDeathCreatorsTakeTheirRows)
{
    const struct
    {
        const char* name;
        ParticleEmitter* (*create)(ParticleFactory&);
        Built built;
    } cases[] = {
        {"soul burst, small",
         [](ParticleFactory& f) { return f.createObjectDeath(1, 2, 0, true); },
         {80, kRound, 12, 2}},
        {"soul burst, medium",
         [](ParticleFactory& f) { return f.createObjectDeath(1, 2, 1, false); },
         {100, kRound, 12, 2}},
        {"soul burst, large",
         [](ParticleFactory& f) { return f.createObjectDeath(1, 2, 2, false); },
         {150, kRound, 12, 2}},
        {"soul burst, boss",
         [](ParticleFactory& f) { return f.createObjectDeath(1, 2, 3, false); },
         {150, kRound, 12, 2}},
        {"level man's burst in player fragments",
         [](ParticleFactory& f) { return f.createEnemyDeath(1, 2, 1.0f, 7, 8, Vector2(), 1, false, false); },
         {200, kRound, 7, 8}},
        {"machine",
         [](ParticleFactory& f) { return f.createMachineDeath(1, 2, 5, 6); },
         {200, kTriangle, 5, 6}},
        {"player at half size",
         [](ParticleFactory& f) { return f.createPlayerDeath(1, 2, 0.5f, 10, 1, Vector2(1, 1)); },
         {80, kRound, 10, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager.clear();
        ParticleEmitter* made = c.create(factory);
        ASSERT_EQ(manager.getEmitters().size(), 1u);
        // The pointer handed back is the emitter the manager already holds, not a second one.
        EXPECT_EQ(made, manager.getEmitters()[0]);
        expectBuilt(manager, {c.built});
    }
}

namespace {

ParticleFactory* dispatchTarget = nullptr;

} // namespace

TEST_F(Factory, AppliedMessagesReachTheFactoryTheSourceAnswers)
{
    registerParticlePacketDispatch([] { return dispatchTarget; });
    DeathParticlePacket death = deathPacket(8);
    death.apply(0.0f);
    EXPECT_TRUE(manager.getEmitters().empty());
    dispatchTarget = &factory;
    // The source is asked on each apply, so the new target counts without registering again.
    death.apply(0.0f);
    expectBuilt(manager, {{80, kRound, 3, 4}});
    // The registration outlives the test but the factory doesn't, so both are reset to leave no
    // stale pointer.
    dispatchTarget = nullptr;
    registerParticlePacketDispatch(nullptr);
}
