#pragma once

#include "framework/FWDisplayInfo.h"

#include "base/PError.h"

#include <cstddef>
#include <cstdint>

namespace Ruviv {

// Base of the framework's window: owns the argument words, and runs the application's
// initialisation, its update and frame steps, resizing and closing in the framework's order. The
// constructor records the object as the current window. Main thread only.
class FWWindow
{
public:
    // Keeps the command-line words; when the arguments file named by startup opens, its words
    // replace them.
    FWWindow(int argc, char** argv, const FWStartupInfo& startup);
    // Frees the arguments file's text and words.
    virtual ~FWWindow();
    FWWindow(const FWWindow&) = delete;
    FWWindow& operator=(const FWWindow&) = delete;

    // Called after each stereo eye.
    virtual void endEye() = 0;
    virtual void* getNativeHandle() = 0;
    // The OpenGL context the render interface binds to; null without one.
    virtual void* getContextHandle() = 0;
    virtual FWDisplayInfo& getDisplayInfo() = 0;
    virtual void makeCurrent() = 0;
    virtual void releaseCurrent() = 0;
    virtual void swapBuffers() = 0;
    // Hands waiting window events to the window's steps; false once the window is gone (the loop
    // then ends).
    virtual bool pumpMessages() = 0;
    // Clears the whole frame to the colour (components 0 to 1), depth and stencil included.
    virtual void clearFrame(float red, float green, float blue, float alpha) = 0;
    // Size of the frame buffer and the row pitch of a read-back (3 x width rounded up to 4): 0, or
    // 21 when there is no frame buffer.
    virtual PResult getFrameBufferInfo(uint32_t& width, uint32_t& height, uint32_t& pitch) = 0;
    // Reads the frame as red, green, blue rows, bottom row first, pitch bytes apart: 0, or 9.
    virtual PResult readFrameBuffer(void* pixels) = 0;
    // The display's refresh rate in frames a second; 0 when unknown.
    virtual double getRefreshRate() { return 0.0; }
    // The swap interval of the window's context: 0 when the swap does not wait for the display, -1
    // when unknown.
    virtual int getSwapInterval() { return -1; }
    // Minimised, hidden or without the keyboard focus: its frames may come slowly.
    virtual bool isInBackground() { return false; }

    // The current window; null when none exists.
    static FWWindow* getCurrentWindow();

    // The window's steps, called by the message loop and the window's event handling.
    // init: timer, font renderer, console, then the application's onInit.
    void init();
    // Samples the timer, updates the input devices, expires console lines, runs onUpdate; closes
    // the window once initialisation failed or the application stopped.
    void update();
    // Makes the context current, runs onIdle, draws the console and swaps.
    void frame();
    // onShutdown (after a successful onInit), releases the devices and the font renderer and the
    // native window; once.
    void close();
    void resize(uint32_t width, uint32_t height);

    // The window's mouse reports, passed on to the current application.
    void mouseMove(int x, int y);
    void mouseDelta(int dx, int dy);
    void mouseButton(int button, bool down);
    // Wheel motion in units of 120 per notch; whole notches reach the application, the rest waits.
    void mouseWheel(int delta);

    bool isInitialised() const { return initialised; }
    bool isRunning() const { return running; }
    bool isClosed() const { return closed; }
    int getArgc() const { return argc; }
    char** getArgv() const { return argv; }

protected:
    // Frees the context and the native window (from close).
    virtual void destroyNative() = 0;

    bool consoleOn = false;
    bool initialised = true;
    bool running = true;
    bool closed = false;
    int argc = 0;
    char** argv = nullptr;
    // The arguments file, null when none was read, and the words cut from it.
    char* argumentsText = nullptr;
    bool consoleEnabled = true;
    int wheelAccumulator = 0;
};

// The longest arguments file read; a longer one is not taken.
constexpr size_t kMaximumArgumentsFileBytes = 65536;

// Reads an arguments file whole: a new[] text of its bytes, without the carriage return that ends
// each line, and a NUL (the caller deletes it), or null when it cannot be opened or read or is
// longer than kMaximumArgumentsFileBytes (reported through the print callback).
char* readArgumentsFile(const char* fileName);

} // namespace Ruviv
