/*
 * Builds the preset eye shapes from the game's constants. The constants of one size family share a
 * naming pattern, so one macro gathers them into a SizeFamily by pasting in the family name, and a
 * second adds the angle limits and the swatch. shapeOf then copies everything into an EyeShape.
 * The level man, the scaled big bouncer and the transition eye instead start from a finished
 * preset and overwrite some of its fields.
 */
#include "Client/EyeShape.h"

#include "Foundation/Random.h"

namespace {

// The size constants of one family, read at the time of the call.
struct SizeFamily
{
    // The macro below fills these fields by position. They are all floats, so a changed order here
    // without the same change there would still compile and mix up the sizes.
    float width, height, stanceOffsetX, stanceOffsetY, stanceWidth, focused;
    float leftWidth, leftHeight, rightWidth, rightHeight;
    float leftOffsetX, leftOffsetY, rightOffsetX, rightOffsetY;
};

// Passing PIM, for example, yields EYES_PIM_WIDTH, EYES_PIM_HEIGHT and so on, so a new family
// needs all fourteen constants under this pattern.
#define PIMLOX_EYE_SIZES(F)                                                                                  \
    SizeFamily                                                                                               \
    {                                                                                                        \
        EYES_##F##_WIDTH, EYES_##F##_HEIGHT, EYES_##F##_STANCE_OFFSET_X, EYES_##F##_STANCE_OFFSET_Y,         \
            EYES_##F##_STANCE_WIDTH, EYES_##F##_STANCE_OFFSET_FOCUSED, EYES_##F##_ANOMALY_LEFT_WIDTH,        \
            EYES_##F##_ANOMALY_LEFT_HEIGHT, EYES_##F##_ANOMALY_RIGHT_WIDTH, EYES_##F##_ANOMALY_RIGHT_HEIGHT, \
            EYES_##F##_ANOMALY_LEFT_OFFSET_X, EYES_##F##_ANOMALY_LEFT_OFFSET_Y,                              \
            EYES_##F##_ANOMALY_RIGHT_OFFSET_X, EYES_##F##_ANOMALY_RIGHT_OFFSET_Y                             \
    }

// A preset of a size family, the angles of an angle family and a swatch.
#define PIMLOX_EYE_PRESET(SIZES, ANGLES, SWATCH)                                                             \
    shapeOf(PIMLOX_EYE_SIZES(SIZES), EYES_##ANGLES##_MAX_UP_ANGLE, EYES_##ANGLES##_MAX_DOWN_ANGLE, SWATCH)

// The centre offsets are not part of a size family and keep the default of 0 from EyeShape.
EyeShape shapeOf(const SizeFamily& sizes, float maxUp, float maxDown, Vector2i swatch)
{
    EyeShape shape;
    shape.eyeSwatch = swatch;
    shape.secondSwatch = swatch;
    shape.width = sizes.width;
    shape.height = sizes.height;
    shape.stanceOffsetX = sizes.stanceOffsetX;
    shape.stanceOffsetY = sizes.stanceOffsetY;
    shape.stanceWidth = sizes.stanceWidth;
    shape.stanceOffsetFocusedX = sizes.focused;
    shape.anomalyLeftWidth = sizes.leftWidth;
    shape.anomalyLeftHeight = sizes.leftHeight;
    shape.anomalyRightWidth = sizes.rightWidth;
    shape.anomalyRightHeight = sizes.rightHeight;
    shape.anomalyLeftOffsetX = sizes.leftOffsetX;
    shape.anomalyLeftOffsetY = sizes.leftOffsetY;
    shape.anomalyRightOffsetX = sizes.rightOffsetX;
    shape.anomalyRightOffsetY = sizes.rightOffsetY;
    shape.maxUpAngle = maxUp;
    shape.maxDownAngle = maxDown;
    return shape;
}

Vector2i enemySwatch()
{
    return {PALETTES_COORDINATE_ENEMY_EYES_X, PALETTES_COORDINATE_ENEMY_EYES_Y};
}

// These characters share one palette row and differ only in the column.
Vector2i tukSwatch(int32_t column)
{
    return {column, PALETTES_COORDINATE_TUK_EYES_Y};
}

} // namespace

EyeShape EyeShape::makePim()
{
    return PIMLOX_EYE_PRESET(PIM, TUK, tukSwatch(PALETTES_COORDINATE_PIM_X));
}

EyeShape EyeShape::makeLox()
{
    return PIMLOX_EYE_PRESET(LOX, TUK, tukSwatch(PALETTES_COORDINATE_LOX_X));
}

EyeShape EyeShape::makeWuz()
{
    return PIMLOX_EYE_PRESET(WUZ, TUK, tukSwatch(PALETTES_COORDINATE_WUZ_X));
}

// Has its own sizes but takes the colour column of makePim.
EyeShape EyeShape::makeTuk()
{
    return PIMLOX_EYE_PRESET(TUK, TUK, tukSwatch(PALETTES_COORDINATE_PIM_X));
}

EyeShape EyeShape::makeLevelMan()
{
    // Sizes and angles stay those of makeTuk; only the colour differs, so both swatches are
    // replaced together.
    EyeShape shape = makeTuk();
    shape.eyeSwatch = {PALETTES_COORDINATE_LEVELMAN_EYES_X, PALETTES_COORDINATE_LEVELMAN_EYES_Y};
    shape.secondSwatch = shape.eyeSwatch;
    return shape;
}

EyeShape EyeShape::makeInhabitant()
{
    return PIMLOX_EYE_PRESET(FIN, FIN,
                             Vector2i(PALETTES_COORDINATE_FIN_EYES_X, PALETTES_COORDINATE_FIN_EYES_Y));
}

EyeShape EyeShape::makeBouncer()
{
    return PIMLOX_EYE_PRESET(BOUNCER, BOUNCER, enemySwatch());
}

EyeShape EyeShape::makeBigBouncer()
{
    return PIMLOX_EYE_PRESET(BIG_BOUNCER, BIG_BOUNCER, enemySwatch());
}

EyeShape EyeShape::makeBigBouncerScaled(float scale)
{
    // The anomaly sizes are left alone: -1 there means "use width or height", and scaling it by
    // 0.5 would give -0.5, which would be taken as a real size. The angles, the focused shift and
    // the anomaly offsets also stay as the preset gives them.
    EyeShape shape = makeBigBouncer();
    shape.width *= scale;
    shape.height *= scale;
    shape.stanceOffsetX *= scale;
    shape.stanceOffsetY *= scale;
    shape.stanceWidth *= scale;
    return shape;
}

EyeShape EyeShape::makeCrawler()
{
    return PIMLOX_EYE_PRESET(CRAWLER, CRAWLER, enemySwatch());
}

EyeShape EyeShape::makeBigCrawler()
{
    return PIMLOX_EYE_PRESET(BIG_CRAWLER, BIG_CRAWLER, enemySwatch());
}

EyeShape EyeShape::makeHugeCrawler()
{
    return PIMLOX_EYE_PRESET(HUGE_CRAWLER, HUGE_CRAWLER, enemySwatch());
}

#undef PIMLOX_EYE_PRESET
#undef PIMLOX_EYE_SIZES

EyeShape EyeShape::makeTransitionEye()
{
    // The transition screen's eyes are sized for its own zoom, not the play camera's.
    const float k = TRANSITION_EYE_SCALE / CAMERA_INITIAL_ZOOM;
    // One factor serves both width and height, so a random eye keeps its proportions. The size is
    // drawn before the stance; swapping the two draws would give different eyes for the same
    // generator state.
    const float sizeFactor = randomFloat(TRANSITION_EYE_SIZE_MIN, TRANSITION_EYE_SIZE_MAX);
    const float stanceFactor = randomFloat(TRANSITION_EYE_STANCE_WIDTH_MIN, TRANSITION_EYE_STANCE_WIDTH_MAX);
    EyeShape shape = makeTuk();
    shape.eyeSwatch = {5, 1};
    shape.secondSwatch = shape.eyeSwatch;
    // The camera zoom in k cancels out under a view with that zoom: width * (TRANSITION_EYE_SCALE
    // / CAMERA_INITIAL_ZOOM) * CAMERA_INITIAL_ZOOM leaves width * TRANSITION_EYE_SCALE, before the
    // random factor.
    shape.width = EYES_PIM_WIDTH * k * sizeFactor;
    shape.height = EYES_PIM_HEIGHT * k * sizeFactor;
    shape.stanceWidth = EYES_TUK_STANCE_WIDTH * k * stanceFactor;
    return shape;
}
