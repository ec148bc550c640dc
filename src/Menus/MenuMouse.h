#pragma once

#include <cstdint>
#include <functional>

// The pointer as the menus see it: its place in window pixels, the window's size and the button now
// and in the frame before.
struct MenuMouse
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    bool down = false;
    bool wasDown = false;
    // Wheel notches turned since the last frame, positive away from the user.
    int32_t wheel = 0;
};

// Where the menus read the pointer: by default the game application's mouse hooks and the display
// size of the game context (all zero without them). A replacement source serves headless runs and
// tests; an empty one restores the default. Main thread only.
using MenuMouseSource = std::function<MenuMouse()>;
void setMenuMouseSource(MenuMouseSource source);
MenuMouse readMenuMouse();
// Shows or hides the application's mouse cursor.
void setMenuCursorVisible(bool visible);
