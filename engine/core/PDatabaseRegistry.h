#pragma once

#include "base/PError.h"
#include "base/PRedBlackTree.h"

#include <cstddef>
#include <cstdint>

namespace Ruviv {

class PDatabase;
class PStream;
class PDatabaseTraversal;
class PReaderBitAllocator;

// The registry of live databases, a tree ordered by id: turns a database id into a database,
// finds a database by name, destroys databases once nothing holds them, and walks the dependency
// graph that links between databases form.
//
// The graph carries the reader locking of databases: a shared hold on a database puts a reader bit
// into its lock word and into that of every database it depends on, directly or through others,
// so none of them can be locked exclusively (changed or removed) while the hold lasts. Invariant:
// the reader bits of a database's lock word are its own holds' bits together with those of every
// database that depends on it.
//
// Any thread. The tree is read under reader bits of its own lock and changed under the exclusive
// lock, which waits until every reader is gone; functions handed to the walks run while the tree is
// read, so they must not add or remove databases. A database found here may be used only while the
// caller keeps it from being removed (a hold, or the application's own databases).
class PDatabaseRegistry
{
public:
    // Called with each database a walk reaches; false stops the walk.
    using DatabaseFunction = bool (*)(PDatabase* database, void* context);

    [[nodiscard]] static PResult initialise();
    // Removes every database nothing links into, releases the links of the rest, then reports and
    // deletes each remaining database.
    static void terminate();
    static bool isInitialised();

    // Files a new database (the database constructor calls it). PE_RESULT_NULL_POINTER_ARGUMENT null;
    // PE_RESULT_NAME_ALREADY_EXISTS when its id is listed.
    [[nodiscard]] static PResult addDatabase(PDatabase* database);
    // Clears the database's pin and destroys it when nothing else keeps it: no database (or the
    // application, id 0) links into it and no thread holds it, shared or exclusively. PE_RESULT_NOT_FOUND
    // when there is no database of that id; PE_RESULT_INSUFFICIENT_INFORMATION when it is kept (its pin is
    // then restored).
    [[nodiscard]] static PResult removeDatabase(uint32_t id);
    // Destroys the first database in id order that is not pinned, not linked into, not held and not
    // the internal database; false when there is none.
    static bool unloadOneDatabase();
    // The database of that id, or null.
    static PDatabase* getDatabase(uint32_t id);
    // The database whose name equals `name` exactly, or null.
    static PDatabase* findDatabaseByName(const char* name);
    // The id of the database named by the file-name part of a path or link text (see
    // splitDatabaseName), compared exactly. PE_RESULT_NO_ERROR; PE_RESULT_NULL_POINTER_ARGUMENT null text;
    // PE_RESULT_NOT_FOUND none (id is then 0).
    [[nodiscard]] static PResult findDatabase(uint32_t& id, const char* nameOrPath);
    // findDatabase, and when no database has that name and `load` is set, loads it: the database
    // part of the text (path included) is opened for reading relative to `relative` (may be null;
    // PSearchPath::openStream) and read by loadDatabaseFromStream. PE_RESULT_FILE_NOT_FOUND when nothing can
    // be opened; else findDatabase's or the load's result.
    [[nodiscard]] static PResult findDatabase(uint32_t& id, const char* nameOrPath, const PDatabase* relative,
                                              bool load);
    // Creates a database named after the last path component of the stream's file name, in the
    // stream's directory, and loads the stream into it (the caller keeps the stream).
    // PE_RESULT_NULL_POINTER_ARGUMENT null stream; PE_RESULT_NAME_ALREADY_EXISTS when a database of that name
    // exists; the load's own failure when it failed (the database is gone again, the load printed why);
    // PE_RESULT_NO_ERROR with its id otherwise.
    [[nodiscard]] static PResult loadDatabaseFromStream(uint32_t& id, PStream* stream);
    // The database part of a link text is everything before the first '#' (all of it without one);
    // its name starts one past its last '/' or '\' (0 without one) and ends at its end. start and
    // end are byte offsets into text.
    static void splitDatabaseName(const char* text, size_t& start, size_t& end);
    // The smallest listed id above `id`, 0 when there is none.
    static uint32_t getNextDatabaseId(uint32_t id);
    static uint32_t getCount();

    // Writes into buffer (size bytes) a name no database has: the base itself when free, else the
    // base followed by the decimal value of a global counter, which advances on each collision
    // and keeps the value of a success. PE_RESULT_NO_ERROR; PE_RESULT_NULL_POINTER_ARGUMENT null buffer or
    // base; PE_RESULT_INSUFFICIENT_DATA when the base, or the base with a number, does not fit;
    // PE_RESULT_RESOURCE_UNAVAILABLE after `tries` collisions.
    [[nodiscard]] static PResult makeUniqueDatabaseName(char* buffer, const char* base, size_t size,
                                                        uint32_t tries);
    // The counter of makeUniqueDatabaseName (0 at program start); the setter is for tests and tools
    // that need reproducible names.
    static uint32_t getUniqueDatabaseNameCounter();
    static void setUniqueDatabaseNameCounter(uint32_t value);

    // Runs the traversal over every object of every database, databases in id order, until a visit
    // returns false.
    static void traverseAllDatabases(PDatabaseTraversal& traversal);
    // Clears the pin of every database.
    static void unpinAllDatabases();
    // Releases the links of every object of every database.
    static void releaseAllDatabaseLinks();

