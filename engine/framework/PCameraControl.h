#pragma once

#include "base/PError.h"
#include "math/Vectormath.h"

namespace Ruviv {

class PCameraNode;

namespace Extra {

// Interactive camera moves for engine viewers. Each works on the camera node's global matrix as it
// stands (columns: the camera's x, y and z axes and its position; the camera looks along -z) and
// stores the result through PNode::setGlobalMatrix, so the local matrix follows whatever the
// parent's transform. Each returns 0, or 1 for a null camera. Angles in radians. Main thread.

// The right-handed rotation by `angle` about `axis`, which is taken as given (not normalised).
Vectormath::Aos::Matrix4 rotationFromAxisAngle(float angle, const Vectormath::Aos::Vector3& axis);

// Turns the camera in place: by angleA about the database's up vector, then by angleB about the
// camera's own x axis.
[[nodiscard]] PResult lookCamera(PCameraNode* camera, float angleA, float angleB);
// Swings the camera about `target`: by angleA about `up`, by angleB about the camera's x axis.
[[nodiscard]] PResult orbitCamera(PCameraNode* camera, const Vectormath::Aos::Vector3& target,
                                  const Vectormath::Aos::Vector3& up, float angleA, float angleB);
// orbitCamera about the camera's own y axis.
[[nodiscard]] PResult orbitCameraLocalUp(PCameraNode* camera, const Vectormath::Aos::Vector3& target,
                                         float angleA, float angleB);
// Moves the camera by `distance` along its z axis (positive is backwards).
[[nodiscard]] PResult dollyCamera(PCameraNode* camera, float distance);
// Moves the camera by dx along its x axis and dy along its y axis.
[[nodiscard]] PResult panCamera(PCameraNode* camera, float dx, float dy);
// Grows each half-extent of an orthographic camera's bounds by `factor` of itself about their
// centre (0.5 turns -50..50 into -75..75). 5 for a perspective camera, which is left alone.
[[nodiscard]] PResult zoomOrthographic(PCameraNode* camera, float factor);
// Places a perspective camera, keeping its orientation, so that the world-space box lies in front
// of it and about fills its view; the camera's view matrices are brought up to date. 5 for a camera
// that is not perspective.
[[nodiscard]] PResult frameBounds(PCameraNode* camera, const Vectormath::Aos::Vector3& minimum,
                                  const Vectormath::Aos::Vector3& maximum);

} // namespace Extra

} // namespace Ruviv
