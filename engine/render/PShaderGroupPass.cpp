/*
 * Keeps the render state of one pass and moves it to and from a parser. A setter stores its values
 * in the state record and raises the matching bit in stateMask, and saving later writes just the
 * groups whose bit is set. Tables pair state fields with an attribute, a kind and an offset, so
 * one reader and one writer serve nearly every group. Programs and target textures are links made
 * on behalf of the shader group, which is why the linking calls take it as an argument. Edits
 * raise the group's change count. Loading reads the pass's own attributes before it steps on to
 * the RENDERTARGET children.
 */
#include "render/PShaderGroupPass.h"

#include "base/PPrint.h"
#include "core/PLinkHandler.h"
#include "core/PLinkResolver.h"
#include "core/PParser.h"
#include "render/detail/PLocalBlock.h"
#include "render/PShaderGroup.h"
#include "render/PShaderProgram.h"
#include "render/PTexture.h"

#include <cstddef>
#include <cstring>

// File form of a pass: one attribute per state field, grouped by state bit. A group is written
// only when its bit is set and read only when all its attributes are present; the blend colour
// travels as the four floats "blendColor" between the blend and blend-equation groups.

namespace Ruviv {

namespace {

// Attributes in registration order.
enum PassAttribute : uint32_t {
    // The enumerators index ids, and the last one sizes both ids and kPassAttributes. An
    // enumerator added without its table row would leave a zeroed row at the end of the table,
    // with a null name and no id slot.
    kVertexProgram,
    kFragmentProgram,
    kBlendEnable,
    kBlendSource,
    kBlendDest,
    kBlendSourceColor,
    kBlendDestColor,
    kBlendSourceAlpha,
    kBlendDestAlpha,
    kBlendEquationColor,
    kBlendEquationAlpha,
    kAlphaTestEnable,
    kAlphaTestFunc,
    kAlphaTestRef,
    kAlphaToDitherEnable,
    kAlphaToDitherLevel,
    kDepthTestEnable,
    kDepthTestFunc,
    kDepthMaskEnable,
    kCullFaceType,
    kPolyFillType,
    kPolyOffsetEnable,
    kPolyOffsetFactor,
    kPolyOffsetUnits,
    kColorMaskRed,
    kColorMaskGreen,
    kColorMaskBlue,
    kColorMaskAlpha,
    kStencilModeAttribute,
    kFrontFunc,
    kFrontRef,
    kFrontMask,
    kFrontFailOp,
    kFrontZFailOp,
    kFrontZPassOp,
    kFrontStencilMask,
    kBackFunc,
    kBackRef,
    kBackMask,
    kBackFailOp,
    kBackZFailOp,
    kBackZPassOp,
    kBackStencilMask,
    kPointSize,
    kPointTexCoordMask,
    kRenderTargetMask,
    kClearMask,
    kNormalizeEnable,
    kLineWidth,
    kPassConfigMask,
    kBlendColor,
    kPassAttributeCount,
};

// Code here only reads these slots. Their addresses go out through kPassAttributes to the class
// descriptor, and each parser call then passes the slot's value to say which attribute it means.
uint32_t ids[kPassAttributeCount] = {};

// Row order follows PassAttribute. The kind given here has to agree with the FieldKind used below:
// Flag and Integer travel as Integer, Enum as String, and Float and Float4 as themselves.
const PAttributeDescriptor kPassAttributes[kPassAttributeCount] = {
    {"vertexProgram", &ids[kVertexProgram], PAttributeType::String},
    {"fragmentProgram", &ids[kFragmentProgram], PAttributeType::String},
    {"blendEnable", &ids[kBlendEnable], PAttributeType::Integer},
    {"blendSource", &ids[kBlendSource], PAttributeType::String},
    {"blendDest", &ids[kBlendDest], PAttributeType::String},
    {"blendSourceColor", &ids[kBlendSourceColor], PAttributeType::String},
    {"blendDestColor", &ids[kBlendDestColor], PAttributeType::String},
    {"blendSourceAlpha", &ids[kBlendSourceAlpha], PAttributeType::String},
    {"blendDestAlpha", &ids[kBlendDestAlpha], PAttributeType::String},
    {"blendEquationColor", &ids[kBlendEquationColor], PAttributeType::String},
    {"blendEquationAlpha", &ids[kBlendEquationAlpha], PAttributeType::String},
    {"alphaTestEnable", &ids[kAlphaTestEnable], PAttributeType::Integer},
    {"alphaTestFunc", &ids[kAlphaTestFunc], PAttributeType::String},
    {"alphaTestRef", &ids[kAlphaTestRef], PAttributeType::Float},
    {"alphaToDitherEnable", &ids[kAlphaToDitherEnable], PAttributeType::Integer},
    {"alphaToDitherLevel", &ids[kAlphaToDitherLevel], PAttributeType::Integer},
    {"depthTestEnable", &ids[kDepthTestEnable], PAttributeType::Integer},
    {"depthTestFunc", &ids[kDepthTestFunc], PAttributeType::String},
    {"depthMaskEnable", &ids[kDepthMaskEnable], PAttributeType::Integer},
    {"cullFaceType", &ids[kCullFaceType], PAttributeType::String},
    {"polyFillType", &ids[kPolyFillType], PAttributeType::String},
    {"polyOffsetEnable", &ids[kPolyOffsetEnable], PAttributeType::Integer},
    {"polyOffsetFactor", &ids[kPolyOffsetFactor], PAttributeType::Float},
    {"polyOffsetUnits", &ids[kPolyOffsetUnits], PAttributeType::Float},
    {"colorMaskRed", &ids[kColorMaskRed], PAttributeType::Integer},
    {"colorMaskGreen", &ids[kColorMaskGreen], PAttributeType::Integer},
    {"colorMaskBlue", &ids[kColorMaskBlue], PAttributeType::Integer},
    {"colorMaskAlpha", &ids[kColorMaskAlpha], PAttributeType::Integer},
    {"stencilMode", &ids[kStencilModeAttribute], PAttributeType::String},
    {"2SidedStencilFrontFunc", &ids[kFrontFunc], PAttributeType::String},
    {"2SidedStencilFrontRef", &ids[kFrontRef], PAttributeType::Integer},
    {"2SidedStencilFrontMask", &ids[kFrontMask], PAttributeType::Integer},
    {"2SidedStencilFrontFailOp", &ids[kFrontFailOp], PAttributeType::String},
    {"2SidedStencilFrontZFailOp", &ids[kFrontZFailOp], PAttributeType::String},
    {"2SidedStencilFrontZPassOp", &ids[kFrontZPassOp], PAttributeType::String},
    {"2SidedStencilFrontStencilMask", &ids[kFrontStencilMask], PAttributeType::Integer},
    {"2SidedStencilBackFunc", &ids[kBackFunc], PAttributeType::String},
    {"2SidedStencilBackRef", &ids[kBackRef], PAttributeType::Integer},
    {"2SidedStencilBackMask", &ids[kBackMask], PAttributeType::Integer},
    {"2SidedStencilBackFailOp", &ids[kBackFailOp], PAttributeType::String},
    {"2SidedStencilBackZFailOp", &ids[kBackZFailOp], PAttributeType::String},
    {"2SidedStencilBackZPassOp", &ids[kBackZPassOp], PAttributeType::String},
    {"2SidedStencilBackStencilMask", &ids[kBackStencilMask], PAttributeType::Integer},
    {"pointSize", &ids[kPointSize], PAttributeType::Float},
    {"pointTexCoordMask", &ids[kPointTexCoordMask], PAttributeType::Integer},
    {"renderTargetMask", &ids[kRenderTargetMask], PAttributeType::Integer},
    {"clearMask", &ids[kClearMask], PAttributeType::Integer},
    {"normalizeEnable", &ids[kNormalizeEnable], PAttributeType::Integer},
    {"lineWidth", &ids[kLineWidth], PAttributeType::Float},
    {"passConfigMask", &ids[kPassConfigMask], PAttributeType::Integer},
    {"blendColor", &ids[kBlendColor], PAttributeType::Float4},
};

// Id slots for the child element that describes one render target. They play the same part for
// renderTargetClass as ids does for the pass.
uint32_t targetTextureId = 0;
uint32_t targetFaceId = 0;
uint32_t targetMipId = 0;
const PAttributeDescriptor kRenderTargetAttributes[] = {
    {"texture", &targetTextureId, PAttributeType::String},
    {"face", &targetFaceId, PAttributeType::Integer},
    {"mip", &targetMipId, PAttributeType::Integer},
};

// Names of the enumerations; each table ends with the value a name not in it loads as.
const PEnumEntry kCompareNames[] = {{"NEVER", 0},  {"LESS", 1},    {"LEQUAL", 2},
                                    {"EQUAL", 3},  {"GREATER", 4}, {"NOTEQUAL", 5},
                                    {"GEQUAL", 6}, {"ALWAYS", 7},  {nullptr, 7}};
// An unknown name loads as 1 (ONE), not 0, so a misspelt factor multiplies by one instead of
// removing that side of the blend.
const PEnumEntry kBlendFactorNames[] = {{"ZERO", 0},
                                        {"ONE", 1},
                                        {"SRC_COLOR", 2},
                                        {"ONE_MINUS_SRC_COLOR", 3},
                                        {"DST_COLOR", 4},
                                        {"ONE_MINUS_DST_COLOR", 5},
                                        {"SRC_ALPHA", 6},
                                        {"ONE_MINUS_SRC_ALPHA", 7},
                                        {"DST_ALPHA", 8},
                                        {"ONE_MINUS_DST_ALPHA", 9},
                                        {"CONSTANT_COLOR", 10},
                                        {"ONE_MINUS_CONSTANT_COLOR", 11},
                                        {"CONSTANT_ALPHA", 12},
                                        {"ONE_MINUS_CONSTANT_ALPHA", 13},
                                        {"SRC_ALPHA_SATURATE", 14},
                                        {nullptr, 1}};
const PEnumEntry kBlendEquationNames[] = {{"ADD", 0}, {"SUBTRACT", 1}, {"REVERSE_SUBTRACT", 2},
                                          {"MIN", 3}, {"MAX", 4},      {nullptr, 0}};
const PEnumEntry kCullFaceNames[] = {{"NONE", 0}, {"CCW", 1}, {"CW", 2}, {nullptr, 0}};
// An unknown name falls back to 2 (SOLID), unlike the cull, stencil and equation tables, which
// fall back to 0.
const PEnumEntry kPolygonFillNames[] = {{"POINT", 0}, {"LINE", 1}, {"SOLID", 2}, {nullptr, 2}};
const PEnumEntry kStencilOpNames[] = {{"KEEP", 0},         {"ZERO", 1},         {"REPLACE", 2},
                                      {"INCR_NO_WRAP", 3}, {"DECR_NO_WRAP", 4}, {"INCR_WRAP", 5},
                                      {"DECR_WRAP", 6},    {"INVERT", 7},       {nullptr, 0}};
const PEnumEntry kStencilModeNames[] = {
    {"NONE", 0}, {"STENCILTEST", 1}, {"TWOSIDEDSTENCILTEST", 2}, {nullptr, 0}};

// The kind fixes how many bytes are touched at the field's offset: one for Flag, four for Integer,
// Float and Enum, and sixteen for Float4. A field whose type has another size would be read or
// written wrongly.
enum class FieldKind : uint8_t { Flag, Integer, Float, Float4, Enum };

// One state field: its attribute, how it is written, and where it lies in its record.
struct StateField
{
    PassAttribute attribute;
    FieldKind kind;
    // Null except for the Enum kind, the one case in which readField and writeField use it.
    const PEnumEntry* names;
    // Counted from the start of PPassState for kStateFields and from the start of PStencilSet for
    // the front and back tables. The record pointer given to readField or writeField must
    // therefore match the table in use.
    size_t offset;
};

// Two macros are needed because offsetof names the record type; they differ in nothing else.
#define RUVIV_PASS_FIELD(attribute, kind, names, field)                                                      \
    {                                                                                                        \
        attribute, FieldKind::kind, names, offsetof(PPassState, field)                                       \
    }
#define RUVIV_STENCIL_FIELD(attribute, kind, names, field)                                                   \
    {                                                                                                        \
        attribute, FieldKind::kind, names, offsetof(PStencilSet, field)                                      \
    }

// Position matters here: kStateGroups refers to these rows by index. Inserting or moving a row
// shifts the groups after it, so their first values must be changed along with it. The blend rows
// must stay at 0 to 4, since loadState also addresses them directly.
const StateField kStateFields[] = {
    RUVIV_PASS_FIELD(kBlendEnable, Flag, nullptr, blendEnable),
    RUVIV_PASS_FIELD(kBlendSourceColor, Enum, kBlendFactorNames, blendSourceColor),
    RUVIV_PASS_FIELD(kBlendDestColor, Enum, kBlendFactorNames, blendDestColor),
    RUVIV_PASS_FIELD(kBlendSourceAlpha, Enum, kBlendFactorNames, blendSourceAlpha),
    RUVIV_PASS_FIELD(kBlendDestAlpha, Enum, kBlendFactorNames, blendDestAlpha),
    RUVIV_PASS_FIELD(kBlendColor, Float4, nullptr, blendColor),
    RUVIV_PASS_FIELD(kBlendEquationColor, Enum, kBlendEquationNames, blendEquationColor),
    RUVIV_PASS_FIELD(kBlendEquationAlpha, Enum, kBlendEquationNames, blendEquationAlpha),
    RUVIV_PASS_FIELD(kAlphaTestEnable, Flag, nullptr, alphaTestEnable),
    RUVIV_PASS_FIELD(kAlphaTestFunc, Enum, kCompareNames, alphaTestFunction),
    RUVIV_PASS_FIELD(kAlphaTestRef, Float, nullptr, alphaTestReference),
    RUVIV_PASS_FIELD(kAlphaToDitherEnable, Flag, nullptr, alphaToDitherEnable),
    RUVIV_PASS_FIELD(kAlphaToDitherLevel, Integer, nullptr, alphaToDitherLevel),
    RUVIV_PASS_FIELD(kDepthTestEnable, Flag, nullptr, depthTestEnable),
    RUVIV_PASS_FIELD(kDepthTestFunc, Enum, kCompareNames, depthTestFunction),
    RUVIV_PASS_FIELD(kDepthMaskEnable, Flag, nullptr, depthWriteEnable),
    RUVIV_PASS_FIELD(kCullFaceType, Enum, kCullFaceNames, cullFace),
    RUVIV_PASS_FIELD(kPolyFillType, Enum, kPolygonFillNames, polygonFill),
    RUVIV_PASS_FIELD(kPolyOffsetEnable, Flag, nullptr, polygonOffsetEnable),
    RUVIV_PASS_FIELD(kPolyOffsetFactor, Float, nullptr, polygonOffsetFactor),
    RUVIV_PASS_FIELD(kPolyOffsetUnits, Float, nullptr, polygonOffsetUnits),
    RUVIV_PASS_FIELD(kColorMaskRed, Flag, nullptr, colorMask[0]),
    RUVIV_PASS_FIELD(kColorMaskGreen, Flag, nullptr, colorMask[1]),
    RUVIV_PASS_FIELD(kColorMaskBlue, Flag, nullptr, colorMask[2]),
    RUVIV_PASS_FIELD(kColorMaskAlpha, Flag, nullptr, colorMask[3]),
    RUVIV_PASS_FIELD(kPointSize, Float, nullptr, pointSize),
    RUVIV_PASS_FIELD(kPointTexCoordMask, Integer, nullptr, pointTexCoordMask),
    RUVIV_PASS_FIELD(kNormalizeEnable, Flag, nullptr, normalizeEnable),
    RUVIV_PASS_FIELD(kLineWidth, Float, nullptr, lineWidth),
};

// Seven rows, a number that loadState and saveState write out as a literal. The offsets are
// relative to one PStencilSet, so callers pass the address of stencilFront and not of the whole
// state.
const StateField kFrontFields[] = {
    RUVIV_STENCIL_FIELD(kFrontFunc, Enum, kCompareNames, function),
    RUVIV_STENCIL_FIELD(kFrontRef, Integer, nullptr, reference),
    RUVIV_STENCIL_FIELD(kFrontMask, Integer, nullptr, mask),
    RUVIV_STENCIL_FIELD(kFrontFailOp, Enum, kStencilOpNames, failOperation),
    RUVIV_STENCIL_FIELD(kFrontZFailOp, Enum, kStencilOpNames, depthFailOperation),
    RUVIV_STENCIL_FIELD(kFrontZPassOp, Enum, kStencilOpNames, passOperation),
    RUVIV_STENCIL_FIELD(kFrontStencilMask, Integer, nullptr, writeMask),
};

// Same fields in the same order as kFrontFields, under the back attributes, and used with
// stencilBack.
const StateField kBackFields[] = {
    RUVIV_STENCIL_FIELD(kBackFunc, Enum, kCompareNames, function),
    RUVIV_STENCIL_FIELD(kBackRef, Integer, nullptr, reference),
    RUVIV_STENCIL_FIELD(kBackMask, Integer, nullptr, mask),
    RUVIV_STENCIL_FIELD(kBackFailOp, Enum, kStencilOpNames, failOperation),
    RUVIV_STENCIL_FIELD(kBackZFailOp, Enum, kStencilOpNames, depthFailOperation),
    RUVIV_STENCIL_FIELD(kBackZPassOp, Enum, kStencilOpNames, passOperation),
    RUVIV_STENCIL_FIELD(kBackStencilMask, Integer, nullptr, writeMask),
};

#undef RUVIV_PASS_FIELD
#undef RUVIV_STENCIL_FIELD

// The state groups in file order (stencil stands apart): bit and its fields in kStateFields.
struct StateGroup
{
    // The fields of a group are rows first to first + count - 1 of kStateFields. The bit is the
    // one the setters raise in stateMask.
    uint32_t bit;
    uint32_t first;
    uint32_t count;
};

// For example, {kPassStatePolygonOffset, 18, 3} covers rows 18, 19 and 20: enable, factor and
// units. Each first equals the sum of the counts before it, so 0 + 5 gives 5 for the blend colour
// and 5 + 1 gives 6 for the blend equation. Group 0 must remain the blend group, because loadState
// handles that index by hand.
const StateGroup kStateGroups[] = {
    {kPassStateBlend, 0, 5},
    {kPassStateBlendColor, 5, 1},
    {kPassStateBlendEquation, 6, 2},
    {kPassStateAlphaTest, 8, 3},
    {kPassStateAlphaToDither, 11, 2},
    {kPassStateDepthTest, 13, 2},
    {kPassStateDepthWrite, 15, 1},
    {kPassStateCullFace, 16, 1},
    {kPassStatePolygonFill, 17, 1},
    {kPassStatePolygonOffset, 18, 3},
    {kPassStateColorMask, 21, 4},
    {kPassStatePointSize, 25, 1},
    {kPassStatePointTexCoordMask, 26, 1},
    {kPassStateNormalize, 27, 1},
    {kPassStateLineWidth, 28, 1},
};
// Groups before the stencil group when writing.
constexpr uint32_t kGroupsBeforeStencil = 11;

// Tests for an attribute by fetching its value and throwing the value away; the parser's answer is
// what counts.
bool isPresent(PParser& parser, PassAttribute attribute)
{
    // Sixteen bytes hold four floats, the widest numeric value among the pass attributes
    // ("blendColor").
    uint8_t scratch[16];
    return parser.getAttributeValue(ids[attribute], scratch);
}

// Lets a group be accepted as a whole or not at all. An empty range counts as present.
bool allPresent(PParser& parser, const StateField* fields, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        if (!isPresent(parser, fields[i].attribute)) {
            return false;
        }
    }
    return true;
}

// Reads one attribute into the record at the field's offset. It reports no failure, so callers
// check with allPresent or isPresent first; otherwise an absent integer would be stored as 0.
void readField(PParser& parser, const StateField& field, void* record)
{
    // Offsets are in bytes, so the record is addressed through a byte pointer.
    auto* at = static_cast<uint8_t*>(record) + field.offset;
    const uint32_t id = ids[field.attribute];
    int32_t integer = 0;
    const char* text = nullptr;
    switch (field.kind) {
    case FieldKind::Flag:
        (void)parser.getAttributeValue(id, &integer);
        *at = integer != 0 ? 1 : 0;
        break;
    case FieldKind::Integer:
        (void)parser.getAttributeValue(id, &integer);
        // Copies the bit pattern into the unsigned field, so a mask saved as -1 comes back as
        // 0xFFFFFFFF.
        std::memcpy(at, &integer, sizeof(integer));
        break;
    case FieldKind::Float:
    // The parser writes straight into the record, which therefore needs room for one or four
    // floats at this offset.
    case FieldKind::Float4:
        (void)parser.getAttributeValue(id, at);
        break;
    case FieldKind::Enum: {
        (void)parser.readStringAttribute(id, text);
        // The name is turned into the table's number. "GEQUAL" in kCompareNames gives 6, for
        // instance, and a name that is not listed gives the value in the table's closing row.
        const auto value = static_cast<uint32_t>(enumValueFromName(field.names, text));
        std::memcpy(at, &value, sizeof(value));
        break;
    }
    }
}

// The inverse of readField: it takes the value at the field's offset and hands it to the parser in
// the attribute's file type.
PResult writeField(PParser& parser, const StateField& field, const void* record)
{
    const auto* at = static_cast<const uint8_t*>(record) + field.offset;
    const uint32_t id = ids[field.attribute];
    int32_t integer = 0;
    switch (field.kind) {
    case FieldKind::Flag:
        // Any nonzero byte is written as 1, so the file holds 0 or 1 whatever the record contains.
        integer = *at != 0 ? 1 : 0;
        return parser.setAttributeValue(id, PAttributeType::Integer, &integer);
    case FieldKind::Integer:
        std::memcpy(&integer, at, sizeof(integer));
        return parser.setAttributeValue(id, PAttributeType::Integer, &integer);
    case FieldKind::Float:
        return parser.setAttributeValue(id, PAttributeType::Float, at);
    case FieldKind::Float4:
        return parser.setAttributeValue(id, PAttributeType::Float4, at);
    case FieldKind::Enum:
        std::memcpy(&integer, at, sizeof(integer));
        // A string attribute takes the text pointer itself, where the numeric kinds take the
        // address of the value.
        return parser.setAttributeValue(id, PAttributeType::String, enumNameFromValue(field.names, integer));
    }
    // Reached only if kind holds a value outside FieldKind.
    return PE_RESULT_INVALID_ARGUMENT;
}

// Stops at the first failure and returns it; attributes written before that point stay with the
// parser.
PResult writeFields(PParser& parser, const StateField* fields, uint32_t count, const void* record)
{
    PResult result = PE_RESULT_NO_ERROR;
    for (uint32_t i = 0; i < count && result == PE_RESULT_NO_ERROR; ++i) {
        result = writeField(parser, fields[i], record);
    }
    return result;
}

// Needs a prior allPresent on the same range, since missing attributes are not reported here.
void readFields(PParser& parser, const StateField* fields, uint32_t count, void* record)
{
    for (uint32_t i = 0; i < count; ++i) {
        readField(parser, fields[i], record);
    }
}

// The cast keeps the bits, and load casts back the same way, so masks that use the top bit survive
// the round trip as negative numbers.
PResult writeInteger(PParser& parser, PassAttribute attribute, uint32_t value)
{
    const auto integer = static_cast<int32_t>(value);
    return parser.setAttributeValue(ids[attribute], PAttributeType::Integer, &integer);
}

} // namespace

