/*
 * Builds an RGBA image from a <palette> or <texture> element and writes images as PNG files.
 * buildImage has startImage check the name and size and clear the pixels, then applies the child
 * elements in document order, each on top of what the earlier ones left. Steps that replace pixels
 * go through setPixel, alpha included, while those that blend go through paintOver. The first step
 * that fails ends the build with its message and may leave the image half drawn, so its pixels
 * count only when buildImage returns true.
 */
#include "texgen/TexGen.h"

#include "texgen/Lettering.h"

#include <tinyxml.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace TexGen {

namespace {

// Returns -1 for any other character, which keeps a bad digit apart from the digit 0.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool readSize(const TiXmlElement* element, const char* attribute, uint32_t& value, std::string& error)
{
    int number = 0;
    // The sign is tested before the cast, because a negative number would turn into a huge
    // unsigned one. The message below spells the limit out, so it has to follow kMaximumSide.
    if (element->QueryIntAttribute(attribute, &number) != TIXML_SUCCESS || number <= 0 ||
        static_cast<uint32_t>(number) > kMaximumSide) {
        error = std::string("<") + element->Value() + "> needs " + attribute + " from 1 to 4096";
        return false;
    }
    value = static_cast<uint32_t>(number);
    return true;
}

bool readInt(const TiXmlElement* element, const char* attribute, int& value, std::string& error)
{
    if (element->QueryIntAttribute(attribute, &value) != TIXML_SUCCESS) {
        error = std::string("<") + element->Value() + "> needs a whole number " + attribute;
        return false;
    }
    return true;
}

// A missing attribute reaches parseColour as null and is refused there, so missing and malformed
// colours share one message.
bool readColour(const TiXmlElement* element, const char* attribute, uint8_t rgba[4], std::string& error)
{
    if (!parseColour(element->Attribute(attribute), rgba)) {
        error = std::string("<") + element->Value() + "> needs " + attribute + " as RRGGBB or RRGGBBAA";
        return false;
    }
    return true;
}

// Replaces all four bytes, alpha included, and checks no bounds: callers must keep x and y inside
// the image.
void setPixel(Image& image, uint32_t x, uint32_t y, const uint8_t rgba[4])
{
    // Pixels lie row by row, four bytes each: in an image 16 wide, pixel (3, 2) starts at byte (2
    // * 16 + 3) * 4 = 140. The cast makes the whole product size_t.
    std::memcpy(&image.pixels[(static_cast<size_t>(y) * image.width + x) * 4], rgba, 4);
}

// Mixes alpha like the colours and expects t from 0 to 1, which keeps each result within a byte.
// The difference is taken as int, so it may be negative: from 200 to 100 at 0.25 gives 175.
void blend(const uint8_t from[4], const uint8_t to[4], float t, uint8_t out[4])
{
    for (int c = 0; c < 4; ++c) {
        out[c] = static_cast<uint8_t>(std::lround(from[c] + (to[c] - from[c]) * t));
    }
}

bool startImage(const TiXmlElement* element, Image& image, std::string& name, std::string& error)
{
    const char* text = element->Attribute("name");
    // A missing name becomes an empty one, which the check below refuses.
    name = text != nullptr ? text : "";
    if (!isSafeFileName(name)) {
        error = "the name is not a plain file name of letters, digits, \"_\", \".\", \" \" and \"-\"";
        return false;
    }
    if (!readSize(element, "width", image.width, error) ||
        !readSize(element, "height", image.height, error)) {
        return false;
    }
    // Zero bytes are transparent black, so a texture stays transparent wherever no step paints;
    // anything a reused image held is dropped.
    image.pixels.assign(static_cast<size_t>(image.width) * image.height * 4, 0);
    return true;
}

void fill(Image& image, const uint8_t rgba[4])
{
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            setPixel(image, x, y, rgba);
        }
    }
}

