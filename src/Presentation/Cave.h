#pragma once

#include <cstdint>
#include <memory>

namespace Ruviv {
class PShaderInstance;
} // namespace Ruviv

struct SceneGeometryNode;

// The darkness over a cave stretch of a level: one quad drawn with the shader "cave" in the layer
// DRAW_ORDER_CAVE_OVERLAY of the client world's top scene, kept over the camera's view, lit around
// the two player characters, and faded in and out over CAVE_FADE_DURATION. The level owns one, shows
// it when a cave begins, hides it when it ends and updates it every frame. Main thread only.
class Cave
{
public:
    // The states: fading in, fading out, shown, hidden (detached).
    static constexpr int32_t kFadingIn = 0;
    static constexpr int32_t kFadingOut = 1;
    static constexpr int32_t kShown = 2;
    static constexpr int32_t kHidden = 3;
    // A missing character's light is moved here, out of view.
    static constexpr float kAbsentPosition = 1000.0f;

    // Builds the quad in the top scene, detached: the cave starts hidden.
    Cave();
    // Destroys the quad with its render node and mesh.
    virtual ~Cave();
    Cave(const Cave&) = delete;
    Cave& operator=(const Cave&) = delete;

    // When not active: starts fading in, the quad in the overlay layer of the top scene.
    void show();
    // When active: starts fading out from the current darkness.
    void hide();
    // Keeps the quad over the view, the lights on the characters and the fade moving; dt in seconds.
    // Nothing while not active.
    void update(float dt);

    bool isActive() const { return active; }
    int32_t getState() const { return state; }
    float getFade() const { return fade; }
    SceneGeometryNode* getNode() const { return node.get(); }
    Ruviv::PShaderInstance* getInstance() const { return instance; }

private:
    // Moves the fade by direction (+1 or -1) times dt / CAVE_FADE_DURATION, ending a fade at 1 or 0.
    void fadeBy(float direction, float dt);
    void setFloat(const char* name, float value);
    void setPosition(const char* name, float x, float y);

    bool active = false;
    std::unique_ptr<SceneGeometryNode> node;
    Ruviv::PShaderInstance* instance = nullptr;
    float fade = 0.0f;
    int32_t state = kHidden;
};
