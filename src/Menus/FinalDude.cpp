/*
 * Builds and animates one dancing figure of the end sequence, a model with eyes that follow a look
 * position. Callers set a look target, and each update moves the look position towards it before
 * posing the model, then brings the eye state, the model and the eyes up to date in that order.
 * While looking around, the figure picks its own targets on a random timer. Dancing replaces the
 * look-up pose but leaves the look position moving.
 */
#include "Menus/FinalDude.h"

#include "Client/ClientTuk.h"
#include "Client/EyeShape.h"
#include "Client/EyeStates.h"
#include "Client/Eyes.h"
#include "Client/Model.h"

#include "Presentation/AnimationController.h"
#include "Presentation/LevelServices.h"

#include "Foundation/Constants.h"
#include "Foundation/Random.h"

#include "math/Vectormath.h"

#include <numbers>
#include <string>

namespace {

constexpr float kLookSmoothing = 0.2f;
// How far beside itself a figure looks when it looks away from the other one.
constexpr float kOutwardDistance = 10.0f;

} // namespace

FinalDude::FinalDude(int32_t index) : playerIndex(index)
{
    // Index 0 makes Pim; any other index makes Lox.
    const bool pim = playerIndex == 0;
    const Vector2i colour(pim ? PALETTES_COORDINATE_PIM_X : PALETTES_COORDINATE_LOX_X,
                          PALETTES_COORDINATE_TUK_Y);
    const Vector2i shade(PALETTES_COORDINATE_GENERAL_SHADE_X, PALETTES_COORDINATE_GENERAL_SHADE_Y);
    model.reset(Model::createAnimatedFromFile(nullptr, getLevelServices().getLevel(),
                                              pim ? "pim_animations_2" : "lox_animations_2", 0, colour, shade,
                                              pim ? "pim" : "lox", -1));
    // A model without a node (no scene to load into) has nothing to shade.
    if (model->getRootNode() != nullptr) {
        model->createPaletteController(1, colour, shade);
    }
    size = Vector2(TUKPHYSICS_WIDTH, pim ? TUKPHYSICS_PIM_HEIGHT : TUKPHYSICS_LOX_HEIGHT);
    facing = pim ? -1 : 1;
    height = size.y;
    model->setPosition(Vectormath::Aos::Vector3(0.0f, 0.0f, Z_DEPTHS_TUK));
    model->setUniformScale(GAME_MODEL_SCALE);
    model->setBoxSize(size);
    model->setRotationY(std::numbers::pi_v<float> / 2.0f);
    // Pim is the mirror image of the model, as a player character facing left is drawn.
    Vectormath::Aos::Matrix4 base = Vectormath::Aos::Matrix4::identity();
    if (facing < 0) {
        // Negating the x axis of the base matrix does the mirroring, separately from the rotation
        // set above.
        base.setElem(0, 0, -1.0f);
    }
    model->setBaseMatrix(base);
    model->setUpright(1);
    eyes = std::make_unique<Eyes>(this, model->getRootNode(), "Eye", "OmhoogKijkBot", "Hip", "Spine01",
                                  pim ? EyeShape::makePim() : EyeShape::makeLox(), 1, -1, false, 4);
    eyes->clearLookTarget();
    eyeState = std::make_unique<PlayerEyeState>(this);
}

// The eye state and the eyes read the figure, so they go before the model.
FinalDude::~FinalDude()
{
    eyeState.reset();
    eyes.reset();
    model.reset();
}

int32_t FinalDude::getWorldSide() const
{
    return model->isUpright();
}

Vector2 FinalDude::getPosition() const
{
    return model->getPositionXY();
}

void FinalDude::moveTo(const Vector2& position)
{
    model->setPosition(position.x, position.y);
}

void FinalDude::setLookPosition(const Vector2& point)
{
    lookPosition = point;
    lookTarget = point;
}

void FinalDude::lookOutward(bool snap)
{
    // Measured from where the figure stands now, so it must be moved into place first: at x = 3
    // Pim looks at -7 and Lox at 13.
    const Vector2 point =
        getPosition() + Vector2(playerIndex == 0 ? -kOutwardDistance : kOutwardDistance, 0.0f);
    if (snap) {
        setLookPosition(point);
    } else {
        setLookTarget(point);
    }
}

void FinalDude::update(float dt)
{
    // The rest of the distance shrinks by a factor of 0.8 each frame: from 10 units away it is 8
    // after one update and 6.4 after two.
    lookPosition = lookPosition + (lookTarget - lookPosition) * kLookSmoothing;
    if (AnimationController* controller = model->getAnimationController()) {
        // Nothing in this class ends the dance once it has started. Its speed is the music's beats
        // a second: a tempo of 120 a minute would give 2.
        if (dancing) {
            // The controller keeps a running animation, so asking every frame starts it once.
            controller->startAnimation("Dance" + std::to_string(DIRECTOR_TUK_DANCE),
                                       MUSIC_TOTEM_MUSIC_BPM / 60.0f, true);
        } else {
            controller->playByName(
                "LookUp", ClientTuk::lookUpPose(getPosition(), lookPosition, facing, model->isUpright()));
        }
    }
    eyeState->setFlag0(false);
    eyeState->setFlag1(false);
    eyeState->setFlag2(false);
    eyeState->setFlag3(false);
    eyeState->update(dt);
    model->update(dt);
    eyes->update(dt);
    // Runs last, so a target picked here is first followed in the next frame.
    if (lookingAround) {
        lookAround(dt);
    }
}

void FinalDude::lookAround(float dt)
{
    lookTime += dt;
    // Both values start at 0, so the first update with a positive dt picks a target at once.
    // Stopping keeps the elapsed time, and a later start waits out only what is left.
    if (lookDuration < lookTime) {
        const Vector2 p = getPosition();
        // Facing is -1 or 1 and puts the point ahead of the figure. With y pointing down, the
        // range from p.y minus the offset to p.y runs from above the figure to its own height.
        setLookTarget(Vector2(p.x + float(facing) * DIRECTOR_LOOK_AT_X_OFFSET,
                              randomFloat(p.y - DIRECTOR_LOOK_AT_Y_OFFSET, p.y)));
        lookDuration = randomFloat(DIRECTOR_LOOK_AT_DURATION_MIN, DIRECTOR_LOOK_AT_DURATION_MAX);
        lookTime = 0.0f;
    }
}
