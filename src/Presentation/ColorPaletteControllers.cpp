/*
 * Builds the materials that colour models, backgrounds and particles from palette swatches. A
 * constructor composes a shader name, obtains the shader, sets render states if it is the first to
 * use that name, then makes its own instance, fills in the parameters and in most cases puts the
 * instance on a node. States belong to the shader shared under the name, while the parameters set
 * on an instance are each controller's own. Whatever changes a state must therefore be part of the
 * name, or a later controller would silently draw with the states of the first.
 */
#include "Presentation/ColorPaletteControllers.h"

#include "Presentation/PaletteTarget.h"
#include "Presentation/Shader.h"

#include "Foundation/Constants.h"

#include "render/PShaderGroup.h"
#include "render/PShaderGroupPass.h"

#include <algorithm>

namespace {

using Vectormath::Aos::Vector4;

constexpr uint32_t kBlendOne = 1;
constexpr uint32_t kBlendOneMinusSourceAlpha = 7;

// Passes a null shader on as a null pass; the background and particle constructors test the result
// before they call the pass directly.
Ruviv::PShaderGroupPass* firstPass(const Shader* shader)
{
    return shader != nullptr ? shader->getFirstPass() : nullptr;
}

} // namespace

BackgroundPaletteController::BackgroundPaletteController(SceneGeometryNode* node, int32_t part, bool top) : top(top)
{
    // Leaves before a shader is obtained, so a wrong part cannot use up the first request of a
    // valid name, on which the states are set.
    if (part != 0 && part != 1) {
        return;
    }
    // Part and half both go into the name. The stencil value set below depends on the part, so the
    // two parts could not share one shader.
    const std::string name =
        std::string("backgroundPaletteController") + partSuffix(part) + (top ? "Top" : "Bottom");
    bool first = false;
    Shader* shader = obtainShader(name, "background_half_vert", "background_half_frag", true, first);
    if (first) {
        Ruviv::PShaderGroupPass* pass = firstPass(shader);
        if (pass != nullptr) {
            // With the depth test off, the background draws whatever depth is already in the
            // buffer; the compare function passed along then has no effect.
            pass->setDepthTestState(false, kCompareLess);
        }
        setStencilEqual(pass, part == 0 ? 255 : 0);
    }
    createInstance(shader);
    // A part has three rows to share out: the top half takes 0 and 1, the bottom half 1 and 2.
    // Both name row 1, so the colour they have in common comes from the same palette entry.
    const int32_t upper = backgroundRow(part, top ? 0 : 1);
    const int32_t lower = backgroundRow(part, top ? 1 : 2);
    const Vector4 swatches = swatchesVector(SHADER_PALETTE_COLUMN, upper, SHADER_PALETTE_COLUMN, lower);
    // Both swatches are asked for in the same column, so the first component is written into the
    // third place as well and only the row components, y and w, can differ.
    setVector("swatches", Vector4(swatches.getX(), swatches.getY(), swatches.getX(), swatches.getW()));
    putOn(node, true);
}

ColorBrightnessPaletteController::ColorBrightnessPaletteController(PaletteTarget& model, int32_t column,
                                                                   int32_t row)
{
    bool first = false;
    createInstance(obtainShader("colorBrightnessPaletteController", "color_vert", "colorbrightness_frag", true, first));
    setVector("swatch", swatchVector(column, row));
    // Must follow createInstance: the field already starts at 1, but the shader parameter has no
    // value from this class until it is written here.
    setBrightness(1.0f);
    putOn(model.getRootNode(), true);
}

// Keeps the field and the instance's parameter in step, so getBrightness reports what was last
// sent to the shader. The value is not clamped: 1.5 or a negative number goes through as it is.
void ColorBrightnessPaletteController::setBrightness(float value)
{
    brightness = value;
    setFloat("brightness", value);
}

ColorShadowPaletteController::ColorShadowPaletteController(PaletteTarget& model, Ruviv::PTexture* texture,
                                                           int32_t column1, int32_t row1, int32_t column2,
                                                           int32_t row2, bool special, int32_t index)
{
    // The index counts only for the special form: special with index 3 gives
    // "specialTukColorShaderPaletteController3", a shader of its own, while all the others share
    // one name whatever index they pass.
    const std::string name =
        special ? "specialTukColorShaderPaletteController" + std::to_string(index) : "colorShadowPaletteController";
    bool first = false;
    createInstance(obtainShader(name, "mesh_vert", "colorshadowpalette_frag", true, first));
    setTexture("texture", texture);
    setVector("swatches", swatchesVector(column1, row1, column2, row2));
    putOn(model.getRootNode(), true);
}

