#pragma once

#include "Presentation/PaletteController.h"

#include <cstdint>
#include <string>

class PaletteTarget;
class Shader;
struct SceneGeometryNode;

// The palette controllers of plain materials. Each obtains its named shader from the catalogue, sets
// the group's states when the name is first used, fills in its swatch parameters and puts its instance
// on the model's root node or the mesh's render node. A part outside 0 and 1 (background, soul) makes
// no instance and leaves the target without one. Main thread only.

// The level background's halves: part 0 the upper world (stencil 255), part 1 the lower (stencil 0).
class BackgroundPaletteController : public PaletteController
{
public:
    BackgroundPaletteController(SceneGeometryNode* node, int32_t part, bool top);

private:
    bool top;
};

class ColorBrightnessPaletteController : public PaletteController
{
public:
    ColorBrightnessPaletteController(PaletteTarget& model, int32_t column, int32_t row);
    void setBrightness(float value);
    // The factor last set; 1 at first.
    float getBrightness() const { return brightness; }

private:
    float brightness = 1.0f;
};

class ColorShadowPaletteController : public PaletteController
{
public:
    ColorShadowPaletteController(PaletteTarget& model, Ruviv::PTexture* texture, int32_t column1, int32_t row1,
                                 int32_t column2, int32_t row2, bool special, int32_t index);
};

// Writes its stencil value where it draws: "Up" (part 0) and other parts where the stencil is less,
// "Down" (part 1) where it is greater.
class DecorationMaskerPaletteController : public PaletteController
{
public:
    DecorationMaskerPaletteController(PaletteTarget& model, int32_t part, int32_t column, int32_t row,
                                      int32_t stencilValue);

private:
    int32_t swatchColumn;
    int32_t swatchRow;
};

// A decoration: "Front" at depth 1 or nearer, else "Back" with the cave or "BackSansCave" without.
class DecorationPaletteController : public PaletteController
{
public:
    DecorationPaletteController(PaletteTarget& model, Ruviv::PTexture* texture, int32_t column1, int32_t row1,
                                int32_t column2, int32_t row2, bool up, float depth, bool caveEnabled);
    // The masked form, drawn only where the stencil holds its value.
    DecorationPaletteController(PaletteTarget& model, Ruviv::PTexture* texture, int32_t column1, int32_t row1,
                                int32_t column2, int32_t row2, float depth, int32_t stencilValue);

    // "Front", "Back" or "BackSansCave".
    static const char* getKind(float depth, bool caveEnabled);
    // (d - 1) / (m - 1) of the depth d clamped to 1…m, m = max(1, DECORATION_COLOR_SHIFT_MAX_DEPTH).
    static float getColorShift(float depth);
    Shader* getShader() const { return shader; }

private:
    void setUp(Shader* made, Ruviv::PTexture* texture, int32_t column1, int32_t row1, int32_t column2,
               int32_t row2, float depth, PaletteTarget& model);

    bool caveEnabled = false;
    Shader* shader = nullptr;
};

class IgnorePaletteController : public PaletteController
{
public:
    IgnorePaletteController(SceneGeometryNode* node, Ruviv::PTexture* texture);
};

class OneColorPaletteController : public PaletteController
{
public:
    OneColorPaletteController(PaletteTarget& model, int32_t column, int32_t row);
};

// The particle emitters' material; the emitter draws with the instance itself.
class ParticlePaletteController : public PaletteController
{
public:
    ParticlePaletteController(Ruviv::PTexture* texture, int32_t column, int32_t row);
};

class SoulPaletteController : public PaletteController
{
public:
    SoulPaletteController(PaletteTarget& model, int32_t part);
};

// The split's material; the level puts the instance on its split geometry.
class SplitPaletteController : public PaletteController
{
public:
    SplitPaletteController(int32_t column, int32_t row);
};

class TwoColorPaletteController : public PaletteController
{
public:
    TwoColorPaletteController(PaletteTarget& model, Ruviv::PTexture* texture, int32_t column1, int32_t row1,
                              int32_t column2, int32_t row2, int32_t index, bool special);
    TwoColorPaletteController(SceneGeometryNode* node, Ruviv::PTexture* texture, int32_t column1, int32_t row1,
                              int32_t column2, int32_t row2, int32_t index, bool special);

private:
    void setUp(Ruviv::PTexture* texture, int32_t column1, int32_t row1, int32_t column2, int32_t row2,
               int32_t index, bool special);
};
