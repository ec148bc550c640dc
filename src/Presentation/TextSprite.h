#pragma once

#include "Foundation/Vector2.h"

#include "math/Vectormath.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Ruviv {
class PNode;
class PTexture;
} // namespace Ruviv

class ITrueTypeText;
class SpriteFont;
class SpriteFontShader;
struct SceneGeometryNode;

// A piece of sprite-font text in a scene with a position (y downwards), a depth, a uniform scale and a
// colour, whose text can be replaced at any time; it owns the mesh nodes and materials the text
// builder makes and re-applies its transform, colour and parent to new ones. A text sprite may instead
// carry a TrueType text, to which it then forwards its text, colour, position, scale and parent.
// Main thread only.
class TextSprite
{
public:
    TextSprite(const std::string& fontName, const std::wstring& text, float spacing, int32_t horizontalAlignment,
               int32_t verticalAlignment, int32_t sceneIndex = -1);
    virtual ~TextSprite();
    TextSprite(const TextSprite&) = delete;
    TextSprite& operator=(const TextSprite&) = delete;

    // Every text sprite that exists, in no particular order (the script's report lists the texts
    // that are placed in a scene).
    static const std::set<const TextSprite*>& getAll();
    // Whether the text hangs under a node of a scene.
    bool isAttached() const { return parent != nullptr; }

    Vector2 getPosition() const { return Vector2(position.getX(), position.getY()); }
    void setPosition(float x, float y);
    void setDepth(float z);
    void setScale(float scale);
    // The scale that makes the text h high; a text of height 0 keeps its scale.
    void setHeight(float height);
    Vector2 getScaledSize() const { return size * scale; }
    float getScale() const { return scale; }
    void setColor(const Vectormath::Aos::Vector3& color);
    void setColor(float red, float green, float blue, float alpha);
    void setColor(const Vectormath::Aos::Vector4& color);
    const Vectormath::Aos::Vector4& getColor() const { return color; }
    std::wstring getText() const { return text; }
    // An unchanged text costs one comparison; a new one rebuilds the meshes.
    void setText(const std::wstring& newText);
    // UTF-8 decoded.
    void setText(const std::string& newText);
    void detach();
    void attachTo(Ruviv::PNode* node);
    // From now on the text shows through the TrueType text, which the sprite owns: its own meshes are
    // deleted, the text is given the sprite's text, colour, position, scale and parent, and later
    // calls reach it. The scaled size stays that of the sprite font's last layout. Null goes back to
    // the sprite font.
    void carry(std::unique_ptr<ITrueTypeText> trueType);
    ITrueTypeText* getTrueTypeText() const { return trueTypeText.get(); }

    const std::vector<SceneGeometryNode*>& getNodes() const { return nodes; }
    const std::vector<SpriteFontShader*>& getShaders() const { return shaders; }

private:
    void build();
    void applyTransform(const Vectormath::Aos::Vector3& translation);
    void destroyMeshes();

    Ruviv::PNode* parent = nullptr;
    Ruviv::PTexture* iconTexture = nullptr;
    std::wstring text;
    Vectormath::Aos::Vector4 color{1.0f, 1.0f, 1.0f, 1.0f};
    float scale = 1.0f;
    Vectormath::Aos::Vector3 position{0.0f, 0.0f, 0.0f};
    int32_t sceneIndex = -1;
    SpriteFont* font = nullptr;
    std::vector<SceneGeometryNode*> nodes;
    Vector2 size;
    float spacing = 0.0f;
    int32_t horizontalAlignment = 0;
    int32_t verticalAlignment = 0;
    std::vector<SpriteFontShader*> shaders;
    std::unique_ptr<ITrueTypeText> trueTypeText;
};
