#pragma once

namespace Platform {

// Operations on an open window, given by the native handle GLWindow::getNativeHandle answers (an SDL
// window). A null handle does nothing and answers false. Main thread only.

// A rectangle in screen pixels.
struct WindowRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// With a border and caption, or without any.
void setWindowBordered(void* window, bool bordered);
// Whether the person may resize the window by its border (and maximise it).
void setWindowResizable(void* window, bool resizable);
// Kept above other windows or not.
void setWindowOnTop(void* window, bool onTop);
// Shown, in its normal (restored) placement.
void restoreWindow(void* window);
// Shown, covering the work area of its monitor.
void maximizeWindow(void* window);
// The full bounds of the monitor that holds most of the window; false when unknown.
bool getWindowDisplayBounds(void* window, WindowRect& bounds);
// The window's position and the size of its client area.
bool getWindowPlacement(void* window, WindowRect& placement);
void setWindowPosition(void* window, int x, int y);
// The size of the client area; the frame is added by the window system.
void setWindowClientSize(void* window, int width, int height);
// What the window system and the OpenGL context say of a window.
struct WindowState
{
    // SDL's window flags: without a border, resizable by its border, maximised, full screen.
    bool borderless = false;
    bool resizable = false;
    bool maximized = false;
    bool fullScreen = false;
    // The window's position and client size, and the bounds of its monitor.
    WindowRect placement;
    WindowRect display;
    // Samples per pixel of the current OpenGL context's draw buffer (GL_SAMPLES; 0 when not
    // multisampled).
    int samples = 0;
};
// Reads the window's state from SDL and the current context from OpenGL; false for a null window.
bool describeWindow(void* window, WindowState& state);
// Whether the window has the keyboard focus. Under PIMLOX_NONINTERACTIVE=1 a window always counts
// as focused (a headless display may never report focus).
bool hasKeyboardFocus(void* window);
// Queues for the window what the window system sends for a quick click of the left button at (x, y)
// in window pixels: the pointer's move there, the press and the release. The window's next event pump
// delivers all three, as it does a real click that falls between two frames. False for a null window
// or when SDL's queue refuses an event.
bool queueMouseClick(void* window, int x, int y);
// Shows or hides the mouse cursor over every window.
void setCursorVisible(bool visible);
// Sets the swap interval of the current OpenGL context (1: wait for the vertical blank, 0: not).
// False when the driver refuses it; error then holds the reason.
bool setSwapInterval(int interval, const char*& error);
// True when the run is not attended: PIMLOX_NONINTERACTIVE=1.
bool isNonInteractive();

} // namespace Platform
