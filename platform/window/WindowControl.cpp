/*
 * Carries out window operations by casting an opaque handle back to SDL2's window type. No state
 * is kept here: each call goes to SDL, to the OpenGL context or to the environment. describeWindow
 * builds its answer from getWindowPlacement, getWindowDisplayBounds and the current context, while
 * hasKeyboardFocus first asks isNonInteractive.
 */
#include "window/WindowControl.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdlib>
#include <cstring>

namespace Platform {

namespace {

SDL_Window* sdl(void* window)
{
    return static_cast<SDL_Window*>(window);
}

} // namespace

void setWindowBordered(void* window, bool bordered)
{
    if (window != nullptr) {
        SDL_SetWindowBordered(sdl(window), bordered ? SDL_TRUE : SDL_FALSE);
    }
}

void setWindowResizable(void* window, bool resizable)
{
    if (window != nullptr) {
        SDL_SetWindowResizable(sdl(window), resizable ? SDL_TRUE : SDL_FALSE);
    }
}

void setWindowOnTop(void* window, bool onTop)
{
    if (window != nullptr) {
        SDL_SetWindowAlwaysOnTop(sdl(window), onTop ? SDL_TRUE : SDL_FALSE);
    }
}

void restoreWindow(void* window)
{
    if (window != nullptr) {
        // Restoring undoes a minimised or maximised state but does not by itself show a hidden
        // window, so showing comes first.
        SDL_ShowWindow(sdl(window));
        SDL_RestoreWindow(sdl(window));
    }
}

void maximizeWindow(void* window)
{
    if (window != nullptr) {
        SDL_ShowWindow(sdl(window));
        SDL_MaximizeWindow(sdl(window));
    }
}

bool getWindowDisplayBounds(void* window, WindowRect& bounds)
{
    if (window == nullptr) {
        return false;
    }
    int display = SDL_GetWindowDisplayIndex(sdl(window));
    SDL_Rect rect;
    // SDL reports an unknown display as a negative index; testing it first keeps that index out of
    // SDL_GetDisplayBounds.
    if (display < 0 || SDL_GetDisplayBounds(display, &rect) != 0) {
        return false;
    }
    // Written only once both queries have succeeded, so on false the caller's rectangle is
    // unchanged.
    bounds = {rect.x, rect.y, rect.w, rect.h};
    return true;
}

bool getWindowPlacement(void* window, WindowRect& placement)
{
    if (window == nullptr) {
        return false;
    }
    SDL_GetWindowPosition(sdl(window), &placement.x, &placement.y);
    SDL_GetWindowSize(sdl(window), &placement.width, &placement.height);
    return true;
}

void setWindowPosition(void* window, int x, int y)
{
    if (window != nullptr) {
        SDL_SetWindowPosition(sdl(window), x, y);
    }
}

void setWindowClientSize(void* window, int width, int height)
{
    // A size with a side of zero or less is dropped whole: 0 by 600 leaves both sides as they
    // were.
    if (window != nullptr && width > 0 && height > 0) {
        SDL_SetWindowSize(sdl(window), width, height);
    }
}

bool describeWindow(void* window, WindowState& state)
{
    if (window == nullptr) {
        return false;
    }
    // Read once, so the four answers below describe the same moment.
    const Uint32 flags = SDL_GetWindowFlags(sdl(window));
    state.borderless = (flags & SDL_WINDOW_BORDERLESS) != 0;
    state.resizable = (flags & SDL_WINDOW_RESIZABLE) != 0;
    state.maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
    // SDL's desktop full-screen mode contains this bit too, so both kinds of full screen count.
    state.fullScreen = (flags & SDL_WINDOW_FULLSCREEN) != 0;
    (void)getWindowPlacement(window, state.placement);
    // An unknown monitor gives an empty rectangle instead of what the caller's state held before,
    // and the call still succeeds.
    if (!getWindowDisplayBounds(window, state.display)) {
        state.display = WindowRect();
    }
    // Stays 0 when no context is current or the function cannot be found.
    state.samples = 0;
    using GetIntegerv = void(APIENTRY*)(GLenum, GLint*);
    if (SDL_GL_GetCurrentContext() != nullptr) {
        if (auto getIntegerv = reinterpret_cast<GetIntegerv>(SDL_GL_GetProcAddress("glGetIntegerv"))) {
            GLint samples = 0;
            getIntegerv(GL_SAMPLES, &samples);
            state.samples = samples;
        }
    }
    return true;
}

bool hasKeyboardFocus(void* window)
{
    if (window == nullptr) {
        return false;
    }
    // Asked after the null test, so a null window is unfocused even in an unattended run.
    if (isNonInteractive()) {
        return true;
    }
    return (SDL_GetWindowFlags(sdl(window)) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

bool queueMouseClick(void* window, int x, int y)
{
    if (window == nullptr) {
        return false;
    }
    const Uint32 id = SDL_GetWindowID(sdl(window));
    // Zeroed, so the fields not set here, such as the relative motion, are 0.
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.windowID = id;
    move.motion.x = x;
    move.motion.y = y;
    // The array order is the queue order: the pointer must arrive before the press, and the press
    // before the release.
    SDL_Event events[3] = {move, {}, {}};
    for (int i = 1; i < 3; ++i) {
        SDL_MouseButtonEvent& button = events[i].button;
        button.type = i == 1 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        button.windowID = id;
        button.button = SDL_BUTTON_LEFT;
        button.state = i == 1 ? SDL_PRESSED : SDL_RELEASED;
        button.clicks = 1;
        button.x = x;
        button.y = y;
    }
    for (SDL_Event& event : events) {
        // SDL answers 1 for a queued event, 0 for a filtered one and a negative number on failure.
        if (SDL_PushEvent(&event) != 1) {
            return false;
        }
    }
    return true;
}

void setCursorVisible(bool visible)
{
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

bool setSwapInterval(int interval, const char*& error)
{
    // Assigned on both paths, so the caller never reads an unset pointer.
    error = "";
    if (SDL_GL_SetSwapInterval(interval) != 0) {
        // The text belongs to SDL and a later SDL error may overwrite it, so a caller that keeps
        // it must copy it.
        error = SDL_GetError();
        return false;
    }
    return true;
}

bool isNonInteractive()
{
    const char* value = std::getenv("PIMLOX_NONINTERACTIVE");
    // Only the exact text 1 counts; an unset variable, 0 or true all mean an attended run.
    return value != nullptr && std::strcmp(value, "1") == 0;
}

} // namespace Platform
