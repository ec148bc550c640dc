#pragma once

// Straight-line blends between two values. Pure functions; any thread.

// a + (b − a) · t with t first clamped to 0..1, so the result never leaves the span from a to b.
float lerpClamped(float a, float b, float t);
