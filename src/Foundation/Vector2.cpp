#include "Foundation/Vector2.h"

#include <cmath>
#include <limits>

float Vector2::normalize()
{
    const float len = length();
    if (len == 0.0f) {
        return 0.0f;
    }
    x /= len;
    y /= len;
    return len;
}

Vector2i::Vector2i(const Vector2& v) : x(truncateToInt32(v.x)), y(truncateToInt32(v.y)) {}

Vector2i Vector2i::operator*(float s) const
{
    return Vector2i(Vector2(float(x) * s, float(y) * s));
}

int32_t positiveModulo(int32_t a, int32_t b)
{
    if (b <= 0) {
        return 0;
    }
    const int32_t r = a % b;
    return r < 0 ? r + b : r;
}

int32_t signum(float v)
{
    if (v < 0.0f) {
        return -1;
    }
    return v > 0.0f ? 1 : 0;
}

int32_t truncateToInt32(double v)
{
    // Converting a double outside the int32 range is undefined behaviour, so the range is checked
    // first; the bounds are exact in double.
    if (std::isnan(v)) {
        return 0;
    }
    if (v >= 2147483648.0) {
        return std::numeric_limits<int32_t>::max();
    }
    if (v <= -2147483649.0) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(v);
}
