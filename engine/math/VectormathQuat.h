#pragma once

#include "math/VectormathVector.h"

// Rotation quaternion of the shared vector maths; a plain single-precision value. Any thread.
namespace Vectormath::Aos {

class Matrix3;

// Rotation as a unit quaternion (x, y, z, w); (0, 0, 0, 1) is the identity and the default.
class Quat
{
public:
    Quat() = default;
    Quat(float x, float y, float z, float w) : e{x, y, z, w} {}
    Quat(const Vector3& xyz, float w) : e{xyz.getX(), xyz.getY(), xyz.getZ(), w} {}
    // The rotation of an orthonormal matrix (columns of unit length, determinant 1).
    explicit Quat(const Matrix3& rotation);

    static Quat identity() { return Quat(); }
    // Right-handed rotation by an angle in radians about a unit axis (the axis is not normalised).
    static Quat rotation(float radians, const Vector3& unitAxis);
    static Quat rotationX(float radians) { return rotation(radians, Vector3::xAxis()); }
    static Quat rotationY(float radians) { return rotation(radians, Vector3::yAxis()); }
    static Quat rotationZ(float radians) { return rotation(radians, Vector3::zAxis()); }

    float getX() const { return e[0]; }
    float getY() const { return e[1]; }
    float getZ() const { return e[2]; }
    float getW() const { return e[3]; }
    Vector3 getXYZ() const { return Vector3(e[0], e[1], e[2]); }
    Quat& setX(float value) { return e[0] = value, *this; }
    Quat& setY(float value) { return e[1] = value, *this; }
    Quat& setZ(float value) { return e[2] = value, *this; }
    Quat& setW(float value) { return e[3] = value, *this; }
    // Component 0 (x) to 3 (w); any other index is a programmer error.
    float getElem(int index) const { return e[index]; }
    float operator[](int index) const { return e[index]; }

    Quat operator+(const Quat& q) const { return Quat(getXYZ() + q.getXYZ(), e[3] + q.e[3]); }
    Quat operator-(const Quat& q) const { return Quat(getXYZ() - q.getXYZ(), e[3] - q.e[3]); }
    Quat operator-() const { return Quat(-e[0], -e[1], -e[2], -e[3]); }
    Quat operator*(float s) const { return Quat(e[0] * s, e[1] * s, e[2] * s, e[3] * s); }
    // Hamilton product: the rotation q applied first, then this one.
    Quat operator*(const Quat& q) const
    {
        return Quat(e[3] * q.e[0] + e[0] * q.e[3] + e[1] * q.e[2] - e[2] * q.e[1],
                    e[3] * q.e[1] + e[1] * q.e[3] + e[2] * q.e[0] - e[0] * q.e[2],
                    e[3] * q.e[2] + e[2] * q.e[3] + e[0] * q.e[1] - e[1] * q.e[0],
                    e[3] * q.e[3] - e[0] * q.e[0] - e[1] * q.e[1] - e[2] * q.e[2]);
    }
    Quat& operator*=(const Quat& q) { return *this = *this * q; }

private:
    float e[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

inline Quat operator*(float s, const Quat& q)
{
    return q * s;
}

// The inverse rotation of a unit quaternion: (−x, −y, −z, w).
inline Quat conj(const Quat& q)
{
    return Quat(-q.getXYZ(), q.getW());
}

inline float dot(const Quat& a, const Quat& b)
{
    return dot(a.getXYZ(), b.getXYZ()) + a.getW() * b.getW();
}

// Squared length x² + y² + z² + w².
inline float norm(const Quat& q)
{
    return dot(q, q);
}

inline float length(const Quat& q)
{
    return std::sqrt(norm(q));
}

// No guard against the zero quaternion.
inline Quat normalize(const Quat& q)
{
    return q * (1.0f / length(q));
}

// Component-wise blend a + (b − a) · t, not normalised.
inline Quat lerp(float t, const Quat& a, const Quat& b)
{
    return a + (b - a) * t;
}

// Spherical blend along the shorter arc: when dot(a, b) < 0 the start is negated; for nearly equal
// rotations (cosine 0.999 or more) the blend is linear.
Quat slerp(float t, const Quat& a, const Quat& b);

// The vector turned by a unit quaternion (q · v · conj(q)).
Vector3 rotate(const Quat& unitQuat, const Vector3& v);

} // namespace Vectormath::Aos
