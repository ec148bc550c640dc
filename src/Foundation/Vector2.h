#pragma once

#include <cmath>
#include <cstdint>

// The game's two-component float vector: world positions, sizes, offsets, velocities and screen
// positions. A plain value; every result is rounded to a float per component. Any thread.
class Vector2
{
public:
    Vector2() = default;
    Vector2(float x, float y) : x(x), y(y) {}
    // Both components set to one value.
    explicit Vector2(float s) : x(s), y(s) {}
    static Vector2 splat(float s) { return Vector2(s); }

    Vector2 operator+(const Vector2& b) const { return Vector2(x + b.x, y + b.y); }
    Vector2 operator-(const Vector2& b) const { return Vector2(x - b.x, y - b.y); }
    Vector2& operator+=(const Vector2& b) { return *this = *this + b; }
    Vector2 operator*(float s) const { return Vector2(x * s, y * s); }
    // Multiplies both components by 1 / s rounded to a float (one reciprocal, two products); s = 0
    // gives infinite or NaN components.
    Vector2 operator/(float s) const { return *this * (1.0f / s); }
    // Exact float comparison: a NaN component is never equal, so such a vector differs from itself.
    bool operator==(const Vector2& b) const { return x == b.x && y == b.y; }
    bool operator!=(const Vector2& b) const { return x != b.x || y != b.y; }

    static Vector2 mulPerElem(const Vector2& a, const Vector2& b) { return Vector2(a.x * b.x, a.y * b.y); }
    static Vector2 divPerElem(const Vector2& a, const Vector2& b) { return Vector2(a.x / b.x, a.y / b.y); }

    float lengthSqr() const { return x * x + y * y; }
    float length() const { return std::sqrt(lengthSqr()); }
    // Scales the vector to length 1 in place and returns its length before; the zero vector is left
    // unchanged and gives 0.
    float normalize();

    float x = 0.0f;
    float y = 0.0f;
};

// Integer pair: palette cells (column, row), grid cells. A plain value.
class Vector2i
{
public:
    Vector2i() = default;
    Vector2i(int32_t x, int32_t y) : x(x), y(y) {}
    explicit Vector2i(int32_t s) : x(s), y(s) {}
    // Each component truncated toward zero; values beyond the 32-bit range saturate and NaN gives 0.
    explicit Vector2i(const Vector2& v);

    Vector2i operator+(const Vector2i& b) const { return Vector2i(x + b.x, y + b.y); }
    Vector2i operator-(const Vector2i& b) const { return Vector2i(x - b.x, y - b.y); }
    Vector2i& operator+=(const Vector2i& b) { return *this = *this + b; }
    Vector2i operator*(int32_t s) const { return Vector2i(x * s, y * s); }
    // Both components times the scalar in float, then truncated toward zero as from a Vector2.
    Vector2i operator*(float s) const;
    // Both components times 1 / s rounded to a float (one reciprocal, two products), then truncated.
    Vector2i operator/(float s) const { return *this * (1.0f / s); }
    bool operator==(const Vector2i& b) const { return x == b.x && y == b.y; }
    bool operator!=(const Vector2i& b) const { return !(*this == b); }

    static Vector2i mulPerElem(const Vector2i& a, const Vector2i& b)
    {
        return Vector2i(a.x * b.x, a.y * b.y);
    }
    // In float, so components of any size give no integer overflow.
    float lengthSqr() const { return float(x) * float(x) + float(y) * float(y); }
    float length() const { return std::sqrt(lengthSqr()); }

    int32_t x = 0;
    int32_t y = 0;
};

// Wraps an index into 0 .. b − 1 (a cyclic step through a list of b entries): the remainder of
// truncating division, plus b when negative. b must be positive; b ≤ 0 gives 0.
int32_t positiveModulo(int32_t a, int32_t b);

// −1 for negative v, 1 for positive v, 0 for both zeros and for NaN.
int32_t signum(float v);

// v truncated toward zero into the 32-bit range: values beyond it saturate, NaN gives 0.
int32_t truncateToInt32(double v);
