/*
 * Evaluates easing curves, called directly or picked by number or name through the kCurves table.
 * Each curve packs its arguments into a Span of start, change and time, computes in double and
 * narrows the result to float. The polynomial, sine and exponential curves limit t to 0..1 through
 * clamped, while the circle, elastic, back and bounce curves take it raw. The enum value serves as
 * the table index, so both orders have to stay the same.
 */
#include "Foundation/Easing.h"

#include "Foundation/StringUtils.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kElasticPeriod = 0.3;
// A quarter period, 0.075. It puts the wave at its lowest point, −1, for u = 0, which the elastic
// curves need to meet their end values.
constexpr double kElasticShift = kElasticPeriod / 4.0;
constexpr double kBackOvershoot = 1.70158;
// The in-out back curve takes the float 1.525 times the overshoot.
constexpr double kBackInOutOvershoot = static_cast<double>(1.525f) * kBackOvershoot;

// The bounce curve's segment bounds and centres, taken as floats.
constexpr double kBounceEnd1 = 1.0f / 2.75f;
constexpr double kBounceEnd2 = 2.0f / 2.75f;
constexpr double kBounceEnd3 = 2.5f / 2.75f;
// Each centre is the midpoint of its segment, where that parabola is lowest: 1.5 lies between 1
// and 2, 2.25 between 2 and 2.5, 2.625 between 2.5 and 2.75.
constexpr double kBounceCentre2 = 1.5f / 2.75f;
constexpr double kBounceCentre3 = 2.25f / 2.75f;
constexpr double kBounceCentre4 = 2.625f / 2.75f;

// Start, change and time of one evaluation, in double.
struct Span
{
    double b;
    // to − from, negative for a falling value; the curves scale it and add b.
    double c;
    double t;
};

Span clamped(float from, float to, float t)
{
    return {from, static_cast<double>(to) - from, std::clamp(static_cast<double>(t), 0.0, 1.0)};
}

// Times outside 0..1 go into the formula unchanged and may carry the result beyond from or to.
Span unclamped(float from, float to, float t)
{
    return {from, static_cast<double>(to) - from, t};
}

double square(double x)
{
    return x * x;
}

double cube(double x)
{
    return x * x * x;
}

double fourth(double x)
{
    return square(square(x));
}

double fifth(double x)
{
    return fourth(x) * x;
}

// Square root that takes 0 where the circle curves leave their circle.
double rootOrZero(double x)
{
    // A negative argument would give NaN, which would spread into the eased value.
    return std::sqrt(std::max(x, 0.0));
}

double elasticWave(double u)
{
    return std::sin((u - kElasticShift) * 2.0 * kPi / kElasticPeriod);
}

float out(double value)
{
    return static_cast<float>(value);
}

using Curve = float (*)(float, float, float);

struct NamedCurve
{
    std::string_view name;
    Curve curve;
};

// Entry i has to be the curve whose EasingType value is i. Names stay in upper case, because
// easingTypeFromName compares them with upper-cased text.
constexpr NamedCurve kCurves[kEasingTypeCount] = {
    {"LINEAR", easeLinear},
    {"EASEINQUAD", easeInQuad},
    {"EASEOUTQUAD", easeOutQuad},
    {"EASEINOUTQUAD", easeInOutQuad},
    {"EASEINCUBIC", easeInCubic},
    {"EASEOUTCUBIC", easeOutCubic},
    {"EASEINOUTCUBIC", easeInOutCubic},
    {"EASEINQUART", easeInQuart},
    {"EASEOUTQUART", easeOutQuart},
    {"EASEINOUTQUART", easeInOutQuart},
    {"EASEINQUINT", easeInQuint},
    {"EASEOUTQUINT", easeOutQuint},
    {"EASEINOUTQUINT", easeInOutQuint},
    {"EASEINSINE", easeInSine},
    {"EASEOUTSINE", easeOutSine},
    {"EASEINOUTSINE", easeInOutSine},
    {"EASEINEXPONENTIAL", easeInExponential},
    {"EASEOUTEXPONENTIAL", easeOutExponential},
    {"EASEINOUTEXPONENTIAL", easeInOutExponential},
    {"EASEINCIRCLE", easeInCircle},
    {"EASEOUTCIRCLE", easeOutCircle},
    {"EASEINOUTCIRCLE", easeInOutCircle},
    {"EASEINELASTIC", easeInElastic},
    {"EASEOUTELASTIC", easeOutElastic},
    {"EASEINOUTELASTIC", easeInOutElastic},
    {"EASEINBACK", easeInBack},
    {"EASEOUTBACK", easeOutBack},
    {"EASEINOUTBACK", easeInOutBack},
    {"EASEINBOUNCE", easeInBounce},
    {"EASEOUTBOUNCE", easeOutBounce},
    {"EASEINOUTBOUNCE", easeInOutBounce},
};

