/*
 * Implements the longer operations of the vector maths: conversion between quaternions and
 * matrices, spherical blending, rotation builders, inverses, and camera and projection matrices.
 * Elements are addressed column first, so getElem(1, 2) is row 2 of column 1, and constructor
 * arguments are columns. The affine and rigid 4x4 inverses go through Transform3 and a 3x3 inverse
 * or transpose, while the general 4x4 inverse and determinant share one cofactor table. Results
 * depend on the arguments alone; unit axes, unit quaternions and invertible matrices are up to the
 * caller.
 */
#include "math/Vectormath.h"

#include <cmath>

namespace Vectormath::Aos {

// Sums and differences of mirrored elements equal four times a product of two components, so
// dividing by s, four times one component, yields the others. For an orthonormal matrix the chosen
// s is at least 2.
Quat::Quat(const Matrix3& m)
{
    const float xx = m.getElem(0, 0);
    const float yy = m.getElem(1, 1);
    const float zz = m.getElem(2, 2);
    const float trace = xx + yy + zz;
    // Divide by the largest of the four candidate terms so that no step loses precision.
    if (trace > 0.0f) {
        // Here s is 4w. A quarter turn about z has trace 1, so s is 2.828, z is (1 + 1) / 2.828 =
        // 0.707 and w is 0.25 * 2.828 = 0.707.
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        *this = Quat((m.getElem(1, 2) - m.getElem(2, 1)) / s, (m.getElem(2, 0) - m.getElem(0, 2)) / s,
                     (m.getElem(0, 1) - m.getElem(1, 0)) / s, 0.25f * s);
    } else if (xx > yy && xx > zz) {
        // Here s is 4x. A half turn about x has the diagonal (1, -1, -1) and trace -1, giving s =
        // 4 and x = 1; w is 0, so the first branch could not divide by it.
        const float s = std::sqrt(1.0f + xx - yy - zz) * 2.0f;
        *this = Quat(0.25f * s, (m.getElem(1, 0) + m.getElem(0, 1)) / s,
                     (m.getElem(2, 0) + m.getElem(0, 2)) / s, (m.getElem(1, 2) - m.getElem(2, 1)) / s);
    } else if (yy > zz) {
        const float s = std::sqrt(1.0f + yy - xx - zz) * 2.0f;
        *this = Quat((m.getElem(1, 0) + m.getElem(0, 1)) / s, 0.25f * s,
                     (m.getElem(2, 1) + m.getElem(1, 2)) / s, (m.getElem(2, 0) - m.getElem(0, 2)) / s);
    } else {
        // Ties also end here: with xx equal to zz and both above yy, z is as good a divisor as x.
        const float s = std::sqrt(1.0f + zz - xx - yy) * 2.0f;
        *this = Quat((m.getElem(2, 0) + m.getElem(0, 2)) / s, (m.getElem(2, 1) + m.getElem(1, 2)) / s,
                     0.25f * s, (m.getElem(0, 1) - m.getElem(1, 0)) / s);
    }
}

Quat Quat::rotation(float radians, const Vector3& unitAxis)
{
    // The quaternion acts on both sides of the vector in rotate, each side adding half the turn. A
    // quarter turn about z is therefore (0, 0, 0.707, 0.707).
    const float half = radians * 0.5f;
    return Quat(unitAxis * std::sin(half), std::cos(half));
}

Quat slerp(float t, const Quat& a, const Quat& b)
{
    Quat start = a;
    float cosAngle = dot(a, b);
    // q and -q are the same rotation, so flipping the start changes only the path. The cosine is
    // flipped with it to stay the one between the two quaternions blended.
    if (cosAngle < 0.0f) {
        cosAngle = -cosAngle;
        start = -start;
    }
    float s0 = 1.0f - t;
    float s1 = t;
    // Near a cosine of 1 the sine in the divisor goes to 0, and rounding could push the cosine
    // above 1, where acos gives NaN. At the 0.999 limit the sine is still about 0.045.
    if (cosAngle < 0.999f) {
        const float angle = std::acos(cosAngle);
        const float recipSin = 1.0f / std::sin(angle);
        s0 = std::sin((1.0f - t) * angle) * recipSin;
        s1 = std::sin(t * angle) * recipSin;
    }
    // The sine weights keep unit length: at a cosine of 0.5 and t = 0.5 both are 0.577. The linear
    // weights fall slightly short, about 0.99975 at worst, and the result is not renormalised.
    return start * s0 + b * s1;
}

Vector3 rotate(const Quat& q, const Vector3& v)
{
    // q · v · conj(q) expanded: with u = the vector part and w the scalar part,
    // v + 2w (u × v) + 2 u × (u × v).
    const Vector3 u = q.getXYZ();
    // The doubled cross product is used in both terms, so two cross products are enough.
    const Vector3 t = cross(u, v) * 2.0f;
    return v + t * q.getW() + cross(u, t);
}

// Every quaternion term is a product of two components, so q and -q give the same matrix. The
// formulas rely on unit length; otherwise the columns are not orthonormal.
Matrix3::Matrix3(const Quat& q)
{
    const float x = q.getX();
    const float y = q.getY();
    const float z = q.getZ();
    const float w = q.getW();
    c[0] = Vector3(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y));
    c[1] = Vector3(2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x));
    c[2] = Vector3(2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y));
}

