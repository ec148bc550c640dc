#pragma once

#include "base/PError.h"
#include "base/PMemoryBase.h"
#include "base/PNameIndex.h"
#include "base/PPointerList.h"
#include "base/PRedBlackTree.h"
#include "core/PBase.h"
#include "core/PDatabaseLock.h"
#include "core/PObject.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Ruviv {

class PDatabaseClone;
class PDatabaseMonitor;
class PDatabaseTraversal;
class PFreelistAllocator;
class PParser;
class PSmallBlockFreeBatch;
class PSmallBlockRun;
class PStream;
struct PEventFlagRecord;

// One entry of a database's dependant or dependency list: another database and the number of
// links between the two.
struct PDatabaseReference
{
    PDatabaseReference* next = nullptr;
    uint32_t referenceCount = 0;
    uint32_t databaseId = 0;
};

// One slot of a database's class table: the objects filed under one listable class. The slots and
// their objects form one chain: a slot's head links to its first object, the last object of a
// slot to the next slot's head.
struct PClassSlot
{
    PClassListLink head;
    int32_t depth = 0;
    const PClassDescriptor* descriptor = nullptr;
    // Created on first use; shared by every class whose freelist index is this slot.
    PFreelistAllocator* freelist = nullptr;
};

// A named container of PObjects: everything loaded from one file or built at run time lives in
// one database and dies with it. It finds its objects by name, lists them by class (a class with
// all its subclasses in one walk), keeps its scenes, tells monitors of objects coming and going,
// and counts the links it has to and from other databases. Databases are known by their id
// (never 0); PDatabaseRegistry turns an id into a database and destroys databases.
//
// One thread changes a database at a time, holding its lock (getLock) exclusively; the pending
// link count and the dependant and dependency lists are locked internally, because loading
// threads change them while another thread works on the database.
class PDatabase : public PBase, public PMemoryBase, private PRedBlackTreeNode
{
public:
    static PClassDescriptor classDescriptor;

    // Name of the database that holds the objects the engine builds for itself.
    static constexpr const char* kInternalDatabaseName = "RuvivInternalDatabase";
    // Size of the creator, machine and date texts, terminator included.
    static constexpr size_t kStampSize = 256;

    // Creates a database and gives its id. PE_RESULT_NULL_POINTER_ARGUMENT null name;
    // PE_RESULT_NAME_ALREADY_EXISTS when a database of that name exists (id is then that database's id);
    // PE_RESULT_OUT_OF_MEMORY when memory runs out; PE_RESULT_NOT_INITIALIZED before engine initialise.
    [[nodiscard]] static PResult createDatabase(const char* name, const char* directory, uint32_t& id);
    // Id of the internal database, created and marked loaded on the first call; 0 when it cannot
    // be created.
    static uint32_t getInternalDatabase();
    // Id of the internal database when it exists, else 0 (it is not created).
    static uint32_t findInternalDatabase();
    // Number of live databases.
    static uint32_t getDatabaseCount();

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    uint32_t getId() const { return id; }
    const char* getName() const { return name; }
    // Null when none was given.
    const char* getDirectory() const { return directory; }
    // PE_RESULT_NULL_POINTER_ARGUMENT null name; PE_RESULT_NO_ERROR when it is the current name;
    // PE_RESULT_NAME_ALREADY_EXISTS when another database has it; PE_RESULT_OUT_OF_MEMORY without memory (the
    // old name is kept).
    [[nodiscard]] PResult rename(const char* newName);
    // PE_RESULT_NULL_POINTER_ARGUMENT null directory; PE_RESULT_OUT_OF_MEMORY without memory.
    [[nodiscard]] PResult setDirectory(const char* newDirectory);
    const char* getCreator() const { return creator; }
    const char* getCreationMachine() const { return creationMachine; }
    const char* getCreationDate() const { return creationDate; }
    // Three floats each; scale defaults to (1, 1, 1), up to (0, 1, 0).
    void setScale(const float* v);
    void setUp(const float* v);
    const float* getScale() const { return scale; }
    const float* getUp() const { return up; }
    // The pin: while set the database is kept loaded. Set at creation.
    void setHeldByApplication(bool held) { pinned = held; }
    bool isHeldByApplication() const { return pinned; }
    PReaderWriterLock& getLock() { return lock; }

