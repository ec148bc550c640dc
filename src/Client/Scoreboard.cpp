/*
 * Runs one animated sign from its appearance to its fade-out. show discards the previous content,
 * builds three frame pieces and the content under one root node, and works out where the sign
 * starts and ends its rise. update then takes it through the states: frame fades in, band is
 * squeezed flat, content fades in, sign stays, everything fades out. From the content fade on, the
 * sign either slides by a moveBy offset or bobs. The counts become text inside show, so setCounts
 * has to come before it.
 */
#include "Client/Scoreboard.h"

#include "Client/Client.h"
#include "Client/DiamondSection.h"
#include "Client/ScoreboardCallback.h"
#include "Client/Sprite.h"
#include "Client/detail/LayerRoot.h"

#include "Application/SFXSystem.h"
#include "Foundation/Constants.h"
#include "Foundation/Easing.h"
#include "Foundation/Interpolation.h"
#include "Foundation/Random.h"
#include "Foundation/StringUtils.h"
#include "Presentation/ContentManager.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneGeometry.h"
#include "Presentation/SceneGeometryNode.h"
#include "Presentation/Shader.h"
#include "Presentation/TextSprite.h"

#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "scene/PNode.h"

#include <algorithm>
#include <numbers>
#include <vector>

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

constexpr int kStartSound = 47;
// The frame's pieces sort before every other shader group of their layer.
constexpr uint32_t kFirstSortPriority = static_cast<uint32_t>(-1);

// How far a stage of that duration has come, 0 to 1. A stage of no duration is complete at once, so
// a zero time in the constants cannot hold a sign in one state for ever.
float progress(float timer, float duration)
{
    return duration > 0.0f ? inverseLerp(0.0f, duration, timer) : 1.0f;
}

SceneGeometry pieceGeometry(const std::vector<Vector3>& vertices, const std::vector<Vector2>& uvs)
{
    SceneGeometry geometry;
    geometry.fromVertices(vertices, uvs);
    return geometry;
}

} // namespace

// The sizes are scaled once here, and the times are defaults that setTimings can replace. The
// length of a bob leg is drawn at random for each sign, so signs shown together tend to drift out
// of step.
Scoreboard::Scoreboard(ScoreboardCallback* callback)
    : callback(callback), fadeInTime(SCOREMAN_SCOREBOARD_FADEIN_TIME),
      openingTime(SCOREMAN_SCOREBOARD_SCALING_TIME), contentFadeInTime(SCOREMAN_SCOREBOARD_FADEIN_TEXT_TIME),
      fadeOutTime(SCOREMAN_SCOREBOARD_FADEOUT_TIME),
      width(SCOREMAN_SCOREBOARD_WIDTH * SCOREMAN_SCOREBOARD_SCALE),
      bandHeight(SCOREMAN_SCOREBOARD_QUAD_HEIGHT * SCOREMAN_SCOREBOARD_SCALE),
      triangleHeight(SCOREMAN_SCOREBOARD_TRIANGLE_HEIGHT * SCOREMAN_SCOREBOARD_SCALE),
      bobDistance(SCOREMAN_SCOREBOARD_BOBBING_DISTANCE * SCOREMAN_SCOREBOARD_SCALE),
      bobDuration(
          randomFloat(SCOREMAN_SCOREBOARD_BOBBING_DURATION_MIN, SCOREMAN_SCOREBOARD_BOBBING_DURATION_MAX))
{
    rootNode = createLayerRoot("scoreboardroot", DRAW_ORDER_PARTICLES, rootDatabase);
}

Scoreboard::~Scoreboard()
{
    // The content hangs under the root node, so it is released before the root is destroyed.
    releaseContent();
    destroyLayerRoot(rootNode, rootDatabase);
}

void Scoreboard::setTimings(float fadeIn, float opening, float contentFadeIn, float fadeOut)
{
    fadeInTime = fadeIn;
    openingTime = opening;
    contentFadeInTime = contentFadeIn;
    fadeOutTime = fadeOut;
}

void Scoreboard::setCounts(int32_t collected, int32_t encountered)
{
    collectedCount = collected;
    encounteredCount = encountered;
}

// The offset is relative to wherever the sign stands when the slide begins, not to where it stands
// now. A call made before the content fades in waits until then, as motionStep is not run earlier.
void Scoreboard::moveBy(const Vector2& offset)
{
    moveTarget = offset;
    moving = true;
}