// The pass has no object name or link list of its own in this code; the descriptor serves to
// recognise its element and to tie attribute names to ids.
PClassDescriptor PShaderGroupPass::classDescriptor("SHADERGROUPPASS", nullptr, nullptr, kPassAttributes,
                                                   kPassAttributeCount);
PClassDescriptor
    PShaderGroupPass::renderTargetClass("RENDERTARGET", nullptr, nullptr, kRenderTargetAttributes,
                                        sizeof(kRenderTargetAttributes) / sizeof(kRenderTargetAttributes[0]));

// Tells the owning group that its content differs from before. A pass without an owner is edited
// silently.
void PShaderGroupPass::changed()
{
    if (owner != nullptr) {
        owner->incrementChangeCount();
    }
}

// Takes one or more state bits. The stored values stay in state, but without their bit they are no
// longer saved. This is different from disabling: a setter called with enable false keeps the bit
// set and records "disabled" as the pass's choice.
void PShaderGroupPass::clearState(uint32_t bits)
{
    stateMask &= ~bits;
    changed();
}

// Uses one factor pair for both colour and alpha, so (true, 6, 7) stores SRC_ALPHA and
// ONE_MINUS_SRC_ALPHA for each.
void PShaderGroupPass::setBlendState(bool enable, uint32_t source, uint32_t destination)
{
    setBlendStateSeparate(enable, source, destination, source, destination);
}

