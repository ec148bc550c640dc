/*
 * Collects the zone nodes whose local box contains a point, and answers true only when the list
 * cannot grow.
 */
#include "scene/PVisitorFindPoint.h"

#include "base/PPointerList.h"
#include "scene/PNode.h"

namespace Ruviv {

using Vectormath::Aos::Point3;

bool PVisitorFindPoint::visit(PNode* node)
{
    if (!node->getStopTraversal()) {
        return false;
    }
    const Point3 local = Vectormath::Aos::affineInverse(node->getGlobalMatrix()) * point;
    const Point3& minimum = node->getBoundsMinimum();
    const Point3& maximum = node->getBoundsMaximum();
    for (int axis = 0; axis < 3; ++axis) {
        // Written as a negated test so that a NaN coordinate, which fails both comparisons, counts
        // as outside.
        if (!(local[axis] >= minimum[axis] && local[axis] <= maximum[axis])) {
            return false;
        }
    }
    if (zoneList.append(node) == nullptr) {
        result = PE_RESULT_OUT_OF_MEMORY;
        return true;
    }
    return false;
}

} // namespace Ruviv
