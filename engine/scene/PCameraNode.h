#pragma once

#include "scene/PNode.h"

namespace Ruviv {

// A scene-graph node that defines a view: a perspective or orthographic projection, and, from the
// node's global matrix, a view matrix and a view-projection matrix. The camera looks along its
// local -z axis. The projection always matches the fields (every setter, load and copy recomputes
// it when a value it depends on changed); the view matrices are refreshed only by updateViewMatrices, which
// the code that starts a frame's rendering calls after placing the camera. Main thread, like every node.
class PCameraNode : public PNode
{
public:
    static PClassDescriptor classDescriptor;

    // Degrees to radians as a float: the factor the projection uses.
    static constexpr float kDegreesToRadians = 0.017453292f;

    // A perspective camera: field of view 45 degrees, near plane 0.1, far plane 10000, aspect 1,
    // orthographic bounds left -1, right 1, bottom -1, top 1; the view matrices are the identity.
    PCameraNode(PDatabase* database, const char* name);

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Each stores the value and recomputes the projection only when the value changed.
    // Field of view: vertical, in degrees. Aspect: width / height.
    void setFOV(float degrees);
    void setNearPlane(float value);
    void setFarPlane(float value);
    void setAspect(float value);
    void setIsPerspective(bool flag);
    // Stores the four bounds and recomputes the projection.
    void setOrthographic(float left, float right, float bottom, float top);

    bool isPerspective() const { return perspective; }
    float getFOV() const { return fieldOfView; }
    float getNearPlane() const { return nearPlane; }
    float getFarPlane() const { return farPlane; }
    float getAspect() const { return aspect; }
    float getLeft() const { return left; }
    float getRight() const { return right; }
    float getBottom() const { return bottom; }
    float getTop() const { return top; }
    const Vectormath::Aos::Matrix4& getProjection() const { return projection; }
    const Vectormath::Aos::Matrix4& getView() const { return view; }
    const Vectormath::Aos::Matrix4& getViewProjection() const { return viewProjection; }

    // view = affine inverse of the global matrix; view-projection = projection x view. Bring the
    // global matrix up to date first.
    void updateViewMatrices();
    // Clip-space depth of a world-space point: z / w of view-projection x point for a perspective
    // camera (-1 on the near plane, 1 on the far plane), z for an orthographic one.
    float getDepth(const Vectormath::Aos::Point3& point) const;

    // Recomputes the projection from the fields. Perspective: f = tan(pi/2 - fov/2) and the usual
    // right-handed projection onto z in -1..1. Orthographic: the vertical extent is divided by the
    // aspect about its centre, then projected left..right x bottom..top x near..far.
    virtual void updateProjection();
    // The projection of the part [x0, x1] x [y0, y1] of the view, given in normalised device
    // coordinates (the whole view is -1, -1, 1, 1): what the camera shows in that part fills the
    // whole clip space. An empty part (x0 = x1 or y0 = y1) gives the projection itself.
    virtual void getSubRectProjection(Vectormath::Aos::Matrix4& result, float x0, float y0, float x1,
                                      float y1) const;

    // Reads "isPerspective", "nearPlane" and "farPlane", then "FOV" and "aspect" for a perspective
    // camera or "top", "bottom", "left" and "right" (and "aspect" when given) for an orthographic
    // one, all required but the last: PE_RESULT_CORRUPT_DATA when one is missing. Then the node's load and,
    // when a value changed, the projection.
    [[nodiscard]] PResult load(PParser& parser) override;
    // Writes the values load reads, the aspect also for an orthographic camera (its projection
    // depends on it), then the node's part.
    [[nodiscard]] PResult save(PParser& parser) override;

    // The node's copy, then the camera's values through the setters: near and far planes, and the
    // field of view and aspect of a perspective camera or the bounds of an orthographic one.
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;

private:
    bool perspective = true;
    float fieldOfView = 45.0f;
    float nearPlane = 0.1f;
    float farPlane = 10000.0f;
    float aspect = 1.0f;
    float top = 1.0f;
    float bottom = -1.0f;
    float left = -1.0f;
    float right = 1.0f;
    Vectormath::Aos::Matrix4 projection = Vectormath::Aos::Matrix4::identity();
    Vectormath::Aos::Matrix4 view = Vectormath::Aos::Matrix4::identity();
    Vectormath::Aos::Matrix4 viewProjection = Vectormath::Aos::Matrix4::identity();
};

} // namespace Ruviv
