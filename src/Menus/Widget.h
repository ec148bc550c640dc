#pragma once

#include "Foundation/Vector2.h"

#include "math/Vectormath.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Ruviv {
class PNode;
} // namespace Ruviv

class Sprite;
class TextSprite;
class Timer;
struct MenuXmlAttributes;
struct SceneGeometryNode;

// Which widget a layout element made.
enum WidgetKind : int32_t {
    kWidgetSlider = 0,
    kWidgetToggle = 1,
};

// An interactive value control of a menu layout ("slider" or "toggle"): bar and knob pictures and the
// element's texts under one root node of the current scene, and a value the hosting menu steps,
// sweeps and reads. A change inside the range plays the move sound at most once per
// MENU_WIDGET_SFX_INTERVAL. Sizes are in the hosting menu's units. Main thread only.
class Widget
{
public:
    Widget(const MenuXmlAttributes& element, int32_t kind);
    virtual ~Widget();
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    // Once a frame: a frame without a change lets the next change sound at once.
    virtual void update(float dt);
    // A sweep in direction (-1 or 1) over dt seconds: the whole range in MENU_PAUSE_SLIDER_SPEED
    // seconds, never more than 1 per call.
    virtual void move(int32_t direction, float dt);
    virtual void step(int32_t delta);
    // Makes the pictures once every text has been added.
    virtual void build() {}
    virtual void addBar();
    virtual void addKnob(bool noMipmaps);
    // Redraws colours (and in the subclasses texts and marks) from the state.
    virtual void refresh();

    // A text of the element, under the root node; the widget owns it.
    TextSprite* addText(const MenuXmlAttributes& textElement);
    void updatePosition();
    void detach();
    void attachTo(Ruviv::PNode* parent);
    // Unbounded: a stored setting is shown as it is.
    void setValue(float v);
    void highlight();
    void unhighlight();
    void setHighlighted(bool on) { highlighted = on; }
    bool isHighlighted() const { return highlighted; }
    void setSoundEnabled(bool on) { soundEnabled = on; }

    float getValue() const { return value; }
    float getMinValue() const { return minimum; }
    float getMaxValue() const { return maximum; }
    // The centre of the widget in the hosting menu's units.
    const Vector2& getPosition() const { return position; }
    float getWidth() const { return width; }
    float getHeight() const { return height; }
    int32_t getKind() const { return kind; }
    // i must be below the text count.
    TextSprite* getText(int32_t i) const { return texts[static_cast<size_t>(i)]; }
    size_t getTextCount() const { return texts.size(); }
    const Vectormath::Aos::Vector3& getColor() const { return color; }
    const Vectormath::Aos::Vector3& getSecondColor() const { return secondColor; }
    const Vectormath::Aos::Vector3& getHighlightColor() const { return highlightColor; }
    const std::vector<Sprite*>& getBars() const { return bars; }
    const std::vector<Sprite*>& getKnobs() const { return knobs; }
    Ruviv::PNode* getRootNode() const;

protected:
    // Every change of step and move: clamps to minimum .. the upper bound and sounds.
    void applyValue(float v);
    const Vectormath::Aos::Vector3& currentColor() const { return highlighted ? highlightColor : color; }

    SceneGeometryNode* root = nullptr;
    std::vector<Sprite*> bars;
    std::vector<Sprite*> knobs;
    std::vector<TextSprite*> texts;
    float width = 0.0f;
    float height = 0.0f;
    Vector2 position;
    Vectormath::Aos::Vector3 color;
    Vectormath::Aos::Vector3 secondColor;
    Vectormath::Aos::Vector3 highlightColor;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float value = 0.0f;
    bool highlighted = false;
    int32_t kind = kWidgetSlider;
    bool soundEnabled = true;
    std::unique_ptr<Timer> soundTimer;
    bool changedThisFrame = false;
};
