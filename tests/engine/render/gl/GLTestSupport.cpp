/*
 * Brings up the engine, a database, a GL context and a render interface in that order, and takes
 * them down so that each is released while what it depends on still exists. The window is a static
 * local, opened at its first use and shared by the tests. Read-back turns GL's padded, bottom-up
 * rows into a packed image that starts at the top.
 */
#include "GLTestSupport.h"

#include "core/PDatabaseRegistry.h"
#include "core/PEngineModule.h"
#include "core/PRuviv.h"
#include "render/gl/PCoreGLExtensions.h"
#include "render/PRenderModule.h"
#include "window/GLWindow.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace GLTest {

namespace {

// One window for the whole program: contexts are costly to make under the software renderer.
Platform::GLWindow& sharedWindow()
{
    static Platform::GLWindow window;
    // When creation failed before, the window is still closed and the next call tries again.
    if (!window.isOpen()) {
        // The final 0 keeps a driver already set in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        Platform::GLWindowSettings settings;
        settings.title = "gl tests";
        settings.width = 64;
        settings.height = 48;
        std::string error;
        EXPECT_TRUE(window.create(settings, error)) << error;
    }
    return window;
}

} // namespace

Ruviv::PWindowContext GLFixture::windowContext() const
{
    Platform::GLWindow& window = sharedWindow();
    return Ruviv::PWindowContext{window.getNativeHandle(), context};
}

RgbImage readBackImage(Ruviv::PRenderInterface& renderInterface)
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pitch = 0;
    EXPECT_EQ(renderInterface.getFramebufferSize(width, height, pitch), Ruviv::PE_RESULT_NO_ERROR);
    // Rows are pitch bytes apart, which may be more than width x 3, so the buffer is sized by the
    // pitch.
    std::vector<uint8_t> rows(size_t{pitch} * height);
    EXPECT_EQ(renderInterface.readPixels(rows.data(), rows.size()), Ruviv::PE_RESULT_NO_ERROR);
    RgbImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(size_t{width} * height * 3);
    // GL's rows run from the bottom.
    for (uint32_t y = 0; y < height; ++y) {
        // With a height of 48, image row 0 comes from GL row 47. Only width x 3 bytes are copied,
        // which drops any padding at the row's end.
        std::memcpy(&image.pixels[size_t{y} * width * 3], &rows[size_t{height - 1 - y} * pitch],
                    size_t{width} * 3);
    }
    return image;
}

RgbImage GLFixture::readFramebuffer()
{
    return readBackImage(*renderInterface);
}

void GLFixture::SetUp()
{
    ASSERT_EQ(Ruviv::registerEngineModule(Ruviv::getRenderEngineModule()), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(Ruviv::PDatabase::createDatabase("gl", nullptr, databaseId), Ruviv::PE_RESULT_NO_ERROR);
    database = Ruviv::PDatabaseRegistry::getDatabase(databaseId);
    ASSERT_TRUE(sharedWindow().isOpen());
    context = SDL_GL_CreateContext(static_cast<SDL_Window*>(sharedWindow().getNativeHandle()));
    ASSERT_NE(context, nullptr) << SDL_GetError();
    renderInterface = new Ruviv::PCoreGLRenderInterface();
    // This local hides the member of the same name from here on; windowContext() reads the member,
    // so that has to be set first.
    const Ruviv::PWindowContext context = windowContext();
    ASSERT_EQ(renderInterface->initialise(&context), Ruviv::PE_RESULT_NO_ERROR);
}

void GLFixture::TearDown()
{
    // GoogleTest calls TearDown even after an assertion stopped SetUp half-way, hence the tests
    // for what was really created. The database goes first, while the interface and context its
    // objects may be bound to still exist.
    if (databaseId != 0) {
        (void)Ruviv::PDatabaseRegistry::removeDatabase(databaseId);
        databaseId = 0;
    }
    if (renderInterface != nullptr) {
        // The colour and depth targets are detached before the interface is deleted.
        for (uint32_t index = 0; index < 4; ++index) {
            (void)renderInterface->setColourTarget(index, nullptr, 0, 0, 0);
        }
        (void)renderInterface->setDepthStencilTarget(nullptr, 0, 0, 0);
        delete renderInterface;
        renderInterface = nullptr;
    }
    // Tests may have loaded a reduced table; the next one starts from the driver's.
    sharedWindow().makeCurrent();
    (void)Ruviv::PCoreGLExtensions::load();
    if (context != nullptr) {
        SDL_GL_DeleteContext(context);
        context = nullptr;
    }
    Ruviv::terminate();
}

} // namespace GLTest
