/*
 * Decodes a BMP file into RGB rows from the top, turning both the row order and the colour order
 * round.
 */
#include "ScreenshotBmp.h"

#include <cstdint>
#include <fstream>
#include <iterator>

namespace ApplicationTest {

namespace {

uint32_t read32(const std::string& bytes, size_t at)
{
    // The cast to uint8_t comes first: a negative char widened directly would set all the upper
    // bits.
    auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])); };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

} // namespace

bool readBmp(const std::string& path, GLTest::RgbImage& image)
{
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') {
        return false;
    }
    image.width = read32(file, 18);
    image.height = read32(file, 22);
    // Rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes, and (15 + 3) / 4 * 4
    // = 16.
    const size_t pitch = (3 * static_cast<size_t>(image.width) + 3) / 4 * 4;
    if (file.size() < 54 + pitch * image.height) {
        return false;
    }
    image.pixels.resize(3 * static_cast<size_t>(image.width) * image.height);
    for (uint32_t row = 0; row < image.height; ++row) {
        // The file's last row is the picture's top one.
        const char* source = file.data() + 54 + pitch * (image.height - 1 - row);
        for (uint32_t x = 0; x < image.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                image.pixels[(static_cast<size_t>(row) * image.width + x) * 3 + c] =
                    static_cast<uint8_t>(source[3 * x + 2 - c]);
            }
        }
    }
    return true;
}

} // namespace ApplicationTest
