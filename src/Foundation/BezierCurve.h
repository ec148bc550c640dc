#pragma once

#include "Foundation/Vector2.h"

#include <vector>

// A cubic Bézier curve sampled into points of increasing x, read as a function y(x): the game pad
// uses one as the response curve of a stick. A plain value; one thread at a time.
class BezierCurve
{
public:
    // Replaces the points with sampleCount samples B(i / (sampleCount − 1)) for i = 0, 1, … while
    // i < sampleCount, from P0 (t = 0) to P3 (t = 1). A count of 1 gives P0 alone; a count of 0 or
    // less no points.
    void build(const Vector2& p0, const Vector2& p1, const Vector2& p2, const Vector2& p3, float sampleCount);

    // y at x, interpolated linearly between the two points around x: a point's own y at its x,
    // the first point's y below the first x and the last point's y above the last x; 0 without
    // points.
    float evaluate(float x) const;

    const std::vector<Vector2>& getPoints() const { return points; }

private:
    std::vector<Vector2> points;
};