    // Objects.

    // Creates an object of the class named exactly `objectName` without filing it.
    // PE_RESULT_NULL_POINTER_ARGUMENT null name; PE_RESULT_OUT_OF_MEMORY when the object or its name cannot
    // be made (also when the name is taken); the factory's result otherwise. `object` is null unless the
    // result is PE_RESULT_NO_ERROR.
    [[nodiscard]] PResult instantiateObject(const PClassDescriptor* descriptor, const char* objectName,
                                            PObject*& object);
    // Files an object of this database: in the class slot of its nearest listable class and in the
    // name tree, then tells the monitors. PE_RESULT_INVALID_ARGUMENT for an object without name;
    // PE_RESULT_NO_ERROR and nothing done for an object already filed; PE_RESULT_NAME_ALREADY_EXISTS when its
    // name is taken (it then stays in its class slot, untold).
    [[nodiscard]] PResult addObject(PObject* object);
    // Takes an object out of its class slot and the name tree and tells the monitors when it was in
    // either.
    void removeObject(PObject* object);
    // The object of that name, or null.
    PObject* findObject(const char* objectName) const;
    // False for null.
    bool isNameUsed(const char* objectName) const;
    // instantiateObject of class T under exactly `objectName`, then addObject; on failure the
    // object is deleted, `object` is null and the result says why.
    template <typename T> [[nodiscard]] PResult createObject(const char* objectName, T*& object);

    // Database files (PDatabaseFile.h describes the loader hooks and file elements).

    // Loads the file `path` in `directory` (a directory URL) into the database named `path`, made
    // when there is none: from `stream` when given (the caller keeps it), else from a stream opened
    // through the openers and filters, which this call closes and deletes. Holds the database's
    // lock while it loads and marks it loaded. The database's id; 0 for a null path or directory,
    // a stream that cannot be opened, or a failed load, after which the database is unpinned and
    // unloaded together with every other database nothing keeps (PDatabaseRegistry::unloadOneDatabase).
    static uint32_t loadDatabase(const char* path, const char* directory, PStream* stream);
    // The same with the outcome: 0 and the id, or PE_RESULT_NULL_POINTER_ARGUMENT for a null path
    // or directory, PE_RESULT_FILE_NOT_FOUND for a stream that cannot be opened, the failure of
    // making the database, or the load's own failure (id 0).
    [[nodiscard]] static PResult loadDatabase(const char* path, const char* directory, PStream* stream,
                                              uint32_t& id);
    // Reads the stream into this database by its first bytes: a binary or XML database file, a
    // COLLADA document (given to the loader hooks), anything else kept whole as one PBinaryObject
    // named "object". PE_RESULT_ACCESS_DENIED fewer than 8 bytes; PE_RESULT_CORRUPT_DATA an XML text naming
    // neither "RUVV" nor "COLLADA", every loader hook failed, or an element of an unregistered class;
    // PE_RESULT_INSUFFICIENT_INFORMATION a COLLADA document and no hook; PE_RESULT_OUT_OF_MEMORY without
    // memory (also when "object" exists already); else the parser's or an object's failure, or the
    // links-complete hooks' result. Objects read before a failure stay. The caller holds the lock.
    [[nodiscard]] PResult loadFromStream(PStream* stream);
    // Creates an object of the class of the parser's current element and loads it; `object` is
    // null (with 0) for an element of a class without factory, and null after a failure, whose
    // result is returned (the object is then deleted).
    [[nodiscard]] PResult loadObject(PParser& parser, PObject*& object);
    // Writes the database in the binary form (two passes) or the XML form: the "RUVVDATABASE"
    // element with the stamps, a "TYPEINFO" element per class in use, then the objects without
    // owner grouped in "LIBRARY" elements by their class below PObject. PE_RESULT_OUT_OF_MEMORY without
    // memory for the parser; PE_RESULT_UNKNOWN_ERROR when the save did not complete. The caller closes the
    // stream (only after success: a file stream then keeps the old file).
    [[nodiscard]] PResult saveToStream(PStream* stream, bool binary);
    // saveToStream into the file `fileName` in `directory` (a directory URL): the new file replaces
    // the old one only after every write and the close succeeded. PE_RESULT_UNKNOWN_ERROR when the file
    // cannot be opened, the save failed or the close failed.
    [[nodiscard]] PResult saveToFile(const char* fileName, const char* directory, bool binary);
    // Copies every object without owner (scenes last, added as scenes) into a new database named
    // `name`: through `handler` when given (it becomes the handler's target; the caller then calls
    // handler->resolveLinks, and destroys the handler without it after a failure), else with the
    // default handler, after which the copies' links-complete hooks run. Marks the copy loaded.
    // The new database's id; 0 on failure (PE_RESULT_NULL_POINTER_ARGUMENT null name or directory, the
    // creation's or a clone's result in `result` when given), leaving no new database behind. The caller
    // holds this database's lock.
    uint32_t cloneDatabase(PDatabaseClone* handler, const char* name, const char* directory, PResult* result);

