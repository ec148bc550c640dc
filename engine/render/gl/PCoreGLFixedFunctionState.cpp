/*
 * Holds the state for one GL pass that runs without programs, and converts it to and from parser
 * elements. Setters fill two growable mapping arrays, a light count and sixteen texture units; a
 * bit mask records which units have been configured. The mask ties the parts together: save writes
 * an element just for the marked units, and load uses the mask it has read to decide which unit
 * each element belongs to. The elements carry no index, so both directions must keep the same
 * order: units ascending, then streams, then parameters. Failures travel back as PResult codes,
 * and later steps are skipped once one is set.
 */
#include "render/gl/PCoreGLFixedFunctionState.h"

#include "base/PMemory.h"
#include "base/PPrint.h"
#include "core/PParser.h"
#include "render/gl/detail/PGLParserSteps.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>

namespace Ruviv {

namespace {

// The attribute tables below hold the addresses of these ids, while load and save pass their
// values to the parser. A table entry and its id must stay paired, or an attribute would be read
// or written under another one's id.
uint32_t lightCountId = 0;
uint32_t unitMaskId = 0;
uint32_t modeId = 0;
uint32_t colorId = 0;
uint32_t texGenEnabledId = 0;
uint32_t texGenModeIds[4] = {};
uint32_t streamMappingId = 0;
uint32_t parameterMappingId = 0;

// The class descriptors further down receive these tables with literal lengths, so adding or
// removing an entry also means changing the number passed there.
const PAttributeDescriptor kStateAttributes[] = {
    {"lightCount", &lightCountId, PAttributeType::Integer},
    {"textureUnitEnableMask", &unitMaskId, PAttributeType::Integer},
};
const PAttributeDescriptor kTextureAttributes[] = {
    {"mode", &modeId, PAttributeType::Integer},
    {"color", &colorId, PAttributeType::Float4},
    {"texGenEnabled", &texGenEnabledId, PAttributeType::Integer},
    {"texGenModeS", &texGenModeIds[0], PAttributeType::Integer},
    {"texGenModeT", &texGenModeIds[1], PAttributeType::Integer},
    {"texGenModeR", &texGenModeIds[2], PAttributeType::Integer},
    {"texGenModeQ", &texGenModeIds[3], PAttributeType::Integer},
};
const PAttributeDescriptor kStreamAttributes[] = {{"mapping", &streamMappingId, PAttributeType::String}};
const PAttributeDescriptor kParameterAttributes[] = {
    {"mapping", &parameterMappingId, PAttributeType::String}};

// Names of the stream-mapping values 0-19 and the parameter-mapping values 0-39, in value order.
const char* const kStreamNames[] = {"vertex", "normal", "color", "st0",  "st1",  "st2",   "st3",
                                    "st4",    "st5",    "st6",   "st7",  "st8",  "st9",   "st10",
                                    "st11",   "st12",   "st13",  "st14", "st15", "unused"};
const char* const kParameterNames[] = {
    "unused",      "tex0",        "tex1",           "tex2",        "tex3",       "tex4",       "tex5",
    "tex6",        "tex7",        "tex8",           "tex9",        "tex10",      "tex11",      "tex12",
    "tex13",       "tex14",       "tex15",          "color",       "ambient",    "diffuse",    "specular",
    "emission",    "shininess",   "ambientDiffuse", "texMatrix0",  "texMatrix1", "texMatrix2", "texMatrix3",
    "texMatrix4",  "texMatrix5",  "texMatrix6",     "texMatrix7",  "texMatrix8", "texMatrix9", "texMatrix10",
    "texMatrix11", "texMatrix12", "texMatrix13",    "texMatrix14", "texMatrix15"};
// A name's position is its mapping value, so a table that is too short would make the name lookups
// read past its end. These checks catch a wrong length but not a wrong order.
static_assert(sizeof kStreamNames / sizeof kStreamNames[0] == kFixedStreamUnused + 1);
static_assert(sizeof kParameterNames / sizeof kParameterNames[0] == kFixedParameterMappingCount);

// Searches linearly and hands back the position as the mapping value: "st2" in the stream table
// gives 5. The match is exact, case included, and value is left alone when nothing matches. The
// text must not be null.
template <size_t N> bool findName(const char* const (&names)[N], const char* text, uint32_t& value)
{
    for (uint32_t i = 0; i < N; ++i) {
        if (std::strcmp(names[i], text) == 0) {
            value = i;
            return true;
        }
    }
    return false;
}

// Grows a mapping array to count entries (new ones set to fill); shrinking keeps the storage.
PResult resize(uint32_t*& values, uint32_t& size, uint32_t& capacity, uint32_t count, uint32_t fill)
{
    // The new block is filled before the old one is released, so running out of memory leaves the
    // array, size and capacity as they were. Going from 2 entries to 5 allocates 20 bytes, copies
    // 8 and then fills entries 2 to 4.
    if (count > capacity) {
        auto* grown = static_cast<uint32_t*>(PMemory::allocate(size_t{count} * sizeof(uint32_t)));
        if (grown == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        // An array that has never grown is still a null pointer, which memcpy must not be given
        // even for zero bytes.
        if (size != 0) {
            std::memcpy(grown, values, size_t{size} * sizeof(uint32_t));
        }
        PMemory::freeAligned(values);
        values = grown;
        capacity = count;
    }
    // Starts at the old size, not the old capacity. After shrinking from 5 to 1 and growing to 4,
    // entries 1 to 3 are filled again, so values from before the shrink don't come back.
    for (uint32_t i = size; i < count; ++i) {
        values[i] = fill;
    }
    size = count;
    return PE_RESULT_NO_ERROR;
}

bool isTexGenCoordinate(uint32_t coordinate)
{
    return coordinate == GL_S || coordinate == GL_T || coordinate == GL_R || coordinate == GL_Q;
}

bool isTexGenMode(uint32_t mode)
{
    return mode == GL_EYE_LINEAR || mode == GL_OBJECT_LINEAR || mode == GL_SPHERE_MAP ||
           mode == GL_NORMAL_MAP || mode == GL_REFLECTION_MAP;
}

// Prints the reason and returns the error code, so a caller can report and leave in one statement.
// The loading helpers use it too, which is why the prefix always names load.
PResult corrupt(const char* what)
{
    printf("PCoreGLFixedFunctionState::load : %s\n", what);
    return PE_RESULT_CORRUPT_DATA;
}

// Attributes are signed, so the value is cast on the way out and load casts it back to unsigned.
PResult writeInteger(PParser& parser, uint32_t id, uint32_t value)
{
    const auto integer = static_cast<int32_t>(value);
    return parser.setAttributeValue(id, PAttributeType::Integer, &integer);
}

} // namespace

PClassDescriptor PCoreGLFixedFunctionState::classDescriptor("GLFIXEDSTATE", nullptr, nullptr,
                                                            kStateAttributes, 2);
PClassDescriptor PCoreGLFixedFunctionState::textureClass("GLFIXEDTEXTURE", nullptr, nullptr,
                                                         kTextureAttributes, 7);
PClassDescriptor PCoreGLFixedFunctionState::streamClass("GLSTREAM", nullptr, nullptr, kStreamAttributes, 1);
PClassDescriptor PCoreGLFixedFunctionState::parameterClass("GLPARAMETER", nullptr, nullptr,
                                                           kParameterAttributes, 1);

// Copying is deleted in the class, so each array has a single owner and is released once.
PCoreGLFixedFunctionState::~PCoreGLFixedFunctionState()
{
    PMemory::freeAligned(streamMappings);
    PMemory::freeAligned(parameterMappings);
}

PResult PCoreGLFixedFunctionState::setStreamMappingCount(uint32_t count)
{
    return resize(streamMappings, streamMappingCount, streamMappingCapacity, count, kFixedStreamUnused);
}

PResult PCoreGLFixedFunctionState::setParameterMappingCount(uint32_t count)
{
    return resize(parameterMappings, parameterMappingCount, parameterMappingCapacity, count,
                  kFixedParameterUnused);
}

PResult PCoreGLFixedFunctionState::setStreamMapping(uint32_t index, uint32_t value)
{
    // This also covers the array before its first growth: the count is 0, so no index gets through
    // to the null pointer.
    if (index >= streamMappingCount) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    streamMappings[index] = value;
    return PE_RESULT_NO_ERROR;
}

PResult PCoreGLFixedFunctionState::setParameterMapping(uint32_t index, uint32_t value)
{
    if (index >= parameterMappingCount) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    parameterMappings[index] = value;
    return PE_RESULT_NO_ERROR;
}

void PCoreGLFixedFunctionState::setLightCount(int32_t count)
{
    // Negative counts are sorted out first, so the final cast only sees 0 to 8. Both -1 and 12
    // give 8, while 3 stays 3.
    lightCount = count < 0 || count > static_cast<int32_t>(kMaximumLightCount) ? kMaximumLightCount
                                                                               : static_cast<uint32_t>(count);
}

PResult PCoreGLFixedFunctionState::setTextureEnvColor(uint32_t unit, uint32_t pname, const float* colour)
{
    if (colour == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    if (unit >= kTextureUnitCount) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    // Marks the unit before pname is looked at, so a rejected pname still makes save write this
    // unit with its current values. Unit 3 sets bit 8. The setters only add bits; load and
    // copyFrom replace the whole mask.
    textureUnitMask |= 1u << unit;
    if (pname != GL_TEXTURE_ENV_COLOR) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    // Copies all four components, so colour must point to at least four floats.
    std::memcpy(units[unit].envColor, colour, sizeof units[unit].envColor);
    return PE_RESULT_NO_ERROR;
}

PResult PCoreGLFixedFunctionState::setTextureEnvMode(uint32_t unit, uint32_t pname, uint32_t mode)
{
    if (unit >= kTextureUnitCount) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    textureUnitMask |= 1u << unit;
    // Another pname is accepted without effect on the mode: a fresh unit is then marked but keeps
    // GL_REPLACE.
    if (pname == GL_TEXTURE_ENV_MODE) {
        units[unit].envMode = mode;
    }
    return PE_RESULT_NO_ERROR;
}

PResult PCoreGLFixedFunctionState::setTexGenMode(uint32_t unit, uint32_t coordinate, uint32_t mode)
{
    // All three arguments are checked before the unit is marked, so a refused call changes
    // nothing. The coordinate check also guards the array index below.
    if (unit >= kTextureUnitCount || !isTexGenCoordinate(coordinate) || !isTexGenMode(mode)) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    textureUnitMask |= 1u << unit;
    // GL_S, GL_T, GL_R and GL_Q are consecutive, so the difference is an index from 0 to 3; GL_R
    // gives 2. Setting a mode does not switch generation on, which is left to setTexGenEnabled.
    units[unit].texGenMode[coordinate - GL_S] = mode;
    return PE_RESULT_NO_ERROR;
}

PResult PCoreGLFixedFunctionState::setTexGenEnabled(uint32_t unit, bool enabled)
{
    if (unit >= kTextureUnitCount) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    // Switching generation off marks the unit as well, so it will be saved as a configured unit.
    textureUnitMask |= 1u << unit;
    units[unit].texGenEnabled = enabled;
    return PE_RESULT_NO_ERROR;
}

PResult PCoreGLFixedFunctionState::copyFrom(const PCoreGLFixedFunctionState* other)
{
    if (other == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    if (other == this) {
        return PE_RESULT_NO_ERROR;
    }
    // Both arrays get their room before any values are copied, so lights, units and mask stay
    // untouched if memory runs out. Only the counts are taken from the other object; a larger
    // capacity here is kept.
    PResult result = setStreamMappingCount(other->streamMappingCount);
    if (result == PE_RESULT_NO_ERROR) {
        result = setParameterMappingCount(other->parameterMappingCount);
    }
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    if (streamMappingCount != 0) {
        std::memcpy(streamMappings, other->streamMappings, size_t{streamMappingCount} * sizeof(uint32_t));
    }
    if (parameterMappingCount != 0) {
        std::memcpy(parameterMappings, other->parameterMappings,
                    size_t{parameterMappingCount} * sizeof(uint32_t));
    }
    lightCount = other->lightCount;
    for (uint32_t u = 0; u < kTextureUnitCount; ++u) {
        units[u] = other->units[u];
    }
    textureUnitMask = other->textureUnitMask;
    return PE_RESULT_NO_ERROR;
}

const char* PCoreGLFixedFunctionState::getStreamMappingName(uint32_t value)
{
    // The unused value is itself the last entry, 19, hence the inclusive comparison. The parameter
    // table is checked against its length of 40 instead.
    return value <= kFixedStreamUnused ? kStreamNames[value] : nullptr;
}

const char* PCoreGLFixedFunctionState::getParameterMappingName(uint32_t value)
{
    return value < kFixedParameterMappingCount ? kParameterNames[value] : nullptr;
}

PResult PCoreGLFixedFunctionState::load(PParser& parser, uint32_t streamCount, uint32_t parameterCount)
{
    if (parser.getStatus() != PE_RESULT_NO_ERROR) {
        return parser.getStatus();
    }
    if (!parser.isCurrentElement(&classDescriptor)) {
        return corrupt("expected GLFIXEDSTATE");
    }
    int32_t value = 0;
    // When the attribute can't be read, the current count stays. That matches save, which leaves
    // out a zero, as long as the object is fresh. A value out of range is clamped, not refused.
    if (parser.getAttributeValue(lightCountId, &value)) {
        setLightCount(value);
    }
    value = 0;
    // Casting before the shift makes negative values fail too: -1 becomes 0xFFFFFFFF, which
    // shifted by 16 leaves 0xFFFF. A mask of 0x8001 shifts to 0 and names units 0 and 15.
    if (parser.getAttributeValue(unitMaskId, &value)) {
        // Only 16 units exist; higher bits would address units beyond the array.
        if ((static_cast<uint32_t>(value) >> kTextureUnitCount) != 0) {
            return corrupt("the texture unit mask names units beyond 15");
        }
        textureUnitMask = static_cast<uint32_t>(value);
    }
    // Moves from the start of the element to its first child, or to its end marker if it has none.
    // The attributes above must be read before this.
    PResult result = detail::stepOn(parser, 1, "PCoreGLFixedFunctionState::load");
    if (result == PE_RESULT_NO_ERROR) {
        result = loadTextureUnits(parser);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = loadMappings(parser, streamCount, parameterCount);
    }
    // The helpers consume exactly the elements that the mask and the two counts call for, so
    // anything left over shows up here as a missing end marker.
    if (result == PE_RESULT_NO_ERROR && !parser.isCurrentElement(PParser::getEndMarker())) {
        result = corrupt("GLFIXEDSTATE holds more than its units and mappings");
    }
    // One more step takes the parser past the end marker, where the caller carries on.
    return result == PE_RESULT_NO_ERROR ? detail::stepOn(parser, 1, "PCoreGLFixedFunctionState::load")
                                        : result;
}

PResult PCoreGLFixedFunctionState::loadTextureUnits(PParser& parser)
{
    for (uint32_t u = 0; u < kTextureUnitCount; ++u) {
        // Elements are matched to set bits from the lowest up. With a mask of 5, the first element
        // fills unit 0 and the second unit 2.
        if ((textureUnitMask & (1u << u)) == 0) {
            continue;
        }
        if (!parser.isCurrentElement(&textureClass)) {
            return corrupt("a set bit of the texture unit mask needs a GLFIXEDTEXTURE");
        }
        PCoreGLFixedTextureUnit& unit = units[u];
        (void)parser.getAttributeValue(colorId, unit.envColor);
        int32_t value = 0;
        if (parser.getAttributeValue(modeId, &value)) {
            unit.envMode = static_cast<uint32_t>(value);
        }
        // The presence of the attribute turns generation on; its value isn't examined. Save writes
        // it only for units with generation enabled, followed by the four modes required here.
        if (parser.getAttributeValue(texGenEnabledId, &value)) {
            unit.texGenEnabled = true;
            for (uint32_t c = 0; c < 4; ++c) {
                if (!parser.getAttributeValue(texGenModeIds[c], &value)) {
                    return corrupt("coordinate generation needs all four texGenMode attributes");
                }
                unit.texGenMode[c] = static_cast<uint32_t>(value);
            }
        }
        // Each child takes two steps, one for its start and one for its end.
        PResult result = detail::stepOn(parser, 2, "PCoreGLFixedFunctionState::load");
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return PE_RESULT_NO_ERROR;
}

PResult PCoreGLFixedFunctionState::loadMappings(PParser& parser, uint32_t streamCount,
                                                uint32_t parameterCount)
{
    // The counts come from the caller, not from the elements. If either resize fails, the loops
    // below don't run, because they test result first.
    PResult result = setStreamMappingCount(streamCount);
    if (result == PE_RESULT_NO_ERROR) {
        result = setParameterMappingCount(parameterCount);
    }
    for (uint32_t i = 0; i < streamCount && result == PE_RESULT_NO_ERROR; ++i) {
        const char* text = nullptr;
        uint32_t mapping = 0;
        // The order of the tests matters: the attribute is read only from the right element, and
        // the name is looked up only once text has been set. Too few stream elements also end up
        // here, since the next element is of another class.
        if (!parser.isCurrentElement(&streamClass) || !parser.readStringAttribute(streamMappingId, text) ||
            !findName(kStreamNames, text, mapping)) {
            return corrupt("each stream needs a GLSTREAM with a known \"mapping\"");
        }
        streamMappings[i] = mapping;
        result = detail::stepOn(parser, 2, "PCoreGLFixedFunctionState::load");
    }
    for (uint32_t i = 0; i < parameterCount && result == PE_RESULT_NO_ERROR; ++i) {
        const char* text = nullptr;
        uint32_t mapping = 0;
        if (!parser.isCurrentElement(&parameterClass) ||
            !parser.readStringAttribute(parameterMappingId, text) ||
            !findName(kParameterNames, text, mapping)) {
            return corrupt("each parameter needs a GLPARAMETER with a known \"mapping\"");
        }
        parameterMappings[i] = mapping;
        result = detail::stepOn(parser, 2, "PCoreGLFixedFunctionState::load");
    }
    return result;
}

PResult PCoreGLFixedFunctionState::save(PParser& parser) const
{
    PResult result = parser.beginElement(&classDescriptor);
    if (result == PE_RESULT_NO_ERROR && lightCount != 0) {
        result = writeInteger(parser, lightCountId, lightCount);
    }
    if (result == PE_RESULT_NO_ERROR && textureUnitMask != 0) {
        result = writeInteger(parser, unitMaskId, textureUnitMask);
    }
    // Records whether a child was written, because the outer element is closed differently with
    // and without children.
    bool children = false;
    for (uint32_t u = 0; u < kTextureUnitCount && result == PE_RESULT_NO_ERROR; ++u) {
        if ((textureUnitMask & (1u << u)) == 0) {
            continue;
        }
        children = true;
        const PCoreGLFixedTextureUnit& unit = units[u];
        result = parser.beginElement(&textureClass);
        if (result == PE_RESULT_NO_ERROR) {
            result = writeInteger(parser, modeId, unit.envMode);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.setAttributeValue(colorId, PAttributeType::Float4, unit.envColor);
        }
        // The four modes go out together with the flag, even those still 0, since load refuses a
        // unit that has the flag but lacks a mode.
        if (result == PE_RESULT_NO_ERROR && unit.texGenEnabled) {
            result = writeInteger(parser, texGenEnabledId, 1);
            for (uint32_t c = 0; c < 4 && result == PE_RESULT_NO_ERROR; ++c) {
                result = writeInteger(parser, texGenModeIds[c], unit.texGenMode[c]);
            }
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.endEmptyElement();
        }
    }
    for (uint32_t i = 0; i < streamMappingCount && result == PE_RESULT_NO_ERROR; ++i) {
        children = true;
        // The setter doesn't check values, so a mapping such as 25 has no name. It is written as
        // "unused" and loads again as 19.
        const char* name = getStreamMappingName(streamMappings[i]);
        result = parser.beginElement(&streamClass);
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.setAttributeValue(streamMappingId, PAttributeType::String,
                                              name != nullptr ? name : kStreamNames[kFixedStreamUnused]);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.endEmptyElement();
        }
    }
    for (uint32_t i = 0; i < parameterMappingCount && result == PE_RESULT_NO_ERROR; ++i) {
        children = true;
        // As with streams, a value of 40 or more is written as "unused", which loads again as 0.
        const char* name = getParameterMappingName(parameterMappings[i]);
        result = parser.beginElement(&parameterClass);
        if (result == PE_RESULT_NO_ERROR) {
            result =
                parser.setAttributeValue(parameterMappingId, PAttributeType::String,
                                         name != nullptr ? name : kParameterNames[kFixedParameterUnused]);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.endEmptyElement();
        }
    }
    // After a failure the outer element is not closed, and the first error is the one returned.
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    return children ? parser.endElement(&classDescriptor) : parser.endEmptyElement();
}

} // namespace Ruviv
