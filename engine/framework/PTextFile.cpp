/*
 * Reads, writes and clones the text object through one set of attribute ids, which the class
 * descriptor's table ties to names. save writes the attributes, the render interface part, the
 * layers and then a COLORS element; load consumes them in that same order, so a change to one side
 * needs the matching change in the other. The font travels as a link and the rendered result is
 * not stored. Cloning does not go through the parser but copies from object to object.
 */
#include "framework/PText.h"

#include "base/PPrint.h"
#include "core/PDataType.h"
#include "core/PLinkHandler.h"
#include "core/PLinkProxy.h"
#include "core/PLinkResolver.h"
#include "core/PParser.h"
#include "framework/PFont.h"

#include <cstring>

namespace Ruviv {

namespace {

// The table below holds the address of each id, and load and save refer to their attributes
// through these variables, not by name.
uint32_t scaleId = 0;
uint32_t threeDId = 0;
uint32_t relativeXYId = 0;
uint32_t relativeZId = 0;
uint32_t xAxisId = 0;
uint32_t yAxisId = 0;
uint32_t centerXId = 0;
uint32_t centerYId = 0;
uint32_t offsetXId = 0;
uint32_t offsetYId = 0;
uint32_t offsetZId = 0;
uint32_t lineHeightId = 0;
uint32_t trackingId = 0;
uint32_t fontId = 0;
uint32_t textId = 0;

const PAttributeDescriptor kTextAttributes[] = {
    {"scale", &scaleId, PAttributeType::Integer},
    {"3d", &threeDId, PAttributeType::Integer},
    {"relativeXY", &relativeXYId, PAttributeType::Integer},
    {"relativeZ", &relativeZId, PAttributeType::Integer},
    {"xAxis", &xAxisId, PAttributeType::Float4},
    {"yAxis", &yAxisId, PAttributeType::Float4},
    {"centerX", &centerXId, PAttributeType::Float},
    {"centerY", &centerYId, PAttributeType::Float},
    {"offsetX", &offsetXId, PAttributeType::Float},
    {"offsetY", &offsetYId, PAttributeType::Float},
    {"offsetZ", &offsetZId, PAttributeType::Float},
    {"lineHeight", &lineHeightId, PAttributeType::Float},
    {"tracking", &trackingId, PAttributeType::Integer},
    {"font", &fontId, PAttributeType::String},
    {"text", &textId, PAttributeType::String},
};

// Counts floats, not colours. loadColours reads this many into a buffer and then copies
// sizeof(colours) bytes out of it, so the member may not be larger than 16 floats (64 bytes).
constexpr uint32_t kColourCount = 16;

// Leaves flag untouched and answers false when the attribute is missing. Any non-zero integer
// counts as set, so a stored 2 reads as true.
bool readFlag(PParser& parser, uint32_t id, bool& flag)
{
    int32_t value = 0;
    if (!parser.getAttributeValue(id, &value)) {
        return false;
    }
    flag = value != 0;
    return true;
}

PResult writeFlag(PParser& parser, uint32_t id, bool flag)
{
    // The setter takes an address, so the bool is widened to a full 32-bit integer first; the
    // address of the bool itself would offer only its own storage.
    const int32_t value = flag ? 1 : 0;
    return parser.setAttributeValue(id, PAttributeType::Integer, &value);
}

// Steps past the element the parser stands on when it carries data but no children.
PResult stepOver(PParser& parser, const char* name)
{
    for (int i = 0; i < 2; ++i) {
        if (!parser.nextElement(true)) {
            // A failed move has two meanings: with an error status the parser's own error is
            // passed on, and without one the data simply ran out, which counts as corrupt here.
            if (parser.getStatus() != PE_RESULT_NO_ERROR) {
                return parser.getStatus();
            }
            printf("PText::load : %s: the data ends inside COLORS\n", name != nullptr ? name : "?");
            return PE_RESULT_CORRUPT_DATA;
        }
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace

// The attribute count is taken from the table's size (15 rows at present), so adding a row needs
// no second edit here.
PClassDescriptor PText::classDescriptor("TEXTINSTANCE", &createInstance<PText>,
                                        &PRenderInstance::classDescriptor, kTextAttributes,
                                        sizeof(kTextAttributes) / sizeof(kTextAttributes[0]));

// The text's shader instance, texture, blocks and sources are made by its constructor and never
// saved, so the file carries the render instance's own object part and layers but no links to them.
PResult PText::load(PParser& parser)
{
    float x[4] = {};
    float y[4] = {};
    const char* fontText = nullptr;
    const char* loadedText = nullptr;
    // Every attribute is required. The chain stops at the first one missing, so members read
    // before it already hold the file's values when load fails; a caller cannot take a failed
    // object as unchanged.
    if (!readFlag(parser, scaleId, scale) || !readFlag(parser, threeDId, is3d) ||
        !readFlag(parser, relativeXYId, relativeXY) || !readFlag(parser, relativeZId, relativeZ) ||
        !parser.getAttributeValue(xAxisId, x) || !parser.getAttributeValue(yAxisId, y) ||
        !parser.getAttributeValue(centerXId, &centerX) || !parser.getAttributeValue(centerYId, &centerY) ||
        !parser.getAttributeValue(offsetXId, &offsetX) || !parser.getAttributeValue(offsetYId, &offsetY) ||
        !parser.getAttributeValue(offsetZId, &offsetZ) ||
        !parser.getAttributeValue(lineHeightId, &lineHeight) ||
        !parser.getAttributeValue(trackingId, &tracking) || !parser.readStringAttribute(fontId, fontText) ||
        !parser.readStringAttribute(textId, loadedText)) {
        printf("PText::load : %s lacks one of its attributes\n", getName() != nullptr ? getName() : "?");
        return PE_RESULT_CORRUPT_DATA;
    }
    xAxis = Vectormath::Aos::Vector4(x[0], x[1], x[2], x[3]);
    yAxis = Vectormath::Aos::Vector4(y[0], y[1], y[2], y[3]);
    // The file gives the font by name only. The proxy wraps the address of the font member so the
    // resolver can fill it in once the font is found, and the member may therefore still be unset
    // when load returns.
    PResult result = PLinkResolver::requestLink(this, fontText, PLinkProxy<PFont>(&font));
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // No font is ready yet: this keeps the text, which the links-complete hook renders.
    (void)setText(loadedText);
    result = PRenderInterfaceBound::load(parser);
    if (result == PE_RESULT_NO_ERROR) {
        result = PLayerUser::load(parser);
    }
    return result == PE_RESULT_NO_ERROR ? loadColours(parser) : result;
}

// Expects the parser to stand on the COLORS element already, which is where the layer part must
// have left it, and on success moves it past that element.
PResult PText::loadColours(PParser& parser)
{
    if (!parser.isCurrentElement(&coloursClass)) {
        printf("PText::load : %s: expected COLORS\n", getName() != nullptr ? getName() : "?");
        return PE_RESULT_CORRUPT_DATA;
    }
    // Reading into a local buffer first keeps the present colours intact when the data is short or
    // unreadable.
    float values[kColourCount];
    PResult result = parser.readData(getRenderDataType(kDataTypeFloat), values, kColourCount);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    std::memcpy(colours, values, sizeof(colours));
    // Stream 2 carries the colours, as stream 0 carries the corner positions; without the mark the
    // new values would not be announced as changed.
    markStreamChanged(2);
    return stepOver(parser, getName());
}

// Each step runs only while result is still good, so the first failure skips all later writes and
// is the one returned. What was written before it stays in the output.
PResult PText::save(PParser& parser)
{
    const float x[4] = {xAxis.getX(), xAxis.getY(), xAxis.getZ(), xAxis.getW()};
    const float y[4] = {yAxis.getX(), yAxis.getY(), yAxis.getZ(), yAxis.getW()};
    PResult result = writeFlag(parser, scaleId, scale);
    const struct
    {
        uint32_t id;
        bool value;
    } flags[] = {{threeDId, is3d}, {relativeXYId, relativeXY}, {relativeZId, relativeZ}};
    for (const auto& flag : flags) {
        if (result == PE_RESULT_NO_ERROR) {
            result = writeFlag(parser, flag.id, flag.value);
        }
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.setAttributeValue(xAxisId, PAttributeType::Float4, x);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.setAttributeValue(yAxisId, PAttributeType::Float4, y);
    }
    // Pointers to the members are kept instead of copies, because the setter wants an address and
    // can then be given the member itself.
    const struct
    {
        uint32_t id;
        const float* value;
    } floats[] = {{centerXId, &centerX}, {centerYId, &centerY}, {offsetXId, &offsetX},
                  {offsetYId, &offsetY}, {offsetZId, &offsetZ}, {lineHeightId, &lineHeight}};
    for (const auto& value : floats) {
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.setAttributeValue(value.id, PAttributeType::Float, value.value);
        }
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.setAttributeValue(trackingId, PAttributeType::Integer, &tracking);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.writeLinkAttribute(fontId, PAttributeType::Link, PLinkProxy<PFont>(&font));
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.setAttributeValue(textId, PAttributeType::String, text);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = PRenderInterfaceBound::save(parser);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = PLayerUser::save(parser);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.beginElement(&coloursClass);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.writeData(getRenderDataType(kDataTypeFloat), colours, kColourCount);
    }
    // The element is closed only after its data was written; on a failure it is left open and the
    // earlier error is returned.
    return result == PE_RESULT_NO_ERROR ? parser.endElement(&coloursClass) : result;
}

// The clone has parts of its own from its constructor; this copies the font link, the text and the
// settings. Colours are copied as they are (a round trip through bytes could lose a step).
PResult PText::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PRenderInstance::cloneUserData(clone, handler);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // The cast is unchecked, so clone must really be a PText, as it is when it was created from
    // this object's class.
    auto* copy = static_cast<PText*>(clone);
    // The font goes through the link handler instead of a plain pointer copy, so the handler
    // decides how the clone's link is made.
    result = Ruviv::setLink(handler, copy, font, copy->font);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    copy->setTracking(tracking);
    // The clone's font may not be ready yet: its links-complete hook renders the text then.
    (void)copy->setText(text);
    // Raw copy between two members of the same type; the stream mark after it is what announces
    // the new values, just as in loadColours.
    std::memcpy(copy->colours, colours, sizeof(colours));
    copy->markStreamChanged(2);
    copy->setScale(scale);
    copy->setLineHeight(lineHeight);
    copy->setRelativeZ(relativeZ, offsetZ);
    copy->setRelativeXY(relativeXY, offsetX, offsetY);
    copy->setCenter(centerX, centerY);
    // Only x, y and z of the axes are handed over. place3d reads no more than these, so the w
    // parts have no effect on where the clone's quad lies.
    copy->set3d(is3d, xAxis.getX(), xAxis.getY(), xAxis.getZ(), yAxis.getX(), yAxis.getY(), yAxis.getZ());
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
