#include "collada/loader/PColladaLoader.h"

#include "collada/loader/PColladaDocumentObjects.h"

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
    PColladaLoader loader;
    return loader.load(stream, database);
}

} // namespace Ruviv
