#pragma once

#include "Foundation/Vector2.h"

#include "math/Vectormath.h"

#include <cstdint>
#include <string>

namespace Ruviv {
class PNode;
class PShaderInstance;
class PTexture;
} // namespace Ruviv

struct SceneGeometryNode;

// One textured, tinted quad in the top scene, one texel per layout unit before scaling, drawn with its
// own instance of the shared "Sprite" shader. Positions are layout coordinates (y downwards). The
// anchors place the quad's origin: 0 the left (top) edge, 1 the centre, 2 the right (bottom) edge.
// Without a top scene or texture the sprite has no node and every operation only stores its values.
// Main thread only.
class Sprite
{
public:
    // sceneIndex selects the top scene's layer (-1 its current one); noMipmaps asks for linear filters
    // without mipmaps.
    Sprite(std::string textureName, int32_t anchorX, int32_t anchorY, int32_t sceneIndex, bool noMipmaps);
    virtual ~Sprite();
    Sprite(const Sprite&) = delete;
    Sprite& operator=(const Sprite&) = delete;

    // Moves the node's translation only; its scale stays.
    void setPosition(const Vector2& newPosition);
    // The node's z; 0 at construction.
    void setDepth(float z);
    void setScale(float both);
    void setScale(const Vector2& newScale);
    // The scale that makes the quad size units wide and high, from the texture of construction.
    void setSize(const Vector2& size);
    // The node's transform from the scale and the position.
    void updateTransform();
    void setColor(const Vectormath::Aos::Vector3& rgb);
    void setTint(const Vectormath::Aos::Vector4& newTint);
    void setTint(float r, float g, float b, float a);
    const Vectormath::Aos::Vector4& getTint() const { return tint; }
    // Shows another texture of the current scene; the natural size stays the first texture's.
    void setTexture(std::string name);
    void detach();
    void attachTo(Ruviv::PNode* parent);
    // Draws the quad with the instance from now on; the instance it replaces is deleted. Without a node
    // the instance is only kept.
    void replaceShaderInstance(Ruviv::PShaderInstance* instance);

    const Vector2& getPosition() const { return position; }
    const Vector2& getScale() const { return scale; }
    Ruviv::PTexture* getTexture() const { return texture; }
    Ruviv::PShaderInstance* getShaderInstance() const { return shaderInstance; }
    // The quad's node, null without one; callers may re-parent it themselves.
    Ruviv::PNode* getNode() const;

private:
    void writeTint();

    Vector2 position;
    float depth = 0.0f;
    Ruviv::PShaderInstance* shaderInstance = nullptr;
    Ruviv::PTexture* texture = nullptr;
    Vector2 scale{1.0f, 1.0f};
    SceneGeometryNode* geometryNode = nullptr;
    Vectormath::Aos::Vector4 tint{1.0f, 1.0f, 1.0f, 1.0f};
};
