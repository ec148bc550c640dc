#pragma once

class Scoreboard;

// The owner of a scoreboard, told when the sign has fully opened and when its fade-out has ended.
// Called from Scoreboard::update on the main thread.
class ScoreboardCallback
{
public:
    ScoreboardCallback() = default;
    virtual ~ScoreboardCallback() = default;
    ScoreboardCallback(const ScoreboardCallback&) = delete;
    ScoreboardCallback& operator=(const ScoreboardCallback&) = delete;

    virtual void onScoreboardShown(Scoreboard* board) = 0;
    virtual void onScoreboardHidden(Scoreboard* board) = 0;
};
