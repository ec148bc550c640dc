/*
 * Draws the scenes of a database, either whole or starting from the zones around the camera. Both
 * database entry points share renderScenes, which holds the database, settles a camera and its
 * aspect for each scene and hands the scene to a routine passed in as a function pointer. That
 * routine brings the camera's matrices up to date, resets the global scratch heap, lets a walker
 * fill its queues and passes them to renderQueues. The order matters: the matrices must be current
 * before the walk or the zone search reads them.
 */
#include "framework/PSceneRenderer.h"

#include "base/PPointerList.h"
#include "base/PScratchHeap.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "framework/PRenderListExecution.h"
#include "render/PVisibleTraversalRender.h"
#include "scene/PCameraNode.h"
#include "scene/PNode.h"
#include "scene/PTraversalContext.h"
#include "scene/PVisitorFindCamera.h"
#include "scene/PVisitorFindPoint.h"

namespace Ruviv::Extra {

namespace {

using SceneRoutine = PResult (*)(PRenderInterface*, PNode*, PCameraNode*, uint32_t,
                                 PTraversalContextCallback);

// Shared body of renderDatabase and renderDatabaseFromZones, which differ only in drawScene. The
// shared lock is a local, so the database stays held until the last scene has been drawn or an
// early return leaves the function.
PResult renderScenes(uint32_t databaseId, PRenderInterface* renderInterface, uint32_t width, uint32_t height,
                     uint32_t renderMask, PCameraNode* camera, PTraversalContextCallback contextCallback,
                     SceneRoutine drawScene)
{
    // A database still loading is not waited for: its unresolved links refuse it below.
    PDatabaseSharedLock hold(databaseId, false);
    PDatabase* database = hold.getDatabase();
    if (database == nullptr) {
        return PE_RESULT_RESOURCE_UNAVAILABLE;
    }
    if (camera != nullptr && camera->getDatabase() != database) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    // A failed query is answered like a non-zero count, so nothing is drawn unless the count is
    // known to be zero.
    uint32_t pendingLinks = 0;
    if (database->getPendingLinkCount(pendingLinks) != PE_RESULT_NO_ERROR || pendingLinks != 0) {
        return PE_RESULT_NOT_INITIALIZED;
    }
    if (contextCallback == nullptr) {
        contextCallback = &PTraversalContext::create;
    }
    // With a given camera, the loop skips every scene except the one whose root is the camera's
    // topmost ancestor. If no listed scene matches, nothing is drawn and the result is still
    // PE_RESULT_NO_ERROR.
    PNode* cameraScene = camera != nullptr ? camera->getTopmostAncestor() : nullptr;
    for (PPointerList::Iterator it(database->getScenes()); it.isValid(); it.next()) {
        auto* scene = static_cast<PNode*>(static_cast<PObject*>(it.get()));
        if (scene == nullptr || (cameraScene != nullptr && scene != cameraScene)) {
            continue;
        }
        PCameraNode* sceneCamera = camera;
        if (sceneCamera == nullptr) {
            sceneCamera = findSceneCamera(scene, false);
        }
        // The perspective search has already failed here, so whatever this wider search finds is
        // an orthographic camera. Searching with true first would let an orthographic camera
        // earlier in the scene win over a perspective one.
        if (sceneCamera == nullptr) {
            sceneCamera = findSceneCamera(scene, true);
        }
        if (sceneCamera == nullptr) {
            continue;
        }
        // A minimised window has no height: the aspect it had is kept rather than made infinite.
        if (height != 0) {
            // Converted to float before dividing: 1920 by 1080 gives about 1.78, where integer
            // division would give 1. This comes before drawScene, which updates the camera's
            // matrices again, because findSceneCamera updated them under the old aspect.
            sceneCamera->setAspect(static_cast<float>(width) / static_cast<float>(height));
        }
        const PResult result = drawScene(renderInterface, scene, sceneCamera, renderMask, contextCallback);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return PE_RESULT_NO_ERROR;
}

// The global matrix goes first because the view matrix is its inverse; in the other order the view
// would lag behind a camera that has moved.
void bringCameraUpToDate(PCameraNode* camera)
{
    camera->updateGlobalMatrix();
    updateCameraMatrices(camera);
}

} // namespace

PResult renderDatabase(uint32_t databaseId, PRenderInterface* renderInterface, uint32_t width,
                       uint32_t height, uint32_t renderMask, PCameraNode* camera,
                       PTraversalContextCallback contextCallback)
{
    return renderScenes(databaseId, renderInterface, width, height, renderMask, camera, contextCallback,
                        &renderScene);
}

PResult renderDatabaseFromZones(uint32_t databaseId, PRenderInterface* renderInterface, uint32_t width,
                                uint32_t height, uint32_t renderMask, PCameraNode* camera,
                                PTraversalContextCallback contextCallback)
{
    return renderScenes(databaseId, renderInterface, width, height, renderMask, camera, contextCallback,
                        &renderSceneFromZones);
}

PResult renderScene(PRenderInterface* renderInterface, PNode* root, PCameraNode* camera, uint32_t renderMask,
                    PTraversalContextCallback contextCallback)
{
    if (root == nullptr || camera == nullptr || renderInterface == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    bringCameraUpToDate(camera);
    // Contexts made by the default callback live in this heap, so it is emptied before the walk
    // and must not be reset again until renderQueues has returned.
    getGlobalScratchHeap().reset();
    PVisibleTraversalTransformAndRender walker(camera, renderMask);
    walker.traverseIterative(root, contextCallback);
    return renderQueues(walker, renderInterface, renderMask);
}

PResult renderSceneFromZones(PRenderInterface* renderInterface, PNode* root, PCameraNode* camera,
                             uint32_t renderMask, PTraversalContextCallback contextCallback)
{
    if (root == nullptr || camera == nullptr || renderInterface == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    bringCameraUpToDate(camera);
    // The search needs the camera's current global matrix, hence its place after the update. Its
    // failure returns before the heap is reset or anything is drawn.
    PPointerList zones;
    const PResult found = findZonesAtCamera(camera, zones, root);
    if (found != PE_RESULT_NO_ERROR) {
        return found;
    }
    getGlobalScratchHeap().reset();
    PVisibleTraversalTransformAndRender walker(camera, renderMask);
    // Set before the first walk so that it governs all of them, including the fallback from root.
    // A nested zone that also holds the camera has its own entry in the list and is walked from
    // there.
    walker.setHonourStopTraversal(true);
    if (zones.isEmpty()) {
        walker.traverseIterative(root, contextCallback);
    }
    // One walker for all zones: a node inside nested zones is transformed and queued once.
    for (PPointerList::Iterator it(zones); it.isValid(); it.next()) {
        walker.traverseIterative(static_cast<PNode*>(static_cast<PObject*>(it.get())), contextCallback);
    }
    return renderQueues(walker, renderInterface, renderMask);
}

PCameraNode* findSceneCamera(PNode* root, bool acceptOrthographic)
{
    if (root == nullptr) {
        return nullptr;
    }
    PVisitorFindCamera finder(acceptOrthographic);
    (void)finder.visitUntil(root);
    // The visitor keeps the camera it found, so the result is read from it and not from
    // visitUntil.
    PCameraNode* camera = finder.getFound();
    if (camera != nullptr) {
        bringCameraUpToDate(camera);
    }
    return camera;
}

void updateCameraMatrices(PCameraNode* camera)
{
    camera->updateViewMatrices();
}

PResult findZonesAtCamera(PCameraNode* camera, PPointerList& zoneList, PNode* root)
{
    if (root == nullptr) {
        root = camera->getTopmostAncestor();
    }
    // Column 2 is the camera's z axis in world space and is subtracted because the camera looks
    // the other way. An unrotated, unscaled camera at (0, 0, 10) with a near plane of 1 gives the
    // point (0, 0, 9); with a scale of 2 the axis is (0, 0, 2) and the point (0, 0, 8).
    const Vectormath::Aos::Matrix4& world = camera->getGlobalMatrix();
    // The centre of the near plane of a camera looking down its -z axis (the axis is not normalised).
    const Vectormath::Aos::Point3 point =
        Vectormath::Aos::Point3(world.getTranslation()) - world.getCol2().getXYZ() * camera->getNearPlane();
    PVisitorFindPoint finder(point, zoneList);
    (void)finder.visitUntil(root);
    return finder.getResult();
}

} // namespace Ruviv::Extra