    // Calls function on the database and on every database it depends on (forEachDependency) or
    // that depends on it (forEachDependant), directly or through others, each once, the given one
    // first; stops when function returns false. With waitUntilLoaded the walk first waits until the
    // database has loaded. PE_RESULT_NO_ERROR; PE_RESULT_INVALID_ARGUMENT for id 0;
    // PE_RESULT_RESOURCE_UNAVAILABLE when the registry is not initialised; PE_RESULT_NOT_FOUND when the
    // database is not listed; PE_RESULT_OUT_OF_MEMORY without memory for the walk.
    [[nodiscard]] static PResult forEachDependency(PDatabase* database, DatabaseFunction function,
                                                   void* context, bool waitUntilLoaded);
    [[nodiscard]] static PResult forEachDependency(uint32_t id, DatabaseFunction function, void* context,
                                                   bool waitUntilLoaded);
    [[nodiscard]] static PResult forEachDependant(PDatabase* database, DatabaseFunction function,
                                                  void* context, bool waitUntilLoaded);
    [[nodiscard]] static PResult forEachDependant(uint32_t id, DatabaseFunction function, void* context,
                                                  bool waitUntilLoaded);

    // Adds reader bits to the lock word of the database and of every database it depends on (each
    // waits while another thread holds it exclusively); the database, or null when it is not
    // listed (nothing added then).
    static PDatabase* addSharedBits(uint32_t id, bool waitUntilLoaded, uint32_t bits);
    // Takes the bits out of the lock words of the database and of every database it depends on.
    static void removeSharedBits(PDatabase* database, uint32_t bits);
    // After the database lost its last reference from a dependant: clears from it and from every
    // database it depends on each reader bit that no hold on that database or on a database depending
    // on it accounts for any more (the exclusive bit is never touched).
    static void recomputeSharedBits(PDatabase* database);

    // Adds n references between `owner` and `target` (target gains owner as a dependant, owner gains
    // target as a dependency), as n calls of the pair PDatabase::addDependant and addDependency
    // would. When both already know each other this is one lock of the dependency lists; `added`
    // tells how many were added (fewer only when memory ran out, which is the result then).
    [[nodiscard]] static PResult addReferences(PDatabase* owner, PDatabase* target, uint32_t n,
                                               uint32_t& added);

    // The database held exclusively by the calling thread (recursively), waiting first for its load
    // when asked; null when there is no database of that id. Release with unlockDatabase.
    static PDatabase* lockDatabase(uint32_t id, bool waitUntilLoaded);
    static void unlockDatabase(PDatabase* database);

    // The allocator of the reader bits of shared holds on databases.
    static PReaderBitAllocator& getDatabaseReaderBits();

private:
    friend class PDatabase;
    friend class PDatabaseSharedLock;
    struct State;

    static State& getState();
    // Takes a database that is being destroyed out of the registry (nothing when it is not listed).
    static void detachDatabase(PDatabase* database);
    // Deletes the first listed database (in id order) nothing links into; false when there is none.
    static bool removeOneUnreferenced();
    static PDatabase* toDatabase(const PRedBlackTreeNode* node);
    static int compareId(const PRedBlackTreeNode* node, const void* key);
    static const void* getIdKey(const PRedBlackTreeNode* node);
    // Lookups for callers that already read or hold the tree.
    static PDatabase* findListed(uint32_t id);
    static PDatabase* findListedByName(const char* name);
    static bool canUnload(PDatabase* database);
    // Adds the bits to the database's own reader bits, or takes them out.
    static void changeOwnReaderBits(PDatabase* database, uint32_t bits, bool add);
    static PResult walk(PDatabase* database, uint32_t id, DatabaseFunction function, void* context,
                        bool waitUntilLoaded, bool dependants);
};

// A shared (reader) hold on a database for the lifetime of the object: the database and every
// database it depends on cannot be locked exclusively or removed while it lasts. At most 31 holds
// exist at once; one more waits until a hold ends. The thread that made a hold destroys it.
class PDatabaseSharedLock
{
public:
    // Holds the database of that id, waiting for its load first when asked.
    explicit PDatabaseSharedLock(uint32_t databaseId, bool waitUntilLoaded = true);
    ~PDatabaseSharedLock();
    PDatabaseSharedLock(const PDatabaseSharedLock&) = delete;
    PDatabaseSharedLock& operator=(const PDatabaseSharedLock&) = delete;

    // The held database; null when the id named no database.
    PDatabase* getDatabase() const { return database; }
    // The reader bit of this hold; 0 without database.
    uint32_t getBit() const { return bit; }

private:
    PDatabase* database = nullptr;
    uint32_t bit = 0;
};

// An exclusive hold on a database for the lifetime of the object (PDatabaseRegistry::lockDatabase).
class PDatabaseLock
{
public:
    explicit PDatabaseLock(uint32_t databaseId, bool waitUntilLoaded = true)
        : database(PDatabaseRegistry::lockDatabase(databaseId, waitUntilLoaded))
    {
    }
    ~PDatabaseLock() { PDatabaseRegistry::unlockDatabase(database); }
    PDatabaseLock(const PDatabaseLock&) = delete;
    PDatabaseLock& operator=(const PDatabaseLock&) = delete;

    // The held database; null when the id named no database.
    PDatabase* getDatabase() const { return database; }

private:
    PDatabase* database;
};

} // namespace Ruviv
