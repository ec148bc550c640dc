#pragma once

#include "math/Vectormath.h"

// A minimum and a maximum of one value type, used by particles and settings. A minimum above the
// maximum is legal. A plain value.
template <typename T> class Range
{
public:
    Range() = default;
    // Both bounds set to one value.
    explicit Range(const T& value) : min(value), max(value) {}
    Range(const T& min, const T& max) : min(min), max(max) {}

    // A random value between the bounds, drawn on the calling thread's generator (see Random.h).
    T getRandom() const;

    T min{};
    T max{};
};

// The minimum when both bounds are equal (no draw), else randomFloat(min, max).
template <> float Range<float>::getRandom() const;

// A copy of the minimum whose x, y and z, in that order, each become randomFloat(lo, hi) of that
// component's lower and higher bound; a component whose bounds are equal keeps its value and
// uses no draw.
template <> Vectormath::Aos::Vector3 Range<Vectormath::Aos::Vector3>::getRandom() const;
