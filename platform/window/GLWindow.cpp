/*
 * Opens an SDL2 window with an OpenGL compatibility context, translates SDL events into handler
 * calls, and offers presenting, clearing and reading back the picture. Creation runs from the
 * one-time video start through the pixel format attributes, the window, the context and the entry
 * points, and a failed attempt undoes its own steps so that the next sample count can be tried.
 * The table of GL functions is shared by all windows and filled during creation, so the methods
 * that draw or read test for an open window before they use it. They act on the context that is
 * current at that moment.
 */
#include "window/GLWindow.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdlib>
#include <cstring>

namespace Platform {

namespace {

// The few GL 1.1 entry points the window itself uses, looked up from the current context's library
// so the program needs no link-time GL dependency.
struct WindowGL
{
    void(APIENTRY* clearColor)(GLfloat, GLfloat, GLfloat, GLfloat) = nullptr;
    void(APIENTRY* clear)(GLbitfield) = nullptr;
    void(APIENTRY* enable)(GLenum) = nullptr;
    void(APIENTRY* readBuffer)(GLenum) = nullptr;
    void(APIENTRY* pixelStorei)(GLenum, GLint) = nullptr;
    void(APIENTRY* readPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*) = nullptr;
    GLenum(APIENTRY* getError)() = nullptr;
    void(APIENTRY* finish)() = nullptr;

    // Must run with a context current, which SDL_GL_CreateContext ensures. A single missing
    // function makes the result false, so later callers need no null checks of their own.
    bool load()
    {
        clearColor = reinterpret_cast<decltype(clearColor)>(SDL_GL_GetProcAddress("glClearColor"));
        clear = reinterpret_cast<decltype(clear)>(SDL_GL_GetProcAddress("glClear"));
        enable = reinterpret_cast<decltype(enable)>(SDL_GL_GetProcAddress("glEnable"));
        readBuffer = reinterpret_cast<decltype(readBuffer)>(SDL_GL_GetProcAddress("glReadBuffer"));
        pixelStorei = reinterpret_cast<decltype(pixelStorei)>(SDL_GL_GetProcAddress("glPixelStorei"));
        readPixels = reinterpret_cast<decltype(readPixels)>(SDL_GL_GetProcAddress("glReadPixels"));
        getError = reinterpret_cast<decltype(getError)>(SDL_GL_GetProcAddress("glGetError"));
        finish = reinterpret_cast<decltype(finish)>(SDL_GL_GetProcAddress("glFinish"));
        return clearColor && clear && enable && readBuffer && pixelStorei && readPixels && getError && finish;
    }
};

// One table for the whole process: the pointers are null until the first context exists and are
// looked up again for each new one.
WindowGL gl;

// SDL's video system and its GL library are started once and stay up until the process ends: SDL
// unloads the GL driver with the last GL window otherwise, and a driver loaded again for the next
// window starts from scratch (Mesa also leaves its caches behind when unloaded).
bool startVideo(std::string& error)
{
    // Set only after both steps succeed, so a failed start is tried again in full by the next
    // create.
    static bool started = false;
    if (!started) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = std::string("the video system cannot be started: ") + SDL_GetError();
            return false;
        }
        if (SDL_GL_LoadLibrary(nullptr) != 0) {
            error = std::string("no OpenGL library: ") + SDL_GetError();
            // Balances the successful init above; without it a retry would add a second reference
            // to the video system.
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return false;
        }
        started = true;
    }
    return true;
}

void setPixelFormat(const GLWindowSettings& settings, int sampleCount)
{
    // Clears what an earlier attempt requested. SDL reads these attributes when the window and
    // context are created, so they have to be set before both.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    // Colour bits are split evenly over red, green and blue (24 -> 8 each).
    int channelBits = settings.colourBits / 3;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channelBits);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channelBits);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channelBits);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, settings.alphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, settings.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, settings.stencilBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, sampleCount > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, sampleCount);
}

// Other buttons, such as the side buttons, give -1, which pumpEvents uses to drop their events.
int mouseButtonNumber(uint8_t sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_MIDDLE:
        return 1;
    case SDL_BUTTON_RIGHT:
        return 2;
    default:
        return -1;
    }
}

} // namespace

