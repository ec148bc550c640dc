/*
 * Builds one scene geometry from a list of rectangles and moves its node to a chunk's place in the
 * level.
 */
#include "Levels/LevelGeometry.h"

#include "Presentation/Scene.h"
#include "Presentation/SceneGeometry.h"
#include "Presentation/SceneGeometryNode.h"
#include "Presentation/SceneStack.h"

#include "render/PRenderNode.h"

SceneGeometryNode* addPlacedGeometry(const std::vector<Rectanglei>& rectangles, float z,
                                     Ruviv::PShaderInstance* shader, int32_t layer, int32_t column, int32_t row)
{
    Scene* scene = SceneStack::getInstance().getTopScene();
    if (scene == nullptr) {
        return nullptr;
    }
    SceneGeometry geometry;
    geometry.fromIntRectangles(rectangles, z);
    SceneGeometryNode* node = scene->addGeometryAsNode(geometry, shader, layer, true);
    if (node != nullptr && node->renderNode != nullptr) {
        using Vectormath::Aos::Matrix4;
        using Vectormath::Aos::Vector3;
        // The vertices stay in chunk cells and only the matrix holds the place: column 160, row 9
        // becomes the translation (160, -9, 0).
        node->renderNode->setLocalMatrix(
            Matrix4::translation(Vector3(static_cast<float>(column), -static_cast<float>(row), 0.0f)));
        // Comes after the local matrix is set, so the global one is worked out from the new place.
        node->renderNode->updateGlobalMatrix();
    }
    return node;
}
