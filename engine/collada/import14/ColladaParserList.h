#pragma once

#include "core/PDatabaseFile.h"

namespace Ruviv {

// The list of COLLADA parse functions is the database loader's list of foreign-document hooks: an
// entry is a hook record, and the list runs from the lowest priority number up.
using ColladaParserEntry = PDatabaseLoaderHook;

// Lists the entry with the parse function before the first entry of equal or higher priority.
inline void registerColladaParser(ColladaParserEntry& entry, PDatabaseLoadFunction parse, uint32_t priority)
{
    registerDatabaseLoaderHook(entry, parse, priority);
}

// The first entry of the list, null when it is empty.
inline ColladaParserEntry* colladaParserList()
{
    return getFirstDatabaseLoaderHook();
}

} // namespace Ruviv
