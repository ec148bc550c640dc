/*
 * Sets up the tinted, blended text material; blending is switched on only when obtainShader sets
 * the first flag, since the shader group is shared.
 */
#include "Presentation/SpriteFontShader.h"

#include "Presentation/Shader.h"

SpriteFontShader::SpriteFontShader(Ruviv::PTexture* texture)
{
    bool first = false;
    Shader* shader = obtainShader("spriteFontShader", "mesh_vert", "font_frag", false, first);
    if (first) {
        shader->enableBlending();
    }
    createInstance(shader);
    setTexture("texture", texture);
    setTint(1.0f, 1.0f, 1.0f, 1.0f);
}

void SpriteFontShader::setTint(float red, float green, float blue, float alpha)
{
    if (tintEnabled) {
        setVector("tint", Vectormath::Aos::Vector4(red, green, blue, alpha));
    }
}

void SpriteFontShader::disableTint()
{
    tintEnabled = false;
    // Written directly, because setTint ignores calls from here on.
    setVector("tint", Vectormath::Aos::Vector4(1.0f, 1.0f, 1.0f, 1.0f));
}
