#pragma once

#include "math/VectormathQuat.h"
#include "math/VectormathVector.h"

// Square matrices of the shared vector maths. Matrices are column-major and multiply column vectors
// from the left (a point p is transformed as M·p); column 3 of a Matrix4 is the translation, and an
// affine Matrix4 has the bottom row (0, 0, 0, 1). Angles are radians, rotations right-handed. Plain
// single-precision values; any thread. Include "core/Vectormath.h" for the whole library.
namespace Vectormath::Aos {

class Transform3;

// 3x3 linear map: columns 0-2.
class Matrix3
{
public:
    Matrix3() = default;
    Matrix3(const Vector3& col0, const Vector3& col1, const Vector3& col2) : c{col0, col1, col2} {}
    // Every element set to one value.
    explicit Matrix3(float scalar) : c{Vector3(scalar), Vector3(scalar), Vector3(scalar)} {}
    // The rotation of a unit quaternion.
    explicit Matrix3(const Quat& unitQuat);

    static Matrix3 identity() { return Matrix3(Vector3::xAxis(), Vector3::yAxis(), Vector3::zAxis()); }
    static Matrix3 rotationX(float radians);
    static Matrix3 rotationY(float radians);
    static Matrix3 rotationZ(float radians);
    // Rz(angles.z) · Ry(angles.y) · Rx(angles.x): x is applied first.
    static Matrix3 rotationZYX(const Vector3& radians);
    // Rotation about a unit axis; the axis is used as given, not normalised.
    static Matrix3 rotation(float radians, const Vector3& unitAxis);
    static Matrix3 rotation(const Quat& unitQuat) { return Matrix3(unitQuat); }
    static Matrix3 scale(const Vector3& s);

    const Vector3& getCol0() const { return c[0]; }
    const Vector3& getCol1() const { return c[1]; }
    const Vector3& getCol2() const { return c[2]; }
    // Column 0 to 2; any other index is a programmer error.
    const Vector3& getCol(int column) const { return c[column]; }
    Matrix3& setCol0(const Vector3& v) { return c[0] = v, *this; }
    Matrix3& setCol1(const Vector3& v) { return c[1] = v, *this; }
    Matrix3& setCol2(const Vector3& v) { return c[2] = v, *this; }
    Matrix3& setCol(int column, const Vector3& v) { return c[column] = v, *this; }
    Vector3 getRow(int row) const { return Vector3(c[0][row], c[1][row], c[2][row]); }
    float getElem(int column, int row) const { return c[column][row]; }
    Matrix3& setElem(int column, int row, float value) { return c[column][row] = value, *this; }
    Vector3& operator[](int column) { return c[column]; }
    const Vector3& operator[](int column) const { return c[column]; }

    Matrix3 operator+(const Matrix3& m) const { return Matrix3(c[0] + m.c[0], c[1] + m.c[1], c[2] + m.c[2]); }
    Matrix3 operator-(const Matrix3& m) const { return Matrix3(c[0] - m.c[0], c[1] - m.c[1], c[2] - m.c[2]); }
    Matrix3 operator-() const { return Matrix3(-c[0], -c[1], -c[2]); }
    Matrix3 operator*(float s) const { return Matrix3(c[0] * s, c[1] * s, c[2] * s); }
    // x·col0 + y·col1 + z·col2.
    Vector3 operator*(const Vector3& v) const { return c[0] * v.getX() + c[1] * v.getY() + c[2] * v.getZ(); }
    Matrix3 operator*(const Matrix3& m) const
    {
        return Matrix3(*this * m.c[0], *this * m.c[1], *this * m.c[2]);
    }
    Matrix3& operator*=(const Matrix3& m) { return *this = *this * m; }

private:
    Vector3 c[3];
};

// 4x4 matrix of four Vector4 columns; column 3 holds the translation.
class Matrix4
{
public:
    Matrix4() = default;
    Matrix4(const Vector4& col0, const Vector4& col1, const Vector4& col2, const Vector4& col3)
        : c{col0, col1, col2, col3}
    {
    }
    // The affine frame with the linear part's columns as axes 0-2 (w = 0) and the translation as
    // column 3 (w = 1): the frame built from three axes and a position.
    Matrix4(const Matrix3& linear, const Vector3& translation)
        : c{Vector4(linear.getCol0()), Vector4(linear.getCol1()), Vector4(linear.getCol2()),
            Vector4(translation, 1.0f)}
    {
    }
    Matrix4(const Quat& unitQuat, const Vector3& translation) : Matrix4(Matrix3(unitQuat), translation) {}
    // The affine transform with w = 0, 0, 0, 1 added to its four columns.
    explicit Matrix4(const Transform3& transform);
    explicit Matrix4(float scalar) : c{Vector4(scalar), Vector4(scalar), Vector4(scalar), Vector4(scalar)} {}

