#pragma once

#include "Menus/Menu.h"

#include <cstdint>
#include <vector>

struct MenuMouse;

// The credits screen of the main menu ("creditsmenu"): the layout's credit lines as a list the player
// moves through one line at a time with up and down (repeating faster than other menus while held) or
// the mouse wheel. The chosen line is highlighted, at most MENU_CREDIT_VISIBLE_ENTRIES lines form the
// window the list slides through, and lines fade out towards the top and bottom of the screen. A
// layout without credit lines shows its other elements and moves nothing. Main thread only.
class CreditsMenu final : public Menu
{
public:
    CreditsMenu();

    void onCredit(const MenuXmlAttributes& attributes) override;
    void update(float dt) override;
    void show() override;
    void hide() override;
    void selectPrevious() override;
    void selectNext() override;
    // The fade of every line by its height on the screen.
    void onUpdate(float dt) override;

    // The lines' slides and the wheel's notches of one frame, after the navigation.
    void updateCredits(const MenuMouse& mouse, float dt);
    // One line up (-1) or down (+1); beyond the first or the last line nothing moves.
    void moveCursor(int32_t step);

    const CreditLine* getCurrent() const { return current; }
    int32_t getCursor() const { return cursor; }
    int32_t getTop() const { return top; }
    float getLineStep() const { return lineStep; }

private:
    std::vector<CreditLine*> lines;
    CreditLine* current = nullptr;
    int32_t cursor = 0;
    int32_t top = 0;
    float lineStep = 0.0f;
};
