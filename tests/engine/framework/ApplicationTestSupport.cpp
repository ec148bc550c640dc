/*
 * Stands in for the window, the clock and the application so that framework code can run without a
 * window system. The application subclass appends a name for each hook it overrides, apart from
 * onShutdown, which sets a flag. The window makes up its frame contents only when they are read
 * back. A test sets the ticks, runs turns through runLoop and then inspects the recorded names and
 * fields. The tick counter is shared by the whole process, so a test that depends on time starts
 * with useFakeClock.
 */
#include "ApplicationTestSupport.h"

#include "framework/FWInputDevice.h"
#include "framework/FWInputRegistry.h"
#include "framework/FWTimer.h"

#include <cmath>
#include <cstring>

namespace FrameworkTest {

namespace {

int64_t fakeTicks = 0;

int64_t readFakeTicks()
{
    return fakeTicks;
}

// Rounds to nearest instead of truncating, so 0.5 gives 127.5 and becomes 128. Components are
// expected in 0 to 1, as nothing clamps them.
uint8_t toByte(float component)
{
    return static_cast<uint8_t>(std::lround(component * 255.0f));
}

} // namespace

void setFakeTicks(int64_t ticks)
{
    fakeTicks = ticks;
}

void useFakeClock()
{
    // The counter is zeroed and the source installed before timerInit, so any time read during
    // initialisation is the fake 0 and not a value left by an earlier test.
    fakeTicks = 0;
    Ruviv::setTimeSource(readFakeTicks, 1000);
    Ruviv::timerInit();
}

MemoryWindow::MemoryWindow(int argc, char** argv, const Ruviv::FWDisplayInfo& display,
                           const Ruviv::FWStartupInfo& startup)
    : FWWindow(argc, argv, startup), displayInfo(Ruviv::makeWindowDisplayInfo(display))
{
    // displayInfo already holds the converted window size here, so the closing resize reports that
    // size and not the application's request; mode 1, for instance, reports 720 x 480.
    Ruviv::initialiseDevices();
    init();
    resize(displayInfo.width, displayInfo.height);
}

void MemoryWindow::clearFrame(float red, float green, float blue, float)
{
    clearRgb[0] = toByte(red);
    clearRgb[1] = toByte(green);
    clearRgb[2] = toByte(blue);
    cleared = true;
}

Ruviv::PResult MemoryWindow::getFrameBufferInfo(uint32_t& width, uint32_t& height, uint32_t& pitch)
{
    width = displayInfo.width;
    height = displayInfo.height;
    // Rounds the three bytes per pixel up to a multiple of four: width 5 needs 15 bytes and gets
    // 16, while width 4 needs 12 and stays at 12.
    pitch = (3 * width + 3) / 4 * 4;
    return Ruviv::PE_RESULT_NO_ERROR;
}

// The caller's block must hold height times pitch bytes, padding included. With failRead set, the
// block is left untouched.
Ruviv::PResult MemoryWindow::readFrameBuffer(void* pixels)
{
    if (failRead) {
        return Ruviv::PE_RESULT_UNKNOWN_ERROR;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pitch = 0;
    static_cast<void>(getFrameBufferInfo(width, height, pitch));
    auto* bytes = static_cast<uint8_t*>(pixels);
    // Row r (0 = bottom) is the clear colour with its green byte replaced by the row number, so
    // row order shows in the file; padding bytes are set to 0xEE.
    for (uint32_t row = 0; row < height; ++row) {
        uint8_t* line = bytes + static_cast<size_t>(row) * pitch;
        std::memset(line, 0xEE, pitch);
        for (uint32_t x = 0; x < width; ++x) {
            line[3 * x] = clearRgb[0];
            // Only the low byte of the row number is kept, so row 256 reads as 0 again.
            line[3 * x + 1] = static_cast<uint8_t>(row);
            line[3 * x + 2] = clearRgb[2];
        }
    }
    return Ruviv::PE_RESULT_NO_ERROR;
}

int MemoryWindow::runLoop(int turns)
{
    int run = 0;
    // The turn budget is tested first, so messages are not pumped once it is spent. A destroyed
    // window ends the loop before update, and that turn is not counted.
    while (run < turns && pumpMessages()) {
        update();
        frame();
        ++run;
    }
    return run;
}

bool RecordingApplication::InitApplication(char** argv, int argc)
{
    calls.push_back("InitApplication");
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(argv[i]);
    }
    return initApplicationResult;
}

bool RecordingApplication::InitScene()
{
    calls.push_back("InitScene");
    return true;
}

bool RecordingApplication::Animate()
{
    calls.push_back("Animate");
    lastAnimateFrameTime = frameTime;
    return animateResult;
}

bool RecordingApplication::HandleInput()
{
    calls.push_back("HandleInput");
    return PApplication::HandleInput();
}

bool RecordingApplication::Render()
{
    calls.push_back("Render");
    return PApplication::Render();
}

bool RecordingApplication::Resize()
{
    calls.push_back("Resize");
    return PApplication::Resize();
}

bool RecordingApplication::ExitScene()
{
    calls.push_back("ExitScene");
    return true;
}

bool RecordingApplication::ExitApplication()
{
    calls.push_back("ExitApplication");
    return true;
}

void RecordingApplication::onShutdown()
{
    shutdownCalled = true;
    PApplication::onShutdown();
}

std::string RecordingApplication::joined() const
{
    std::string text;
    for (const std::string& call : calls) {
        text += text.empty() ? call : " " + call;
    }
    return text;
}

} // namespace FrameworkTest
