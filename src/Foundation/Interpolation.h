#pragma once

// Straight-line blends between two values. Pure functions; any thread.

// a + (b − a) · t with t first clamped to 0..1, so the result never leaves the span from a to b.
float lerpClamped(float a, float b, float t);

// (v − p) / (q − p), not clamped: where v stands on the way from p to q. 0 when p equals q.
float inverseLerp(float p, float q, float v);
