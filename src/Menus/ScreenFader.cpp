#include "Menus/ScreenFader.h"

#include "Menus/ScreenFaderCallback.h"
#include "Menus/detail/PopupLayer.h"

#include "Client/Sprite.h"

#include "Presentation/Scene.h"
#include "Presentation/SceneStack.h"

#include <algorithm>

namespace {

constexpr char kDatabaseName[] = "ScreenFade";

} // namespace

ScreenFader::ScreenFader() : ScreenFader(nullptr) {}

ScreenFader::ScreenFader(ScreenFaderCallback* callback) : callback(callback)
{
    // Every fader draws from the one database of this name; each has its own scene and quad on it.
    const uint32_t database = openPopupDatabase(kDatabaseName, *this);
    const float aspect = popupAspectRatio();
    scene = makePopupScene(database, aspect);
    SceneStack& scenes = SceneStack::getInstance();
    scenes.pushScene(scene.get());
    sprite = makeScreenQuad(aspect, Vectormath::Aos::Vector4(color, 0.0f));
    scenes.popScene();
    letsBelowUpdate = true;
    active = false;
}

ScreenFader::~ScreenFader() = default;

void ScreenFader::enter()
{
    active = true;
}

void ScreenFader::setOpacity(float opacity)
{
    SceneStack& scenes = SceneStack::getInstance();
    scenes.pushScene(scene.get());
    sprite->setTint(Vectormath::Aos::Vector4(color, opacity));
    scenes.popScene();
}

float ScreenFader::getOpacity() const
{
    return sprite->getTint().getW();
}

void ScreenFader::start(FadeState next, float opacity)
{
    setOpacity(opacity);
    coverNextUpdate = false;
    active = true;
    state = next;
    elapsed = 0.0f;
}

void ScreenFader::fadeToColor(float seconds)
{
    start(FADING_TO_COLOR, 0.0f);
    duration = seconds;
}

void ScreenFader::fadeFromColor(float seconds)
{
    start(FADING_FROM_COLOR, 1.0f);
    duration = seconds;
}

void ScreenFader::fadeFromColorCoveringFirstFrame(float seconds)
{
    fadeFromColor(seconds);
    coverNextUpdate = true;
}

void ScreenFader::hold()
{
    start(HOLDING, 1.0f);
}

void ScreenFader::setCovered()
{
    state = COVERED;
}

void ScreenFader::reset()
{
    active = false;
    state = NONE;
    duration = 0.0f;
    elapsed = 0.0f;
    coverNextUpdate = false;
}

bool ScreenFader::isIdle() const
{
    return state == NONE || state == COVERED || state == CLEAR;
}

void ScreenFader::update(float dt)
{
    if (isIdle()) {
        // Inactive on top of the popup stack, the fader leaves it at the end of this update.
        active = false;
        return;
    }
    active = true;
    if (state == HOLDING) {
        return;
    }
    elapsed += dt;
    // Covered for one more update, unless the fade would end in it: a fade that short keeps its end.
    if (coverNextUpdate) {
        coverNextUpdate = false;
        if (elapsed < duration) {
            return;
        }
    }
    const bool toColor = state == FADING_TO_COLOR;
    // A fade without length ends at once at its end value: the progress formula would read 0 and so
    // leave a fade to the colour forever short of covered.
    float opacity = toColor ? 1.0f : 0.0f;
    if (duration > 0.0f) {
        const float progress = toColor ? elapsed / duration : 1.0f - elapsed / duration;
        opacity = std::clamp(progress, 0.0f, 1.0f);
    }
    setOpacity(opacity);
    if (opacity == 0.0f) {
        state = CLEAR;
        if (callback != nullptr) {
            callback->onCleared();
        }
    } else if (opacity == 1.0f) {
        state = COVERED;
        if (callback != nullptr) {
            callback->onCovered();
        }
    }
}
