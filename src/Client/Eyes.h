#pragma once

#include "Client/EyeShape.h"

#include "Foundation/Vector2.h"
#include "Presentation/SceneGeometry.h"

#include "math/Vectormath.h"

#include <cstdint>
#include <string>

namespace Ruviv {
class PNode;
} // namespace Ruviv

class EyeOwner;
class PaletteController;
struct SceneGeometryNode;

// A character's pair of eyes: six flat textured quads (three per eye: upper cap, body, lower cap) in
// a layer of the Client's top scene, placed every update from the owner's facing, side of the split
// and position or from the bones of its model, turned towards a look target, closed and opened by
// swapping texture coordinates, and slid across the face when a crawler turns. Main thread only.
class Eyes
{
public:
    // How far in front of their base depth the eyes are drawn.
    static constexpr float kDepthInFront = 2.5f;

    // Eyes that follow the bones of a model: the four names are the eye, up, hip and spine bones,
    // each null when the model lacks it; the base depth is the z of the root's local translation. A
    // draw order of -1 is the eye layer (DRAW_ORDER_EYES). The flag and the variant choose the shader.
    Eyes(EyeOwner* owner, Ruviv::PNode* rootNode, const std::string& eyeBoneName,
         const std::string& upBoneName, const std::string& hipBoneName, const std::string& spineBoneName,
         EyeShape shape, int32_t centerOffsetSign, int32_t drawOrder, bool specialShader,
         int32_t shaderVariant);
    // Eyes without a model: every bone is null.
    Eyes(EyeOwner* owner, EyeShape shape, float baseDepth, int32_t centerOffsetSign, int32_t drawOrder,
         bool specialShader, int32_t shaderVariant);
    virtual ~Eyes();
    Eyes(const Eyes&) = delete;
    Eyes& operator=(const Eyes&) = delete;

    // Reads the owner and places the eye node; once per frame while the eyes are shown.
    void update(float dt);
    // Show the closed or the open eyes by rewriting the node's texture coordinates in place.
    void close();
    void open();
    // The target in world coordinates (y down).
    void setLookTarget(const Vector2& target);
    void clearLookTarget() { hasLookTarget = false; }
    bool isLookingAtTarget() const { return hasLookTarget; }
    // The eye point in world coordinates: the eye bone, or the owner's position without one.
    Vector2 getEyePosition() const;
    // Starts the turn-around slide when duration > 0 and no slide runs; direction 1 slides towards
    // positive x.
    void startPan(float duration, int32_t direction);
    // A turn-around slide runs.
    bool isPanning() const { return panDuration > 0.0f; }
    void setBobOffset(const Vector2& offset) { bobOffset = offset; }
    const Vector2& getBobOffset() const { return bobOffset; }
    void setScale(float value) { scale = value; }
    // Radians added, times the facing, to the up angle.
    void setTilt(float angle) { tilt = angle; }
    // The z of the eye node from the next update on.
    void setDepth(float z) { depth = z; }
    float getDepth() const { return depth; }
    // Whether the closed eyes are shown.
    bool isShownClosed() const { return shownClosed; }
    PaletteController* getPaletteController() const { return paletteController; }
    SceneGeometryNode* getNode() const { return node; }
    const SceneGeometry& getOpenGeometry() const { return openGeometry; }
    const SceneGeometry& getClosedGeometry() const { return closedGeometry; }

    // The quads of a shape in the eyes' own frame (y down): left eye first, each eye its upper cap,
    // body and lower cap; one quad per eye in the debug anime mode.
    static std::vector<Rectanglef> buildQuads(const EyeShape& shape, bool animeMode);

private:
    void build(EyeShape shape, float baseDepth, int32_t centerOffsetSign, int32_t drawOrder,
               bool specialShader, int32_t shaderVariant);
    // The eye point in the scene frame (y up).
    Vectormath::Aos::Vector3 eyePoint() const;
    void place();
    void slide(float dt);
    void writeTexCoords(const SceneGeometry& source);

    EyeOwner* owner;
    int32_t facing = 1;
    int32_t worldSide = 1;
    SceneGeometryNode* node = nullptr;
    PaletteController* paletteController = nullptr;
    Ruviv::PNode* rootNode = nullptr;
    Ruviv::PNode* eyeBone = nullptr;
    Ruviv::PNode* upBone = nullptr;
    Ruviv::PNode* hipBone = nullptr;
    Ruviv::PNode* spineBone = nullptr;
    Vector2 position;
    float stanceOffsetFocusedX = 0.0f;
    // Stored with its y negated (scene frame).
    Vector2 lookTarget;
    bool hasLookTarget = false;
    float maxUpAngle = 0.0f;
    float maxDownAngle = 0.0f;
    float tilt = 0.0f;
    float depth = 0.0f;
    float scale = 1.0f;
    SceneGeometry closedGeometry;
    SceneGeometry openGeometry;
    Vectormath::Aos::Vector3 centerOffset{0.0f, 0.0f, 0.0f};
    float panDuration = 0.0f;
    float panRemaining = 0.0f;
    float stanceOffsetX = 0.0f;
    int32_t panDirection = 0;
    Vector2 bobOffset;
    bool shownClosed = false;
};
