#include "Foundation/BezierCurve.h"

#include <algorithm>

void BezierCurve::build(const Vector2& p0, const Vector2& p1, const Vector2& p2, const Vector2& p3,
                        float sampleCount)
{
    points.clear();
    // One sample has no step (t would be 0 / 0); it is the start point.
    if (sampleCount == 1.0f) {
        points.push_back(p0);
        return;
    }
    for (int i = 0; static_cast<float>(i) < sampleCount; ++i) {
        const float t = static_cast<float>(i) / (sampleCount - 1.0f);
        const float u = 1.0f - t;
        points.push_back(p0 * (u * u * u) + p1 * (3.0f * u * u * t) + p2 * (3.0f * u * t * t) +
                         p3 * (t * t * t));
    }
}

float BezierCurve::evaluate(float x) const
{
    if (points.empty()) {
        return 0.0f;
    }
    int lo = 0;
    int hi = static_cast<int>(points.size()) - 1;
    int index = -1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (points[mid].x < x) {
            lo = mid + 1;
        } else if (points[mid].x == x) {
            index = mid;
            break;
        } else {
            hi = mid - 1;
        }
    }
    if (index < 0) {
        // Past the last point the search ends one beyond it; the last segment then gives its end.
        index = std::min(lo, static_cast<int>(points.size()) - 1);
    }
    if (index == 0) {
        return points[0].y;
    }
    const Vector2& a = points[index - 1];
    const Vector2& b = points[index];
    const float dx = b.x - a.x;
    if (!(dx > 0.0f)) {
        return b.y;
    }
    const float f = std::clamp((x - a.x) / dx, 0.0f, 1.0f);
    return a.y + (b.y - a.y) * f;
}
