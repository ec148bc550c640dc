#pragma once

#include "texgen/TexGen.h"

#include <string>

class TiXmlElement;

namespace TexGen {

// The largest pixel size a <text> step may ask for.
constexpr int kMaximumTextSize = 512;

// Paints the <text x y size face color align> step's UTF-8 content as one line through FreeType, from
// the face file in faceFolder: the baseline at y, starting at x (align "left", the default), centred on
// it ("center") or ending at it ("right"); the glyphs paint over what is there by their coverage times
// the colour's alpha. False with the reason in error.
bool paintText(const TiXmlElement* step, Image& image, const std::string& faceFolder, std::string& error);

} // namespace TexGen
