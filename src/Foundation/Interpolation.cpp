/*
 * Converts a fraction to a value between two ends and back; equal ends never divide by zero.
 */
#include "Foundation/Interpolation.h"

#include <algorithm>

float lerpClamped(float a, float b, float t)
{
    return a + (b - a) * std::clamp(t, 0.0f, 1.0f);
}

float inverseLerp(float p, float q, float v)
{
    return p == q ? 0.0f : (v - p) / (q - p);
}