DecorationMaskerPaletteController::DecorationMaskerPaletteController(PaletteTarget& model, int32_t part,
                                                                     int32_t column, int32_t row,
                                                                     int32_t stencilValue)
    : swatchColumn(column), swatchRow(row)
{
    // The stencil value is baked into the shared states on first use, so it is part of the name.
    // Without it a mask with value 5 made after one with value 4 would still write 4.
    const std::string name =
        std::string("decorationMaskerPaletteController") + partSuffix(part) + std::to_string(stencilValue);
    bool first = false;
    Shader* shader = obtainShader(name, "color_vert", "colorpalette_frag", true, first);
    if (first) {
        setStencil(firstPass(shader), part == 1 ? kCompareGreater : kCompareLess,
                   static_cast<uint32_t>(stencilValue), kStencilReplace);
        if (shader->getGroup() != nullptr) {
            // The stencil compares are strict and a drawn pixel takes the stencil value, so a
            // second instance with the same value fails the test there. The first one drawn keeps
            // the pixel, which makes the drawing order of the instances visible.
            shader->getGroup()->setInstancesRequireSorting(true);
        }
    }
    createInstance(shader);
    setVector("swatch", swatchVector(swatchColumn, swatchRow));
    putOn(model.getRootNode(), true);
}

// The string serves twice: as part of the shader's name and as the key decorationPrograms
// compares, so a changed spelling has to change in both. Depth 1 gives "Front" with or without the
// cave; depth 1.5 gives "Back" with it and "BackSansCave" without.
const char* DecorationPaletteController::getKind(float depth, bool caveEnabled)
{
    return depth <= 1.0f ? "Front" : caveEnabled ? "Back" : "BackSansCave";
}

// With a maximum depth of 5, depth 3 gives (3 - 1) / (5 - 1) = 0.5. Depth 0.5 is raised to 1 and
// gives 0; depth 9 is cut to 5 and gives 1.
float DecorationPaletteController::getColorShift(float depth)
{
    const float deepest = std::max(1.0f, DECORATION_COLOR_SHIFT_MAX_DEPTH);
    // A constant of 1 or less makes deepest exactly 1, since std::max returns one of its arguments
    // unchanged. The exact compare is therefore enough to keep the division below from dividing by
    // zero.
    if (deepest == 1.0f) {
        return 0.0f;
    }
    return (std::clamp(depth, 1.0f, deepest) - 1.0f) / (deepest - 1.0f);
}

namespace {

struct ProgramPair
{
    const char* vertex;
    const char* fragment;
};

// Any kind other than "Front" and "Back" falls through to the program without cave, so a new kind
// needs its own test here.
ProgramPair decorationPrograms(const std::string& kind)
{
    if (kind == "Front") {
        return {"mesh_vert", "two_color_frag"};
    }
    if (kind == "Back") {
        return {"mesh_vert", "backgrounddecoration_frag"};
    }
    return {"mesh_vert", "backgrounddecoration_no_cave_frag"};
}

} // namespace

DecorationPaletteController::DecorationPaletteController(PaletteTarget& model, Ruviv::PTexture* texture,
                                                         int32_t column1, int32_t row1, int32_t column2,
                                                         int32_t row2, bool up, float depth, bool caveEnabled)
    : caveEnabled(caveEnabled)
{
    const std::string kind = getKind(depth, caveEnabled);
    const ProgramPair programs = decorationPrograms(kind);
    bool first = false;
    Shader* made = obtainShader("decorationPaletteController" + kind + (up ? "Up" : "Down"), programs.vertex,
                                programs.fragment, true, first);
    if (first) {
        // The stencil value follows from the direction, which is why "Up" or "Down" ends the
        // shader's name.
        setStencilEqual(firstPass(made), up ? 0 : 255);
    }
    setUp(made, texture, column1, row1, column2, row2, depth, model);
}

DecorationPaletteController::DecorationPaletteController(PaletteTarget& model, Ruviv::PTexture* texture,
                                                         int32_t column1, int32_t row1, int32_t column2,
                                                         int32_t row2, float depth, int32_t stencilValue)
    : caveEnabled(true)
{
    // Chooses between two kinds only, so the variant without cave is never used for a masked
    // decoration. Depth 2 with stencil value 7 gives the name
    // "decorationPaletteControllerMaskedBack7".
    const std::string kind = depth <= 1.0f ? "Front" : "Back";
    const ProgramPair programs = decorationPrograms(kind);
    bool first = false;
    shader = obtainShader("decorationPaletteControllerMasked" + kind + std::to_string(stencilValue),
                          programs.vertex, programs.fragment, true, first);
    if (first) {
        setStencilEqual(firstPass(shader), static_cast<uint32_t>(stencilValue));
    }
    setUp(shader, texture, column1, row1, column2, row2, depth, model);
}

// The part common to both constructors, run after the shared states are set. The aspect and the
// colour shift are written once and nothing in this class refreshes them. A "Front" decoration has
// a depth of at most 1, so its z is 0.
void DecorationPaletteController::setUp(Shader* made, Ruviv::PTexture* texture, int32_t column1, int32_t row1,
                                        int32_t column2, int32_t row2, float depth, PaletteTarget& model)
{
    createInstance(made);
    setTexture("texture", texture);
    setVector("swatches", swatchesVector(column1, row1, column2, row2));
    setFloat("aspect", getDisplayAspect());
    setFloat("z", getColorShift(depth));
    putOn(model.getRootNode(), true);
}

