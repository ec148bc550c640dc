/*
 * Turns one font element into a glyph atlas and the table of where each character sits in it. The
 * element's attributes and ranges are checked first; then FreeType goes over the characters twice,
 * once to measure them and place their cells, which fixes the atlas height, and once to render
 * each into its cell. The cells can then be packed into bytes and written to disk, steps that need
 * no FreeType. Failures come back as false with a text in error.
 */
#include "fontgen/FontGen.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace FontGen {

namespace {

// Base 0 lets strtol take decimal, 0x hexadecimal and leading-zero octal, so "0x20" gives 32 and
// "010" gives 8. The whole text must be used up: "12px" is refused because end stops at the p. The
// null test comes first in the condition, since end is set only when there was a text to parse.
bool readNumber(const TiXmlElement* element, const char* attribute, long& value, std::string& error)
{
    const char* text = element->Attribute(attribute);
    char* end = nullptr;
    value = text != nullptr ? std::strtol(text, &end, 0) : 0;
    if (text == nullptr || *text == '\0' || *end != '\0') {
        error = std::string("<") + element->Value() + "> needs a number in \"" + attribute + "\"";
        return false;
    }
    return true;
}

// The cells' code points, from the ranges in order, each once.
bool readRanges(const TiXmlElement* element, std::vector<uint16_t>& codes, std::string& error)
{
    for (const TiXmlElement* range = element->FirstChildElement(); range != nullptr;
         range = range->NextSiblingElement()) {
        long from = 0;
        long to = 0;
        if (std::string(range->Value()) != "range") {
            error = "<font> holds <range> only";
            return false;
        }
        if (!readNumber(range, "from", from, error) || !readNumber(range, "to", to, error)) {
            return false;
        }
        if (from < 0 || to > 0xFFFF || from > to) {
            error = "<range> must run upwards within U+0000 to U+FFFF";
            return false;
        }
        // The counter is a long because a 16-bit one would wrap from 0xFFFF to 0 and never pass a
        // range that ends there. Overlaps collapse: 65 to 67 followed by 66 to 68 gives 65, 66,
        // 67, 68.
        for (long code = from; code <= to; ++code) {
            if (std::find(codes.begin(), codes.end(), static_cast<uint16_t>(code)) == codes.end()) {
                codes.push_back(static_cast<uint16_t>(code));
            }
        }
    }
    return true;
}

// Copies the rendered glyph's coverage into its cell as white with that alpha.
void blit(const FT_GlyphSlot slot, const Cell& cell, int32_t ascender, TexGen::Image& atlas)
{
    const FT_Bitmap& bitmap = slot->bitmap;
    for (uint32_t row = 0; row < bitmap.rows; ++row) {
        for (uint32_t column = 0; column < bitmap.width; ++column) {
            const int32_t x = cell.x + slot->bitmap_left + static_cast<int32_t>(column);
            // The baseline lies ascender pixels below the cell's top, and bitmap_top is the
            // glyph's height above that baseline. With cell.y 1, ascender 12 and bitmap_top 9, the
            // first bitmap row lands on y 4.
            const int32_t y = cell.y + ascender - slot->bitmap_top + static_cast<int32_t>(row);
            // Ink may reach outside the advance or the line height; it is cut off here so that it
            // cannot mark a neighbouring cell.
            if (x < cell.x || x >= cell.x + cell.width || y < cell.y || y >= cell.y + cell.height) {
                continue;
            }
            uint8_t* texel = &atlas.pixels[(static_cast<size_t>(y) * atlas.width + static_cast<size_t>(x)) * 4];
            const uint8_t coverage = bitmap.buffer[static_cast<ptrdiff_t>(row) * bitmap.pitch + column];
            texel[3] = std::max(texel[3], coverage);
        }
    }
}

} // namespace

