#include "Foundation/Rectangle.h"

#include <algorithm>
#include <limits>

namespace {

int32_t saturatedSum(int32_t a, int32_t b)
{
    const int64_t sum = static_cast<int64_t>(a) + b;
    return static_cast<int32_t>(
        std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace

Rectanglei::Rectanglei(int32_t x, int32_t y, int32_t width, int32_t height)
    : top(y), left(x), bottom(saturatedSum(y, height)), right(saturatedSum(x, width))
{
}

bool Rectanglei::contains(float x, float y) const
{
    // Compared in double, where every edge and every float is exact.
    const double px = x;
    const double py = y;
    return left <= px && px < right && top <= py && py < bottom;
}

void Rectanglei::translate(const Vector2i& offset)
{
    left = saturatedSum(left, offset.x);
    right = saturatedSum(right, offset.x);
    top = saturatedSum(top, offset.y);
    bottom = saturatedSum(bottom, offset.y);
}

Vector2 Rectanglei::getCenter() const
{
    // The sums are formed in 64 bits so that edges near the 32-bit limits do not overflow.
    const double x = (static_cast<int64_t>(left) + right) / 2.0;
    const double y = (static_cast<int64_t>(top) + bottom) / 2.0;
    return Vector2(static_cast<float>(x), static_cast<float>(y));
}

void Rectanglei::advanceCell(Vector2i& cell) const
{
    ++cell.x;
    if (cell.x >= right) {
        cell.x = left;
        ++cell.y;
    }
}
