#pragma once

#include <algorithm>
#include <cmath>

// Single-precision vector values shared by the engine and the game: Vector3 (a direction or offset,
// which translations leave alone), Point3 (a position, which translations move) and Vector4 (a
// homogeneous vector, also four packed shader scalars). Every type is a plain value: copied freely,
// no heap, no virtual operations; every operation computes in single precision. Any thread.
namespace Vectormath::Aos {

class Point3;
class Vector4;

// Direction or offset in 3-D: a matrix applies only its linear part to it.
class Vector3
{
public:
    Vector3() = default;
    Vector3(float x, float y, float z) : e{x, y, z} {}
    // All three components set to one value.
    explicit Vector3(float scalar) : e{scalar, scalar, scalar} {}
    // The position taken as its offset from the origin.
    explicit Vector3(const Point3& point);

    static Vector3 xAxis() { return Vector3(1.0f, 0.0f, 0.0f); }
    static Vector3 yAxis() { return Vector3(0.0f, 1.0f, 0.0f); }
    static Vector3 zAxis() { return Vector3(0.0f, 0.0f, 1.0f); }

    float getX() const { return e[0]; }
    float getY() const { return e[1]; }
    float getZ() const { return e[2]; }
    // The setters return the vector so that calls can be chained.
    Vector3& setX(float value) { return e[0] = value, *this; }
    Vector3& setY(float value) { return e[1] = value, *this; }
    Vector3& setZ(float value) { return e[2] = value, *this; }
    // Component 0 (x), 1 (y) or 2 (z); any other index is a programmer error.
    float getElem(int index) const { return e[index]; }
    Vector3& setElem(int index, float value) { return e[index] = value, *this; }
    float& operator[](int index) { return e[index]; }
    float operator[](int index) const { return e[index]; }

    // Exact component comparison (no tolerance).
    bool equals(const Vector3& o) const { return e[0] == o.e[0] && e[1] == o.e[1] && e[2] == o.e[2]; }

    Vector3 operator+(const Vector3& v) const { return Vector3(e[0] + v.e[0], e[1] + v.e[1], e[2] + v.e[2]); }
    Vector3 operator-(const Vector3& v) const { return Vector3(e[0] - v.e[0], e[1] - v.e[1], e[2] - v.e[2]); }
    Vector3 operator-() const { return Vector3(-e[0], -e[1], -e[2]); }
    Vector3 operator*(float s) const { return Vector3(e[0] * s, e[1] * s, e[2] * s); }
    // Division by a scalar multiplies by its reciprocal.
    Vector3 operator/(float s) const { return *this * (1.0f / s); }
    Vector3& operator+=(const Vector3& v) { return *this = *this + v; }
    Vector3& operator-=(const Vector3& v) { return *this = *this - v; }
    Vector3& operator*=(float s) { return *this = *this * s; }
    Vector3& operator/=(float s) { return *this = *this / s; }

private:
    float e[3] = {0.0f, 0.0f, 0.0f};
};

// Position in 3-D: a matrix applies its translation to it.
class Point3
{
public:
    Point3() = default;
    Point3(float x, float y, float z) : e{x, y, z} {}
    explicit Point3(float scalar) : e{scalar, scalar, scalar} {}
    // The position at this offset from the origin.
    explicit Point3(const Vector3& offset) : e{offset.getX(), offset.getY(), offset.getZ()} {}

    float getX() const { return e[0]; }
    float getY() const { return e[1]; }
    float getZ() const { return e[2]; }
    Point3& setX(float value) { return e[0] = value, *this; }
    Point3& setY(float value) { return e[1] = value, *this; }
    Point3& setZ(float value) { return e[2] = value, *this; }
    float getElem(int index) const { return e[index]; }
    Point3& setElem(int index, float value) { return e[index] = value, *this; }
    float& operator[](int index) { return e[index]; }
    float operator[](int index) const { return e[index]; }

    bool equals(const Point3& o) const { return e[0] == o.e[0] && e[1] == o.e[1] && e[2] == o.e[2]; }

    // The offset from p to this point.
    Vector3 operator-(const Point3& p) const { return Vector3(e[0] - p.e[0], e[1] - p.e[1], e[2] - p.e[2]); }
    Point3 operator+(const Vector3& v) const { return Point3(e[0] + v[0], e[1] + v[1], e[2] + v[2]); }
    Point3 operator-(const Vector3& v) const { return Point3(e[0] - v[0], e[1] - v[1], e[2] - v[2]); }
    Point3& operator+=(const Vector3& v) { return *this = *this + v; }
    Point3& operator-=(const Vector3& v) { return *this = *this - v; }

private:
    float e[3] = {0.0f, 0.0f, 0.0f};
};

inline Vector3::Vector3(const Point3& point) : e{point.getX(), point.getY(), point.getZ()} {}

// Homogeneous 4-D vector. From a Vector3 it takes w = 0, from a Point3 w = 1.
class Vector4
{
public:
    Vector4() = default;
    Vector4(float x, float y, float z, float w) : e{x, y, z, w} {}
    Vector4(const Vector3& xyz, float w) : e{xyz.getX(), xyz.getY(), xyz.getZ(), w} {}
    explicit Vector4(const Vector3& v) : Vector4(v, 0.0f) {}
    explicit Vector4(const Point3& p) : e{p.getX(), p.getY(), p.getZ(), 1.0f} {}
    explicit Vector4(float scalar) : e{scalar, scalar, scalar, scalar} {}

