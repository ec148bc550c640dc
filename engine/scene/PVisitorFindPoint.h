#pragma once

#include "base/PError.h"
#include "math/Vectormath.h"
#include "scene/PFindTraversal.h"

namespace Ruviv {

class PPointerList;

// Finds the zones of a subtree that contain a world-space point: nodes whose stopTraversal flag is
// set and whose local bounding box holds the point (bounds included), zones below zones too. The
// zones are appended to a list the caller owns, in pre-order.
class PVisitorFindPoint : public PFindTraversal
{
public:
    // zoneList must outlive the finder; it is not cleared first.
    PVisitorFindPoint(const Vectormath::Aos::Point3& point, PPointerList& zoneList)
        : point(point), zoneList(zoneList)
    {
    }

    // Appends a zone holding the point (the point taken into the node's local space through the
    // inverse of its global matrix, which must be up to date). True only when the append fails;
    // getResult is 13 then.
    bool visit(PNode* node) override;

    // PE_RESULT_NO_ERROR, or PE_RESULT_OUT_OF_MEMORY once the list could not grow.
    PResult getResult() const { return result; }

private:
    Vectormath::Aos::Point3 point;
    PPointerList& zoneList;
    PResult result = PE_RESULT_NO_ERROR;
};

} // namespace Ruviv
