/*
 * Copies the render states listed under a COLLADA pass into the engine pass at the same index.
 * PCgPassStateVisitor::visitPass walks the children in document order and offers each to
 * applyLeaf, for states held in a single value, and if that declines, to applyComposite, for
 * states made of several values. Names become engine numbers through small tables with a fallback
 * for unknown text. Where a setter takes a switch and its parameters together, the half an element
 * does not give is handed back from the pass's current state. Culling alone waits until the last
 * child has been read.
 */
#include "collada/import14/PCgFxPasses.h"

#include "collada/dom/domParams.h"
#include "collada/dom/domRenderStates.h"
#include "render/PShaderGroup.h"
#include "render/PShaderGroupPass.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Ruviv {

namespace {

struct NamedValue
{
    const char* name;
    uint32_t value;
};

constexpr NamedValue kCompareFunctions[] = {
    {"NEVER", kCompareNever},   {"LESS", kCompareLess},       {"LEQUAL", kCompareLequal},
    {"EQUAL", kCompareEqual},   {"GREATER", kCompareGreater}, {"NOTEQUAL", kCompareNotEqual},
    {"GEQUAL", kCompareGequal}, {"ALWAYS", kCompareAlways},
};
// The names with and without the FUNC_ prefix share a number, so both spellings give the same
// equation.
constexpr NamedValue kBlendEquations[] = {
    {"FUNC_ADD", 0},         {"ADD", 0}, {"FUNC_SUBTRACT", 1}, {"SUBTRACT", 1}, {"FUNC_REVERSE_SUBTRACT", 2},
    {"REVERSE_SUBTRACT", 2}, {"MIN", 3}, {"MAX", 4},
};
// DST_ALPHA and DEST_ALPHA are two spellings of one factor, 8, and their ONE_MINUS forms of 9; the
// colour factors are known only as DEST.
constexpr NamedValue kBlendFactors[] = {
    {"ZERO", 0},
    {"ONE", 1},
    {"SRC_COLOR", 2},
    {"ONE_MINUS_SRC_COLOR", 3},
    {"DEST_COLOR", 4},
    {"ONE_MINUS_DEST_COLOR", 5},
    {"SRC_ALPHA", 6},
    {"ONE_MINUS_SRC_ALPHA", 7},
    {"DST_ALPHA", 8},
    {"DEST_ALPHA", 8},
    {"ONE_MINUS_DST_ALPHA", 9},
    {"ONE_MINUS_DEST_ALPHA", 9},
    {"CONSTANT_COLOR", 10},
    {"ONE_MINUS_CONSTANT_COLOR", 11},
    {"CONSTANT_ALPHA", 12},
    {"ONE_MINUS_CONSTANT_ALPHA", 13},
    {"SRC_ALPHA_SATURATE", 14},
};
constexpr NamedValue kPolygonModes[] = {{"POINT", 0}, {"LINE", 1}, {"FILL", 2}};
// The engine's cull modes: 0 none, 1 counter-clockwise faces, 2 clockwise faces.
constexpr NamedValue kCullModes[] = {{"FRONT", 2}, {"BACK", 1}, {"FRONT_AND_BACK", 1}};

// Scans the rows in order and compares case-sensitively, so "less" does not match LESS and gives
// the fallback. The text must not be null, since strcmp reads it; callers test what valueOf
// returned first. The array's length is deduced from its type, so a table can gain rows without a
// count to update.
template <size_t N> uint32_t lookup(const NamedValue (&table)[N], const char* text, uint32_t otherwise)
{
    for (const NamedValue& row : table) {
        if (std::strcmp(row.name, text) == 0) {
            return row.value;
        }
    }
    return otherwise;
}

// The state's value text, or null when it has none.
const char* valueOf(const daeElementRenderState* state)
{
    return state != nullptr && state->value.present && state->value.text != nullptr ? state->value.text
                                                                                    : nullptr;
}

// An unknown name becomes ALWAYS, so the comparison passes everything instead of rejecting it.
uint32_t compareOf(const char* text)
{
    return lookup(kCompareFunctions, text, kCompareAlways);
}

// An unknown factor name becomes 1, the number of ONE.
uint32_t blendFactorOf(const char* text)
{
    return lookup(kBlendFactors, text, 1);
}

// An unknown equation name becomes 0, plain addition.
uint32_t blendEquationOf(const char* text)
{
    return lookup(kBlendEquations, text, 0);
}

// What a pass remembers of culling until its last state: both the mode and the switch are needed.
struct CullState
{
    uint32_t mode = 0;
    bool enabled = false;
    // Set by either cull element, to tell a pass that switches culling off from one that says
    // nothing about it.
    bool seen = false;
};

// Sets a state only when every value it needs has text: a blend function with a source but no
// destination leaves the pass unchanged. Numbers are read by atof, which gives 0 for text that
// does not start with one. A child of another type matches no branch and is ignored.
void applyComposite(PShaderGroupPass& pass, daeElement& child)
{
    const PPassState& current = pass.getState();
    if (auto* alpha = daeCast<domAlphaFunc>(&child)) {
        const char* function = valueOf(alpha->func);
        const char* reference = valueOf(alpha->value);
        if (function != nullptr && reference != nullptr) {
            // The element gives only the function and the reference, so the switch already on the
            // pass goes back with them. The enable case in applyLeaf does the opposite, which lets
            // the two elements come in either order.
            pass.setAlphaTestState(current.alphaTestEnable != 0, compareOf(function),
                                   static_cast<float>(std::atof(reference)));
        }
    } else if (auto* equation = daeCast<domBlendEquationSeparate>(&child)) {
        const char* rgb = valueOf(equation->rgb);
        const char* alpha = valueOf(equation->alpha);
        if (rgb != nullptr && alpha != nullptr) {
            pass.setBlendEquation(blendEquationOf(rgb), blendEquationOf(alpha));
        }
    } else if (auto* blend = daeCast<domBlendFunc>(&child)) {
        const char* source = valueOf(blend->src);
        const char* destination = valueOf(blend->dest);
        if (source != nullptr && destination != nullptr) {
            pass.setBlendState(current.blendEnable != 0, blendFactorOf(source), blendFactorOf(destination));
        }
    } else if (auto* separate = daeCast<domBlendFuncSeparate>(&child)) {
        const char* sourceColor = valueOf(separate->srcRGB);
        const char* destColor = valueOf(separate->destRGB);
        const char* sourceAlpha = valueOf(separate->srcAlpha);
        const char* destAlpha = valueOf(separate->destAlpha);
        if (sourceColor != nullptr && destColor != nullptr && sourceAlpha != nullptr &&
            destAlpha != nullptr) {
            pass.setBlendStateSeparate(current.blendEnable != 0, blendFactorOf(sourceColor),
                                       blendFactorOf(destColor), blendFactorOf(sourceAlpha),
                                       blendFactorOf(destAlpha));
        }
    } else if (auto* color = daeCast<domBlendColor>(&child)) {
        const char* r = valueOf(color->red);
        const char* g = valueOf(color->green);
        const char* b = valueOf(color->blue);
        const char* a = valueOf(color->alpha);
        if (r != nullptr && g != nullptr && b != nullptr && a != nullptr) {
            pass.setBlendColor(static_cast<float>(std::atof(r)), static_cast<float>(std::atof(g)),
                               static_cast<float>(std::atof(b)), static_cast<float>(std::atof(a)));
        }
    } else if (auto* mode = daeCast<domPolygonMode>(&child)) {
        if (const char* text = valueOf(mode->mode)) {
            // An unknown mode name falls back to 2, FILL.
            pass.setPolygonFillState(lookup(kPolygonModes, text, 2));
        }
    }
}

// The leaf states; false for a child that is none of them.
bool applyLeaf(PShaderGroupPass& pass, PShaderGroup& group, daeElement& child, CullState& cull)
{
    auto* state = dynamic_cast<daeElementRenderState*>(&child);
    const char* text = valueOf(state);
    // A render state element without text counts as handled: the pass keeps its value and
    // applyComposite is not tried. A failed cast also ends here, with a null state, and returns
    // false.
    if (text == nullptr) {
        return state != nullptr;
    }
    const PPassState& current = pass.getState();
    switch (child.getTypeId()) {
    case daeTypeAlphaTestEnable:
        pass.setAlphaTestState(readRenderStateBoolean(text), current.alphaTestFunction,
                               current.alphaTestReference);
        break;
    case daeTypeAlphaToDitherEnable:
        pass.setAlphaToDitherState(readRenderStateBoolean(text), 1);
        break;
    case daeTypeBlendEnable: {
        const bool enable = readRenderStateBoolean(text);
        // All four factors go back separately, since an alpha pair set by a separate blend
        // function may differ from the colour pair and two factors could not carry it.
        pass.setBlendStateSeparate(enable, current.blendSourceColor, current.blendDestColor,
                                   current.blendSourceAlpha, current.blendDestAlpha);
        group.setInstancesRequireSorting(enable);
        break;
    }
    case daeTypeBlendEquation:
        // The single name serves both the colour and the alpha equation.
        pass.setBlendEquation(blendEquationOf(text), blendEquationOf(text));
        break;
    case daeTypeDepthFunc:
        pass.setDepthTestState(current.depthTestEnable != 0, compareOf(text));
        break;
    case daeTypeDepthTestEnable:
        pass.setDepthTestState(readRenderStateBoolean(text), current.depthTestFunction);
        break;
    case daeTypeDepthMask:
        pass.setDepthWriteState(readRenderStateBoolean(text));
        break;
    case daeTypeCullFace:
        // Only noted here, because the final cull number also depends on the enable element, which
        // may come before or after. An unknown name keeps the mode noted so far.
        cull.mode = lookup(kCullModes, text, cull.mode);
        cull.seen = true;
        break;
    case daeTypeCullFaceEnable:
        cull.enabled = readRenderStateBoolean(text);
        cull.seen = true;
        break;
    case daeTypePolygonOffset: {
        // Numbers the text does not hold keep the pass's values.
        float factor = current.polygonOffsetFactor;
        // With the text "2" only the factor changes, to 2, and the units stay as they were.
        float units = current.polygonOffsetUnits;
        (void)std::sscanf(text, "%f %f", &factor, &units);
        pass.setPolygonOffsetState(current.polygonOffsetEnable != 0, factor, units);
        break;
    }
    case daeTypePolygonOffsetFillEnable:
        pass.setPolygonOffsetState(readRenderStateBoolean(text), current.polygonOffsetFactor,
                                   current.polygonOffsetUnits);
        break;
    case daeTypeColorMask: {
        // Starts from the pass's own mask because sscanf stops at the first number it cannot read:
        // "0 1" clears the first channel, sets the second and keeps the last two.
        int mask[4] = {current.colorMask[0], current.colorMask[1], current.colorMask[2],
                       current.colorMask[3]};
        (void)std::sscanf(text, "%d %d %d %d", &mask[0], &mask[1], &mask[2], &mask[3]);
        pass.setColorMaskState(mask[0] != 0, mask[1] != 0, mask[2] != 0, mask[3] != 0);
        break;
    }
    case daeTypeAutoNormalEnable:
        pass.setNormalizeEnable(readRenderStateBoolean(text));
        break;
    case daeTypeLineWidth:
        pass.setLineWidth(static_cast<float>(std::atof(text)));
        break;
    case daeTypePointSize:
        pass.setPointSize(static_cast<float>(std::atof(text)));
        break;
    // A render state not listed above is passed over, yet still reported as a leaf by the return
    // below.
    default:
        break;
    }
    return true;
}

} // namespace

