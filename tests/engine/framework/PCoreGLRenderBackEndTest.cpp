/*
 * Checks that the OpenGL back end, once installed in the render back end table, carries an
 * application from window creation to a readable frame, and that a missing context stops the start
 * cleanly. Both tests share a fixture that installs the render and input back ends before a window
 * exists and removes them afterwards. The first test renders a cleared frame and reads it back;
 * the second starts without a current context and checks the printed reason and the application's
 * calls.
 */
#include "ApplicationTestSupport.h"

#include "framework/FWGLWindow.h"
#include "framework/FWInputRegistry.h"
#include "framework/PApplication.h"
#include "framework/PCoreGLRenderBackEnd.h"
#include "framework/PRenderBackEnd.h"

#include "base/PError.h"
#include "render/gl/PCoreGLRenderInterface.h"
#include "support/PrintCapture.h"
#include "window/GLWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Ruviv;

// Both back ends are set globally, so they are cleared after a test. The input object belongs to
// the fixture and must not stay registered beyond its lifetime.
class PCoreGLRenderBackEndTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The final 0 keeps a video driver already chosen in the environment; otherwise the tests
        // run without a display.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setInputBackEnd(&input);
        installCoreGLRenderBackEnd();
    }
    void TearDown() override
    {
        setRenderBackEnd(nullptr);
        setInputBackEnd(nullptr);
    }
    Platform::HeadlessInputBackEnd input;
};

TEST_F(PCoreGLRenderBackEndTest, AnApplicationGetsAnInitialisedGLInterfaceThroughTheTable)
{
    ASSERT_EQ(getRenderBackEnd(), &getCoreGLRenderBackEnd());
    PApplication application;
    // Constructing the window starts the application too, so the render interface can be asked for
    // right after it.
    auto window =
        std::make_unique<FWGLWindow>(0, nullptr, application.getDisplayInfo(), application.getStartupInfo());
    ASSERT_TRUE(window->isInitialised());
    PRenderInterface* renderInterface = application.getRenderInterface();
    ASSERT_NE(renderInterface, nullptr);
    ASSERT_TRUE(renderInterface->isA(&PCoreGLRenderInterface::classDescriptor));
    auto* coreGL = static_cast<PCoreGLRenderInterface*>(renderInterface);
    // Initialised on the window's context: its framebuffer object exists and the skeleton's
    // resize set the window viewport.
    EXPECT_NE(coreGL->getFramebufferObject(), 0u);
    const PRenderBackEnd& backEnd = getCoreGLRenderBackEnd();
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pitch = 0;
    ASSERT_EQ(backEnd.getFrameBufferInfo(renderInterface, width, height, pitch), PE_RESULT_NO_ERROR);
    EXPECT_EQ(width, application.getWidth());
    EXPECT_EQ(height, application.getHeight());
    // Rows hold 3 bytes per pixel, rounded up to a multiple of 4: a width of 10 needs 30 bytes and
    // gets 32.
    EXPECT_EQ(pitch, (3 * width + 3) / 4 * 4);
    // The default Render begins a scene, which clears to the interface's clear colour.
    coreGL->setClearColour(0.2f, 0.6f, 1.0f, 1.0f);
    ASSERT_TRUE(application.Render());
    std::vector<uint8_t> pixels(static_cast<size_t>(pitch) * height);
    ASSERT_EQ(backEnd.readFrameBuffer(renderInterface, pixels.data()), PE_RESULT_NO_ERROR);
    // The four corners show that the clear reached the whole frame, and that the pitch and height
    // match the data.
    for (uint32_t row : {0u, height - 1}) {
        for (uint32_t x : {0u, width - 1}) {
            const uint8_t* pixel = pixels.data() + static_cast<size_t>(row) * pitch + 3 * x;
            // Colours are stored as bytes: 0.2 x 255 = 51 and 0.6 x 255 = 153, with one step
            // allowed for rounding.
            EXPECT_NEAR(pixel[0], 51, 1) << "row " << row << " x " << x;
            EXPECT_NEAR(pixel[1], 153, 1);
            EXPECT_EQ(pixel[2], 255);
        }
    }
    // Closing takes the render interface away from the application, so the pointers fetched above
    // must not be used after this.
    window->close();
    EXPECT_EQ(application.getRenderInterface(), nullptr);
}

TEST_F(PCoreGLRenderBackEndTest, ASetUpWithoutAContextIsReportedAndStopsTheStart)
{
    // Any context left current on this thread would let the set-up succeed.
    Platform::GLWindow::releaseCurrent();
    // Capturing has to begin before the window is built, since the messages are printed during its
    // construction.
    TestSupport::PrintCapture capture;
    FrameworkTest::RecordingApplication application;
    FrameworkTest::MemoryWindow window(0, nullptr, application.getDisplayInfo(),
                                       application.getStartupInfo());
    EXPECT_FALSE(window.isInitialised());
    EXPECT_EQ(application.getRenderInterface(), nullptr);
    const std::string text = capture.text();
    EXPECT_NE(text.find("no OpenGL context is current"), std::string::npos) << text;
    // The skeleton names the interface's result: 21, not initialised.
    const std::string reason = std::string("the render interface cannot be initialised: ") +
                               PError::getErrorString(PE_RESULT_NOT_INITIALIZED);
    EXPECT_NE(text.find(reason), std::string::npos) << text;
    // The scene is not initialised after the failure, yet both exit steps still run.
    EXPECT_EQ(application.joined(), "InitApplication ExitScene ExitApplication");
}

} // namespace
