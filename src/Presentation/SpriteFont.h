#pragma once

#include "Foundation/Vector2.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Ruviv {
class PTexture;
} // namespace Ruviv

// One character's cell in a sprite font's bitmap, in texture pixels, y counted from the image's top row.
struct SpriteFontGlyph
{
    uint16_t code = 0;
    Vector2 size;
    Vector2 position;
};

// A bitmap font: the texture named after the font and the description "<name>.dat" of where each
// character sits in it. The content catalogue makes each font once and keeps it. Main thread only.
class SpriteFont
{
public:
    // Loads the texture "<name>" into the main render database, or through the top scene while there
    // is none (clamped to edge, linear without mipmaps; none without either), and the description.
    explicit SpriteFont(const std::string& fontName);
    // A font of the description bytes alone, without texture (tools, tests and fuzzing).
    SpriteFont(const std::string& fontName, const std::vector<uint8_t>& description);
    ~SpriteFont();
    SpriteFont(const SpriteFont&) = delete;
    SpriteFont& operator=(const SpriteFont&) = delete;

    // Reads the description file of the font (missing: no glyphs).
    void loadDescription(const std::string& fontName);
    // Adds every record of the bytes: a count, then records of a 16-bit code and four 32-bit integers.
    // Reading stops at the first record that does not fit, and a count above the records the bytes can
    // hold adds nothing, so a damaged count never loops. False when the bytes were not read whole.
    bool readDescription(const std::vector<uint8_t>& bytes);
    // A later glyph of the same code replaces the earlier one.
    void addGlyph(uint16_t code, float x, float y, float width, float height);
    bool hasGlyph(uint16_t code) const;
    // The glyph of the code, else that of "*", else a zero-size glyph (the font is logged once).
    const SpriteFontGlyph* getGlyph(uint16_t code) const;
    float getMaxGlyphHeight() const { return maxGlyphHeight; }
    size_t getGlyphCount() const { return glyphs.size(); }
    const std::string& getName() const { return name; }

    // Owned by the database it was loaded into.
    Ruviv::PTexture* texture = nullptr;

private:
    std::string name;
    std::map<uint16_t, SpriteFontGlyph*> glyphs;
    float maxGlyphHeight = 0.0f;
    mutable bool missingLogged = false;
};
