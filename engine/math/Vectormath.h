#pragma once

// The vector maths shared by the engine and the game, in namespace Vectormath::Aos: Vector3 (a
// direction, which translations leave alone), Point3 (a position, which they move), Vector4, Quat,
// Matrix3, Matrix4 and Transform3. Plain single-precision values, column-major matrices that
// multiply column vectors from the left. The scene is right-handed with +Y up and cameras looking
// along −Z.
#include "math/VectormathMatrix.h"
#include "math/VectormathQuat.h"
#include "math/VectormathTransform.h"
#include "math/VectormathVector.h"
