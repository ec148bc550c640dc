#pragma once

#include "Foundation/Rectangle.h"

#include <cstdint>
#include <vector>

namespace LevelsTest {

// The split's part of a compiled companion file: per list a count, then x, y, width and height of
// each rectangle, little-endian.
std::vector<uint8_t> splitFile(const std::vector<std::vector<Rectanglei>>& lists);
// The 32-bit values as they stand, little-endian.
std::vector<uint8_t> intBytes(const std::vector<int32_t>& values);

} // namespace LevelsTest
