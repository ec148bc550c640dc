/*
 * Builds a text's quad and keeps its data current. The constructor creates three four-vertex
 * streams over the object's own position, texture coordinate and colour arrays, plus a texture and
 * a shader instance, and links them to the render instance. Setting text runs it through the font,
 * copies the bitmap into the texture and updates coordinates and aspect, while placement setters
 * only store values and raise change bits. The streams read the member arrays in place, so code
 * that writes an array must also mark its block changed. Parts that could not be created stay
 * null, and later calls test for that.
 */
#include "framework/PText.h"

#include "core/PDataType.h"
#include "core/PDatabase.h"
#include "core/PLinkHandler.h"
#include "core/PLinkProxy.h"
#include "core/PLinkResolver.h"
#include "core/PUniqueName.h"
#include "framework/PFont.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderInterface.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PTexture.h"

#include <bit>
#include <cstring>

namespace Ruviv {

namespace {

// Writes count RGBA texels of white with the coverage bytes as alpha; alpha 0 without coverage.
void fillWhiteTexels(uint8_t* texels, const uint8_t* coverage, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const uint8_t alpha = coverage != nullptr ? coverage[i] : 0;
        if constexpr (std::endian::native == std::endian::little) {
            // One 32-bit word a texel, its top byte alpha, so the loop runs in vector registers.
            const uint32_t texel = 0x00FFFFFFu | uint32_t{alpha} << 24;
            std::memcpy(texels + i * 4, &texel, sizeof(texel));
        } else {
            texels[i * 4] = texels[i * 4 + 1] = texels[i * 4 + 2] = 255;
            texels[i * 4 + 3] = alpha;
        }
    }
}

// The built-in group of screen-space, textured, vertex-coloured, sorted geometry.
constexpr int32_t kTextShaderGroup = 5;

struct StreamLayout
{
    uint32_t dataTypeId;
    const PRenderType* renderType;
};

// Stream i of the text: its render type, data type and the floats per vertex.
StreamLayout streamLayout(uint32_t i)
{
    // The numbering is shared: createStream picks the array for each index by it, and callers of
    // markStreamChanged pass 1 for texture coordinates and 2 for colours.
    switch (i) {
    case 0:
        return {kDataTypeFloat4, &PRenderType::screenVertex};
    case 1:
        return {kDataTypeFloat2, &PRenderType::st};
    default:
        return {kDataTypeFloat4, &PRenderType::color};
    }
}

// An object of class T made unique from base in the database, owned by owner and never saved.
template <typename T> T* createPart(PDatabase* database, const char* base, PObject* owner)
{
    const PUniqueName name(database, "%s", base);
    T* object = nullptr;
    if (name.c_str() == nullptr || database->createObject(name.c_str(), object) != PE_RESULT_NO_ERROR) {
        return nullptr;
    }
    object->setSaveDisabled(true);
    if (object->setOwner(owner) != PE_RESULT_NO_ERROR) {
        // Without an owner the object would be left in the database, so it is deleted before null
        // is returned.
        delete object;
        return nullptr;
    }
    return object;
}

// The byte count of text to keep: at most limit bytes, never ending inside a UTF-8 sequence (the
// byte after the cut is then a continuation byte, 10xxxxxx).
size_t cutLength(const char* text, size_t limit)
{
    // Looking one byte past the limit tells a text that just fits from one that must be cut,
    // without scanning the rest of a long string.
    size_t length = strnlen(text, limit + 1);
    if (length <= limit) {
        return length;
    }
    length = limit;
    // Steps back until the first dropped byte starts a character. With limit 1, the two bytes C3
    // A9 give length 0, since A9 is a continuation byte and cannot be split from C3.
    while (length > 0 && (static_cast<uint8_t>(text[length]) & 0xC0u) == 0x80u) {
        --length;
    }
    return length;
}

} // namespace

PClassDescriptor PText::coloursClass("COLORS", nullptr, nullptr, nullptr, 0);

