/*
 * Turns palette cells, given by column and row, into texture coordinates and writes them, with the
 * palette texture, into a shader instance by parameter name. A derived controller calls
 * createInstance first, because the setters and putOn do nothing while instance is null. Palettes
 * and the palette size come through the top scene. The size is cached once for the whole process
 * from the default palette, so coordinates used with another palette are still worked out from the
 * default palette's width and height.
 */
#include "Presentation/PaletteController.h"

#include "Presentation/ContentManager.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneGeometryNode.h"
#include "Presentation/SceneStack.h"
#include "Presentation/Shader.h"

#include "Foundation/Constants.h"
#include "Foundation/GameContext.h"
#include "Foundation/Log.h"

#include "core/PLinkHandler.h"
#include "render/PRenderNode.h"
#include "render/PShaderGroupPass.h"
#include "render/PShaderInstance.h"
#include "render/PTexture.h"

namespace {

constexpr uint32_t kRepeat = 1;
constexpr uint32_t kNearest = 0;

struct PaletteSize
{
    bool known = false;
    uint32_t width = 0;
    uint32_t height = 0;
};

PaletteSize& paletteSize()
{
    static PaletteSize size;
    return size;
}

} // namespace

Vector2 getPaletteTexCoord(int32_t column, int32_t row)
{
    PaletteSize& size = paletteSize();
    // Only a successful load is kept. After a failure the next call tries the load again, so
    // coordinates become right once a scene is there, while the log line stays a single one.
    if (!size.known) {
        Scene* scene = SceneStack::getInstance().getTopScene();
        Ruviv::PTexture* texture = scene != nullptr ? scene->loadTexture(PALETTES_DEFAULT, kRepeat) : nullptr;
        if (texture == nullptr || texture->getWidth() == 0 || texture->getHeight() == 0) {
            static bool logged = false;
            if (!logged) {
                logged = true;
                Log::write("PALETTE: the default palette " + PALETTES_DEFAULT + " cannot be loaded");
            }
            return Vector2(0.0f, 0.0f);
        }
        // Both sizes are known to be non-zero here, which the divisions below depend on.
        size = {true, texture->getWidth(), texture->getHeight()};
    }
    // Rows count from the top and v from the bottom. In a palette 4 wide and 8 high, column 3 and
    // row 2 give u = 2/4 = 0.5 and v = 6/8 = 0.75; row 8 gives v = 0. The subtraction is unsigned,
    // so row must not exceed the height.
    const uint32_t rowsAbove = size.height - static_cast<uint32_t>(row);
    return Vector2(static_cast<float>(column - 1) / static_cast<float>(size.width),
                   static_cast<float>(rowsAbove) / static_cast<float>(size.height));
}

const char* partSuffix(int32_t part)
{
    return part == 0 ? "Up" : part == 1 ? "Down" : "";
}

int32_t backgroundRow(int32_t part, int32_t i)
{
    const int32_t rows[2][3] = {{SHADER_SWATCH_UP_1, SHADER_SWATCH_UP_2, SHADER_SWATCH_UP_3},
                                {SHADER_SWATCH_DOWN_1, SHADER_SWATCH_DOWN_2, SHADER_SWATCH_DOWN_3}};
    // Every part other than 0 takes the second set, whereas partSuffix gives an empty string for
    // parts beyond 1. The index i is used unchecked.
    return rows[part == 0 ? 0 : 1][i];
}

float getDisplayAspect()
{
    const GameContext* context = getGameContext();
    return context != nullptr ? context->getAspectRatio() : 1.0f;
}

Vectormath::Aos::Vector4 swatchVector(int32_t column, int32_t row)
{
    const Vector2 uv = getPaletteTexCoord(column, row);
    return Vectormath::Aos::Vector4(uv.x, uv.y, 0.0f, 0.0f);
}

Vectormath::Aos::Vector4 swatchesVector(int32_t column1, int32_t row1, int32_t column2, int32_t row2)
{
    const Vector2 first = getPaletteTexCoord(column1, row1);
    const Vector2 second = getPaletteTexCoord(column2, row2);
    return Vectormath::Aos::Vector4(first.x, first.y, second.x, second.y);
}

