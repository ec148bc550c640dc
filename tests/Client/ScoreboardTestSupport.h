#pragma once

#include "ClientTestSupport.h"

#include "../engine/framework/SceneGLTestSupport.h"

#include "Client/ScoreboardCallback.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Ruviv {
class PShaderInstance;
} // namespace Ruviv

namespace ScoreboardTest {

// The notifications a scoreboard sent, in order: true for shown, false for hidden.
class RecordingCallback final : public ScoreboardCallback
{
public:
    void onScoreboardShown(Scoreboard* board) override { calls.emplace_back(board, true); }
    void onScoreboardHidden(Scoreboard* board) override { calls.emplace_back(board, false); }

    std::vector<std::pair<Scoreboard*, bool>> calls;
};

// A float parameter of a shader instance; NaN when it has none.
float floatParameter(const Ruviv::PShaderInstance* instance, const char* name);

// A started client world over the game's layers (made once for the program) in a real OpenGL window, with the
// staged scoreboard textures, sprite font and TrueType face in the catalogue's root, the current timer
// manager and two player slots holding profiles. The level's side under a point is 0 below y = 0 (the
// mirrored world) and 1 above it.
class ScoreboardWorld : public SceneGLTest::SceneGLFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A character of that index standing at the position, through the message path.
    void placePlayer(int32_t characterIndex, Vector2 position);
    // Nodes, render instances and shader instances of a database.
    static size_t countObjects(uint32_t databaseId);
    uint32_t particleLayer() const;
    // One frame of the layer (by default the particle layer) framed by the camera around the centre,
    // zoom units wide, over a dusk backdrop; the world and the timers are not advanced.
    GLTest::RgbImage frame(Vector2 centre, float zoom, int32_t layer = -1);

    ClientTest::FakeLevel level;
    TestNetworkRole network{0, false};
    std::vector<uint32_t> databases;
    ClientTest::PlayedLevel played;
};

} // namespace ScoreboardTest
