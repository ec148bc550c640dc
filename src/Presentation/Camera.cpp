#include "Presentation/Camera.h"

#include "Presentation/CameraQueries.h"
#include "Presentation/CameraShake.h"
#include "Presentation/Scene.h"

#include "Foundation/Constants.h"
#include "Foundation/Easing.h"
#include "Foundation/GameContext.h"
#include "Foundation/Interpolation.h"
#include "Foundation/Random.h"

#include "scene/PCameraNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;

namespace {

// Height of the eye above the plane it looks at.
constexpr float kEyeDistance = 20.0f;

// v kept within lo..hi; lo wins when the bounds cross (a span wider than the view, a negative
// constant), where std::clamp would be undefined.
float clampBetween(float v, float lo, float hi)
{
    return std::max(lo, std::min(v, hi));
}

float aspectRatio()
{
    const GameContext* context = getGameContext();
    return context != nullptr ? context->getAspectRatio() : 1.0f;
}

CameraSettings settingsAt(float x)
{
    const CameraLevelServices* level = getCameraLevelServices();
    return level != nullptr ? level->getCameraSettings(x) : defaultCameraSettings();
}

// The frame a camera node looking down -z at (x, y) takes as its global matrix.
Matrix4 viewFrameAt(float x, float y)
{
    return Ruviv::PNode::lookAtFrame(Point3(x, y, kEyeDistance), Point3(x, y, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
}

// Orthographic half × 2 wide and high. The node's projection already stands for bounds it holds (each
// setter forms it again when a value changes), so equal bounds leave it as it is.
void setViewBounds(Ruviv::PCameraNode* node, float half)
{
    if (node->isPerspective() || node->getLeft() != -half || node->getRight() != half ||
        node->getBottom() != -half || node->getTop() != half) {
        node->setOrthographic(-half, half, -half, half);
    }
}

// Orthographic half × 2 wide and high, placed at the frame.
void placeCameraNode(Ruviv::PCameraNode* node, float half, const Matrix4& frame)
{
    setViewBounds(node, half);
    node->setGlobalMatrix(frame);
}

bool sameBits(const Matrix4& a, const Matrix4& b)
{
    return std::memcmp(&a, &b, sizeof(Matrix4)) == 0;
}

} // namespace

Camera::Camera()
{
    reset();
}

Camera::~Camera()
{
    for (CameraShake* shake : shakes) {
        delete shake;
    }
}

void Camera::reset()
{
    needsSnap = true;
    shakeOffset = Vector2();
    targetPosition = Vector2();
    lookAhead = Vector2();
    panStart = Vector2();
    targetZoom = CAMERA_INITIAL_ZOOM;
    position = targetPosition;
    zoom = targetZoom;
    furthestX = 0.0f;
    leftLimit = 0.0f;
    rightLimit = 0.0f;
    panTimer = 0.0f;
    panTargetY = 0.0f;
    frozen = false;
}

void Camera::update(float dt)
{
    if (frozen) {
        return;
    }
    const CameraClientServices* client = getCameraClientServices();
    const CameraCharacter* first = client != nullptr ? client->getPlayer(0) : nullptr;
    const CameraCharacter* second = client != nullptr ? client->getPlayer(1) : nullptr;
    if (first != nullptr || second != nullptr) {
        follow(first != nullptr ? *first : *second, second != nullptr ? *second : *first, dt);
    } else {
        if (!needsSnap) {
            return;
        }
        const CameraLevelServices* level = getCameraLevelServices();
        const Vector2 respawn = level != nullptr ? level->getRespawnPosition(Vector2(), 0) : Vector2();
        targetPosition = respawn;
        position = respawn;
        needsSnap = false;
    }
    if (panTimer <= 0.0f) {
        smooth(dt, first, second);
        updateShakes(dt);
        clampToLevel();
    } else {
        stepRespawnPan(dt);
    }
}

void Camera::follow(const CameraCharacter& a, const CameraCharacter& b, float dt)
{
    const Vector2 pa = a.getPosition();
    const Vector2 pb = b.getPosition();
    const float d = std::fabs(pa.x - pb.x);
    const float span = CAMERA_ZOOM - 2.0f * CAMERA_BUFFER;
    const float t = span != 0.0f ? d / span : 0.0f;
    const Vector2 mid = (pa + pb) * 0.5f;
    const Vector2 v = (a.getVelocity() + b.getVelocity()) * 0.5f;

    const CameraGameQueries* game = getCameraGameQueries();
    const bool debugView = game != nullptr && game->isDebugView();
    const float s = debugView ? TUKPHYSICS_FLOW_MAX_SPEED_X : TUKPHYSICS_MAX_SPEED_X;
    lookAhead.x += (CAMERA_LOOK_AHEAD_X_UNITS / CAMERA_LOOK_AHEAD_X_TIME) * (v.x / s) * dt;
    lookAhead.x = clampBetween(lookAhead.x, -CAMERA_LOOK_AHEAD_X_UNITS, CAMERA_LOOK_AHEAD_X_UNITS);
    const float la = lerpClamped(lookAhead.x, 0.0f, t);

    const CameraSettings c = settingsAt(mid.x);
    const float off = lerpClamped(c.offset, 0.0f, t);
    targetPosition.x = mid.x + off + la;

    const float m = 1.0f / c.zoom;
    targetZoom = m < 1.0f ? lerpClamped(CAMERA_ZOOM * m, CAMERA_ZOOM, t) : CAMERA_ZOOM * m;

    float r = c.y;
    if (c.vertical) {
        r = c.followTop ? std::min(pa.y, pb.y) : std::max(pa.y, pb.y);
    }
    targetPosition.y = r + clampBetween((mid.y - r) * CAMERA_Y_OFFSET_FACTOR, -CAMERA_MAX_Y_OFFSET, CAMERA_MAX_Y_OFFSET);
}

void Camera::smooth(float dt, const CameraCharacter* first, const CameraCharacter* second)
{
    const float k = 1.0f - std::pow(1.0f - CAMERA_SMOOTH_FACTOR, dt);
    position.x = lerpClamped(position.x, targetPosition.x, k);
    // The first character decides when it exists; the second is asked only without it.
    const CameraCharacter* decider = first != nullptr ? first : second;
    if (decider != nullptr && decider->isFollowLatched()) {
        position.y = lerpClamped(position.y, targetPosition.y, k);
    }
    zoom = lerpClamped(zoom, targetZoom, k);
}

void Camera::updateShakes(float dt)
{
    float m = 0.0f;
    for (auto it = shakes.begin(); it != shakes.end();) {
        CameraShake* shake = *it;
        m = std::max(m, shake->getStrength());
        shake->update(dt);
        if (shake->isFinished()) {
            delete shake;
            it = shakes.erase(it);
        } else {
            ++it;
        }
    }
    if (m != 0.0f) {
        const float x = randomFloat(-m, m);
        const float y = randomFloat(-m, m);
        shakeOffset = Vector2(x, y);
    } else {
        shakeOffset = Vector2();
    }
}

void Camera::clampToLevel()
{
    // Without a level there are no limits.
    const CameraLevelServices* level = getCameraLevelServices();
    if (level == nullptr || position.x < 0.0f) {
        return;
    }
    furthestX = std::max(position.x, furthestX);
    const Rectanglef view = getVisibleRect();
    const float left = view.getLeft();
    const float right = view.getRight();
    // Without the in-game state there is no curve, and the left limit stays where it is.
    if (const CameraGameQueries* game = getCameraGameQueries()) {
        const float curve = game->evaluateCurve(furthestX);
        if (curve < left) {
            leftLimit = curve;
        }
    }
    rightLimit = static_cast<float>(level->getBoundsRight());
    if (leftLimit > left) {
        position.x += leftLimit - left;
    }
    if (rightLimit < right) {
        position.x -= right - rightLimit;
    }
    if (left <= leftLimit && right >= rightLimit) {
        position.x = (leftLimit + rightLimit) * 0.5f;
    }
}

void Camera::stepRespawnPan(float dt)
{
    panTimer -= dt;
    // The share of the pan still to run, so the pan is whole whatever its duration.
    const float remaining = CAMERA_RESPAWN_PAN_DURATION > 0.0f ? panTimer / CAMERA_RESPAWN_PAN_DURATION : 0.0f;
    const float q = easeInOutQuad(1.0f, 0.0f, remaining);
    position.x = easeInOutQuad(panStart.x, targetPosition.x, q);
    position.y = easeInOutQuad(panStart.y, panTargetY, q);
    zoom = easeInOutQuad(panStartZoom, targetZoom, q);
    if (q <= 0.0f) {
        panTimer = 0.0f;
    }
}

void Camera::applyToScene(const Scene& scene)
{
    // Every layer's camera takes the same view: its frame is formed once.
    const float half = zoom * 0.5f;
    const Matrix4 frame = viewFrameAt(position.x + shakeOffset.x, -position.y + shakeOffset.y);
    // A camera under a parent placed exactly like the last one placed under a parent takes that one's
    // local matrix, the same bits setGlobalMatrix would form, without inverting the parent again.
    bool placedUnderParent = false;
    Matrix4 lastParent;
    Matrix4 lastLocal;
    for (Ruviv::PCameraNode* node : scene.getCameras()) {
        if (node == nullptr) {
            continue;
        }
        Ruviv::PNode* parent = node->getParent();
        if (parent == nullptr) {
            placeCameraNode(node, half, frame);
            continue;
        }
        setViewBounds(node, half);
        parent->updateGlobalMatrix();
        if (placedUnderParent && sameBits(parent->getGlobalMatrix(), lastParent)) {
            node->setLocalMatrix(lastLocal);
            node->computeGlobalMatrixFromParent();
            continue;
        }
        node->setGlobalMatrix(frame);
        placedUnderParent = true;
        lastParent = parent->getGlobalMatrix();
        lastLocal = node->getLocalMatrix();
    }
}

void Camera::applyToCameraNode(Ruviv::PCameraNode* node) const
{
    placeCameraNode(node, zoom * 0.5f, viewFrameAt(position.x + shakeOffset.x, -position.y + shakeOffset.y));
}

void Camera::addShake(CameraShake* shake)
{
    const std::string name = shake->getName();
    if (!name.empty()) {
        std::erase_if(shakes, [&](CameraShake* held) {
            if (held->getName() != name) {
                return false;
            }
            delete held;
            return true;
        });
    }
    shakes.push_back(shake);
}

void Camera::startRespawnPan(const Vector2& p)
{
    panStart = position;
    panStartZoom = zoom;
    panTargetY = settingsAt(p.x).y;
    panTimer = CAMERA_RESPAWN_PAN_DURATION;
}

Rectanglef Camera::getVisibleRect() const
{
    const Vector2 size(zoom, zoom / aspectRatio());
    return Rectanglef(position - size * 0.5f, size);
}

bool Camera::isSpanVisible(float x, float w) const
{
    const Rectanglef view = getVisibleRect();
    return view.getLeft() < x + w * 0.5f && view.getRight() > x - w * 0.5f;
}

bool Camera::isVerticalSpanInside(float y, float h) const
{
    return std::fabs(y - position.y) < (zoom / aspectRatio()) * 0.5f - h * 0.5f;
}

float Camera::clampXToView(float x, float w) const
{
    return clampBetween(x, position.x - zoom * 0.5f + w * 0.5f, position.x + zoom * 0.5f - w * 0.5f);
}

float Camera::clampYToView(float y, float h) const
{
    const float halfHeight = (zoom / aspectRatio()) * 0.5f;
    return clampBetween(y, position.y - halfHeight + h * 0.5f, position.y + halfHeight - h * 0.5f);
}
