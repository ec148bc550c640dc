#pragma once

#include "Presentation/PaletteController.h"

// The material of sprite-font text: the shader "spriteFontShader" showing a texture multiplied by a
// tint. Icons keep their own colours once the tint is disabled. Main thread only.
class SpriteFontShader : public PaletteController
{
public:
    explicit SpriteFontShader(Ruviv::PTexture* texture);

    // "tint" = the colour while tinting is enabled; otherwise nothing.
    void setTint(float red, float green, float blue, float alpha);
    // "tint" = white for good.
    void disableTint();
    bool isTintEnabled() const { return tintEnabled; }

private:
    bool tintEnabled = true;
};
