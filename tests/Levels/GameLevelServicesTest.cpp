#include "LevelTestSupport.h"

#include "Levels/ChunkSlot.h"
#include "Levels/GameLevelServices.h"
#include "Levels/LevelChunk.h"

#include "Presentation/CameraQueries.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using namespace LevelsTest;

// Without an in-game state no level is made: the loads refuse and every question gets the empty
// answer, while the cell queries of a level handed in are that level's.
TEST(GameLevelServices, WithoutAnInGameStateNothingLoadsAndTheAnswersAreEmpty)
{
    GameLevelServices services;
    EXPECT_FALSE(services.loadLevel("w1_1.txt", true, false));
    EXPECT_FALSE(services.loadSavedLevel({"a"}, 0, 0, 0));
    EXPECT_EQ(services.getLevel(), nullptr);
    EXPECT_EQ(services.getCave(), nullptr);
    EXPECT_FALSE(services.isLoading());
    EXPECT_EQ(services.getNextStartPoint(Vector2(3.0f, 4.0f), 0), Vector2(3.0f, 4.0f));
    EXPECT_EQ(getCameraLevelServices(), nullptr);
    // The third character's music has no level to take over.
    services.startWuzMusic();
    services.stopWuzMusic();

    LevelClient client;
    RecordingGame game;
    Level level(game);
    // The empty seam answers an open level without chunk ends; a level without chunks answers 0.
    EXPECT_EQ(services.getChunkTopAt(level, 5.0f), 0);
    EXPECT_EQ(services.getChunkBottomAt(level, 5.0f), 0);
    EXPECT_EQ(services.castForKinds(level, {1}, Vector2(0.5f, 0.5f), Vector2(4.5f, 0.5f), 0), Level::kNoHit);
    EXPECT_EQ(services.getSplitRectAt(level, 1.0f, 1.0f), Rectanglei());
    EXPECT_EQ(services.getChunkNameAt(level, 5.0f), "");
    EXPECT_EQ(services.getChunkProperty(level, 5), "");
}

} // namespace
