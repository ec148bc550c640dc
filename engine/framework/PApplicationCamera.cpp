/*
 * Turns mouse and pad input into camera moves: turning, dollying and panning. updateCameras holds
 * the scene database for shared use, looks for a camera under each scene root and hands it to
 * flyControl, while orbitControl serves callers with a point to circle. Both end in controlCamera,
 * where a null target means looking around and a non-null one means orbiting. The mouse deltas and
 * button flags it reads are those left by onUpdate, which also sets the inputActivity flag that
 * updateCameras tests.
 */
#include "framework/PApplication.h"

#include "base/PPointerList.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "framework/PCameraControl.h"
#include "scene/PCameraNode.h"
#include "scene/PVisitorFindCamera.h"

namespace Ruviv {

namespace {

// Radians per mouse count, scene units per mouse count, and the pad's per-update factors.
constexpr float kMouseTurn = 0.005f;
constexpr float kMouseMove = 0.01f;
constexpr float kPadOrbit = 0.005f;
constexpr float kPadLook = 0.015f;
constexpr float kPadMove = 0.1f;
// Pad button sources that pan the camera up and down.
constexpr int kPadButtonUp = 14;
constexpr int kPadButtonDown = 15;

} // namespace

void PApplication::orbitControl(PCameraNode* camera, const Vectormath::Aos::Vector3& target, float speed)
{
    // speed scales dolly and pan alone; the orbit branches never read turnSpeed, so the 1.0 has no
    // effect.
    controlCamera(camera, &target, speed, 1.0f);
}

void PApplication::flyControl(PCameraNode* camera, float moveSpeed, float turnSpeed)
{
    controlCamera(camera, nullptr, moveSpeed, turnSpeed);
}

// The moves' results are not needed: a camera that is there always moves.
void PApplication::controlCamera(PCameraNode* camera, const Vectormath::Aos::Vector3* target, float moveSpeed,
                                 float turnSpeed)
{
    const auto dx = static_cast<float>(mouseDeltaX);
    const auto dy = static_cast<float>(mouseDeltaY);
    if (mouseDeltaX != 0 || mouseDeltaY != 0) {
        if (mouseLeftDown) {
            (void)(target != nullptr
                       ? Extra::orbitCameraLocalUp(camera, *target, kMouseTurn * dx, kMouseTurn * dy)
                       : Extra::lookCamera(camera, kMouseTurn * turnSpeed * dx, kMouseTurn * turnSpeed * dy));
        }
        // The buttons are tested separately, so two held together both apply. With dx 10, dy 30
        // and moveSpeed 2 the dolly is 0.01 * 20 * 2 = 0.4 units.
        if (mouseRightDown) {
            (void)Extra::dollyCamera(camera, kMouseMove * (dy - dx) * moveSpeed);
        }
        if (mouseMiddleDown) {
            (void)Extra::panCamera(camera, kMouseMove * dx * moveSpeed, -kMouseMove * dy * moveSpeed);
        }
    }
    if (!padCameraControl) {
        return;
    }
    float s[4];
    for (int i = 0; i < 4; ++i) {
        // s[0] and s[1] move the camera, s[2] and s[3] turn it. Swapping reads axes 2, 3, 0, 1 in
        // place of 0, 1, 2, 3, which exchanges the two pairs.
        s[i] = GetPadAxis(swapPadSticks ? (i + 2) % 4 : i, 0);
    }
    if (s[2] != 0.0f || s[3] != 0.0f) {
        if (target != nullptr) {
            const float k = invertPadY ? -kPadOrbit : kPadOrbit;
            (void)Extra::orbitCameraLocalUp(camera, *target, -kPadOrbit * s[2], k * s[3]);
        } else {
            const float k = invertPadY ? -kPadLook : kPadLook;
            (void)Extra::lookCamera(camera, -kPadLook * turnSpeed * s[2], k * turnSpeed * s[3]);
        }
    }
    if (s[1] != 0.0f) {
        (void)Extra::dollyCamera(camera, -kPadMove * s[1] * moveSpeed);
    }
    if (s[0] != 0.0f) {
        (void)Extra::panCamera(camera, kPadMove * s[0] * moveSpeed, 0.0f);
    }
    if (IsPadButtonDown(kPadButtonUp, 0)) {
        (void)Extra::panCamera(camera, 0.0f, kPadMove * moveSpeed);
    }
    if (IsPadButtonDown(kPadButtonDown, 0)) {
        (void)Extra::panCamera(camera, 0.0f, -kPadMove * moveSpeed);
    }
}

bool PApplication::updateCameras(float moveSpeed, float turnSpeed)
{
    if (!inputActivity || sceneDatabase == 0) {
        return true;
    }
    // A database still loading is held exclusively by its loader, which the hold waits out.
    const PDatabaseSharedLock hold(sceneDatabase, false);
    PDatabase* database = hold.getDatabase();
    if (database == nullptr) {
        // Leaves inputActivity set, unlike the normal exit, as the input has not been applied.
        return false;
    }
    for (PPointerList::Iterator scene(database->getScenes()); scene.isValid(); scene.next()) {
        auto* root = static_cast<PObject*>(scene.get());
        if (root == nullptr || !root->isA(&PNode::classDescriptor)) {
            continue;
        }
        PVisitorFindCamera finder(false);
        if (finder.visitUntil(static_cast<PNode*>(root)) != nullptr) {
            flyControl(finder.getFound(), moveSpeed, turnSpeed);
        }
    }
    // Cleared after the loop so that every scene's camera gets the same input, and a second call
    // without new activity does not apply the deltas twice.
    inputActivity = false;
    return true;
}

} // namespace Ruviv