GLWindow::~GLWindow()
{
    destroy();
}

bool GLWindow::create(const GLWindowSettings& settings, std::string& error)
{
    // The old window goes first, so a failed create also leaves the object closed.
    destroy();
    if (!startVideo(error)) {
        return false;
    }
    if (settings.multisample) {
        for (int sampleCount : {4, 2}) {
            // A refused multisample format is no failure of create, so its reason is dropped; only
            // the last attempt, without multisampling, reports one.
            std::string ignored;
            if (createWithSamples(settings, sampleCount, ignored)) {
                return true;
            }
        }
    }
    if (createWithSamples(settings, 0, error)) {
        return true;
    }
    destroy();
    return false;
}

// On failure this releases whatever it had made and resets both handles, so the caller can try
// again with another sample count.
bool GLWindow::createWithSamples(const GLWindowSettings& settings, int sampleCount, std::string& error)
{
    setPixelFormat(settings, sampleCount);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.fullScreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    } else if (settings.resizable) {
        flags |= SDL_WINDOW_RESIZABLE;
    }
    window = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                              settings.width, settings.height, flags);
    if (window == nullptr) {
        error = std::string("the window cannot be created: ") + SDL_GetError();
        return false;
    }
    context = SDL_GL_CreateContext(window);
    if (context == nullptr) {
        error = std::string("no OpenGL compatibility context: ") + SDL_GetError();
        SDL_DestroyWindow(window);
        window = nullptr;
        return false;
    }
    if (!gl.load()) {
        error = "the OpenGL library lacks basic entry points";
        SDL_GL_DeleteContext(context);
        context = nullptr;
        SDL_DestroyWindow(window);
        window = nullptr;
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    presentsNothing = driver != nullptr && std::strcmp(driver, "offscreen") == 0;
    int granted = 0;
    // Asks the new context, which is current here, because the driver may grant another count than
    // the one requested.
    SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &granted);
    samples = sampleCount > 0 ? granted : 0;
    // Comes after samples is set, since makeCurrent decides by it whether to enable multisampling.
    makeCurrent();
    return true;
}

void GLWindow::destroy()
{
    if (context != nullptr) {
        // The context is released before it is deleted, and deleted before the window it draws to.
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(context);
        context = nullptr;
    }
    if (window != nullptr) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    samples = 0;
}

void GLWindow::pumpEvents(GLWindowEventHandler& handler)
{
    SDL_Event event;
    // The window is tested again before each poll because a handler may close it from inside a
    // callback; the remaining events then stay queued. Events of other windows are taken from the
    // queue and dropped.
    while (window != nullptr && SDL_PollEvent(&event)) {
        Uint32 id = SDL_GetWindowID(window);
        switch (event.type) {
        // A quit carries no window id, so it is passed on unfiltered. SDL normally sends one after
        // the last window's close event too, so a handler can be told twice.
        case SDL_QUIT:
            handler.onWindowClose();
            break;
        case SDL_WINDOWEVENT:
            if (event.window.windowID != id) {
                break;
            }
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                int width = 0;
                int height = 0;
                // The event's own size is in window units, which differ from pixels on a high-DPI
                // display, so the drawable size is queried.
                getDrawableSize(width, height);
                handler.onWindowResize(width, height);
            } else if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                handler.onWindowClose();
            }
            break;
        case SDL_MOUSEMOTION:
            if (event.motion.windowID == id) {
                handler.onWindowMouseMove(event.motion.x, event.motion.y, event.motion.xrel,
                                          event.motion.yrel);
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (event.button.windowID == id && mouseButtonNumber(event.button.button) >= 0) {
                handler.onWindowMouseButton(mouseButtonNumber(event.button.button),
                                            event.type == SDL_MOUSEBUTTONDOWN);
            }
            break;
        case SDL_MOUSEWHEEL:
            if (event.wheel.windowID == id) {
                // The fraction is cut off toward zero for each event: a preciseY of 1.0 gives 120,
                // 0.5 gives 60. A flipped direction is negated to keep the sign convention the
                // same.
                int delta = static_cast<int>(event.wheel.preciseY * 120.0f);
                handler.onWindowMouseWheel(event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -delta : delta);
            }
            break;
        default:
            break;
        }
    }
}

