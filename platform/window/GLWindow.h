#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;

namespace Platform {

// What a window and its OpenGL context are created with.
struct GLWindowSettings
{
    std::string title;
    // Size of the drawable area in pixels.
    int width = 1280;
    int height = 720;
    // The requested pixel format; stencil 8 is what the renderer relies on.
    int colourBits = 24;
    int alphaBits = 8;
    int depthBits = 24;
    int stencilBits = 8;
    // Ask for a multisampled format: 4 samples, then 2, then none.
    bool multisample = false;
    bool fullScreen = false;
    bool resizable = true;
};

// Receives the events of a window while GLWindow::pumpEvents drains them.
class GLWindowEventHandler
{
public:
    virtual ~GLWindowEventHandler() = default;
    // The drawable area has a new size in pixels.
    virtual void onWindowResize(int width, int height) = 0;
    // The person asked to close the window (close button, window manager, end of session).
    virtual void onWindowClose() = 0;
    // The cursor moved to (x, y) in drawable-area pixels; dx, dy is the raw motion.
    virtual void onWindowMouseMove(int x, int y, int dx, int dy) = 0;
    // Button 0 is the left button, 1 the middle, 2 the right.
    virtual void onWindowMouseButton(int button, bool down) = 0;
    // Wheel motion in units of 120 per notch, positive away from the user.
    virtual void onWindowMouseWheel(int delta) = 0;
};

// A top-level window with a compatibility-profile OpenGL context (fixed function and client
// arrays available), over SDL2. Under SDL_VIDEODRIVER=offscreen it renders without a display
// through EGL. Main thread only; one context is current at a time.
class GLWindow
{
public:
    GLWindow() = default;
    // Destroys the context and the window.
    ~GLWindow();
    GLWindow(const GLWindow&) = delete;
    GLWindow& operator=(const GLWindow&) = delete;

    // Opens the window and its context and makes the context current. With multisampling asked for,
    // tries 4 samples, then 2, then none (getSamples tells what was granted). False when no window
    // or context can be had; error then holds SDL's reason, and nothing is left open.
    bool create(const GLWindowSettings& settings, std::string& error);
    // Closes the context and the window; nothing when none is open.
    void destroy();
    bool isOpen() const { return window != nullptr; }

    // Hands every waiting event of this window to the handler, in order.
    void pumpEvents(GLWindowEventHandler& handler);

    void makeCurrent();
    static void releaseCurrent();
    // Makes the context of a window current (the handles getNativeHandle and getContextHandle give);
    // with both null, releases the current context. False with SDL's reason in error.
    static bool makeContextCurrent(void* nativeWindow, void* context, std::string& error);
    // Whether this thread has a current OpenGL context.
    static bool hasCurrentContext();
    // The address of an OpenGL entry point in the loaded GL library, or null. Needs the video
    // system started (a window was created once); a non-null answer does not prove that the
    // current context offers the function: check its version or extension first.
    static void* getProcAddress(const char* name);
    void swapBuffers();
    // The refresh rate of the display that holds the window, in frames a second; 0 when unknown.
    double getRefreshRate() const;
    // The swap interval of the current context: 0 when the swap does not wait for the vertical
    // blank, -1 when unknown.
    static int getSwapInterval();
    // Minimised, hidden, or without the keyboard focus (under PIMLOX_NONINTERACTIVE=1 a window always
    // counts as focused, as a headless display may never report focus). False when closed.
    bool isInBackground() const;

    // Clears colour, depth and stencil of the current target; colour components 0 to 1.
    void clear(float red, float green, float blue, float alpha);
    // Size of the drawable area in pixels (0 x 0 when closed).
    void getDrawableSize(int& width, int& height) const;
    // Reads the back buffer as rows of red, green, blue bytes, bottom row first, each row pitch
    // bytes apart; pitch must be 3 x width rounded up to a multiple of 4. False when closed, for
    // another pitch, or on a GL error.
    bool readPixels(void* pixels, int width, int height, int pitch);

    // Samples per pixel of the granted format (0 when not multisampled).
    int getSamples() const { return samples; }
    // The SDL window and the OpenGL context, for the render back-end; null when closed.
    void* getNativeHandle() const { return window; }
    void* getContextHandle() const { return context; }

private:
    bool createWithSamples(const GLWindowSettings& settings, int sampleCount, std::string& error);

    SDL_Window* window = nullptr;
    void* context = nullptr;
    int samples = 0;
    // Whether a swap shows nothing (the offscreen video driver), so the frame is finished after it.
    bool presentsNothing = false;
};

} // namespace Platform
