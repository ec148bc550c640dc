/*
 * Keeps the live databases in a red-black tree ordered by id and walks the links between them in
 * both directions. A shared State holds the tree, its lock and the reader-bit allocators; lookups
 * enter through TreeRead, and code that inserts or erases nodes goes through TreeWrite. Deletion
 * follows one pattern: the database is chosen and unlisted under the exclusive lock, then deleted
 * once that lock is released. The dependency and dependant calls end in walk, which gathers the
 * reachable databases first and calls back afterwards. Shared holds build on it: a hold records
 * its bit as the first database's own, spreads it through the lock words, and undoes these steps
 * in reverse.
 */
#include "core/PDatabaseRegistry.h"

#include "base/PMemory.h"
#include "base/PMutex.h"
#include "base/PPlatform.h"
#include "base/PPrint.h"
#include "base/PReaderBitAllocator.h"
#include "base/PString.h"
#include "core/PDatabase.h"
#include "core/PDatabaseTraversal.h"
#include "core/PEngineSettings.h"
#include "core/PLinkResolver.h"
#include "core/PSearchPath.h"
#include "core/PStream.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace Ruviv {

// Lock order: the tree's lock, then a database's lock or the dependency-list mutex. Nothing that
// holds a database's lock or that mutex waits for the tree's lock.

struct PDatabaseRegistry::State
{
    // Guards the tree and count, which change together under its exclusive side.
    PReaderWriterLock treeLock;
    // These bits go into treeLock's word, while databaseBits supplies the holds that mark the
    // databases' own lock words. With separate allocators, long holds on databases use up none of
    // the bits that tree lookups need.
    PReaderBitAllocator treeBits;
    PReaderBitAllocator databaseBits;
    PRedBlackTree tree{&PDatabaseRegistry::compareId, &PDatabaseRegistry::getIdKey};
    // Number of listed databases. It must match the tree exactly, because walk sizes its array by
    // it.
    uint32_t count = 0;
    // Set by initialise and cleared by terminate once the tree is empty. walk refuses to run
    // without it; lookups and addDatabase do not check it.
    std::atomic<bool> active{false};
    std::atomic<uint32_t> uniqueNameCounter{0};
};

namespace {

// Shared access to the tree: a reader bit of the tree's own allocator in the tree's lock word. The
// thread that holds the tree exclusively reads it without a bit (a bit would wait for itself).
class TreeRead
{
public:
    TreeRead(PReaderWriterLock& lock, PReaderBitAllocator& bits) : lock(lock), bits(bits)
    {
        if (lock.getOwner() != getCurrentThreadId()) {
            bit = bits.take();
            lock.lockShared(bit);
        }
    }
    ~TreeRead()
    {
        if (bit != 0) {
            // The bit leaves the lock word before it returns to the allocator; otherwise another
            // reader could be given a bit that is still set in the word.
            lock.unlockShared(bit);
            bits.giveBack(bit);
        }
    }
    TreeRead(const TreeRead&) = delete;
    TreeRead& operator=(const TreeRead&) = delete;

private:
    PReaderWriterLock& lock;
    PReaderBitAllocator& bits;
    // Zero means that no bit was taken, because this thread already owns the lock exclusively; the
    // destructor then leaves the lock alone.
    uint32_t bit = 0;
};

// Exclusive access to the tree for one scope. The deleting methods close that scope before they
// delete, so the block braces around it matter.
class TreeWrite
{
public:
    explicit TreeWrite(PReaderWriterLock& lock) : lock(lock) { lock.lockExclusive(); }
    ~TreeWrite() { lock.unlockExclusive(); }
    TreeWrite(const TreeWrite&) = delete;
    TreeWrite& operator=(const TreeWrite&) = delete;

private:
    PReaderWriterLock& lock;
};

// One database of a walk's reachable set.
struct Reached
{
    PDatabase* database;
    uint32_t id;
};

// Linear search of the half-open range [from, to); an empty range gives false. walk uses it on
// both parts of its array.
bool isAmong(const Reached* entries, uint32_t from, uint32_t to, uint32_t id)
{
    for (uint32_t i = from; i < to; ++i) {
        if (entries[i].id == id) {
            return true;
        }
    }
    return false;
}

} // namespace

