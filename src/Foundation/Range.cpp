/*
 * Draws random values between two bounds, one float or a vector's three components.
 */
#include "Foundation/Range.h"

#include "Foundation/Random.h"

#include <algorithm>

template <> float Range<float>::getRandom() const
{
    return min == max ? min : randomFloat(min, max);
}

template <> Vectormath::Aos::Vector3 Range<Vectormath::Aos::Vector3>::getRandom() const
{
    Vectormath::Aos::Vector3 result = min;
    for (int i = 0; i < 3; ++i) {
        const float lo = std::min(min[i], max[i]);
        const float hi = std::max(min[i], max[i]);
        // Bounds (1, 5, 2) and (3, 5, 4) use two draws, which fixes what later draws return.
        if (hi != lo) {
            result[i] = randomFloat(lo, hi);
        }
    }
    return result;
}
