#pragma once

#include <cstdint>
#include <string>

namespace Ruviv {
class PApplication;
} // namespace Ruviv

namespace MenusTest {

// The frame of the program's window, 16:9 as the game's.
constexpr uint32_t kFrameWidth = 480;
constexpr uint32_t kFrameHeight = 270;

// The application whose window the menu tests draw into; its game root holds the staged root's
// programs, fonts, textures and models and the test layouts of tests/data/menus in content/menus.
Ruviv::PApplication& getApplication();
const std::string& getRootFolder();
// The database of the layer every menu test draws in, the program's main render database.
uint32_t getMenusLayer();

} // namespace MenusTest
