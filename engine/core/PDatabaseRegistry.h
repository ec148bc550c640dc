#pragma once

#include "core/PError.h"
#include "core/PRedBlackTree.h"

#include <cstdint>

namespace Ruviv {

class PDatabase;

// The registry of live databases, ordered by id: turns a database id into a database, finds a
// database by name, and destroys databases once no other database links into them. Engine
// initialise sets it up and engine terminate releases what the application left, reporting every
// database that was still referenced. Any thread; internally locked. A database found here may be
// used only while the caller keeps it from being removed (the application removes its own
// databases).
class PDatabaseRegistry
{
public:
    [[nodiscard]] static PResult initialise();
    // Removes every database nothing links into, releases the links of the rest, then reports and
    // deletes each remaining database.
    static void terminate();
    static bool isInitialised();

    // Files a new database (the database constructor calls it). 1 null; 18 when its id is listed.
    [[nodiscard]] static PResult addDatabase(PDatabase* database);
    // Destroys the database of that id. 19 when there is none; 7 while another database (or the
    // application, id 0) still holds references to it.
    [[nodiscard]] static PResult removeDatabase(uint32_t id);
    // The database of that id, or null.
    static PDatabase* getDatabase(uint32_t id);
    // The database whose name equals `name` exactly, or null.
    static PDatabase* findDatabaseByName(const char* name);
    // The smallest listed id above `id`, 0 when there is none.
    static uint32_t getNextDatabaseId(uint32_t id);
    static uint32_t getCount();

private:
    friend class PDatabase;
    struct State;

    static State& getState();
    // Takes a database that is being destroyed out of the registry (nothing when it is not listed).
    static void detachDatabase(PDatabase* database);
    // Deletes the first listed database (in id order) nothing links into; false when there is none.
    static bool removeOneUnreferenced();
    static PDatabase* toDatabase(const PRedBlackTreeNode* node);
    static int compareId(const PRedBlackTreeNode* node, const void* key);
    static const void* getIdKey(const PRedBlackTreeNode* node);
};

} // namespace Ruviv
