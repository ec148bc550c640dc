#pragma once

#include "Menus/IMenuXmlReaderCallback.h"
#include "Menus/MenuXmlAttributes.h"

#include <string>
#include <vector>

namespace MenusTest {

// Records every call of a layout read: one line per call, "name" for the calls without a record and
// "name text @x,y" (the position to two decimals) for the others, and every record in order.
class RecordingLayoutCallback : public IMenuXmlReaderCallback
{
public:
    void onButton(const MenuXmlAttributes& a) override { record("button", a); }
    void onText(const MenuXmlAttributes& a) override { record("text", a); }
    void onCredit(const MenuXmlAttributes& a) override { record("credit", a); }
    void onMusic(const MenuXmlAttributes& a) override { record("music", a); }
    void onModel(const MenuXmlAttributes& a) override { record("model", a); }
    void onToggle(const MenuXmlAttributes& a) override { record("toggle", a); }
    void onSprite(const MenuXmlAttributes& a) override { record("sprite", a); }
    void onToggleBegin() override { calls.push_back("toggleBegin"); }
    void onToggleEnd() override { calls.push_back("toggleEnd"); }
    void onSlider(const MenuXmlAttributes& a) override { record("slider", a); }
    void onSliderBegin() override { calls.push_back("sliderBegin"); }
    void onSliderEnd() override { calls.push_back("sliderEnd"); }
    void onTheme(const MenuXmlAttributes& a) override { record("theme", a); }
    void onOtherElement(std::string value, const MenuXmlAttributes& a) override
    {
        record("other:" + value, a);
    }
    void onOtherElementEnd(std::string value, const MenuXmlAttributes& a) override
    {
        record("otherEnd:" + value, a);
    }

    std::vector<std::string> calls;
    std::vector<MenuXmlAttributes> records;

private:
    void record(const std::string& name, const MenuXmlAttributes& a);
};

} // namespace MenusTest
