/*
 * Keeps a list of credit lines and a window that slides over it. The layout fills the list through
 * onCredit, and keys and wheel notches both end in moveCursor. The chosen line is lines[top +
 * cursor], where top is the first line of the window and cursor the place inside it. Sliding
 * changes the lines' heights, and onUpdate turns those heights into transparency.
 */
#include "Menus/CreditsMenu.h"

#include "Menus/CreditLine.h"
#include "Menus/MenuMouse.h"
#include "Menus/MenuSounds.h"
#include "Menus/MenuXmlAttributes.h"

#include "Presentation/TextSprite.h"

#include "Foundation/Constants.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int32_t kMoveSound = 0;
// Where show puts the lines below their layout positions.
constexpr float kShowOffset = 0.25f;

} // namespace

CreditsMenu::CreditsMenu() : Menu("creditsmenu")
{
    setHandlesLobbyInvitations(true);
    repeatContinuous = MENU_KEY_REPEAT_CREDITS;
}

void CreditsMenu::onCredit(const MenuXmlAttributes& attributes)
{
    lines.push_back(addCredit(attributes));
    // The first line with a non-zero height plus leading sets the slide distance for the whole
    // list.
    if (lineStep == 0.0f) {
        lineStep = attributes.itemheight + attributes.leading;
    }
}

void CreditsMenu::update(float dt)
{
    Menu::update(dt);
    updateCredits(readMenuMouse(), dt);
}

void CreditsMenu::updateCredits(const MenuMouse& mouse, float dt)
{
    for (CreditLine* line : lines) {
        line->update(dt);
    }
    // Rolling away from the user moves up. Beyond the ends a notch is undone, so a long roll stops
    // mattering after one pass over the list.
    const int32_t notches = std::min(std::abs(mouse.wheel), static_cast<int32_t>(lines.size()) + 1);
    for (int32_t k = 0; k < notches; ++k) {
        moveCursor(mouse.wheel > 0 ? -1 : 1);
    }
}

void CreditsMenu::show()
{
    Menu::show();
    cursor = 0;
    top = 0;
    current = lines.empty() ? nullptr : lines.front();
    if (current != nullptr) {
        current->highlight();
    }
    for (CreditLine* line : lines) {
        line->slide.stop();
        line->moveBy(Vector2(0.0f, kShowOffset));
    }
    // Sets the fades for the moved lines at once, without waiting for the next update.
    onUpdate(0.0f);
}

void CreditsMenu::hide()
{
    Menu::hide();
    if (current != nullptr) {
        current->unhighlight();
    }
}

void CreditsMenu::selectPrevious()
{
    moveCursor(-1);
}

void CreditsMenu::selectNext()
{
    moveCursor(1);
}

void CreditsMenu::onUpdate(float)
{
    const float upper = MENU_CREDIT_UPPER_FADE_BOUND;
    const float lower = MENU_CREDIT_LOWER_FADE_BOUND;
    for (CreditLine* line : lines) {
        const float y = line->role->getPosition().y;
        // Alpha is 0 at a distance of upper from the screen's middle and 1 at lower. With bounds
        // of 0.5 and 0.25, a line at y = -0.375 gets 0.5. Equal bounds would divide by zero, so
        // they give a hard edge instead.
        const float alpha = lower != upper ? std::clamp((std::fabs(y) - upper) / (lower - upper), 0.0f, 1.0f)
                                           : (std::fabs(y) < upper ? 1.0f : 0.0f);
        for (TextSprite* text : {line->role, line->name}) {
            Vectormath::Aos::Vector4 colour = text->getColor();
            colour.setW(alpha);
            text->setColor(colour);
        }
    }
}

void CreditsMenu::moveCursor(int32_t step)
{
    if (current == nullptr) {
        return;
    }
    const auto count = static_cast<int32_t>(lines.size());
    const int32_t visible = std::min(MENU_CREDIT_VISIBLE_ENTRIES, count);
    CreditLine* previous = current;
    previous->unhighlight();
    cursor += step;
    float scroll = 0.0f;
    // The list's ends are tested before the window's edges, or the window would slide past the
    // last line. With 10 lines and 5 visible, going down from top 0, cursor 4 gives cursor 5,
    // which becomes top 1, cursor 4 and slides the lines up. From top 5, cursor 4 the sum reaches
    // 10 and the step is undone. The tests are for equality, so step must be 1 or -1.
    if (top + cursor != -1 && top + cursor != count) {
        if (cursor == visible) {
            cursor -= 1;
            top += 1;
            scroll = -1.0f;
        } else if (cursor == -1) {
            cursor += 1;
            top -= 1;
            scroll = 1.0f;
        }
    } else {
        cursor -= step;
    }
    current = lines[static_cast<size_t>(top + cursor)];
    if (current != previous) {
        playMenuSound(kMoveSound);
    }
    current->highlight();
    for (CreditLine* line : lines) {
        line->startSlide(scroll * lineStep, MENU_LIST_SLIDE_TIME);
    }
}
