#pragma once

#include <cstdint>

namespace Ruviv {
class PDatabase;
} // namespace Ruviv

// The game's holds on engine databases, remembered per database id so that a hold taken in one place
// is released by id in another. The engine's loading threads and worker pool use databases too; every
// game access to a shared database sits between lockDatabase and unlockDatabase. Main thread only.

// How a database is held: shared for reading and cloning from it, exclusive for adding or changing
// objects.
constexpr int32_t kDatabaseShared = 0;
constexpr int32_t kDatabaseExclusive = 1;

// Holds the database of that id in the mode (kDatabaseShared or kDatabaseExclusive) and remembers the
// hold; answers the database. Any other mode, or an id that names no database, takes nothing and
// answers null. A hold taken again before its release nests: unlockDatabase releases the latest.
Ruviv::PDatabase* lockDatabase(uint32_t databaseId, int32_t mode);
// Releases the latest remembered exclusive hold of the id, then the latest shared one; an id without a
// hold is passed over.
void unlockDatabase(uint32_t databaseId);
// Destroys the database together with the databases it depended on that nothing else uses, except
// those the application holds (PDatabase::setHeldByApplication: the content catalogue's), then gives
// the engine's free blocks of names, shader parameter values and link requests back. A database still
// referenced or held stays.
void releaseDatabase(uint32_t databaseId);
