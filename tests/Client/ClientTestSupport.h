#pragma once

#include "Foundation/Vector2.h"
#include "Networking/ObjectStatePackets.h"
#include "Presentation/LevelServices.h"

#include "Levels/Level.h"
#include "Levels/LevelChunk.h"

#include "support/QuietLevelGame.h"

#include "../Server/ServerTestObjects.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ClientTuk;

namespace ClientTest {

// The level as the client world asks it: the side under a point from a rule the test sets, counted,
// and respawn points from a rule the test sets.
class FakeLevel final : public LevelServices
{
public:
    void startUpOrphanedChunkLoadThreads() override {}
    void pollOrphanedChunkLoadThreads() override {}
    Level* getLevel() override { return level; }
    int32_t getTileKindAt(const Level&, float x, float y) override
    {
        ++tileKindQueries;
        return tileKind ? tileKind(x, y) : 1;
    }
    // The side of a cell is the side at its centre.
    int32_t lookupTileKind(const Level&, int32_t x, int32_t y) override
    {
        return tileKind ? tileKind(float(x) + 0.5f, float(y) + 0.5f) : 1;
    }
    Vector2 getRespawnPosition(const Vector2& position, int32_t side) override
    {
        return respawnAt ? respawnAt(position, side) : position;
    }
    std::string getChunkProperty(const Level&, int32_t column) override
    {
        return chunkProperty ? chunkProperty(column) : std::string();
    }
    bool isAreaPassable(const Level&, const Vector2& a, const Vector2& b, int32_t) override
    {
        return passable ? passable(a, b) : true;
    }

    // The in-game state's level.
    Level* level = nullptr;
    std::function<int32_t(float, float)> tileKind;
    // Whether the cells of the area between two corners (world units, y down) let a box through;
    // every area does when unset.
    std::function<bool(const Vector2&, const Vector2&)> passable;
    // The chunk map name of a cell column; empty when unset.
    std::function<std::string(int32_t)> chunkProperty;
    // The respawn point near a position for a side; the position itself when unset.
    std::function<Vector2(const Vector2&, int32_t)> respawnAt;
    int32_t tileKindQueries = 0;
};

// The in-game state as its level sees it outside play, keeping the curve points it is given in order.
class CurveGame final : public QuietLevelGame
{
public:
    void addCurvePoint(const Vector2& position) override { curvePoints.push_back(position); }

    std::vector<Vector2> curvePoints;
};

// A level of the game without chunks, for the fake seam to hand out as the in-game state's level;
// a test adds the colour shifts and music zones it needs.
class PlayedLevel
{
public:
    void addColorShift(float x, const std::string& theme, float range);
    // A music zone at x with that cue, blending in over range before it.
    void addMusicZone(float x, const std::string& cue, float range);
    // The cue of the music zone that plays at x; "none" where no zone is.
    std::string cueAt(float x);

    CurveGame game;
    Level level{game};
};

// Adds new render databases named after the prefix to databases, one for each layer of the game's
// scene, so the eyes' and the particles' layers exist.
void createLayers(const std::string& prefix, std::vector<uint32_t>& databases);

// A state message of a character on the ground or in the air.
TukPacket tukPacket(uint32_t runtimeId, int32_t characterIndex, Vector2 position, Vector2 velocity = {},
                    bool inAir = false);

// A started client world over render databases of its own, with the fake level and network behind
// their seams; everything is taken down again at the end of the test.
class ClientWorld : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Applies a state message of the character through the message path; returns the character of
    // that id afterwards (null when there is none).
    ClientTuk* applyTuk(uint32_t runtimeId, int32_t characterIndex, Vector2 position, Vector2 velocity = {},
                        bool inAir = false, float dt = 1.0f / 60.0f);

    // The level the fake seam hands out.
    PlayedLevel played;
    FakeLevel level;
    // Local play until a test sets another role.
    TestNetworkRole network{0, false};
    std::vector<uint32_t> databases;
};

} // namespace ClientTest