// Applies one palette step. Unlike texture shapes, which are clipped, a position outside the image
// is an error here, and it has to be caught before setPixel writes.
bool applyPaletteStep(const TiXmlElement* step, Image& image, std::string& error)
{
    const std::string kind = step->Value();
    int row = 0;
    if (kind == "row") {
        uint8_t from[4];
        uint8_t to[4];
        // Reading stops at the first attribute that fails, so error names that one.
        if (!readInt(step, "index", row, error) || !readColour(step, "from", from, error) ||
            !readColour(step, "to", to, error)) {
            return false;
        }
        if (row < 0 || static_cast<uint32_t>(row) >= image.height) {
            error = "<row> index outside the palette";
            return false;
        }
        for (uint32_t x = 0; x < image.width; ++x) {
            uint8_t rgba[4];
            // Dividing by width - 1 makes the last column exactly the "to" colour: five columns
            // get 0, 0.25, 0.5, 0.75 and 1. A single column would divide by zero, so it takes
            // "from".
            blend(from, to,
                  image.width > 1 ? static_cast<float>(x) / static_cast<float>(image.width - 1) : 0.0f, rgba);
            setPixel(image, x, static_cast<uint32_t>(row), rgba);
        }
        return true;
    }
    if (kind == "swatch") {
        int column = 0;
        uint8_t rgba[4];
        if (!readInt(step, "column", column, error) || !readInt(step, "row", row, error) ||
            !readColour(step, "color", rgba, error)) {
            return false;
        }
        if (column < 0 || row < 0 || static_cast<uint32_t>(column) >= image.width ||
            static_cast<uint32_t>(row) >= image.height) {
            error = "<swatch> outside the palette";
            return false;
        }
        setPixel(image, static_cast<uint32_t>(column), static_cast<uint32_t>(row), rgba);
        return true;
    }
    error = "<palette> holds <row> and <swatch> only, not <" + kind + ">";
    return false;
}

