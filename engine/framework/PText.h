#pragma once

#include "base/PError.h"
#include "math/Vectormath.h"
#include "render/PRenderInstance.h"

#include <cstdint>

namespace Ruviv {

class PDataBlock;
class PFont;
class PRenderDataSource;
class PTexture;

// A render instance that shows one string as a single textured quad ("TEXTINSTANCE"): its font
// rasterises the string into a coverage bitmap, which is copied into a texture of the text's own
// (white texels, alpha = coverage) and drawn as a four-vertex triangle strip in screen space with a
// colour per corner, through a shader instance of built-in group 5 of its own. The quad sits at a
// fixed place on the screen, follows the screen position and depth of the node that owns the text,
// or (3D) stands in the scene as a card spanned by two axes. Vertices run bottom-left,
// bottom-right, top-left, top-right; corner masks are 1, 2, 4 and 8 in that order.
//
// Text and font changes render at once; placement changes are picked up by the next preRender.
// Main thread, under the database's lock.
class PText : public PRenderInstance
{
public:
    static PClassDescriptor classDescriptor;
    // The child element holding the 16 colour floats.
    static PClassDescriptor coloursClass;

    // Bytes of text kept, terminator included.
    static constexpr uint32_t kTextSize = 256;
    // The change bits the setters set.
    static constexpr uint8_t kChangedCentre = 1;
    static constexpr uint8_t kChangedPlacement = 2 | 64;
    static constexpr uint8_t kChangedText = 4;
    static constexpr uint8_t kChangedLineHeight = 8;
    static constexpr uint8_t kChangedAxes = 16 | 128;
    static constexpr uint8_t kChangedScale = 32;

    // Makes the text's shader instance, texture, data blocks and sources (all owned by the text and
    // never saved); the text is " ", every corner white.
    PText(PDatabase* database, const char* name);
    // Deletes what the constructor made.
    ~PText() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Keeps up to 255 bytes, cut before a UTF-8 sequence that would not fit whole; "" becomes " ".
    // Then renders it with the font into the texture: 21 without a font or with one that is not
    // ready (the texture keeps the previous text); a texture failure's result; else 0. A text of no
    // width gets a 1 x 1 clear texture and an aspect of 0.
    [[nodiscard]] PResult setText(const char* text);
    // Links the font (the default link handler) and renders the current text with it: setText's
    // failure, else the link's result.
    [[nodiscard]] PResult setFont(PFont* font);
    // Sets the corners the low four bits of mask select to the colour of bytes 0-255.
    void setColours(uint32_t mask, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
    // A quad height that follows the camera's projection (2D) instead of clip units.
    void setScale(bool flag);
    // Height of the quad: clip-space units in 2D, scene units in 3D.
    void setLineHeight(float height);
    // Depth from the owning node (with offsetZ added), else offsetZ itself.
    void setRelativeZ(bool flag, float offsetZ);
    // Screen position from the owning node (with the offsets added), else the offsets themselves.
    void setRelativeXY(bool flag, float offsetX, float offsetY);
    // The point of the quad placed at the anchor, as fractions of its width and height.
    void setCenter(float x, float y);
    // 3D mode and the card's axes in the owning node's space (w = 1).
    void set3d(bool flag, float xAxisX, float xAxisY, float xAxisZ, float yAxisX, float yAxisY, float yAxisZ);
    // Extra advance between characters in 1/64 pixel; takes effect at the next setText.
    void setTracking(int32_t value) { tracking = value; }

    const char* getText() const { return text; }
    PFont* getFont() const { return font; }
    PTexture* getTexture() const { return texture; }
    PShaderInstance* getOwnShaderInstance() const { return ownShader; }
    // Width / height of the rendered text in pixels.
    float getAspect() const { return aspect; }
    uint8_t getChanges() const { return changes; }
    int32_t getTracking() const { return tracking; }
    // Vertex i's clip-space position, texture coordinate and colour.
    const float* getPosition(uint32_t i) const { return positions[i & 3]; }
    const float* getTexCoord(uint32_t i) const { return texCoords[i & 3]; }
    const float* getColour(uint32_t i) const { return colours[i & 3]; }

    // Attributes (6 when one is missing), the font link request, the text, the object and its
    // layers, then the "COLORS" element (6 without it).
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    // The render instance's copy, then the font (through the handler), text, colours and placement.
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;
    // The render instance's links but the text's own parts, which stay linked; then the font.
    void releaseLinks() override;
    // After a load or a clone: readies a linked font that is not ready, then renders the text
    // again. A text whose font is still missing shows nothing and does not fail the load.
    [[nodiscard]] PResult onCloneComplete() override;

    // The camera depth used to sort the instance.
    float getSortDepth(const PCameraNode& camera) const override;
    // Places the quad for the camera (the positions).
    bool preRender(uint32_t traversalId, PCameraNode* camera) override;
    bool prepareHook(uintptr_t a, uintptr_t b, uintptr_t c) override;
    bool finishHook(uintptr_t a) override;
    // The four vertices as a triangle strip.
    bool draw(PRenderInterface& renderInterface) override;

private:
    static constexpr uint32_t kStreamCount = 3;

    // Links the own shader instance and the sources' streams as the instance's streams.
    [[nodiscard]] PResult attachOwnParts();
    [[nodiscard]] PResult createStream(uint32_t i);
    [[nodiscard]] PResult fillTexture();
    void markStreamChanged(uint32_t i);
    // M = view-projection x the owning node's world matrix.
    Vectormath::Aos::Matrix4 nodeToClip(const PCameraNode& camera) const;
    void place2d(const PCameraNode& camera);
    void place3d(const PCameraNode& camera);
    [[nodiscard]] PResult loadColours(PParser& parser);

    char text[kTextSize] = " ";
    Vectormath::Aos::Vector4 xAxis{1.0f, 0.0f, 0.0f, 1.0f};
    Vectormath::Aos::Vector4 yAxis{0.0f, 1.0f, 0.0f, 1.0f};
    PFont* font = nullptr;
    PTexture* texture = nullptr;
    PDataBlock* blocks[kStreamCount] = {};
    PRenderDataSource* sources[kStreamCount] = {};
    PShaderInstance* ownShader = nullptr;
    int32_t tracking = 0;
    float positions[4][4] = {};
    float colours[4][4] = {};
    float texCoords[4][2] = {};
    float centerX = 0.5f;
    float centerY = 0.5f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float offsetZ = 0.0f;
    float aspect = 1.0f;
    float lineHeight = 0.1f;
    bool is3d = false;
    bool scale = false;
    bool relativeZ = true;
    bool relativeXY = true;
    bool lastPerspective = true;
    uint8_t changes = 127;
};

} // namespace Ruviv
