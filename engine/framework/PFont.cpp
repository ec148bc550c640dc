/*
 * Fonts as database objects that hold a type face name and a size, and draw text through a
 * rasteriser they own. Setting a type face links the binary object with the font file's bytes, and
 * setting a size opens a face over those bytes; rendering and measuring are refused until that has
 * succeeded, which the ready flag records. Loading only stores the attributes and requests the
 * link, so the face is opened later, by onCloneComplete or a setter. The system font shares this
 * path and adds a type number that is saved when there is no type face.
 */
#include "framework/PFont.h"

#include "core/PBinaryObject.h"
#include "core/PLinkHandler.h"
#include "core/PLinkProxy.h"
#include "core/PLinkResolver.h"
#include "core/PParser.h"
#include "framework/PFontRasteriser.h"

#include <cstring>
#include <new>
#include <strings.h>

namespace Ruviv {

namespace {

// The table below points at these ids, and load and save name their attributes by them instead of
// by string.
uint32_t typeFaceAttributeId = 0;
uint32_t sizeAttributeId = 0;
const PAttributeDescriptor kFontAttributes[] = {
    {"typeFace", &typeFaceAttributeId, PAttributeType::String},
    {"size", &sizeAttributeId, PAttributeType::Integer},
};

// Kept apart from the base class's ids because a system font saves its size twice: as "fontSize"
// here and as "size" through PFont::save.
uint32_t fontTypeAttributeId = 0;
uint32_t fontSizeAttributeId = 0;
const PAttributeDescriptor kSystemFontAttributes[] = {
    {"fontType", &fontTypeAttributeId, PAttributeType::Integer},
    {"fontSize", &fontSizeAttributeId, PAttributeType::Integer},
};

// Debian's metric-compatible stand-in for Arial (package fonts-liberation), in the fonts folder
// the text utility adds to the search paths.
constexpr const char* kArialStandIn = "LiberationSans-Regular.ttf";

} // namespace

PClassDescriptor PFont::classDescriptor("FONT", &createInstance<PFont>, &PObject::classDescriptor,
                                        kFontAttributes,
                                        sizeof(kFontAttributes) / sizeof(kFontAttributes[0]));
PClassDescriptor PSystemFont::classDescriptor("SYSTEMFONT", &createInstance<PSystemFont>,
                                              &PFont::classDescriptor, kSystemFontAttributes,
                                              sizeof(kSystemFontAttributes) /
                                                  sizeof(kSystemFontAttributes[0]));

// The allocation may fail without throwing, so a font can exist without a rasteriser; the methods
// below test the pointer for that reason.
PFont::PFont(PDatabase* database, const char* name)
    : PObject(database, name), rasteriser(new (std::nothrow) PFontRasteriser())
{
}

PFont::~PFont()
{
    releaseFontData();
}

void PFont::releaseFontData()
{
    (void)PLinkResolver::releaseLink(this, PLinkProxy<PBinaryObject>(&fontData));
}

// Clearing ready makes render and measure refuse from here on. A later setSize fails too, since it
// needs the rasteriser and does not create one.
void PFont::destroyRasteriser()
{
    rasteriser.reset();
    ready = false;
}

void PFont::linkFontData(const char* name)
{
    const PLinkProxy<PBinaryObject> proxy(&fontData);
    if (PLinkResolver::resolveLink(this, name, proxy, false) == PE_RESULT_NO_ERROR && fontData != nullptr) {
        return;
    }
    if (strcasecmp(name, kFallbackTypeFace) == 0) {
        (void)PLinkResolver::resolveLink(this, kArialStandIn, proxy, false);
    }
}

PResult PFont::setTypeFace(const char* name, uint32_t newSize)
{
    releaseFontData();
    if (name != nullptr) {
        // The name may be this font's own type face.
        char copy[kTypeFaceSize];
        // strncpy writes no terminator when the name fills the space, hence the explicit one. A
        // name over 255 characters is cut, and the lookup uses the cut name as well.
        std::strncpy(copy, name, kTypeFaceSize - 1);
        copy[kTypeFaceSize - 1] = '\0';
        linkFontData(copy);
        // The requested name is kept even when the fallback ends up linked, so saving or cloning
        // asks for the original face again.
        std::memcpy(typeFace, copy, kTypeFaceSize);
    }
    if (fontData == nullptr) {
        linkFontData(kFallbackTypeFace);
    }
    return setSize(newSize);
}

PResult PFont::setSize(uint32_t newSize)
{
    // Zero means the current size. A failed open below leaves size at 0, so after a failure the
    // caller has to give a real size again.
    if (newSize == 0) {
        newSize = size;
        if (newSize == 0) {
            return PE_RESULT_UNKNOWN_ERROR;
        }
    }
    if (fontData == nullptr) {
        linkFontData(kFallbackTypeFace);
    }
    // The tests run in order, so openFace is reached only with a rasteriser and data. It closes
    // the previous face before trying the new one, so a failed open leaves nothing to draw with,
    // and ready and size are set to match.
    ready = rasteriser != nullptr && fontData != nullptr &&
            rasteriser->openFace(fontData->getData(), fontData->getSize(), newSize);
    size = ready ? newSize : 0;
    return ready ? PE_RESULT_NO_ERROR : PE_RESULT_UNKNOWN_ERROR;
}

// The walk over the text reads this value, so a change shows at the next render or measure without
// reopening the face. Without a rasteriser the value is dropped.
void PFont::setTracking(int32_t tracking)
{
    if (rasteriser != nullptr) {
        rasteriser->tracking = tracking;
    }
}

PResult PFont::render(const char* text)
{
    if (!ready || rasteriser == nullptr) {
        return PE_RESULT_UNKNOWN_ERROR;
    }
    // The rasteriser's separate errors, for a text too large or for lack of memory, become one
    // code here.
    return rasteriser->render(text, true) == PE_RESULT_NO_ERROR ? PE_RESULT_NO_ERROR
                                                                : PE_RESULT_UNKNOWN_ERROR;
}

// Uses the same bitmap as render, so a successful measure clears what was drawn before, and the
// sizes read afterwards are those of the measured text.
PResult PFont::measure(const char* text)
{
    if (!ready || rasteriser == nullptr) {
        return PE_RESULT_UNKNOWN_ERROR;
    }
    return rasteriser->render(text, false) == PE_RESULT_NO_ERROR ? PE_RESULT_NO_ERROR
                                                                 : PE_RESULT_UNKNOWN_ERROR;
}

uint32_t PFont::width() const
{
    return rasteriser != nullptr ? rasteriser->width : 0;
}

uint32_t PFont::height() const
{
    return rasteriser != nullptr ? rasteriser->height : 0;
}

// The storage belongs to the rasteriser and may be cleared or reallocated by the next render or
// measure, so the pointer should not be kept across one.
const uint8_t* PFont::bitmap() const
{
    return rasteriser != nullptr ? rasteriser->bitmap.get() : nullptr;
}

float PFont::usedWidth() const
{
    return rasteriser != nullptr ? rasteriser->usedWidth : 0.0f;
}

float PFont::usedHeight() const
{
    return rasteriser != nullptr ? rasteriser->usedHeight : 0.0f;
}

bool PFont::readTypeFace(PParser& parser)
{
    const char* face = nullptr;
    int32_t value = 0;
    if (!parser.getAttributeValue(typeFaceAttributeId, &face) ||
        !parser.getAttributeValue(sizeAttributeId, &value)) {
        return false;
    }
    std::strncpy(typeFace, face, kTypeFaceSize - 1);
    typeFace[kTypeFaceSize - 1] = '\0';
    // A negative stored size becomes 0, meaning no size; the cast alone would turn -1 into
    // 4294967295.
    size = value > 0 ? static_cast<uint32_t>(value) : 0;
    return true;
}

PResult PFont::loadFont(PParser& parser)
{
    PResult result = PObject::load(parser);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // Only the link is requested; the face stays unopened until onCloneComplete or a setter runs.
    return PLinkResolver::requestLink(this, typeFace, PLinkProxy<PBinaryObject>(&fontData));
}

PResult PFont::load(PParser& parser)
{
    // Read before the base class loads, so a font with missing attributes fails before any link is
    // requested.
    if (!readTypeFace(parser)) {
        return PE_RESULT_CORRUPT_DATA;
    }
    return loadFont(parser);
}

PResult PFont::save(PParser& parser)
{
    const auto value = static_cast<int32_t>(size);
    PResult result = parser.setAttributeValue(typeFaceAttributeId, PAttributeType::String, typeFace);
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.setAttributeValue(sizeAttributeId, PAttributeType::Integer, &value);
    }
    return result == PE_RESULT_NO_ERROR ? PObject::save(parser) : result;
}