// Factors are the numbers of kBlendFactorNames and are stored without a range check. The same
// holds for the other setters that take an enumeration.
void PShaderGroupPass::setBlendStateSeparate(bool enable, uint32_t sourceColor, uint32_t destColor,
                                             uint32_t sourceAlpha, uint32_t destAlpha)
{
    state.blendEnable = enable ? 1 : 0;
    state.blendSourceColor = sourceColor;
    state.blendDestColor = destColor;
    state.blendSourceAlpha = sourceAlpha;
    state.blendDestAlpha = destAlpha;
    // Raised even when enable is false, because the bit says that the pass specifies this state,
    // not that blending is on.
    stateMask |= kPassStateBlend;
    changed();
}

void PShaderGroupPass::setBlendColor(float r, float g, float b, float a)
{
    state.blendColor[0] = r;
    state.blendColor[1] = g;
    state.blendColor[2] = b;
    state.blendColor[3] = a;
    stateMask |= kPassStateBlendColor;
    changed();
}

void PShaderGroupPass::setBlendEquation(uint32_t color, uint32_t alpha)
{
    state.blendEquationColor = color;
    state.blendEquationAlpha = alpha;
    stateMask |= kPassStateBlendEquation;
    changed();
}

void PShaderGroupPass::setAlphaTestState(bool enable, uint32_t function, float reference)
{
    state.alphaTestEnable = enable ? 1 : 0;
    state.alphaTestFunction = function;
    state.alphaTestReference = reference;
    stateMask |= kPassStateAlphaTest;
    changed();
}

