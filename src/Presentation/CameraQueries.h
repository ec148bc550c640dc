#pragma once

#include "Foundation/Vector2.h"

#include <cstdint>

// What the camera asks of the game above it, through three seams that the higher libraries fill:
// the client world's player characters, the current level and the in-game state. While a seam is
// empty the camera logs it once and takes the "none" answer: no characters, no level (so no limits
// and the default settings) and no curve or debug view. Main thread only.

// The camera values of the level at one x: those of the camera region there, else the defaults.
struct CameraSettings
{
    // Reference height.
    float y = 0.0f;
    // Zoom factor, 1 normal.
    float zoom = 1.0f;
    // Horizontal offset.
    float offset = 0.0f;
    // Follow a character's height instead of y.
    bool vertical = false;
    // With vertical, follow the upper character, else the lower.
    bool followTop = true;
};

// The settings outside every camera region: y CAMERA_Y_CENTER, zoom 1, offset 0, not vertical,
// following the top.
CameraSettings defaultCameraSettings();

// A player character of the client world as the camera follows it.
class CameraCharacter
{
public:
    virtual ~CameraCharacter() = default;
    virtual Vector2 getPosition() const = 0;
    virtual Vector2 getVelocity() const = 0;
    // Set once the character has touched ground after appearing; until then the camera keeps its
    // height.
    virtual bool isFollowLatched() const = 0;
};

// The client services the camera uses: the player characters by slot (0 and 1).
class CameraClientServices
{
public:
    virtual ~CameraClientServices() = default;
    // Null when the slot holds no character.
    virtual const CameraCharacter* getPlayer(int32_t slot) const = 0;
};

// The level services the camera uses, of the current level.
class CameraLevelServices
{
public:
    virtual ~CameraLevelServices() = default;
    virtual CameraSettings getCameraSettings(float x) const = 0;
    virtual Vector2 getRespawnPosition(const Vector2& near, int32_t side) const = 0;
    virtual int32_t getBoundsRight() const = 0;
};

// The in-game state's answers for the camera.
class CameraGameQueries
{
public:
    virtual ~CameraGameQueries() = default;
    // The left limit curve at the furthest x reached.
    virtual float evaluateCurve(float x) const = 0;
    virtual bool isDebugView() const = 0;
};

// Install an implementation (the caller keeps it), or null to empty the seam again.
void setCameraClientServices(const CameraClientServices* services);
void setCameraLevelServices(const CameraLevelServices* services);
void setCameraGameQueries(const CameraGameQueries* queries);

// The installed implementation; null (logged once per seam) while the seam is empty.
const CameraClientServices* getCameraClientServices();
const CameraLevelServices* getCameraLevelServices();
const CameraGameQueries* getCameraGameQueries();
