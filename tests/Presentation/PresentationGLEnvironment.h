#pragma once

#include <cstdint>
#include <string>

namespace Ruviv {
class PApplication;
} // namespace Ruviv

namespace PresentationTest {

// The frame of the program's window: one scene unit per pixel over the scenes' starting view.
constexpr uint32_t kFrameWidth = 100;
constexpr uint32_t kFrameHeight = 120;

// The application whose window the GL tests draw into.
Ruviv::PApplication& getApplication();
// The game root of the program's content catalogue (see writeCatalogueRoot).
const std::string& getCatalogueRootFolder();

} // namespace PresentationTest
