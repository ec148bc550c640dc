/*
 * Runs a character that walks in from a corner of the menu, stands or looks up for random times
 * and leaves again, and that can also float or fall, with a flipped copy as its reflection. A
 * state machine drives it: setState runs the leave and entry steps, and update advances the
 * current state. After that step update places the mirror from the figure and refreshes the eyes
 * last, so both follow the new position. The idle state has no step of its own and lasts until a
 * caller starts something.
 */
#include "Menus/MenuDude.h"

#include "Client/Client.h"
#include "Client/EyeShape.h"
#include "Client/EyeStates.h"
#include "Client/Eyes.h"
#include "Client/Model.h"

#include "Presentation/AnimationController.h"
#include "Presentation/ContentManager.h"
#include "Presentation/Scene.h"
#include "Presentation/Shader.h"

#include "Foundation/Constants.h"
#include "Foundation/Easing.h"
#include "Foundation/GameContext.h"
#include "Foundation/Random.h"

#include "scene/PNode.h"
#include "scene/PRootNode.h"

namespace {

constexpr float kQuarterTurn = 1.5707964f;
// Serves both as ground speed in world units per second and as the speed given to the walking
// animation, so the two change together.
constexpr float kWalkSpeed = 20.0f;
constexpr float kEnterWalkSpeed = 40.0f;
constexpr float kLookSmoothing = 0.2f;
constexpr float kFallenOutY = 1.2f;
constexpr float kEdgeMargin = 0.3f;
constexpr float kCornerHeight = 0.6f;
constexpr const char* kIdleAnimation = "Idle";
constexpr const char* kWalking = "Walking";
constexpr const char* kLookUp = "LookUp";

// Menu units per world unit: the menu scene spans 2 units vertically where the game camera shows
// CAMERA_INITIAL_ZOOM.
float menuScale()
{
    return 2.0f / CAMERA_INITIAL_ZOOM;
}

float aspectRatio()
{
    const GameContext* context = getGameContext();
    return context != nullptr ? context->getAspectRatio() : 1.0f;
}

// The character's model database is named after its animation set ("pim_animations_2"), its animation
// description after the character ("pim"), as the player characters of the game world load them.
Model* createFigureModel(int32_t playerIndex)
{
    const bool pim = playerIndex == 0;
    return Model::createAnimatedFromFile(nullptr, nullptr, pim ? "pim_animations_2" : "lox_animations_2", 0,
                                         Vector2i(0, 0), Vector2i(0, 0), pim ? "pim" : "lox", -1);
}

AnimationController* controllerOf(const Model* model)
{
    return model != nullptr ? model->getAnimationController() : nullptr;
}

void playOn(const Model* model, const std::string& animation, float speed)
{
    if (AnimationController* controller = controllerOf(model)) {
        controller->startAnimation(animation, speed, true);
    }
}

} // namespace

