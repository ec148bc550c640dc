#pragma once

#include <cstdint>
#include <string_view>

// The 31 easing curves that move a value from `from` to `to` as t goes from 0 to 1, selectable by
// name from content files. Each takes (from b, to e, t) and computes in double precision, rounded
// to float at the end; c below is e − b. The curves up to EaseInOutExponential clamp t to 0..1
// first; the others take t as given (the back and elastic curves overshoot as their formulas say).
// Pure functions; any thread.

// One number per curve, in the order of their names "LINEAR" (0) to "EASEINOUTBOUNCE" (30).
enum class EasingType : int32_t {
    Linear,
    EaseInQuad,
    EaseOutQuad,
    EaseInOutQuad,
    EaseInCubic,
    EaseOutCubic,
    EaseInOutCubic,
    EaseInQuart,
    EaseOutQuart,
    EaseInOutQuart,
    EaseInQuint,
    EaseOutQuint,
    EaseInOutQuint,
    EaseInSine,
    EaseOutSine,
    EaseInOutSine,
    EaseInExponential,
    EaseOutExponential,
    EaseInOutExponential,
    EaseInCircle,
    EaseOutCircle,
    EaseInOutCircle,
    EaseInElastic,
    EaseOutElastic,
    EaseInOutElastic,
    EaseInBack,
    EaseOutBack,
    EaseInOutBack,
    EaseInBounce,
    EaseOutBounce,
    EaseInOutBounce,
};

constexpr int32_t kEasingTypeCount = 31;

// The curve whose name ("EASEOUTBOUNCE" …) equals the upper-cased text; Linear for any other text.
EasingType easingTypeFromName(std::string_view name);
// The upper-case name of a curve; the empty text for a number outside 0 to 30.
std::string_view easingTypeName(EasingType type);
// The curve of that number; 0 for a number outside 0 to 30.
float ease(EasingType type, float from, float to, float t);

float easeLinear(float from, float to, float t);
float easeInQuad(float from, float to, float t);
float easeOutQuad(float from, float to, float t);
float easeInOutQuad(float from, float to, float t);
float easeInCubic(float from, float to, float t);
float easeOutCubic(float from, float to, float t);
float easeInOutCubic(float from, float to, float t);
float easeInQuart(float from, float to, float t);
float easeOutQuart(float from, float to, float t);
float easeInOutQuart(float from, float to, float t);
float easeInQuint(float from, float to, float t);
float easeOutQuint(float from, float to, float t);
float easeInOutQuint(float from, float to, float t);
float easeInSine(float from, float to, float t);
float easeOutSine(float from, float to, float t);
float easeInOutSine(float from, float to, float t);
// c · 2^(10(t − 1)) + b: from + c · 2^−10 at t = 0.
float easeInExponential(float from, float to, float t);
// c · (1 − 2^(−10t)) + b: to − c · 2^−10 at t = 1.
float easeOutExponential(float from, float to, float t);
// Misses both ends by c · 2^−11.
float easeInOutExponential(float from, float to, float t);
// The circle curves hold their end value for |t| beyond 1, where the circle has no point.
float easeInCircle(float from, float to, float t);
float easeOutCircle(float from, float to, float t);
float easeInOutCircle(float from, float to, float t);
// The elastic curves use the period 0.3.
float easeInElastic(float from, float to, float t);
float easeOutElastic(float from, float to, float t);
float easeInOutElastic(float from, float to, float t);
// The back curves overshoot by k = 1.70158 (1.525 · k for the in-out curve).
float easeInBack(float from, float to, float t);
float easeOutBack(float from, float to, float t);
float easeInOutBack(float from, float to, float t);
float easeInBounce(float from, float to, float t);
float easeOutBounce(float from, float to, float t);
float easeInOutBounce(float from, float to, float t);
