/*
 * Defines the destructors of the controller elements, which add no attributes of their own.
 */
#include "collada/dom/domControllers.h"

namespace Ruviv {

domController::~domController() = default;
domBindShapeMatrix::~domBindShapeMatrix() = default;
domJoints::~domJoints() = default;
domTargets::~domTargets() = default;

} // namespace Ruviv