    static Matrix4 identity() { return Matrix4(Matrix3::identity(), Vector3(0.0f)); }
    static Matrix4 rotationX(float radians) { return Matrix4(Matrix3::rotationX(radians), Vector3(0.0f)); }
    static Matrix4 rotationY(float radians) { return Matrix4(Matrix3::rotationY(radians), Vector3(0.0f)); }
    static Matrix4 rotationZ(float radians) { return Matrix4(Matrix3::rotationZ(radians), Vector3(0.0f)); }
    static Matrix4 rotationZYX(const Vector3& radians)
    {
        return Matrix4(Matrix3::rotationZYX(radians), Vector3(0.0f));
    }
    static Matrix4 rotation(float radians, const Vector3& unitAxis)
    {
        return Matrix4(Matrix3::rotation(radians, unitAxis), Vector3(0.0f));
    }
    static Matrix4 rotation(const Quat& unitQuat) { return Matrix4(Matrix3(unitQuat), Vector3(0.0f)); }
    // The diagonal (s.x, s.y, s.z, 1).
    static Matrix4 scale(const Vector3& s) { return Matrix4(Matrix3::scale(s), Vector3(0.0f)); }
    static Matrix4 translation(const Vector3& t) { return Matrix4(Matrix3::identity(), t); }

    // The world frame of a camera at eye looking at target: with f = normalize(target − eye),
    // r = normalize(cross(f, normalize(up))) and v = normalize(cross(r, f)), the columns are r, v,
    // −f and the position eye. Its affine inverse is the view matrix. Eye and target must differ
    // and up must not be parallel to the view direction.
    static Matrix4 lookAtFrame(const Point3& eye, const Point3& target, const Vector3& up);
    // Right-handed projection onto clip space x, y, z in −1..1 of a camera looking along −z, with
    // f = tan(π/2 − fovy/2): columns (f / aspect, 0, 0, 0), (0, f, 0, 0), (0, 0, (n + f)/(n − f), −1),
    // (0, 0, 2·n·f/(n − f), 0). A point at distance near maps to z = −1, one at far to z = 1.
    static Matrix4 perspective(float fovyRadians, float aspect, float zNear, float zFar);
    // Perspective projection of the view volume whose near-plane rectangle is left..right,
    // bottom..top.
    static Matrix4 frustum(float left, float right, float bottom, float top, float zNear, float zFar);
    // Parallel projection: columns (2/(r − l), 0, 0, 0), (0, 2/(t − b), 0, 0), (0, 0, 2/(n − f), 0),
    // (−(r + l)/(r − l), −(t + b)/(t − b), (n + f)/(n − f), 1).
    static Matrix4 orthographic(float left, float right, float bottom, float top, float zNear, float zFar);
    // Product of two affine matrices: the right matrix's columns 0-2 transformed as vectors, its
    // column 3 as a point; the result's bottom row is exactly (0, 0, 0, 1).
    static Matrix4 affineMultiply(const Matrix4& left, const Matrix4& right);

    const Vector4& getCol0() const { return c[0]; }
    const Vector4& getCol1() const { return c[1]; }
    const Vector4& getCol2() const { return c[2]; }
    const Vector4& getCol3() const { return c[3]; }
    // Column 0 to 3; any other index is a programmer error.
    const Vector4& getCol(int column) const { return c[column]; }
    Matrix4& setCol0(const Vector4& v) { return c[0] = v, *this; }
    Matrix4& setCol1(const Vector4& v) { return c[1] = v, *this; }
    Matrix4& setCol2(const Vector4& v) { return c[2] = v, *this; }
    Matrix4& setCol3(const Vector4& v) { return c[3] = v, *this; }
    Matrix4& setCol(int column, const Vector4& v) { return c[column] = v, *this; }
    Vector4 getRow(int row) const { return Vector4(c[0][row], c[1][row], c[2][row], c[3][row]); }
    float getElem(int column, int row) const { return c[column][row]; }
    Matrix4& setElem(int column, int row, float value) { return c[column][row] = value, *this; }
    Vector4& operator[](int column) { return c[column]; }
    const Vector4& operator[](int column) const { return c[column]; }

