#pragma once

#include "Menus/ListSlide.h"

#include "Foundation/Vector2.h"

class TextSprite;

// One role-and-name line of the credits: the role ends where the name begins. The menu owns both texts
// and puts them back at their positions whenever it is shown. A line slides up or down by itself, fast
// at first and slowing down, when the credits list moves under the window.
struct CreditLine
{
    // Starts a slide by offset over duration seconds; a slide still running adds its remaining
    // distance and starts again with the new one.
    void startSlide(float offset, float duration);
    // dt in seconds.
    void update(float dt);
    void moveBy(const Vector2& delta);
    // Both texts in MENU_CREDIT_HIGHLIGHT_COLOR, or MENU_CREDIT_NORMAL_COLOR, fully opaque.
    void highlight();
    void unhighlight();

    TextSprite* role = nullptr;
    TextSprite* name = nullptr;
    Vector2 rolePosition;
    Vector2 namePosition;
    ListSlide slide;
};
