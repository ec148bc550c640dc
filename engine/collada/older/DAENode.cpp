#include "collada/older/DAENode.h"

#include "collada/loader/PColladaLoader.h"
#include "collada/older/DAETextParsers.h"

#include <cmath>
#include <cstring>
#include <tinyxml.h>

namespace Ruviv::PCollada {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;

PClassDescriptor DAENodeTransform::classDescriptor(&DAEBase::classDescriptor);
PClassDescriptor DAENodeTranslate::classDescriptor(&DAENodeTransform::classDescriptor);
PClassDescriptor DAENodeRotate::classDescriptor(&DAENodeTransform::classDescriptor);
PClassDescriptor DAENodeScale::classDescriptor(&DAENodeTransform::classDescriptor);
PClassDescriptor DAENodeSkew::classDescriptor(&DAENodeTransform::classDescriptor);
PClassDescriptor DAENodeMatrix::classDescriptor(&DAENodeTransform::classDescriptor);
PClassDescriptor DAENodeLookat::classDescriptor(&DAENodeTransform::classDescriptor);
PClassDescriptor DAENode::classDescriptor(&DAEBase::classDescriptor);

namespace {

Vector3 vectorOf(const float* values)
{
    return Vector3(values[0], values[1], values[2]);
}

void normaliseInPlace(float* values)
{
    const float length = std::sqrt(values[0] * values[0] + values[1] * values[1] + values[2] * values[2]);
    if (length > 0.0f) {
        for (int i = 0; i < 3; ++i) {
            values[i] /= length;
        }
    }
}

} // namespace

PResult DAENodeTransform::read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader)
{
    sid = element->Attribute("sid");
    const PResult result = DAEBase::read(element, database, loader);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    const char* text = getElementText(element);
    if (text == nullptr) {
        return PE_RESULT_CORRUPT_DATA;
    }
    readValues(text, loader);
    return PE_RESULT_NO_ERROR;
}

void DAENodeTranslate::readValues(const char* text, PColladaLoader*)
{
    parseFloats(vector, text, 3);
}

void DAENodeTranslate::apply(Matrix4& matrix) const
{
    matrix = matrix * Matrix4::translation(vectorOf(vector));
}

void DAENodeRotate::readValues(const char* text, PColladaLoader* loader)
{
    float values[4] = {};
    parseFloats(values, text, 4);
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t patch = 0;
    loader->getDocumentVersion(major, minor, patch);
    const bool axisFirst = major > 1 || (major == 1 && minor >= 1);
    const float* axisValues = axisFirst ? values : values + 1;
    std::memcpy(axis, axisValues, sizeof(axis));
    angle = axisFirst ? values[3] : values[0];
}

void DAENodeRotate::apply(Matrix4& matrix) const
{
    matrix = matrix * Matrix4::rotation(angle * 0.017453292f, vectorOf(axis));
}

void DAENodeScale::readValues(const char* text, PColladaLoader*)
{
    parseFloats(factors, text, 3);
}

void DAENodeScale::apply(Matrix4& matrix) const
{
    matrix = matrix * Matrix4::scale(vectorOf(factors));
}

void DAENodeSkew::readValues(const char* text, PColladaLoader*)
{
    float values[7] = {};
    parseFloats(values, text, 7);
    angle = values[0];
    std::memcpy(rotationAxis, values + 1, sizeof(rotationAxis));
    std::memcpy(translationAxis, values + 4, sizeof(translationAxis));
    normaliseInPlace(rotationAxis);
    normaliseInPlace(translationAxis);
}

void DAENodeSkew::apply(Matrix4& matrix) const
{
    const float slope = std::tan(angle / 180.0f * 3.1415927f);
    Matrix4 skew = Matrix4::identity();
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            skew.setElem(column, row,
                         skew.getElem(column, row) + translationAxis[row] * rotationAxis[column] * slope);
        }
    }
    matrix = matrix * skew;
}

void DAENodeMatrix::readValues(const char* text, PColladaLoader*)
{
    parseFloats(values, text, 16);
}

void DAENodeMatrix::apply(Matrix4& matrix) const
{
    Matrix4 written = Matrix4::identity();
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            written.setElem(column, row, values[4 * row + column]);
        }
    }
    matrix = matrix * written;
}

void DAENodeLookat::readValues(const char* text, PColladaLoader*)
{
    float values[9] = {};
    parseFloats(values, text, 9);
    std::memcpy(eye, values, sizeof(eye));
    std::memcpy(interest, values + 3, sizeof(interest));
    std::memcpy(up, values + 6, sizeof(up));
}

void DAENodeLookat::apply(Matrix4& matrix) const
{
    matrix = Matrix4::lookAtFrame(Point3(vectorOf(eye)), Point3(vectorOf(interest)), vectorOf(up));
}

DAENodeTransform* DAENode::findTransformBySid(const char* transformSid) const
{
    for (const auto& transform : transforms) {
        if (transformSid != nullptr && transform->sid != nullptr &&
            std::strcmp(transform->sid, transformSid) == 0) {
            return transform.get();
        }
    }
    return nullptr;
}

Matrix4 DAENode::evaluateMatrix() const
{
    Matrix4 matrix = Matrix4::identity();
    for (const auto& transform : transforms) {
        transform->apply(matrix);
    }
    return matrix;
}

} // namespace Ruviv::PCollada
