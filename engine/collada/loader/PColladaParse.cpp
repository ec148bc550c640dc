/*
 * Registers the older COLLADA reader once and runs its reads one at a time behind a mutex, with a
 * watcher on the database that lets a failed read be undone.
 */
#include "collada/loader/PColladaLoader.h"

#include "collada/import14/colladaPrintf.h"
#include "collada/loader/PColladaDocumentObjects.h"
#include "collada/loader/PColladaMadeObjects.h"

#include "core/PDatabaseFile.h"

namespace Ruviv {

namespace {

// The older reader comes last among the COLLADA parsers.
constexpr uint32_t kOlderParserPriority = 255;

} // namespace

void registerColladaParse()
{
    static PDatabaseLoaderHook olderParserEntry;
    static const bool listed = [] {
        registerDatabaseLoaderHook(olderParserEntry, &colladaParse, kOlderParserPriority);
        PCollada::registerDocumentObjectClasses();
        return true;
    }();
    (void)listed;
}

PResult colladaParse(PStream* stream, PDatabase* database)
{
    const std::lock_guard<std::mutex> guard(colladaParseMutex());
    // Has to exist before the loader runs, since it knows only the objects filed while it watches.
    PColladaMadeObjects made(database);
    PResult result = PE_RESULT_NO_ERROR;
    {
        // This block ends the loader's life before removeAll deletes objects it was working with.
        PColladaLoader loader;
        result = loader.load(stream, database);
    }
    // A document read half-way leaves nothing it made in the database.
    if (result != PE_RESULT_NO_ERROR && made.getCount() != 0) {
        colladaPrintf("Ruviv::PColladaLoader: the read failed; the %zu objects it made are removed\n",
                      made.getCount());
        made.removeAll();
    }
    return result;
}

} // namespace Ruviv