PResult PFont::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PObject::cloneUserData(clone, handler);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // The cast relies on the clone having been created as a PFont.
    auto* copy = static_cast<PFont*>(clone);
    // Tracking lives in the rasteriser, so it is copied separately. The clone opens a face of its
    // own, and cloning still succeeds when that fails; the clone is then simply not ready.
    copy->setTracking(rasteriser != nullptr ? rasteriser->tracking : 0);
    (void)copy->setTypeFace(typeFace, size);
    return PE_RESULT_NO_ERROR;
}

void PFont::releaseLinks()
{
    PObject::releaseLinks();
    releaseFontData();
}

PResult PFont::onCloneComplete()
{
    // A clone whose face opened in cloneUserData is ready already and is not linked a second time.
    if (!ready) {
        (void)setTypeFace(typeFace, size);
    }
    return PE_RESULT_NO_ERROR;
}

PSystemFont::PSystemFont(PDatabase* database, const char* name) : PFont(database, name) {}

// Opens no face and ignores the size, so ready and the linked data stay as they were.
PResult PSystemFont::setSystemFont(uint32_t type, uint32_t)
{
    fontType = type;
    return PE_RESULT_UNKNOWN_ERROR;
}

// A system font saved with a type face carries no "fontType" (see save), so only a font without
// type face needs one to load.
PResult PSystemFont::load(PParser& parser)
{
    int32_t type = 0;
    int32_t value = 0;
    // readTypeFace also sets the size from "size", which the "fontSize" value replaces below. Both
    // attributes must be present.
    if (!parser.getAttributeValue(fontSizeAttributeId, &value) || !readTypeFace(parser) ||
        (!parser.getAttributeValue(fontTypeAttributeId, &type) && typeFace[0] == '\0')) {
        return PE_RESULT_CORRUPT_DATA;
    }
    fontType = static_cast<uint32_t>(type);
    size = value > 0 ? static_cast<uint32_t>(value) : 0;
    return loadFont(parser);
}

