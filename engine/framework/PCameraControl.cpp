/*
 * Moves a camera by reading its global matrix, composing a new one and storing it back through
 * setGlobalMatrix. Turning and orbiting multiply rotations onto the matrix, while dolly and pan
 * replace just its position column. Zooming changes the orthographic bounds instead, and framing a
 * box combines two dolly moves with a projection of the box's corners. That last step refreshes
 * the camera's matrices between moves, because each stage measures from where the previous one
 * left the camera.
 */
#include "framework/PCameraControl.h"

#include "core/PDatabase.h"
#include "scene/PCameraNode.h"

#include <cfloat>
#include <cmath>

namespace Ruviv::Extra {

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

// Below this |w| a projected corner is not divided (it sits on the camera's plane).
constexpr float kSmallestW = 1.1920929e-7f;

Vector3 axis(const Matrix4& m, int column)
{
    return m.getCol(column).getXYZ();
}

// Takes the matrix by value, so the camera's own matrix is untouched until the caller stores the
// result.
Matrix4 withPosition(Matrix4 m, const Vector3& position)
{
    m.setCol3(Vector4(position, 1.0f));
    return m;
}

// A camera outside a database has no up vector to ask for and falls back to the y axis.
Vector3 databaseUp(const PCameraNode& camera)
{
    const PDatabase* database = camera.getDatabase();
    if (database == nullptr) {
        return Vector3::yAxis();
    }
    const float* up = database->getUp();
    return Vector3(up[0], up[1], up[2]);
}

// The eight corners of the box.
void boxCorners(const Vector3& minimum, const Vector3& maximum, Vector3 (&corners)[8])
{
    // Bits 0, 1 and 2 of the index choose the maximum in x, y and z: corner 5 has the maximum x
    // and z and the minimum y.
    for (int i = 0; i < 8; ++i) {
        corners[i] = Vector3((i & 1) != 0 ? maximum.getX() : minimum.getX(),
                             (i & 2) != 0 ? maximum.getY() : minimum.getY(),
                             (i & 4) != 0 ? maximum.getZ() : minimum.getZ());
    }
}

} // namespace

Matrix4 rotationFromAxisAngle(float angle, const Vector3& rotationAxis)
{
    return Matrix4::rotation(angle, rotationAxis);
}

