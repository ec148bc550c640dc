#pragma once

#include "engine/render/gl/GoldenImage.h"

#include <string>

namespace ApplicationTest {

// A 24-bit bottom-up BMP as the program's screenshot command writes it, as rows from the top; false
// for a file that is not one or is cut short.
bool readBmp(const std::string& path, GLTest::RgbImage& image);

} // namespace ApplicationTest