void Scoreboard::setPosition(const Vector2& newPosition)
{
    position = newPosition;
    if (rootNode != nullptr) {
        // Only the translation is replaced, so the half turn that show gives a sign on side 0
        // survives later moves. The y is negated because positions run downwards and node space
        // runs upwards.
        Matrix4 matrix = rootNode->getLocalMatrix();
        matrix.setTranslation(Vector3(position.x, -position.y, 0.0f));
        rootNode->setLocalMatrix(matrix);
    }
}

void Scoreboard::show(float x, float y, int32_t side)
{
    shown = true;
    // Turns the vertical offsets round: -1 on side 1, 1 on any other side.
    sideSign = side == 1 ? -1 : 1;
    releaseContent();
    stateTimer = 0.0f;
    moveTimer = 0.0f;
    // Both are cleared before the build, because buildContent reads startPosition.y and the sums
    // further down add to what is here.
    startPosition = Vector2();
    endPosition = Vector2();
    moveTarget = Vector2();
    moving = false;
    buildPieces();
    buildContent();
    bobBegun = false;
    // The mirrored world shows the sign upside down; turned about its corner, it is shifted back by
    // its width and a triangle's height.
    if (side == 0) {
        // The turn maps local x to -x, which the added width makes up for. With width 40 and x =
        // 100, the corner lands at 40 + 80 = 120, and the sign covers 120 down to 80, centred on
        // 100 as on the other side.
        if (rootNode != nullptr) {
            rootNode->setLocalMatrix(Matrix4::rotationZ(std::numbers::pi_v<float>));
        }
        startPosition = Vector2(width, triangleHeight);
        endPosition = Vector2(width, triangleHeight);
    }
    const float sign = static_cast<float>(sideSign);
    startPosition += Vector2(x - width / 2.0f, sign * SCOREMAN_STARTING_OFFSET_Y + y);
    endPosition += Vector2(x - width / 2.0f, sign * SCOREMAN_ENDING_OFFSET_Y + y + sign * ownerSize.y / 2.0f +
                                                 sign * triangleHeight);
    // Needed before the sound below, which plays at position.
    setPosition(startPosition);
    state = kFadingIn;
    if (SFXSystem* sounds = Client::getInstance().getSFXSystem()) {
        sounds->playSoundByIndex(position.x, position.y, kStartSound, 0);
    }
}

// Only changes the state: the fade and the callback follow from later updates. For a fully shown
// sign the fade starts at time 0, since the content stage reset the timer when it ended. A hidden
// sign ignores the call.
void Scoreboard::hide()
{
    if (shown) {
        state = kFadingOut;
    }
}

void Scoreboard::releaseContent()
{
    for (std::unique_ptr<DiamondSection>& section : sections) {
        section.reset();
    }
    icon.reset();
    divider.reset();
    collectedText.reset();
    encounteredText.reset();
}