    float getX() const { return e[0]; }
    float getY() const { return e[1]; }
    float getZ() const { return e[2]; }
    float getW() const { return e[3]; }
    Vector3 getXYZ() const { return Vector3(e[0], e[1], e[2]); }
    Vector4& setX(float value) { return e[0] = value, *this; }
    Vector4& setY(float value) { return e[1] = value, *this; }
    Vector4& setZ(float value) { return e[2] = value, *this; }
    Vector4& setW(float value) { return e[3] = value, *this; }
    // Replaces x, y and z; w is kept.
    Vector4& setXYZ(const Vector3& v) { return e[0] = v[0], e[1] = v[1], e[2] = v[2], *this; }
    // Component 0 (x) to 3 (w); any other index is a programmer error.
    float getElem(int index) const { return e[index]; }
    Vector4& setElem(int index, float value) { return e[index] = value, *this; }
    float& operator[](int index) { return e[index]; }
    float operator[](int index) const { return e[index]; }

    bool equals(const Vector4& o) const { return getXYZ().equals(o.getXYZ()) && e[3] == o.e[3]; }

    Vector4 operator+(const Vector4& v) const { return Vector4(getXYZ() + v.getXYZ(), e[3] + v.e[3]); }
    Vector4 operator-(const Vector4& v) const { return Vector4(getXYZ() - v.getXYZ(), e[3] - v.e[3]); }
    Vector4 operator-() const { return Vector4(-e[0], -e[1], -e[2], -e[3]); }
    Vector4 operator*(float s) const { return Vector4(e[0] * s, e[1] * s, e[2] * s, e[3] * s); }
    Vector4 operator/(float s) const { return *this * (1.0f / s); }
    Vector4& operator+=(const Vector4& v) { return *this = *this + v; }
    Vector4& operator-=(const Vector4& v) { return *this = *this - v; }
    Vector4& operator*=(float s) { return *this = *this * s; }
    Vector4& operator/=(float s) { return *this = *this / s; }

private:
    float e[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

inline Vector3 operator*(float s, const Vector3& v)
{
    return v * s;
}

inline Vector4 operator*(float s, const Vector4& v)
{
    return v * s;
}

// x1·x2 + y1·y2 + z1·z2, summed in that order.
inline float dot(const Vector3& a, const Vector3& b)
{
    return a.getX() * b.getX() + a.getY() * b.getY() + a.getZ() * b.getZ();
}

inline float dot(const Vector4& a, const Vector4& b)
{
    return a.getX() * b.getX() + a.getY() * b.getY() + a.getZ() * b.getZ() + a.getW() * b.getW();
}

// Right-handed cross product.
inline Vector3 cross(const Vector3& a, const Vector3& b)
{
    return Vector3(a.getY() * b.getZ() - a.getZ() * b.getY(), a.getZ() * b.getX() - a.getX() * b.getZ(),
                   a.getX() * b.getY() - a.getY() * b.getX());
}

inline float lengthSqr(const Vector3& v)
{
    return dot(v, v);
}

inline float lengthSqr(const Vector4& v)
{
    return dot(v, v);
}

inline float length(const Vector3& v)
{
    return std::sqrt(lengthSqr(v));
}

inline float length(const Vector4& v)
{
    return std::sqrt(lengthSqr(v));
}

// The vector times 1 / its length. There is no guard: the zero vector gives non-finite components,
// so a caller that can meet it checks the length first.
inline Vector3 normalize(const Vector3& v)
{
    return v * (1.0f / std::sqrt(lengthSqr(v)));
}

inline Vector4 normalize(const Vector4& v)
{
    return v * (1.0f / std::sqrt(lengthSqr(v)));
}

inline float distSqr(const Point3& a, const Point3& b)
{
    return lengthSqr(a - b);
}

inline float dist(const Point3& a, const Point3& b)
{
    return length(a - b);
}

inline Vector3 mulPerElem(const Vector3& a, const Vector3& b)
{
    return Vector3(a.getX() * b.getX(), a.getY() * b.getY(), a.getZ() * b.getZ());
}

inline Vector3 divPerElem(const Vector3& a, const Vector3& b)
{
    return Vector3(a.getX() / b.getX(), a.getY() / b.getY(), a.getZ() / b.getZ());
}

inline Vector3 absPerElem(const Vector3& v)
{
    return Vector3(std::fabs(v.getX()), std::fabs(v.getY()), std::fabs(v.getZ()));
}

inline Vector3 minPerElem(const Vector3& a, const Vector3& b)
{
    return Vector3(std::min(a.getX(), b.getX()), std::min(a.getY(), b.getY()), std::min(a.getZ(), b.getZ()));
}

inline Vector3 maxPerElem(const Vector3& a, const Vector3& b)
{
    return Vector3(std::max(a.getX(), b.getX()), std::max(a.getY(), b.getY()), std::max(a.getZ(), b.getZ()));
}

inline Point3 minPerElem(const Point3& a, const Point3& b)
{
    return Point3(minPerElem(Vector3(a), Vector3(b)));
}

inline Point3 maxPerElem(const Point3& a, const Point3& b)
{
    return Point3(maxPerElem(Vector3(a), Vector3(b)));
}

inline Vector4 mulPerElem(const Vector4& a, const Vector4& b)
{
    return Vector4(mulPerElem(a.getXYZ(), b.getXYZ()), a.getW() * b.getW());
}

inline float maxElem(const Vector3& v)
{
    return std::max(std::max(v.getX(), v.getY()), v.getZ());
}

inline float minElem(const Vector3& v)
{
    return std::min(std::min(v.getX(), v.getY()), v.getZ());
}

// a + (b − a) · t; t is not clamped.
inline Vector3 lerp(float t, const Vector3& a, const Vector3& b)
{
    return a + (b - a) * t;
}

inline Point3 lerp(float t, const Point3& a, const Point3& b)
{
    return a + (b - a) * t;
}

inline Vector4 lerp(float t, const Vector4& a, const Vector4& b)
{
    return a + (b - a) * t;
}

} // namespace Vectormath::Aos
