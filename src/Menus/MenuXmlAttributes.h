#pragma once

#include "Foundation/Vector2.h"

#include "math/Vectormath.h"

#include <cstdint>
#include <string>
#include <vector>

// Horizontal anchor of a layout element's text or picture.
enum HorizontalAlignment : int32_t {
    kAlignLeft = 0,
    kAlignCenter = 1,
    kAlignRight = 2,
};

// Vertical anchor of a layout element's text or picture.
enum VerticalAlignment : int32_t {
    kAlignTop = 0,
    kAlignMiddle = 1,
    kAlignBottom = 2,
};

// The inherited layout attributes of one element of a menu layout document: each element starts from
// its parent's record and overrides what its own attributes name. Positions and sizes are in menu
// units (half the window height, origin at the window centre, y downwards); colours are 0..1.
struct MenuXmlAttributes
{
    std::string os;
    std::string font;
    std::string text;
    std::string text2;
    std::string tag;
    int32_t halign = kAlignCenter;
    int32_t valign = kAlignMiddle;
    Vector2 position;
    float itemheight = 0.0f;
    float spacing = 0.0f;
    float leading = 0.0f;
    Vector2 scale;
    Vectormath::Aos::Vector3 color{0.0f, 0.0f, 0.0f};
    Vectormath::Aos::Vector3 color2nd{0.0f, 0.0f, 0.0f};
    Vectormath::Aos::Vector3 highlight{0.0f, 0.0f, 0.0f};
    std::string name;
    std::vector<int32_t> activetracks;
    std::vector<int32_t> color1;
    std::vector<int32_t> color2;
    float width = 0.0f;
    float height = 0.0f;
    float minValue = 0.0f;
    float maxValue = 0.0f;
    float zDepth = 0.0f;

    // The document-level record from the current MENU_DEFAULTS constants; color2nd takes the colour's
    // default, so a toggle whose layout never names a second colour shows its unselected options in
    // the text colour.
    static MenuXmlAttributes documentDefaults();
};
