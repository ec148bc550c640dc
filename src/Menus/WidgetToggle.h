#pragma once

#include "Menus/Widget.h"

#include <string>

// A row of option marks joined by bars, one text per option: the mark of the value filled and its text
// in the current colour, the other texts in the second colour. The value runs from 0 to the option
// count - 1. Main thread only.
class WidgetToggle : public Widget
{
public:
    explicit WidgetToggle(const MenuXmlAttributes& element);

    void build() override;
    void refresh() override;

    const std::string& getSelectedTexture() const { return selectedTexture; }
    const std::string& getUnselectedTexture() const { return unselectedTexture; }

private:
    void addOption(int32_t i);
    void addSeparator(int32_t j);
    // The distance between two marks; 0 for a single option.
    float optionSpacing() const;

    std::string selectedTexture = "slider_circle_full";
    std::string unselectedTexture = "slider_circle_empty";
};
