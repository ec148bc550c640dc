#pragma once

#include "Foundation/Vector2.h"

class TransitionEye;

// One place of the level transition's grid and the eyes shown there.
struct EyeCell
{
    // Owned by the transition; null while the cell is free.
    TransitionEye* eye = nullptr;
    // The cell's centre in scene units.
    Vector2 position;
    // The eyes were closed; they are deleted at the next update.
    bool closed = false;
};
