/*
 * Keeps one disc model whose node leaves the scene while hidden and returns under its remembered
 * parent when shown. Switching between the two looks changes the stencil state of the shader pass
 * and also resets the scale, so growth restarts from that look's size. Changes of scale or place
 * reach the node only through updateTransform, which writes its whole matrix. Without a top scene
 * there is no model, and the state advances with nothing drawn.
 */
#include "Menus/MenuBubble.h"

#include "Presentation/BubblePaletteControllers.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneStack.h"
#include "Presentation/Shader.h"

#include "Foundation/Constants.h"
#include "Foundation/DatabaseHolds.h"

#include "core/PDatabase.h"
#include "render/PShaderGroupPass.h"
#include "scene/PNode.h"

#include <cmath>

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

constexpr float kQuarterTurn = 1.5707964f;
constexpr uint32_t kCompareNever = 0;
constexpr uint32_t kCompareAlwaysPass = 7;
constexpr uint32_t kReplace = 2;

// Both looks write 1 wherever the disc lies, whatever the depth test says; the transparent one never
// draws its colours.
void setStencilLook(MenuBubblePaletteController* controller, uint32_t function)
{
    Shader* shader = controller != nullptr ? controller->getShader() : nullptr;
    Ruviv::PShaderGroupPass* pass = shader != nullptr ? shader->getFirstPass() : nullptr;
    if (pass == nullptr) {
        return;
    }
    Ruviv::PStencilSet stencil;
    stencil.function = function;
    stencil.reference = 1;
    stencil.mask = 0xFFFFFFFFu;
    // With the never function every fragment fails the stencil test, so no colour is drawn but
    // this operation still stores the reference 1. With the other function the depth test picks
    // between the next two, which store the same 1.
    stencil.failOperation = kReplace;
    stencil.depthFailOperation = kReplace;
    stencil.passOperation = kReplace;
    stencil.writeMask = 0xFFFFFFFFu;
    pass->setStencilState(true, stencil);
}

} // namespace

MenuBubble::MenuBubble(int32_t index) : scale(MENU_BUBBLE_SCALE_OPAQUE)
{
    Scene* scene = SceneStack::getInstance().getTopScene();
    model = scene != nullptr ? scene->addModel("gravity_blob") : nullptr;
    translation.setZ(MENU_Z_MENU_BUBBLE);
    updateTransform();
    // Must exist before setOpaque below, which reaches the shader through it.
    paletteController = std::make_unique<MenuBubblePaletteController>(*this, index);
    if (model != nullptr) {
        parentNode = model->getParent();
        (void)model->detach();
    }
    setOpaque();
}

MenuBubble::~MenuBubble()
{
    paletteController.reset();
    if (model != nullptr) {
        // Read first, because the model is gone by the time the lock is released.
        const uint32_t databaseId = model->getDatabase()->getId();
        (void)lockDatabase(databaseId, kDatabaseExclusive);
        Scene::replaceShadersInNodeAndDelete(model, nullptr, true);
        delete model;
        unlockDatabase(databaseId);
    }
}

void MenuBubble::updateTransform()
{
    if (model == nullptr) {
        return;
    }
    const float size = scale * 2.0f / CAMERA_INITIAL_ZOOM;
    Matrix4 matrix = Matrix4::rotationX(kQuarterTurn) * Matrix4::scale(Vector3(size, size, size));
    // Set after the product, so the translation is neither rotated nor scaled.
    matrix.setTranslation(translation);
    model->setLocalMatrix(matrix);
}

void MenuBubble::show(const Vector2& at)
{
    visible = true;
    growing = false;
    setOpaque();
    if (model != nullptr && parentNode != nullptr) {
        (void)model->detach();
        (void)parentNode->addChild(model);
    }
    translation.setX(at.x);
    translation.setY(at.y);
    updateTransform();
}

void MenuBubble::hide()
{
    visible = false;
    if (model != nullptr) {
        (void)model->detach();
    }
    growing = false;
}

void MenuBubble::setOpaque()
{
    setStencilLook(paletteController.get(), kCompareAlwaysPass);
    scale = MENU_BUBBLE_SCALE_OPAQUE;
    updateTransform();
}

void MenuBubble::setTransparent()
{
    setStencilLook(paletteController.get(), kCompareNever);
    scale = MENU_BUBBLE_SCALE_TRANSPARANT;
    updateTransform();
}

Vector3 MenuBubble::getPosition() const
{
    return Vector3(translation.getX(), -translation.getY(), translation.getZ());
}

bool MenuBubble::hasReachedFallScale() const
{
    return scale > MENU_BUBBLE_TUK_FALL_SCALE;
}

void MenuBubble::update(float dt)
{
    if (!visible) {
        return;
    }
    if (growing) {
        // Raising to dt keeps growth independent of frame length: two steps of 0.5 s multiply to
        // the same factor as one of 1 s.
        scale *= std::pow(MENU_BUBBLE_GROW_SPEED, dt);
        updateTransform();
    }
    paletteController->update(dt);
}
