/*
 * Runs the value, sound and drawing of a menu widget. step and move both end in applyValue, which
 * marks the change, may play the move sound, clamps the value and calls the virtual refresh, so
 * that a subclass redraws its own parts too. update clears the mark once a frame. Pictures and
 * texts are owned here and hang under the root node, which is made only if a scene is on the stack
 * at construction.
 */
#include "Menus/Widget.h"

#include "Menus/MenuSounds.h"
#include "Menus/MenuXmlAttributes.h"

#include "Client/Sprite.h"

#include "Presentation/Scene.h"
#include "Presentation/SceneGeometry.h"
#include "Presentation/SceneGeometryNode.h"
#include "Presentation/SceneStack.h"
#include "Presentation/TextSprite.h"

#include "Foundation/Constants.h"
#include "Foundation/Localization.h"
#include "Foundation/Timer.h"

#include "render/PRenderNode.h"

#include <algorithm>

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

} // namespace

Widget::Widget(const MenuXmlAttributes& element, int32_t kind)
    : width(element.width), height(element.height), position(element.position), color(element.color),
      secondColor(element.color2nd), highlightColor(element.highlight), minimum(element.minValue),
      maximum(element.maxValue), value(element.maxValue), kind(kind)
{
    if (Scene* scene = SceneStack::getInstance().getTopScene()) {
        SceneGeometry empty;
        // A rectangle of no size shows nothing: the node only carries the transform that the
        // pictures and texts share.
        empty.fromRectangles({Rectanglef(0.0f, 0.0f, 0.0f, 0.0f)}, 0.0f);
        root = scene->addGeometryAsNodeToCurrent(empty, nullptr);
    }
    soundTimer = std::make_unique<Timer>(MENU_WIDGET_SFX_INTERVAL, false);
    soundTimer->start();
}

Widget::~Widget()
{
    for (Sprite* bar : bars) {
        delete bar;
    }
    for (Sprite* knob : knobs) {
        delete knob;
    }
    for (TextSprite* text : texts) {
        delete text;
    }
    destroyGeometryNode(root);
}

Ruviv::PNode* Widget::getRootNode() const
{
    return root != nullptr ? root->renderNode : nullptr;
}

TextSprite* Widget::addText(const MenuXmlAttributes& textElement)
{
    auto* text = new TextSprite(textElement.font, localize(textElement.text), textElement.spacing,
                                textElement.halign, textElement.valign);
    text->setHeight(textElement.itemheight);
    text->setColor(textElement.color);
    text->setPosition(textElement.position.x, textElement.position.y);
    // Taken off any parent first, so that without a root node the text is attached nowhere.
    text->detach();
    if (Ruviv::PNode* node = getRootNode()) {
        text->attachTo(node);
    }
    texts.push_back(text);
    return text;
}

void Widget::updatePosition()
{
    if (Ruviv::PNode* node = getRootNode()) {
        Matrix4 matrix = node->getLocalMatrix();
        // y changes sign: a position of (3, 2) puts the node at (3, -2).
        matrix.setTranslation(Vector3(position.x, -position.y, 1.0f));
        node->setLocalMatrix(matrix);
    }
}

void Widget::detach()
{
    if (root != nullptr) {
        root->detach();
    }
}

void Widget::attachTo(Ruviv::PNode* parent)
{
    Ruviv::PNode* node = getRootNode();
    if (node != nullptr && parent != nullptr) {
        detach();
        (void)parent->addChild(node);
    }
}

void Widget::update(float)
{
    if (!changedThisFrame) {
        // No time left and running: the next timer update marks it finished, so the next change
        // sounds at once.
        soundTimer->stop();
        soundTimer->start();
    }
    changedThisFrame = false;
}

void Widget::step(int32_t delta)
{
    applyValue(value + static_cast<float>(delta));
}

void Widget::move(int32_t direction, float dt)
{
    // With a range of 100, a speed constant of 2 and dt 0.01 the step is 0.5; at dt 0.1 it would
    // be 5 and is cut to 1.
    const float stepSize = std::min(1.0f, (maximum - minimum) / MENU_PAUSE_SLIDER_SPEED * dt);
    applyValue(value + static_cast<float>(direction) * stepSize);
}

void Widget::applyValue(float v)
{
    // Set even when clamping leaves the value as it was, so pushing on at an end still counts as a
    // change for update.
    changedThisFrame = true;
    // A toggle's value is an option index: its last option is one below the option count.
    const float upper = kind == kWidgetToggle ? maximum - 1.0f : maximum;
    // Both bounds are excluded, so landing on an end is silent: with minimum 0 and three options,
    // a step to 1 may sound, one to 0 or 2 does not.
    if (soundEnabled && soundTimer->isFinished() && minimum < v && v < upper) {
        playMenuSound(0);
        soundTimer->restart();
    }
    // The minimum is applied last and wins if the upper bound lies below it, as for a toggle with
    // no options and minimum 0, whose bound is -1.
    value = std::max(minimum, std::min(v, upper));
    refresh();
}

void Widget::setValue(float v)
{
    // Neither marks a change nor sounds, unlike applyValue.
    value = v;
    refresh();
}

void Widget::highlight()
{
    highlighted = true;
    refresh();
}

void Widget::unhighlight()
{
    highlighted = false;
    refresh();
}

void Widget::addBar()
{
    auto* bar = new Sprite("slider_bar", kAlignLeft, kAlignMiddle, -1, true);
    // Left-aligned at minus half the width, the bar is centred on the root node.
    bar->setPosition(Vector2(-width / 2.0f, 0.0f));
    bar->setSize(Vector2(width, height));
    bar->setTint(0.0f, 0.0f, 0.0f, 1.0f);
    bar->attachTo(getRootNode());
    bars.push_back(bar);
}

void Widget::addKnob(bool noMipmaps)
{
    auto* knob = new Sprite("slider_circle_full", kAlignCenter, kAlignMiddle, -1, noMipmaps);
    knob->setSize(Vector2(MENU_PAUSE_NODE_WIDTH, MENU_PAUSE_NODE_HEIGHT));
    knob->setTint(0.0f, 0.0f, 0.0f, 1.0f);
    knob->attachTo(getRootNode());
    knobs.push_back(knob);
}

void Widget::refresh()
{
    const Vector3& current = currentColor();
    for (Sprite* bar : bars) {
        bar->setColor(current);
    }
    for (Sprite* knob : knobs) {
        knob->setColor(current);
    }
    for (TextSprite* text : texts) {
        text->setColor(current);
    }
}