// Appends to font.cells without clearing it, so font must come in fresh. The plain returns all lie
// before FreeType has started; from then on a failure only clears ok, so that control still
// reaches the release calls at the end.
bool rasterise(const TiXmlElement* element, const std::string& faceFolder, SpriteFontImage& font,
               std::string& error)
{
    if (std::string(element->Value()) != "font") {
        error = "the document is not a <font>";
        return false;
    }
    const char* name = element->Attribute("name");
    const char* face = element->Attribute("face");
    long size = 0;
    if (name == nullptr || !TexGen::isSafeFileName(name) || face == nullptr || !TexGen::isSafeFileName(face)) {
        error = "<font> needs a plain \"name\" and \"face\" file name";
        return false;
    }
    if (!readNumber(element, "size", size, error)) {
        return false;
    }
    if (size <= 0 || size > kMaximumSize) {
        error = "<font> size must be 1 to " + std::to_string(kMaximumSize);
        return false;
    }
    std::vector<uint16_t> codes;
    if (!readRanges(element, codes, error)) {
        return false;
    }
    font.name = name;
    font.face = face;

    FT_Library library = nullptr;
    FT_Face typeface = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        error = "FreeType cannot start";
        return false;
    }
    const std::string facePath = faceFolder + "/" + face;
    bool ok = FT_New_Face(library, facePath.c_str(), 0, &typeface) == 0 &&
              FT_Set_Pixel_Sizes(typeface, 0, static_cast<FT_UInt>(size)) == 0;
    if (!ok) {
        error = facePath + " cannot be read as a font face";
    }
    // FreeType gives these metrics in 64ths of a pixel, with the descender negative below the
    // baseline.
    const int32_t ascender = ok ? static_cast<int32_t>((typeface->size->metrics.ascender + 63) / 64) : 0;
    const int32_t descender = ok ? static_cast<int32_t>(-typeface->size->metrics.descender / 64) : 0;
    const int32_t lineHeight = ascender + descender;
    // First pass: the cells, packed in rows.
    int32_t x = 1;
    int32_t y = 1;
    for (uint16_t code : codes) {
        // Glyph index 0 means that the face lacks the character, which then gets no cell and is no
        // error.
        if (!ok || FT_Get_Char_Index(typeface, code) == 0 || FT_Load_Char(typeface, code, FT_LOAD_DEFAULT) != 0) {
            continue;
        }
        // The advance is rounded up to whole pixels: 640 gives 10 and 641 gives 11.
        const auto width = static_cast<int32_t>((typeface->glyph->advance.x + 63) / 64);
        // The extra 1 keeps a blank column at the right edge. At x 500 a width of 11 still fits,
        // as 512 is not above 512, while a width of 12 starts a new row.
        if (x + width + 1 > static_cast<int32_t>(kAtlasWidth)) {
            x = 1;
            y += lineHeight + 1;
        }
        font.cells.push_back({code, x, y, width, lineHeight});
        x += width + 1;
    }
    if (ok) {
        font.atlas.width = kAtlasWidth;
        font.atlas.height = static_cast<uint32_t>(y + lineHeight + 1);
        font.atlas.pixels.assign(static_cast<size_t>(font.atlas.width) * font.atlas.height * 4, 0);
        // Colour is white even where alpha stays 0, so filtering between texels changes the alpha
        // and brings in no dark edge.
        for (size_t i = 0; i < font.atlas.pixels.size(); i += 4) {
            font.atlas.pixels[i] = font.atlas.pixels[i + 1] = font.atlas.pixels[i + 2] = 255;
        }
    }
    // Each load replaces the face's single glyph slot, so a glyph has to be copied out before the
    // next one is loaded.
    for (const Cell& cell : font.cells) {
        if (FT_Load_Char(typeface, cell.code, FT_LOAD_RENDER) == 0) {
            blit(typeface->glyph, cell, ascender, font.atlas);
        }
    }
    // Also reached when the element has no range children, since codes is then empty.
    if (ok && font.cells.empty()) {
        error = "the face has none of the characters";
        ok = false;
    }
    if (typeface != nullptr) {
        FT_Done_Face(typeface);
    }
    FT_Done_FreeType(library);
    return ok;
}

// The size is 4 bytes plus 18 per cell. Shifting the values out byte by byte makes the result
// independent of the host's byte order: code 0x0041 becomes 41 00.
std::vector<uint8_t> encodeDescription(const std::vector<Cell>& cells)
{
    std::vector<uint8_t> bytes;
    auto put = [&bytes](uint32_t value, int count) {
        for (int b = 0; b < count; ++b) {
            bytes.push_back(static_cast<uint8_t>(value >> (8 * b)));
        }
    };
    put(static_cast<uint32_t>(cells.size()), 4);
    for (const Cell& cell : cells) {
        put(cell.code, 2);
        for (int32_t value : {cell.x, cell.y, cell.width, cell.height}) {
            put(static_cast<uint32_t>(value), 4);
        }
    }
    return bytes;
}

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    const std::string temporary = path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    bool written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may reach the disk only at the close, so its result counts too. Testing
    // written last makes the close happen even after a short write.
    written = file != nullptr && std::fclose(file) == 0 && written;
    std::error_code code;
    if (written) {
        std::filesystem::rename(temporary, path, code);
    }
    if (!written || code) {
        std::filesystem::remove(temporary, code);
        error = "cannot be written";
        return false;
    }
    return true;
}

} // namespace FontGen