PResult lookCamera(PCameraNode* camera, float angleA, float angleB)
{
    if (camera == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    const Matrix4& global = camera->getGlobalMatrix();
    const Matrix4 orientation = withPosition(global, Vector3(0.0f));
    const Matrix4 place = Matrix4::translation(axis(global, 3));
    const Vector3 right = normalize(axis(global, 0));
    // The product applies from right to left: the position-free orientation is tilted about the
    // camera's x axis, turned about up, and then put back in place. Because the position was taken
    // out first, the camera turns on the spot instead of swinging around the world origin.
    camera->setGlobalMatrix(place * rotationFromAxisAngle(angleA, databaseUp(*camera)) *
                            rotationFromAxisAngle(angleB, right) * orientation);
    return PE_RESULT_NO_ERROR;
}

PResult orbitCamera(PCameraNode* camera, const Vector3& target, const Vector3& up, float angleA, float angleB)
{
    if (camera == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    const Matrix4 global = camera->getGlobalMatrix();
    const Vector3 right = normalize(axis(global, 0));
    // Shifting the target to the origin before rotating and back afterwards keeps the camera's
    // distance to it. From (0, 0, 10) around a target at the origin, a quarter turn about y leads
    // to (10, 0, 0), with the camera still facing the target.
    camera->setGlobalMatrix(Matrix4::translation(target) * rotationFromAxisAngle(angleA, normalize(up)) *
                            rotationFromAxisAngle(angleB, right) * Matrix4::translation(-target) * global);
    return PE_RESULT_NO_ERROR;
}

PResult orbitCameraLocalUp(PCameraNode* camera, const Vector3& target, float angleA, float angleB)
{
    if (camera == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    return orbitCamera(camera, target, axis(camera->getGlobalMatrix(), 1), angleA, angleB);
}

PResult dollyCamera(PCameraNode* camera, float distance)
{
    if (camera == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    const Matrix4& global = camera->getGlobalMatrix();
    // The z axis is used at the length it has in the matrix, so a scale in the global matrix also
    // scales the distance moved.
    camera->setGlobalMatrix(withPosition(global, axis(global, 3) + axis(global, 2) * distance));
    return PE_RESULT_NO_ERROR;
}

PResult panCamera(PCameraNode* camera, float dx, float dy)
{
    if (camera == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    const Matrix4& global = camera->getGlobalMatrix();
    camera->setGlobalMatrix(
        withPosition(global, axis(global, 3) + axis(global, 0) * dx + axis(global, 1) * dy));
    return PE_RESULT_NO_ERROR;
}

PResult zoomOrthographic(PCameraNode* camera, float factor)
{
    if (camera == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    if (camera->isPerspective()) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    const float left = camera->getLeft();
    const float right = camera->getRight();
    const float bottom = camera->getBottom();
    const float top = camera->getTop();
    const float cx = (left + right) * 0.5f;
    const float cy = (bottom + top) * 0.5f;
    // Bounds of 0 to 100 have their centre at 50, so a factor of 0.5 gives -25 to 125. A negative
    // factor shrinks the view, and -1 collapses it onto the centre.
    camera->setOrthographic(left - (cx - left) * factor, right + (right - cx) * factor,
                            bottom - (cy - bottom) * factor, top + (top - cy) * factor);
    return PE_RESULT_NO_ERROR;
}

// The camera looks along -z, so the distance of a point in front of it is dot(p - point, z). The
// camera first stands one box diagonal behind the centre, then backs off until the nearest corner
// lies one diagonal and the near distance away, then moves along its view so that the corner
// reaching furthest out of the view centre comes to about the edge of the view.
PResult frameBounds(PCameraNode* camera, const Vector3& minimum, const Vector3& maximum)
{
    if (camera == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    if (!camera->isPerspective()) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    // Brings the global matrix up to date first, since the view direction read below is kept for
    // the whole calculation.
    camera->updateGlobalMatrix();
    const Vector3 centre = (minimum + maximum) * 0.5f;
    const float diagonal = length(maximum - minimum);
    const Vector3 z = axis(camera->getGlobalMatrix(), 2);
    camera->setGlobalMatrix(withPosition(camera->getGlobalMatrix(), centre + z * diagonal));
    camera->updateGlobalMatrix();
    const float nearPlane = camera->getNearPlane();

    Vector3 corners[8];
    boxCorners(minimum, maximum, corners);
    Vector3 position = axis(camera->getGlobalMatrix(), 3);
    float nearest = FLT_MAX;
    for (const Vector3& corner : corners) {
        // For a box from -1 to 1 seen along an axis, the diagonal is about 3.46 and the nearest
        // corner about 2.46 away. With a near distance of 0.1 the dolly backs off by 1.1, leaving
        // that corner about 3.56 away.
        nearest = std::fmin(nearest, dot(position - corner, z));
    }
    (void)dollyCamera(camera, diagonal + nearPlane - nearest);
    // The projection below must see the camera at its new position.
    camera->updateViewMatrices();

    position = axis(camera->getGlobalMatrix(), 3);
    float best = 0.0f;
    float move = 0.0f;
    for (const Vector3& corner : corners) {
        Vector4 q = camera->getViewProjection() * Vector4(corner, 1.0f);
        if (std::fabs(q.getW()) > kSmallestW) {
            q = q * (1.0f / q.getW());
        }
        // After the divide by w, 1 is the edge of the view, so the larger of |x| and |y| tells how
        // far out the corner reaches.
        const float extent = std::fmax(std::fabs(q.getX()), std::fabs(q.getY()));
        if (extent > best) {
            best = extent;
            move = dot(position - corner, z) - nearPlane;
        }
    }
    // With an extent of 0.5 and a corner 4 beyond the near distance, the camera moves forward by
    // 2; an extent of 1.5 moves it back by 2. If no corner leaves the view centre there is nothing
    // to scale by, and the camera stays.
    if (best > 0.0f) {
        (void)dollyCamera(camera, -(1.0f - best) * move);
        camera->updateViewMatrices();
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv::Extra