void Scoreboard::buildPieces()
{
    ContentManager& content = ContentManager::getInstance();
    Shader* shader = content.getShader("diamond_sections", "scorediamond_vert", "scorediamond_frag", false);
    if (shader != nullptr && content.isFirstShaderReference(shader)) {
        shader->enableBlending();
        if (shader->getGroup() != nullptr) {
            shader->getGroup()->setDefaultRenderSortPriority(kFirstSortPriority);
        }
    }
    const float w = width;
    const float q = bandHeight;
    const float t = triangleHeight;
    const float h = 2.0f * t + q;
    // One texture space over the whole frame: v runs from 0 at the first tip to 1 at the second.
    const float low = t / h;
    // With t = 10 and q = 20, h is 40, low is 0.25 and high is 0.75, so the band takes the middle
    // half of the texture and each triangle a quarter.
    const float high = (h - t) / h;
    // A triangle repeats its first corner as a fourth, so each piece is given four vertices and
    // four texture coordinates.
    sections[0] = std::make_unique<DiamondSection>(
        pieceGeometry({Vector3(0.0f, -q / 2.0f, 0.0f), Vector3(w / 2.0f, -q / 2.0f - t, 0.0f),
                       Vector3(w, -q / 2.0f, 0.0f), Vector3(0.0f, -q / 2.0f, 0.0f)},
                      {Vector2(0.0f, low), Vector2(0.5f, 0.0f), Vector2(1.0f, low), Vector2(0.0f, low)}));
    sections[1] = std::make_unique<DiamondSection>(
        pieceGeometry({Vector3(0.0f, -q / 2.0f, 0.0f), Vector3(w, -q / 2.0f, 0.0f),
                       Vector3(w, q / 2.0f, 0.0f), Vector3(0.0f, q / 2.0f, 0.0f)},
                      {Vector2(0.0f, low), Vector2(1.0f, low), Vector2(1.0f, high), Vector2(0.0f, high)}));
    sections[2] = std::make_unique<DiamondSection>(
        pieceGeometry({Vector3(0.0f, q / 2.0f, 0.0f), Vector3(w / 2.0f, q / 2.0f + t, 0.0f),
                       Vector3(w, q / 2.0f, 0.0f), Vector3(0.0f, q / 2.0f, 0.0f)},
                      {Vector2(0.0f, high), Vector2(0.5f, 1.0f), Vector2(1.0f, high), Vector2(0.0f, high)}));

    Scene* scene = Client::getInstance().getTopScene();
    // The pieces stay without a node and shader instance then, which the null checks in
    // setSignParameter allow for, and the states still run their course.
    if (shader == nullptr || scene == nullptr) {
        return;
    }
    const Vector3 colour = hexToColor(SCOREMAN_SCOREBOARD_COLOR);
    for (std::unique_ptr<DiamondSection>& section : sections) {
        Ruviv::PShaderInstance* instance = shader->createShaderInstance();
        if (instance == nullptr) {
            continue;
        }
        (void)instance->setParameterVector4ByName("color", Vector4(colour, 1.0f), 0);
        section->setShaderInstance(instance);
        section->setNode(
            scene->addGeometryAsNode(section->getGeometry(), instance, DRAW_ORDER_PARTICLES, true));
    }
    for (std::unique_ptr<DiamondSection>& section : sections) {
        if (Ruviv::PNode* node = section->getNode(); node != nullptr && rootNode != nullptr) {
            // The node was hung in the scene when it was made. Under rootNode it follows the
            // sign's matrix, so setPosition moves the frame and the content together.
            section->detach();
            (void)rootNode->addChild(node);
        }
    }
}

void Scoreboard::buildContent()
{
    const float s = SCOREMAN_SCOREBOARD_SCALE;
    // Alpha starts at 0, so the content stays invisible until the content stage raises it.
    const Vector4 colour(contentColour, 0.0f);
    const float cx = width / 2.0f;
    // The start position is zero while the content is built.
    const float cy = startPosition.y - triangleHeight;

    const char* iconTexture = SCOREMAN_SCOREBOARD_DIAMOND_ICON_TEXTURE.c_str();
    float iconSize = SCOREMAN_SCOREBOARD_ICON_SIZE * s;
    float iconOffset = SCOREMAN_SCOREBOARD_ICON_POS_Y * s;
    if (trinkMode) {
        iconTexture = trinkCollected ? SCOREMAN_SCOREBOARD_TRINK_COLLECTED_ICON_TEXTURE.c_str()
                                     : SCOREMAN_SCOREBOARD_TRINK_NOT_COLLECTED_ICON_TEXTURE.c_str();
        iconSize = SCOREMAN_SCOREBOARD_TRINK_ICON_SIZE * s;
        iconOffset = SCOREMAN_SCOREBOARD_TRINK_ICON_POS_Y * s;
    }
    icon = std::make_unique<Sprite>(iconTexture, 1, 1, DRAW_ORDER_PARTICLES, true);
    icon->setTint(colour);
    icon->setSize(Vector2(iconSize));
    icon->setPosition(Vector2(cx, cy + iconOffset));
    icon->attachTo(rootNode);
    // A sign in this mode is just the icon. The divider and both texts stay null, which
    // detachContent has to expect.
    if (trinkMode) {
        return;
    }

    divider = std::make_unique<Sprite>(SCOREMAN_SCOREBOARD_DIVIDER_TEXTURE, 1, 1, DRAW_ORDER_PARTICLES, true);
    divider->setTint(colour);
    divider->setSize(Vector2(SCOREMAN_SCOREBOARD_DIVIDER_SIZE_X * s, SCOREMAN_SCOREBOARD_DIVIDER_SIZE_Y * s));
    divider->setPosition(Vector2(cx, cy + SCOREMAN_SCOREBOARD_DIVIDER_POS_Y * s));
    divider->attachTo(rootNode);

    const auto makeText = [&](const std::wstring& text, float scale, float offset) {
        auto sprite =
            std::make_unique<TextSprite>(MENU_DEFAULTS_FONT, text, 0.0f, 1, 1, DRAW_ORDER_PARTICLES);
        sprite->setColor(colour);
        sprite->setScale(scale * s);
        sprite->setPosition(cx, cy + offset * s);
        if (rootNode != nullptr) {
            sprite->detach();
            sprite->attachTo(rootNode);
        }
        return sprite;
    };
    collectedText = makeText(intToWideString(collectedCount), SCOREMAN_SCOREBOARD_COLLECTED_TEXT_SCALE,
                             SCOREMAN_SCOREBOARD_COLLECTED_TEXT_POS_Y);
    // An encountered count of 0 is drawn as a question mark; a collected count of 0 is still drawn
    // as a number.
    encounteredText =
        makeText(encounteredCount == 0 ? std::wstring(L"?") : intToWideString(encounteredCount),
                 SCOREMAN_SCOREBOARD_ENCOUNTERED_TEXT_SCALE, SCOREMAN_SCOREBOARD_ENCOUNTERED_TEXT_POS_Y);
}

