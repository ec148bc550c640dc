#include "collada/dom/domTransforms.h"

#include <cmath>

namespace Ruviv {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

namespace {

Vector3 vectorAt(const float* values)
{
    return Vector3(values[0], values[1], values[2]);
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

void domTranslate::refresh()
{
    translation = vectorAt(values);
}

Matrix4& domTranslate::getMatrix(Matrix4& result) const
{
    result = Matrix4(Vector4(1.0f, 0.0f, 0.0f, 0.0f), Vector4(0.0f, 1.0f, 0.0f, 0.0f),
                     Vector4(0.0f, 0.0f, 1.0f, 0.0f),
                     Vector4(translation.getX(), translation.getY(), translation.getZ(), 1.0f));
    return result;
}

void domRotate::refresh()
{
    axis = vectorAt(values);
    angle = values[3];
}

Matrix4& domRotate::getMatrix(Matrix4& result) const
{
    const float radians = angle * 0.01745329238474369f;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    const float t = 1.0f - c;
    const float x = axis.getX();
    const float y = axis.getY();
    const float z = axis.getZ();
    result = Matrix4(Vector4(x * x * t + c, x * y * t + z * s, x * z * t - y * s, 0.0f),
                     Vector4(x * y * t - z * s, y * y * t + c, y * z * t + x * s, 0.0f),
                     Vector4(x * z * t + y * s, y * z * t - x * s, z * z * t + c, 0.0f),
                     Vector4(0.0f, 0.0f, 0.0f, 1.0f));
    return result;
}

void domScale::refresh()
{
    scale = vectorAt(values);
}

Matrix4& domScale::getMatrix(Matrix4& result) const
{
    result = Matrix4(Vector4(scale.getX(), 0.0f, 0.0f, 0.0f), Vector4(0.0f, scale.getY(), 0.0f, 0.0f),
                     Vector4(0.0f, 0.0f, scale.getZ(), 0.0f), Vector4(0.0f, 0.0f, 0.0f, 1.0f));
    return result;
}

void domMatrix::refresh()
{
    // The document writes the matrix row by row; the engine keeps columns.
    for (int j = 0; j < 4; ++j) {
        matrix.setCol(j, Vector4(values[j], values[4 + j], values[8 + j], values[12 + j]));
    }
}

Matrix4& domMatrix::getMatrix(Matrix4& result) const
{
    result = matrix;
    return result;
}

void domLookat::refresh()
{
    eye = vectorAt(values);
    interest = vectorAt(values + 3);
    up = vectorAt(values + 6);
}

Matrix4& domLookat::getMatrix(Matrix4& result) const
{
    const Vector3 f = normalise(interest - eye);
    const Vector3 side = normalise(crossProduct(f, up));
    const Vector3 u = crossProduct(side, f);
    result = Matrix4(Vector4(side, 0.0f), Vector4(u, 0.0f), Vector4(-f, 0.0f), Vector4(eye, 1.0f));
    return result;
}

void domSkew::refresh()
{
    angle = values[0];
    rotationAxis = vectorAt(values + 1);
    translationAxis = vectorAt(values + 4);
}

Matrix4& domSkew::getMatrix(Matrix4& result) const
{
    const float radians = static_cast<float>(static_cast<double>(angle) / 180.0 * 3.1415927410125732);
    const float t = std::tan(radians);
    const Vector3 s = rotationAxis * t;
    Matrix4 skew = Matrix4::identity();
    for (int j = 0; j < 3; ++j) {
        skew.setCol(j, skew.getCol(j) + Vector4(translationAxis, 0.0f) * s[j]);
    }
    result = skew;
    return result;
}

} // namespace Ruviv
