#pragma once

#include "Client/Scoreboard.h"

// The scoreboard of a level-select character, fading with the camera's distance from that character:
// fully visible up to SCOREMAN_SCOREBOARD_FADE_MIN_DISTANCE units, gone from
// SCOREMAN_SCOREBOARD_FADE_MAX_DISTANCE on, while its states run on. Main thread only.
class DiamondScoreBoard : public Scoreboard
{
public:
    explicit DiamondScoreBoard(ScoreboardCallback* callback) : Scoreboard(callback) {}

    // The character's position, level coordinates.
    void setAnchor(const Vector2& newAnchor) { anchor = newAnchor; }
    // The distance alpha becomes the alpha scale, then the frame of the sign.
    void update(float dt) override;

private:
    Vector2 anchor;
};
