#pragma once

#include "Client/PlayerScoreboards.h"

// The two players' diamond counts beside a level-select character, each board in its player's
// colour; a stacked board stands one step above the base one on either world side. Main thread only.
class LimboScoreboard : public PlayerScoreboards
{
public:
    LimboScoreboard(float x, float y, int32_t side) : PlayerScoreboards(x, y, side, -1.0f) {}

    // Player 0 or 1; other players are ignored. Shown from the board's next show on.
    void setCollectedCount(int32_t player, int32_t count);
    // Both boards.
    void setEncounteredCount(int32_t count);
};