void PShaderGroupPass::setAlphaToDitherState(bool enable, uint32_t level)
{
    state.alphaToDitherEnable = enable ? 1 : 0;
    state.alphaToDitherLevel = level;
    stateMask |= kPassStateAlphaToDither;
    changed();
}

void PShaderGroupPass::setDepthTestState(bool enable, uint32_t function)
{
    state.depthTestEnable = enable ? 1 : 0;
    state.depthTestFunction = function;
    stateMask |= kPassStateDepthTest;
    changed();
}

void PShaderGroupPass::setDepthWriteState(bool enable)
{
    state.depthWriteEnable = enable ? 1 : 0;
    stateMask |= kPassStateDepthWrite;
    changed();
}

void PShaderGroupPass::setCullFaceState(uint32_t mode)
{
    state.cullFace = mode;
    stateMask |= kPassStateCullFace;
    changed();
}

void PShaderGroupPass::setPolygonFillState(uint32_t mode)
{
    state.polygonFill = mode;
    stateMask |= kPassStatePolygonFill;
    changed();
}

void PShaderGroupPass::setPolygonOffsetState(bool enable, float factor, float units)
{
    state.polygonOffsetEnable = enable ? 1 : 0;
    state.polygonOffsetFactor = factor;
    state.polygonOffsetUnits = units;
    stateMask |= kPassStatePolygonOffset;
    changed();
}

