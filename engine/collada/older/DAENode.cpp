/*
 * Turns the transform elements of a scene node into numbers and folds them into a single matrix.
 * Each transform's read stores the written values in its own fields. Later, apply copies them out
 * with getValues, lets an animation binding replace them one by one, and hands the copy to
 * compose, so evaluation never changes what the document said. The value order of getValues, the
 * binding's index and the order compose expects are one contract per class. evaluateMatrix runs
 * the transforms in list order, each working on the matrix left by the one before.
 */
#include "collada/older/DAENode.h"

#include "collada/loader/PColladaLoader.h"
#include "collada/older/DAEAnimation.h"
#include "collada/older/DAETextParsers.h"

#include <cmath>
#include <cstring>
#include <tinyxml.h>

namespace Ruviv::PCollada {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;

// Each descriptor is given that of its C++ base class, so the chain mirrors the inheritance
// declared in the header; a new transform type needs its own line here.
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

// Divides by the length, so (3, 0, 4) with length 5 becomes (0.6, 0, 0.8). A zero vector is left
// alone, which avoids a division by zero.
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
    // The pointer refers to text owned by the XML element, so the document must outlive this
    // object.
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

void DAENodeTranslate::getValues(float* values) const
{
    std::memcpy(values, vector, sizeof(vector));
}

void DAENodeTranslate::compose(Matrix4& matrix, const float* values) const
{
    // The new transform goes on the right, so with column vectors the last transform of a node
    // acts on a point first.
    matrix = matrix * Matrix4::translation(vectorOf(values));
}

void DAENodeRotate::readValues(const char* text, PColladaLoader* loader)
{
    float values[4] = {};
    parseFloats(values, text, 4);
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t patch = 0;
    loader->getDocumentVersion(major, minor, patch);
    // Text "0 0 1 90" in a 1.4 document gives axis (0, 0, 1) and angle 90; a 1.0 document writes
    // the same rotation as "90 0 0 1".
    const bool axisFirst = major > 1 || (major == 1 && minor >= 1);
    const float* axisValues = axisFirst ? values : values + 1;
    std::memcpy(axis, axisValues, sizeof(axis));
    angle = axisFirst ? values[3] : values[0];
}

void DAENodeRotate::getValues(float* values) const
{
    std::memcpy(values, axis, sizeof(axis));
    // The angle is value 3 whichever way the document wrote it, so an animation index means the
    // same for both versions.
    values[3] = angle;
}

void DAENodeRotate::compose(Matrix4& matrix, const float* values) const
{
    // The stored angle is in degrees; the factor is pi / 180, so 90 becomes about 1.5708.
    matrix = matrix * Matrix4::rotation(values[3] * 0.017453292f, vectorOf(values));
}

void DAENodeScale::readValues(const char* text, PColladaLoader*)
{
    parseFloats(factors, text, 3);
}

void DAENodeScale::getValues(float* values) const
{
    std::memcpy(values, factors, sizeof(factors));
}

void DAENodeScale::compose(Matrix4& matrix, const float* values) const
{
    matrix = matrix * Matrix4::scale(vectorOf(values));
}

void DAENodeSkew::readValues(const char* text, PColladaLoader*)
{
    float values[7] = {};
    parseFloats(values, text, 7);
    angle = values[0];
    std::memcpy(rotationAxis, values + 1, sizeof(rotationAxis));
    std::memcpy(translationAxis, values + 4, sizeof(translationAxis));
    // Normalising happens once, at reading. Axis values replaced by an animation reach compose as
    // they are.
    normaliseInPlace(rotationAxis);
    normaliseInPlace(translationAxis);
}

void DAENodeSkew::getValues(float* values) const
{
    values[0] = angle;
    std::memcpy(values + 1, rotationAxis, sizeof(rotationAxis));
    std::memcpy(values + 4, translationAxis, sizeof(translationAxis));
}

void DAENodeSkew::compose(Matrix4& matrix, const float* values) const
{
    const float slope = std::tan(values[0] / 180.0f * 3.1415927f);
    const float* rotationAxis = values + 1;
    const float* translationAxis = values + 4;
    Matrix4 skew = Matrix4::identity();
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // With angle 45 the slope is 1; rotation axis (0, 1, 0) and translation axis (1, 0, 0)
            // then add 1 at row 0, column 1, so x becomes x + y.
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

void DAENodeMatrix::getValues(float* out) const
{
    std::memcpy(out, values, sizeof(values));
}

void DAENodeMatrix::compose(Matrix4& matrix, const float* values) const
{
    Matrix4 written = Matrix4::identity();
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            // setElem takes the column first, while the text runs row by row: value 7 is row 1,
            // column 3, the y translation.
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

void DAENodeLookat::getValues(float* values) const
{
    std::memcpy(values, eye, sizeof(eye));
    std::memcpy(values + 3, interest, sizeof(interest));
    std::memcpy(values + 6, up, sizeof(up));
}

void DAENodeLookat::compose(Matrix4& matrix, const float* values) const
{
    // This assigns instead of multiplying, so what earlier transforms put in the matrix is
    // dropped, while later ones still multiply onto the frame.
    matrix =
        Matrix4::lookAtFrame(Point3(vectorOf(values)), Point3(vectorOf(values + 3)), vectorOf(values + 6));
}

void DAENodeTransform::apply(Matrix4& matrix, const DAEAnimationOverrideBinding* binding, float time) const
{
    // Sized for the largest transform, the 16 values of a matrix; a type with more values must
    // raise kMaxValues or getValues would write past the end.
    float values[kMaxValues] = {};
    getValues(values);
    for (uint32_t i = 0; binding != nullptr && i < getValueCount(); ++i) {
        // The binding receives the document's own value along with the index and the time.
        values[i] = binding->evaluate(i, values[i], time);
    }
    compose(matrix, values);
}

DAENodeTransform* DAENode::findTransformBySid(const char* transformSid) const
{
    for (const auto& transform : transforms) {
        // A null on either side matches nothing, so transforms without a sid cannot be found.
        if (transformSid != nullptr && transform->sid != nullptr &&
            std::strcmp(transform->sid, transformSid) == 0) {
            return transform.get();
        }
    }
    return nullptr;
}

Matrix4 DAENode::evaluateMatrix(const DAEAnimationOverrideBinding* const* bindings, uint32_t bindingCount,
                                float time) const
{
    Matrix4 matrix = Matrix4::identity();
    for (const auto& transform : transforms) {
        const DAEAnimationOverrideBinding* binding = nullptr;
        for (uint32_t b = 0; b < bindingCount; ++b) {
            // Bindings are matched by object address, so those for other nodes' transforms are
            // passed over. The scan runs to the end without stopping, which is what makes the last
            // match win. Entries of the list must not be null.
            binding = bindings[b]->transform == transform.get() ? bindings[b] : binding;
        }
        transform->apply(matrix, binding, time);
    }
    return matrix;
}

} // namespace Ruviv::PCollada
