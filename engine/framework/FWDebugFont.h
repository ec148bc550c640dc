#pragma once

#include <cstddef>

namespace Ruviv {

// Draws the debug font's quads. Constructing one installs it as the framework's font renderer (the
// last constructed wins; destroying the installed one leaves none). Main thread only.
class FWDebugFontRenderer
{
public:
    FWDebugFontRenderer();
    virtual ~FWDebugFontRenderer();
    FWDebugFontRenderer(const FWDebugFontRenderer&) = delete;
    FWDebugFontRenderer& operator=(const FWDebugFontRenderer&) = delete;

    virtual void initialise() = 0;
    virtual void release() = 0;
    // Starts a run of text in this colour.
    virtual void begin(float r, float g, float b, float a) = 0;
    // vertexCount vertices as quads of four: positions 3 floats each in normalised device
    // coordinates, texture coordinates 2 floats, colours 4 floats. The arrays stay valid until the
    // batch after the next one.
    virtual void draw(const float* positions, const float* texCoords, const float* colours,
                      int vertexCount) = 0;
    virtual void end() = 0;
};

// The renderer the application skeleton installs: the layout runs, nothing is drawn.
class FWNullDebugFontRenderer final : public FWDebugFontRenderer
{
public:
    void initialise() override {}
    void release() override {}
    void begin(float, float, float, float) override {}
    void draw(const float*, const float*, const float*, int) override {}
    void end() override {}
};

// The debug font: an 8 x 9 pixel glyph cell, characters 9 pixels apart and lines 10. Bytes 128 to 135
// select palette colours (black, blue, red, magenta, green, cyan, yellow, white) for the text after
// them. Process-wide state; main thread only.
constexpr int kFWGlyphAdvance = 9;
constexpr int kFWLineAdvance = 10;
constexpr int kFWTabAdvance = 36;
// Characters per batch handed to the renderer.
constexpr int kFWFontBatchCharacters = 256;

// The installed renderer, or null.
FWDebugFontRenderer* getDebugFontRenderer();
// With a renderer installed: its initialise; cursor (0, 0), margins 40, colour red, green and blue 1.
void fontInitialise();
// With a renderer installed: its release.
void fontRelease();
void setCursor(int x, int y);
void getCursor(int& x, int& y);
void setColour(float r, float g, float b, float a);
void getColour(float& r, float& g, float& b, float& a);
void getMargins(int& left, int& right, int& top, int& bottom);
// The viewport the quads are laid out in; a drawing renderer keeps it current.
void setFontViewport(int width, int height);
// Lays the text out into quads at the cursor and hands them to the renderer in batches of 256
// characters, wrapping at the viewport's width less the margins; nothing without a renderer.
void drawText(const char* text, size_t length);
void drawString(const char* text);
// Formats into a 1024-byte buffer (longer text is cut) and draws it.
void drawTextf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Size the text takes when wrapped at maxWidth less the margins: width the widest line, height
// 10 pixels per line that holds a printable character.
void measureText(const char* text, int maxWidth, int& width, int& height);

} // namespace Ruviv
