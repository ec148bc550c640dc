#pragma once

// A table-driven sine for effects that evaluate many sines per frame, and the closed-form motion
// formulas that turn tuning constants into speeds, heights and times. All arithmetic is in single
// precision. Any thread.

// Table steps per degree (1024 / 360) and degrees per radian (1 / 0.017453292), both rounded to
// float; the table and fastSine use these rounded values.
constexpr float kSineStepsPerDegree = 2.8444445f;
constexpr float kDegreesPerRadian = 57.29578f;
constexpr int kSineTableSize = 1024;

// Builds the 1,024-entry sine table (one full period in steps of 360/1,024 degrees) when it does not
// exist yet; later calls do nothing. The application calls it once at start-up; fastSine builds the
// table itself if it is called first.
void initFastSine();

// The sine of the angle (radians) rounded toward zero to the table's step of about 0.35 degrees:
// the index is the angle in table steps truncated toward zero, its sign taken out and its low 10
// bits used. NaN and angles beyond 2^62 table steps (where those bits are all zero) give 0.
float fastSine(float radians);

// Time until a body launched upwards with speed v under gravity g is back at its start height:
// 2v/g for v ≥ 0, 0 for v < 0; 0 for g = 0.
float flightTime(float speed, float gravity);
// √(2·g·h), the launch speed that reaches height h; exactly 1 when h or g is 0.
float launchSpeedForHeight(float height, float gravity);
// The launch speed that reaches height h when the speed is held for holdTime seconds before gravity
// acts: the positive root of v²/(2g) + holdTime·v − h = 0; 0 for g = 0.
float jumpSpeedForHeight(float height, float gravity, float holdTime);
// v²/(2g), the height a launch with speed v reaches; 0 for g = 0.
float heightForSpeed(float speed, float gravity);
// Velocities of two bodies after a one-dimensional collision with restitution e (1 elastic, 0 fully
// inelastic). A total mass of 0 counts as 1.
void resolveCollision1D(float& firstResult, float& secondResult, float u1, float u2, float m1, float m2,
                        float restitution);
