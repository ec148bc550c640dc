#pragma once

#include "base/PError.h"

#include <cstdint>

namespace Ruviv {

class PNode;

namespace Extra {

// Common sequences of database operations for applications. Main thread.

// The environment variable that names the root of the engine's example media.
constexpr const char* kExampleMediaVariable = "VED_UDAD";
// The examples folder below that root.
constexpr const char* kExampleMediaFolder = "/Scenes/Examples";

// Opens fileName through the stream openers and search paths, else as a "file:" URL (relative to
// the current directory for a bare name), and loads it as a new database named after the file;
// with waitForLinks, then waits for the links (waitForLinkResolution). databaseId is 0 when nothing
// was loaded (also for a null name); a failed wait still leaves the database.
void loadDatabaseFile(const char* fileName, uint32_t* databaseId, bool useLoadingThreads, bool waitForLinks);
// Saves the database as its own name in its own directory, in the binary or the XML form; the file
// is replaced only by a complete save. 14 when the database is not there; 7 when it has no name or
// no directory; 11 when no stream can be made; the stream's status when it cannot be opened; else
// the save's result.
[[nodiscard]] PResult saveDatabaseToFile(uint32_t databaseId, bool binary);
// Adds "file:" + the variable's value (one trailing separator dropped) + "/" + relativePath (one
// leading separator dropped) as a search directory; without a variable "file:/" + relativePath. 1
// for a null relative path; 7 when the variable is not set or too long (nothing added); else the
// search path's result.
[[nodiscard]] PResult addSearchPathFromEnvironment(const char* variable, const char* relativePath,
                                                   bool highPriority);
// A new database named `name` whose directory is the example media folder below $VED_UDAD. 0 on
// failure, with the code in result (may be null): 1 for a null name, 7 when the variable is not set
// or too long, else the creation's.
uint32_t createExamplesDatabase(const char* name, PResult* result);
// Deletes the database, then tries the same on each database it depended on; one still used by
// another database stays. 14 when it is not there; 13 when its dependency list cannot be copied; 5
// for the internal database; 7 while it is still referenced or held (nothing deleted).
[[nodiscard]] PResult deleteDatabaseAndDependencies(uint32_t databaseId);
// Deep copies of every scene of the source database in the target node's database, each made a
// child of targetNode. 1 for a null node; 5 when the source is the node's own database; 14 when it
// is not there; else the first failing clone or addChild (the copies made before stay).
[[nodiscard]] PResult importScenes(PNode* targetNode, uint32_t sourceDatabaseId);

} // namespace Extra

} // namespace Ruviv
