/*
 * Turns transform elements into 4x4 matrices, with optional animation applied on the way. Each
 * class's refresh copies the parsed numbers into named members; getPreparedValues lays those
 * members out again as a flat array in content order, and buildMatrix computes a matrix from such
 * an array. The shared getMatrix chains the last two around the animation step, so an animation
 * works on the same components the document wrote. After the parsed values change, refresh has to
 * run before getMatrix reflects them.
 */
#include "collada/dom/domTransforms.h"

#include "collada/import14/PColladaAnimationTargets.h"

#include <cmath>

namespace Ruviv {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

namespace {

// Reads three consecutive floats, so the caller must point at least three before the end of the
// array.
Vector3 vectorAt(const float* values)
{
    return Vector3(values[0], values[1], values[2]);
}

// Inverse of vectorAt; the two must agree on component order for values to survive refresh and
// getPreparedValues.
void putVector(const Vector3& v, float* values)
{
    values[0] = v.getX();
    values[1] = v.getY();
    values[2] = v.getZ();
}

// Scales by 1 / length, as written: a zero vector becomes non-finite.
Vector3 normalise(const Vector3& v)
{
    const float x = v.getX();
    const float y = v.getY();
    const float z = v.getZ();
    const float scale = 1.0f / std::sqrt(x * x + y * y + z * z);
    return Vector3(x * scale, y * scale, z * scale);
}

// Right-handed and order-dependent: x cross y gives z, and swapping the arguments flips the sign.
Vector3 crossProduct(const Vector3& a, const Vector3& b)
{
    return Vector3(a.getY() * b.getZ() - a.getZ() * b.getY(), a.getZ() * b.getX() - a.getX() * b.getZ(),
                   a.getX() * b.getY() - a.getY() * b.getX());
}

} // namespace

domTranslate::~domTranslate() = default;
domRotate::~domRotate() = default;
domScale::~domScale() = default;
domMatrix::~domMatrix() = default;
domLookat::~domLookat() = default;
domSkew::~domSkew() = default;

// Works on a local copy, so the element's members stay unanimated and one element can be evaluated
// at different times. The returned reference is the caller's own result.
Matrix4& daeElementTransform::getMatrix(Matrix4& result, const PDaeAnimationOverrideBinding* binding,
                                        float time) const
{
    // Has to hold the largest layout, the 16 values of domMatrix.
    float prepared[kMaxValueCount];
    getPreparedValues(prepared);
    // Must sit between the other two steps: it needs the unanimated components as a start, and
    // buildMatrix reads what it leaves.
    evaluateBindingValues(binding, prepared, getValueCount(), time);
    buildMatrix(prepared, result);
    return result;
}

void domTranslate::refresh()
{
    translation = vectorAt(values);
}

void domTranslate::getPreparedValues(float* prepared) const
{
    putVector(translation, prepared);
}

void domTranslate::buildMatrix(const float* prepared, Matrix4& result) const
{
    // Vectors are columns, so the offset goes in the fourth one.
    result = Matrix4(Vector4(1.0f, 0.0f, 0.0f, 0.0f), Vector4(0.0f, 1.0f, 0.0f, 0.0f),
                     Vector4(0.0f, 0.0f, 1.0f, 0.0f), Vector4(prepared[0], prepared[1], prepared[2], 1.0f));
}

// The content is the axis followed by the angle in degrees; getPreparedValues keeps that order, so
// component 3 is the angle.
void domRotate::refresh()
{
    axis = vectorAt(values);
    angle = values[3];
}

void domRotate::getPreparedValues(float* prepared) const
{
    putVector(axis, prepared);
    prepared[3] = angle;
}

void domRotate::buildMatrix(const float* prepared, Matrix4& result) const
{
    // Multiplies by pi / 180 to turn degrees into radians.
    const float radians = prepared[3] * 0.01745329238474369f;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    const float t = 1.0f - c;
    const float x = prepared[0];
    const float y = prepared[1];
    const float z = prepared[2];
    // Axis-angle rotation, written by columns for a unit axis. With axis (0, 0, 1) and 90 degrees,
    // c is 0 and s and t are 1, so the first column is (0, 1, 0) and x turns towards y.
    result = Matrix4(Vector4(x * x * t + c, x * y * t + z * s, x * z * t - y * s, 0.0f),
                     Vector4(x * y * t - z * s, y * y * t + c, y * z * t + x * s, 0.0f),
                     Vector4(x * z * t + y * s, y * z * t - x * s, z * z * t + c, 0.0f),
                     Vector4(0.0f, 0.0f, 0.0f, 1.0f));
}

void domScale::refresh()
{
    scale = vectorAt(values);
}

void domScale::getPreparedValues(float* prepared) const
{
    putVector(scale, prepared);
}

void domScale::buildMatrix(const float* prepared, Matrix4& result) const
{
    result = Matrix4(Vector4(prepared[0], 0.0f, 0.0f, 0.0f), Vector4(0.0f, prepared[1], 0.0f, 0.0f),
                     Vector4(0.0f, 0.0f, prepared[2], 0.0f), Vector4(0.0f, 0.0f, 0.0f, 1.0f));
}

void domMatrix::refresh()
{
    // The document writes the matrix row by row; the engine keeps columns.
    for (int j = 0; j < 4; ++j) {
        // Column j gathers every fourth value from j on; column 3 takes values 3, 7, 11 and 15,
        // which hold the translation.
        matrix.setCol(j, Vector4(values[j], values[4 + j], values[8 + j], values[12 + j]));
    }
}

void domMatrix::getPreparedValues(float* prepared) const
{
    // Component k is row k / 4, column k % 4, as the content writes it.
    for (int k = 0; k < 16; ++k) {
        // getElem takes the column first, then the row: component 7 is column 3, row 1.
        prepared[k] = matrix.getElem(k % 4, k / 4);
    }
}

void domMatrix::buildMatrix(const float* prepared, Matrix4& result) const
{
    for (int j = 0; j < 4; ++j) {
        // Same transposition as refresh, applied to the possibly animated components.
        result.setCol(j, Vector4(prepared[j], prepared[4 + j], prepared[8 + j], prepared[12 + j]));
    }
}

// Nine values in three groups: eye at 0, interest at 3 and up at 6.
void domLookat::refresh()
{
    eye = vectorAt(values);
    interest = vectorAt(values + 3);
    up = vectorAt(values + 6);
}

void domLookat::getPreparedValues(float* prepared) const
{
    putVector(eye, prepared);
    putVector(interest, prepared + 3);
    putVector(up, prepared + 6);
}

void domLookat::buildMatrix(const float* prepared, Matrix4& result) const
{
    const Vector3 from = vectorAt(prepared);
    // Viewing direction from eye to interest; the two points must differ for it to have a length.
    const Vector3 f = normalise(vectorAt(prepared + 3) - from);
    // The up vector must not be parallel to the viewing direction, or the cross product has no
    // length to scale.
    const Vector3 side = normalise(crossProduct(f, vectorAt(prepared + 6)));
    // Needs no scaling, as side and f are perpendicular unit vectors. It replaces the given up
    // vector, which need not be perpendicular to f.
    const Vector3 u = crossProduct(side, f);
    // Places an object at the eye with its negative z axis towards the interest; it is not the
    // inverse view matrix. Eye (0, 0, 5), interest at the origin and up (0, 1, 0) give side (1, 0,
    // 0), u (0, 1, 0) and third column (0, 0, 1).
    result = Matrix4(Vector4(side, 0.0f), Vector4(u, 0.0f), Vector4(-f, 0.0f), Vector4(from, 1.0f));
}

// Seven values: the angle in degrees, then the two axes from 1 and 4.
void domSkew::refresh()
{
    angle = values[0];
    rotationAxis = vectorAt(values + 1);
    translationAxis = vectorAt(values + 4);
}

void domSkew::getPreparedValues(float* prepared) const
{
    prepared[0] = angle;
    putVector(rotationAxis, prepared + 1);
    putVector(translationAxis, prepared + 4);
}

void domSkew::buildMatrix(const float* prepared, Matrix4& result) const
{
    // Converted in double precision and rounded to float once at the end.
    const float radians = static_cast<float>(static_cast<double>(prepared[0]) / 180.0 * 3.1415927410125732);
    const float t = std::tan(radians);
    const Vector3 s = vectorAt(prepared + 1) * t;
    const Vector3 b = vectorAt(prepared + 4);
    Matrix4 skew = Matrix4::identity();
    for (int j = 0; j < 3; ++j) {
        // Adds b scaled by s[j] to column j, so a point p moves along b by the dot product of s
        // and p. With 45 degrees, rotation axis (0, 1, 0) and translation axis (1, 0, 0), the
        // point (0, 2, 0) goes to about (2, 2, 0). The fourth column is untouched, so the origin
        // stays put.
        skew.setCol(j, skew.getCol(j) + Vector4(b, 0.0f) * s[j]);
    }
    result = skew;
}

} // namespace Ruviv
