#pragma once

#include <cstdint>

namespace Ruviv {

// One image as a texture filter sees it: its texels (tightly packed rows), the row pitch in bytes
// (bits per texel x width / 8), its shape and its texel format.
struct PImageDescription
{
    void* data = nullptr;
    uint32_t pitch = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    uint32_t texelFormat = 0;
};

// What a filter pass is given besides the images: the caller's two values, the filter's pass
// count and the number of this pass (from 0).
struct PImageFilterParameters
{
    uintptr_t valueA = 0;
    uintptr_t valueB = 0;
    uint32_t passCount = 1;
    uint32_t pass = 0;
};

// Reads the source images and writes the destination images; the destination data is zero when
// the first pass starts. Runs on the thread that called the filter operation.
using PImageFilterCallback = void (*)(const PImageDescription* sources, uint32_t sourceCount,
                                      PImageDescription* destinations, uint32_t destinationCount,
                                      const PImageFilterParameters& parameters);

// A filter a render interface runs over a rendered image: the callback and how many passes the
// multi-image operation runs it for (the single-image operation runs it once).
struct PImageFilter
{
    PImageFilterCallback callback = nullptr;
    uint32_t passCount = 1;
};

} // namespace Ruviv