void setStencil(Ruviv::PShaderGroupPass* pass, uint32_t function, uint32_t reference, uint32_t passOperation)
{
    // A null pass is passed over, so callers may hand on a lookup's result untested.
    if (pass == nullptr) {
        return;
    }
    Ruviv::PStencilSet stencil;
    stencil.function = function;
    stencil.reference = reference;
    stencil.mask = 0xFFFFFFFFu;
    stencil.failOperation = 0;
    stencil.depthFailOperation = 0;
    stencil.passOperation = passOperation;
    stencil.writeMask = 0xFFFFFFFFu;
    pass->setStencilState(true, stencil);
}

void setStencilEqual(Ruviv::PShaderGroupPass* pass, uint32_t reference)
{
    constexpr uint32_t kEqual = 3;
    setStencil(pass, kEqual, reference, 0);
}

Shader* PaletteController::obtainShader(const std::string& name, const char* vertexProgram,
                                        const char* fragmentProgram, bool palette, bool& first)
{
    ContentManager& content = ContentManager::getInstance();
    Shader* shader = palette ? content.getPaletteShader(name, vertexProgram, fragmentProgram, false)
                             : content.getShader(name, vertexProgram, fragmentProgram, false);
    // first is written on every path and is false for a null shader, so a caller that sees true
    // also has a shader.
    first = shader != nullptr && content.isFirstShaderReference(shader);
    return shader;
}

void PaletteController::createInstance(const Shader* shader)
{
    // The old pointer is only overwritten: an instance already put on a node stays there, but the
    // setters no longer reach it.
    instance = shader != nullptr ? shader->createShaderInstance() : nullptr;
}

void PaletteController::putOn(Ruviv::PNode* node, bool rebind)
{
    if (instance != nullptr) {
        // The replaced instances are deleted in this call, so pointers to them kept elsewhere must
        // not be used afterwards.
        Scene::replaceShadersInNodeAndDelete(node, instance, rebind);
    }
}

void PaletteController::putOn(SceneGeometryNode* node, bool rebind)
{
    if (node != nullptr && instance != nullptr) {
        putOn(node->renderNode, rebind);
        // The record may point to the fallback instance Scene::addGeometry made for it, which the
        // replacement has just deleted; clearing the pointer keeps it from dangling.
        node->shader = nullptr;
    }
}

void PaletteController::setFloat(const char* name, float value)
{
    if (instance != nullptr) {
        (void)instance->setParameterFloatByName(name, value, 0);
    }
}

void PaletteController::setVector(const char* name, const Vectormath::Aos::Vector4& value)
{
    if (instance != nullptr) {
        (void)instance->setParameterVector4ByName(name, value, 0);
    }
}

void PaletteController::setTexture(const char* name, Ruviv::PTexture* texture)
{
    if (instance != nullptr) {
        (void)instance->setParameterTextureByName(name, instance, texture, 0, Ruviv::getDefaultLinkHandler());
    }
}

void PaletteController::setPalette(const std::string& paletteName)
{
    Scene* scene = SceneStack::getInstance().getTopScene();
    Ruviv::PTexture* texture = scene != nullptr ? scene->loadTexture(paletteName, kRepeat) : nullptr;
    if (texture != nullptr) {
        // This has to follow loadTexture, which can set the magnification filter itself. Nearest
        // sampling keeps neighbouring swatches from blending.
        texture->setMagFilter(kNearest);
    }
    setTexture("palette1", texture);
    setTexture("palette2", texture);
    setFloat("transitionTime", 0.0f);
}

void PaletteController::setSwatch(int32_t slot, int32_t column, int32_t row)
{
    const Vector2 uv = getPaletteTexCoord(column, row);
    const std::string n = std::to_string(slot + 1);
    // Slot 0 with column 3 and row 2 of a 4 by 8 palette writes swatchID1 = 0.75 and swatchColumn1
    // = 0.5.
    setFloat(("swatchID" + n).c_str(), uv.y);
    setFloat(("swatchColumn" + n).c_str(), uv.x);
}