// An EasingType cast from an integer can hold a value without a curve; this check keeps it from
// indexing past the table.
bool isKnown(EasingType type)
{
    const int32_t n = static_cast<int32_t>(type);
    return n >= 0 && n < kEasingTypeCount;
}

} // namespace

EasingType easingTypeFromName(std::string_view name)
{
    const std::string upper = toUpperCase(std::string(name));
    for (int32_t i = 0; i < kEasingTypeCount; ++i) {
        if (kCurves[i].name == upper) {
            return static_cast<EasingType>(i);
        }
    }
    return EasingType::Linear;
}

std::string_view easingTypeName(EasingType type)
{
    return isKnown(type) ? kCurves[static_cast<int32_t>(type)].name : std::string_view();
}

float ease(EasingType type, float from, float to, float t)
{
    return isKnown(type) ? kCurves[static_cast<int32_t>(type)].curve(from, to, t) : 0.0f;
}

float easeLinear(float from, float to, float t)
{
    const Span s = clamped(from, to, t);
    return out(s.c * s.t + s.b);
}

float easeInQuad(float from, float to, float t)
{
    const Span s = clamped(from, to, t);
    return out(s.c * square(s.t) + s.b);
}

// From 0 to 10 at t = 0.5 this gives −2.5 + 10 = 7.5.
float easeOutQuad(float from, float to, float t)
{
    const Span s = clamped(from, to, t);
    return out(-s.c * square(s.t) + 2.0 * s.c * s.t + s.b);
}

// Two parabolas that meet at the halfway value. From 0 to 10, t = 0.25 gives 20 · 0.0625 = 1.25,
// and t = 0.75 has u = 0.25 and gives −1.25 + 5 + 5 = 8.75.
float easeInOutQuad(float from, float to, float t)
{
    const Span s = clamped(from, to, t);
    if (s.t < 0.5) {
        return out(2.0 * s.c * square(s.t) + s.b);
    }
    const double u = s.t - 0.5;
    return out(-2.0 * s.c * square(u) + 2.0 * s.c * u + s.c / 2.0 + s.b);
}

float easeInCubic(float from, float to, float t)
{
    const Span s = clamped(from, to, t);
    return out(s.c * cube(s.t) + s.b);
}

float easeOutCubic(float from, float to, float t)
{
    const Span s = clamped(from, to, t);
    // t − 1 runs from −1 to 0 and so does its cube; adding 1 lifts that to 0..1. At t = 0.5 the
    // factor is −0.125 + 1 = 0.875.
    return out(s.c * (cube(s.t - 1.0) + 1.0) + s.b);
}

float easeInOutCubic(float from, float to, float t)
{
    const Span s = clamped(from, to, t);
    // twice runs from 0 to 2. The first half is the in curve at half height, and the second uses
    // twice − 2, which runs from −1 to 0. At twice = 1 both formulas give c / 2, so there is no
    // jump.
    const double twice = 2.0 * s.t;
    if (twice < 1.0) {
        return out(s.c / 2.0 * cube(twice) + s.b);
    }
    return out(s.c / 2.0 * (cube(twice - 2.0) + 2.0) + s.b);
}

float easeInQuart(float from, float to, float t)
{
    const Span s = clamped(from, to, t);
    return out(s.c * fourth(s.t) + s.b);
}

float easeOutQuart(float from, float to, float t)
{
    const Span s = clamped(from, to, t);
    // An even power loses the sign of t − 1, so the whole term is negated instead, unlike in the
    // cubic and quintic curves. At t = 0.5 the factor is −(0.0625 − 1) = 0.9375.
    return out(-s.c * (fourth(s.t - 1.0) - 1.0) + s.b);
}

