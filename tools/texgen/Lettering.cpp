/*
 * Draws one line of UTF-8 text into an RGBA image with FreeType. paintText checks the attributes
 * and decodes the text before it starts FreeType, so those failures have nothing to release. It
 * then walks the code points twice: measure adds up the advances to find where an aligned line
 * starts, and a second loop renders each glyph for paintGlyph to blend in. Both walks have to
 * leave out the same glyphs, or centred and right-aligned text would shift.
 */
#include "texgen/Lettering.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <tinyxml.h>

#include <cstdint>
#include <vector>

namespace TexGen {

namespace {

// The code points of UTF-8 text; false for a malformed, overlong or surrogate sequence.
bool decodeUtf8(const std::string& text, std::vector<uint32_t>& codes)
{
    // The lead byte tells how many bytes follow, and least is the smallest code that needs that
    // many. The bytes C0 80 decode to 0, which is below 0x80, so they are refused as overlong.
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<uint8_t>(text[i]);
        size_t extra = 0;
        uint32_t code = 0;
        uint32_t least = 0;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            code = lead & 0x1Fu;
            least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            code = lead & 0x0Fu;
            least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            code = lead & 0x07u;
            least = 0x10000;
        } else {
            return false;
        }
        // The lead byte counts as one of those left, so a sequence cut off by the end of the text
        // fails here before the loop reads past it.
        if (text.size() - i <= extra) {
            return false;
        }
        for (size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            // Each following byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
            code = (code << 6) | (next & 0x3Fu);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        codes.push_back(code);
        i += extra + 1;
    }
    return true;
}

// Paints the rendered glyph with its origin at (penX, baseline), clipped to the image.
void paintGlyph(const FT_GlyphSlot slot, long penX, long baseline, const uint8_t rgba[4], Image& image)
{
    const FT_Bitmap& bitmap = slot->bitmap;
    for (uint32_t row = 0; row < bitmap.rows; ++row) {
        // bitmap_top counts upwards from the baseline while image rows count downwards: baseline
        // 40 and top 12 put the first row at 28.
        const long y = baseline - slot->bitmap_top + static_cast<long>(row);
        if (y < 0 || y >= static_cast<long>(image.height)) {
            continue;
        }
        for (uint32_t column = 0; column < bitmap.width; ++column) {
            const long x = penX + slot->bitmap_left + static_cast<long>(column);
            if (x < 0 || x >= static_cast<long>(image.width)) {
                continue;
            }
            // Rows lie pitch bytes apart, which can differ from the width.
            const uint8_t coverage = bitmap.buffer[static_cast<ptrdiff_t>(row) * bitmap.pitch + column];
            if (coverage != 0) {
                paintOver(&image.pixels[(static_cast<size_t>(y) * image.width + static_cast<size_t>(x)) * 4],
                          rgba, static_cast<float>(coverage) / 255.0f);
            }
        }
    }
}

// The line's advance in whole pixels; glyphs the face lacks are left out.
long measure(FT_Face face, const std::vector<uint32_t>& codes)
{
    long width = 0;
    for (uint32_t code : codes) {
        if (FT_Get_Char_Index(face, code) != 0 && FT_Load_Char(face, code, FT_LOAD_DEFAULT) == 0) {
            width += face->glyph->advance.x;
        }
    }
    // Advances are in 1/64 pixel and the sum is rounded up, so 65 units make 2 pixels.
    return (width + 63) / 64;
}

} // namespace

bool paintText(const TiXmlElement* step, Image& image, const std::string& faceFolder, std::string& error)
{
    int x = 0;
    int y = 0;
    int size = 0;
    uint8_t rgba[4];
    const char* face = step->Attribute("face");
    if (step->QueryIntAttribute("x", &x) != TIXML_SUCCESS ||
        step->QueryIntAttribute("y", &y) != TIXML_SUCCESS ||
        step->QueryIntAttribute("size", &size) != TIXML_SUCCESS) {
        error = "<text> needs whole numbers x, y and size";
        return false;
    }
    if (size <= 0 || size > kMaximumTextSize) {
        error = "<text> size must be 1 to " + std::to_string(kMaximumTextSize);
        return false;
    }
    if (!parseColour(step->Attribute("color"), rgba)) {
        error = "<text> needs color as RRGGBB or RRGGBBAA";
        return false;
    }
    // The name is appended to faceFolder, and the check refuses path separators, so it cannot lead
    // to another folder.
    if (face == nullptr || !isSafeFileName(face)) {
        error = "<text> needs a plain \"face\" file name";
        return false;
    }
    const char* alignText = step->Attribute("align");
    const std::string align = alignText != nullptr ? alignText : "left";
    if (align != "left" && align != "center" && align != "right") {
        error = "<text> align is \"left\", \"center\" or \"right\"";
        return false;
    }
    if (faceFolder.empty()) {
        error = "<text> needs the folder of the font faces (--faces)";
        return false;
    }
    std::vector<uint32_t> codes;
    // An element without text gives null here; it counts as an empty line, which paints nothing.
    if (!decodeUtf8(step->GetText() != nullptr ? step->GetText() : "", codes)) {
        error = "<text> holds text that is not UTF-8";
        return false;
    }

    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        error = "FreeType cannot start";
        return false;
    }
    FT_Face typeface = nullptr;
    const std::string facePath = faceFolder + "/" + face;
    // The size is set only once the face has opened; a width of 0 means the same as the height.
    const bool ok = FT_New_Face(library, facePath.c_str(), 0, &typeface) == 0 &&
                    FT_Set_Pixel_Sizes(typeface, 0, static_cast<FT_UInt>(size)) == 0;
    if (!ok) {
        error = facePath + " cannot be read as a font face";
    } else {
        const long width = measure(typeface, codes);
        const long start = align == "left" ? x : align == "center" ? x - width / 2 : x - width;
        long pen64 = start * 64;
        for (uint32_t code : codes) {
            if (FT_Get_Char_Index(typeface, code) == 0 || FT_Load_Char(typeface, code, FT_LOAD_RENDER) != 0) {
                continue;
            }
            // The pen keeps its 1/64 fractions and only the painted position is rounded, so
            // rounding errors do not add up: advances of 10.5 pixels from 0 paint at 0, 11 and 21.
            paintGlyph(typeface->glyph, (pen64 + 32) / 64, y, rgba, image);
            pen64 += typeface->glyph->advance.x;
        }
    }
    // Reached on success and failure alike; the face is released before the library it came from.
    if (typeface != nullptr) {
        FT_Done_Face(typeface);
    }
    FT_Done_FreeType(library);
    return ok;
}

} // namespace TexGen
