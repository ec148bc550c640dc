#pragma once

#include "Menus/Widget.h"

// A bar with a knob at the value and the value as a whole number in its first text (the layout gives
// the slider at least one text). Main thread only.
class WidgetSlider : public Widget
{
public:
    explicit WidgetSlider(const MenuXmlAttributes& element);

    void build() override;
    // The knob is placed along the bar by the value's share of the range, unbounded.
    void refresh() override;
};
