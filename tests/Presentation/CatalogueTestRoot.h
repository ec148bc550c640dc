#pragma once

#include <string>

namespace PresentationTest {

// A new game root for a test program's content catalogue: the shipped programs of the staged root,
// programs "pal_vert" and "pal_frag" with the three palette parameters, and 4 x 4 grey textures
// "pal_a", "pal_b" and "pal_c", and the staged default palette. The caller removes the folder.
std::string writeCatalogueRoot();

} // namespace PresentationTest
