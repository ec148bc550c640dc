#include "Menus/FinalCreditsMenu.h"

#include "Menus/CreditLine.h"
#include "Menus/MenuXmlAttributes.h"

#include "Client/Sprite.h"
#include "Presentation/TextSprite.h"

#include "Foundation/Constants.h"
#include "Foundation/StringUtils.h"

#include <algorithm>

namespace {

// Menu units a second the roll rises.
constexpr float kRollSpeed = 0.1f;
// The band's texture: the dialogs' dimmer, the shade's indigo at about three quarters cover.
constexpr char kBandTexture[] = "popup_dimmer";
// The band reaches this share of the line's height beyond the texts on every side.
constexpr float kBandMargin = 0.3f;
// Behind the texts, which stand at depth 0.
constexpr float kBandDepth = -1.0f;

} // namespace

FinalCreditsMenu::FinalCreditsMenu(bool creditsOnly) : Menu("creditsmenu"), creditsOnly(creditsOnly) {}

FinalCreditsMenu::~FinalCreditsMenu() = default;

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
    // The band is made before its texts so that it is drawn before them: the texts' quads cover the
    // depth of their whole box, and a band drawn after them would show only round its edges.
    auto band = std::make_unique<Sprite>(kBandTexture, kAlignCenter, kAlignMiddle, -1, true);
    band->setDepth(kBandDepth);
    if (root != nullptr) {
        band->attachTo(root);
    }
    bands.push_back(std::move(band));
    lines.push_back(addCredit(attributes));
    placeBands();
}

void FinalCreditsMenu::update(float dt)
{
    Menu::update(dt);
    updateColorFade(dt);
    placeBands();
}

void FinalCreditsMenu::placeBands()
{
    for (size_t i = 0; i < bands.size() && i < lines.size(); ++i) {
        const CreditLine& line = *lines[i];
        // The role ends where the name begins: it reaches left of its place, the name right of its own.
        const Vector2 role = line.role->getPosition();
        const Vector2 name = line.name->getPosition();
        const Vector2 roleSize = line.role->getScaledSize();
        const Vector2 nameSize = line.name->getScaledSize();
        const float left = role.x - roleSize.x;
        const float right = name.x + nameSize.x;
        const float height = std::max(roleSize.y, nameSize.y);
        const float margin = kBandMargin * height;
        bands[i]->setPosition(Vector2((left + right) / 2.0f, (role.y + name.y) / 2.0f));
        bands[i]->setSize(Vector2(right - left + 2.0f * margin, height + 2.0f * margin));
    }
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
