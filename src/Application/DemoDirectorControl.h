#pragma once

#include <cstdint>

// What the level asks of the intermezzo's director that the menus run: its start when the camera
// enters a start area, and each character reaching its end area. Main thread only.
class DemoDirectorControl
{
public:
    virtual ~DemoDirectorControl() = default;

    virtual void start() = 0;
    // character: 0 Pim, 1 Lox.
    virtual void characterArrived(int32_t character) = 0;
};
