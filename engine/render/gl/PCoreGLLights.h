#pragma once

#include <cstdint>

namespace Ruviv {

class PNode;

// Sets up GL's fixed-function lights for drawing the node: of the given scene lights (light
// nodes), the lightCount nearest the centre of the node's bounds go into GL_LIGHT0 onwards, their
// positions and directions in the node's object space (GL applies the model-view matrix loaded for
// the node); ambient lights add to the global ambient instead. Rendering thread, GL context current.
void applyNearestLights(const PNode* node, PNode* const* lights, uint32_t count, uint32_t lightCount);

} // namespace Ruviv
