#pragma once

#include "Foundation/Vector2.h"

#include <cstdint>
#include <string>

// The settings of one decoration as its chunk map gives them: where it stands and how big it is (cells),
// which model of its decoration set it shows, its depth and parallax speed, its two palette swatches,
// its side, mirroring, cloud drift and mask. A plain value, copied wherever it goes.
struct DecorationSettings
{
    Vector2 position;
    // The model's number in the decoration set, from 1; 0 for a decoration holder.
    int32_t tileIndex = 0;
    int32_t swatch1Row = 0;
    int32_t swatch2Row = 0;
    int32_t swatch1Column = 3;
    int32_t swatch2Column = 3;
    Vector2 scale = Vector2(1.0f, 1.0f);
    // 1 and below is the front.
    float depth = 0.0f;
    float parallaxSpeed = 1.0f;
    // The upper side's decoration (drawn upright), else the mirrored lower side's.
    bool up = true;
    Vector2 size = Vector2(1.0f, 1.0f);
    // The decoration set's name; empty for a decoration holder.
    std::string imageName;
    bool mirror = false;
    float cloudSpeed = 0.0f;
    float cloudLeftBound = 0.0f;
    float cloudRightBound = 0.0f;
    bool masked = false;
    // The number of the mask that shows a masked decoration.
    int32_t maskValue = 0;
    // Not 0: the decoration is itself the mask of that number.
    int32_t masker = 0;
    // A palette texture's name; empty keeps the palette controller's own.
    std::string palette;
};