// Applies one texture step, picked by the element's name. The shapes loop over the image's own
// pixels and work out each one's distance or cell, so coordinates may lie outside the image and
// the shape is simply cut off. A new step needs its own branch and a place in the message at the
// end.
bool applyTextureStep(const TiXmlElement* step, Image& image, const std::string& faceFolder,
                      std::string& error)
{
    const std::string kind = step->Value();
    uint8_t rgba[4];
    if (kind == "fill") {
        if (!readColour(step, "color", rgba, error)) {
            return false;
        }
        fill(image, rgba);
        return true;
    }
    if (kind == "gradient") {
        uint8_t from[4];
        uint8_t to[4];
        if (!readColour(step, "from", from, error) || !readColour(step, "to", to, error)) {
            return false;
        }
        for (uint32_t y = 0; y < image.height; ++y) {
            // One colour serves the whole row, from the top row's "from" to the bottom row's "to";
            // a single row takes "from", as height - 1 would be zero.
            blend(from, to,
                  image.height > 1 ? static_cast<float>(y) / static_cast<float>(image.height - 1) : 0.0f,
                  rgba);
            for (uint32_t x = 0; x < image.width; ++x) {
                setPixel(image, x, y, rgba);
            }
        }
        return true;
    }
    if (kind == "checker") {
        int size = 0;
        if (!readInt(step, "size", size, error) || !readColour(step, "color", rgba, error)) {
            return false;
        }
        // The size is a divisor below, so zero must not get through.
        if (size <= 0) {
            error = "<checker> size must be positive";
            return false;
        }
        for (uint32_t y = 0; y < image.height; ++y) {
            for (uint32_t x = 0; x < image.width; ++x) {
                // Paints the cells whose column and row numbers add up to an odd number. With size
                // 8, pixel (0, 0) is left as it was, (8, 0) is painted and (8, 8) is left again.
                if ((x / static_cast<uint32_t>(size) + y / static_cast<uint32_t>(size)) % 2 == 1) {
                    paintOver(&image.pixels[(static_cast<size_t>(y) * image.width + x) * 4], rgba, 1.0f);
                }
            }
        }
        return true;
    }
    if (kind == "disc") {
        int cx = 0;
        int cy = 0;
        int radius = 0;
        if (!readInt(step, "x", cx, error) || !readInt(step, "y", cy, error) ||
            !readInt(step, "radius", radius, error) || !readColour(step, "color", rgba, error)) {
            return false;
        }
        // Texel centres within the radius; the rim is soft over one texel.
        for (uint32_t y = 0; y < image.height; ++y) {
            for (uint32_t x = 0; x < image.width; ++x) {
                // The half moves from the texel's corner to its centre, so whole coordinates lie
                // on the lines between texels: for x 8, columns 7 and 8 are equally far away.
                const float dx = static_cast<float>(x) + 0.5f - static_cast<float>(cx);
                const float dy = static_cast<float>(y) + 0.5f - static_cast<float>(cy);
                // How far the texel centre lies inside the rim. At 0.3 it gets 0.3 of the colour,
                // from 1 on all of it; a radius of 0 or less leaves nothing inside and paints
                // nothing.
                const float inside = static_cast<float>(radius) - std::sqrt(dx * dx + dy * dy);
                if (inside <= 0.0f) {
                    continue;
                }
                paintOver(&image.pixels[(static_cast<size_t>(y) * image.width + x) * 4], rgba,
                          inside >= 1.0f ? 1.0f : inside);
            }
        }
        return true;
    }
    if (kind == "radial") {
        int cx = 0;
        int cy = 0;
        int radius = 0;
        uint8_t from[4];
        uint8_t to[4];
        if (!readInt(step, "x", cx, error) || !readInt(step, "y", cy, error) ||
            !readInt(step, "radius", radius, error) || !readColour(step, "from", from, error) ||
            !readColour(step, "to", to, error)) {
            return false;
        }
        // The radius is a divisor below.
        if (radius <= 0) {
            error = "<radial> radius must be positive";
            return false;
        }
        // The centre's colour at the texel centre nearest it, the outer one from the radius on.
        for (uint32_t y = 0; y < image.height; ++y) {
            for (uint32_t x = 0; x < image.width; ++x) {
                const float dx = static_cast<float>(x) + 0.5f - static_cast<float>(cx);
                const float dy = static_cast<float>(y) + 0.5f - static_cast<float>(cy);
                // Radius 10 gives 0.5 at distance 5; the limit holds t at 1 further out, where
                // blend would otherwise leave the byte range.
                const float t = std::min(1.0f, std::sqrt(dx * dx + dy * dy) / static_cast<float>(radius));
                blend(from, to, t, rgba);
                // Replaces every pixel of the image, also beyond the radius, so earlier steps do
                // not show through even where the colours are transparent.
                setPixel(image, x, y, rgba);
            }
        }
        return true;
    }
    if (kind == "line") {
        int x1 = 0;
        int y1 = 0;
        int x2 = 0;
        int y2 = 0;
        int width = 0;
        if (!readInt(step, "x1", x1, error) || !readInt(step, "y1", y1, error) || !readInt(step, "x2", x2, error) ||
            !readInt(step, "y2", y2, error) || !readInt(step, "width", width, error) ||
            !readColour(step, "color", rgba, error)) {
            return false;
        }
        // A stroke with round ends: texel centres within width / 2 of the segment, the rim soft over one
        // texel.
        const float ax = static_cast<float>(x1);
        const float ay = static_cast<float>(y1);
        const float bx = static_cast<float>(x2) - ax;
        const float by = static_cast<float>(y2) - ay;
        const float lengthSquared = bx * bx + by * by;
        for (uint32_t y = 0; y < image.height; ++y) {
            for (uint32_t x = 0; x < image.width; ++x) {
                const float px = static_cast<float>(x) + 0.5f - ax;
                const float py = static_cast<float>(y) + 0.5f - ay;
                // The place along the segment nearest the texel, 0 at the first point and 1 at the
                // second. For a line from (0, 0) to (10, 0), a texel at 14.5 gives 1.45, held at
                // 1, so its distance is taken from the end point, which rounds the end. Two equal
                // points would divide by zero; t 0 makes them a dot.
                const float t =
                    lengthSquared > 0.0f ? std::clamp((px * bx + py * by) / lengthSquared, 0.0f, 1.0f) : 0.0f;
                const float dx = px - t * bx;
                const float dy = py - t * by;
                // Width 4 gives full colour up to 1 from the segment and fades out at 2; a width
                // of 0 or less paints nothing.
                const float inside = static_cast<float>(width) / 2.0f - std::sqrt(dx * dx + dy * dy);
                if (inside > 0.0f) {
                    paintOver(&image.pixels[(static_cast<size_t>(y) * image.width + x) * 4], rgba,
                              inside >= 1.0f ? 1.0f : inside);
                }
            }
        }
        return true;
    }
    if (kind == "text") {
        return paintText(step, image, faceFolder, error);
    }
    error = "<texture> holds <fill>, <gradient>, <checker>, <disc>, <radial>, <line> and <text> only, not <" +
            kind + ">";
    return false;
}

} // namespace

