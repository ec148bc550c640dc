/*
 * Fills the view behind a level with a two-sided gradient made of four quads. The constructor
 * builds their geometry once, for a view CAMERA_ZOOM wide, and gives each quad a palette
 * controller told its side and half. After that only the nodes' matrices change: update places
 * them from the scene's camera node and the view's zoom, so it has to run again whenever either
 * changes.
 */
#include "Levels/Background.h"

#include "Presentation/Camera.h"
#include "Presentation/ClientServices.h"
#include "Presentation/ColorPaletteControllers.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneGeometry.h"
#include "Presentation/SceneGeometryNode.h"
#include "Presentation/SceneStack.h"

#include "Foundation/Constants.h"

#include "render/PRenderNode.h"
#include "scene/PCameraNode.h"

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

// The quads' depth, behind everything of the level.
constexpr float kDepth = -50.0f;
// The controllers' parts: the up side (stencil 255) and the down side (stencil 0).
constexpr int32_t kUpSide = 0;
constexpr int32_t kDownSide = 1;

} // namespace

SceneGeometryNode* Background::createLayer(bool top)
{
    Scene* scene = SceneStack::getInstance().getTopScene();
    if (scene == nullptr) {
        return nullptr;
    }
    // A view's height is its width over the aspect: a width of 32 at aspect 2 is 16 high, so the
    // top quad covers 0 to 8 and the bottom one 8 to 16.
    const float half = CAMERA_ZOOM / getDisplayAspect() / 2.0f;
    SceneGeometry geometry;
    geometry.fromRectangles({Rectanglef(0.0f, top ? 0.0f : half, CAMERA_ZOOM, half)}, 0.0f);
    return scene->addGeometryAsNode(geometry, nullptr, DRAW_ORDER_BACKGROUND, true);
}

Background::Background()
{
    downTopNode = createLayer(true);
    downBottomNode = createLayer(false);
    upTopNode = createLayer(true);
    upBottomNode = createLayer(false);
    // Without a top scene the first layer is already null, and the controllers stay empty.
    if (downTopNode == nullptr) {
        return;
    }
    upTopController = std::make_unique<BackgroundPaletteController>(upTopNode, kUpSide, true);
    downTopController = std::make_unique<BackgroundPaletteController>(downTopNode, kDownSide, true);
    upBottomController = std::make_unique<BackgroundPaletteController>(upBottomNode, kUpSide, false);
    downBottomController = std::make_unique<BackgroundPaletteController>(downBottomNode, kDownSide, false);
}

Background::~Background()
{
    for (SceneGeometryNode* node : {downTopNode, downBottomNode, upTopNode, upBottomNode}) {
        destroyGeometryNode(node);
    }
}

void Background::update()
{
    const Scene* scene = SceneStack::getInstance().getTopScene();
    const Ruviv::PCameraNode* camera = scene != nullptr ? scene->getCamera() : nullptr;
    const Camera* view = getClientServices().getCamera();
    const float zoom = view != nullptr ? view->getZoom() : 0.0f;
    if (camera == nullptr || zoom <= 0.0f) {
        return;
    }
    const Vector3 c = camera->getLocalMatrix().getTranslation();
    // The camera looks at the view's centre, so the corner lies half a width left and half a
    // height up: 16 and 8 for zoom 32 at aspect 2. The translation is set after the scale and is
    // not scaled itself.
    Matrix4 placement = Matrix4::scale(Vector3(zoom / CAMERA_ZOOM));
    placement.setTranslation(
        Vector3(c.getX() - zoom / 2.0f, c.getY() + (zoom / 2.0f) / getDisplayAspect(), kDepth));
    for (SceneGeometryNode* node : {downTopNode, downBottomNode, upTopNode, upBottomNode}) {
        if (node != nullptr && node->renderNode != nullptr) {
            node->renderNode->setLocalMatrix(placement);
            node->renderNode->updateGlobalMatrix();
        }
    }
}
