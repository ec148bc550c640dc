/*
 * Fills the hidden layer with trees and keeps them drifting. The constructor runs MenuXmlReader
 * with this object as its callback, so the list is complete when it returns; onModel turns each
 * model element into one tree, and update then moves the trees in that same order.
 */
#include "Menus/MenuTreeBackground.h"

#include "Menus/MenuXmlAttributes.h"
#include "Menus/MenuXmlReader.h"

#include "Client/Model.h"

#include "Foundation/Constants.h"
#include "Foundation/GameContext.h"
#include "Foundation/Random.h"

namespace {

// The seed every frame's drift starts from, so tree i draws the same speed in every frame and run.
constexpr uint32_t kDriftSeed = 42;
constexpr float kWrapMargin = 0.2f;

Vector2i cellOf(const std::vector<int32_t>& values)
{
    return Vector2i(values.size() > 0 ? values[0] : 0, values.size() > 1 ? values[1] : 0);
}

} // namespace

MenuTreeBackground::MenuTreeBackground(const std::string& layout) : nextDepth(MENU_Z_HIDDEN_TREES)
{
    MenuXmlReader::read(layout, this);
}

MenuTreeBackground::~MenuTreeBackground()
{
    // The models were made in onModel and belong to this object.
    for (Model* tree : trees) {
        delete tree;
    }
    trees.clear();
}

void MenuTreeBackground::onModel(const MenuXmlAttributes& element)
{
    Model* tree =
        Model::createFromFile(nullptr, element.name, 3, cellOf(element.color1), cellOf(element.color2), -1);
    tree->setDepth(nextDepth);
    tree->setPosition(element.position.x, element.position.y);
    const float s = 2.0f / CAMERA_INITIAL_ZOOM;
    tree->setScale(element.scale.x * s, element.scale.y * s);
    trees.push_back(tree);
    // Each tree gets its own depth, so the document order also fixes the drawing order.
    nextDepth += MENU_Z_INCREASE_PER_TREE;
}

void MenuTreeBackground::update(float dt)
{
    const GameContext* context = getGameContext();
    const float edge = (context != nullptr ? context->getAspectRatio() : 1.0f) + kWrapMargin;
    // One number is drawn per tree in list order; an extra draw or a reordered list would change
    // the speeds from frame to frame.
    seedRandom(kDriftSeed);
    for (Model* tree : trees) {
        const float speed =
            MENU_CLOUD_SPEED_MIN + (MENU_CLOUD_SPEED_MAX - MENU_CLOUD_SPEED_MIN) * randomFloat(0.0f, 1.0f);
        Vector2 p = tree->getPositionXY();
        p.x += speed * dt;
        if (p.x > edge) {
            // With an aspect ratio of 1.5 the edge is 1.7: a tree passing 1.7 reappears at -1.7.
            p.x = -edge;
        }
        tree->setPosition(p.x, p.y);
    }
    // Otherwise later users of the generator would continue the fixed sequence.
    reseedRandom();
}