PText::PText(PDatabase* database, const char* name) : PRenderInstance(database, name)
{
    PResult result = PE_RESULT_NO_ERROR;
    const PUniqueName shaderName(database, "%s", "textInstance");
    // Made before the texture, which is linked below as a parameter of this shader instance.
    ownShader = createDefaultShaderInstance(kTextShaderGroup, database, shaderName.c_str(), &result);
    if (ownShader != nullptr) {
        ownShader->setSaveDisabled(true);
        (void)ownShader->setOwner(this);
    }
    // A constructor cannot return a failure, so the results are dropped here; a missing part shows
    // up as a null pointer that attachOwnParts reports as out of memory.
    for (uint32_t i = 0; i < kStreamCount; ++i) {
        (void)createStream(i);
    }
    texture = createPart<PTexture>(database, "textInstanceTex", this);
    if (texture != nullptr) {
        texture->setTransient(true);
        texture->setAutomipmap(false);
        // A clear texel until the first text is rendered, so the quad can be drawn from the start.
        if (texture->initialise2D(1, 1, kTexelFormatU8x4, 0) == PE_RESULT_NO_ERROR &&
            texture->getImageData(0) != nullptr) {
            std::memset(texture->getImageData(0), 0, 4);
        }
        if (ownShader != nullptr) {
            (void)ownShader->setParameterTexture(0, ownShader, texture, getDefaultLinkHandler());
        }
    }
    for (auto& corner : colours) {
        corner[0] = corner[1] = corner[2] = corner[3] = 1.0f;
    }
    (void)attachOwnParts();
}

PText::~PText()
{
    // The render instance's link is cleared before its target is deleted. A different shader
    // instance linked in the meantime is left alone here.
    if (ownShader != nullptr && getShaderInstance() == ownShader) {
        (void)setShaderInstance(nullptr, false);
    }
    delete ownShader;
    delete texture;
    (void)PLinkResolver::releaseLink(this, PLinkProxy<PFont>(&font));
    // Each stream is unlinked before the source that owns it is deleted, and the block goes last
    // because the stream refers to it. Parts that were never created are null, which delete
    // accepts.
    for (uint32_t i = 0; i < kStreamCount; ++i) {
        (void)setStream(i, nullptr, getDefaultLinkHandler());
        delete sources[i];
        delete blocks[i];
    }
}

PResult PText::createStream(uint32_t i)
{
    PDatabase* database = getDatabase();
    const StreamLayout layout = streamLayout(i);
    float* storage = i == 0 ? &positions[0][0] : (i == 1 ? &texCoords[0][0] : &colours[0][0]);
    // Positions and colours are both four vertices of four floats, 64 bytes, so one size serves
    // both; texture coordinates take 32.
    const uint32_t bytes = i == 1 ? sizeof(texCoords) : sizeof(positions);
    blocks[i] = createPart<PDataBlock>(database, "textInstanceBlock", this);
    sources[i] = createPart<PRenderDataSource>(database, "textInstanceStream", this);
    auto* stream = createPart<PRenderStream>(database, "textInstanceRenderStream", this);
    PResult result =
        blocks[i] != nullptr && sources[i] != nullptr && stream != nullptr
            ? blocks[i]->initSingleStream(4, getRenderDataType(layout.dataTypeId), layout.renderType)
            : PE_RESULT_OUT_OF_MEMORY;
    if (result == PE_RESULT_NO_ERROR) {
        // The block is given the member array itself, so later writes to the array need no copy,
        // only a call to markStreamChanged.
        blocks[i]->attachExternalData(storage, bytes);
        result = stream->setDataBlock(blocks[i], 0, getDefaultLinkHandler());
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = sources[i]->resizeStreams(1, false);
    }
    if (result == PE_RESULT_NO_ERROR) {
        // The source takes the stream over from the text.
        (void)stream->setOwner(nullptr);
        result = sources[i]->setStream(0, stream);
    }
    if (result != PE_RESULT_NO_ERROR) {
        // Ownership tells how far the handover got: a stream the source already owns is left to
        // it, and any other is deleted here. The block and source stay in their arrays for the
        // destructor.
        if (stream != nullptr && stream->getOwner() != sources[i]) {
            delete stream;
        }
        return result;
    }
    sources[i]->setPrimitive(kPrimitiveTriangleStrip);
    return PE_RESULT_NO_ERROR;
}

