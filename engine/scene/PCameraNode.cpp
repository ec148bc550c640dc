#include "scene/PCameraNode.h"

#include "base/PPrint.h"
#include "core/PParser.h"

#include <cmath>
#include <cstring>

namespace Ruviv {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector4;

namespace {

uint32_t isPerspectiveAttributeId = 0;
uint32_t nearPlaneAttributeId = 0;
uint32_t farPlaneAttributeId = 0;
uint32_t topAttributeId = 0;
uint32_t bottomAttributeId = 0;
uint32_t leftAttributeId = 0;
uint32_t rightAttributeId = 0;
uint32_t aspectAttributeId = 0;
uint32_t fovAttributeId = 0;

const PAttributeDescriptor kCameraAttributes[] = {
    {"isPerspective", &isPerspectiveAttributeId, PAttributeType::Integer},
    {"nearPlane", &nearPlaneAttributeId, PAttributeType::Float},
    {"farPlane", &farPlaneAttributeId, PAttributeType::Float},
    {"top", &topAttributeId, PAttributeType::Float},
    {"bottom", &bottomAttributeId, PAttributeType::Float},
    {"left", &leftAttributeId, PAttributeType::Float},
    {"right", &rightAttributeId, PAttributeType::Float},
    {"aspect", &aspectAttributeId, PAttributeType::Float},
    {"FOV", &fovAttributeId, PAttributeType::Float},
};

constexpr float kPi = 3.14159265358979f;

// Reads a required float attribute; false, with a report, when the element does not give it.
bool readRequired(const PParser& parser, uint32_t attributeId, const char* name, float& value)
{
    if (parser.getAttributeValue(attributeId, &value)) {
        return true;
    }
    printf("PCameraNode::load : missing attribute %s\n", name);
    return false;
}

// Bit for bit, so that a change between zeros of either sign or to another NaN counts too.
bool sameFloats(const float* a, const float* b, size_t count)
{
    return std::memcmp(a, b, count * sizeof(float)) == 0;
}

PResult writeFloats(PParser& parser, const uint32_t* ids, const float* values, uint32_t count)
{
    PResult result = PE_RESULT_NO_ERROR;
    for (uint32_t i = 0; i < count && result == PE_RESULT_NO_ERROR; ++i) {
        result = parser.setAttributeValue(ids[i], PAttributeType::Float, &values[i]);
    }
    return result;
}

} // namespace

PClassDescriptor PCameraNode::classDescriptor("CAMERANODE", &createInstance<PCameraNode>,
                                              &PNode::classDescriptor, kCameraAttributes,
                                              sizeof(kCameraAttributes) / sizeof(kCameraAttributes[0]));

PCameraNode::PCameraNode(PDatabase* database, const char* name) : PNode(database, name)
{
    // Every camera starts from the same values, so their projection is worked out once, by the first.
    static const Matrix4 initialProjection = [this] {
        PCameraNode::updateProjection();
        return projection;
    }();
    projection = initialProjection;
}

void PCameraNode::setFOV(float degrees)
{
    if (degrees != fieldOfView) {
        fieldOfView = degrees;
        updateProjection();
    }
}

void PCameraNode::setNearPlane(float value)
{
    if (value != nearPlane) {
        nearPlane = value;
        updateProjection();
    }
}

void PCameraNode::setFarPlane(float value)
{
    if (value != farPlane) {
        farPlane = value;
        updateProjection();
    }
}

void PCameraNode::setAspect(float value)
{
    if (value != aspect) {
        aspect = value;
        updateProjection();
    }
}

void PCameraNode::setIsPerspective(bool flag)
{
    if (flag != perspective) {
        perspective = flag;
        updateProjection();
    }
}

void PCameraNode::setOrthographic(float leftBound, float rightBound, float bottomBound, float topBound)
{
    left = leftBound;
    right = rightBound;
    bottom = bottomBound;
    top = topBound;
    updateProjection();
}

void PCameraNode::updateViewMatrices()
{
    view = Vectormath::Aos::affineInverse(getGlobalMatrix());
    viewProjection = projection * view;
}

float PCameraNode::getDepth(const Point3& point) const
{
    const Vector4 p = viewProjection * Vector4(point);
    return perspective ? p.getZ() / p.getW() : p.getZ();
}

void PCameraNode::updateProjection()
{
    if (perspective) {
        projection = Matrix4::perspective(fieldOfView * kDegreesToRadians, aspect, nearPlane, farPlane);
        return;
    }
    const float centre = (top + bottom) * 0.5f;
    const float scaledTop = (top - centre) / aspect + centre;
    const float scaledBottom = (bottom - centre) / aspect + centre;
    projection = Matrix4::orthographic(left, right, scaledBottom, scaledTop, nearPlane, farPlane);
}

void PCameraNode::getSubRectProjection(Matrix4& result, float x0, float y0, float x1, float y1) const
{
    const float w = x1 - x0;
    const float h = y1 - y0;
    const float sx = x0 + x1;
    const float sy = y0 + y1;
    if (w == 0.0f || h == 0.0f) {
        result = projection;
        return;
    }
    if (perspective) {
        const float cot = 1.0f / std::tan(fieldOfView * kPi * 0.5f / 180.0f);
        const float depthRange = nearPlane - farPlane;
        result = Matrix4(Vector4(2.0f * cot / (aspect * w), 0.0f, 0.0f, 0.0f),
                         Vector4(0.0f, 2.0f * cot / h, 0.0f, 0.0f),
                         Vector4(sx / w, sy / h, (farPlane + nearPlane) / depthRange, -1.0f),
                         Vector4(0.0f, 0.0f, 2.0f * farPlane * nearPlane / depthRange, 0.0f));
        return;
    }
    // Device x maps to (2x - sx) / w so that [x0, x1] becomes [-1, 1]; applied to the projection,
    // both its scale and its translation take the factor 2 / w. Built on the projection in use, so
    // the aspect correction of the vertical extent and off-centre bounds carry over.
    result = projection;
    result.setElem(0, 0, projection.getElem(0, 0) * 2.0f / w);
    result.setElem(1, 1, projection.getElem(1, 1) * 2.0f / h);
    result.setElem(3, 0, (2.0f * projection.getElem(3, 0) - sx) / w);
    result.setElem(3, 1, (2.0f * projection.getElem(3, 1) - sy) / h);
}

PResult PCameraNode::load(PParser& parser)
{
    // Every value is read before the node's load moves the parser off this element.
    int32_t perspectiveValue = 0;
    if (!parser.getAttributeValue(isPerspectiveAttributeId, &perspectiveValue)) {
        printf("PCameraNode::load : missing attribute isPerspective\n");
        return PE_RESULT_CORRUPT_DATA;
    }
    float nearValue = 0.0f;
    float farValue = 0.0f;
    if (!readRequired(parser, nearPlaneAttributeId, "nearPlane", nearValue) ||
        !readRequired(parser, farPlaneAttributeId, "farPlane", farValue)) {
        return PE_RESULT_CORRUPT_DATA;
    }
    const bool isPerspectiveCamera = perspectiveValue != 0;
    float fovValue = fieldOfView;
    float aspectValue = aspect;
    float bounds[4] = {top, bottom, left, right};
    if (isPerspectiveCamera) {
        if (!readRequired(parser, fovAttributeId, "FOV", fovValue) ||
            !readRequired(parser, aspectAttributeId, "aspect", aspectValue)) {
            return PE_RESULT_CORRUPT_DATA;
        }
    } else {
        if (!readRequired(parser, topAttributeId, "top", bounds[0]) ||
            !readRequired(parser, bottomAttributeId, "bottom", bounds[1]) ||
            !readRequired(parser, leftAttributeId, "left", bounds[2]) ||
            !readRequired(parser, rightAttributeId, "right", bounds[3])) {
            return PE_RESULT_CORRUPT_DATA;
        }
        (void)parser.getAttributeValue(aspectAttributeId, &aspectValue);
    }
    // As for the setters, the projection is recomputed only when a value it depends on changed:
    // cameras read with the values they were made with keep the one they have.
    const float before[] = {nearPlane, farPlane, fieldOfView, aspect, top, bottom, left, right};
    const float after[] = {nearValue, farValue,  fovValue,  aspectValue,
                           bounds[0], bounds[1], bounds[2], bounds[3]};
    const bool changed = perspective != isPerspectiveCamera || !sameFloats(before, after, 8);
    perspective = isPerspectiveCamera;
    nearPlane = nearValue;
    farPlane = farValue;
    fieldOfView = fovValue;
    aspect = aspectValue;
    top = bounds[0];
    bottom = bounds[1];
    left = bounds[2];
    right = bounds[3];

    PResult result = PNode::load(parser);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    if (changed) {
        updateProjection();
    }
    return PE_RESULT_NO_ERROR;
}

PResult PCameraNode::save(PParser& parser)
{
    const int32_t perspectiveValue = perspective ? 1 : 0;
    PResult result =
        parser.setAttributeValue(isPerspectiveAttributeId, PAttributeType::Integer, &perspectiveValue);
    if (result == PE_RESULT_NO_ERROR) {
        const uint32_t ids[] = {nearPlaneAttributeId, farPlaneAttributeId};
        const float values[] = {nearPlane, farPlane};
        result = writeFloats(parser, ids, values, 2);
    }
    if (result == PE_RESULT_NO_ERROR) {
        if (perspective) {
            const uint32_t ids[] = {fovAttributeId, aspectAttributeId};
            const float values[] = {fieldOfView, aspect};
            result = writeFloats(parser, ids, values, 2);
        } else {
            // The orthographic projection divides the vertical extent by the aspect, so the aspect
            // is written too; without it a loaded camera would project differently.
            const uint32_t ids[] = {topAttributeId, bottomAttributeId, leftAttributeId, rightAttributeId,
                                    aspectAttributeId};
            const float values[] = {top, bottom, left, right, aspect};
            result = writeFloats(parser, ids, values, 5);
        }
    }
    return result == PE_RESULT_NO_ERROR ? PNode::save(parser) : result;
}

PResult PCameraNode::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PNode::cloneUserData(clone, handler);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    auto* camera = static_cast<PCameraNode*>(clone);
    camera->setIsPerspective(perspective);
    camera->setNearPlane(nearPlane);
    camera->setFarPlane(farPlane);
    // The orthographic projection divides by the aspect too, so every clone takes it.
    camera->setAspect(aspect);
    if (perspective) {
        camera->setFOV(fieldOfView);
    } else {
        camera->setOrthographic(left, right, bottom, top);
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
