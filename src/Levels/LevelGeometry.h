#pragma once

#include "Foundation/Rectangle.h"

#include <cstdint>
#include <vector>

namespace Ruviv {
class PShaderInstance;
}

struct SceneGeometryNode;

// One quad per rectangle (chunk cells) at depth z, added to the top scene's layer (-1 the current one)
// with the shader instance and the modifier network, its node translated to the chunk's level cell
// (column, row) with the world's y turned upwards. Null without a top scene. Main thread.
SceneGeometryNode* addPlacedGeometry(const std::vector<Rectanglei>& rectangles, float z,
                                     Ruviv::PShaderInstance* shader, int32_t layer, int32_t column, int32_t row);
