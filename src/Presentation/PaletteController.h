#pragma once

#include "Foundation/Vector2.h"

#include "math/Vectormath.h"

#include <cstdint>
#include <string>

namespace Ruviv {
class PShaderInstance;
class PTexture;
} // namespace Ruviv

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

protected:
    PaletteController() = default;
    // Parameter writes by name; a parameter the programs lack is passed over.
    void setFloat(const char* name, float value);
    void setVector(const char* name, const Vectormath::Aos::Vector4& value);
    void setTexture(const char* name, Ruviv::PTexture* texture);

    Ruviv::PShaderInstance* instance = nullptr;
};
