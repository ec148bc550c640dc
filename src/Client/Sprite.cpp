/*
 * Builds a quad the size of a texture in the top scene and keeps its transform and tint in step
 * with stored values. The constructor goes from texture to quad to shader instance to node, and a
 * step that fails leaves the later pointers null. Position, depth and scale meet in the node's
 * local matrix, while the tint goes to the shader instance; their setters store first and write
 * only if that target exists.
 */
#include "Client/Sprite.h"

#include "Presentation/ContentManager.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneGeometry.h"
#include "Presentation/SceneGeometryNode.h"
#include "Presentation/SceneStack.h"
#include "Presentation/Shader.h"

#include "core/PLinkHandler.h"
#include "render/PRenderNode.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PTexture.h"

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

constexpr uint32_t kClampToEdge = 2;
// Sprites sort before every other shader group of their layer.
constexpr uint32_t kSpriteSortPriority = static_cast<uint32_t>(-1);

void setTextureParameter(Ruviv::PShaderInstance* instance, Ruviv::PTexture* texture)
{
    if (instance != nullptr) {
        (void)instance->setParameterTextureByName("texture", instance, texture, 0,
                                                  Ruviv::getDefaultLinkHandler());
    }
}

} // namespace

Sprite::Sprite(std::string textureName, int32_t anchorX, int32_t anchorY, int32_t sceneIndex, bool noMipmaps)
{
    Scene* scene = SceneStack::getInstance().getTopScene();
    if (scene == nullptr) {
        return;
    }
    texture = scene->loadTexture(textureName, kClampToEdge, -1, noMipmaps);
    if (texture == nullptr) {
        return;
    }
    const float w = static_cast<float>(texture->getWidth());
    const float h = static_cast<float>(texture->getHeight());
    SceneGeometry quad;
    // The offset is minus the size times anchor / 2: for a texture 64 wide, anchors 0, 1 and 2
    // start the quad at x = 0, -32 and -64.
    quad.fromRectangles(
        {Rectanglef(-w * static_cast<float>(anchorX) / 2.0f, -h * static_cast<float>(anchorY) / 2.0f, w, h)},
        0.0f);

    ContentManager& content = ContentManager::getInstance();
    Shader* shader = content.getShader("Sprite", "mesh_vert", "font_frag", false);
    // The shader is shared between sprites, so blending and sort priority are set up only by the
    // sprite that gets its first reference.
    if (shader != nullptr && content.isFirstShaderReference(shader)) {
        shader->enableBlending();
        if (shader->getGroup() != nullptr) {
            shader->getGroup()->setDefaultRenderSortPriority(kSpriteSortPriority);
        }
    }
    shaderInstance = shader != nullptr ? shader->createShaderInstance() : nullptr;
    setTextureParameter(shaderInstance, texture);
    if (shaderInstance != nullptr) {
        geometryNode = scene->addGeometryAsNode(quad, shaderInstance, sceneIndex, true);
    }
    writeTint();
}

Sprite::~Sprite()
{
    destroyGeometryNode(geometryNode);
}

Ruviv::PNode* Sprite::getNode() const
{
    return geometryNode != nullptr ? geometryNode->renderNode : nullptr;
}

void Sprite::setPosition(const Vector2& newPosition)
{
    position = newPosition;
    if (Ruviv::PNode* node = getNode()) {
        Matrix4 matrix = node->getLocalMatrix();
        matrix.setTranslation(Vector3(position.x, -position.y, depth));
        node->setLocalMatrix(matrix);
    }
}

void Sprite::setDepth(float z)
{
    depth = z;
    // Setting the stored position again carries the new z into the node's matrix.
    setPosition(position);
}

void Sprite::setScale(float both)
{
    setScale(Vector2(both));
}

void Sprite::setScale(const Vector2& newScale)
{
    scale = newScale;
    updateTransform();
}

void Sprite::setSize(const Vector2& size)
{
    if (texture == nullptr) {
        return;
    }
    // A 64 x 32 texture asked to be 128 x 16 gets the scale (2, 0.5).
    setScale(Vector2(size.x / static_cast<float>(texture->getWidth()),
                     size.y / static_cast<float>(texture->getHeight())));
}

// Composes the matrix from scratch, so a rotation given to the node from outside is lost here,
// whereas setPosition edits the existing matrix and keeps it.
void Sprite::updateTransform()
{
    if (Ruviv::PNode* node = getNode()) {
        Matrix4 matrix = Matrix4::scale(Vector3(scale.x, scale.y, 1.0f));
        matrix.setTranslation(Vector3(position.x, -position.y, depth));
        node->setLocalMatrix(matrix);
    }
}

void Sprite::setColor(const Vector3& rgb)
{
    // This also puts alpha back to 1, so a sprite that is partly faded must be recoloured through
    // setTint.
    setTint(Vector4(rgb, 1.0f));
}

void Sprite::setTint(float r, float g, float b, float a)
{
    setTint(Vector4(r, g, b, a));
}

void Sprite::setTint(const Vector4& newTint)
{
    tint = newTint;
    writeTint();
}

void Sprite::writeTint()
{
    if (shaderInstance != nullptr) {
        (void)shaderInstance->setParameterVector4ByName("tint", tint, 0);
    }
}

void Sprite::setTexture(std::string name)
{
    Scene* scene = SceneStack::getInstance().getTopScene();
    if (scene != nullptr) {
        // Only the shader instance learns of the new texture; the member keeps the first one,
        // which setSize divides by and getTexture returns.
        setTextureParameter(shaderInstance, scene->loadTexture(name, kClampToEdge, -1, false));
    }
}

void Sprite::detach()
{
    if (geometryNode != nullptr) {
        geometryNode->detach();
    }
}

void Sprite::attachTo(Ruviv::PNode* parent)
{
    Ruviv::PNode* node = getNode();
    // With a null parent the sprite stays where it is instead of being detached.
    if (node != nullptr && parent != nullptr) {
        detach();
        (void)parent->addChild(node);
    }
}

void Sprite::replaceShaderInstance(Ruviv::PShaderInstance* instance)
{
    if (Ruviv::PNode* node = getNode()) {
        Scene::replaceShadersInNodeAndDelete(node, instance, true);
    }
    // The replaced instance has been deleted with the call above, so the pointer must change
    // before writeTint uses it. The stored tint is then written to the new instance, but the
    // texture is not.
    shaderInstance = instance;
    writeTint();
}