void PShaderGroupPass::setColorMaskState(bool red, bool green, bool blue, bool alpha)
{
    state.colorMask[0] = red ? 1 : 0;
    state.colorMask[1] = green ? 1 : 0;
    state.colorMask[2] = blue ? 1 : 0;
    state.colorMask[3] = alpha ? 1 : 0;
    stateMask |= kPassStateColorMask;
    changed();
}

// One-sided form: both faces receive the same set, so whoever reads stencilBack finds the front
// values too.
void PShaderGroupPass::setStencilState(bool enable, const PStencilSet& front)
{
    // With enable false the sets are still stored and the group bit is still raised, but a save
    // then writes the mode "NONE" alone, without the sets.
    state.stencilMode = enable ? kStencilTest : kStencilNone;
    state.stencilFront = front;
    state.stencilBack = front;
    stateMask |= kPassStateStencil;
    changed();
}

// Differs from the one-sided form in its mode, and the mode decides whether saveState writes the
// back set as well as the front.
void PShaderGroupPass::setTwoSidedStencilState(bool enable, const PStencilSet& front, const PStencilSet& back)
{
    state.stencilMode = enable ? kStencilTwoSided : kStencilNone;
    state.stencilFront = front;
    state.stencilBack = back;
    stateMask |= kPassStateStencil;
    changed();
}

void PShaderGroupPass::setPointSize(float size)
{
    state.pointSize = size;
    stateMask |= kPassStatePointSize;
    changed();
}

void PShaderGroupPass::setPointTexCoordMask(uint32_t mask)
{
    state.pointTexCoordMask = mask;
    stateMask |= kPassStatePointTexCoordMask;
    changed();
}

void PShaderGroupPass::setNormalizeEnable(bool enable)
{
    state.normalizeEnable = enable ? 1 : 0;
    stateMask |= kPassStateNormalize;
    changed();
}

void PShaderGroupPass::setLineWidth(float width)
{
    state.lineWidth = width;
    stateMask |= kPassStateLineWidth;
    changed();
}

