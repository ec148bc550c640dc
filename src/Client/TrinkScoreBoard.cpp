/*
 * Sets up a pair of player scoreboards as trink boards and passes each player's result to the
 * matching board; the side decides the direction handed to the base, -1 for side 1 and 1
 * otherwise.
 */
#include "Client/TrinkScoreBoard.h"

#include "Client/Scoreboard.h"

TrinkScoreBoard::TrinkScoreBoard(float x, float y, int32_t side)
    : PlayerScoreboards(x, y, side, side == 1 ? -1.0f : 1.0f)
{
    getBoard(0).setTrinkMode();
    getBoard(1).setTrinkMode();
}

void TrinkScoreBoard::setTrinkCollected(int32_t player, bool found)
{
    if (player == 0 || player == 1) {
        getBoard(player).setTrinkCollected(found);
    }
}
