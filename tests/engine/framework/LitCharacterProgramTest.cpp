#include "LitCharacterScene.h"

#include "engine/render/gl/GoldenImage.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Per channel: rounding differences between Mesa versions.
constexpr int kTolerance = 6;
// Per channel, for the lit colour against the lighting sum: a byte's rounding and the kernel's
// reciprocal square root estimate.
constexpr int kLightingTolerance = 3;

// Runs the program offscreen in folder with a script and further arguments: its outcome.
TestSupport::ChildOutcome runProgram(const std::string& folder, const std::vector<std::string>& arguments)
{
    return TestSupport::runInChild([&folder, &arguments]() {
        if (chdir(folder.c_str()) != 0) {
            return 127;
        }
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("PIMLOX_NONINTERACTIVE", "1", 1);
        setenv("LSAN_OPTIONS", (std::string("suppressions=") + PIMLOX_LEAK_SUPPRESSIONS).c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(LIT_CHARACTER_PROGRAM)};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(LIT_CHARACTER_PROGRAM, argv.data());
        return 127;
    });
}

uint32_t read32(const std::vector<uint8_t>& bytes, size_t at)
{
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// A 24-bit BMP of the screenshot command as an image with rows from the top.
GLTest::RgbImage readBmp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    GLTest::RgbImage image;
    if (file.size() < 54) {
        ADD_FAILURE() << path << " is not a BMP";
        return image;
    }
    image.width = read32(file, 18);
    image.height = read32(file, 22);
    const size_t pitch = (size_t{image.width} * 3 + 3) & ~size_t{3};
    if (file.size() < read32(file, 10) + pitch * image.height) {
        ADD_FAILURE() << path << " is short";
        return GLTest::RgbImage{};
    }
    image.pixels.resize(size_t{image.width} * image.height * 3);
    for (uint32_t y = 0; y < image.height; ++y) {
        const size_t row = read32(file, 10) + pitch * (image.height - 1 - y);
        for (uint32_t x = 0; x < image.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                image.pixels[(size_t{y} * image.width + x) * 3 + c] = file[row + 3 * size_t{x} + 2 - c];
            }
        }
    }
    return image;
}

const uint8_t* pixelAt(const GLTest::RgbImage& image, uint32_t x, uint32_t y)
{
    return &image.pixels[(size_t{y} * image.width + x) * 3];
}

bool isBackground(const uint8_t* pixel)
{
    for (int c = 0; c < 3; ++c) {
        if (std::abs(pixel[c] - static_cast<int>(std::lround(LitCharacter::kBackground[c] * 255.0f))) > 12) {
            return false;
        }
    }
    return true;
}

// A pixel of the bar well inside its outline (no background within two pixels); false when none.
bool findInsidePixel(const GLTest::RgbImage& image, uint32_t& foundX, uint32_t& foundY)
{
    for (uint32_t y = 2; y + 2 < image.height; ++y) {
        for (uint32_t x = 2; x + 2 < image.width; ++x) {
            bool inside = true;
            for (uint32_t dy = 0; dy < 5 && inside; ++dy) {
                for (uint32_t dx = 0; dx < 5 && inside; ++dx) {
                    inside = !isBackground(pixelAt(image, x + dx - 2, y + dy - 2));
                }
            }
            if (inside) {
                foundX = x;
                foundY = y;
                return true;
            }
        }
    }
    return false;
}