PDatabaseRegistry::State& PDatabaseRegistry::getState()
{
    // Built on first use and never destroyed, so engine terminate may still run from an exit
    // handler after the static destructors.
    alignas(State) static unsigned char storage[sizeof(State)];
    // The initialiser of a function-local static runs once even when several threads arrive
    // together, so they all get the same State.
    static State* state = new (storage) State;
    return *state;
}

PDatabase* PDatabaseRegistry::toDatabase(const PRedBlackTreeNode* node)
{
    return PDatabase::fromTreeNode(const_cast<PRedBlackTreeNode*>(node));
}

int PDatabaseRegistry::compareId(const PRedBlackTreeNode* node, const void* key)
{
    uint32_t nodeId = toDatabase(node)->id;
    uint32_t keyId = *static_cast<const uint32_t*>(key);
    // Compared rather than subtracted: the ids are unsigned 32-bit values, and a difference such
    // as 1 - 3000000000 would wrap and give the wrong sign.
    return nodeId > keyId ? 1 : nodeId < keyId ? -1 : 0;
}

const void* PDatabaseRegistry::getIdKey(const PRedBlackTreeNode* node)
{
    // The key is the id field inside the database itself, so an id must not change while its
    // database is listed, or the tree's order breaks.
    return &toDatabase(node)->id;
}

// Takes no lock itself. The caller must already read or hold the tree, and the result stays listed
// only as long as that access lasts.
PDatabase* PDatabaseRegistry::findListed(uint32_t id)
{
    PRedBlackTreeNode* node = getState().tree.find(&id);
    return node != nullptr ? toDatabase(node) : nullptr;
}

// Whether nothing keeps the database: no pin, no dependant, and no hold (a hold's bits would
// otherwise point into a deleted database).
bool PDatabaseRegistry::canUnload(PDatabase* database)
{
    // The whole lock word has to be zero, which covers shared and exclusive holds alike. A hold on
    // a database that depends on this one also counts, since its bit is in this word too.
    return !database->pinned && database->getDependantReferenceCount() == 0 && database->lock.getWord() == 0;
}

PResult PDatabaseRegistry::initialise()
{
    getState().active = true;
    return PE_RESULT_NO_ERROR;
}

bool PDatabaseRegistry::isInitialised()
{
    return getState().active.load();
}

