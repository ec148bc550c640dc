/*
 * Builds one unit rectangle as a scene node when constructed and from then on changes only that
 * node's local matrix, so following a box needs no new geometry. Construction stops early without
 * a top scene or a shader; the node then stays null and place does nothing.
 */
#include "Server/BoundingBoxOutline.h"

#include "Foundation/Constants.h"
#include "Foundation/Random.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneGeometry.h"
#include "Presentation/SceneGeometryNode.h"
#include "Presentation/SceneStack.h"
#include "Presentation/Shader.h"

#include "render/PRenderNode.h"

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

// The outline lies in front of the level's layers.
constexpr float kDepth = 5.0f;
constexpr uint32_t kClampToEdge = 2;

} // namespace

BoundingBoxOutline::BoundingBoxOutline()
{
    Scene* scene = SceneStack::getInstance().getTopScene();
    if (scene == nullptr) {
        return;
    }
    bool first = false;
    Shader* shader = obtainShader("boundingBoxShader", "mesh_vert", "font_frag", false, first);
    if (shader == nullptr) {
        return;
    }
    // The tint's alpha of 0.5 shows through only with blending, which is switched on when
    // obtainShader sets first.
    if (first) {
        shader->enableBlending();
    }
    createInstance(shader);
    setTexture("texture", scene->loadTexture("white", kClampToEdge));
    const float red = randomFloat(0.0f, 1.0f);
    const float green = randomFloat(0.0f, 1.0f);
    const float blue = randomFloat(0.0f, 1.0f);
    setVector("tint", Vector4(red, green, blue, 0.5f));
    SceneGeometry geometry;
    geometry.fromRectangles({Rectanglef(0.0f, 0.0f, 1.0f, 1.0f)}, kDepth);
    node = scene->addGeometryAsNode(geometry, instance);
}

BoundingBoxOutline::~BoundingBoxOutline()
{
    destroyGeometryNode(node);
}

bool BoundingBoxOutline::isShown()
{
    return isDebugSwitchOn(DEBUGGING_VIEW_BOUNDING_BOXES);
}

void BoundingBoxOutline::place(const Rectanglef& rect)
{
    if (node == nullptr || node->renderNode == nullptr) {
        return;
    }
    // The translation is set after the scale and is not scaled by it: a 1 by 2 box with left 3 and
    // top 2 is put at (3, -2).
    Matrix4 matrix = Matrix4::scale(Vector3(rect.size.x, rect.size.y, 1.0f));
    matrix.setTranslation(Vector3(rect.getLeft(), -rect.getTop(), 0.0f));
    node->renderNode->setLocalMatrix(matrix);
}
