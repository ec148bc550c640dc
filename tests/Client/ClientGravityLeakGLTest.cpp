#include "ClientGLSupport.h"

#include "../Presentation/PresentationGLEnvironment.h"

#include "Client/Client.h"

#include "Foundation/Constants.h"
#include "Foundation/Random.h"
#include "Networking/ObjectStatePackets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr float kFrame = 1.0f / 30.0f;
const Vector2 kCentre(0.0f, 0.0f);
// A close-up of the leak's right-hand rim, 16 units across, so its ripple moves the rim by pixels; the
// leak's centre stays just inside the picture's left edge, as a leak whose centre leaves the view is not
// drawn today.
constexpr float kZoom = 16.0f;
const Vector2 kCamera(7.25f, 0.0f);
// Five seconds: the first wobbles at their height.
constexpr int kFrames = 150;

// The staged blob, the shaders and the palette in the root of the program's catalogue.
void copyGravityLeakContent(const std::filesystem::path& root)
{
    ClientTest::copyStagedShaders(root);
    std::vector<std::string> files = ClientTest::modelFiles({"gravity_blob"});
    files.insert(files.end(), {"content/textures/gradient.png", "content/textures/color-base.png"});
    ClientTest::copyStagedFiles(root, files);
}

class ClientGravityLeakGL : public ClientTest::ClientGLWorld
{
protected:
    void SetUp() override
    {
        copyGravityLeakContent(PresentationTest::getCatalogueRootFolder());
        ClientGLWorld::SetUp();
    }
};

constexpr ClientTest::Backdrop kUpperWorld = ClientTest::kNightBackdrop;
constexpr ClientTest::Backdrop kMirroredWorld{0.08f, 0.07f, 0.12f, 255};

bool differsFromBackdrop(const GLTest::RgbImage& image, uint32_t x, uint32_t y,
                         const ClientTest::Backdrop& backdrop)
{
    const float colour[3] = {backdrop.red, backdrop.green, backdrop.blue};
    const size_t at = (size_t(y) * image.width + x) * 3;
    for (size_t c = 0; c < 3; ++c) {
        if (std::abs(int(image.pixels[at + c]) - int(colour[c] * 255.0f + 0.5f)) > ClientTest::kGLTolerance) {
            return true;
        }
    }
    return false;
}

// The pixels of the picture that are not the backdrop's colour.
size_t countDrawn(const GLTest::RgbImage& image, const ClientTest::Backdrop& backdrop)
{
    size_t drawn = 0;
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            drawn += differsFromBackdrop(image, x, y, backdrop) ? 1 : 0;
        }
    }
    return drawn;
}

// From the first to the last drawn pixel of the picture's middle row.
uint32_t middleRowWidth(const GLTest::RgbImage& image, const ClientTest::Backdrop& backdrop)
{
    const uint32_t y = image.height / 2;
    uint32_t first = image.width;
    uint32_t last = 0;
    for (uint32_t x = 0; x < image.width; ++x) {
        if (differsFromBackdrop(image, x, y, backdrop)) {
            first = std::min(first, x);
            last = std::max(last, x);
        }
    }
    return first <= last ? last - first + 1 : 0;
}

// The pixels where the two pictures differ by more than the tolerance in some channel.
size_t countDiffering(const GLTest::RgbImage& a, const GLTest::RgbImage& b)
{
    size_t differing = 0;
    for (size_t at = 0; at + 2 < a.pixels.size() && at + 2 < b.pixels.size(); at += 3) {
        for (size_t c = 0; c < 3; ++c) {
            if (std::abs(int(a.pixels[at + c]) - int(b.pixels[at + c])) > ClientTest::kGLTolerance) {
                ++differing;
                break;
            }
        }
    }
    return differing;
}

} // namespace

// A leak shows the background of its own world, the upper one's or the mirrored one's, as a disc as wide
// as the circle it answers for, its rim rippling harder while occupied; over the other world's stencil it
// draws nothing.
TEST_F(ClientGravityLeakGL, ALeakShowsItsWorldsBackgroundOnItsSideOfTheSplit)
{
    const struct
    {
        const char* golden;
        float direction;
        ClientTest::Backdrop shows;
        ClientTest::Backdrop hides;
    } cases[] = {
        {"client_gravity_leak_upper", -1.0f, kUpperWorld, kMirroredWorld},
        {"client_gravity_leak_mirrored", 1.0f, kMirroredWorld, kUpperWorld},
    };
    const float pixelsPerUnit = float(PresentationTest::kFrameWidth) / kZoom;
    // From the picture's left edge to the rim, on the row through the leak's centre.
    const float rimAt = (kZoom / 2.0f + GRAVITY_LEAKS_RADIUS - kCamera.x) * pixelsPerUnit;
    const size_t pictureSize = size_t(PresentationTest::kFrameWidth) * PresentationTest::kFrameHeight;
    uint32_t id = 30;
    for (const auto& c : cases) {
        GLTest::RgbImage pictures[2];
        for (const bool occupied : {false, true}) {
            const std::string golden = std::string(c.golden) + (occupied ? "_occupied" : "");
            SCOPED_TRACE(golden);
            // The wobbles draw from the generator.
            seedRandom(5);
            GravityLeakPacket leak;
            leak.runtimeId = ++id;
            leak.position = kCentre;
            leak.radius = GRAVITY_LEAKS_RADIUS;
            leak.direction = c.direction;
            leak.hasContents = occupied;
            for (int i = 0; i < kFrames; ++i) {
                leak.apply(kFrame);
                advance(kFrame, kCamera, kZoom, false);
            }
            const GLTest::RgbImage shown = drawEveryLayer(c.shows);
            EXPECT_GT(countDrawn(shown, c.shows), pictureSize / 2);
            if (!occupied) {
                EXPECT_NEAR(double(middleRowWidth(shown, c.shows)), double(rimAt), 4.0);
            }
            expectGolden(golden, shown);
            EXPECT_EQ(countDrawn(drawEveryLayer(c.hides), c.hides), 0u);
            Client::getInstance().destroyObject(id);
            pictures[occupied ? 1 : 0] = shown;
        }
        // The occupied leak's rim swings out and in across a band of the close-up, not a pixel's width.
        const size_t differing = countDiffering(pictures[0], pictures[1]);
        EXPECT_GT(differing, pictureSize / 50) << c.golden;
    }
}
