/*
 * Stores and compares test images as PNG files through libpng's simplified interface.
 * compareWithGolden answers with text: empty means success, anything else is the reason, which
 * comes from readPng or writePng when a file cannot be used. Images are packed 8-bit RGB
 * throughout, so two of the same size can be compared byte by byte.
 */
#include "GoldenImage.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <memory>

namespace GLTest {

namespace {

struct FileCloser
{
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

std::string goldenPath(const std::string& name)
{
    return std::string(PIMLOX_TEST_DATA_DIR) + "/" + name + ".png";
}

} // namespace

bool readPng(const std::string& path, RgbImage& image, std::string& error)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    // This step reads the header only, so the size is known before the pixel buffer is allocated.
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        error = path + ": " + png.message;
        return false;
    }
    // Has to be set before the buffer is sized and the pixels are read: it makes libpng convert
    // other colour formats to RGB, and PNG_IMAGE_SIZE depends on it. An image of 64 x 48 takes
    // 9216 bytes.
    png.format = PNG_FORMAT_RGB;
    image.width = png.width;
    image.height = png.height;
    image.pixels.assign(PNG_IMAGE_SIZE(png), 0);
    if (png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) == 0) {
        error = path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

bool writePng(const std::string& path, const RgbImage& image, std::string& error)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGB;
    // A row stride of 0 means tightly packed rows, so pixels must hold width x height x 3 bytes.
    if (png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr) == 0) {
        error = path + ": " + png.message;
        return false;
    }
    return true;
}

std::string compareWithGolden(const std::string& name, const RgbImage& drawn, int tolerance)
{
    std::string error;
    const char* update = std::getenv("PIMLOX_UPDATE_GOLDEN");
    // Only the exact value "1" switches to updating; the drawn image is then stored without any
    // comparison.
    if (update != nullptr && std::string(update) == "1") {
        return writePng(goldenPath(name), drawn, error) ? std::string() : error;
    }
    RgbImage golden;
    if (!readPng(goldenPath(name), golden, error)) {
        return error;
    }
    std::string verdict;
    RgbImage difference{drawn.width, drawn.height, std::vector<uint8_t>(drawn.pixels.size(), 0)};
    // Sizes are compared first, because the loop below indexes both pixel arrays with the same i.
    if (golden.width != drawn.width || golden.height != drawn.height) {
        verdict = "the golden image is " + std::to_string(golden.width) + "x" +
                  std::to_string(golden.height) + ", the drawn one " + std::to_string(drawn.width) + "x" +
                  std::to_string(drawn.height);
    } else {
        int worst = 0;
        size_t offending = 0;
        for (size_t i = 0; i < drawn.pixels.size(); ++i) {
            const int delta = std::abs(int{drawn.pixels[i]} - int{golden.pixels[i]});
            // Eightfold scaling makes a difference of 3 show as 24; from 32 on it is capped at
            // 255. Differences within the tolerance are recorded too, though they do not count as
            // offending.
            difference.pixels[i] = static_cast<uint8_t>(std::min(255, delta * 8));
            if (delta > tolerance) {
                ++offending;
                worst = std::max(worst, delta);
            }
        }
        if (offending != 0) {
            verdict = std::to_string(offending) + " channels differ by more than " +
                      std::to_string(tolerance) + " (at most " + std::to_string(worst) + ")";
        }
    }
    if (verdict.empty()) {
        return verdict;
    }
    // With an error code, current_path does not throw; on failure it returns an empty path and the
    // names below become relative.
    std::error_code ignored;
    const std::filesystem::path here = std::filesystem::current_path(ignored);
    const std::string drawnPath = (here / (name + ".drawn.png")).string();
    const std::string differencePath = (here / (name + ".diff.png")).string();
    if (!writePng(drawnPath, drawn, error) ||
        (difference.width == golden.width && difference.height == golden.height &&
         !writePng(differencePath, difference, error))) {
        // A failed write is added to the verdict, so the mismatch itself is still reported.
        return verdict + "; " + error;
    }
    return verdict + "; drawn image " + drawnPath + ", difference " + differencePath;
}

} // namespace GLTest