MenuDude::MenuDude(int32_t index) : playerIndex(index)
{
    const float s = menuScale();
    figure.reset(createFigureModel(playerIndex));
    mirror.reset(createFigureModel(playerIndex));
    const Vector2i colour(playerIndex == 0 ? PALETTES_COORDINATE_PIM_X : PALETTES_COORDINATE_LOX_X,
                          PALETTES_COORDINATE_TUK_Y);
    const Vector2i shade(PALETTES_COORDINATE_GENERAL_SHADE_X, PALETTES_COORDINATE_GENERAL_SHADE_Y);
    // A model without a node (no scene to load into) gets no palette controller: there is nothing to
    // shade.
    if (figure->getRootNode() != nullptr) {
        figure->createPaletteController(1, colour, shade);
    }
    // size stays in world units, while height is in menu units because placeMirror adds it to a
    // position.
    size = Vector2(TUKPHYSICS_WIDTH, playerIndex == 0 ? TUKPHYSICS_PIM_HEIGHT : TUKPHYSICS_LOX_HEIGHT);
    height = size.y * s;
    for (Model* model : {figure.get(), mirror.get()}) {
        model->setDepth(0.0f);
        model->setUniformScale(GAME_MODEL_SCALE * s);
        model->setBoxSize(Vector2(size.x * s, size.y * s));
    }
    if (Ruviv::PNode* root = mirror->getRootNode()) {
        Shader* shader =
            ContentManager::getInstance().getShader("menududemirror", "mesh_vert", "menudude_frag", false);
        if (Ruviv::PShaderInstance* instance = shader != nullptr ? shader->createShaderInstance() : nullptr) {
            Scene::replaceShadersInNodeAndDelete(root, instance, true);
        }
    }
    // Parked beyond the left edge, heading right. A facing of 1 goes with a heading of plus a
    // quarter turn and -1 with minus; walk moves by facing alone, so the two must be changed
    // together.
    figure->setPosition(-aspectRatio() - kEdgeMargin, 0.5f);
    setHeadings(kQuarterTurn);
    playBoth(kWalking, kEnterWalkSpeed);
    facing = 1;
    setState(kIdle);
    corner = randomBelow(4);
    // In the figure's own layer (draw order 0 of the top scene), with the menu shader variant.
    eyes =
        std::make_unique<Eyes>(this, figure->getRootNode(), "Eye", "OmhoogKijkBot", "Hip", "Spine01",
                               playerIndex == 0 ? EyeShape::makePim() : EyeShape::makeLox(), 1, 0, false, 4);
    eyes->setScale(s);
    eyes->clearLookTarget();
    eyeState = std::make_unique<PlayerEyeState>(this);
}

// The eyes and their state read the figure, so they go first.
MenuDude::~MenuDude()
{
    eyeState.reset();
    eyes.reset();
}

Vector2 MenuDude::getPosition() const
{
    return figure->getPositionXY();
}

int32_t MenuDude::isUpright() const
{
    return figure->isUpright();
}

// Corners run clockwise: 0 upper left, 1 upper right, 2 lower right, 3 lower left. With a height
// of 0.2, corner 2 gives y = 0.6 - 0.1 = 0.5; the mirror then stands at 0.7, which puts the line
// between them at 0.6.
Vector2 MenuDude::getCornerPosition(int32_t c) const
{
    const float sx = (c == 0 || c == 3) ? -1.0f : 1.0f;
    const float sy = (c == 0 || c == 1) ? -1.0f : 1.0f;
    return Vector2((aspectRatio() + kEdgeMargin) * sx, (kCornerHeight - height / 2.0f) * sy);
}

// The lower edge is y = 1, so the figure counts as gone 0.2 units below it. The falling step never
// ends by itself, so a caller has to ask this.
bool MenuDude::hasFallenOut() const
{
    return figure->getPositionXY().y > kFallenOutY;
}

void MenuDude::moveTo(const Vector2& position)
{
    figure->setPosition(position.x, position.y);
}

// Only notes the corner; the figure is placed there when the random wait ends and kWalkingIn is
// entered.
void MenuDude::enterFromCorner(int32_t newCorner)
{
    corner = newCorner;
    setState(kWaiting);
}

// A figure still waiting has not come in, so it just goes idle. One already on its way out is left
// alone, since entering kWalkingOut again would turn it round.
void MenuDude::walkAway()
{
    if (state == kWaiting) {
        setState(kIdle);
    } else if (state != kIdle && state != kWalkingOut) {
        setState(kWalkingOut);
    }
}

void MenuDude::startFloating(const Vector2& p)
{
    // Once the flag is set a second call must not get through: it would save the already zeroed
    // rotation, and stopFloating could no longer restore the tilt.
    if (floating) {
        return;
    }
    if (p.x >= -1.0f && p.x <= 1.0f && p.y >= -1.0f && p.y <= 1.0f) {
        floating = true;
    }
    floatCentre = p;
    savedTilt = figure->getRotation().getZ();
    figure->setPosition(p.x, p.y);
    figure->setRotationZ(0.0f);
    updateEyes(0.0f);
    // Start and target are the same point, so the figure hangs still until updateFloating picks a
    // new target.
    floatTarget = p;
    floatStart = figure->getPositionXY();
    setState(kStartingToFloat);
}

