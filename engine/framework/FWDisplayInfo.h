#pragma once

#include <cstdint>

namespace Ruviv {

// Client-area size of a display mode: modes 1 to 11 have fixed sizes; mode 0 and modes above 11
// give false (the caller keeps its own size; sizes above 11 are undefined and treated like 0).
bool getDisplayModeSize(uint32_t mode, uint32_t& width, uint32_t& height);

// The display settings of a framework application: what its window is asked for. Plain data.
struct FWDisplayInfo
{
    // Fills width and height from the mode table (1024 x 768 for mode 0).
    FWDisplayInfo();

    // Display mode 0 to 11; 0 means width and height are used as set.
    uint32_t mode = 5;
    // Size of the window's client area in pixels.
    uint32_t width = 1024;
    uint32_t height = 768;
    uint32_t colourBits = 24;
    uint32_t alphaBits = 8;
    uint32_t depthBits = 24;
    uint32_t stencilBits = 8;
    bool multisample = false;
    // Carried along, not interpreted by the framework.
    bool windowFlag = true;
    bool spareFlag = false;
    bool fullScreen = false;
    bool resizable = true;
    // The application skeleton renders two eyes when set.
    bool stereo = false;
    // Carried along; displayParam0 is copied on every size change.
    float displayParam0 = 100.0f;
    float displayParam1 = 6.4f;
    float displayParam2 = 1.0f;
    uint32_t iconResourceId = 0;
};

// Start-up information of a framework application, read once when its window is created.
struct FWStartupInfo
{
    static constexpr int kTextSize = 256;

    // Not read by the framework.
    uint32_t startupNumber = 3;
    // Whether the debug text console runs.
    bool consoleEnabled = true;
    // The window caption, NUL-terminated.
    char title[kTextSize] = "Sample Framework";
    // Name of the start-up arguments file, NUL-terminated; when it opens, its words replace the
    // command line's.
    char argumentsFile[kTextSize] = "fwArgs.txt";
};

// The window's own copy of the application's display settings: the defaults, with only the size,
// the four bit depths (each narrowed to 8 bits), multisample, windowFlag, fullScreen and resizable
// taken from the application's record; the size from the mode table for modes 1 to 11, else the
// record's own.
FWDisplayInfo makeWindowDisplayInfo(const FWDisplayInfo& application);

} // namespace Ruviv