PResult PSystemFont::save(PParser& parser)
{
    const auto type = static_cast<int32_t>(fontType);
    const auto value = static_cast<int32_t>(size);
    PResult result = PE_RESULT_NO_ERROR;
    if (typeFace[0] == '\0') {
        result = parser.setAttributeValue(fontTypeAttributeId, PAttributeType::Integer, &type);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.setAttributeValue(fontSizeAttributeId, PAttributeType::Integer, &value);
    }
    return result == PE_RESULT_NO_ERROR ? PFont::save(parser) : result;
}

PResult PSystemFont::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    // Calls PObject's version, not PFont's, which would set even an empty type face and so link
    // the fallback font.
    PResult result = PObject::cloneUserData(clone, handler);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    auto* copy = static_cast<PSystemFont*>(clone);
    copy->setTracking(rasteriser != nullptr ? rasteriser->tracking : 0);
    if (typeFace[0] != '\0') {
        (void)copy->setTypeFace(typeFace, size);
    } else {
        (void)copy->setSystemFont(fontType, size);
    }
    return PE_RESULT_NO_ERROR;
}

PResult PSystemFont::onCloneComplete()
{
    if (!ready) {
        // Goes by the linked data, not the name, so unlike in PFont a font without linked data
        // does not turn to the fallback here.
        if (fontData != nullptr) {
            (void)setTypeFace(typeFace, size);
        } else {
            (void)setSystemFont(fontType, size);
        }
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
