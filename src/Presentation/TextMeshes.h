#pragma once

#include "Foundation/Rectangle.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ruviv {
class PTexture;
} // namespace Ruviv

class SpriteFont;
class SpriteFontShader;
struct SceneGeometry;
struct SceneGeometryNode;

// One character or icon of a text: where it goes, in font pixels with y downwards, and the cell of its
// texture in normalised coordinates, y from the image's top.
struct TextQuad
{
    Rectanglef rect{0.0f, 0.0f, 1.0f, 1.0f};
    Rectanglef textureRect{0.0f, 0.0f, 1.0f, 1.0f};
    Ruviv::PTexture* texture = nullptr;
};

// What buildText made: one mesh node and material per texture the text uses (the caller owns both),
// and the block's size in font pixels.
struct TextMeshes
{
    std::vector<SceneGeometryNode*> nodes;
    float width = 0.0f;
    float height = 0.0f;
    std::vector<SpriteFontShader*> shaders;
};

// The scratch state of one text build, emptied at the start of the next.
struct TextBuild
{
    std::vector<TextQuad> quads;
    const SpriteFont* font = nullptr;
    Ruviv::PTexture* iconTexture = nullptr;
    int32_t sceneIndex = -1;
};

// Lays the text out, aligns it (0 left or top, 1 centre, 2 right or bottom) and makes its meshes in the
// top scene's layer sceneIndex (-1 the current one). Without a scene it logs once and makes no nodes.
// Main thread only; builds do not nest.
TextMeshes buildText(const SpriteFont* font, Ruviv::PTexture* iconTexture, const std::wstring& text,
                     float spacing, int32_t horizontalAlignment, int32_t verticalAlignment, int32_t sceneIndex);

// Markup: a line feed ends the line; a backslash and "X", "O" or "P" is icon cell 0, 1 or 2 (any other
// character cell -1); every other character is its glyph or the font's "*". Characters above U+FFFF
// draw as "*". Quads of a line share its top; a line starts below the last quad placed.
void layoutText(TextBuild& build, const std::wstring& text, float spacing);
// Moves every quad by the bounds' position plus its size times (alignment / 2).
void alignText(TextBuild& build, int32_t horizontalAlignment, int32_t verticalAlignment);
TextMeshes makeTextMeshes(TextBuild& build);

TextQuad makeCharQuad(const TextBuild& build, wchar_t character);
TextQuad makeIconQuad(const TextBuild& build, wchar_t character);
bool isLineBreak(wchar_t character);
// The smallest rectangle holding every quad; (0, 0, 0, 0) for none.
Rectanglef getTextBounds(const std::vector<TextQuad>& quads);
// One quad per text quad at depth 0 with the cells' texture coordinates, bottom-up.
SceneGeometry makeQuadGeometry(const std::vector<TextQuad>& quads);