    // Writes into `buffer` (size bytes) a name no object of this database has: `base` itself when
    // free, else base followed by the global counter written as letters ("A" + each 4 bits, lowest
    // first), the counter advancing on each collision. PE_RESULT_NULL_POINTER_ARGUMENT null buffer or base;
    // PE_RESULT_INSUFFICIENT_DATA when the buffer has fewer than strlen(base) + 9 bytes;
    // PE_RESULT_RESOURCE_UNAVAILABLE after maxTries collisions. The base is plain text.
    [[nodiscard]] PResult makeUniqueName(char* buffer, const char* base, size_t size,
                                         uint32_t maxTries) const;
    // The global counter of unique names (0 at program start); the setter is for tools and tests
    // that need reproducible names.
    static uint32_t getUniqueNameCounter();
    static void setUniqueNameCounter(uint32_t value);

    // Scenes: root nodes (objects of the class registered as "ROOTNODE"). addScene:
    // PE_RESULT_INVALID_ARGUMENT unless root is a root node; PE_RESULT_OUT_OF_MEMORY without memory.
    // removeScene: PE_RESULT_INVALID_ARGUMENT unless root is a listed root node.
    [[nodiscard]] PResult addScene(PObject* root);
    [[nodiscard]] PResult removeScene(PObject* root);
    const PPointerList& getScenes() const { return scenes; }

    // releaseLinks of every object (deleting the user data objects own).
    void releaseAllLinks();
    // Gives the wholly free blocks of the class freelists back; deletes emptied freelists.
    // PE_RESULT_NO_ERROR.
    [[nodiscard]] PResult trimClassFreelists();
    // onCloneComplete of every object; the first non-zero result stops and is returned.
    [[nodiscard]] PResult callOnCloneComplete();

    // Links between databases.

