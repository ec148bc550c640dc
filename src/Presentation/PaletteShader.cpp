#include "Presentation/PaletteShader.h"

#include "Presentation/Scene.h"
#include "Presentation/SceneStack.h"

#include "Foundation/Constants.h"
#include "Foundation/Log.h"

#include "core/PLinkHandler.h"
#include "render/PShaderGroup.h"
#include "render/PTexture.h"

#include <utility>

namespace {

// Palettes are sampled one texel per swatch.
constexpr uint32_t kNearest = 0;
constexpr uint32_t kRepeat = 1;

// A palette of the given name, or the default palette in its place when the game has no texture of
// that name: a material whose palette is missing samples nothing and draws black, and the names come
// from level files and the peer's messages. Null when the default palette is missing too.
Ruviv::PTexture* loadPaletteOrDefault(Scene& scene, const std::string& textureName)
{
    Ruviv::PTexture* texture = scene.loadTexture(textureName, kRepeat, -1, false);
    if (texture != nullptr || textureName == PALETTES_DEFAULT) {
        return texture;
    }
    // Every palette shader is told the same pair: the line is written once for each missing name in a row.
    static std::string lastMissing;
    if (textureName != lastMissing) {
        lastMissing = textureName;
        Log::write("PALETTE SHADER: the palette \"" + textureName + "\" cannot be loaded; " +
                   PALETTES_DEFAULT + " stands in for it");
    }
    return scene.loadTexture(PALETTES_DEFAULT, kRepeat, -1, false);
}

} // namespace

PaletteShader::PaletteShader(std::string name, std::string vertexProgram, std::string fragmentProgram)
    : Shader(std::move(name), std::move(vertexProgram), std::move(fragmentProgram))
{
    if (group != nullptr) {
        palette1Index = group->findParameter("palette1", 0);
        palette2Index = group->findParameter("palette2", 0);
        transitionTimeIndex = group->findParameter("transitionTime", 0);
    }
    listenToPalettes(this);
}

PaletteShader::~PaletteShader()
{
    stopListeningToPalettes(this);
}

void PaletteShader::loadPalette(const std::string& textureName, std::string& loaded, int32_t parameterIndex)
{
    if (textureName == loaded) {
        return;
    }
    Scene* scene = SceneStack::getInstance().getTopScene();
    if (scene == nullptr) {
        static bool logged = false;
        if (!logged) {
            logged = true;
            Log::write("PALETTE SHADER: no scene to load palettes into");
        }
        return;
    }
    Ruviv::PTexture* texture = loadPaletteOrDefault(*scene, textureName);
    if (texture != nullptr) {
        texture->setMagFilter(kNearest);
    }
    if (group != nullptr && parameterIndex >= 0) {
        (void)group->setParameterTexture(static_cast<uint32_t>(parameterIndex), group, texture,
                                         Ruviv::getDefaultLinkHandler());
    }
    loaded = textureName;
}

void PaletteShader::onPaletteChanged(const std::string& newPalette1, const std::string& newPalette2,
                                     float transitionTime)
{
    loadPalette(newPalette1, palette1, palette1Index);
    loadPalette(newPalette2, palette2, palette2Index);
    if (group != nullptr && transitionTimeIndex >= 0) {
        (void)group->setParameterFloat(static_cast<uint32_t>(transitionTimeIndex), transitionTime);
    }
}