// Puts the figure back at its corner with the tilt it had before floating. The mirror returns on
// the next update, when kLanding is left for kIdle.
void MenuDude::stopFloating()
{
    const Vector2 home = getCornerPosition(corner);
    figure->setPosition(home.x, home.y);
    figure->setRotationZ(savedTilt);
    floating = false;
    updateEyes(0.0f);
    setState(kLanding);
}

void MenuDude::update(float dt)
{
    // Each call closes a fifth of the remaining gap: from 0 towards 1 it goes 0.2, 0.36, 0.488.
    lookPosition = lookPosition + (lookTarget - lookPosition) * kLookSmoothing;
    if (eyeState != nullptr) {
        eyeState->setFlag0(false);
        eyeState->setFlag1(false);
        eyeState->setFlag2(false);
        eyeState->setFlag3(false);
        eyeState->update(dt);
    }
    updateState(dt);
    figure->update(dt);
    placeMirror();
    mirror->update(dt);
    updateEyes(dt);
}

void MenuDude::updateEyes(float dt)
{
    // The first placements happen while the eyes are being made, before the member holds them.
    if (eyes != nullptr) {
        eyes->update(dt);
    }
}

// With a height of 0.2, an upright figure at y 0.5 gets an upside-down mirror at 0.7, and an
// upside-down figure at -0.5 an upright mirror at -0.7. Must run after the figure has moved, or
// the mirror lags a frame behind.
void MenuDude::placeMirror()
{
    const Vector2 p = figure->getPositionXY();
    const float u = figure->isUpright() == 1 ? 1.0f : -1.0f;
    mirror->setPosition(p.x, p.y + u * height);
    mirror->setDepth(figure->getPosition().getZ() - 5.0f * menuScale());
    mirror->setUpright(figure->isUpright() == 1 ? 0 : 1);
}

// Leaving must see the old state and entering the new one, so the assignment stands between them.
// Setting the current state again reruns its entry, which draws a new timer where it has one.
void MenuDude::setState(int32_t next)
{
    leaveState();
    state = next;
    enterState();
}

void MenuDude::leaveState()
{
    if (state == kLanding) {
        showMirror(true);
    }
}

void MenuDude::enterState()
{
    switch (state) {
    case kWaiting:
        timer = randomFloat(1.0f, 5.0f);
        break;
    case kWalkingIn: {
        const Vector2 p = getCornerPosition(corner);
        // Lower corners have a positive y and take an upright figure; along the top it walks
        // upside down.
        figure->setUpright(p.y > 0.0f ? 1 : 0);
        const float dir = p.x < 0.0f ? -1.0f : 1.0f;
        figure->setPosition(p.x, p.y);
        setHeadings(dir * -kQuarterTurn);
        playBoth(kWalking, kEnterWalkSpeed);
        facing = -static_cast<int32_t>(dir);
        break;
    }
    case kWalkingOut:
        facing = -facing;
        setHeadings(static_cast<float>(facing) * kQuarterTurn);
        break;
    case kStanding:
        playBoth(kIdleAnimation, 1.0f);
        timer = randomFloat(1.0f, 12.0f);
        break;
    case kLookingUp:
        timer = randomFloat(1.0f, 12.0f);
        break;
    case kStartingToFloat:
        playOn(figure.get(), "Dance3", randomFloat(1.0f, 3.0f));
        showMirror(false);
        break;
    case kFalling:
        fallSpeed = 0.0f;
        break;
    default:
        break;
    }
}