// The link is made for the group passed in, not for owner, so a pass can be wired up before it has
// an owner. The count is raised before linking and thus also rises when the link fails.
PResult PShaderGroupPass::setVertexProgram(PShaderGroup* group, PShaderProgram* program,
                                           PLinkHandler& handler)
{
    if (group != nullptr) {
        group->incrementChangeCount();
    }
    return setLink(handler, group, program, vertexProgram);
}

PResult PShaderGroupPass::setFragmentProgram(PShaderGroup* group, PShaderProgram* program,
                                             PLinkHandler& handler)
{
    if (group != nullptr) {
        group->incrementChangeCount();
    }
    return setLink(handler, group, program, fragmentProgram);
}

// Common step for colour and depth targets. It does no range check: index must be at most
// kDepthTarget. Neither the mask nor the change count is touched, so callers do that themselves.
PResult PShaderGroupPass::linkTarget(PShaderGroup* group, uint32_t index, PTexture* texture,
                                     PLinkHandler& handler)
{
    return setLink(handler, group, texture, renderTargets[index].texture);
}

// Accepts colour indices only; depth has its own method. Face, mip and the mask bit change only
// once the link has succeeded, so a failure does not switch on a target that was off.
PResult PShaderGroupPass::setRenderTarget(PShaderGroup* group, uint32_t index, PTexture* texture,
                                          uint32_t face, uint32_t mip, PLinkHandler& handler)
{
    if (index >= kColorTargetCount) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    PResult result = linkTarget(group, index, texture, handler);
    if (result == PE_RESULT_NO_ERROR) {
        renderTargets[index].face = face;
        renderTargets[index].mip = mip;
        // Bit i stands for record i, so index 2 adds 4 to the mask. Loading and saving walk the
        // records by the same rule.
        renderTargetMask |= 1u << index;
    }
    if (group != nullptr) {
        group->incrementChangeCount();
    }
    return result;
}

// Turns the target off by dropping its bit. Texture, face and mip stay in the record, and the link
// is held until it is replaced or releaseLinks runs.
PResult PShaderGroupPass::clearRenderTarget(uint32_t index)
{
    if (index >= kColorTargetCount) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    renderTargetMask &= ~(1u << index);
    changed();
    return PE_RESULT_NO_ERROR;
}

// Copies the record whether or not its mask bit is set, so a target that was cleared still shows
// its former texture. Callers that need to know if the target is active must look at the mask.
PResult PShaderGroupPass::getRenderTarget(uint32_t index, PPassRenderTarget& target) const
{
    if (index >= kColorTargetCount) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    target = renderTargets[index];
    return PE_RESULT_NO_ERROR;
}

// Same steps as setRenderTarget, on the record that follows the colour targets. A failed link
// returns before the face, mip, mask or change count is touched.
PResult PShaderGroupPass::setDepthRenderTarget(PShaderGroup* group, PTexture* texture, uint32_t face,
                                               uint32_t mip, PLinkHandler& handler)
{
    PResult result = linkTarget(group, kDepthTarget, texture, handler);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    renderTargets[kDepthTarget].face = face;
    renderTargets[kDepthTarget].mip = mip;
    renderTargetMask |= kDepthTargetBit;
    if (group != nullptr) {
        group->incrementChangeCount();
    }
    return PE_RESULT_NO_ERROR;
}

void PShaderGroupPass::clearDepthRenderTarget()
{
    renderTargetMask &= ~kDepthTargetBit;
    changed();
}

// The new value is stored before the group is called, so the group finds it in place when it
// updates its own mask.
void PShaderGroupPass::setPassConfigMask(uint32_t mask)
{
    passConfigMask = mask;
    if (owner != nullptr) {
        owner->incrementChangeCount();
        owner->updatePassConfigMask();
    }
}

// Links cannot simply be assigned: they are made anew for the destination through the handler,
// while plain values are copied. A failure returns at once and leaves the destination partly
// overwritten, so the caller should not go on using it as a full copy. The destination's owner is
// left as it is.
PResult PShaderGroupPass::copyTo(PShaderGroup* group, PShaderGroupPass& destination,
                                 PLinkHandler& handler) const
{
    PResult result = destination.setVertexProgram(group, vertexProgram, handler);
    if (result == PE_RESULT_NO_ERROR) {
        result = destination.setFragmentProgram(group, fragmentProgram, handler);
    }
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // The whole record is copied, including values whose bit is clear, so mask and values stay
    // together.
    destination.stateMask = stateMask;
    destination.state = state;
    // Runs through the depth record and ignores the mask, so textures of cleared targets are
    // linked as well.
    for (uint32_t i = 0; i <= kDepthTarget; ++i) {
        result = destination.linkTarget(group, i, renderTargets[i].texture, handler);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        destination.renderTargets[i].face = renderTargets[i].face;
        destination.renderTargets[i].mip = renderTargets[i].mip;
    }
    destination.renderTargetMask = renderTargetMask;
    destination.clearMask = clearMask;
    // Set directly, without the group's updatePassConfigMask that setPassConfigMask calls; a
    // caller that relies on the group's mask has to refresh it.
    destination.passConfigMask = passConfigMask;
    if (group != nullptr) {
        // With a group given, a successful copy raises the count by three: once for each program
        // setter and once here.
        group->incrementChangeCount();
    }
    return PE_RESULT_NO_ERROR;
}

// Every record's texture is released, not only those whose mask bit is set: a cleared target
// keeps its link, and a copied pass links all five records.
void PShaderGroupPass::releaseLinks(PShaderGroup* group)
{
    (void)PLinkResolver::releaseLink(group, PLinkProxy<PShaderProgram>(&vertexProgram));
    (void)PLinkResolver::releaseLink(group, PLinkProxy<PShaderProgram>(&fragmentProgram));
    for (PPassRenderTarget& target : renderTargets) {
        (void)PLinkResolver::releaseLink(group, PLinkProxy<PTexture>(&target.texture));
    }
}

