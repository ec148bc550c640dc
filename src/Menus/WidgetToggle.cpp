#include "Menus/WidgetToggle.h"

#include "Menus/MenuXmlAttributes.h"

#include "Client/Sprite.h"

#include "Presentation/TextSprite.h"

#include "Foundation/Constants.h"

WidgetToggle::WidgetToggle(const MenuXmlAttributes& element) : Widget(element, kWidgetToggle)
{
    width = element.width + MENU_PAUSE_NODE_WIDTH;
    highlighted = false;
}

float WidgetToggle::optionSpacing() const
{
    return texts.size() > 1 ? width / static_cast<float>(texts.size() - 1) : 0.0f;
}

void WidgetToggle::build()
{
    const auto n = static_cast<int32_t>(texts.size());
    maximum = static_cast<float>(n);
    for (int32_t i = 0; i < n; ++i) {
        addOption(i);
    }
    for (int32_t j = 0; j + 1 < n; ++j) {
        addSeparator(j);
    }
    refresh();
}

// Mark i covers x from i * s - d to i * s and bar j from j * s to (j + 1) * s - d, so marks and bars
// alternate without gaps from -d to (n - 1) * s.
void WidgetToggle::addOption(int32_t i)
{
    addKnob(false);
    knobs.back()->setPosition(
        Vector2(static_cast<float>(i) * optionSpacing() - MENU_PAUSE_NODE_WIDTH / 2.0f, 0.0f));
}

void WidgetToggle::addSeparator(int32_t j)
{
    addBar();
    const float s = optionSpacing();
    bars.back()->setPosition(Vector2(static_cast<float>(j) * s, 0.0f));
    bars.back()->setSize(Vector2(s - MENU_PAUSE_NODE_WIDTH, height));
}

void WidgetToggle::refresh()
{
    Widget::refresh();
    // The value may lie beyond the options (a layout's "maxValue", an unbounded setValue): only texts
    // that exist are coloured.
    const auto optionCount = static_cast<int64_t>(texts.size());
    for (int64_t i = 0; i < optionCount && static_cast<float>(i) < maximum; ++i) {
        texts[static_cast<size_t>(i)]->setColor(secondColor);
    }
    if (value > -1.0f && value < static_cast<float>(optionCount)) {
        texts[static_cast<size_t>(static_cast<int64_t>(value))]->setColor(currentColor());
    }
    for (size_t i = 0; i < knobs.size(); ++i) {
        knobs[i]->setTexture(value == static_cast<float>(i) ? selectedTexture : unselectedTexture);
    }
}
