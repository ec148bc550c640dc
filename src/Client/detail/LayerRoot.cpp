/*
 * Creates and destroys the nodes that carry separate items in a layer of the top scene. The two
 * functions form a pair: the database id that creation hands back must be kept with the node and
 * given to destruction, which holds that database while deleting.
 */
#include "Client/detail/LayerRoot.h"

#include "Client/Client.h"

#include "Foundation/DatabaseHolds.h"
#include "Presentation/Scene.h"

#include "core/PDatabase.h"
#include "core/PUniqueName.h"
#include "scene/PNode.h"
#include "scene/PRootNode.h"

Ruviv::PNode* createLayerRoot(const char* base, int32_t layer, uint32_t& databaseId)
{
    Scene* scene = Client::getInstance().getTopScene();
    if (scene == nullptr) {
        // The caller's databaseId is left untouched here.
        return nullptr;
    }
    databaseId = scene->getDatabaseHandle(layer);
    Ruviv::PNode* node = nullptr;
    if (Ruviv::PDatabase* database = lockDatabase(databaseId, kDatabaseExclusive)) {
        Ruviv::PUniqueName name(database, "%s", base);
        if (name.c_str() == nullptr ||
            database->createObject(name.c_str(), node) != Ruviv::PE_RESULT_NO_ERROR) {
            // Resets the pointer so that a failed creation is reported to the caller as null.
            node = nullptr;
        } else {
            (void)scene->getRootNode(layer)->addChild(node);
        }
    }
    unlockDatabase(databaseId);
    return node;
}

void destroyLayerRoot(Ruviv::PNode* node, uint32_t databaseId)
{
    if (node != nullptr) {
        (void)lockDatabase(databaseId, kDatabaseExclusive);
        delete node;
        unlockDatabase(databaseId);
    }
}
