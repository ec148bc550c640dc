#pragma once

#include "Client/ScoreboardCallback.h"

#include "Foundation/Vector2.h"

#include <array>
#include <cstdint>
#include <memory>

// One scoreboard per player (index 0 the first, 1 the second) beside a character: a player's board
// shows while that player stands within LEVELMAN_LIMBO_DISPLAY_RANGE horizontally on the same world
// side. The board that appears while the other one is showing or shown is stacked one step beside
// it, and slides into the base place once the base board has gone. Players whose slot holds no
// profile or a guest get no board. The pair is the callback of its own boards. Main thread only.
class PlayerScoreboards : public ScoreboardCallback
{
public:
    // A board's place in the pair's cycle.
    enum BoardState : int32_t {
        kBoardHidden = 0,
        kBoardShowing = 1,
        kBoardShown = 2,
        kBoardHiding = 3,
    };

    ~PlayerScoreboards() override;

    // Called every frame by the owner: each board's frame, then the show and hide rules, player 0
    // first.
    void update(float dt);

    void onScoreboardShown(Scoreboard* board) override;
    void onScoreboardHidden(Scoreboard* board) override;

    Scoreboard& getBoard(int32_t player) const { return *boards[player != 0 ? 1 : 0]; }
    int32_t getBoardState(int32_t player) const { return boardStates[player != 0 ? 1 : 0]; }
    bool isAtBase(int32_t player) const { return atBase[player != 0 ? 1 : 0]; }
    // The distance between a base board and a stacked one.
    float getStackStep() const { return stackStep; }

protected:
    // Anchor (x, y) in level coordinates on world side `side`; a stacked board stands at
    // y + stackDirection × the stack step.
    PlayerScoreboards(float x, float y, int32_t side, float stackDirection);

private:
    bool isPlayerNear(int32_t player) const;
    // 0 or 1; -1 for a board that is not one of the pair's.
    int32_t indexOf(const Scoreboard* board) const;

    Vector2 position;
    std::array<std::unique_ptr<Scoreboard>, 2> boards;
    std::array<int32_t, 2> boardStates{};
    std::array<bool, 2> atBase{};
    float stackStep;
    int32_t side;
    float stackDirection;
};
