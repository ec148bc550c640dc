#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace GLTest {

// An 8-bit RGB image, rows from the top.
struct RgbImage
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
};

// Reads and writes PNG files of RGB images; false (with a reason) when the file cannot be used.
bool readPng(const std::string& path, RgbImage& image, std::string& error);
bool writePng(const std::string& path, const RgbImage& image, std::string& error);

// Compares a drawn image with the golden PNG tests/data/<name>.png: every channel of every pixel
// within tolerance. On a mismatch the drawn image and the difference (scaled up so small errors
// show) are written beside the test's log as <name>.drawn.png and <name>.diff.png, and the answer
// says where. With PIMLOX_UPDATE_GOLDEN=1 in the environment the golden file is written instead.
// Empty when the images match.
std::string compareWithGolden(const std::string& name, const RgbImage& drawn, int tolerance);

} // namespace GLTest
