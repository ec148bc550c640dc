/*
 * Turns a string into textured quads and the quads into scene meshes. buildText runs the steps in
 * the order they need: layoutText appends one quad per character or icon, alignText shifts them
 * all, and makeTextMeshes builds one mesh and one material per texture name. The steps share a
 * TextBuild, which carries the quads, the font, the icon texture and the layer index. Layout works
 * with y pointing down, and the flip to the scene's y happens when the geometry is made.
 */
#include "Presentation/TextMeshes.h"

#include "Presentation/Scene.h"
#include "Presentation/SceneGeometry.h"
#include "Presentation/SceneStack.h"
#include "Presentation/SpriteFont.h"
#include "Presentation/SpriteFontShader.h"

#include "Foundation/Constants.h"
#include "Foundation/Log.h"

#include "render/PTexture.h"

#include <algorithm>
#include <map>

namespace {

constexpr wchar_t kAsterisk = L'*';
constexpr wchar_t kLastSixteenBitCode = 0xFFFF;

// Texel width and height of a texture; 1 without one, so a text without textures still lays out.
Vector2 textureSize(const Ruviv::PTexture* texture)
{
    if (texture == nullptr || texture->getWidth() == 0 || texture->getHeight() == 0) {
        return Vector2(1.0f, 1.0f);
    }
    return Vector2(static_cast<float>(texture->getWidth()), static_cast<float>(texture->getHeight()));
}

std::string textureName(const Ruviv::PTexture* texture)
{
    return texture != nullptr && texture->getName() != nullptr ? texture->getName() : "";
}

} // namespace

bool isLineBreak(wchar_t character)
{
    return character == L'\n';
}

TextQuad makeCharQuad(const TextBuild& build, wchar_t character)
{
    TextQuad quad;
    if (build.font == nullptr) {
        quad.rect = Rectanglef(0, 0, 0, 0);
        return quad;
    }
    // Glyph codes have 16 bits, so a character such as 0x1F600 is looked up as "*" instead of
    // being cut down to 0xF600, a different character's code.
    const wchar_t code = character < 0 || character > kLastSixteenBitCode ? kAsterisk : character;
    const SpriteFontGlyph* glyph = build.font->getGlyph(static_cast<uint16_t>(code));
    const Vector2 size = textureSize(build.font->texture);
    quad.rect = Rectanglef(0, 0, glyph->size.x, glyph->size.y);
    // Pixels become fractions of the texture: a 16 by 32 glyph at (64, 32) in a 256 by 128 texture
    // gives position (0.25, 0.25) and size (0.0625, 0.25).
    quad.textureRect = Rectanglef(glyph->position.x / size.x, glyph->position.y / size.y, glyph->size.x / size.x,
                                  glyph->size.y / size.y);
    quad.texture = build.font->texture;
    return quad;
}

TextQuad makeIconQuad(const TextBuild& build, wchar_t character)
{
    int32_t cell = -1;
    switch (character) {
    case L'X': cell = 0; break;
    case L'O': cell = 1; break;
    case L'P': cell = 2; break;
    default: break;
    }
    const float height = build.font != nullptr ? build.font->getMaxGlyphHeight() : 0.0f;
    const auto cellSize = static_cast<float>(MENU_ICONS_FONT_CHARACTER_SIZE);
    const Vector2 size = textureSize(build.iconTexture);
    TextQuad quad;
    // Icons are squares as high as the font's tallest glyph, so they scale with the text; without
    // a font they have no size.
    quad.rect = Rectanglef(0, 0, height, height);
    quad.textureRect = Rectanglef(cellSize * static_cast<float>(cell) / size.x, 0, cellSize / size.x,
                                  cellSize / size.y);
    quad.texture = build.iconTexture;
    return quad;
}

void layoutText(TextBuild& build, const std::wstring& text, float spacing)
{
    float y = 0.0f;
    bool lineStart = true;
    for (size_t i = 0; i < text.size(); ++i) {
        if (isLineBreak(text[i])) {
            lineStart = true;
            // The next line starts below the last quad placed: with that quad at y 0, height 10
            // and spacing 2, it gets y 12. A second break in a row finds the same quad and yields
            // the same y, and breaks before the first quad leave y at 0.
            if (!build.quads.empty()) {
                y = build.quads.back().rect.getBottom() + spacing;
            }
            continue;
        }
        TextQuad quad;
        if (text[i] == L'\\') {
            ++i;
            // A backslash at the very end escapes the string's end, character 0.
            quad = makeIconQuad(build, i < text.size() ? text[i] : L'\0');
        } else {
            quad = makeCharQuad(build, text[i]);
        }
        float x = 0.0f;
        if (lineStart) {
            lineStart = false;
        } else {
            // lineStart is only cleared in an iteration that appends a quad, so a previous quad
            // exists here.
            x = build.quads.back().rect.getRight() + spacing;
        }
        quad.rect.position = Vector2(x, y);
        build.quads.push_back(quad);
    }
}

