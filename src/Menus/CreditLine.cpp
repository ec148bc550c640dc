#include "Menus/CreditLine.h"

#include "Presentation/TextSprite.h"

#include "Foundation/Constants.h"
#include "Foundation/Easing.h"
#include "Foundation/StringUtils.h"

#include <limits>

namespace {

void paint(CreditLine& line, const std::string& hex)
{
    const Vectormath::Aos::Vector3 colour = hexToColor(hex);
    for (TextSprite* text : {line.role, line.name}) {
        text->setColor(colour.getX(), colour.getY(), colour.getZ(), 1.0f);
    }
}

} // namespace

void CreditLine::startSlide(float offset, float duration)
{
    slideTarget = slideTarget - slideApplied + offset;
    slideApplied = 0.0f;
    slideTime = duration;
    slideDuration = duration;
}

void CreditLine::update(float dt)
{
    if (slideTime <= std::numeric_limits<float>::epsilon()) {
        return;
    }
    slideTime -= dt;
    if (slideTime < 0.0f) {
        slideTime = 0.0f;
    }
    const float t = 1.0f - slideTime / slideDuration;
    const float value = easeOutCircle(0.0f, slideTarget, t);
    moveBy(Vector2(0.0f, value - slideApplied));
    slideApplied = value;
}

void CreditLine::moveBy(const Vector2& delta)
{
    for (TextSprite* text : {role, name}) {
        const Vector2 at = text->getPosition();
        text->setPosition(at.x + delta.x, at.y + delta.y);
    }
}

void CreditLine::highlight()
{
    paint(*this, MENU_CREDIT_HIGHLIGHT_COLOR);
}

void CreditLine::unhighlight()
{
    paint(*this, MENU_CREDIT_NORMAL_COLOR);
}
