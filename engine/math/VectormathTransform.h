#pragma once

#include "math/VectormathMatrix.h"

// Affine 3x4 transform of the shared vector maths; a plain single-precision value. Any thread.
namespace Vectormath::Aos {

// Affine transform: columns 0-2 the linear part, column 3 the translation (an implied bottom row
// of 0, 0, 0, 1).
class Transform3
{
public:
    Transform3() = default;
    Transform3(const Vector3& col0, const Vector3& col1, const Vector3& col2, const Vector3& col3)
        : c{col0, col1, col2, col3}
    {
    }
    Transform3(const Matrix3& linear, const Vector3& translation)
        : c{linear.getCol0(), linear.getCol1(), linear.getCol2(), translation}
    {
    }
    // The xyz parts of the four columns; the bottom row of m is not looked at.
    explicit Transform3(const Matrix4& m)
        : c{m.getCol0().getXYZ(), m.getCol1().getXYZ(), m.getCol2().getXYZ(), m.getCol3().getXYZ()}
    {
    }

    static Transform3 identity() { return Transform3(Matrix3::identity(), Vector3(0.0f)); }
    static Transform3 rotation(float radians, const Vector3& unitAxis)
    {
        return Transform3(Matrix3::rotation(radians, unitAxis), Vector3(0.0f));
    }
    static Transform3 rotation(const Quat& unitQuat) { return Transform3(Matrix3(unitQuat), Vector3(0.0f)); }
    static Transform3 scale(const Vector3& s) { return Transform3(Matrix3::scale(s), Vector3(0.0f)); }
    static Transform3 translation(const Vector3& t) { return Transform3(Matrix3::identity(), t); }

    const Vector3& getCol0() const { return c[0]; }
    const Vector3& getCol1() const { return c[1]; }
    const Vector3& getCol2() const { return c[2]; }
    const Vector3& getCol3() const { return c[3]; }
    Transform3& setCol0(const Vector3& v) { return c[0] = v, *this; }
    Transform3& setCol1(const Vector3& v) { return c[1] = v, *this; }
    Transform3& setCol2(const Vector3& v) { return c[2] = v, *this; }
    Transform3& setCol3(const Vector3& v) { return c[3] = v, *this; }
    // Column 0 to 3; any other index is a programmer error.
    const Vector3& getCol(int column) const { return c[column]; }
    Transform3& setCol(int column, const Vector3& v) { return c[column] = v, *this; }
    float getElem(int column, int row) const { return c[column][row]; }
    Transform3& setElem(int column, int row, float value) { return c[column][row] = value, *this; }
    Vector3& operator[](int column) { return c[column]; }
    const Vector3& operator[](int column) const { return c[column]; }

    const Vector3& getTranslation() const { return c[3]; }
    Transform3& setTranslation(const Vector3& t) { return c[3] = t, *this; }
    Matrix3 getUpper3x3() const { return Matrix3(c[0], c[1], c[2]); }
    Transform3& setUpper3x3(const Matrix3& m)
    {
        return c[0] = m.getCol0(), c[1] = m.getCol1(), c[2] = m.getCol2(), *this;
    }

    // A vector takes only the linear part.
    Vector3 operator*(const Vector3& v) const { return getUpper3x3() * v; }
    // A point also takes the translation.
    Point3 operator*(const Point3& p) const { return Point3(getUpper3x3() * Vector3(p) + c[3]); }
    // This transform applied after t.
    Transform3 operator*(const Transform3& t) const
    {
        return Transform3(getUpper3x3() * t.getUpper3x3(), getUpper3x3() * t.c[3] + c[3]);
    }

private:
    Vector3 c[4];
};

inline Matrix4::Matrix4(const Transform3& t)
    : c{Vector4(t.getCol0()), Vector4(t.getCol1()), Vector4(t.getCol2()), Vector4(t.getCol3(), 1.0f)}
{
}

// With t0 = cross(c1, c2), t1 = cross(c2, c0), t2 = cross(c0, c1) and d = 1 / dot(c2, t2): the
// columns (t0.x, t1.x, t2.x)·d, (t0.y, t1.y, t2.y)·d, (t0.z, t1.z, t2.z)·d and the translation
// −(i0·t.x + i1·t.y + i2·t.z). No guard against a zero determinant.
Transform3 inverse(const Transform3& t);
// Inverse of a rigid transform (orthonormal linear part).
Transform3 orthoInverse(const Transform3& t);

} // namespace Vectormath::Aos
