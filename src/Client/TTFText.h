#pragma once

#include "Presentation/ITrueTypeText.h"

#include "Foundation/Vector2.h"

#include "math/Vectormath.h"

#include <cstdint>
#include <string>

namespace Ruviv {
class PFont;
class PNode;
class PShaderGroupPass;
class PText;
class PVisibleRenderNode;
} // namespace Ruviv

// One piece of TrueType text in the current layer of the client's top scene: the engine's text render
// instance on a node of its own ("/text_root...") under that layer's root. Positions are the game's
// screen coordinates (x from -aspect to aspect, y from -1 at the top to 1 at the bottom); the text is
// anchored at its centre until setAlignment says otherwise. Without a top scene or font the text has
// no engine object and every operation only does nothing. A text sprite may carry one and drive it.
// Main thread only.
class TTFText : public ITrueTypeText
{
public:
    // fontName names "content/fonts/<fontName>.otf"; scale is the text's height in units of the
    // scene's camera, before the font's factor of 1.1; colour components 0 to 1.
    TTFText(const std::string& fontName, const std::wstring& text, const Vector2& position, float scale,
            const Vectormath::Aos::Vector3& colour);
    // Destroys the text object and its node; the node must not have been deleted with another.
    ~TTFText() override;
    TTFText(const TTFText&) = delete;
    TTFText& operator=(const TTFText&) = delete;

    // UTF-8 encoded; the engine keeps the whole code points within its first 255 bytes.
    void setText(const std::wstring& text) override;
    std::wstring getText() const;
    // Alpha 1. Each channel is value × 255 truncated and kept within 0 to 255.
    void setColor(const Vectormath::Aos::Vector3& colour);
    void setColor(const Vectormath::Aos::Vector4& colour) override;
    void setPosition(const Vector2& position) override;
    void setScale(float scale) override;
    // Codes 0 (left, top), 1 (centre) and 2 (right, bottom) of each axis; other codes count as 0.
    void setAlignment(int32_t horizontal, int32_t vertical);

    Ruviv::PText* getTextObject() const { return textObject; }
    // The first pass of the group the text's shader instance belongs to, for render state such as
    // the stencil test; the group is shared with the other texts of the layer. Null without a text.
    Ruviv::PShaderGroupPass* getFirstPass() const;
    // The node carrying the text; callers may hang it elsewhere while the text lives.
    Ruviv::PNode* getTextNode() const override;

private:
    Ruviv::PFont* font = nullptr;
    Ruviv::PText* textObject = nullptr;
    Ruviv::PVisibleRenderNode* textNode = nullptr;
    uint32_t databaseId = 0;
};
