#pragma once

#include "Client/Model.h"

#include "Foundation/Constants.h"

// The disc of the "gravity_blob" model, which gravity leaks, level-select bubbles and menu bubbles share,
// has radius 35.
inline constexpr float kGravityBlobRadius = 35.0f;

// Scales the blob in the model's base matrix so that at uniform scale 1 it is GRAVITY_LEAKS_RADIUS wide,
// the radius gravity leaks and level-select bubbles size themselves by.
inline void fitGravityBlob(Model& model)
{
    const float fit = GRAVITY_LEAKS_RADIUS / kGravityBlobRadius;
    model.setBaseMatrix(Vectormath::Aos::Matrix4::scale(Vectormath::Aos::Vector3(fit, fit, fit)));
}