float easeInOutQuart(float from, float to, float t)
{
    const Span s = clamped(from, to, t);
    const double twice = 2.0 * s.t;
    if (twice < 1.0) {
        return out(s.c / 2.0 * fourth(twice) + s.b);
    }
    return out(-s.c / 2.0 * (fourth(twice - 2.0) - 2.0) + s.b);
}

float easeInQuint(float from, float to, float t)
{
    const Span s = clamped(from, to, t);
    return out(s.c * fifth(s.t) + s.b);
}

float easeOutQuint(float from, float to, float t)
{
    const Span s = clamped(from, to, t);
    return out(s.c * (fifth(s.t - 1.0) + 1.0) + s.b);
}

float easeInOutQuint(float from, float to, float t)
{
    const Span s = clamped(from, to, t);
    const double twice = 2.0 * s.t;
    if (twice < 1.0) {
        return out(s.c / 2.0 * fifth(twice) + s.b);
    }
    return out(s.c / 2.0 * (fifth(twice - 2.0) + 2.0) + s.b);
}

float easeInSine(float from, float to, float t)
{
    const Span s = clamped(from, to, t);
    // Follows a quarter turn of the cosine, while the in-out curve uses a half turn.
    return out(s.c * (1.0 - std::cos(s.t * kPi / 2.0)) + s.b);
}

float easeOutSine(float from, float to, float t)
{
    const Span s = clamped(from, to, t);
    return out(s.c * std::sin(s.t * kPi / 2.0) + s.b);
}

float easeInOutSine(float from, float to, float t)
{
    const Span s = clamped(from, to, t);
    return out(s.c / 2.0 * (1.0 - std::cos(s.t * kPi)) + s.b);
}

float easeInExponential(float from, float to, float t)
{
    const Span s = clamped(from, to, t);
    return out(s.c * std::pow(2.0, 10.0 * (s.t - 1.0)) + s.b);
}

float easeOutExponential(float from, float to, float t)
{
    const Span s = clamped(from, to, t);
    return out(s.c * (1.0 - std::pow(2.0, -10.0 * s.t)) + s.b);
}

float easeInOutExponential(float from, float to, float t)
{
    const Span s = clamped(from, to, t);
    // Both halves give c / 2 at twice = 1, where each power of two is 1.
    const double twice = 2.0 * s.t;
    if (twice < 1.0) {
        return out(s.c / 2.0 * std::pow(2.0, 10.0 * (twice - 1.0)) + s.b);
    }
    return out(s.c / 2.0 * (2.0 - std::pow(2.0, -10.0 * (twice - 1.0))) + s.b);
}

float easeInCircle(float from, float to, float t)
{
    const Span s = unclamped(from, to, t);
    return out(s.c * (1.0 - rootOrZero(1.0 - square(s.t))) + s.b);
}

float easeOutCircle(float from, float to, float t)
{
    const Span s = unclamped(from, to, t);
    // With t = 0.4 the offset is −0.6, so the root of 1 − 0.36 puts the value 0.8 of the way.
    return out(s.c * rootOrZero(1.0 - square(s.t - 1.0)) + s.b);
}

float easeInOutCircle(float from, float to, float t)
{
    const Span s = unclamped(from, to, t);
    const double twice = 2.0 * s.t;
    if (twice < 1.0) {
        return out(s.c / 2.0 * (1.0 - rootOrZero(1.0 - square(twice))) + s.b);
    }
    return out(s.c / 2.0 * (rootOrZero(1.0 - square(twice - 2.0)) + 1.0) + s.b);
}

float easeInElastic(float from, float to, float t)
{
    const Span s = unclamped(from, to, t);
    // The formula would miss from by c · 2^−11 here, as the wave is 0.5 at u = −1 and its factor
    // is 2^−10.
    if (s.t == 0.0) {
        return from;
    }
    if (s.t == 1.0) {
        return out(s.b + s.c);
    }
    // u runs from −1 to 0 while the power grows to 1. The wave ends at −1, so subtracting it
    // arrives at b + c.
    const double u = s.t - 1.0;
    return out(s.b - s.c * std::pow(2.0, 10.0 * u) * elasticWave(u));
}

