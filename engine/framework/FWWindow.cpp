/*
 * Drives the application through the life of its window: init prepares the timer, font and console
 * before onInit, update and frame run once per loop turn, and close tears down in a fixed order.
 * The flags initialised, running and closed decide which steps still act. Mouse reports go
 * straight to the current application, apart from wheel motion, which is gathered into whole
 * notches first.
 */
#include "framework/FWWindow.h"

#include "base/PPrint.h"
#include "framework/FWApplication.h"
#include "framework/FWCommandLine.h"
#include "framework/FWDebugConsole.h"
#include "framework/FWDebugFont.h"
#include "framework/FWInputRegistry.h"
#include "framework/FWTimer.h"

#include <cstdio>

namespace Ruviv {

namespace {

FWWindow* currentWindow = nullptr;

} // namespace

char* readArgumentsFile(const char* fileName)
{
    std::FILE* file = std::fopen(fileName, "rb");
    if (file == nullptr) {
        return nullptr;
    }
    // One byte more than the limit tells a file that passes it.
    char* text = new char[kMaximumArgumentsFileBytes + 2];
    const size_t read = std::fread(text, 1, kMaximumArgumentsFileBytes + 1, file);
    const bool failed = std::ferror(file) != 0 || read > kMaximumArgumentsFileBytes;
    std::fclose(file);
    if (failed) {
        Ruviv::printf("%s: not read as the arguments file (unreadable or over %zu bytes)\n", fileName,
                      kMaximumArgumentsFileBytes);
        delete[] text;
        return nullptr;
    }
    // The buffer is two bytes longer than the limit, so the NUL fits even after a read of the full
    // 65536 bytes.
    text[dropLineEndCarriageReturns(text, read)] = '\0';
    return text;
}

FWWindow::FWWindow(int commandArgc, char** commandArgv, const FWStartupInfo& startup)
    : argc(commandArgc), argv(commandArgv), consoleEnabled(startup.consoleEnabled)
{
    currentWindow = this;
    argumentsText = readArgumentsFile(startup.argumentsFile);
    if (argumentsText != nullptr) {
        argv = splitCommandLine(argumentsText, argc);
    }
}

FWWindow::~FWWindow()
{
    // Without a file, argv is still the caller's array and must not be deleted here.
    if (argumentsText != nullptr) {
        delete[] argv;
        delete[] argumentsText;
    }
    // A window constructed later may have taken this place, and its entry must stay.
    if (currentWindow == this) {
        currentWindow = nullptr;
    }
}

FWWindow* FWWindow::getCurrentWindow()
{
    return currentWindow;
}

void FWWindow::init()
{
    timerInit();
    fontInitialise();
    consoleOn = consoleEnabled;
    if (consoleOn) {
        consoleInitialise();
    }
    FWApplication* application = FWApplication::getCurrentApplication();
    // Both flags are true until this point. A missing application or a failed onInit clears them,
    // and the next update then closes the window.
    initialised = running = application != nullptr && application->onInit(argc, argv);
}

void FWWindow::update()
{
    if (!initialised || !running) {
        close();
        return;
    }
    // Sampled first, so that the devices, the console and onUpdate work with the same time.
    timerSample();
    updateDevices();
    if (consoleOn) {
        consoleExpire();
    }
    FWApplication* application = FWApplication::getCurrentApplication();
    // When this turns false, frame skips its work in the same turn and the next update closes the
    // window.
    running = application != nullptr && application->onUpdate();
}

void FWWindow::frame()
{
    if (!initialised || !running) {
        return;
    }
    makeCurrent();
    if (FWApplication* application = FWApplication::getCurrentApplication()) {
        application->onIdle();
    }
    if (consoleOn) {
        consoleDraw();
    }
    swapBuffers();
}

void FWWindow::close()
{
    if (closed) {
        return;
    }
    // Set before the calls below, so a close reached again from one of them returns at once.
    closed = true;
    FWApplication* application = FWApplication::getCurrentApplication();
    // An application whose onInit failed gets no onShutdown. The call comes first, while the
    // devices, the font and the native window still exist.
    if (initialised && application != nullptr) {
        application->onShutdown();
    }
    releaseDevices();
    fontRelease();
    destroyNative();
}

void FWWindow::resize(uint32_t width, uint32_t height)
{
    if (!initialised || !running) {
        return;
    }
    makeCurrent();
    FWDisplayInfo& info = getDisplayInfo();
    // The stored size changes before onSize, which receives this same structure.
    info.width = width;
    info.height = height;
    if (consoleOn) {
        consoleResize(static_cast<int>(width), static_cast<int>(height));
    }
    if (FWApplication* application = FWApplication::getCurrentApplication()) {
        application->onSize(info);
    }
}

void FWWindow::mouseMove(int x, int y)
{
    if (FWApplication* application = FWApplication::getCurrentApplication()) {
        application->noteMouseMove(x, y);
        application->onMouseMove(x, y);
    }
}

void FWWindow::mouseDelta(int dx, int dy)
{
    if (FWApplication* application = FWApplication::getCurrentApplication()) {
        application->onMouseDelta(dx, dy);
    }
}

void FWWindow::mouseButton(int button, bool down)
{
    FWApplication* application = FWApplication::getCurrentApplication();
    if (application != nullptr && button == 0) {
        application->noteMouseButton(button, down);
        application->onMouseButton(button, down);
    }
}

void FWWindow::mouseWheel(int delta)
{
    wheelAccumulator += delta;
    if (wheelAccumulator >= 120 || wheelAccumulator <= -120) {
        // Division truncates toward zero, so both directions behave alike: 250 gives 2 notches and
        // keeps 10, -130 gives -1 and keeps -10.
        int notches = wheelAccumulator / 120;
        wheelAccumulator -= notches * 120;
        if (FWApplication* application = FWApplication::getCurrentApplication()) {
            application->noteMouseWheel(notches);
            application->onMouseWheel(notches);
        }
    }
}

} // namespace Ruviv
