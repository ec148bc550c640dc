#pragma once

#include "base/PError.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

struct FT_FaceRec_;

namespace Ruviv {

// Starts the process-wide FreeType library unless it runs already; false (after printing "Error")
// when it cannot start. Main thread.
bool startFreeType();
// Shuts FreeType down; every face must be closed first. Main thread.
void stopFreeType();
bool isFreeTypeStarted();

// The next code point of UTF-8 text, advancing text past it; 0 at the terminator, where text
// stays. The lead byte sets the count of continuation bytes (none below 0xC0, so stray
// continuation bytes stand for themselves, 128 to 191); a sequence cut short by a byte that is not
// a continuation byte, or by the terminator, gives U+FFFD and leaves that byte to the next call.
uint32_t decodeUtf8(const char*& text);

// Turns UTF-8 text into one 8-bit coverage bitmap (0 empty, 255 full) whose width and height are
// powers of two, row 0 the top of the text, with one face of FreeType at one pixel size. The
// bitmap is reused by every render and reallocated only when its byte count changes. The glyphs
// FreeType loads are kept (at most kGlyphCacheBytes of glyph pixels) until the face closes, so a
// text rendered again asks FreeType for its kerning only. Owned by its font; main thread only.
struct PFontRasteriser
{
    // The largest pixel size a face opens at, and the largest bitmap a render makes: each side at
    // most kMaximumBitmapSide, and at most kMaximumBitmapBytes in all.
    static constexpr uint32_t kMaximumPixelSize = 2048;
    static constexpr uint32_t kMaximumBitmapSide = 8192;
    static constexpr size_t kMaximumBitmapBytes = size_t{16} << 20;
    // The glyph pixels kept for later renders; a glyph past it is loaded for each use.
    static constexpr size_t kGlyphCacheBytes = size_t{1} << 20;

    PFontRasteriser() = default;
    // Closes the face.
    ~PFontRasteriser();
    PFontRasteriser(const PFontRasteriser&) = delete;
    PFontRasteriser& operator=(const PFontRasteriser&) = delete;

    // Opens the face in the font file's bytes (kept by the caller while the face is open), at a
    // pixel height (1 to kMaximumPixelSize), with the Unicode character map. False (after printing
    // "Error") when FreeType does not run, the size is out of range or the face cannot be opened or
    // sized; the face is closed then.
    bool openFace(const uint8_t* data, size_t size, uint32_t pixelSize);
    void closeFace();
    bool hasFace() const { return face != nullptr; }

    // Measures the text and sizes and clears the bitmap; with draw also blends every glyph in. A
    // glyph pixel outside the bitmap is dropped. 9 without a face, 13 without memory for the bitmap,
    // 3 for a text whose bitmap would pass the bitmap limits (nothing is allocated; width and
    // height become 0).
    [[nodiscard]] PResult render(const char* text, bool draw);

    uint32_t width = 0;
    uint32_t height = 0;
    std::unique_ptr<uint8_t[]> bitmap;
    size_t bitmapSize = 0;
    // Text width, text height, ascent and line step in pixels, each over the bitmap's size.
    float usedWidth = 0.0f;
    float usedHeight = 0.0f;
    float ascent = 0.0f;
    float lineStep = 0.0f;
    uint32_t lineCount = 0;
    // Extra advance between characters, in 1/64 pixel.
    int32_t tracking = 0;
    // Text size in pixels of the last render.
    uint32_t textWidth = 0;
    uint32_t textHeight = 0;

private:
    struct Metrics
    {
        int64_t ascentPx = 0;
        int64_t bottomPx = 0;
        int64_t lineStepPx = 0;
    };
    // A glyph as FreeType loaded it: its advance (1/64 pixel) and, when rendered, its bitmap with
    // the rows packed (rowBytes each) and its bearings in pixels.
    struct Glyph
    {
        int64_t advanceX = 0;
        int64_t advanceY = 0;
        int32_t left = 0;
        int32_t top = 0;
        uint32_t columns = 0;
        uint32_t rows = 0;
        size_t rowBytes = 0;
        bool mono = false;
        // A grey or 1-bit bitmap; other pixel modes are not blended.
        bool blendable = false;
        std::vector<uint8_t> pixels;
    };
    Metrics metrics() const;
    // One walk over the text; the last baseline and the widest pen position (1/64 pixel). The pen
    // is 64-bit, so no text, size or tracking can overflow it.
    void walk(const char* text, bool draw, const Metrics& m, int64_t& lastBaseline, int64_t& maxX);
    // The glyph loaded for measuring or (draw) rendered, from the cache or FreeType; null when
    // FreeType cannot load it. Valid until the next call.
    const Glyph* loadGlyph(uint32_t index, bool draw);
    void blendGlyph(const Glyph& glyph, int64_t left, int64_t top);
    void clearGlyphs();

    FT_FaceRec_* face = nullptr;
    // By glyph index, apart for the two passes as FreeType loads each differently.
    std::unordered_map<uint32_t, Glyph> measuredGlyphs;
    std::unordered_map<uint32_t, Glyph> renderedGlyphs;
    size_t glyphBytes = 0;
    // A glyph too large to keep.
    Glyph uncachedGlyph;
};

} // namespace Ruviv
