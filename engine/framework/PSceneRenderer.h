#pragma once

#include "base/PError.h"
#include "scene/PTraversal.h"

#include <cstdint>

namespace Ruviv {

class PCameraNode;
class PNode;
class PPointerList;
class PRenderInterface;

namespace Extra {

// Whole-scene drawing: for each scene (root node) of a database, pick a camera, fit its aspect to
// the output, bring its matrices up to date, walk the scene with a transform-and-render walker (from
// the root, or from the zones that hold the camera) and draw the two queues. A zone is a node whose
// stopTraversal flag is set. Main thread only; the database is held shared while it is drawn.

// Draws every scene of the database. The camera, when given, must belong to the database and only
// the scene it lies in is drawn; otherwise each scene's first enabled perspective camera is used, or
// its first enabled orthographic one; scenes without camera are passed over. The aspect becomes
// width / height (kept for a height of 0). Without a context callback each walk's context is a new
// PTraversalContext in the global scratch heap. PE_RESULT_RESOURCE_UNAVAILABLE for an unknown
// database, PE_RESULT_INVALID_ARGUMENT for a camera of another database, PE_RESULT_NOT_INITIALIZED
// while links of the database are unresolved, else the first failing scene's result.
[[nodiscard]] PResult renderDatabase(uint32_t databaseId, PRenderInterface* renderInterface, uint32_t width,
                                     uint32_t height, uint32_t renderMask, PCameraNode* camera,
                                     PTraversalContextCallback contextCallback);
// The same, each scene drawn by renderSceneFromZones.
[[nodiscard]] PResult renderDatabaseFromZones(uint32_t databaseId, PRenderInterface* renderInterface,
                                              uint32_t width, uint32_t height, uint32_t renderMask,
                                              PCameraNode* camera, PTraversalContextCallback contextCallback);
// Draws the scene below root through the camera (whose matrices it brings up to date), resetting the
// global scratch heap first. PE_RESULT_NULL_POINTER_ARGUMENT for a null root, camera or interface,
// else the drawing's result.
[[nodiscard]] PResult renderScene(PRenderInterface* renderInterface, PNode* root, PCameraNode* camera,
                                  uint32_t renderMask, PTraversalContextCallback contextCallback);
// renderScene, the walks starting at every zone that holds the camera (findZonesAtCamera), in
// pre-order, below which stopTraversal is honoured; from root when no zone holds it. Also the zone
// search's failure.
[[nodiscard]] PResult renderSceneFromZones(PRenderInterface* renderInterface, PNode* root,
                                           PCameraNode* camera, uint32_t renderMask,
                                           PTraversalContextCallback contextCallback);

// The first enabled camera below root in pre-order, perspective only unless acceptOrthographic; its
// global and view matrices are brought up to date. Null when there is none.
PCameraNode* findSceneCamera(PNode* root, bool acceptOrthographic);
// view = inverse of the camera's global matrix; view-projection = projection x view.
void updateCameraMatrices(PCameraNode* camera);
// Appends to zoneList, in pre-order, the zones below root (the camera's topmost ancestor when root
// is null) that hold the centre of the camera's near plane. The global matrices of the camera and
// the zones must be current. PE_RESULT_OUT_OF_MEMORY when the list cannot grow.
[[nodiscard]] PResult findZonesAtCamera(PCameraNode* camera, PPointerList& zoneList, PNode* root);

} // namespace Extra
} // namespace Ruviv