IgnorePaletteController::IgnorePaletteController(SceneGeometryNode* node, Ruviv::PTexture* texture)
{
    bool first = false;
    Shader* shader = obtainShader("ignorePaletteController", "mesh_vert", "font_frag", true, first);
    if (first) {
        shader->enableBlending();
    }
    createInstance(shader);
    setTexture("texture", texture);
    // Sets no swatch, unlike the other controllers here: the instance gets only its texture and a
    // constant white tint.
    setVector("tint", Vector4(1.0f, 1.0f, 1.0f, 1.0f));
    putOn(node, true);
}

OneColorPaletteController::OneColorPaletteController(PaletteTarget& model, int32_t column, int32_t row)
{
    bool first = false;
    // Uses the same two programs as the masker and soul controllers, but under a name of its own,
    // so their stencil states do not reach this material.
    createInstance(obtainShader("oneColorPaletteController", "color_vert", "colorpalette_frag", true, first));
    setVector("swatch", swatchVector(column, row));
    putOn(model.getRootNode(), true);
}

ParticlePaletteController::ParticlePaletteController(Ruviv::PTexture* texture, int32_t column, int32_t row)
{
    bool first = false;
    Shader* shader = obtainShader("particlePaletteController", "particle_vert", "particle_frag", true, first);
    if (first) {
        if (Ruviv::PShaderGroupPass* pass = firstPass(shader)) {
            // Particles leave the depth buffer as it is, so one particle cannot hide another that
            // is drawn later behind it.
            pass->setDepthWriteState(false);
            // The source is added in full and the destination scaled by one minus the source
            // alpha, which suits colours already multiplied by their alpha. A source of 0.3 with
            // alpha 0.5 over 0.8 gives 0.3 + 0.8 * 0.5 = 0.7.
            pass->setBlendState(true, kBlendOne, kBlendOneMinusSourceAlpha);
            pass->setAlphaTestState(true, kCompareAlways, 0.0f);
            pass->setPointSize(0.0f);
            pass->setPointTexCoordMask(1);
            pass->setCullFaceState(1);
        }
        if (shader->getGroup() != nullptr) {
            // Blending needs what lies behind to be in the buffer already, hence the last sort
            // priority for the whole group.
            shader->getGroup()->setDefaultRenderSortPriority(kLastSortPriority);
        }
    }
    createInstance(shader);
    setTexture("texture", texture);
    setVector("swatches", swatchVector(column, row));
    setFloat("aspect", getDisplayAspect());
    setFloat("caveEnabled", 0.0f);
}

SoulPaletteController::SoulPaletteController(PaletteTarget& model, int32_t part)
{
    if (part != 0 && part != 1) {
        return;
    }
    bool first = false;
    Shader* shader =
        obtainShader(std::string("SoulPaletteController") + partSuffix(part), "color_vert", "colorpalette_frag", true, first);
    if (first) {
        // All souls use one swatch, so it is set once on the group and not on each instance; the
        // part changes only the stencil value.
        if (shader->getGroup() != nullptr) {
            (void)shader->getGroup()->setParameterVector4ByName(
                "swatch", swatchVector(PALETTES_COORDINATE_ENEMY_SOUL_X, PALETTES_COORDINATE_ENEMY_SOUL_Y), 0);
        }
        setStencilEqual(firstPass(shader), part == 0 ? 0 : 255);
    }
    createInstance(shader);
    putOn(model.getRootNode(), true);
}

SplitPaletteController::SplitPaletteController(int32_t column, int32_t row)
{
    bool first = false;
    createInstance(obtainShader("splitPaletteController", "geometry_vert", "colorpalette_frag", true, first));
    setVector("swatch", swatchVector(column, row));
}

TwoColorPaletteController::TwoColorPaletteController(PaletteTarget& model, Ruviv::PTexture* texture,
                                                     int32_t column1, int32_t row1, int32_t column2, int32_t row2,
                                                     int32_t index, bool special)
{
    setUp(texture, column1, row1, column2, row2, index, special);
    putOn(model.getRootNode(), true);
}

TwoColorPaletteController::TwoColorPaletteController(SceneGeometryNode* node, Ruviv::PTexture* texture,
                                                     int32_t column1, int32_t row1, int32_t column2, int32_t row2,
                                                     int32_t index, bool special)
{
    setUp(texture, column1, row1, column2, row2, index, special);
    putOn(node, true);
}

// Leaves the target to the constructors, which call putOn afterwards, so the node receives an
// instance whose parameters are already set. As in the shadow controller, the index matters only
// when special is set.
void TwoColorPaletteController::setUp(Ruviv::PTexture* texture, int32_t column1, int32_t row1, int32_t column2,
                                      int32_t row2, int32_t index, bool special)
{
    const std::string name =
        special ? "specialTukTwoColorPaletteController" + std::to_string(index) : "twoColorPaletteController";
    bool first = false;
    Shader* shader = obtainShader(name, "mesh_vert", "two_color_frag", true, first);
    if (first) {
        shader->enableBlending();
    }
    createInstance(shader);
    setVector("swatches", swatchesVector(column1, row1, column2, row2));
    setTexture("texture", texture);
}
