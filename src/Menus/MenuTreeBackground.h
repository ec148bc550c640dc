#pragma once

#include "Menus/IMenuXmlReaderCallback.h"

#include <string>
#include <vector>

class Model;

// The trees of the front end's hidden layer, read from the layout "menutrees" into the scene on top of
// the client's scene stack and drifting to the right, each at a speed fixed by its place in the
// document, wrapping round past the screen edge. Main thread only: the drift seeds the game's random
// generator.
class MenuTreeBackground final : public IMenuXmlReaderCallback
{
public:
    explicit MenuTreeBackground(const std::string& layout = "menutrees");
    ~MenuTreeBackground();
    MenuTreeBackground(const MenuTreeBackground&) = delete;
    MenuTreeBackground& operator=(const MenuTreeBackground&) = delete;

    void onModel(const MenuXmlAttributes& element) override;
    // dt in seconds.
    void update(float dt);

    const std::vector<Model*>& getTrees() const { return trees; }

    void onButton(const MenuXmlAttributes&) override {}
    void onText(const MenuXmlAttributes&) override {}
    void onCredit(const MenuXmlAttributes&) override {}
    void onMusic(const MenuXmlAttributes&) override {}
    void onToggle(const MenuXmlAttributes&) override {}
    void onSprite(const MenuXmlAttributes&) override {}
    void onToggleBegin() override {}
    void onToggleEnd() override {}
    void onSlider(const MenuXmlAttributes&) override {}
    void onSliderBegin() override {}
    void onSliderEnd() override {}
    void onTheme(const MenuXmlAttributes&) override {}
    void onOtherElement(std::string, const MenuXmlAttributes&) override {}
    void onOtherElementEnd(std::string, const MenuXmlAttributes&) override {}

private:
    std::vector<Model*> trees;
    float nextDepth;
};