Matrix3 Matrix3::rotationX(float radians)
{
    const float s = std::sin(radians);
    const float c = std::cos(radians);
    return Matrix3(Vector3::xAxis(), Vector3(0.0f, c, s), Vector3(0.0f, -s, c));
}

// The sines have the opposite signs to those in rotationX and rotationZ because a positive turn
// here takes z towards x: at 90 degrees z becomes +x and x becomes -z.
Matrix3 Matrix3::rotationY(float radians)
{
    const float s = std::sin(radians);
    const float c = std::cos(radians);
    return Matrix3(Vector3(c, 0.0f, -s), Vector3::yAxis(), Vector3(s, 0.0f, c));
}

Matrix3 Matrix3::rotationZ(float radians)
{
    const float s = std::sin(radians);
    const float c = std::cos(radians);
    return Matrix3(Vector3(c, s, 0.0f), Vector3(-s, c, 0.0f), Vector3::zAxis());
}

// The three-matrix product written out. Column 0 lacks the x angle because turning about x leaves
// the x axis in place. With y at 90 degrees, only the difference of the x and z angles still
// matters.
Matrix3 Matrix3::rotationZYX(const Vector3& radians)
{
    const float sx = std::sin(radians.getX());
    const float cx = std::cos(radians.getX());
    const float sy = std::sin(radians.getY());
    const float cy = std::cos(radians.getY());
    const float sz = std::sin(radians.getZ());
    const float cz = std::cos(radians.getZ());
    return Matrix3(Vector3(cz * cy, sz * cy, -sy),
                   Vector3(cz * sy * sx - sz * cx, sz * sy * sx + cz * cx, cy * sx),
                   Vector3(cz * sy * cx + sz * sx, sz * sy * cx - cz * sx, cy * cx));
}

// Sums the identity scaled by c, the axis's outer product scaled by t, and its cross-product
// matrix scaled by s. For the z axis this reduces to rotationZ.
Matrix3 Matrix3::rotation(float radians, const Vector3& unitAxis)
{
    const float s = std::sin(radians);
    const float c = std::cos(radians);
    const float t = 1.0f - c;
    const float x = unitAxis.getX();
    const float y = unitAxis.getY();
    const float z = unitAxis.getZ();
    return Matrix3(Vector3(x * x * t + c, x * y * t + z * s, x * z * t - y * s),
                   Vector3(x * y * t - z * s, y * y * t + c, y * z * t + x * s),
                   Vector3(x * z * t + y * s, y * z * t - x * s, z * z * t + c));
}

Matrix3 Matrix3::scale(const Vector3& s)
{
    return Matrix3(Vector3(s.getX(), 0.0f, 0.0f), Vector3(0.0f, s.getY(), 0.0f),
                   Vector3(0.0f, 0.0f, s.getZ()));
}

Matrix3 inverse(const Matrix3& m)
{
    // Each cross product is perpendicular to two columns, which makes it a row of the inverse
    // before scaling. For scale (2, 4, 5), t0 is (20, 0, 0) and d is 1/40, giving 0.5.
    const Vector3 t0 = cross(m.getCol1(), m.getCol2());
    const Vector3 t1 = cross(m.getCol2(), m.getCol0());
    const Vector3 t2 = cross(m.getCol0(), m.getCol1());
    const float d = 1.0f / dot(m.getCol2(), t2);
    // Gathers all x parts, then y, then z, because the constructor takes columns while t0 to t2
    // are rows.
    return Matrix3(Vector3(t0.getX(), t1.getX(), t2.getX()) * d, Vector3(t0.getY(), t1.getY(), t2.getY()) * d,
                   Vector3(t0.getZ(), t1.getZ(), t2.getZ()) * d);
}

Transform3 inverse(const Transform3& t)
{
    const Matrix3 linear = inverse(t.getUpper3x3());
    const Vector3& p = t.getTranslation();
    // The sum is formed from the last term first.
    const Vector3 moved =
        linear.getCol0() * p.getX() + (linear.getCol1() * p.getY() + linear.getCol2() * p.getZ());
    // Undoing x -> L·x + p gives inverse(L)·x - inverse(L)·p. With scale 2 and translation 6 the
    // new translation is -3.
    return Transform3(linear, -moved);
}

Transform3 orthoInverse(const Transform3& t)
{
    // The transpose equals the inverse only for orthonormal axes; a scale of 2 would stay 2
    // instead of becoming 0.5.
    const Matrix3 linear = transpose(t.getUpper3x3());
    return Transform3(linear, -(linear * t.getTranslation()));
}

Matrix4 affineInverse(const Matrix4& m)
{
    return Matrix4(inverse(Transform3(m)));
}

