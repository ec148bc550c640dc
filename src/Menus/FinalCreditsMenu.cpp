#include "Menus/FinalCreditsMenu.h"

#include "Menus/CreditLine.h"

#include "Presentation/TextSprite.h"

#include "Foundation/Constants.h"
#include "Foundation/StringUtils.h"

#include <algorithm>

namespace {

// Menu units a second the roll rises.
constexpr float kRollSpeed = 0.1f;

} // namespace

FinalCreditsMenu::FinalCreditsMenu(bool creditsOnly) : Menu("creditsmenu"), creditsOnly(creditsOnly) {}

void FinalCreditsMenu::onButton(const MenuXmlAttributes& attributes)
{
    if (!creditsOnly) {
        Menu::onButton(attributes);
    }
}

void FinalCreditsMenu::onText(const MenuXmlAttributes& attributes)
{
    if (!creditsOnly) {
        Menu::onText(attributes);
    }
}

void FinalCreditsMenu::onCredit(const MenuXmlAttributes& attributes)
{
    lines.push_back(addCredit(attributes));
}

void FinalCreditsMenu::update(float dt)
{
    Menu::update(dt);
    updateColorFade(dt);
}

void FinalCreditsMenu::onUpdate(float dt)
{
    for (CreditLine* line : lines) {
        line->moveBy(Vector2(0.0f, -dt * kRollSpeed));
    }
}

void FinalCreditsMenu::offsetCredits(const Vector2& offset)
{
    for (CreditLine* line : lines) {
        line->rolePosition += offset;
        line->namePosition += offset;
    }
}

void FinalCreditsMenu::fadeToColor2(float seconds)
{
    startFade(DIRECTOR_CREDIT_COLOR_1, DIRECTOR_CREDIT_COLOR_2, seconds);
}

void FinalCreditsMenu::fadeToColor1(float seconds)
{
    startFade(DIRECTOR_CREDIT_COLOR_2, DIRECTOR_CREDIT_COLOR_1, seconds);
}

void FinalCreditsMenu::startFade(const std::string& from, const std::string& to, float seconds)
{
    fadeStartColor = hexToColor(from);
    fadeEndColor = hexToColor(to);
    fadeDuration = seconds;
    fadeElapsed = 0.0f;
    fading = true;
}

void FinalCreditsMenu::updateColorFade(float dt)
{
    if (!fading) {
        return;
    }
    fadeElapsed += dt;
    // A fade of no length is over at once: it would otherwise never reach its end.
    const float t = fadeDuration > 0.0f ? std::clamp(fadeElapsed / fadeDuration, 0.0f, 1.0f) : 1.0f;
    const Vectormath::Aos::Vector3 colour = fadeStartColor + (fadeEndColor - fadeStartColor) * t;
    for (CreditLine* line : lines) {
        for (TextSprite* text : {line->role, line->name}) {
            text->setColor(colour.getX(), colour.getY(), colour.getZ(), 1.0f);
        }
    }
    if (t >= 1.0f) {
        fading = false;
    }
}
