/*
 * Keeps one text on screen, either through the mesh nodes and materials that buildText returns or
 * through a TrueType text it has been given. The text, scale, position, colour and parent are held
 * in the sprite, so they outlive the meshes. Freshly built meshes know none of these, so setText
 * and carry follow build with the setters and attachTo. Each setter stores its value first, then
 * applies it to whatever currently shows the text. The sprite also enters itself in a set shared
 * by all instances when it is constructed and leaves it when destroyed.
 */
#include "Presentation/TextSprite.h"

#include "Presentation/ContentManager.h"
#include "Presentation/ITrueTypeText.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneGeometryNode.h"
#include "Presentation/SceneStack.h"
#include "Presentation/SpriteFontShader.h"
#include "Presentation/TextMeshes.h"

#include "Foundation/Constants.h"
#include "Foundation/StringUtils.h"

#include "render/PRenderNode.h"
#include "scene/PNode.h"

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

constexpr uint32_t kRepeat = 1;

std::set<const TextSprite*>& liveTexts()
{
    // Created on first use, so a sprite constructed during static initialisation finds it ready,
    // and it is destroyed after such a sprite.
    static std::set<const TextSprite*> texts;
    return texts;
}

} // namespace

const std::set<const TextSprite*>& TextSprite::getAll()
{
    return liveTexts();
}

TextSprite::TextSprite(const std::string& fontName, const std::wstring& text, float spacing,
                       int32_t horizontalAlignment, int32_t verticalAlignment, int32_t sceneIndex)
    : text(text), sceneIndex(sceneIndex), spacing(spacing), horizontalAlignment(horizontalAlignment),
      verticalAlignment(verticalAlignment)
{
    font = ContentManager::getInstance().getSpriteFont(fontName);
    Scene* scene = SceneStack::getInstance().getTopScene();
    // Without a scene the icon texture stays null and is still handed to buildText.
    if (scene != nullptr) {
        iconTexture = scene->loadTexture(MENU_ICONS_FONT_FILE, kRepeat, sceneIndex, true);
    }
    build();
    setPosition(0.0f, 0.0f);
    setDepth(0.0f);
    setScale(1.0f);
    liveTexts().insert(this);
}

TextSprite::~TextSprite()
{
    liveTexts().erase(this);
    destroyMeshes();
}

// Overwrites the node and shader lists without freeing them, so destroyMeshes has to run before
// any rebuild. The size it stores is unscaled.
void TextSprite::build()
{
    TextMeshes meshes =
        buildText(font, iconTexture, text, spacing, horizontalAlignment, verticalAlignment, sceneIndex);
    nodes = std::move(meshes.nodes);
    shaders = std::move(meshes.shaders);
    size = Vector2(meshes.width, meshes.height);
}

void TextSprite::destroyMeshes()
{
    for (SceneGeometryNode* node : nodes) {
        destroyGeometryNode(node);
    }
    nodes.clear();
    for (SpriteFontShader* shader : shaders) {
        delete shader;
    }
    shaders.clear();
}

void TextSprite::setPosition(float x, float y)
{
    position.setX(x);
    position.setY(y);
    applyTransform(position);
    // The TrueType text receives y as given, downwards, while applyTransform negates it for the
    // sprite's own nodes.
    if (trueTypeText != nullptr) {
        trueTypeText->setPosition(Vector2(x, y));
    }
}

void TextSprite::setDepth(float z)
{
    position.setZ(z);
    applyTransform(position);
}

// Replaces only the translation of each local matrix, so the scale set earlier survives. A y of 30
// becomes -30 in the node's space.
void TextSprite::applyTransform(const Vector3& translation)
{
    for (SceneGeometryNode* node : nodes) {
        if (node->renderNode != nullptr) {
            Matrix4 matrix = node->renderNode->getLocalMatrix();
            matrix.setTranslation(Vector3(translation.getX(), -translation.getY(), translation.getZ()));
            node->renderNode->setLocalMatrix(matrix);
        }
    }
}

void TextSprite::setScale(float newScale)
{
    scale = newScale;
    for (SceneGeometryNode* node : nodes) {
        if (node->renderNode != nullptr) {
            // This replaces the whole matrix, translation included, which is why applyTransform
            // must follow the loop.
            node->renderNode->setLocalMatrix(Matrix4::scale(Vector3(scale, scale, scale)));
        }
    }
    applyTransform(position);
    if (trueTypeText != nullptr) {
        trueTypeText->setScale(scale);
    }
}

void TextSprite::setHeight(float height)
{
    if (size.y != 0.0f) {
        // Measured from the unscaled size, so repeated calls do not accumulate: a text 40 high
        // asked to be 20 high gets scale 0.5, whatever its scale was before.
        setScale(height / size.y);
    }
}

void TextSprite::setColor(const Vector3& newColor)
{
    setColor(Vector4(newColor, 1.0f));
}

void TextSprite::setColor(float red, float green, float blue, float alpha)
{
    setColor(Vector4(red, green, blue, alpha));
}

void TextSprite::setColor(const Vector4& newColor)
{
    color = newColor;
    for (SpriteFontShader* shader : shaders) {
        shader->setTint(color.getX(), color.getY(), color.getZ(), color.getW());
    }
    if (trueTypeText != nullptr) {
        trueTypeText->setColor(color);
    }
}

void TextSprite::setText(const std::wstring& newText)
{
    if (newText == text) {
        return;
    }
    // Stored even when a TrueType text shows it, so that a later carry(nullptr) builds the current
    // text.
    text = newText;
    if (trueTypeText != nullptr) {
        trueTypeText->setText(text);
        return;
    }
    destroyMeshes();
    build();
    // Restores the position as well, because setScale ends in applyTransform.
    setScale(scale);
    if (parent != nullptr) {
        attachTo(parent);
    }
    setColor(color);
}

void TextSprite::setText(const std::string& newText)
{
    setText(fromUtf8(newText));
}

void TextSprite::detach()
{
    // Forgetting the parent keeps a later setText or carry from attaching the rebuilt text again.
    parent = nullptr;
    for (SceneGeometryNode* node : nodes) {
        node->detach();
    }
    if (Ruviv::PNode* textNode = trueTypeText != nullptr ? trueTypeText->getTextNode() : nullptr) {
        (void)textNode->detach();
    }
}

void TextSprite::attachTo(Ruviv::PNode* node)
{
    // Remembered even if there are no nodes yet, so meshes built later are attached to it.
    parent = node;
    for (SceneGeometryNode* mesh : nodes) {
        if (mesh->renderNode != nullptr) {
            // Leaves the previous parent first, which lets attachTo move a text that is already
            // attached.
            mesh->detach();
            (void)node->addChild(mesh->renderNode);
        }
    }
    if (Ruviv::PNode* textNode = trueTypeText != nullptr ? trueTypeText->getTextNode() : nullptr) {
        (void)textNode->detach();
        (void)node->addChild(textNode);
    }
}

void TextSprite::carry(std::unique_ptr<ITrueTypeText> trueType)
{
    destroyMeshes();
    trueTypeText = std::move(trueType);
    if (trueTypeText != nullptr) {
        trueTypeText->setText(text);
    } else {
        build();
    }
    setScale(scale);
    // Needed for the TrueType text: setScale re-applies the position to the sprite's own nodes
    // only.
    setPosition(position.getX(), position.getY());
    setColor(color);
    if (parent != nullptr) {
        attachTo(parent);
    }
}