Matrix4 orthoInverse(const Matrix4& m)
{
    return Matrix4(orthoInverse(Transform3(m)));
}

namespace {

// Cofactors of the sixteen elements (a[column * 4 + row]), transposed: the adjugate, from which
// both the inverse and the determinant follow.
struct Adjugate
{
    float a[16];
    float inv[16];
    explicit Adjugate(const Matrix4& m);
    // Expands along column 0: a[0] to a[3] are its elements, and inv[0], inv[4], inv[8] and
    // inv[12] their cofactors.
    float determinant() const { return a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12]; }
};

Adjugate::Adjugate(const Matrix4& m)
{
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            a[col * 4 + row] = m.getElem(col, row);
        }
    }
    // These four are the cofactors of column 0. The one for a[1] lands in inv[4], which is the
    // transposition, and its leading sign is negative because column plus row is odd.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    // Cofactors of column 3. For an affine matrix the first three vanish and inv[15] is the
    // determinant of the linear part.
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
}

} // namespace

Matrix4 inverse(const Matrix4& m)
{
    const Adjugate adjugate(m);
    // For a diagonal of four 2s the determinant is 16 and each diagonal cofactor 8, so the inverse
    // holds 0.5.
    const float recip = 1.0f / adjugate.determinant();
    Matrix4 result;
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            result.setElem(col, row, adjugate.inv[col * 4 + row] * recip);
        }
    }
    return result;
}

float determinant(const Matrix4& m)
{
    return Adjugate(m).determinant();
}

Matrix4 Matrix4::lookAtFrame(const Point3& eye, const Point3& target, const Vector3& up)
{
    const Vector3 upAxis = normalize(up);
    const Vector3 forward = normalize(target - eye);
    // The cross product's length is the sine of the angle between its inputs, so it needs
    // normalising; up need not be perpendicular to forward.
    const Vector3 right = normalize(cross(forward, upAxis));
    const Vector3 cameraUp = normalize(cross(right, forward));
    return Matrix4(Matrix3(right, cameraUp, -forward), Vector3(eye));
}

Matrix4 Matrix4::perspective(float fovyRadians, float aspect, float zNear, float zFar)
{
    // This is the cotangent of half the angle: 1 for a 90 degree view.
    const float f = std::tan(1.5707964f - 0.5f * fovyRadians);
    const float rangeInv = 1.0f / (zNear - zFar);
    // With near 1 and far 3, column 2 has z = -2 and column 3 z = -3: a point at z = -3 gets 6 - 3
    // = 3, and divided by w = 3 that is 1. zNear must be above 0, or all depths collapse to 1.
    return Matrix4(Vector4(f / aspect, 0.0f, 0.0f, 0.0f), Vector4(0.0f, f, 0.0f, 0.0f),
                   Vector4(0.0f, 0.0f, (zNear + zFar) * rangeInv, -1.0f),
                   Vector4(0.0f, 0.0f, 2.0f * zNear * zFar * rangeInv, 0.0f));
}

Matrix4 Matrix4::frustum(float left, float right, float bottom, float top, float zNear, float zFar)
{
    const float width = right - left;
    const float height = top - bottom;
    const float rangeInv = 1.0f / (zNear - zFar);
    // The off-centre terms sit in column 2 so that they scale with z and become a constant shift
    // after the division by w = -z. In a symmetric volume they are 0.
    return Matrix4(Vector4(2.0f * zNear / width, 0.0f, 0.0f, 0.0f),
                   Vector4(0.0f, 2.0f * zNear / height, 0.0f, 0.0f),
                   Vector4((right + left) / width, (top + bottom) / height, (zNear + zFar) * rangeInv, -1.0f),
                   Vector4(0.0f, 0.0f, 2.0f * zNear * zFar * rangeInv, 0.0f));
}

Matrix4 Matrix4::orthographic(float left, float right, float bottom, float top, float zNear, float zFar)
{
    const float width = right - left;
    const float height = top - bottom;
    // w stays 1, so the shifts belong in column 3. With left 0 and right 800, x = 0 maps to -1 and
    // x = 800 to 1. zNear may be 0 or negative here.
    return Matrix4(
        Vector4(2.0f / width, 0.0f, 0.0f, 0.0f), Vector4(0.0f, 2.0f / height, 0.0f, 0.0f),
        Vector4(0.0f, 0.0f, 2.0f / (zNear - zFar), 0.0f),
        Vector4(-(right + left) / width, -(top + bottom) / height, (zNear + zFar) / (zNear - zFar), 1.0f));
}

Matrix4 Matrix4::affineMultiply(const Matrix4& left, const Matrix4& right)
{
    const Matrix3 axes(left * right.getCol0().getXYZ(), left * right.getCol1().getXYZ(),
                       left * right.getCol2().getXYZ());
    // Wrapping the translation as a Point3 is what adds left's own translation: shifts of 5 and 3
    // make 8. As a Vector3 it would stay 3.
    return Matrix4(axes, Vector3(left * Point3(right.getTranslation())));
}

} // namespace Vectormath::Aos