// Decides by the first letter when it is T or F in either case, and otherwise by the number the
// text starts with: "True" and "2" give true, "0" gives false. Null and text without a leading
// number give false.
bool readRenderStateBoolean(const char* text)
{
    if (text == nullptr) {
        return false;
    }
    if (text[0] == 'T' || text[0] == 't') {
        return true;
    }
    if (text[0] == 'F' || text[0] == 'f') {
        return false;
    }
    return std::atoi(text) != 0;
}

PResult PCgPassStateVisitor::visitPass(domPass& pass)
{
    // Passes are paired by position, so the group must already hold an engine pass for this index;
    // without one, the visit fails before any state is set.
    PShaderGroupPass* enginePass = group.getPass(passIndex);
    if (enginePass == nullptr) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    CullState cull;
    for (daeElement* child = pass.getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        if (!applyLeaf(*enginePass, group, *child, cull)) {
            applyComposite(*enginePass, *child);
        }
    }
    // A pass that sets neither cull element keeps the engine pass's own setting. BACK with the
    // switch on gives 1, and the switch off gives 0. The switch on without a face also gives 0,
    // since the mode starts there.
    if (cull.seen) {
        enginePass->setCullFaceState(cull.enabled ? cull.mode : 0);
    }
    ++passIndex;
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
