#pragma once

#include "Application/State.h"

#include <cstdint>
#include <memory>
#include <vector>

class Scene;
struct SceneGeometryNode;

// The first state of the program (state 1): the start-up screens one after the other, each on a quad
// that fills the window's height, with short blank pauses between them, over a black background. A
// button press ends the screen shown, or skips the one a blank leads to (a button held since the start
// counts only once released). Content preloads one asset per update meanwhile; at the end the saved
// progress is reloaded and the menu state (2) follows once the sound data has loaded. Main thread only.
class SplashState : public State
{
public:
    // What update does once its timer has run out.
    enum Phase : int32_t {
        kPhaseNone = 0,
        kPhaseFirstBlank = 1,
        kPhaseScreen = 2,
        kPhaseBlank = 3,
        kPhaseDone = 5,
    };

    SplashState();
    ~SplashState() override;

    void enter() override;
    void leave() override;
    // dt in seconds.
    void update(float dt) override;

    int32_t getPhase() const { return phase; }
    int32_t getCurrentScreen() const { return currentScreen; }
    float getTimer() const { return timer; }
    // Whether the screen quad of that index, or the blank, is the one drawn now.
    bool isScreenShown(int32_t index) const;
    bool isBlankShown() const;
    Scene* getScene() const { return scene.get(); }

protected:
    // Whether the sound manager still loads its data; false without one.
    virtual bool isAudioLoading() const;
    // Whether the start, confirm or back button of any menu device is down.
    virtual bool isAnyButtonDown() const;

private:
    void fitCamera();
    void show(SceneGeometryNode* node);
    static void hide(SceneGeometryNode* node);
    void destroyQuads();

    std::unique_ptr<Scene> scene;
    std::vector<SceneGeometryNode*> screens;
    int32_t currentScreen = 0;
    SceneGeometryNode* blank = nullptr;
    SceneGeometryNode* background = nullptr;
    float timer = 0.0f;
    bool buttonHeld = false;
    int32_t phase = kPhaseNone;
};
