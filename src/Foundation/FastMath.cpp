#include "Foundation/FastMath.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>

namespace {

float sineTable[kSineTableSize];
std::once_flag sineTableOnce;
std::atomic<bool> sineTableBuilt{false};

// Kept out of line and cold so that fastSine's path past the built table stays a load and a branch.
[[gnu::noinline, gnu::cold]] void buildSineTable()
{
    std::call_once(sineTableOnce, [] {
        for (int i = 0; i < kSineTableSize; ++i) {
            sineTable[i] = std::sin(static_cast<float>(i) * 0.017453292f / kSineStepsPerDegree);
        }
        sineTableBuilt.store(true, std::memory_order_release);
    });
}

// From this many table steps on a float is a multiple of 2^39, so its low 10 bits are zero and the
// table gives 0; below it the conversion to a 64-bit integer is defined.
constexpr float kLargestIndex = 4.0e18f;

} // namespace

void initFastSine()
{
    if (!sineTableBuilt.load(std::memory_order_acquire)) {
        buildSineTable();
    }
}

float fastSine(float radians)
{
    const float steps = radians * kDegreesPerRadian * kSineStepsPerDegree;
    if (!(std::fabs(steps) < kLargestIndex)) {
        return 0.0f;
    }
    int64_t index = static_cast<int64_t>(steps);
    float sign = 1.0f;
    if (index < 0) {
        index = -index;
        sign = -1.0f;
    }
    if (!sineTableBuilt.load(std::memory_order_acquire)) {
        buildSineTable();
    }
    return sign * sineTable[index & (kSineTableSize - 1)];
}

float flightTime(float speed, float gravity)
{
    if (gravity == 0.0f) {
        return 0.0f;
    }
    // The larger root of −(g/2)·t² + v·t = 0, in the quadratic formula's form.
    const float a = -gravity / 2.0f;
    const float root = std::sqrt(speed * speed - 4.0f * a * 0.0f);
    return (-speed - root) / (2.0f * a);
}

float launchSpeedForHeight(float height, float gravity)
{
    if (height == 0.0f || gravity == 0.0f) {
        return 1.0f;
    }
    return std::sqrt(2.0f * gravity * height);
}

float jumpSpeedForHeight(float height, float gravity, float holdTime)
{
    if (gravity == 0.0f) {
        return 0.0f;
    }
    const float a = 1.0f / (2.0f * gravity);
    return (std::sqrt(holdTime * holdTime - 4.0f * a * -height) - holdTime) / (2.0f * a);
}

float heightForSpeed(float speed, float gravity)
{
    if (gravity == 0.0f) {
        return 0.0f;
    }
    return speed * speed / (2.0f * gravity);
}

void resolveCollision1D(float& firstResult, float& secondResult, float u1, float u2, float m1, float m2,
                        float restitution)
{
    float total = m1 + m2;
    if (total == 0.0f) {
        total = 1.0f;
    }
    const float momentum = m1 * u1 + m2 * u2;
    firstResult = (m2 * restitution * (u2 - u1) + momentum) / total;
    secondResult = (m1 * restitution * (u1 - u2) + momentum) / total;
}