// Takes the parts out of the scene but keeps the objects, which live until the next show or the
// destructor releases them.
void Scoreboard::detachContent()
{
    for (std::unique_ptr<DiamondSection>& section : sections) {
        if (section != nullptr) {
            section->detach();
        }
    }
    for (Sprite* sprite : {icon.get(), divider.get()}) {
        if (sprite != nullptr) {
            sprite->detach();
        }
    }
    for (TextSprite* text : {collectedText.get(), encounteredText.get()}) {
        if (text != nullptr) {
            text->detach();
        }
    }
}

void Scoreboard::setSignParameter(const char* name, float value)
{
    for (std::unique_ptr<DiamondSection>& section : sections) {
        if (section != nullptr && section->getShaderInstance() != nullptr) {
            (void)section->getShaderInstance()->setParameterFloatByName(name, value, 0);
        }
    }
}

void Scoreboard::setContentAlpha(float alpha)
{
    const Vector4 colour(contentColour, alpha);
    if (icon != nullptr) {
        icon->setTint(colour);
    }
    if (trinkMode) {
        return;
    }
    if (divider != nullptr) {
        divider->setTint(colour);
    }
    for (TextSprite* text : {collectedText.get(), encounteredText.get()}) {
        if (text != nullptr) {
            text->setColor(colour);
        }
    }
}

// One rise spans the fade-in and the opening, so time counts from the start of the first. With 1 s
// and 3 s the fade ends at a quarter of the time but 0.4375 of the way, because the ease-out
// covers more ground early on.
void Scoreboard::rise(float time)
{
    const float t = easeOutQuad(0.0f, 1.0f, progress(time, fadeInTime + openingTime));
    setPosition(Vector2(startPosition.x, startPosition.y + (endPosition.y - startPosition.y) * t));
    if (t >= 1.0f) {
        // Start and end now share the same y, so the rise has no distance left.
        startPosition = position;
    }
}

