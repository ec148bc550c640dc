#pragma once

// What one move of a box along one axis met: whether a cell stopped it, the axis that hit (0 when
// nothing did), the signed distance travelled, and the normal of the cell face it met (minus the sign
// of the attempted move, 0 without a hit). A plain value.
struct AxisContact
{
    bool hit = false;
    int axis = 0;
    float moved = 0.0f;
    float normal = 0.0f;
};
