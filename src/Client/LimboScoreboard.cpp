/*
 * Passes diamond counts to the two player boards: collected counts go to one board, encountered
 * counts to both.
 */
#include "Client/LimboScoreboard.h"

#include "Client/Scoreboard.h"

void LimboScoreboard::setCollectedCount(int32_t player, int32_t count)
{
    if (player == 0 || player == 1) {
        getBoard(player).setCollectedCount(count);
    }
}

void LimboScoreboard::setEncounteredCount(int32_t count)
{
    getBoard(0).setEncounteredCount(count);
    getBoard(1).setEncounteredCount(count);
}