    // Counts a link request of this database not resolved yet. PE_RESULT_NO_ERROR.
    [[nodiscard]] PResult addPendingLink();
    // PE_RESULT_INSUFFICIENT_DATA when the count is already 0; otherwise lowers it. PE_RESULT_NO_ERROR.
    [[nodiscard]] PResult removePendingLink();
    // Lowers the count by n under one lock: PE_RESULT_INSUFFICIENT_DATA (nothing changed) when it is
    // below n. PE_RESULT_NO_ERROR.
    [[nodiscard]] PResult removePendingLinks(uint32_t n);
    [[nodiscard]] PResult getPendingLinkCount(uint32_t& count) const;
    // Another database links into this one (id 0 stands for the application): one more reference
    // from it. PE_RESULT_OUT_OF_MEMORY without memory.
    [[nodiscard]] PResult addDependant(uint32_t databaseId);
    // This database links into another one: one more reference to it. PE_RESULT_OUT_OF_MEMORY without memory.
    [[nodiscard]] PResult addDependency(uint32_t databaseId);
    // One reference less; an entry reaching 0 disappears. PE_RESULT_UNKNOWN_ERROR when the id is not listed.
    [[nodiscard]] PResult removeDependant(uint32_t databaseId);
    [[nodiscard]] PResult removeDependency(uint32_t databaseId);
    // Copy up to n listed ids into ids. PE_RESULT_NULL_POINTER_ARGUMENT null ids; PE_RESULT_INSUFFICIENT_DATA
    // when more entries exist than were copied.
    [[nodiscard]] PResult getDependencies(uint32_t* ids, uint32_t n) const;
    [[nodiscard]] PResult getDependants(uint32_t* ids, uint32_t n) const;
    // Number of entries of each list.
    uint32_t getDependencyCount() const;
    uint32_t getDependantCount() const;
    // Sum of the dependants' references: while above 0 the database must stay loaded.
    uint32_t getDependantReferenceCount() const;

    // Marks the database loaded and releases every thread waiting for it; when no links of it or
    // of what it depends on are pending any more, its links-complete hooks run (however it was
    // filled: read by loadFromStream or built in code).
    void setLoaded();
    // setLoaded without telling the hooks, for a load or a clone that tells them itself.
    void markLoaded();

    // Visits the objects in the order of the name tree until a visit answers false (then false).
    // A visit may remove or delete the object it is given, no other.
    bool traverse(PDatabaseTraversal& traversal);
    // Returns once the database is loaded.
    void waitUntilLoaded();
    bool isLoaded() const { return loaded.load(std::memory_order_acquire); }

    // The database's freelist for objects of `descriptor`, created on first use; null for a class
    // without object size (its objects come from the heap) or when it cannot be created.
    PFreelistAllocator* getClassFreelist(const PClassDescriptor& descriptor);
    // Makes room in the name index for `count` more objects (a load that knows its counts); a failure
    // only costs speed.
    void reserveNames(uint32_t count);
    // The class table: one slot per listable class in listing order, plus the end slot.
    const PClassSlot* getClassSlots() const { return classSlots; }
    uint32_t getClassSlotCount() const { return classSlotCount; }

private:
    friend class PDatabaseRegistry;
    friend class PDatabaseListableIteratorBase;
    friend class PDatabaseMonitor;
    friend class PObject;

    PDatabase() = default;
    ~PDatabase() override;
    [[nodiscard]] PResult construct(const char* databaseName, const char* databaseDirectory);
    [[nodiscard]] PResult createClassTable();
    void destroyClassTable();
    // releaseLinks, then onDatabaseTeardown, of every object, on one walk.
    void releaseLinksForTeardown();
    // The object of the link (none for a slot head) lets go of its links and of the objects its hook
    // releases.
    void releaseForTeardown(PClassListLink* link);
    // True for the head of a class slot, false for an object's link.
    bool isSlotHead(const PClassListLink* link) const;
    // The teardown walks' look-ahead, which runs kTeardownLookahead links in front of them: it asks
    // for the owner of the object at teardownAhead (a teardown hook mostly reaches it, and it stands
    // far from the object), its first bytes, where its class is found, and those right behind its
    // object part, where a subclass keeps its first fields; and for the objects a few links further
    // on, guessed from the stride of the chain. Moves teardownAhead on.
    void startTeardownLookahead();
    void advanceTeardownLookahead();
    // True when no object can reach another during teardown but through the node tree: no monitor
    // listens, no object holds user data, and every listed object's class vouches for its teardown
    // (PObject::getTeardownPlainClass).
    bool canTearDownInWindows() const;
    // Drops the name tree and the index whole (see destroyObjects).
    void abandonNames();
    // Takes the object of the link out of the abandoned names (its name into the batch) and deletes
    // it when it has no owner.
    void releaseForDeletion(PClassListLink* link, PSmallBlockFreeBatch& names);
    // Deletes the objects still listed after the deleting walk.
    void deleteOwnedLeftovers();
    void destroyObjects();
    // releaseLinksForTeardown and destroyObjects a window of objects at a time, where
    // canTearDownInWindows allows it.
    void destroyObjectsInWindows();
    void addToClassList(PObject* object);
    // The filed object of that name key, or null.
    PObject* findByKey(uint32_t hash, const char* objectName) const;
    // addObject; with slotOnTakenName clear, an object whose name is taken is not put in its class
    // slot either (a rename of an unfiled object so changes nothing when it fails).
    [[nodiscard]] PResult fileObject(PObject* object, bool slotOnTakenName);
    // Database files (PDatabaseLoad.cpp, PDatabaseSave.cpp).
    [[nodiscard]] PResult readFileElements(PParser& parser);
    void readStamps(PParser& parser);
    [[nodiscard]] PResult writeFilePass(PParser& parser, bool measuring);

