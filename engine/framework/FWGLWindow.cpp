/*
 * Opens the OpenGL window and passes what happens in it on to the application. The constructor
 * creates the window, then the input devices, then runs init and sends the first resize; a failed
 * create leaves the rest undone. Afterwards pumpMessages lets the platform window call the
 * onWindow handlers, which hand sizes and mouse input to the base class.
 */
#include "framework/FWGLWindow.h"

#include "framework/FWInputRegistry.h"

#include "base/PPrint.h"

#include <string>

namespace Ruviv {

FWGLWindow::FWGLWindow(int argc, char** argv, const FWDisplayInfo& display, const FWStartupInfo& startup)
    : FWWindow(argc, argv, startup), displayInfo(makeWindowDisplayInfo(display))
{
    Platform::GLWindowSettings settings;
    settings.title = startup.title;
    settings.width = static_cast<int>(displayInfo.width);
    settings.height = static_cast<int>(displayInfo.height);
    settings.colourBits = static_cast<int>(displayInfo.colourBits);
    settings.alphaBits = static_cast<int>(displayInfo.alphaBits);
    settings.depthBits = static_cast<int>(displayInfo.depthBits);
    settings.stencilBits = static_cast<int>(displayInfo.stencilBits);
    settings.multisample = displayInfo.multisample;
    settings.fullScreen = displayInfo.fullScreen;
    settings.resizable = displayInfo.resizable;
    std::string error;
    if (!glWindow.create(settings, error)) {
        Ruviv::printf("FWGLWindow: %s\n", error.c_str());
        initialised = false;
        return;
    }
    // The request for multisampling may not be granted, so the window's own record is corrected to
    // what it got before init can read it.
    if (glWindow.getSamples() == 0) {
        displayInfo.multisample = false;
    }
    // The devices come before init, because initialiseDevices empties the registry and would
    // forget a device that init had registered.
    initialiseDevices();
    init();
    int width = 0;
    int height = 0;
    glWindow.getDrawableSize(width, height);
    // The drawable's real size is sent, as it may differ from the size asked for.
    resize(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
}

FWGLWindow::~FWGLWindow()
{
    glWindow.destroy();
}

bool FWGLWindow::pumpMessages()
{
    glWindow.pumpEvents(*this);
    return glWindow.isOpen();
}

void FWGLWindow::clearFrame(float red, float green, float blue, float alpha)
{
    glWindow.clear(red, green, blue, alpha);
}

PResult FWGLWindow::getFrameBufferInfo(uint32_t& width, uint32_t& height, uint32_t& pitch)
{
    int drawableWidth = 0;
    int drawableHeight = 0;
    glWindow.getDrawableSize(drawableWidth, drawableHeight);
    if (drawableWidth <= 0 || drawableHeight <= 0) {
        width = height = pitch = 0;
        return PE_RESULT_NOT_INITIALIZED;
    }
    width = static_cast<uint32_t>(drawableWidth);
    height = static_cast<uint32_t>(drawableHeight);
    // Three bytes a pixel, each row rounded up to a multiple of 4: a width of 5 gives 15 bytes and
    // a pitch of 16.
    pitch = (3 * width + 3) / 4 * 4;
    return PE_RESULT_NO_ERROR;
}

PResult FWGLWindow::readFrameBuffer(void* pixels)
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pitch = 0;
    // The rows are read with the pitch getFrameBufferInfo reports, so callers size their buffer as
    // pitch times height.
    if (getFrameBufferInfo(width, height, pitch) != PE_RESULT_NO_ERROR ||
        !glWindow.readPixels(pixels, static_cast<int>(width), static_cast<int>(height),
                             static_cast<int>(pitch))) {
        return PE_RESULT_UNKNOWN_ERROR;
    }
    return PE_RESULT_NO_ERROR;
}

void FWGLWindow::onWindowResize(int width, int height)
{
    resize(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
}

void FWGLWindow::onWindowMouseMove(int x, int y, int dx, int dy)
{
    mouseDelta(dx, dy);
    mouseMove(x, y);
}

} // namespace Ruviv
