/*
 * Lays text out as textured quads and passes them to the installed renderer. Cursor, margins,
 * colour, viewport and vertex arrays live in one process-wide state, so a draw continues from the
 * cursor and colour the last one left. A renderer has to be installed before fontInitialise, which
 * allocates the arrays; without them drawText does nothing. For a printable character drawText has
 * emitQuad write a quad and then moves the cursor, while measureText follows the same advances and
 * wrap test without changing the state.
 */
#include "framework/FWDebugFont.h"

#include "base/PPrint.h"

#include <cstdarg>
#include <cstring>

namespace Ruviv {

namespace {

constexpr int kBatchVertices = kFWFontBatchCharacters * 4;

struct VertexArrays
{
    float positions[kBatchVertices * 3];
    float texCoords[kBatchVertices * 2];
    float colours[kBatchVertices * 4];
};

// Palette of the colour codes 128 to 135.
constexpr float kPalette[8][3] = {
    {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}, {0, 1, 0}, {0, 1, 1}, {1, 1, 0}, {1, 1, 1},
};

struct FontState
{
    FWDebugFontRenderer* renderer = nullptr;
    int cursorX = 0;
    int cursorY = 0;
    int marginLeft = 0;
    int marginRight = 0;
    int marginTop = 0;
    int marginBottom = 0;
    float colour[4] = {0, 0, 0, 0};
    int viewportWidth = 0;
    int viewportHeight = 0;
    // Two sets, used by alternate batches so a renderer may still read the previous one.
    VertexArrays* arrays = nullptr;
};

FontState font;

// Pixel y runs down and device y up, hence the minus sign: in an 800 by 600 viewport, pixel (200,
// 150) becomes (-0.5, 0.5).
void toDevice(float px, float py, float* out)
{
    float halfWidth = static_cast<float>(font.viewportWidth) * 0.5f;
    float halfHeight = static_cast<float>(font.viewportHeight) * 0.5f;
    // An unset viewport has no device space; its quads collapse to the origin.
    out[0] = halfWidth > 0.0f ? (px - halfWidth) / halfWidth : 0.0f;
    out[1] = halfHeight > 0.0f ? -(py - halfHeight) / halfHeight : 0.0f;
    out[2] = 0.0f;
}

void emitQuad(VertexArrays& arrays, int quad, unsigned c)
{
    float x0 = static_cast<float>(font.cursorX + font.marginLeft);
    float y0 = static_cast<float>(font.cursorY + font.marginTop);
    const float corners[4][2] = {{x0, y0}, {x0 + 8, y0}, {x0 + 8, y0 + 9}, {x0, y0 + 9}};
    float column = static_cast<float>(c % 16);
    // The texture has 16 cells a row and begins with byte 32, hence the minus 2: 'A' (65) is
    // column 1, row 2, so u runs from 8/128 to 16/128 and v from 19/128 to 28/128.
    float row = static_cast<float>(static_cast<int>(c / 16) - 2);
    float uLeft = 8.0f * column / 128.0f;
    float uRight = (8.0f * column + 8.0f) / 128.0f;
    float vTop = (9.0f * row + 1.0f) / 128.0f;
    float vBottom = (9.0f * row + 10.0f) / 128.0f;
    const float uv[4][2] = {{uLeft, vTop}, {uRight, vTop}, {uRight, vBottom}, {uLeft, vBottom}};
    for (int corner = 0; corner < 4; ++corner) {
        int vertex = quad * 4 + corner;
        toDevice(corners[corner][0], corners[corner][1], &arrays.positions[vertex * 3]);
        arrays.texCoords[vertex * 2] = uv[corner][0];
        arrays.texCoords[vertex * 2 + 1] = uv[corner][1];
        // Colour is stored per vertex, so a colour code in mid-text needs no new begin call.
        std::memcpy(&arrays.colours[vertex * 4], font.colour, sizeof(font.colour));
    }
}

} // namespace

FWDebugFontRenderer::FWDebugFontRenderer()
{
    font.renderer = this;
}

FWDebugFontRenderer::~FWDebugFontRenderer()
{
    // Destroying a replaced renderer must not uninstall the newer one.
    if (font.renderer == this) {
        font.renderer = nullptr;
    }
}

FWDebugFontRenderer* getDebugFontRenderer()
{
    return font.renderer;
}

void fontInitialise()
{
    if (font.renderer == nullptr) {
        return;
    }
    font.renderer->initialise();
    font.cursorX = 0;
    font.cursorY = 0;
    font.marginLeft = font.marginRight = font.marginTop = font.marginBottom = 40;
    // Alpha is not set here; it starts at 0 and changes only through setColour.
    font.colour[0] = font.colour[1] = font.colour[2] = 1.0f;
    if (font.arrays == nullptr) {
        font.arrays = new VertexArrays[2];
    }
}

void fontRelease()
{
    // Call this before the renderer is destroyed, since with none installed it returns before
    // freeing the arrays.
    if (font.renderer == nullptr) {
        return;
    }
    font.renderer->release();
    delete[] font.arrays;
    font.arrays = nullptr;
}

void setCursor(int x, int y)
{
    font.cursorX = x;
    font.cursorY = y;
}

void getCursor(int& x, int& y)
{
    x = font.cursorX;
    y = font.cursorY;
}

void setColour(float r, float g, float b, float a)
{
    font.colour[0] = r;
    font.colour[1] = g;
    font.colour[2] = b;
    font.colour[3] = a;
}

void getColour(float& r, float& g, float& b, float& a)
{
    r = font.colour[0];
    g = font.colour[1];
    b = font.colour[2];
    a = font.colour[3];
}

void getMargins(int& left, int& right, int& top, int& bottom)
{
    left = font.marginLeft;
    right = font.marginRight;
    top = font.marginTop;
    bottom = font.marginBottom;
}

void setFontViewport(int width, int height)
{
    font.viewportWidth = width;
    font.viewportHeight = height;
}

void drawText(const char* text, size_t length)
{
    if (font.renderer == nullptr || font.arrays == nullptr || text == nullptr) {
        return;
    }
    font.renderer->begin(font.colour[0], font.colour[1], font.colour[2], font.colour[3]);
    // The extra batch takes the remainder: 600 bytes make 256, 256 and 88. A length of 0 or an
    // exact multiple of 256 ends with an empty batch, so a renderer's draw must accept 0 vertices.
    size_t batches = length / kFWFontBatchCharacters + 1;
    int wrapLimit = font.viewportWidth - (font.marginLeft + font.marginRight);
    for (size_t batch = 0; batch < batches; ++batch) {
        VertexArrays& arrays = font.arrays[batch % 2];
        int quads = 0;
        size_t end =
            (batch + 1) * kFWFontBatchCharacters < length ? (batch + 1) * kFWFontBatchCharacters : length;
        for (size_t i = batch * kFWFontBatchCharacters; i < end; ++i) {
            unsigned c = static_cast<unsigned char>(text[i]);
            // The low seven bits decide, so 32 to 127 and 160 to 255 get a quad; 136 to 159 match
            // no branch and neither draw nor advance.
            if (c % 128 > 31) {
                emitQuad(arrays, quads++, c);
                font.cursorX += kFWGlyphAdvance;
            } else if (c == '\n') {
                font.cursorX = 0;
                font.cursorY += kFWLineAdvance;
            } else if (c == '\t') {
                font.cursorX += kFWTabAdvance;
            } else if (c < 128) {
                font.cursorX += kFWGlyphAdvance;
            } else if (c <= 135) {
                // Copies three floats, so alpha survives the change; the new colour stays in force
                // after the call.
                std::memcpy(font.colour, kPalette[c - 128], sizeof(kPalette[0]));
            }
            // Wraps as soon as one more advance would reach the limit: a viewport 800 wide with
            // margins of 40 gives 720, which the test meets at 711, after 79 glyphs.
            if (font.cursorX + kFWGlyphAdvance >= wrapLimit) {
                font.cursorX = 0;
                font.cursorY += kFWLineAdvance;
            }
        }
        font.renderer->draw(arrays.positions, arrays.texCoords, arrays.colours, quads * 4);
    }
    font.renderer->end();
}

void drawString(const char* text)
{
    if (text != nullptr) {
        drawText(text, std::strlen(text));
    }
}

void drawTextf(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    size_t length = formatText(buffer, sizeof(buffer), format, args);
    va_end(args);
    drawText(buffer, length);
}

void measureText(const char* text, int maxWidth, int& width, int& height)
{
    width = 0;
    height = 0;
    if (text == nullptr) {
        return;
    }
    int x = 0;
    int h = 0;
    // Height grows at a line's first printable character, not at its break, so 'a', two line feeds
    // and 'b' measure 20, and trailing line feeds add nothing.
    bool newLine = true;
    int wrapLimit = maxWidth - (font.marginLeft + font.marginRight);
    for (const char* p = text; *p != '\0'; ++p) {
        unsigned c = static_cast<unsigned char>(*p);
        if (c % 128 > 31) {
            x += kFWGlyphAdvance;
            if (newLine) {
                newLine = false;
                h += kFWLineAdvance;
            }
        } else if (c == '\n') {
            newLine = true;
            x = 0;
        } else if (c == '\t') {
            x += kFWTabAdvance;
        } else if (c < 128) {
            x += kFWGlyphAdvance;
        }
        // The maxima are taken before the wrap below clears x; afterwards the full line's width
        // would be lost.
        width = x > width ? x : width;
        height = h > height ? h : height;
        if (x + kFWGlyphAdvance >= wrapLimit) {
            newLine = true;
            x = 0;
        }
    }
}

} // namespace Ruviv
