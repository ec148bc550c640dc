#pragma once

#include "Foundation/Constants.h"
#include "Foundation/Vector2.h"

// The shape of a character's pair of eyes: colour, size of each eye, where the pair stands and how far
// it may look up and down. Sizes are world units; "left" is the eye at negative x before mirroring.
// Angles are in half turns (0.25 = 45 degrees). A size of -1 in an anomaly field means the eye uses
// width or height.
struct EyeShape
{
    Vector2i eyeSwatch{PALETTES_COORDINATE_GENERAL_EYES_X, PALETTES_COORDINATE_GENERAL_EYES_Y_LIGHT};
    // Carried with the record; the eyes do not use it.
    Vector2i secondSwatch{PALETTES_COORDINATE_GENERAL_EYES_X, PALETTES_COORDINATE_GENERAL_EYES_Y_LIGHT};
    float width = 0.6f;
    // The straight part of one eye, between its two round caps.
    float height = 0.7f;
    // Also the half distance of a crawler's turn-around slide.
    float stanceOffsetX = 0.0f;
    float stanceOffsetY = 0.0f;
    // Between the centres of the two eyes.
    float stanceWidth = 1.3f;
    // Extra shift towards the facing side while the eyes have a look target.
    float stanceOffsetFocusedX = 0.0f;
    float anomalyLeftWidth = -1.0f;
    float anomalyLeftHeight = -1.0f;
    float anomalyRightWidth = -1.0f;
    float anomalyRightHeight = -1.0f;
    float anomalyLeftOffsetX = 0.0f;
    float anomalyLeftOffsetY = 0.0f;
    float anomalyRightOffsetX = 0.0f;
    float anomalyRightOffsetY = 0.0f;
    float maxUpAngle = 0.2f;
    float maxDownAngle = 0.2f;
    // The pivot the pair turns around, relative to the eye point.
    float centerOffsetX = 0.0f;
    float centerOffsetY = 0.0f;

    // The presets, read from the constants at the time of the call.
    static EyeShape makePim();
    static EyeShape makeLox();
    static EyeShape makeWuz();
    static EyeShape makeTuk();
    static EyeShape makeLevelMan();
    static EyeShape makeInhabitant();
    static EyeShape makeBouncer();
    static EyeShape makeBigBouncer();
    // The big bouncer's shape with its sizes and stance multiplied by scale.
    static EyeShape makeBigBouncerScaled(float scale);
    static EyeShape makeCrawler();
    static EyeShape makeBigCrawler();
    static EyeShape makeHugeCrawler();
    // The level-transition eyes: the first character's eye size and the common stance width, each
    // times a random factor (two draws of the game's generator).
    static EyeShape makeTransitionEye();
};