    // x, y and z of column 3; setTranslation leaves its w untouched.
    Vector3 getTranslation() const { return c[3].getXYZ(); }
    Matrix4& setTranslation(const Vector3& t) { return c[3].setXYZ(t), *this; }
    // The xyz parts of columns 0-2.
    Matrix3 getUpper3x3() const { return Matrix3(c[0].getXYZ(), c[1].getXYZ(), c[2].getXYZ()); }
    // Replaces the xyz parts of columns 0-2; their w and column 3 are kept.
    Matrix4& setUpper3x3(const Matrix3& m)
    {
        return c[0].setXYZ(m.getCol0()), c[1].setXYZ(m.getCol1()), c[2].setXYZ(m.getCol2()), *this;
    }

    Matrix4 operator+(const Matrix4& m) const
    {
        return Matrix4(c[0] + m.c[0], c[1] + m.c[1], c[2] + m.c[2], c[3] + m.c[3]);
    }
    Matrix4 operator-(const Matrix4& m) const
    {
        return Matrix4(c[0] - m.c[0], c[1] - m.c[1], c[2] - m.c[2], c[3] - m.c[3]);
    }
    Matrix4 operator-() const { return Matrix4(-c[0], -c[1], -c[2], -c[3]); }
    Matrix4 operator*(float s) const { return Matrix4(c[0] * s, c[1] * s, c[2] * s, c[3] * s); }
    // The full product: col0·v.x + col1·v.y + col2·v.z + col3·v.w, summed in that order.
    Vector4 operator*(const Vector4& v) const
    {
        return c[0] * v.getX() + c[1] * v.getY() + c[2] * v.getZ() + c[3] * v.getW();
    }
    // A vector takes only the linear part: x·col0 + y·col1 + z·col2 (xyz parts).
    Vector3 operator*(const Vector3& v) const { return getUpper3x3() * v; }
    // A point also takes the translation: x·col0 + y·col1 + z·col2 + col3 (xyz parts).
    Point3 operator*(const Point3& p) const { return Point3(getUpper3x3() * Vector3(p) + getTranslation()); }
    // This matrix times each column of m.
    Matrix4 operator*(const Matrix4& m) const
    {
        return Matrix4(*this * m.c[0], *this * m.c[1], *this * m.c[2], *this * m.c[3]);
    }
    Matrix4& operator*=(const Matrix4& m) { return *this = *this * m; }

private:
    Vector4 c[4];
};

inline Matrix3 operator*(float s, const Matrix3& m)
{
    return m * s;
}

inline Matrix4 operator*(float s, const Matrix4& m)
{
    return m * s;
}

inline Matrix3 transpose(const Matrix3& m)
{
    return Matrix3(m.getRow(0), m.getRow(1), m.getRow(2));
}

inline Matrix4 transpose(const Matrix4& m)
{
    return Matrix4(m.getRow(0), m.getRow(1), m.getRow(2), m.getRow(3));
}

inline float determinant(const Matrix3& m)
{
    return dot(m.getCol2(), cross(m.getCol0(), m.getCol1()));
}

// The cross products of the column pairs divided by the determinant. No guard against a singular
// matrix (its inverse has non-finite elements).
Matrix3 inverse(const Matrix3& m);
// The general 4x4 inverse by cofactors; no guard against a singular matrix.
Matrix4 inverse(const Matrix4& m);
float determinant(const Matrix4& m);
// Inverse of an affine matrix (bottom row 0, 0, 0, 1): through Transform3, so the result's bottom
// row is exactly (0, 0, 0, 1). No guard against a singular linear part.
Matrix4 affineInverse(const Matrix4& m);
// Inverse of a rigid transform (orthonormal linear part): the transposed rotation and the
// translation turned back.
Matrix4 orthoInverse(const Matrix4& m);

} // namespace Vectormath::Aos