// Moves the pixel towards the colour by coverage times the colour's alpha. Coverage must be from 0
// to 1 to keep the bytes in range. Alpha moves towards 255 and so never drops: coverage 0.5 with
// alpha 128 gives t of about 0.25, which raises an alpha of 0 to 64.
void paintOver(uint8_t* pixel, const uint8_t rgba[4], float coverage)
{
    const float t = coverage * static_cast<float>(rgba[3]) / 255.0f;
    for (int c = 0; c < 3; ++c) {
        pixel[c] = static_cast<uint8_t>(std::lround(pixel[c] + (rgba[c] - pixel[c]) * t));
    }
    pixel[3] = static_cast<uint8_t>(std::lround(pixel[3] + (255 - pixel[3]) * t));
}

// Reads two hex digits per channel in either case: "FF800040" gives 255, 128, 0 and 64. After a
// false return rgba may be partly overwritten.
bool parseColour(const char* text, uint8_t rgba[4])
{
    if (text == nullptr) {
        return false;
    }
    const size_t length = std::strlen(text);
    if (length != 6 && length != 8) {
        return false;
    }
    // Six digits leave this opaque alpha in place, eight overwrite it.
    rgba[3] = 255;
    for (size_t i = 0; i < length; i += 2) {
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        rgba[i / 2] = static_cast<uint8_t>(high * 16 + low);
    }
    return true;
}

// Accepts names that stay within the folder they are joined to: slashes, backslashes and colons
// are not in the permitted set. "." and ".." consist of permitted characters, so they are refused
// by name.
bool isSafeFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '_' || c == '.' || c == ' ' || c == '-';
        if (!plain) {
            return false;
        }
    }
    return true;
}

bool buildImage(const TiXmlElement* element, Image& image, std::string& name, std::string& error,
                const std::string& faceFolder)
{
    const std::string kind = element->Value();
    if (kind != "palette" && kind != "texture") {
        error = "the document is neither a <palette> nor a <texture>";
        return false;
    }
    if (!startImage(element, image, name, error)) {
        return false;
    }
    // The background goes in before the steps, since fill would wipe out what they drew. Without a
    // "fill" attribute it is opaque black, but one that cannot be read is an error.
    if (kind == "palette") {
        uint8_t background[4] = {0, 0, 0, 255};
        if (element->Attribute("fill") != nullptr && !readColour(element, "fill", background, error)) {
            return false;
        }
        fill(image, background);
    }
    for (const TiXmlElement* step = element->FirstChildElement(); step != nullptr;
         step = step->NextSiblingElement()) {
        const bool applied = kind == "palette" ? applyPaletteStep(step, image, error)
                                               : applyTextureStep(step, image, faceFolder, error);
        if (!applied) {
            return false;
        }
    }
    return true;
}

// Writes to a temporary file beside the target and renames it once complete, so a failed write
// leaves an existing file at path as it was.
bool writePng(const std::string& path, const Image& image, std::string& error)
{
    const std::string temporary = path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot be written";
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // Set after the jump point, so kept in memory for libpng's error return.
    volatile bool written = false;
    // setjmp returns 0 at first; an error inside libpng jumps back here with another value, which
    // skips the block and goes on to the clean-up. Such a jump runs no destructors, so the block
    // should not create objects that own something.
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (uint32_t y = 0; y < image.height; ++y) {
            png_write_row(png, &image.pixels[static_cast<size_t>(y) * image.width * 4]);
        }
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    // fclose comes first so that the file is closed even when writing failed. It also flushes the
    // last bytes, so a full disk may show up only here.
    const bool complete = std::fclose(file) == 0 && written;
    std::error_code code;
    if (complete) {
        std::filesystem::rename(temporary, path, code);
    }
    // code is set only when the rename was tried and failed; the result of the removal is ignored,
    // as the call fails either way.
    if (!complete || code) {
        std::filesystem::remove(temporary, code);
        error = "cannot be written";
        return false;
    }
    return true;
}

} // namespace TexGen
