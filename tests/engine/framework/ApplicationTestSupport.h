#pragma once

#include "framework/FWWindow.h"
#include "framework/PApplication.h"

#include "input/HeadlessInputBackEnd.h"

#include <cstdint>
#include <string>
#include <vector>

namespace FrameworkTest {

// A window without a window system: its frame is a block of memory that clearFrame fills, and it
// runs the same creation steps as the GL window (devices, init, the first size report).
class MemoryWindow final : public Ruviv::FWWindow
{
public:
    MemoryWindow(int argc, char** argv, const Ruviv::FWDisplayInfo& display,
                 const Ruviv::FWStartupInfo& startup);

    void endEye() override { ++eyesEnded; }
    void* getNativeHandle() override { return this; }
    void* getContextHandle() override { return nullptr; }
    Ruviv::FWDisplayInfo& getDisplayInfo() override { return displayInfo; }
    void makeCurrent() override {}
    void releaseCurrent() override {}
    void swapBuffers() override { ++swaps; }
    bool pumpMessages() override { return !nativeDestroyed; }
    void clearFrame(float red, float green, float blue, float alpha) override;
    Ruviv::PResult getFrameBufferInfo(uint32_t& width, uint32_t& height, uint32_t& pitch) override;
    Ruviv::PResult readFrameBuffer(void* pixels) override;

    // Runs loop turns as the process entry does until the window is gone or turns run out; the
    // number of turns run.
    int runLoop(int turns);

    Ruviv::FWDisplayInfo displayInfo;
    uint8_t clearRgb[3] = {};
    bool cleared = false;
    bool failRead = false;
    int swaps = 0;
    int eyesEnded = 0;
    bool nativeDestroyed = false;

private:
    void destroyNative() override { nativeDestroyed = true; }
};

// Frame-timer ticks a test sets (1000 per second).
void setFakeTicks(int64_t ticks);
void useFakeClock();

// An application that records the hooks it is called with.
class RecordingApplication : public Ruviv::PApplication
{
public:
    bool InitApplication(char** argv, int argc) override;
    bool InitScene() override;
    bool Animate() override;
    bool HandleInput() override;
    bool Render() override;
    bool Resize() override;
    bool ExitScene() override;
    bool ExitApplication() override;
    void onShutdown() override;

    std::string joined() const;

    std::vector<std::string> calls;
    std::vector<std::string> arguments;
    bool initApplicationResult = true;
    bool animateResult = true;
    double lastAnimateFrameTime = -1.0;
    bool shutdownCalled = false;

    // Reach into the skeleton's fields for checks.
    using Ruviv::PApplication::elapsedTime;
    using Ruviv::PApplication::frameTime;
    using Ruviv::PApplication::inputActivity;
    using Ruviv::PApplication::keyboards;
    using Ruviv::PApplication::mouseDeltaX;
    using Ruviv::PApplication::mouseLeftLatched;
    using Ruviv::PApplication::mouseX;
    using Ruviv::PApplication::mouseY;
    using Ruviv::PApplication::pads;
};

} // namespace FrameworkTest
