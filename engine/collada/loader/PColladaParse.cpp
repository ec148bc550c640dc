#include "collada/loader/PColladaLoader.h"

#include "core/PDatabaseFile.h"

namespace Ruviv {

namespace {

// The older reader comes last among the COLLADA parsers.
constexpr uint32_t kOlderParserPriority = 255;

PDatabaseLoaderHook olderParserEntry;

// Lists the parse function before the program's main code runs; nothing removes it.
[[maybe_unused]] const bool olderParserListed = [] {
    registerDatabaseLoaderHook(olderParserEntry, &colladaParse, kOlderParserPriority);
    return true;
}();

} // namespace

PResult colladaParse(PStream* stream, PDatabase* database)
{
    const std::lock_guard<std::mutex> guard(colladaParseMutex());
    PColladaLoader loader;
    return loader.load(stream, database);
}

} // namespace Ruviv
