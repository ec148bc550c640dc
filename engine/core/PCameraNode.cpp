/*
 * Derives a projection matrix from the camera's settings and combines it with the inverse of the
 * node's global matrix. A setter that changes a value rebuilds the projection at once, but
 * viewProjection changes only in updateViewMatrices. That call is therefore needed after a setting
 * or the global matrix changes and before getDepth is used. Angles are kept in degrees and
 * converted where a matrix is built.
 */
#include "core/PCameraNode.h"

#include <cmath>

namespace Ruviv {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector4;

namespace {

// These ids stay 0 until registerClass stores the real ones through the pointers in the table
// below.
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

} // namespace

PClassDescriptor PCameraNode::classDescriptor("CAMERANODE", &createInstance<PCameraNode>,
                                              &PNode::classDescriptor, kCameraAttributes,
                                              sizeof(kCameraAttributes) / sizeof(kCameraAttributes[0]));

PCameraNode::PCameraNode(PDatabase* database, const char* name) : PNode(database, name)
{
    PCameraNode::updateProjection();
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

// A perspective depth needs the division by w, while an orthographic projection leaves w at 1. In
// perspective, a point in the camera's own plane has a w of 0 and gives no finite depth.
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
    // Scaling about the centre changes the height without shifting the view: top 3, bottom 1 and
    // aspect 2 give 2.5 and 1.5.
    const float centre = (top + bottom) * 0.5f;
    const float scaledTop = (top - centre) / aspect + centre;
    const float scaledBottom = (bottom - centre) / aspect + centre;
    projection = Matrix4::orthographic(left, right, scaledBottom, scaledTop, nearPlane, farPlane);
}

// Gives the projection that spreads a rectangle, in device coordinates from -1 to 1, over the
// whole view. A rectangle without width or height yields the ordinary projection.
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
        // The full rectangle has w = h = 2 and sx = sy = 0, which gives the ordinary scales cot /
        // aspect and cot. The left half, x from -1 to 0, has w = 1 and sx = -1: the horizontal
        // scale doubles and device x -0.5 moves to the middle.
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
    // Elements are addressed by column, then row, so column 3 holds the translation. For x from 0
    // to 1, a translation of 0.5 becomes 2 * 0.5 - 1 = 0.
    result.setElem(3, 0, (2.0f * projection.getElem(3, 0) - sx) / w);
    result.setElem(3, 1, (2.0f * projection.getElem(3, 1) - sy) / h);
}

PResult PCameraNode::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PNode::cloneUserData(clone, handler);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // The cast is unchecked, so the clone must be a PCameraNode.
    auto* camera = static_cast<PCameraNode*>(clone);
    camera->setIsPerspective(perspective);
    camera->setNearPlane(nearPlane);
    camera->setFarPlane(farPlane);
    if (perspective) {
        camera->setAspect(aspect);
        camera->setFOV(fieldOfView);
    } else {
        camera->setOrthographic(left, right, bottom, top);
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