PResult PText::attachOwnParts()
{
    // Links stop at the first failure, and the stream map is built only when the shader instance
    // and all three streams are in place.
    PResult result = ownShader != nullptr ? setShaderInstance(ownShader, false) : PE_RESULT_OUT_OF_MEMORY;
    for (uint32_t i = 0; i < kStreamCount && result == PE_RESULT_NO_ERROR; ++i) {
        PRenderStream* stream = sources[i] != nullptr ? sources[i]->getStream(0) : nullptr;
        result = stream != nullptr ? setStream(i, stream, getDefaultLinkHandler()) : PE_RESULT_OUT_OF_MEMORY;
    }
    return result == PE_RESULT_NO_ERROR ? buildStreamMap() : result;
}

void PText::markStreamChanged(uint32_t i)
{
    if (blocks[i] != nullptr) {
        blocks[i]->markBindingsDirty(true, false);
    }
}

PResult PText::setText(const char* newText)
{
    if (newText == nullptr || newText[0] == '\0') {
        newText = " ";
    }
    // The argument may be this text's own buffer.
    const size_t length = cutLength(newText, kTextSize - 1);
    // The text is stored before the font is checked, so a string set without a font is kept and
    // rendered once setFont supplies one.
    std::memmove(text, newText, length);
    // The cut leaves at most 255 bytes, so the terminator always fits the 256-byte buffer.
    text[length] = '\0';
    if (font == nullptr || !font->isReady()) {
        return PE_RESULT_NOT_INITIALIZED;
    }
    // The font holds the tracking it renders with, so this text's own value is handed over before
    // each render.
    font->setTracking(tracking);
    PResult result = font->render(text);
    if (result == PE_RESULT_NO_ERROR) {
        // Must follow the render directly, as it reads the size and bitmap the font has just
        // produced.
        result = fillTexture();
    }
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // Raised only on success, because a new text can change the aspect and so the quad's shape.
    changes |= kChangedText;
    return PE_RESULT_NO_ERROR;
}