float easeOutElastic(float from, float to, float t)
{
    const Span s = unclamped(from, to, t);
    // Only the end needs a case: the formula would land c · 2^−11 beyond to. At t = 0 the wave is
    // −1 and cancels c, which leaves b.
    if (s.t == 1.0) {
        return out(s.b + s.c);
    }
    return out(s.b + s.c + s.c * std::pow(2.0, -10.0 * s.t) * elasticWave(s.t));
}

float easeInOutElastic(float from, float to, float t)
{
    const Span s = unclamped(from, to, t);
    const double twice = 2.0 * s.t;
    if (s.t == 0.0) {
        return from;
    }
    if (twice == 2.0) {
        return out(s.b + s.c);
    }
    // u runs from −1 to 1, and the halves meet at u = 0 with b + c / 2.
    const double u = twice - 1.0;
    if (twice < 1.0) {
        return out(s.b - 0.5 * s.c * std::pow(2.0, 10.0 * u) * elasticWave(u));
    }
    return out(s.b + s.c + 0.5 * s.c * std::pow(2.0, -10.0 * u) * elasticWave(u));
}

float easeInBack(float from, float to, float t)
{
    const Span s = unclamped(from, to, t);
    // Negative up to t = k / (k + 1), about 0.63, so the value first backs away from to. At t =
    // 0.5 the factor is 0.25 · (1.35079 − 1.70158), about −0.088.
    return out(s.c * square(s.t) * ((kBackOvershoot + 1.0) * s.t - kBackOvershoot) + s.b);
}

float easeOutBack(float from, float to, float t)
{
    const Span s = unclamped(from, to, t);
    const double u = s.t - 1.0;
    // The in curve turned around: it passes to after about t = 0.37 and comes back, with a factor
    // of about 1.088 at t = 0.5.
    return out(s.c * (square(u) * ((kBackOvershoot + 1.0) * u + kBackOvershoot) + 1.0) + s.b);
}

float easeInOutBack(float from, float to, float t)
{
    const Span s = unclamped(from, to, t);
    const double k = kBackInOutOvershoot;
    const double twice = 2.0 * s.t;
    if (twice < 1.0) {
        return out(s.c / 2.0 * square(twice) * ((k + 1.0) * twice - k) + s.b);
    }
    // y runs from −1 to 0; at y = −1 the bracket is 1, which joins the first half at c / 2.
    const double y = twice - 2.0;
    return out(s.c / 2.0 * (square(y) * ((k + 1.0) * y + k) + 2.0) + s.b);
}

float easeInBounce(float from, float to, float t)
{
    const Span s = unclamped(from, to, t);
    const double c = s.c;
    // The out curve run backwards and subtracted from the full change. It is evaluated from 0, so
    // that the start is added just once.
    return out(c - easeOutBounce(0.0f, static_cast<float>(c), static_cast<float>(1.0 - s.t)) + s.b);
}

float easeOutBounce(float from, float to, float t)
{
    const Span s = unclamped(from, to, t);
    // 7.5625 is 2.75², so the first parabola reaches to at t = 1 / 2.75. The later ones are raised
    // by 0.75, 0.9375 and 0.984375 so that they also touch to at their segment bounds. At t = 0.5
    // the second gives 0.015625 + 0.75 = 0.765625 of the change.
    if (s.t < kBounceEnd1) {
        return out(s.c * 7.5625 * square(s.t) + s.b);
    }
    if (s.t < kBounceEnd2) {
        return out(s.c * (7.5625 * square(s.t - kBounceCentre2) + 0.75) + s.b);
    }
    if (s.t < kBounceEnd3) {
        return out(s.c * (7.5625 * square(s.t - kBounceCentre3) + 0.9375) + s.b);
    }
    return out(s.c * (7.5625 * square(s.t - kBounceCentre4) + 0.984375) + s.b);
}

float easeInOutBounce(float from, float to, float t)
{
    const Span s = unclamped(from, to, t);
    // Each half is a full bounce over half the range. From 0 to 10, t = 0.25 becomes
    // easeInBounce(0, 5, 0.5), which is 5 − 3.828125 = 1.171875.
    const float middle = static_cast<float>(s.b + s.c / 2.0);
    const double twice = 2.0 * s.t;
    if (twice < 1.0) {
        return easeInBounce(from, middle, static_cast<float>(twice));
    }
    return easeOutBounce(middle, to, static_cast<float>(twice - 1.0));
}
