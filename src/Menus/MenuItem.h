#pragma once

#include "math/Vectormath.h"

#include <cstdint>
#include <string>

class TextSprite;

// One selectable button of a menu: its text (owned by the menu), its tag (identifier and action), its
// colour and its colour while selected. A plain value.
struct MenuItem
{
    TextSprite* text = nullptr;
    std::string tag;
    Vectormath::Aos::Vector3 color{0.0f, 0.0f, 0.0f};
    Vectormath::Aos::Vector3 highlight{0.0f, 0.0f, 0.0f};
    bool selectable = true;
    // The text's horizontal alignment, which places the pointer's box around it.
    int32_t halign = 1;
};