PResult PDatabaseRegistry::addDatabase(PDatabase* database)
{
    if (database == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    State& state = getState();
    TreeWrite write(state.treeLock);
    PResult result = state.tree.insert(database->getTreeNode());
    if (result == PE_RESULT_NO_ERROR) {
        // Counted only after a successful insert; a refused duplicate id leaves both the tree and
        // the count as they were.
        ++state.count;
    }
    return result;
}

void PDatabaseRegistry::detachDatabase(PDatabase* database)
{
    State& state = getState();
    TreeWrite write(state.treeLock);
    // removeDatabase, unloadOneDatabase and the terminate steps unlist a database before deleting
    // it. This test keeps such a database from being erased and counted down a second time.
    if (database->getTreeNode()->isInTree()) {
        state.tree.erase(database->getTreeNode());
        --state.count;
    }
}

PResult PDatabaseRegistry::removeDatabase(uint32_t id)
{
    State& state = getState();
    PDatabase* database = nullptr;
    {
        // Lookup, test and erase share one exclusive section, so no other thread can find the
        // database or start a hold through the registry between the test and the erase.
        TreeWrite write(state.treeLock);
        database = findListed(id);
        if (database == nullptr) {
            return PE_RESULT_NOT_FOUND;
        }
        bool pin = database->pinned;
        // canUnload rejects a pinned database, so the pin is lifted for the test and put back if
        // something else still keeps the database.
        database->pinned = false;
        if (!canUnload(database)) {
            database->pinned = pin;
            return PE_RESULT_INSUFFICIENT_INFORMATION;
        }
        state.tree.erase(database->getTreeNode());
        --state.count;
    }
    // Deleted outside the tree's lock: the objects' destructors may look databases up. Link
    // requests of its objects die first.
    PLinkResolver::releaseRequestsOfDatabase(database);
    delete database;
    return PE_RESULT_NO_ERROR;
}

bool PDatabaseRegistry::unloadOneDatabase()
{
    State& state = getState();
    PDatabase* database = nullptr;
    {
        TreeWrite write(state.treeLock);
        uint32_t internalId = PDatabase::findInternalDatabase();
        for (PRedBlackTreeNode* node = state.tree.getFirst(); node != nullptr;
             node = state.tree.getNext(node)) {
            PDatabase* candidate = toDatabase(node);
            // The internal database is passed over by id even when nothing keeps it.
            if (candidate->id != internalId && canUnload(candidate)) {
                database = candidate;
                state.tree.erase(node);
                --state.count;
                // The loop must end here: the node has just been erased, so getNext can no longer
                // continue from it.
                break;
            }
        }
    }
    PLinkResolver::releaseRequestsOfDatabase(database);
    delete database;
    return database != nullptr;
}

PDatabase* PDatabaseRegistry::getDatabase(uint32_t id)
{
    State& state = getState();
    TreeRead read(state.treeLock, state.treeBits);
    return findListed(id);
}

PDatabase* PDatabaseRegistry::findDatabaseByName(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    State& state = getState();
    TreeRead read(state.treeLock, state.treeBits);
    return findListedByName(name);
}

PDatabase* PDatabaseRegistry::findListedByName(const char* name)
{
    State& state = getState();
    // The tree is ordered by id, not by name, so this visits nodes in id order and returns the
    // match with the smallest id. Like findListed, it relies on the caller's access to the tree.
    for (PRedBlackTreeNode* node = state.tree.getFirst(); node != nullptr; node = state.tree.getNext(node)) {
        PDatabase* database = toDatabase(node);
        if (std::strcmp(database->getName(), name) == 0) {
            return database;
        }
    }
    return nullptr;
}

// Example: "data/town.pdb#car" has its '#' at offset 13 and its last '/' at 4, so start is 5, end
// is 13 and the name is the 8 bytes "town.pdb". Null text gives 0 and 0.
void PDatabaseRegistry::splitDatabaseName(const char* text, size_t& start, size_t& end)
{
    start = 0;
    end = 0;
    if (text == nullptr) {
        return;
    }
    const char* hash = std::strchr(text, '#');
    end = hash != nullptr ? static_cast<size_t>(hash - text) : std::strlen(text);
    // Stops at end, so a slash after the '#' belongs to the object part and does not move start.
    // Text such as "data/" leaves start equal to end, an empty name.
    for (size_t i = 0; i < end; ++i) {
        if (text[i] == '/' || text[i] == '\\') {
            start = i + 1;
        }
    }
}

PResult PDatabaseRegistry::findDatabase(uint32_t& id, const char* nameOrPath)
{
    id = 0;
    if (nameOrPath == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    size_t start = 0;
    size_t end = 0;
    splitDatabaseName(nameOrPath, start, end);
    size_t length = end - start;
    State& state = getState();
    TreeRead read(state.treeLock, state.treeBits);
    for (PRedBlackTreeNode* node = state.tree.getFirst(); node != nullptr; node = state.tree.getNext(node)) {
        PDatabase* database = toDatabase(node);
        const char* name = database->getName();
        // The name part need not be followed by a terminator (a '#' may come next), so lengths are
        // compared first and then exactly that many bytes. The length test also keeps memcmp
        // within both strings.
        if (std::strlen(name) == length && std::memcmp(name, nameOrPath + start, length) == 0) {
            id = database->id;
            return PE_RESULT_NO_ERROR;
        }
    }
    return PE_RESULT_NOT_FOUND;
}

PResult PDatabaseRegistry::findDatabase(uint32_t& id, const char* nameOrPath, const PDatabase* relative,
                                        bool load)
{
    PResult result = findDatabase(id, nameOrPath);
    // Only a missing database leads to a load; a null text has already returned its error here.
    // The lookup's reader bit is released by now, which the load needs, because listing the new
    // database takes the tree's lock exclusively.
    if (result != PE_RESULT_NOT_FOUND || !load) {
        return result;
    }
    size_t start = 0;
    size_t end = 0;
    splitDatabaseName(nameOrPath, start, end);
    PString path;
    // Keeps the directory part but drops the '#' and what follows, since only the database part
    // names something to open.
    path.appendBytes(nameOrPath, end);
    std::unique_ptr<PStream> stream(
        PSearchPath::openStream(path.getText(), PSearchPath::kOpenRead, relative));
    if (stream == nullptr) {
        return PE_RESULT_FILE_NOT_FOUND;
    }
    result = loadDatabaseFromStream(id, stream.get());
    (void)stream->close();
    return result;
}

PResult PDatabaseRegistry::loadDatabaseFromStream(uint32_t& id, PStream* stream)
{
    id = 0;
    if (stream == nullptr || stream->getFileName() == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    const char* fileName = stream->getFileName();
    size_t start = 0;
    size_t end = 0;
    splitDatabaseName(fileName, start, end);
    const char* name = fileName + start;
    if (findDatabaseByName(name) != nullptr) {
        return PE_RESULT_NAME_ALREADY_EXISTS;
    }
    // A stream without a directory is passed on as the empty string, so loadDatabase gets a
    // non-null text.
    const char* directory = stream->getDirectory() != nullptr ? stream->getDirectory() : "";
    return PDatabase::loadDatabase(name, directory, stream, id);
}

// Searches for an upper bound in one descent from the root. With ids 2, 5 and 9 and 5 at the root,
// asking for 5 goes right to 9, records it, finds no left child and returns 9; asking for 9
// records nothing and returns 0. Feeding each result back in visits the ids in ascending order
// without holding the tree between calls.
uint32_t PDatabaseRegistry::getNextDatabaseId(uint32_t id)
{
    State& state = getState();
    TreeRead read(state.treeLock, state.treeBits);
    uint32_t next = 0;
    for (PRedBlackTreeNode* node = state.tree.getRoot(); node != nullptr;) {
        uint32_t nodeId = toDatabase(node)->id;
        if (nodeId > id) {
            // A larger id is a candidate, and a smaller one that still qualifies can only lie in
            // the left subtree.
            next = nodeId;
            node = state.tree.getLeft(node);
        } else {
            node = state.tree.getRight(node);
        }
    }
    return next;
}

uint32_t PDatabaseRegistry::getCount()
{
    State& state = getState();
    TreeRead read(state.treeLock, state.treeBits);
    return state.count;
}

PResult PDatabaseRegistry::makeUniqueDatabaseName(char* buffer, const char* base, size_t size, uint32_t tries)
{
    if (buffer == nullptr || base == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    size_t baseLength = std::strlen(base);
    // Zero is tested first because size - 1 would wrap around to the largest size_t and let any
    // base through.
    if (size == 0 || baseLength > size - 1) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    std::memcpy(buffer, base, baseLength + 1);
    State& state = getState();
    // Held for all attempts, which is why the loop calls findListedByName rather than
    // findDatabaseByName: the latter would take a second reader bit.
    TreeRead read(state.treeLock, state.treeBits);
    if (findListedByName(buffer) == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    for (uint32_t attempt = 0; attempt < tries; ++attempt) {
        uint32_t counter = state.uniqueNameCounter.load();
        int written = std::snprintf(buffer + baseLength, size - baseLength, "%u", counter);
        // snprintf returns the length it wanted, without the terminator. With base "db" and size 5
        // there are 3 bytes left: counter 12 gives 2 and fits, counter 123 gives 3 and does not.
        // The buffer is then cut back to the plain base.
        if (written < 0 || static_cast<size_t>(written) >= size - baseLength) {
            buffer[baseLength] = '\0';
            return PE_RESULT_INSUFFICIENT_DATA;
        }
        if (findListedByName(buffer) == nullptr) {
            return PE_RESULT_NO_ERROR;
        }
        // Advances the counter only if it still holds the value just tried. Two threads that both
        // collide on 7 move it to 8 together rather than skipping to 9.
        state.uniqueNameCounter.compare_exchange_strong(counter, counter + 1);
    }
    // The buffer still holds the last name tried, which is taken. With tries 0 that is the base
    // itself.
    return PE_RESULT_RESOURCE_UNAVAILABLE;
}

uint32_t PDatabaseRegistry::getUniqueDatabaseNameCounter()
{
    return getState().uniqueNameCounter.load();
}

void PDatabaseRegistry::setUniqueDatabaseNameCounter(uint32_t value)
{
    getState().uniqueNameCounter.store(value);
}

void PDatabaseRegistry::traverseAllDatabases(PDatabaseTraversal& traversal)
{
    State& state = getState();
    TreeRead read(state.treeLock, state.treeBits);
    for (PRedBlackTreeNode* node = state.tree.getFirst(); node != nullptr; node = state.tree.getNext(node)) {
        if (!traversal.traverse(toDatabase(node))) {
            return;
        }
    }
}

void PDatabaseRegistry::unpinAllDatabases()
{
    State& state = getState();
    TreeRead read(state.treeLock, state.treeBits);
    // The reader bit keeps this loop apart from removeDatabase, which saves and restores a pin
    // under the exclusive lock.
    for (PRedBlackTreeNode* node = state.tree.getFirst(); node != nullptr; node = state.tree.getNext(node)) {
        toDatabase(node)->pinned = false;
    }
}

void PDatabaseRegistry::releaseAllDatabaseLinks()
{
    State& state = getState();
    TreeRead read(state.treeLock, state.treeBits);
    for (PRedBlackTreeNode* node = state.tree.getFirst(); node != nullptr; node = state.tree.getNext(node)) {
        toDatabase(node)->releaseAllLinks();
    }
}

// Gathers every listed database reachable from the start, then calls function on them. The start
// is given by pointer or, when database is null, by id. The tree stays read to the end, so the
// gathered pointers remain listed while function runs. An error is returned before any call to
// function, so on failure the callers know that nothing was visited.
PResult PDatabaseRegistry::walk(PDatabase* database, uint32_t id, DatabaseFunction function, void* context,
                                bool waitUntilLoaded, bool dependants)
{
    State& state = getState();
    if (!state.active.load()) {
        return PE_RESULT_RESOURCE_UNAVAILABLE;
    }
    TreeRead read(state.treeLock, state.treeBits);
    PDatabase* start = nullptr;
    if (database == nullptr) {
        if (id == 0) {
            return PE_RESULT_INVALID_ARGUMENT;
        }
        start = findListed(id);
    } else {
        // Looks the pointer up by its id and compares the result, so an unlisted database is
        // refused even if another one is listed under the same id. The id is read first, so the
        // pointer must refer to a live object.
        start = findListed(database->id) == database ? database : nullptr;
    }
    if (start == nullptr) {
        return PE_RESULT_NOT_FOUND;
    }
    if (waitUntilLoaded) {
        start->waitUntilLoaded();
    }
    // The visited databases fill the array from the front, those still to visit from the back;
    // every database is in one part at most, so the tree's count is room enough.
    uint32_t capacity = state.count;
    Reached* entries = static_cast<Reached*>(PMemory::allocate(size_t{capacity} * sizeof(Reached)));
    if (entries == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    uint32_t visited = 0;
    uint32_t next = capacity;
    // The start is listed, so capacity is at least 1 and this index is valid.
    entries[--next] = {start, start->id};
    {
        // Keeps the dependency lists still while they are followed. The mutex is released before
        // function runs, so function may start another walk, as recomputeSharedBits does.
        PScopedMutexLock guard(getEngineLock(PEngineLock::DatabaseDependencies));
        // With capacity 3 and A linking to B and C in that order, A starts at index 2 and moves to
        // index 0; B then goes to 2 and C to 1. C is taken next, since the back part works as a
        // stack, and the visiting order is A, C, B. Taking an entry frees its slot before the
        // front part grows, so the parts cannot overlap.
        while (next < capacity) {
            Reached current = entries[next++];
            entries[visited++] = current;
            const PDatabaseReference* entry =
                dependants ? current.database->dependants : current.database->dependencies;
            for (; entry != nullptr; entry = entry->next) {
                uint32_t reachedId = entry->databaseId;
                // Checking both parts keeps an id from entering twice, which bounds the array use
                // and ends the walk when databases link in a circle.
                if (isAmong(entries, 0, visited, reachedId) || isAmong(entries, next, capacity, reachedId)) {
                    continue;
                }
                // An id that is not listed is passed over, as with the application's entry under
                // id 0.
                if (PDatabase* reached = findListed(reachedId)) {
                    entries[--next] = {reached, reachedId};
                }
            }
        }
    }
    for (uint32_t i = 0; i < visited; ++i) {
        // Stopping early is the caller's choice and not an error; the result is still
        // PE_RESULT_NO_ERROR.
        if (!function(entries[i].database, context)) {
            break;
        }
    }
    PMemory::freeAligned(entries);
    return PE_RESULT_NO_ERROR;
}

PResult PDatabaseRegistry::forEachDependency(PDatabase* database, DatabaseFunction function, void* context,
                                             bool waitUntilLoaded)
{
    if (database == nullptr) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    return walk(database, 0, function, context, waitUntilLoaded, false);
}

PResult PDatabaseRegistry::forEachDependency(uint32_t id, DatabaseFunction function, void* context,
                                             bool waitUntilLoaded)
{
    return walk(nullptr, id, function, context, waitUntilLoaded, false);
}

PResult PDatabaseRegistry::forEachDependant(PDatabase* database, DatabaseFunction function, void* context,
                                            bool waitUntilLoaded)
{
    if (database == nullptr) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    return walk(database, 0, function, context, waitUntilLoaded, true);
}

PResult PDatabaseRegistry::forEachDependant(uint32_t id, DatabaseFunction function, void* context,
                                            bool waitUntilLoaded)
{
    return walk(nullptr, id, function, context, waitUntilLoaded, true);
}

namespace {

// Context of addBits: the bits to set, and the first database visited, which is the one the walk
// started from.
struct SharedBits
{
    uint32_t bits;
    PDatabase* first;
};

bool addBits(PDatabase* database, void* context)
{
    SharedBits& shared = *static_cast<SharedBits*>(context);
    if (shared.first == nullptr) {
        shared.first = database;
    }
    // May wait here until an exclusive holder lets go; the walk is still reading the tree
    // meanwhile.
    database->getLock().lockShared(shared.bits);
    return true;
}

// Its context is a plain uint32_t holding the bits, not the SharedBits that addBits expects.
bool removeBits(PDatabase* database, void* context)
{
    database->getLock().unlockShared(*static_cast<uint32_t*>(context));
    return true;
}

} // namespace

PDatabase* PDatabaseRegistry::addSharedBits(uint32_t id, bool waitUntilLoaded, uint32_t bits)
{
    SharedBits shared{bits, nullptr};
    // A failed walk has called addBits on nothing, so there are no bits to take back before
    // returning null.
    if (forEachDependency(id, &addBits, &shared, waitUntilLoaded) != PE_RESULT_NO_ERROR) {
        return nullptr;
    }
    return shared.first;
}

void PDatabaseRegistry::removeSharedBits(PDatabase* database, uint32_t bits)
{
    static_cast<void>(forEachDependency(database, &removeBits, &bits, false));
}

// Two nested walks: the outer one visits the database and its dependencies, and for each of these
// the inner one goes the other way to collect the bits that still have a reason to be there. Bits
// in the lock word beyond that set are cleared.
void PDatabaseRegistry::recomputeSharedBits(PDatabase* database)
{
    static_cast<void>(forEachDependency(
        database,
        [](PDatabase* reached, void*) {
            // The bits that still belong here: the holds on this database and on every database that
            // depends on it.
            struct OwnBits
            {
                PDatabase* exclude;
                uint32_t bits;
            } own{reached, 0};
            static_cast<void>(forEachDependant(
                reached,
                [](PDatabase* dependant, void* context) {
                    OwnBits& collected = *static_cast<OwnBits*>(context);
                    // The inner walk also visits its starting database; that one is skipped here
                    // and its own bits are added separately below.
                    if (dependant != collected.exclude) {
                        PScopedMutexLock guard(getEngineLock(PEngineLock::ReaderBits));
                        collected.bits |= dependant->ownReaderBits;
                    }
                    return true;
                },
                &own, false));
            {
                PScopedMutexLock guard(getEngineLock(PEngineLock::ReaderBits));
                own.bits |= reached->ownReaderBits;
            }
            // For example, lock word reader bits 0110 with collected bits 0010 leave 0100 as
            // stale, and just that bit is released.
            uint32_t stale = reached->lock.getReaderBits() & ~own.bits;
            if (stale != 0) {
                reached->lock.unlockShared(stale);
            }
            return true;
        },
        nullptr, false));
}

namespace {

PDatabaseReference* findEntry(PDatabaseReference* list, uint32_t databaseId)
{
    for (PDatabaseReference* entry = list; entry != nullptr; entry = entry->next) {
        if (entry->databaseId == databaseId) {
            return entry;
        }
    }
    return nullptr;
}

} // namespace

// Keeps three numbers in step: the owner's count in the target's dependants, the target's count in
// the owner's dependencies, and the target's total over its dependants. canUnload relies on that
// total.
PResult PDatabaseRegistry::addReferences(PDatabase* owner, PDatabase* target, uint32_t n, uint32_t& added)
{
    added = 0;
    if (owner == nullptr || target == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    if (n == 0) {
        return PE_RESULT_NO_ERROR;
    }
    {
        // Entries that exist only count up: no list grows, and no reader bit has to follow a new
        // dependency.
        PScopedMutexLock guard(getEngineLock(PEngineLock::DatabaseDependencies));
        PDatabaseReference* dependant = findEntry(target->dependants, owner->id);
        PDatabaseReference* dependency = findEntry(owner->dependencies, target->id);
        // Both entries must exist for the short path; if either is missing, the pair of add calls
        // below creates it.
        if (dependant != nullptr && dependency != nullptr) {
            dependant->referenceCount += n;
            dependency->referenceCount += n;
            target->dependantReferenceCount += n;
            added = n;
            return PE_RESULT_NO_ERROR;
        }
    }
    // The first reference makes the entries (and hands the owner's readers the new dependency);
    // the rest then count up as above.
    PResult result = target->addDependant(owner->id);
    if (result == PE_RESULT_NO_ERROR) {
        result = owner->addDependency(target->id);
    }
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    uint32_t rest = 0;
    // With n = 3, the pair above adds one reference and this call adds the other 2 on the short
    // path, so added becomes 3. With n = 1 it returns at once with rest 0.
    result = addReferences(owner, target, n - 1, rest);
    added = rest + 1;
    return result;
}

PDatabase* PDatabaseRegistry::lockDatabase(uint32_t id, bool waitUntilLoaded)
{
    PDatabase* database = getDatabase(id);
    if (database == nullptr) {
        return nullptr;
    }
    if (waitUntilLoaded) {
        database->waitUntilLoaded();
    }
    // getDatabase has already given up its access to the tree, so waiting for the load or for
    // other holders here does not block threads that want to change the tree.
    database->lock.lockExclusive();
    return database;
}

void PDatabaseRegistry::unlockDatabase(PDatabase* database)
{
    if (database != nullptr) {
        database->lock.unlockExclusive();
    }
}

void PDatabaseRegistry::changeOwnReaderBits(PDatabase* database, uint32_t bits, bool add)
{
    // The change is a read followed by a write, so two holds starting or ending together could
    // lose a bit without the mutex. recomputeSharedBits reads the field under the same mutex.
    PScopedMutexLock guard(getEngineLock(PEngineLock::ReaderBits));
    database->ownReaderBits = add ? database->ownReaderBits | bits : database->ownReaderBits & ~bits;
}

PReaderBitAllocator& PDatabaseRegistry::getDatabaseReaderBits()
{
    return getState().databaseBits;
}

PDatabaseSharedLock::PDatabaseSharedLock(uint32_t databaseId, bool waitUntilLoaded)
{
    PReaderBitAllocator& bits = PDatabaseRegistry::getDatabaseReaderBits();
    bit = bits.take();
    // The bit counts as the database's own before it reaches any lock word, so a recomputation
    // running meanwhile keeps it.
    struct Hold
    {
        uint32_t bit;
        PDatabase* first;
    } hold{bit, nullptr};
    PResult result = PDatabaseRegistry::forEachDependency(
        databaseId,
        [](PDatabase* reached, void* context) {
            Hold& held = *static_cast<Hold*>(context);
            // The walk visits the named database first. Only that one records the bit as its own;
            // the dependencies just carry it in their lock words.
            if (held.first == nullptr) {
                held.first = reached;
                PDatabaseRegistry::changeOwnReaderBits(reached, held.bit, true);
            }
            reached->getLock().lockShared(held.bit);
            return true;
        },
        &hold, waitUntilLoaded);
    // On failure the walk visited nothing, so the bit is in no lock word and can go straight back
    // to the allocator.
    database = result == PE_RESULT_NO_ERROR ? hold.first : nullptr;
    if (database == nullptr) {
        bits.giveBack(bit);
        bit = 0;
    }
}

PDatabaseSharedLock::~PDatabaseSharedLock()
{
    if (database == nullptr) {
        return;
    }
    // The order matters. The bit stays recorded as the database's own until it has left the lock
    // words, so a recomputation does not treat it as stale and release it as well. It returns to
    // the allocator last, so that a new hold cannot receive it while it is still in use.
    PDatabaseRegistry::removeSharedBits(database, bit);
    PDatabaseRegistry::changeOwnReaderBits(database, bit, false);
    PDatabaseRegistry::getDatabaseReaderBits().giveBack(bit);
}

bool PDatabaseRegistry::removeOneUnreferenced()
{
    State& state = getState();
    PDatabase* database = nullptr;
    {
        TreeWrite write(state.treeLock);
        for (PRedBlackTreeNode* node = state.tree.getFirst(); node != nullptr;
             node = state.tree.getNext(node)) {
            // Looks at references alone; unlike canUnload it ignores pins and holds, since this is
            // part of shutting down.
            if (toDatabase(node)->getDependantReferenceCount() == 0) {
                database = toDatabase(node);
                state.tree.erase(node);
                --state.count;
                break;
            }
        }
    }
    PLinkResolver::releaseRequestsOfDatabase(database);
    delete database;
    return database != nullptr;
}

void PDatabaseRegistry::terminate()
{
    State& state = getState();
    // Starts over from the first id after each deletion, because a deletion may leave another
    // database unreferenced. Two databases that link into each other both keep a count above zero
    // and are left for the steps below.
    while (removeOneUnreferenced()) {
    }
    releaseAllDatabaseLinks();
    for (;;) {
        PDatabase* database = nullptr;
        {
            TreeWrite write(state.treeLock);
            PRedBlackTreeNode* node = state.tree.getFirst();
            if (node == nullptr) {
                // Cleared under the exclusive lock, in the same step that finds the tree empty.
                state.active = false;
                return;
            }
            database = toDatabase(node);
            state.tree.erase(node);
            --state.count;
        }
        // The report comes before the deletion because it reads the name, the id and the dependant
        // list from the database itself.
        Ruviv::printf("PLinkResolver::terminate: Database %s (%u 0x%" PRIxPTR
                      ") not unloaded by application (from database tree)\n",
                      database->getName(), database->getId(), reinterpret_cast<uintptr_t>(database));
        for (const PDatabaseReference* entry = database->dependants; entry != nullptr; entry = entry->next) {
            if (entry->databaseId == 0) {
                Ruviv::printf("\tDependant: Application (%u references)\n", entry->referenceCount);
            } else {
                Ruviv::printf("\tDependant: %u (%u references)\n", entry->databaseId, entry->referenceCount);
            }
        }
        delete database;
    }
}

} // namespace Ruviv
