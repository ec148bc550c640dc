#pragma once

#include "Foundation/Vector2.h"

#include "math/Vectormath.h"

#include <cstdint>
#include <string>

namespace Ruviv {
class PNode;
class PShaderGroupPass;
class PShaderInstance;
class PTexture;
} // namespace Ruviv

class Shader;
struct SceneGeometryNode;

// The engine's numbers of the render states the controllers set.
constexpr uint32_t kCompareLess = 1;
constexpr uint32_t kCompareGreater = 4;
constexpr uint32_t kCompareAlways = 7;
constexpr uint32_t kStencilReplace = 2;
// The last place in the engine's sort order.
constexpr uint32_t kLastSortPriority = 0xFFFFFFFFu;

// "Up" for part 0 (the upper world), "Down" for part 1, nothing for any other.
const char* partSuffix(int32_t part);
// The background column's row i (0 to 2) of the part's three: SHADER_SWATCH_UP_1-3 for part 0,
// SHADER_SWATCH_DOWN_1-3 for part 1.
int32_t backgroundRow(int32_t part, int32_t i);

// The display's width over height (the game context's), 1 without one.
float getDisplayAspect();
// (u, v, 0, 0) of the cell, and (u1, v1, u2, v2) of two cells.
Vectormath::Aos::Vector4 swatchVector(int32_t column, int32_t row);
Vectormath::Aos::Vector4 swatchesVector(int32_t column1, int32_t row1, int32_t column2, int32_t row2);
// Pass 0's stencil test: enabled, the function and reference, all-ones masks, KEEP on failures and the
// pass operation given. stencilEqual is function 3 (EQUAL) with KEEP throughout.
void setStencil(Ruviv::PShaderGroupPass* pass, uint32_t function, uint32_t reference, uint32_t passOperation);
void setStencilEqual(Ruviv::PShaderGroupPass* pass, uint32_t reference);

// The texture coordinates (u, v) of the palette swatch at a 1-based column and row: u the column's left
// edge, v the row's lower edge, bottom-up. The default palette's size is read once, through the top
// scene; when it cannot be loaded that is logged once and every coordinate is (0, 0).
Vector2 getPaletteTexCoord(int32_t column, int32_t row);

// What sets up one material that takes its colours from palette swatches: the shader instance it made,
// which belongs to the node it was put on. Main thread only.
class PaletteController
{
public:
    virtual ~PaletteController() = default;
    PaletteController(const PaletteController&) = delete;
    PaletteController& operator=(const PaletteController&) = delete;

    // The instance shows the one palette in "palette1" and "palette2", at transition 0.
    void setPalette(const std::string& paletteName);
    // "swatchID<n>" = v and "swatchColumn<n>" = u of the cell, n = slot + 1.
    void setSwatch(int32_t slot, int32_t column, int32_t row);
    void setSwatch1(int32_t column, int32_t row) { setSwatch(0, column, row); }
    void setSwatch2(int32_t column, int32_t row) { setSwatch(1, column, row); }

    Ruviv::PShaderInstance* getInstance() const { return instance; }

    // The catalogue's shader of that name (a PaletteShader when palette is set); first tells whether
    // this was the name's first reference, when the group's states are to be set.
    static Shader* obtainShader(const std::string& name, const char* vertexProgram, const char* fragmentProgram,
                                bool palette, bool& first);

protected:
    PaletteController() = default;
    // A new instance of the shader (none without shader).
    void createInstance(const Shader* shader);
    // Puts the instance on every render instance below the node, deleting the ones it replaces.
    void putOn(Ruviv::PNode* node, bool rebind);
    // The same on the mesh's render node; the record's own shader is then gone.
    void putOn(SceneGeometryNode* node, bool rebind);
    // Parameter writes by name; a parameter the programs lack is passed over.
    void setFloat(const char* name, float value);
    void setVector(const char* name, const Vectormath::Aos::Vector4& value);
    void setTexture(const char* name, Ruviv::PTexture* texture);

    Ruviv::PShaderInstance* instance = nullptr;
};
