#pragma once

#include "Presentation/SceneStack.h"

#include "math/Vectormath.h"

#include <cstdint>
#include <memory>

class Scene;
class Sprite;
class State;

// What the full-screen popups (the dialog, the screen fader, the level transition) build alike: their
// own engine database, a scene over it with the popups' camera, and one quad over the whole window.
// Main thread only.

// The display's width over its height; 1 without a game context or with a height of 0.
float popupAspectRatio();
// The database of that name in the game root's folder, created (and marked loaded, nothing reads into
// it) or, when one of that name exists already, shared; listed with the state so that it is drawn while
// the state is shown. 0 (logged) when it cannot be made; the state lists nothing then.
uint32_t openPopupDatabase(const char* name, State& state);
// A scene over the database whose camera sees -aspect..aspect across and -1..1 up, from (0, 0, 30).
std::unique_ptr<Scene> makePopupScene(uint32_t database, float aspect);
// The texture "white" centred at (0, 0) in the top scene, sized to cover -aspect..aspect by -1..1 and
// tinted.
std::unique_ptr<Sprite> makeScreenQuad(float aspect, const Vectormath::Aos::Vector4& tint);

// Makes a popup's scene the top scene of the scene stack for the lifetime of the value.
class SceneOnTop
{
public:
    explicit SceneOnTop(Scene* scene) { SceneStack::getInstance().pushScene(scene); }
    ~SceneOnTop() { SceneStack::getInstance().popScene(); }
    SceneOnTop(const SceneOnTop&) = delete;
    SceneOnTop& operator=(const SceneOnTop&) = delete;
};