// After a setState in here the new state's own step first runs on the next update, so
// kStartingToFloat and kLanding each last a single step.
void MenuDude::updateState(float dt)
{
    switch (state) {
    case kWaiting:
        playBoth(kIdleAnimation, 1.0f);
        timer -= dt;
        if (timer < 0.0f) {
            setState(kWalkingIn);
        }
        break;
    case kWalkingIn:
        walk(dt);
        // Multiplying by facing folds both directions into one test: from the left it stops once x
        // > -1, from the right once x < 1.
        if (static_cast<float>(facing) * figure->getPositionXY().x > -1.0f) {
            setState(randomBelow(2) != 0 ? kLookingUp : kStanding);
        }
        break;
    case kWalkingOut:
        walk(dt);
        if (static_cast<float>(facing) * figure->getPositionXY().x > aspectRatio() + kEdgeMargin) {
            setState(kIdle);
        }
        break;
    case kStanding:
        timer -= dt;
        if (timer < 0.0f) {
            // Only a draw of 0 sends it away; otherwise it alternates between standing and looking
            // up.
            setState(randomBelow(5) != 0 ? kLookingUp : kWalkingOut);
        }
        break;
    case kLookingUp:
        // The figure lifts its head towards the smoothed look position; the mirror shows the same
        // look-up pose.
        playBoth(kLookUp, 1.0f);
        timer -= dt;
        if (timer < 0.0f) {
            setState(randomBelow(5) != 0 ? kStanding : kWalkingOut);
        }
        break;
    case kStartingToFloat:
        setState(kFloating);
        break;
    case kFloating:
        updateFloating(dt);
        break;
    case kLanding:
        setState(kIdle);
        break;
    case kFalling: {
        fallSpeed += dt * TUKPHYSICS_GRAVITY * menuScale();
        const Vector2 p = figure->getPositionXY();
        figure->setPosition(p.x, p.y + dt * fallSpeed);
        break;
    }
    default:
        break;
    }
}

void MenuDude::walk(float dt)
{
    const Vector2 p = figure->getPositionXY();
    figure->setPosition(p.x + kWalkSpeed * menuScale() * dt * static_cast<float>(facing), p.y);
    playBoth(kWalking, kWalkSpeed);
}

void MenuDude::updateFloating(float dt)
{
    floatTime += dt;
    float t = floatTime / MENU_DEFAULTS_DUDE_FLOAT_TIMER;
    if (t >= 1.0f) {
        // Starting from the old target avoids a jump, and the new offset is added to the fixed
        // centre, so the drift does not add up over time.
        floatStart = floatTarget;
        const float rx =
            randomFloatRandomSign(MENU_DEFAULTS_DUDE_FLOAT_OFFSET_MIN, MENU_DEFAULTS_DUDE_FLOAT_OFFSET_MAX);
        const float ry =
            randomFloatRandomSign(MENU_DEFAULTS_DUDE_FLOAT_OFFSET_MIN, MENU_DEFAULTS_DUDE_FLOAT_OFFSET_MAX);
        floatTarget = floatCentre + Vector2(rx, ry);
        floatTime = 0.0f;
        t = 0.0f;
    }
    figure->setUpright(1);
    figure->setRotationZ(0.0f);
    figure->setPosition(easeInOutCubic(floatStart.x, floatTarget.x, t),
                        easeInOutCubic(floatStart.y, floatTarget.y, t));
}

void MenuDude::playBoth(const char* animation, float speed)
{
    playOn(figure.get(), animation, speed);
    playOn(mirror.get(), animation, speed);
}

void MenuDude::setHeadings(float radians)
{
    figure->setRotationY(radians);
    mirror->setRotationY(radians);
}

// Takes the mirror's node out of the scene or puts it under the root of the current top scene. A
// call that repeats the present setting does nothing.
void MenuDude::showMirror(bool on)
{
    Ruviv::PNode* root = mirror->getRootNode();
    if (on == mirrorShown) {
        return;
    }
    mirrorShown = on;
    if (root == nullptr) {
        return;
    }
    if (!on) {
        (void)root->detach();
        return;
    }
    const Scene* scene = Client::getInstance().getTopScene();
    if (Ruviv::PRootNode* parent = scene != nullptr ? scene->getRootNode() : nullptr) {
        (void)parent->addChild(root);
    }
}
