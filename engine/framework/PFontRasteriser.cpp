/*
 * Draws text with FreeType by walking it twice. A render first walks the text without drawing to
 * find its extent, sizes and clears the bitmap from that, and then, if asked to draw, walks it
 * again and blends the glyphs in. Faces can be opened only while the process-wide library runs, so
 * it must be started first and stopped after the faces are closed. Loaded glyphs are cached per
 * pass until the face closes or the byte limit empties both caches.
 */
#include "framework/PFontRasteriser.h"

#include "base/PPrint.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <new>

namespace Ruviv {

namespace {

// Non-null exactly while FreeType runs; starting, stopping and opening a face all go by it.
FT_Library freeTypeLibrary = nullptr;

constexpr uint32_t kReplacementCharacter = 0xFFFD;

// Rounds up: 5 gives 8, 8 stays 8 and 0 stays 0. The value must not exceed 2^31, beyond which the
// doubling would wrap to 0 and the loop would not end; render checks its side limit before
// calling.
uint32_t nextPowerOfTwo(uint32_t value)
{
    if (value == 0) {
        return 0;
    }
    uint32_t power = 1;
    while (power < value) {
        power <<= 1;
    }
    return power;
}

} // namespace

bool startFreeType()
{
    if (freeTypeLibrary != nullptr) {
        return true;
    }
    if (FT_Init_FreeType(&freeTypeLibrary) != 0) {
        // Put back to null so that a failed start reads as not running and can be tried again.
        freeTypeLibrary = nullptr;
        printMessage("Error\n");
        return false;
    }
    return true;
}

void stopFreeType()
{
    if (freeTypeLibrary != nullptr) {
        FT_Done_FreeType(freeTypeLibrary);
        freeTypeLibrary = nullptr;
    }
}

bool isFreeTypeStarted()
{
    return freeTypeLibrary != nullptr;
}

uint32_t decodeUtf8(const char*& text)
{
    const auto lead = static_cast<uint8_t>(*text);
    if (lead == 0) {
        return 0;
    }
    ++text;
    int continuations = 0;
    uint32_t value = lead;
    // Tested from the highest lead byte down, so each range needs only its lower bound. The masks
    // strip the length bits: for E2 82 AC the value goes from 0x02 to 0x82 to 0x20AC.
    if (lead >= 0xFC) {
        continuations = 5;
        value = lead & 0x01;
    } else if (lead >= 0xF8) {
        continuations = 4;
        value = lead & 0x03;
    } else if (lead >= 0xF0) {
        continuations = 3;
        value = lead & 0x07;
    } else if (lead >= 0xE0) {
        continuations = 2;
        value = lead & 0x0F;
    } else if (lead >= 0xC0) {
        continuations = 1;
        value = lead & 0x1F;
    }
    for (int i = 0; i < continuations; ++i) {
        const auto next = static_cast<uint8_t>(*text);
        // The terminator fails this test too, which keeps a sequence cut off at the end from
        // reading past the string.
        if ((next & 0xC0) != 0x80) {
            return kReplacementCharacter;
        }
        value = value << 6 | (next & 0x3F);
        ++text;
    }
    return value;
}

PFontRasteriser::~PFontRasteriser()
{
    closeFace();
}

void PFontRasteriser::closeFace()
{
    if (face != nullptr) {
        FT_Done_Face(face);
        face = nullptr;
    }
    // The caches are keyed by glyph index alone, so their entries would be wrong for another face
    // or pixel size.
    clearGlyphs();
}

// Both caches go together because glyphBytes counts them jointly. Pointers handed out by loadGlyph
// are invalid afterwards.
void PFontRasteriser::clearGlyphs()
{
    measuredGlyphs.clear();
    renderedGlyphs.clear();
    glyphBytes = 0;
    uncachedGlyph = Glyph();
}

bool PFontRasteriser::openFace(const uint8_t* data, size_t size, uint32_t pixelSize)
{
    closeFace();
    if (freeTypeLibrary == nullptr || data == nullptr || pixelSize == 0 || pixelSize > kMaximumPixelSize ||
        FT_New_Memory_Face(freeTypeLibrary, data, static_cast<FT_Long>(size), 0, &face) != 0) {
        face = nullptr;
        printMessage("Error\n");
        return false;
    }
    // A width of 0 makes FreeType use the height for both directions.
    if (FT_Set_Pixel_Sizes(face, 0, pixelSize) != 0) {
        closeFace();
        printMessage("Error\n");
        return false;
    }
    (void)FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    // The result of the character map selection is ignored, so a font without a Unicode map still
    // opens.
    return true;
}

// Whole pixels from the face's bounding box at the current size: the box in font units times the
// 16.16 vertical scale reduced to 10 fraction bits, shifted down by 16 (arithmetic shifts, so the
// bottom of a box reaching below the baseline is negative).
PFontRasteriser::Metrics PFontRasteriser::metrics() const
{
    // With 2048 units per em at 16 pixels, y_scale is 32768 and scale is 512. A box from -400 to
    // 1900 then gives an ascent of 14, a bottom of -4 and a line step of 17; each is rounded down
    // on its own, so the step can be less than ascent minus bottom.
    const int64_t scale = static_cast<int64_t>(face->size->metrics.y_scale) >> 6;
    Metrics m;
    m.ascentPx = (int64_t{face->bbox.yMax} * scale) >> 16;
    m.bottomPx = (int64_t{face->bbox.yMin} * scale) >> 16;
    m.lineStepPx = ((int64_t{face->bbox.yMax} - face->bbox.yMin) * scale) >> 16;
    return m;
}

// Decodes one character ahead, so that kerning can look at each pair. The pen's x is in 1/64 pixel
// but y is in whole pixels, so vertical advances are shifted down as they are added. Both passes
// share these steps to keep their pen positions the same.
void PFontRasteriser::walk(const char* text, bool draw, const Metrics& m, int64_t& lastBaseline,
                           int64_t& maxX)
{
    int64_t x = 0;
    int64_t y = m.ascentPx + 1;
    lineCount = 1;
    maxX = 0;
    uint32_t c = decodeUtf8(text);
    while (c != 0) {
        const uint32_t n = decodeUtf8(text);
        if (c == 10) {
            x = 0;
            y += m.lineStepPx;
            ++lineCount;
        } else {
            const FT_UInt glyph = FT_Get_Char_Index(face, c);
            const Glyph* loaded = loadGlyph(glyph, draw);
            if (loaded == nullptr) {
                // Reported only when drawing, so the two passes of one render do not print the
                // same failure twice.
                if (draw) {
                    printMessage("Error\n");
                }
            } else if (draw) {
                // Bitmap rows grow downwards while the top bearing counts up from the baseline,
                // hence the subtraction.
                blendGlyph(*loaded, (x >> 6) + loaded->left, y - loaded->top);
            }
            // A glyph that fails to load advances by what FreeType left in its slot.
            const int64_t advanceX = loaded != nullptr ? loaded->advanceX : int64_t{face->glyph->advance.x};
            const int64_t advanceY = loaded != nullptr ? loaded->advanceY : int64_t{face->glyph->advance.y};
            // The last character of the text adds only its own advance. Two glyphs of 640 with a
            // tracking of 64 and no kerning end at 640 + 64 + 640 = 1344, which is 21 pixels.
            if (n != 0) {
                FT_Vector kerning{0, 0};
                (void)FT_Get_Kerning(face, glyph, FT_Get_Char_Index(face, n), FT_KERNING_DEFAULT, &kerning);
                x += advanceX + kerning.x + tracking;
                y += (advanceY + kerning.y) >> 6;
            } else {
                x += advanceX;
            }
        }
        // Taken after each character, because a newline sets x back to 0 and the widest line need
        // not be the last.
        maxX = std::max(maxX, x);
        c = n;
    }
    lastBaseline = y;
}

const PFontRasteriser::Glyph* PFontRasteriser::loadGlyph(uint32_t index, bool draw)
{
    std::unordered_map<uint32_t, Glyph>& cache = draw ? renderedGlyphs : measuredGlyphs;
    const auto found = cache.find(index);
    if (found != cache.end()) {
        return &found->second;
    }
    if (FT_Load_Glyph(face, index, draw ? FT_LOAD_RENDER : FT_LOAD_DEFAULT) != 0) {
        return nullptr;
    }
    // The slot belongs to the face and is overwritten by the next load, so what is needed from it
    // is copied.
    const FT_GlyphSlot slot = face->glyph;
    Glyph glyph;
    glyph.advanceX = slot->advance.x;
    glyph.advanceY = slot->advance.y;
    if (draw) {
        const FT_Bitmap& source = slot->bitmap;
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.columns = source.width;
        glyph.rows = source.rows;
        glyph.mono = source.pixel_mode == FT_PIXEL_MODE_MONO;
        glyph.blendable = glyph.mono || source.pixel_mode == FT_PIXEL_MODE_GRAY;
        if (glyph.blendable) {
            // One-bit rows round up to whole bytes: 10 columns take 2 bytes.
            glyph.rowBytes = glyph.mono ? (size_t{source.width} + 7) / 8 : size_t{source.width};
            glyph.pixels.resize(glyph.rowBytes * source.rows);
            for (uint32_t row = 0; row < source.rows; ++row) {
                // FreeType may pad its rows, so each is found by the pitch and only its used bytes
                // are copied.
                std::memcpy(glyph.pixels.data() + row * glyph.rowBytes,
                            source.buffer + static_cast<ptrdiff_t>(row) * source.pitch, glyph.rowBytes);
            }
        }
    }
    // The record counts too, so glyphs without pixels (measured ones, spaces) are bounded as well.
    const size_t bytes = sizeof(Glyph) + glyph.pixels.size();
    // Caching such a glyph would break the limit even with empty caches, so it goes into a single
    // slot that the next oversized glyph replaces.
    if (bytes > kGlyphCacheBytes) {
        uncachedGlyph = std::move(glyph);
        return &uncachedGlyph;
    }
    // Everything is dropped at once instead of choosing single glyphs. The new glyph is still a
    // local here and so survives the clearing.
    if (glyphBytes + bytes > kGlyphCacheBytes) {
        clearGlyphs();
    }
    glyphBytes += bytes;
    return &cache.emplace(index, std::move(glyph)).first->second;
}

void PFontRasteriser::blendGlyph(const Glyph& glyph, int64_t left, int64_t top)
{
    if (!glyph.blendable) {
        return;
    }
    const bool mono = glyph.mono;
    for (uint32_t row = 0; row < glyph.rows; ++row) {
        const int64_t targetRow = top + row;
        // Glyphs can reach outside the box computed from pen positions, so rows and columns are
        // clipped before anything is written.
        if (targetRow < 0 || targetRow >= height) {
            continue;
        }
        const uint8_t* source = glyph.pixels.data() + row * glyph.rowBytes;
        uint8_t* target = bitmap.get() + static_cast<size_t>(targetRow) * width;
        for (uint32_t column = 0; column < glyph.columns; ++column) {
            const int64_t targetColumn = left + column;
            if (targetColumn < 0 || targetColumn >= width) {
                continue;
            }
            // The leftmost pixel of a one-bit row is the top bit: column 10 is bit 5 of byte 1. A
            // set bit counts as full coverage.
            const uint32_t s =
                mono ? ((source[column >> 3] >> (7 - (column & 7))) & 1) * 255 : source[column];
            uint8_t& d = target[targetColumn];
            // Overlapping glyphs build up without passing 255: 128 over 128 gives (128 * 127 + 128
            // * 255) / 255 = 191.
            d = static_cast<uint8_t>((d * (255 - s) + s * 255) / 255);
        }
    }
}

PResult PFontRasteriser::render(const char* text, bool draw)
{
    if (face == nullptr || text == nullptr) {
        return PE_RESULT_UNKNOWN_ERROR;
    }
    const Metrics m = metrics();
    int64_t baseline = 0;
    int64_t maxX = 0;
    walk(text, false, m, baseline, maxX);
    const int64_t measuredWidth = std::max<int64_t>(0, maxX >> 6);
    // With an ascent of 14 and a bottom of -4, one line has its baseline at 15 and needs 15 + 4 +
    // 1 = 20 rows.
    const int64_t measuredHeight = std::max<int64_t>(0, baseline - m.bottomPx + 1);
    // The sides are checked before they are narrowed and rounded. The byte limit applies to the
    // rounded sides, as those are allocated: 5000 by 3000 becomes 8192 by 4096, which is 32 MiB
    // and refused.
    if (measuredWidth > kMaximumBitmapSide || measuredHeight > kMaximumBitmapSide ||
        uint64_t{nextPowerOfTwo(static_cast<uint32_t>(measuredWidth))} *
                nextPowerOfTwo(static_cast<uint32_t>(measuredHeight)) >
            kMaximumBitmapBytes) {
        width = height = 0;
        return PE_RESULT_OUT_OF_RANGE;
    }
    textWidth = static_cast<uint32_t>(measuredWidth);
    textHeight = static_cast<uint32_t>(measuredHeight);
    width = nextPowerOfTwo(textWidth);
    height = nextPowerOfTwo(textHeight);
    const size_t size = size_t{width} * height;
    // Compared by byte count and not by shape, so a 64 by 32 buffer also serves a 32 by 64 bitmap.
    if (bitmap == nullptr || size != bitmapSize) {
        // At least one byte is allocated, so an empty bitmap still has a non-null pointer.
        bitmap.reset(new (std::nothrow) uint8_t[std::max<size_t>(size, 1)]);
        bitmapSize = bitmap != nullptr ? size : 0;
        if (bitmap == nullptr) {
            width = height = 0;
            return PE_RESULT_OUT_OF_MEMORY;
        }
    }
    // Cleared on each call because drawing blends onto what is already there.
    std::memset(bitmap.get(), 0, size);
    // A zero-width or zero-height text has no fractions of its size.
    usedWidth = width != 0 ? static_cast<float>(textWidth) / static_cast<float>(width) : 0.0f;
    // A text of 20 rows in a bitmap of 32 uses 0.625 of it.
    usedHeight = height != 0 ? static_cast<float>(textHeight) / static_cast<float>(height) : 0.0f;
    lineStep = height != 0 ? static_cast<float>(m.lineStepPx) / static_cast<float>(height) : 0.0f;
    ascent = height != 0 ? static_cast<float>(m.ascentPx) / static_cast<float>(height) : 0.0f;
    if (draw) {
        walk(text, true, m, baseline, maxX);
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
