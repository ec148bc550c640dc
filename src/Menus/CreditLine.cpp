/*
 * Moves and colours the two texts of a credits line together. Each update takes the slide's next
 * step and adds it to both positions, so role and name keep their distance. Both pointers must be
 * set before the line is moved or coloured.
 */
#include "Menus/CreditLine.h"

#include "Presentation/TextSprite.h"

#include "Foundation/Constants.h"
#include "Foundation/StringUtils.h"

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
    slide.start(offset, duration);
}

void CreditLine::update(float dt)
{
    // A step of 0 leaves the texts untouched.
    if (const float step = slide.advance(dt); step != 0.0f) {
        moveBy(Vector2(0.0f, step));
    }
}

void CreditLine::moveBy(const Vector2& delta)
{
    // rolePosition and namePosition do not follow the move.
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
