/*
 * Builds a slider from one bar and one knob, and redraws its number and knob position from the
 * value.
 */
#include "Menus/WidgetSlider.h"

#include "Client/Sprite.h"

#include "Presentation/TextSprite.h"

#include "Foundation/Vector2.h"

#include <string>

WidgetSlider::WidgetSlider(const MenuXmlAttributes& element) : Widget(element, kWidgetSlider) {}

void WidgetSlider::build()
{
    addBar();
    addKnob(true);
    refresh();
}

void WidgetSlider::refresh()
{
    Widget::refresh();
    if (!texts.empty()) {
        texts[0]->setText(std::to_wstring(truncateToInt32(value)));
    }
    if (!knobs.empty()) {
        const float range = maximum - minimum;
        // An empty range would divide by zero, so the knob goes to the left end. Value 25 of 0 to
        // 100 at width 200 gives x = 50 - 100 = -50.
        const float t = range == 0.0f ? 0.0f : (value - minimum) / range;
        knobs[0]->setPosition(Vector2(width * t - width / 2.0f, 0.0f));
    }
}
