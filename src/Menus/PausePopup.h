#pragma once

#include "Application/State.h"

#include <memory>

class FancyPauseMenu;
class MenuStack;
class Scene;

// The pause popup (state 4): the pause menu in a menu stack of its own, drawn from its own database
// "PausePopup" over the running level. Offline it freezes the game below; online, and in the
// playground level entered while a connection is made, the game runs on. It closes itself once the
// menu has hidden. Made once at start-up (the menu reads its layout then) and shown again at every
// pause. Main thread only.
class PausePopup final : public Popup
{
public:
    PausePopup();
    ~PausePopup() override;

    void enter() override;
    void leave() override;
    // dt in seconds.
    void update(float dt) override;
    // True from enter until the menu has gone.
    bool isActive() const override { return open; }

    // Null only when its layout could not be registered.
    FancyPauseMenu* getMenu() const;
    Scene* getScene() const { return scene.get(); }

private:
    std::unique_ptr<MenuStack> menuStack;
    std::unique_ptr<Scene> scene;
    bool open = false;
};
