#include "Application/ApplicationInput.h"
#include "Application/ClientPlayers.h"
#include "Application/GameSession.h"
#include "Application/NetworkRole.h"

#include "Foundation/Log.h"
#include "Foundation/Vector2.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(Seams, EmptySeamsAnswerNoneAndLogOnceEach)
{
    for (int round = 0; round < 3; ++round) {
        EXPECT_FALSE(applicationInput().isKeyDown('a'));
        int x = 5;
        int y = 5;
        applicationInput().getTickMouseMotion(x, y);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        gameSession().startGame("w1_1.txt", 0, 0, false);
        EXPECT_FALSE(gameSession().isRumbleEnabled());
        EXPECT_EQ(networkRole().getMode(), 0);
        EXPECT_FALSE(networkRole().isGuest());
        Vector2 position(1.0f, 2.0f);
        EXPECT_FALSE(clientPlayers().getPlayerPosition(0, position));
        EXPECT_EQ(position, Vector2(1.0f, 2.0f));
    }

    std::ifstream file(Log::getInstance().getPath());
    std::stringstream log;
    log << file.rdbuf();
    for (const char* seam :
         {"application input", "game session", "network role", "client players"}) {
        SCOPED_TRACE(seam);
        EXPECT_EQ(countOf(log.str(), std::string(seam) + ": nothing is connected yet"), 1u);
    }
}

} // namespace
