#pragma once

#include <string>

struct MenuXmlAttributes;

// What a menu layout reader tells its user, one call per element in document order, depth first. The
// record is the element's own (inherited and overridden) and valid only during the call. Implementers
// are destroyed through their own class. Main thread only.
class IMenuXmlReaderCallback
{
public:
    virtual void onButton(const MenuXmlAttributes& attributes) = 0;
    virtual void onText(const MenuXmlAttributes& attributes) = 0;
    virtual void onCredit(const MenuXmlAttributes& attributes) = 0;
    virtual void onMusic(const MenuXmlAttributes& attributes) = 0;
    virtual void onModel(const MenuXmlAttributes& attributes) = 0;
    // Before the toggle's children; onToggleBegin follows at once, onToggleEnd after the children.
    virtual void onToggle(const MenuXmlAttributes& attributes) = 0;
    virtual void onSprite(const MenuXmlAttributes& attributes) = 0;
    virtual void onToggleBegin() = 0;
    virtual void onToggleEnd() = 0;
    // Before the slider's children; onSliderBegin follows at once, onSliderEnd after the children.
    virtual void onSlider(const MenuXmlAttributes& attributes) = 0;
    virtual void onSliderBegin() = 0;
    virtual void onSliderEnd() = 0;
    virtual void onTheme(const MenuXmlAttributes& attributes) = 0;
    // An element of any other name, before and after its children.
    virtual void onOtherElement(std::string value, const MenuXmlAttributes& attributes) = 0;
    virtual void onOtherElementEnd(std::string value, const MenuXmlAttributes& attributes) = 0;

protected:
    ~IMenuXmlReaderCallback() = default;
};
