/*
 * Installs the input and render back-ends before a test, removes them after it, and turns a
 * rendered frame into a tightly packed RGB image.
 */
#include "SceneGLTestSupport.h"

#include "framework/FWInputRegistry.h"
#include "framework/PCoreGLRenderBackEnd.h"
#include "framework/PRenderBackEnd.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace SceneGLTest {

using namespace Ruviv;

void SceneGLFixture::SetUp()
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setInputBackEnd(&input);
    installCoreGLRenderBackEnd();
}

void SceneGLFixture::TearDown()
{
    setRenderBackEnd(nullptr);
    // The registry was given the address of this fixture's member, so it is cleared before the
    // member goes away.
    setInputBackEnd(nullptr);
}

GLTest::RgbImage SceneGLFixture::readFrame(PRenderInterface* renderInterface)
{
    const PRenderBackEnd& backEnd = getCoreGLRenderBackEnd();
    GLTest::RgbImage image;
    uint32_t pitch = 0;
    EXPECT_EQ(backEnd.getFrameBufferInfo(renderInterface, image.width, image.height, pitch),
              PE_RESULT_NO_ERROR);
    std::vector<uint8_t> rows(static_cast<size_t>(pitch) * image.height);
    EXPECT_EQ(backEnd.readFrameBuffer(renderInterface, rows.data()), PE_RESULT_NO_ERROR);
    image.pixels.resize(static_cast<size_t>(image.width) * image.height * 3);
    for (uint32_t y = 0; y < image.height; ++y) {
        // Flips the rows and drops padding beyond width * 3: with a height of 4, image row 0 comes
        // from frame row 3.
        std::memcpy(&image.pixels[static_cast<size_t>(y) * image.width * 3],
                    &rows[static_cast<size_t>(image.height - 1 - y) * pitch],
                    static_cast<size_t>(image.width) * 3);
    }
    return image;
}

} // namespace SceneGLTest