// Rebuilds stateMask from the attributes present. A group with a missing attribute is left out
// without an error, and its values in state stay as they were, so stateMask decides which values
// count.
void PShaderGroupPass::loadState(PParser& parser)
{
    // Needed because the code below only adds bits; groups from an earlier use of the pass would
    // otherwise stay marked.
    stateMask = 0;
    // Blend: the pair "blendSource"/"blendDest" sets colour and alpha alike; without the pair the
    // four separate factors are needed.
    if (isPresent(parser, kBlendEnable)) {
        // The pair wins if both forms are present. With "SRC_ALPHA" and "ONE_MINUS_SRC_ALPHA",
        // source becomes 6 and destination 7 for colour and alpha alike. Either form needs
        // "blendEnable". Saving uses the four separate names, so a pass read from the pair is
        // written back in the longer form.
        if (isPresent(parser, kBlendSource) && isPresent(parser, kBlendDest)) {
            readField(parser, kStateFields[0], &state);
            const char* text = nullptr;
            (void)parser.readStringAttribute(ids[kBlendSource], text);
            state.blendSourceColor = state.blendSourceAlpha =
                static_cast<uint32_t>(enumValueFromName(kBlendFactorNames, text));
            (void)parser.readStringAttribute(ids[kBlendDest], text);
            state.blendDestColor = state.blendDestAlpha =
                static_cast<uint32_t>(enumValueFromName(kBlendFactorNames, text));
            stateMask |= kPassStateBlend;
        } else if (allPresent(parser, kStateFields, 5)) {
            // Rows 0 to 4 are the enable flag and the four factors, the whole of group 0.
            readFields(parser, kStateFields, 5, &state);
            stateMask |= kPassStateBlend;
        }
    }
    // Starts at 1 because the blend group was settled above; starting at 0 would only repeat the
    // test for its separate form.
    for (uint32_t g = 1; g < sizeof(kStateGroups) / sizeof(kStateGroups[0]); ++g) {
        const StateGroup& group = kStateGroups[g];
        if (allPresent(parser, kStateFields + group.first, group.count)) {
            readFields(parser, kStateFields + group.first, group.count, &state);
            stateMask |= group.bit;
        }
    }
    const char* text = nullptr;
    if (parser.readStringAttribute(ids[kStencilModeAttribute], text)) {
        // Stored before the sets are checked. If they prove incomplete, the bit stays clear and
        // the mode has no standing.
        state.stencilMode = static_cast<uint32_t>(enumValueFromName(kStencilModeNames, text));
        // A one-sided test needs the front set, a two-sided test needs both, and "NONE" needs
        // neither. "NONE" therefore still raises the stencil bit, which keeps an explicit "stencil
        // off" apart from no stencil state.
        const bool needsFront = state.stencilMode == kStencilTest || state.stencilMode == kStencilTwoSided;
        const bool needsBack = state.stencilMode == kStencilTwoSided;
        const bool frontComplete = !needsFront || allPresent(parser, kFrontFields, 7);
        const bool backComplete = !needsBack || allPresent(parser, kBackFields, 7);
        if (frontComplete && backComplete) {
            if (needsFront) {
                readFields(parser, kFrontFields, 7, &state.stencilFront);
            }
            if (needsBack) {
                readFields(parser, kBackFields, 7, &state.stencilBack);
            }
            stateMask |= kPassStateStencil;
        }
    }
}

// Writes attributes for the groups marked in stateMask, in kStateGroups order with stencil in
// between, and stops at the first failure. The pass element must be open and have no children yet.
PResult PShaderGroupPass::saveState(PParser& parser)
{
    PResult result = PE_RESULT_NO_ERROR;
    for (uint32_t g = 0; g < sizeof(kStateGroups) / sizeof(kStateGroups[0]) && result == PE_RESULT_NO_ERROR;
         ++g) {
        // Stencil has no row in kStateGroups, so it is slipped in when the loop reaches index 11,
        // after the colour mask and before the point size. The constant must stay below the number
        // of groups, or stencil would never be written.
        if (g == kGroupsBeforeStencil && (stateMask & kPassStateStencil) != 0) {
            result = parser.setAttributeValue(
                ids[kStencilModeAttribute], PAttributeType::String,
                enumNameFromValue(kStencilModeNames, static_cast<int32_t>(state.stencilMode)));
            // The back set goes out before the front set. The order does not matter for loading,
            // which looks attributes up by id.
            if (result == PE_RESULT_NO_ERROR && state.stencilMode == kStencilTwoSided) {
                result = writeFields(parser, kBackFields, 7, &state.stencilBack);
            }
            if (result == PE_RESULT_NO_ERROR &&
                (state.stencilMode == kStencilTest || state.stencilMode == kStencilTwoSided)) {
                result = writeFields(parser, kFrontFields, 7, &state.stencilFront);
            }
        }
        const StateGroup& group = kStateGroups[g];
        if (result == PE_RESULT_NO_ERROR && (stateMask & group.bit) != 0) {
            result = writeFields(parser, kStateFields + group.first, group.count, &state);
        }
    }
    return result;
}