// The colour the lighting modifier gives a vertex of the bar: the four lights nearest to the
// centre of the skin's box, each colour times the cosine between the normal and the way to the
// light (none from behind), summed and clamped to 1.
std::vector<double> lightingSum(const double* vertex)
{
    const float* body = LitCharacter::kBodyPosition;
    // The skin's box runs from (-1, -2.5, -1) to (2.5, 2.5, 1) about the body.
    const double centre[3] = {body[0] + 0.75, body[1], body[2]};
    std::vector<uint32_t> order(LitCharacter::kLightCount);
    std::vector<double> distances(LitCharacter::kLightCount);
    for (uint32_t i = 0; i < LitCharacter::kLightCount; ++i) {
        order[i] = i;
        for (int c = 0; c < 3; ++c) {
            const double d = LitCharacter::kLights[i].position[c] - centre[c];
            distances[i] += d * d;
        }
    }
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return distances[a] < distances[b]; });
    std::vector<double> sum(3, 0.0);
    for (uint32_t k = 0; k < 4; ++k) {
        const LitCharacter::Light& light = LitCharacter::kLights[order[k]];
        double way[3];
        double length = 0.0;
        for (int c = 0; c < 3; ++c) {
            way[c] = light.position[c] - vertex[c];
            length += way[c] * way[c];
        }
        double facing = 0.0;
        for (int c = 0; c < 3; ++c) {
            facing += way[c] * LitCharacter::kNormal[c];
        }
        const double f = std::max(0.0, facing / std::sqrt(length));
        for (int c = 0; c < 3; ++c) {
            sum[c] += light.colour[c] * f;
        }
    }
    for (double& component : sum) {
        component = std::min(1.0, component);
    }
    return sum;
}

// The framework program animates its skinned character every frame (the skeleton sized the
// animation scratch from the scene's networks) and its lit modifier sees the scene's lights: the
// frames at 0 and 0.5 seconds differ, both match their goldens, the bar's colour is the lighting sum
// of the nearest four lights, and the same scene without lights draws the bar black.
TEST(LitCharacterProgram, AScriptedRunAnimatesAndLightsTheSkinnedCharacter)
{
    TestSupport::TempDir folder;
    std::ofstream(folder.file("run.txt")) << "Animate(0.0)\nRenderFrame(start.bmp)\nAnimate(0.5)\n"
                                             "RenderFrame(half.bmp)\nQuit()\n";
    const TestSupport::ChildOutcome lit = runProgram(folder.path().string(), {"@run.txt"});
    ASSERT_EQ(lit.exitCode, 0) << lit.output << lit.errors;
    const GLTest::RgbImage start = readBmp(folder.file("start.bmp"));
    const GLTest::RgbImage half = readBmp(folder.file("half.bmp"));
    ASSERT_EQ(start.width, LitCharacter::kWidth);
    ASSERT_EQ(start.height, LitCharacter::kHeight);
    ASSERT_EQ(half.width, start.width);
    uint32_t changed = 0;
    for (size_t i = 0; i < start.pixels.size(); i += 3) {
        changed += std::abs(start.pixels[i] - half.pixels[i]) > 30 ? 1 : 0;
    }
    EXPECT_GT(changed, 20u) << "the tip did not move between the frames";
    for (const auto& [name, image] : {std::pair{"lit_character_start", &start}, std::pair{"lit_character_half", &half}}) {
        const std::string verdict = GLTest::compareWithGolden(name, *image, kTolerance);
        EXPECT_TRUE(verdict.empty()) << verdict;
    }

    uint32_t x = 0;
    uint32_t y = 0;
    ASSERT_TRUE(findInsidePixel(start, x, y));
    // Every vertex sees the far lights in the same directions: the base vertex stands for all.
    const float* body = LitCharacter::kBodyPosition;
    const double vertex[3] = {body[0], body[1] - 0.2, body[2]};
    const std::vector<double> expected = lightingSum(vertex);
    const uint8_t* drawn = pixelAt(start, x, y);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(drawn[c], expected[c] * 255.0, kLightingTolerance) << "channel " << c << " at " << x << "," << y;
    }

    const TestSupport::ChildOutcome dark =
        runProgram(folder.path().string(), {"@run.txt", LitCharacter::kDarkArgument});
    ASSERT_EQ(dark.exitCode, 0) << dark.output << dark.errors;
    const GLTest::RgbImage unlit = readBmp(folder.file("start.bmp"));
    ASSERT_EQ(unlit.pixels.size(), start.pixels.size());
    const uint8_t* black = pixelAt(unlit, x, y);
    EXPECT_LT(black[0] + black[1] + black[2], drawn[0] + drawn[1] + drawn[2]);
    for (int c = 0; c < 3; ++c) {
        EXPECT_LE(black[c], 2) << "channel " << c;
    }
}

} // namespace
