/*
 * Takes two scoreboards through hidden, showing, shown and hiding. update starts the showing and
 * the hiding from where the players stand; the other two changes come from the boards, which call
 * onScoreboardShown and onScoreboardHidden out of their own update. atBase remembers which place a
 * board took, so that a stacked one moves to the base place once when its partner has gone.
 */
#include "Client/PlayerScoreboards.h"

#include "Client/Client.h"
#include "Client/ClientObject.h"
#include "Client/ClientObjectCollectionListener.h"
#include "Client/EyeOwner.h"
#include "Client/Scoreboard.h"

#include "Foundation/Constants.h"
#include "Foundation/PlayerProfile.h"
#include "Foundation/ProfileManager.h"
#include "Foundation/StringUtils.h"

#include <cmath>

// The stack step is the gap plus two triangle heights, all scaled: a gap of 10, a triangle of 3
// and a scale of 0.5 give 5 + 3 = 8.
PlayerScoreboards::PlayerScoreboards(float x, float y, int32_t side, float stackDirection)
    : position(x, y), stackStep(LEVELMAN_LIMBO_DISTANCE_BETWEEN_SCOREBOARDS * SCOREMAN_SCOREBOARD_SCALE +
                                2.0f * SCOREMAN_SCOREBOARD_TRIANGLE_HEIGHT * SCOREMAN_SCOREBOARD_SCALE),
      side(side), stackDirection(stackDirection)
{
    for (std::unique_ptr<Scoreboard>& board : boards) {
        board = std::make_unique<Scoreboard>(this);
        board->setTimings(LEVELMAN_LIMBO_SCOREBOARD_FADEIN_TIME, LEVELMAN_LIMBO_SCOREBOARD_SCALING_TIME,
                          LEVELMAN_LIMBO_SCOREBOARD_FADEIN_TEXT_TIME, LEVELMAN_LIMBO_SCOREBOARD_FADEOUT_TIME);
    }
    boards[0]->setContentColour(hexToColor(LEVELMAN_LIMBO_SCOREBOARD_PIM_COLOR));
    boards[1]->setContentColour(hexToColor(LEVELMAN_LIMBO_SCOREBOARD_LOX_COLOR));
}

PlayerScoreboards::~PlayerScoreboards() = default;

int32_t PlayerScoreboards::indexOf(const Scoreboard* board) const
{
    for (int32_t i = 0; i < 2; ++i) {
        if (boards[i].get() == board) {
            return i;
        }
    }
    return -1;
}

bool PlayerScoreboards::isPlayerNear(int32_t player) const
{
    const ClientObjectCollectionListener* listener = Client::getInstance().getCollectionListener();
    const ClientObject* character = listener != nullptr ? listener->getPlayer(player) : nullptr;
    // A dynamic_cast of null yields null, so the test on owner also covers a missing listener or
    // player before character is dereferenced.
    const auto* owner = dynamic_cast<const EyeOwner*>(character);
    return owner != nullptr &&
           std::fabs(character->getPosition().x - position.x) < LEVELMAN_LIMBO_DISPLAY_RANGE &&
           owner->getWorldSide() == side;
}

void PlayerScoreboards::update(float dt)
{
    ProfileManager& profiles = ProfileManager::getInstance();
    for (int32_t p = 0; p < 2; ++p) {
        const PlayerProfile* profile = profiles.getPlayerProfile(p);
        if (profile == nullptr || profile->type == PlayerProfileType::Guest) {
            continue;
        }
        Scoreboard& board = *boards[p];
        // A board whose player left while it was still showing hears that it is shown here, so the
        // hide rule below sees it shown in the same frame.
        board.update(dt);
        const bool near = isPlayerNear(p);
        const int32_t other = p == 0 ? 1 : 0;
        if (near && boardStates[p] == kBoardHidden) {
            // A partner that is already fading out does not count, so the new board takes the base
            // place. Otherwise, with a base y of 100, direction -1 and step 8, it appears at 92.
            const bool otherUp = boardStates[other] == kBoardShowing || boardStates[other] == kBoardShown;
            const float y = otherUp ? position.y + stackDirection * stackStep : position.y;
            board.show(position.x, y, side);
            boardStates[p] = kBoardShowing;
            atBase[p] = !otherUp;
        }
        // A board that is still appearing when its player leaves is not cut short; it is hidden
        // once it has reported itself shown.
        if (!near && boardStates[p] == kBoardShown) {
            board.hide();
            boardStates[p] = kBoardHiding;
        }
    }
}

void PlayerScoreboards::onScoreboardShown(Scoreboard* board)
{
    if (const int32_t i = indexOf(board); i >= 0) {
        boardStates[i] = kBoardShown;
    }
}

void PlayerScoreboards::onScoreboardHidden(Scoreboard* board)
{
    const int32_t i = indexOf(board);
    if (i < 0) {
        return;
    }
    boardStates[i] = kBoardHidden;
    const int32_t other = i == 0 ? 1 : 0;
    // The move undoes the offset added on showing: direction -1 and step 8 give +8. Setting atBase
    // first keeps the board from being moved a second time.
    if ((boardStates[other] == kBoardShowing || boardStates[other] == kBoardShown) && !atBase[other]) {
        atBase[other] = true;
        boards[other]->moveBy(Vector2(0.0f, -stackDirection * stackStep));
    }
}