PResult PText::fillTexture()
{
    if (texture == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    const uint32_t width = font->width();
    const uint32_t height = font->height();
    // A text of no width (or height) has no pixels: one clear texel stands for it.
    const bool empty = width == 0 || height == 0;
    // The texture is initialised again for each text, because its size follows the bitmap's; the
    // texel pointer must be fetched after this call.
    PResult result = texture->initialise2D(empty ? 1 : width, empty ? 1 : height, kTexelFormatU8x4, 0);
    uint8_t* texels = texture->getImageData(0);
    if (result == PE_RESULT_NO_ERROR && texels == nullptr) {
        result = PE_RESULT_OUT_OF_MEMORY;
    }
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    const uint8_t* coverage = font->bitmap();
    const size_t count = empty ? 1 : size_t{width} * height;
    fillWhiteTexels(texels, empty ? nullptr : coverage, count);
    texture->markBindingsDirty(true, false);
    // These are the fractions of the bitmap the text covers, so the quad samples only the used
    // part.
    const float s = empty ? 0.0f : font->usedWidth();
    const float t = empty ? 0.0f : font->usedHeight();
    // The bottom two vertices take t and the top two take 0, because the bitmap's first row is the
    // top of the text.
    const float coordinates[4][2] = {{0.0f, t}, {s, t}, {0.0f, 0.0f}, {s, 0.0f}};
    std::memcpy(texCoords, coordinates, sizeof(texCoords));
    markStreamChanged(1);
    // Multiplying by the used fractions gives pixels: a 128 x 32 bitmap with s = 0.75 and t = 0.5
    // covers 96 x 16, an aspect of 6. A zero t is caught before the division.
    aspect = empty || t == 0.0f ? 0.0f : (static_cast<float>(width) * s) / (static_cast<float>(height) * t);
    return PE_RESULT_NO_ERROR;
}

PResult PText::setFont(PFont* newFont)
{
    const PResult linked = Ruviv::setLink(getDefaultLinkHandler(), this, newFont, font);
    char current[kTextSize];
    std::memcpy(current, text, kTextSize);
    const PResult rendered = setText(current);
    // A rendering failure wins over the link's result, so passing a null font reports not
    // initialised even when the link itself succeeds.
    return rendered != PE_RESULT_NO_ERROR ? rendered : linked;
}

void PText::setColours(uint32_t mask, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    if ((mask & 15u) == 0) {
        return;
    }
    const float colour[4] = {red / 255.0f, green / 255.0f, blue / 255.0f, alpha / 255.0f};
    for (uint32_t i = 0; i < 4; ++i) {
        // Bit i selects corner i: mask 5 sets corners 0 and 2, the left edge of the quad.
        if ((mask & (1u << i)) != 0) {
            std::memcpy(colours[i], colour, sizeof(colour));
        }
    }
    // Colours do not affect placement, so no change bit is raised; marking the block is enough.
    markStreamChanged(2);
}

void PText::setScale(bool flag)
{
    scale = flag;
    changes |= kChangedScale;
}

void PText::setLineHeight(float height)
{
    lineHeight = height;
    changes |= kChangedLineHeight;
}

void PText::setRelativeZ(bool flag, float z)
{
    relativeZ = flag;
    offsetZ = z;
    changes |= kChangedPlacement;
}

void PText::setRelativeXY(bool flag, float x, float y)
{
    relativeXY = flag;
    offsetX = x;
    offsetY = y;
    changes |= kChangedPlacement;
}

void PText::setCenter(float x, float y)
{
    centerX = x;
    centerY = y;
    changes |= kChangedCentre;
}

void PText::set3d(bool flag, float xAxisX, float xAxisY, float xAxisZ, float yAxisX, float yAxisY,
                  float yAxisZ)
{
    is3d = flag;
    xAxis = Vectormath::Aos::Vector4(xAxisX, xAxisY, xAxisZ, 1.0f);
    yAxis = Vectormath::Aos::Vector4(yAxisX, yAxisY, yAxisZ, 1.0f);
    changes |= kChangedAxes;
}

void PText::releaseLinks()
{
    // The base class drops its shader and stream links along with the rest, so the text could not
    // be drawn until they are attached again below.
    PRenderInstance::releaseLinks();
    (void)PLinkResolver::releaseLink(this, PLinkProxy<PFont>(&font));
    // The shader instance and streams are the text's own: they are put back.
    (void)attachOwnParts();
}

PResult PText::onCloneComplete()
{
    PResult result = PRenderInstance::onCloneComplete();
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // The linked font may not have completed its own load or clone yet, so it is asked to do so
    // first; setting its size is tried only if that did not make it ready.
    if (font != nullptr && !font->isReady()) {
        (void)font->onCloneComplete();
        if (!font->isReady()) {
            (void)font->setSize(0);
        }
    }
    char current[kTextSize];
    std::memcpy(current, text, kTextSize);
    (void)setText(current);
    return PE_RESULT_NO_ERROR;
}

bool PText::prepareHook(uintptr_t, uintptr_t, uintptr_t)
{
    // The draw needs no setup or cleanup of its own, so both hooks just report success.
    return true;
}

bool PText::finishHook(uintptr_t)
{
    return true;
}

bool PText::draw(PRenderInterface& renderInterface)
{
    // No index buffer is needed: in the order bottom-left, bottom-right, top-left, top-right, the
    // strip forms two triangles that share the diagonal between vertices 1 and 2.
    return renderInterface.drawArrays(kPrimitiveTriangleStrip, 0, 4);
}

} // namespace Ruviv
