/*
 * Turns a display mode number into a pixel size and derives one display record from another. Modes
 * 1 to 11 take their size from the table, so mode 6 gives 1920 by 1080 whatever size the
 * application's record holds; for other modes that record's own size is used.
 */
#include "framework/FWDisplayInfo.h"

namespace Ruviv {

namespace {

struct ModeSize
{
    uint32_t width;
    uint32_t height;
};

// Modes 0 to 11; mode 0's entry is only the record's default size.
constexpr ModeSize kModeSizes[12] = {
    {1024, 768},  {720, 480},   {720, 480},  {720, 576},  {720, 576},   {1280, 720},
    {1920, 1080}, {1920, 1080}, {1280, 720}, {1280, 720}, {1920, 1080}, {1280, 720},
};

} // namespace

bool getDisplayModeSize(uint32_t mode, uint32_t& width, uint32_t& height)
{
    // On failure width and height stay untouched, and the caller supplies the size.
    if (mode == 0 || mode >= 12) {
        return false;
    }
    width = kModeSizes[mode].width;
    height = kModeSizes[mode].height;
    return true;
}

FWDisplayInfo::FWDisplayInfo()
{
    if (!getDisplayModeSize(mode, width, height)) {
        width = kModeSizes[0].width;
        height = kModeSizes[0].height;
    }
}

FWDisplayInfo makeWindowDisplayInfo(const FWDisplayInfo& application)
{
    FWDisplayInfo info;
    if (!getDisplayModeSize(application.mode, info.width, info.height)) {
        info.width = application.width;
        info.height = application.height;
    }
    // Only the low eight bits of each depth are kept: 32 stays 32, 256 becomes 0.
    info.colourBits = application.colourBits & 0xFF;
    info.alphaBits = application.alphaBits & 0xFF;
    info.depthBits = application.depthBits & 0xFF;
    info.stencilBits = application.stencilBits & 0xFF;
    info.multisample = application.multisample;
    info.windowFlag = application.windowFlag;
    info.fullScreen = application.fullScreen;
    info.resizable = application.resizable;
    return info;
}

} // namespace Ruviv
