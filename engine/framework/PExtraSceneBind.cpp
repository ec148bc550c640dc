/*
 * Walks databases with two visitors in turn to make their contents ready for one render interface:
 * data sources first, shader groups second. Both visitors return true whatever the object is and
 * drop the results of the single bindings, so one failed binding does not end the walk. The entry
 * points differ only in scope: all databases, one given database, or one found by its id and
 * locked meanwhile.
 */
#include "framework/PExtraScene.h"

#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PShader.h"
#include "render/PShaderGroup.h"

namespace Ruviv::Extra {

bool PDatabaseTraversalBindShader::visit(PObject* object)
{
    if (!object->isA(&PShaderGroup::classDescriptor)) {
        return true;
    }
    // The group keeps one back-end shader per render interface.
    for (PShader* shader = static_cast<PShaderGroup*>(object)->getFirstShader(); shader != nullptr;
         shader = shader->getNextShader()) {
        (void)shader->createBindings(renderInterface);
    }
    return true;
}

bool PDatabaseTraversalBindSource::visit(PObject* object)
{
    if (!object->isA(&PRenderDataSource::classDescriptor)) {
        return true;
    }
    auto* source = static_cast<PRenderDataSource*>(object);
    // The modifier networks feed sources split into packets themselves.
    if (source->getPacketCount() != 0) {
        return true;
    }
    // A source without an index source skips only the range computation; its data blocks are still
    // bound below.
    if (PRenderIndexSource* indexSource = source->getIndexSource()) {
        (void)indexSource->computeIndexRange();
    }
    (void)source->bindAll(*renderInterface);
    return true;
}

PResult bindForRenderInterface(PRenderInterface* renderInterface)
{
    if (renderInterface == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    PDatabaseTraversalBindSource sources(renderInterface);
    PDatabaseRegistry::traverseAllDatabases(sources);
    PDatabaseTraversalBindShader shaders(renderInterface);
    // A second full walk, so the sources of all databases have been visited before the first
    // shader is prepared.
    PDatabaseRegistry::traverseAllDatabases(shaders);
    return PE_RESULT_NO_ERROR;
}

PResult bindDatabaseForRenderInterface(PDatabase* database, PRenderInterface* renderInterface)
{
    if (database == nullptr || renderInterface == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    PDatabaseTraversalBindSource sources(renderInterface);
    (void)sources.traverse(database);
    PDatabaseTraversalBindShader shaders(renderInterface);
    (void)shaders.traverse(database);
    return PE_RESULT_NO_ERROR;
}

PResult bindDatabaseIdForRenderInterface(uint32_t databaseId, PRenderInterface* renderInterface)
{
    // A running load holds the lock itself; a database built in code may never be marked loaded.
    PDatabaseLock hold(databaseId, false);
    // This test comes before the one for a null renderInterface, so an unavailable database is the
    // failure reported when both apply. The lock lasts until the return below has finished
    // binding.
    if (hold.getDatabase() == nullptr) {
        return PE_RESULT_RESOURCE_UNAVAILABLE;
    }
    return bindDatabaseForRenderInterface(hold.getDatabase(), renderInterface);
}

} // namespace Ruviv::Extra