void Scoreboard::update(float dt)
{
    if (!shown) {
        return;
    }
    switch (state) {
    case kFadingIn: {
        stateTimer += dt;
        const float t = easeOutQuad(0.0f, 1.0f, progress(stateTimer, fadeInTime));
        setSignParameter("alpha", t * alphaScale);
        // Has to run before the timer is reset below, or the last frame of the fade would throw
        // the sign back to its start.
        rise(stateTimer);
        if (t >= 1.0f) {
            state = kOpening;
            stateTimer = 0.0f;
        }
        break;
    }
    case kOpening: {
        stateTimer += dt;
        const float t = easeOutQuad(0.0f, 1.0f, progress(stateTimer, openingTime));
        if (!stageBegun) {
            halfBandHeight = bandHeight / 2.0f;
            stageBegun = true;
        }
        // The three pieces are built and released together, so testing the first is enough.
        if (sections[0] != nullptr) {
            sections[0]->setPosition(Vector2(0.0f, -halfBandHeight * t));
            // The band's height factor runs from 1 to 0 while the outer pieces shift by up to half
            // the band's height, in opposite directions.
            sections[1]->setScale(Vector2(1.0f, 1.0f - t));
            sections[2]->setPosition(Vector2(0.0f, halfBandHeight * t));
        }
        setSignParameter("alpha2", t);
        rise(stateTimer + fadeInTime);
        // rise has just set the position afresh, so this shift does not add up from frame to
        // frame. With a band of 20 on side 1, the sign ends 10 further down the screen than
        // endPosition.
        setPosition(Vector2(position.x, position.y - bandHeight / 2.0f * t * static_cast<float>(sideSign)));
        if (t >= 1.0f) {
            // moveStep shares this flag; if it stayed set, the first slide would skip recording
            // where it starts.
            stageBegun = false;
            state = kContentFadingIn;
            stateTimer = 0.0f;
        }
        break;
    }
    case kContentFadingIn: {
        stateTimer += dt;
        const float t = easeOutQuad(0.0f, 1.0f, progress(stateTimer, contentFadeInTime));
        setContentAlpha(t * alphaScale);
        if (t >= 1.0f) {
            state = kOpen;
            stateTimer = 0.0f;
        }
        motionStep(dt);
        break;
    }
    case kOpen:
        // Set before the callback, so that an owner who calls hide from it is not overruled. This
        // state lasts a single update, which is why the callback is told once per show.
        state = kShown;
        if (callback != nullptr) {
            callback->onScoreboardShown(this);
        }
        motionStep(dt);
        break;
    case kShown:
        motionStep(dt);
        break;
    case kFadingOut: {
        stateTimer += dt;
        // The ends are swapped to make the value fall: with a fade of 2 s, 0.5 s in gives 0.75.
        // The clamp catches the frame that overshoots the end.
        const float a = std::clamp(inverseLerp(fadeOutTime, 0.0f, stateTimer), 0.0f, 1.0f);
        setSignParameter("alpha", a * alphaScale);
        setContentAlpha(a * alphaScale);
        if (a <= 0.0f) {
            state = kHidden;
            stateTimer = 0.0f;
            // State, timer and flag are settled before the callback too, since a show called from
            // it sets them anew.
            shown = false;
            // Out of the scene before the owner hears of it, so an owner that shows the sign again
            // at once keeps its new content.
            detachContent();
            if (callback != nullptr) {
                callback->onScoreboardHidden(this);
            }
            // A gone sign has nothing to move, and one the owner showed again starts afresh.
            return;
        }
        motionStep(dt);
        break;
    }
    default:
        break;
    }
    // Past its own fade, each part is held at alphaScale, so a changed scale also reaches a sign
    // that is already up. The comparisons depend on the numeric order of the states. A sign that
    // is fading out is left alone, as its alpha was set above.
    if (state != kFadingOut) {
        if (state > kFadingIn) {
            setSignParameter("alpha", alphaScale);
        }
        if (state > kContentFadingIn) {
            setContentAlpha(alphaScale);
        }
    }
}

void Scoreboard::motionStep(float dt)
{
    if (moving) {
        moveStep(dt);
    } else {
        bobStep(dt);
    }
}

void Scoreboard::moveStep(float dt)
{
    if (!stageBegun) {
        startPosition = position;
        // Turns the offset into a position: at y = 50, an offset of -8 gives a target of 42. The
        // flag lets this happen only on the first frame; a repeat would push the target further
        // away.
        moveTarget += position;
        stageBegun = true;
    }
    moveTimer += dt;
    const float t =
        easeInOutQuad(0.0f, 1.0f, progress(moveTimer, LEVELMAN_LIMBO_SCOREBOARD_MOVEMENT_DURATION));
    setPosition(startPosition + (moveTarget - startPosition) * t);
    if (t >= 1.0f) {
        moving = false;
        moveTimer = 0.0f;
        stageBegun = false;
        // Makes the bobbing start from the new resting place; with the old origin kept, the next
        // frame would pull the sign back to where it was before the slide.
        bobBegun = false;
    }
}

void Scoreboard::bobStep(float dt)
{
    if (!bobBegun) {
        bobTimer = 0.0f;
        bobOrigin = position;
        // The first leg uses the scaled distance and goes up the screen, or down it on side 1.
        bobTarget = Vector2(position.x, position.y - static_cast<float>(sideSign) * bobDistance);
        bobBegun = true;
    }
    bobTimer += dt;
    const float t = easeInOutQuad(0.0f, 1.0f, progress(bobTimer, bobDuration));
    setPosition(bobOrigin + (bobTarget - bobOrigin) * t);
    if (t >= 1.0f) {
        // Every leg after the first is the unscaled distance long, so the sign swings between two
        // heights that are not symmetric around where it came to rest.
        const float leg = bobOrigin.y <= bobTarget.y ? -SCOREMAN_SCOREBOARD_BOBBING_DISTANCE
                                                     : SCOREMAN_SCOREBOARD_BOBBING_DISTANCE;
        // The direction was taken from the old origin, so it has to be worked out before this
        // line. With a distance of 10, a scale of 0.8 and rest at 100 on a side other than 1, the
        // sign goes to 92, then to 102, then back to 92, and on between those two.
        bobOrigin = bobTarget;
        bobTarget.y += leg;
        bobTimer = 0.0f;
    }
}
