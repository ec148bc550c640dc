/*
 * Holds skinned instances back in a first-in, first-out queue while the scenes are read, then
 * builds them and, only if that succeeds, the animations.
 */
#include "collada/loader/PColladaLoader.h"

namespace Ruviv {

// What the older documents' scenes leave for the end of their load: the queued skinned instances
// and the animations.

PResult PColladaLoader::queueSkinInstance(PCollada::DAEMesh* mesh, PCollada::DAEController* controller,
                                          PCollada::DAENode* node)
{
    skinInstances.push_back(SkinInstance{mesh, controller, node});
    return PE_RESULT_NO_ERROR;
}

PResult PColladaLoader::finish(PDatabase* database)
{
    const PResult result = runSkinInstances(database);
    return result != PE_RESULT_NO_ERROR ? result : buildAnimations(database);
}

PResult PColladaLoader::runSkinInstances(PDatabase* database)
{
    while (!skinInstances.empty()) {
        // A copy rather than a reference, because pop_front destroys the front element while the
        // record is still needed below. The queue is tested anew on each turn, so a record queued
        // during a build is run as well.
        const SkinInstance record = skinInstances.front();
        skinInstances.pop_front();
        if (record.mesh == nullptr || record.controller == nullptr || record.node == nullptr) {
            continue;
        }
        const PResult result = instantiateSkin(database, record.mesh, record.controller, record.node);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
