#pragma once

#include "Client/PlayerScoreboards.h"

// The two players' trink boards beside a secret character: each shows whether its player found the
// trink. A stacked board stands one step further from the split than the base one: below it in the
// mirrored world, above it on side 1. Main thread only.
class TrinkScoreBoard : public PlayerScoreboards
{
public:
    TrinkScoreBoard(float x, float y, int32_t side);

    // Player 0 or 1; other players are ignored. Shown from the board's next show on.
    void setTrinkCollected(int32_t player, bool found);
};