// Expects the parser to be just inside the pass element. Children carry no index: the first
// RENDERTARGET belongs to the lowest set bit of renderTargetMask, the next to the next bit. With a
// mask of 5, the two children fill records 0 and 2. The mask must therefore be loaded beforehand.
PResult PShaderGroupPass::loadRenderTargets(PParser& parser, PShaderGroup* group)
{
    const char* name = group->getName();
    for (uint32_t i = 0; i <= kDepthTarget; ++i) {
        if ((renderTargetMask & (1u << i)) == 0) {
            continue;
        }
        // A parser error is passed on as it is, before the element check could report it as
        // corrupt data.
        if (parser.getStatus() != PE_RESULT_NO_ERROR) {
            return parser.getStatus();
        }
        const char* text = nullptr;
        if (!parser.isCurrentElement(&renderTargetClass) ||
            !parser.readStringAttribute(targetTextureId, text)) {
            printf("PShaderGroupPass::load : %s: render target %u needs a RENDERTARGET with a \"texture\"\n",
                   name, i);
            return PE_RESULT_CORRUPT_DATA;
        }
        // The texture is asked for by name, and the resolver is given the place in this record
        // where the link belongs.
        PResult result =
            PLinkResolver::requestLink(group, text, PLinkProxy<PTexture>(&renderTargets[i].texture));
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        // Face and mip are optional and mean 0 when absent, which matches save leaving them out
        // when they are 0.
        int32_t value = 0;
        renderTargets[i].face =
            parser.getAttributeValue(targetFaceId, &value) ? static_cast<uint32_t>(value) : 0;
        value = 0;
        renderTargets[i].mip =
            parser.getAttributeValue(targetMipId, &value) ? static_cast<uint32_t>(value) : 0;
        // Two steps, one past the start of the RENDERTARGET and one past its end, lead to the next
        // child or to the end of the pass.
        result = detail::advance(parser, 2, "PShaderGroupPass::load", name);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    // After the last target named by the mask, the pass must end. Too many children fail here, and
    // too few fail in the loop above.
    if (!parser.isCurrentElement(PParser::getEndMarker())) {
        printf("PShaderGroupPass::load : %s: a pass holds more render targets than its mask names\n", name);
        return PE_RESULT_CORRUPT_DATA;
    }
    return PE_RESULT_NO_ERROR;
}

// Reads one SHADERGROUPPASS and leaves the parser behind it, ready for the next element. The group
// must not be null: it supplies the name for messages and holds the links. A failure part way
// leaves the pass with whatever was read so far.
PResult PShaderGroupPass::load(PParser& parser, PShaderGroup* group)
{
    if (parser.getStatus() != PE_RESULT_NO_ERROR) {
        return parser.getStatus();
    }
    if (!parser.isCurrentElement(&classDescriptor)) {
        printf("PShaderGroupPass::load : %s: expected a SHADERGROUPPASS\n", group->getName());
        return PE_RESULT_CORRUPT_DATA;
    }
    const char* text = nullptr;
    // Both programs are optional, in line with save, which omits null ones. A refused request does
    // not end the load, whereas one for a target texture does.
    if (parser.readStringAttribute(ids[kVertexProgram], text)) {
        (void)PLinkResolver::requestLink(group, text, PLinkProxy<PShaderProgram>(&vertexProgram));
    }
    if (parser.readStringAttribute(ids[kFragmentProgram], text)) {
        (void)PLinkResolver::requestLink(group, text, PLinkProxy<PShaderProgram>(&fragmentProgram));
    }
    loadState(parser);
    int32_t value = 1;
    // A pass without this attribute gets mask 1.
    passConfigMask =
        parser.getAttributeValue(ids[kPassConfigMask], &value) ? static_cast<uint32_t>(value) : 1;
    int32_t targets = 0;
    int32_t clears = 0;
    // These two are required, even when they are 0, and save writes them for every pass.
    if (!parser.getAttributeValue(ids[kRenderTargetMask], &targets) ||
        !parser.getAttributeValue(ids[kClearMask], &clears)) {
        printf("PShaderGroupPass::load : %s: a pass needs \"renderTargetMask\" and \"clearMask\"\n",
               group->getName());
        return PE_RESULT_CORRUPT_DATA;
    }
    renderTargetMask = static_cast<uint32_t>(targets);
    clearMask = static_cast<uint32_t>(clears);
    // Moves inside the element. The attribute reads above must come first, because afterwards the
    // parser stands on a child or on the end marker.
    PResult result = detail::advance(parser, 1, "PShaderGroupPass::load", group->getName());
    if (result == PE_RESULT_NO_ERROR) {
        result = loadRenderTargets(parser, group);
    }
    if (result == PE_RESULT_NO_ERROR) {
        // Steps over the end marker that loadRenderTargets has just checked.
        result = detail::advance(parser, 1, "PShaderGroupPass::load", group->getName());
    }
    if (result == PE_RESULT_NO_ERROR) {
        group->incrementChangeCount();
    }
    return result;
}

// Attributes come first and RENDERTARGET children after them, the order that load expects. Each
// step runs only while the result is still good, so the first error is the one returned.
PResult PShaderGroupPass::save(PParser& parser)
{
    PResult result = parser.beginElement(&classDescriptor);
    if (result == PE_RESULT_NO_ERROR && vertexProgram != nullptr) {
        result = parser.writeLinkAttribute(ids[kVertexProgram], PAttributeType::Link,
                                           PLinkProxy<PShaderProgram>(&vertexProgram));
    }
    if (result == PE_RESULT_NO_ERROR && fragmentProgram != nullptr) {
        result = parser.writeLinkAttribute(ids[kFragmentProgram], PAttributeType::Link,
                                           PLinkProxy<PShaderProgram>(&fragmentProgram));
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = saveState(parser);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = writeInteger(parser, kPassConfigMask, passConfigMask);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = writeInteger(parser, kRenderTargetMask, renderTargetMask);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = writeInteger(parser, kClearMask, clearMask);
    }
    // Remembers whether a child was written, since the closing call depends on it.
    bool children = false;
    for (uint32_t i = 0; i <= kDepthTarget && result == PE_RESULT_NO_ERROR; ++i) {
        // Skipped records write nothing, so the children appear in rising bit order, the order by
        // which loadRenderTargets assigns them.
        if ((renderTargetMask & (1u << i)) == 0) {
            continue;
        }
        children = true;
        const PPassRenderTarget& target = renderTargets[i];
        result = parser.beginElement(&renderTargetClass);
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.writeLinkAttribute(targetTextureId, PAttributeType::Link,
                                               PLinkProxy<PTexture>(&renderTargets[i].texture));
        }
        const auto face = static_cast<int32_t>(target.face);
        const auto mip = static_cast<int32_t>(target.mip);
        // Zero is left out because loading takes an absent face or mip as 0.
        if (result == PE_RESULT_NO_ERROR && face != 0) {
            result = parser.setAttributeValue(targetFaceId, PAttributeType::Integer, &face);
        }
        if (result == PE_RESULT_NO_ERROR && mip != 0) {
            result = parser.setAttributeValue(targetMipId, PAttributeType::Integer, &mip);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.endEmptyElement();
        }
    }
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // With children the element needs a proper end; without them it is closed as an empty one.
    return children ? parser.endElement(&classDescriptor) : parser.endEmptyElement();
}

} // namespace Ruviv
