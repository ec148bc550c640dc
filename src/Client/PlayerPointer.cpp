/*
 * Draws a marker just inside the top or bottom edge of the view for a target beyond that edge. The
 * constructor builds the sprite, gives it a two-colour palette shader and remembers the parent of
 * its node. update detaches the sprite while the target is in view or the marker is disabled;
 * otherwise it hangs the node back under that parent, places it and scales it by distance.
 */
#include "Client/PlayerPointer.h"

#include "Client/Client.h"
#include "Client/Sprite.h"

#include "Foundation/Constants.h"
#include "Foundation/Log.h"
#include "Presentation/Camera.h"
#include "Presentation/ContentManager.h"
#include "Presentation/PaletteController.h"
#include "Presentation/Scene.h"
#include "Presentation/Shader.h"

#include "core/PLinkHandler.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "scene/PNode.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr uint32_t kClampToEdge = 2;
constexpr uint32_t kFirstSortPriority = static_cast<uint32_t>(-1);
// The marker stands this share of the view's height inside the edge.
constexpr float kEdgeInset = 0.1f;

int32_t characterColumn(int32_t index)
{
    switch (index) {
    case 1:
        return PALETTES_COORDINATE_LOX_X;
    case 2:
        return PALETTES_COORDINATE_WUZ_X;
    default:
        return PALETTES_COORDINATE_PIM_X;
    }
}

// Null when the shader or its instance cannot be made; the constructor then leaves the sprite with
// the shader it already has.
Ruviv::PShaderInstance* createPointerShader(Ruviv::PTexture* texture, int32_t characterIndex)
{
    ContentManager& content = ContentManager::getInstance();
    Shader* shader = content.getPaletteShader("PlayerPointer", "mesh_vert", "two_color_frag", false);
    if (shader == nullptr) {
        return nullptr;
    }
    // Blending and sort priority are set on the shader and its group, not on an instance, so later
    // pointers that get the same shader skip this step.
    if (content.isFirstShaderReference(shader)) {
        shader->enableBlending();
        if (shader->getGroup() != nullptr) {
            shader->getGroup()->setDefaultRenderSortPriority(kFirstSortPriority);
        }
    }
    Ruviv::PShaderInstance* instance = shader->createShaderInstance();
    if (instance == nullptr) {
        return nullptr;
    }
    (void)instance->setParameterTextureByName("texture", instance, texture, 0,
                                              Ruviv::getDefaultLinkHandler());
    (void)instance->setParameterVector4ByName(
        "swatches",
        swatchesVector(PALETTES_COORDINATE_TRANSPARANT_X, PALETTES_COORDINATE_TRANSPARANT_Y,
                       characterColumn(characterIndex), PALETTES_COORDINATE_TUK_Y),
        0);
    return instance;
}

} // namespace

PlayerPointer::PlayerPointer(int32_t characterIndex)
    : sprite(std::make_unique<Sprite>(PLAYER_POINTER_TEXTURE, 1, 1, DRAW_ORDER_EYES, true))
{
    if (characterIndex < 0 || characterIndex > 2) {
        Log::write("PlayerPointer: character index " + std::to_string(characterIndex) +
                   " is not 0, 1 or 2; the first character's colour is used");
        characterIndex = 0;
    }
    sprite->setDepth(Z_DEPTHS_PARTICLES);
    sprite->setScale(0.01f);
    Scene* scene = Client::getInstance().getTopScene();
    Ruviv::PTexture* texture =
        scene != nullptr ? scene->loadTexture(PLAYER_POINTER_TEXTURE, kClampToEdge) : nullptr;
    if (Ruviv::PNode* node = sprite->getNode()) {
        // Read while the node still hangs in the scene: after a detach the node no longer has a
        // parent to ask, and update needs it to bring the marker back.
        parentNode = node->getParent();
        if (Ruviv::PShaderInstance* instance = createPointerShader(texture, characterIndex)) {
            sprite->replaceShaderInstance(instance);
        }
    }
    enabled = true;
}

PlayerPointer::~PlayerPointer() = default;

void PlayerPointer::update(const Vector2& target)
{
    const Camera* camera = Client::getInstance().getCamera();
    if (camera == nullptr) {
        return;
    }
    const Rectanglef view = camera->getVisibleRect();
    const float top = view.getTop();
    const float bottom = view.getBottom();
    // Both comparisons are strict, so a target exactly on an edge counts as out of view and gets a
    // marker.
    if (!enabled || (top < target.y && target.y < bottom)) {
        sprite->detach();
        shown = false;
        return;
    }
    const float height = bottom - top;
    const bool above = target.y <= top;
    // In a view from 0 to 100, a target at -30 is 30 away and its marker stands at 10; a target at
    // 130 is also 30 away, with the marker at 90.
    const float dist = above ? std::fabs(target.y - top) : std::fabs(target.y - bottom);
    const float y = above ? top + kEdgeInset * height : bottom - kEdgeInset * height;
    const float span = PLAYER_POINTER_MAX_DISTANCE - PLAYER_POINTER_MIN_DISTANCE;
    // Equal distance limits would divide by zero, so t is 0 then and the close scale applies.
    const float t = span == 0.0f ? 0.0f : std::clamp((dist - PLAYER_POINTER_MIN_DISTANCE) / span, 0.0f, 1.0f);
    const float scale =
        PLAYER_POINTER_SCALE_CLOSE + (PLAYER_POINTER_SCALE_FAR - PLAYER_POINTER_SCALE_CLOSE) * t;
    Ruviv::PNode* node = sprite->getNode();
    // Only a node that was detached is added again; one that is still in the scene keeps its place
    // there.
    if (node != nullptr && parentNode != nullptr && node->getParent() == nullptr) {
        (void)parentNode->addChild(node);
    }
    sprite->setPosition(Vector2(target.x, y));
    sprite->setScale(scale);
    shown = true;
}
