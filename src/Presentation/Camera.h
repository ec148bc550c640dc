#pragma once

#include "Foundation/Rectangle.h"
#include "Foundation/Vector2.h"

#include <vector>

namespace Ruviv {
class PCameraNode;
}

class CameraCharacter;
class CameraShake;
class Scene;

// The view of the client world: every frame it heads for the two player characters' midpoint with a
// look-ahead in their direction of travel and a zoom that widens as they separate, shaped by the
// level's camera region there, moves there at a frame-rate-independent exponential rate, shakes while
// shakes run, keeps inside the level's limits, and during a respawn runs a timed eased pan instead. It
// reaches the characters, the level and the in-game state through the seams of CameraQueries.h.
// Positions are world units with y down; zoom is the visible width. Main thread only.
class Camera
{
public:
    Camera();
    // Deletes the shakes.
    virtual ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    // The start state: zoomed in to CAMERA_INITIAL_ZOOM at the origin, snapping to the respawn point
    // at the next update without characters. The shakes stay.
    void reset();
    void update(float dt);
    // Every camera node of the scene gets the view.
    void applyToScene(const Scene& scene);
    // Orthographic zoom × zoom (the engine divides the height by the aspect), looking down −z at the
    // position with y negated, plus the shake offset.
    void applyToCameraNode(Ruviv::PCameraNode* node) const;

    Vector2 getPosition() const { return position; }
    float getZoom() const { return zoom; }
    float getLeftLimit() const { return leftLimit; }
    float getRightLimit() const { return rightLimit; }
    float getFurthestX() const { return furthestX; }
    Vector2 getShakeOffset() const { return shakeOffset; }
    size_t getShakeCount() const { return shakes.size(); }
    // The targets stay: updates glide back to them.
    void setPosition(const Vector2& value) { position = value; }
    void setZoom(float value) { zoom = value; }
    void setFrozen(bool value) { frozen = value; }
    bool isFrozen() const { return frozen; }
    void resetFurthest() { furthestX = 0.0f; }
    // Moves the view inside the level's limits as every update does: for a frozen camera that its
    // owner places (a take-over), whose updates do nothing.
    void clampToLevel();

    // Takes the shake; a named one first removes every shake of its name.
    void addShake(CameraShake* shake);
    // Pans over CAMERA_RESPAWN_PAN_DURATION seconds to the live targets, ending at the level's camera
    // height at p.x.
    void startRespawnPan(const Vector2& p);

    // zoom wide and zoom / aspect high around the position (no shake).
    Rectanglef getVisibleRect() const;
    // The span centred on x, w wide, overlaps the view (touching its edge is not enough).
    bool isSpanVisible(float x, float w) const;
    bool isVerticalSpanInside(float y, float h) const;
    float clampXToView(float x, float w) const;
    float clampYToView(float y, float h) const;

private:
    void follow(const CameraCharacter& a, const CameraCharacter& b, float dt);
    void smooth(float dt, const CameraCharacter* first, const CameraCharacter* second);
    void updateShakes(float dt);
    void stepRespawnPan(float dt);

    Vector2 lookAhead;
    Vector2 targetPosition;
    float targetZoom = 0.0f;
    Vector2 position;
    float furthestX = 0.0f;
    float zoom = 0.0f;
    float leftLimit = 0.0f;
    float rightLimit = 0.0f;
    std::vector<CameraShake*> shakes;
    Vector2 shakeOffset;
    bool frozen = false;
    float panTimer = 0.0f;
    Vector2 panStart;
    float panTargetY = 0.0f;
    float panStartZoom = 0.0f;
    bool needsSnap = false;
};
