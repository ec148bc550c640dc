#pragma once

#include "framework/FWWindow.h"

#include "window/GLWindow.h"

namespace Ruviv {

// The framework's window with an OpenGL context, over the platform window layer (SDL2). Creating
// it opens the window and its context (multisampled when asked and available), initialises the
// input devices and runs init, so the whole application is set up inside the constructor, then
// reports the client size once as the first size change. A window or context that cannot be had is
// reported, and the application is not initialised. Main thread only.
class FWGLWindow final : public FWWindow, private Platform::GLWindowEventHandler
{
public:
    FWGLWindow(int argc, char** argv, const FWDisplayInfo& display, const FWStartupInfo& startup);
    ~FWGLWindow() override;

    void endEye() override {}
    void* getNativeHandle() override { return glWindow.getNativeHandle(); }
    void* getContextHandle() override { return glWindow.getContextHandle(); }
    FWDisplayInfo& getDisplayInfo() override { return displayInfo; }
    void makeCurrent() override { glWindow.makeCurrent(); }
    void releaseCurrent() override { Platform::GLWindow::releaseCurrent(); }
    void swapBuffers() override { glWindow.swapBuffers(); }
    bool pumpMessages() override;
    void clearFrame(float red, float green, float blue, float alpha) override;
    PResult getFrameBufferInfo(uint32_t& width, uint32_t& height, uint32_t& pitch) override;
    PResult readFrameBuffer(void* pixels) override;
    double getRefreshRate() override { return glWindow.getRefreshRate(); }
    int getSwapInterval() override { return Platform::GLWindow::getSwapInterval(); }
    bool isInBackground() override { return glWindow.isInBackground(); }

    // Samples per pixel of the granted pixel format (0 without multisampling).
    int getSamples() const { return glWindow.getSamples(); }

private:
    void destroyNative() override { glWindow.destroy(); }

    void onWindowResize(int width, int height) override;
    void onWindowClose() override { close(); }
    void onWindowMouseMove(int x, int y, int dx, int dy) override;
    void onWindowMouseButton(int button, bool down) override { mouseButton(button, down); }
    void onWindowMouseWheel(int delta) override { mouseWheel(delta); }

    FWDisplayInfo displayInfo;
    Platform::GLWindow glWindow;
};

} // namespace Ruviv
