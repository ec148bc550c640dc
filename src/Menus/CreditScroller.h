#pragma once

#include "Application/State.h"

#include "Foundation/Vector2.h"

#include <memory>

class FinalCreditsMenu;
class MenuStack;
class Scene;

// The popup the end sequence shows its rolling credits in: the final credits menu, credits only, in a
// menu stack of its own, drawn from the database "CreditScrollerPopup" over the game, which goes on
// running below it. It closes itself once its menu has hidden. Made once and shown again whenever the
// sequence rolls the credits. Main thread only.
class CreditScroller final : public Popup
{
public:
    CreditScroller();
    ~CreditScroller() override;

    void enter() override;
    void leave() override;
    // dt in seconds.
    void update(float dt) override;
    bool isActive() const override { return showing; }

    // The lines' start positions move by offset; they show there at the next enter.
    void offsetCredits(const Vector2& offset);
    // Leaves (the popup stack drops it once its menu has hidden), and the lines start from their
    // layout places again.
    void reset();
    // The roll's colour fades, while the popup is shown.
    void fadeToColor2(float seconds);
    void fadeToColor1(float seconds);

    // Null only when its layout could not be registered.
    FinalCreditsMenu* getMenu() const;
    Scene* getScene() const { return scene.get(); }

private:
    std::unique_ptr<MenuStack> menuStack;
    std::unique_ptr<Scene> scene;
    bool showing = false;
    // The sum of the offsets given since the last reset.
    Vector2 offset;
};