    static PDatabase* fromTreeNode(PRedBlackTreeNode* node) { return static_cast<PDatabase*>(node); }
    PRedBlackTreeNode* getTreeNode() { return this; }

    uint32_t id = 0;
    // Interned (PSearchPath::internDirectory): shared, never freed by the database.
    const char* directory = nullptr;
    PReaderWriterLock lock;
    uint32_t pendingLinkCount = 0;
    PDatabaseMonitor* monitors = nullptr;
    PPointerList scenes;
    PClassSlot* classSlots = nullptr;
    uint32_t classSlotCount = 0;
    // The objects by name: the tree keeps their order, the index finds them.
    PRedBlackTree nameTree;
    PNameIndex nameIndex;
    char creator[kStampSize] = {};
    char creationMachine[kStampSize] = {};
    char creationDate[kStampSize] = {};
    char* name = nullptr;
    float scale[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    float up[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    uint32_t dependantReferenceCount = 0;
    PDatabaseReference* dependants = nullptr;
    PDatabaseReference* dependencies = nullptr;
    PEventFlagRecord* loadedEvent = nullptr;
    // While a file loads: the loading thread's source of the loaded objects' names.
    PSmallBlockRun* loadNames = nullptr;
    // Set by the loading thread, read by any thread that waits for or looks at the load.
    std::atomic<bool> loaded{false};
    bool pinned = true;
    // Set once destroyObjects dropped the name tree and index whole.
    bool namesAbandoned = false;
    // The link the teardown walks go on with, and the one the first walk asks for ahead of it;
    // removeObject moves them past an object that leaves.
    PClassListLink* teardownNext = nullptr;
    PClassListLink* teardownAhead = nullptr;
    // The link behind the window a windowed teardown releases before it deletes it.
    PClassListLink* teardownWindowEnd = nullptr;
    // The look-ahead's stride of the run it stands in, and its last step between two links.
    uintptr_t teardownStride = 0;
    uintptr_t teardownLastStep = 0;
    // Listed objects whose class does not vouch for its teardown, and user-data entries held by the
    // database's objects: while either is not 0 the database tears down in two whole walks.
    uint32_t teardownReachingObjects = 0;
    uint32_t userDataEntryCount = 0;
    // The reader bits of the shared holds taken on this database itself (PDatabaseSharedLock),
    // changed under the engine's reader-bit lock.
    uint32_t ownReaderBits = 0;
    bool counted = false;
};

template <typename T> PResult PDatabase::createObject(const char* objectName, T*& object)
{
    object = nullptr;
    PObject* created = nullptr;
    PResult result = instantiateObject(&T::classDescriptor, objectName, created);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    result = addObject(created);
    if (result != PE_RESULT_NO_ERROR) {
        delete created;
        return result;
    }
    object = static_cast<T*>(created);
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