void GLWindow::makeCurrent()
{
    if (window == nullptr) {
        return;
    }
    SDL_GL_MakeCurrent(window, context);
    if (samples > 0) {
        // The enable flag belongs to the context, so it is set after the switch.
        gl.enable(GL_MULTISAMPLE);
    }
}

void GLWindow::releaseCurrent()
{
    // Static, so it takes the window from SDL instead of from an object.
    SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
}

bool GLWindow::makeContextCurrent(void* nativeWindow, void* context, std::string& error)
{
    // Unlike makeCurrent, this reports failure and leaves the multisample flag as it is.
    if (SDL_GL_MakeCurrent(static_cast<SDL_Window*>(nativeWindow), context) != 0) {
        error = std::string("the OpenGL context cannot be made current: ") + SDL_GetError();
        return false;
    }
    return true;
}

bool GLWindow::hasCurrentContext()
{
    return SDL_GL_GetCurrentContext() != nullptr;
}

void* GLWindow::getProcAddress(const char* name)
{
    return SDL_GL_GetProcAddress(name);
}

void GLWindow::swapBuffers()
{
    if (window != nullptr) {
        SDL_GL_SwapWindow(window);
        // An offscreen surface's swap hands nothing to the driver, which then keeps every frame's
        // streaming buffers alive (megabytes a frame in a level); the frame is finished here instead.
        if (presentsNothing) {
            gl.finish();
        }
    }
}

double GLWindow::getRefreshRate() const
{
    if (window == nullptr) {
        return 0.0;
    }
    const int display = SDL_GetWindowDisplayIndex(window);
    SDL_DisplayMode mode;
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) {
        return 0.0;
    }
    // SDL gives 0 for an unspecified rate, which matches the unknown result here.
    return mode.refresh_rate > 0 ? static_cast<double>(mode.refresh_rate) : 0.0;
}

int GLWindow::getSwapInterval()
{
    if (SDL_GL_GetCurrentContext() == nullptr) {
        return -1;
    }
    return SDL_GL_GetSwapInterval();
}

bool GLWindow::isInBackground() const
{
    if (window == nullptr) {
        return false;
    }
    const Uint32 flags = SDL_GetWindowFlags(window);
    // Tested before the environment variable, which therefore overrides only the focus check: a
    // minimised or hidden window counts as background even in an unattended run.
    if ((flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0) {
        return true;
    }
    const char* unattended = std::getenv("PIMLOX_NONINTERACTIVE");
    const bool alwaysFocused = unattended != nullptr && std::strcmp(unattended, "1") == 0;
    return !alwaysFocused && (flags & SDL_WINDOW_INPUT_FOCUS) == 0;
}

void GLWindow::clear(float red, float green, float blue, float alpha)
{
    if (window == nullptr) {
        return;
    }
    gl.clearColor(red, green, blue, alpha);
    // GL limits a clear by the scissor box and the write masks, so state left by the renderer can
    // leave parts untouched.
    gl.clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void GLWindow::getDrawableSize(int& width, int& height) const
{
    width = 0;
    height = 0;
    if (window != nullptr) {
        SDL_GL_GetDrawableSize(window, &width, &height);
    }
}

bool GLWindow::readPixels(void* pixels, int width, int height, int pitch)
{
    // The pitch is 3 bytes per pixel rounded up to 4: a width of 5 needs 15 bytes, and (15 + 3) /
    // 4 * 4 gives 16. The buffer must hold pitch times height bytes.
    if (window == nullptr || pixels == nullptr || width <= 0 || height <= 0 ||
        pitch != (3 * width + 3) / 4 * 4) {
        return false;
    }
    // Errors left over from earlier calls would be taken for a failed read.
    for (int i = 0; i < 16 && gl.getError() != GL_NO_ERROR; ++i) {
    }
    // The loop above stops after 16 rounds even if errors keep coming. The read buffer and pack
    // alignment set from here on stay changed in the context after the call.
    gl.readBuffer(GL_BACK);
    // A pack alignment of 4 gives exactly the pitch asked for.
    gl.pixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.readPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    return gl.getError() == GL_NO_ERROR;
}

} // namespace Platform
