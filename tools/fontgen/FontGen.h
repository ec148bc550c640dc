#pragma once

#include "texgen/TexGen.h"

#include <cstdint>
#include <string>
#include <vector>

class TiXmlElement;

namespace FontGen {

// A glyph's cell in the atlas, in pixels from the image's top-left corner.
struct Cell
{
    uint16_t code = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// What one <font> description gives: the atlas (white, coverage in alpha) and its cells.
struct SpriteFontImage
{
    std::string name;
    std::string face;
    TexGen::Image atlas;
    std::vector<Cell> cells;
};

// Largest pixel size and atlas width a description may ask for.
constexpr int kMaximumSize = 256;
constexpr uint32_t kAtlasWidth = 512;

// Rasterises the description
//   <font name face size> with children <range from to> (inclusive code points up to U+FFFF)
// from the face file in faceFolder: one cell per character the face has, as wide as its advance and as
// high as the face's line at that size, packed in rows of a kAtlasWidth-wide atlas with a texel apart.
// False with the reason in error.
bool rasterise(const TiXmlElement* element, const std::string& faceFolder, SpriteFontImage& font,
               std::string& error);
// The sprite-font description: the cell count, then per cell the 16-bit code and x, y, width and
// height as 32-bit integers, little-endian.
std::vector<uint8_t> encodeDescription(const std::vector<Cell>& cells);
// Writes the bytes through a temporary file renamed over path; false with the reason in error.
bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

} // namespace FontGen
