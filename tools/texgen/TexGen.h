#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TiXmlElement;

namespace TexGen {

// An 8-bit RGBA image, rows from the top.
struct Image
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
};

// The largest side a recipe may ask for.
constexpr uint32_t kMaximumSide = 4096;

// A colour written as six or eight hexadecimal digits (RRGGBB or RRGGBBAA; alpha 255 when left out).
bool parseColour(const char* text, uint8_t rgba[4]);
// Paints the colour over the RGBA pixel by its alpha times coverage (0 to 1), as paint over a canvas.
void paintOver(uint8_t* pixel, const uint8_t rgba[4], float coverage);
// A name that becomes a file name: [A-Za-z0-9_. -], not empty, not "." or "..".
bool isSafeFileName(const std::string& name);

// The image a <palette> or <texture> element describes, and its name; false with the reason in error.
//   <palette name width height fill>  one texel per swatch; children <row index from to> (a gradient
//                                     across the row) and <swatch column row color>, in order; both
//                                     count texels from 0 (the game's cell (c, r) is texel (c - 1, r - 1)).
//   <texture name width height>       children applied in order: <fill color>, <gradient from to>
//                                     (top to bottom), <checker size color>, <disc x y radius color>,
//                                     <radial x y radius from to> (centre to rim, then the rim colour),
//                                     <line x1 y1 x2 y2 width color> (a stroke with round ends);
//                                     <text x y size face color align> (a line of lettering from the
//                                     face file in faceFolder, see Lettering.h);
//                                     checker, disc, line and text paint over what is there by their alpha.
bool buildImage(const TiXmlElement* element, Image& image, std::string& name, std::string& error,
                const std::string& faceFolder = {});
// Writes the image as an 8-bit RGBA PNG through a temporary file renamed over path; false with the
// reason in error.
bool writePng(const std::string& path, const Image& image, std::string& error);

} // namespace TexGen