Rectanglef getTextBounds(const std::vector<TextQuad>& quads)
{
    if (quads.empty()) {
        return Rectanglef(0, 0, 0, 0);
    }
    float left = quads.front().rect.getLeft();
    float top = quads.front().rect.getTop();
    float right = quads.front().rect.getRight();
    float bottom = quads.front().rect.getBottom();
    for (const TextQuad& quad : quads) {
        left = std::min(left, quad.rect.getLeft());
        top = std::min(top, quad.rect.getTop());
        right = std::max(right, quad.rect.getRight());
        bottom = std::max(bottom, quad.rect.getBottom());
    }
    return Rectanglef(left, top, right - left, bottom - top);
}

void alignText(TextBuild& build, int32_t horizontalAlignment, int32_t verticalAlignment)
{
    const Rectanglef bounds = getTextBounds(build.quads);
    // Alignment 0, 1 or 2 gives a factor of 0, 0.5 or 1. Bounds of 100 by 20 at the origin with
    // alignments 1 and 2 give the offset (50, 20), which puts the origin at the middle of the
    // bottom edge.
    const Vector2 factor(static_cast<float>(horizontalAlignment) / 2.0f,
                         static_cast<float>(verticalAlignment) / 2.0f);
    const Vector2 offset = bounds.position + Vector2::mulPerElem(bounds.size, factor);
    for (TextQuad& quad : build.quads) {
        quad.rect.position = quad.rect.position - offset;
    }
}

SceneGeometry makeQuadGeometry(const std::vector<TextQuad>& quads)
{
    std::vector<Rectanglef> rectangles;
    rectangles.reserve(quads.size());
    for (const TextQuad& quad : quads) {
        rectangles.push_back(quad.rect);
    }
    SceneGeometry geometry;
    geometry.fromRectangles(rectangles, 0.0f);
    // fromRectangles mapped the whole texture onto each quad; the cells' coordinates replace that
    // and must keep its corner order: top left, top right, bottom right, bottom left.
    geometry.texCoords.clear();
    for (const TextQuad& quad : quads) {
        const float left = quad.textureRect.getLeft();
        const float right = quad.textureRect.getRight();
        // Here v counts from the bottom, so a cell with top 0.25 and height 0.25 runs from v 0.75
        // down to 0.5.
        const float top = 1.0f - quad.textureRect.getTop();
        const float bottom = 1.0f - quad.textureRect.getBottom();
        geometry.texCoords.insert(geometry.texCoords.end(), {left, top, right, top, right, bottom, left, bottom});
    }
    return geometry;
}

TextMeshes makeTextMeshes(TextBuild& build)
{
    TextMeshes result;
    // Measured before the scene is looked up, so the size is returned even when nothing can be
    // drawn.
    const Rectanglef bounds = getTextBounds(build.quads);
    result.width = bounds.size.x;
    result.height = bounds.size.y;
    Scene* scene = SceneStack::getInstance().getTopScene();
    if (scene == nullptr) {
        if (!build.quads.empty()) {
            static bool logged = false;
            if (!logged) {
                logged = true;
                Log::write("TEXT: no scene to add text to");
            }
        }
        return result;
    }
    std::map<std::string, std::vector<TextQuad>> groups;
    for (const TextQuad& quad : build.quads) {
        groups[textureName(quad.texture)].push_back(quad);
    }
    const std::string iconName = MENU_ICONS_FONT_FILE + ".png";
    for (const auto& [name, quads] : groups) {
        // Quads grouped under one name are all drawn with the first quad's texture.
        auto* shader = new SpriteFontShader(quads.front().texture);
        result.shaders.push_back(shader);
        if (name == iconName) {
            shader->disableTint();
        }
        // The material's program takes clip-space positions, so the mesh goes through the network.
        result.nodes.push_back(
            scene->addGeometryAsNode(makeQuadGeometry(quads), shader->getInstance(), build.sceneIndex, true));
    }
    return result;
}

TextMeshes buildText(const SpriteFont* font, Ruviv::PTexture* iconTexture, const std::wstring& text,
                     float spacing, int32_t horizontalAlignment, int32_t verticalAlignment, int32_t sceneIndex)
{
    // Kept between calls so that the quads' storage is reused; calls must therefore not overlap,
    // and the old quads have to be cleared because layoutText appends.
    static TextBuild build;
    build.quads.clear();
    build.font = font;
    build.iconTexture = iconTexture;
    build.sceneIndex = sceneIndex;
    layoutText(build, text, spacing);
    alignText(build, horizontalAlignment, verticalAlignment);
    return makeTextMeshes(build);
}
