#include "core/PDatabase.h"

#include "base/PEventFlag.h"
#include "base/PFreelistAllocator.h"
#include "base/PHashName.h"
#include "base/PMemory.h"
#include "base/PMutex.h"
#include "base/PPlatform.h"
#include "base/PPrint.h"
#include "base/PSmallBlockPool.h"
#include "core/PDatabaseIterator.h"
#include "core/PDatabaseRegistry.h"
#include "core/PDatabaseTraversal.h"
#include "core/PEngineSettings.h"
#include "core/PLinkResolver.h"
#include "core/PSearchPath.h"

#include <atomic>
#include <cstring>
#include <new>

namespace Ruviv {

namespace {

uint32_t creatorAttributeId = 0;
uint32_t creationMachineAttributeId = 0;
uint32_t creationDateAttributeId = 0;
uint32_t scaleAttributeId = 0;
uint32_t upAttributeId = 0;
const PAttributeDescriptor kDatabaseAttributes[] = {
    {"creator", &creatorAttributeId, PAttributeType::String},
    {"creationMachine", &creationMachineAttributeId, PAttributeType::String},
    {"creationDate", &creationDateAttributeId, PAttributeType::String},
    {"scale", &scaleAttributeId, PAttributeType::Float3},
    {"up", &upAttributeId, PAttributeType::Float3},
};

// Database ids start at 1 and are never reused; taken under the database-id lock.
uint32_t nextDatabaseId = 1;
std::atomic<uint32_t> liveDatabaseCount{0};
std::atomic<uint32_t> internalDatabaseId{0};
// Suffix counter of unique names, shared by all databases; advanced only on collisions.
std::atomic<uint32_t> uniqueNameCounter{0};

// Names are given back in batches of this size under one pool lock.
constexpr uint32_t kNameFreeBatchSize = 256;
// The teardown walks ask for the owner of the object this many links ahead of the one they handle.
constexpr uint32_t kTeardownLookahead = 8;
// ... and, from there, for the object this many links further on, guessed from the step between links.
constexpr uintptr_t kTeardownStrideLookahead = 4;
// Objects a windowed teardown releases before it deletes them: few enough that they are still in the
// first-level cache when the deleting walk comes back over them.
constexpr uint32_t kTeardownWindow = 64;
// Alignment of objects made in class freelists.
constexpr size_t kObjectAlignment = 16;

char* copyText(const char* text)
{
    size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(PSmallBlockPool::allocate(size));
    if (copy != nullptr) {
        std::memcpy(copy, text, size);
    }
    return copy;
}

PDatabaseReference* findReference(PDatabaseReference* list, uint32_t databaseId)
{
    for (PDatabaseReference* entry = list; entry != nullptr; entry = entry->next) {
        if (entry->databaseId == databaseId) {
            return entry;
        }
    }
    return nullptr;
}

PResult addReference(PDatabaseReference*& list, uint32_t databaseId)
{
    if (PDatabaseReference* entry = findReference(list, databaseId)) {
        ++entry->referenceCount;
        return PE_RESULT_NO_ERROR;
    }
    void* memory = PMemory::allocate(sizeof(PDatabaseReference));
    if (memory == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    list = new (memory) PDatabaseReference{list, 1, databaseId};
    return PE_RESULT_NO_ERROR;
}

// 9 when the id is not listed; `removed` tells whether its entry disappeared.
PResult removeReference(PDatabaseReference*& list, uint32_t databaseId, bool& removed)
{
    removed = false;
    for (PDatabaseReference** link = &list; *link != nullptr; link = &(*link)->next) {
        PDatabaseReference* entry = *link;
        if (entry->databaseId != databaseId) {
            continue;
        }
        if (--entry->referenceCount == 0) {
            *link = entry->next;
            PMemory::freeAligned(entry);
            removed = true;
        }
        return PE_RESULT_NO_ERROR;
    }
    return PE_RESULT_UNKNOWN_ERROR;
}

PResult copyReferenceIds(const PDatabaseReference* list, uint32_t* ids, uint32_t n)
{
    if (ids == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    uint32_t copied = 0;
    for (const PDatabaseReference* entry = list; entry != nullptr; entry = entry->next) {
        if (copied == n) {
            return PE_RESULT_INSUFFICIENT_DATA;
        }
        ids[copied++] = entry->databaseId;
    }
    return PE_RESULT_NO_ERROR;
}

uint32_t countReferences(const PDatabaseReference* list)
{
    uint32_t count = 0;
    for (; list != nullptr; list = list->next) {
        ++count;
    }
    return count;
}

void freeReferences(PDatabaseReference*& list)
{
    while (list != nullptr) {
        PDatabaseReference* entry = list;
        list = entry->next;
        PMemory::freeAligned(entry);
    }
}

// Takes a class-list link out of its chain and clears it; false when it was in none.
bool unchain(PClassListLink* link)
{
    if (link->previous == nullptr) {
        return false;
    }
    *link->previous = link->next;
    if (link->next != nullptr) {
        link->next->previous = link->previous;
    }
    link->next = nullptr;
    link->previous = nullptr;
    return true;
}

// Asks for the lines of the object whose class-list link lies at `address`: the link stands 48 bytes
// into the object, so the line before it holds the allocation header, the class and the name, and the
// line after it the object's last fields and a subclass's first ones.
void prefetchObjectAround(uintptr_t address)
{
    __builtin_prefetch(reinterpret_cast<const void*>(address - 64));
    __builtin_prefetch(reinterpret_cast<const void*>(address));
    __builtin_prefetch(reinterpret_cast<const void*>(address + 64));
}

// Asks for the object kTeardownStrideLookahead links behind `next`, which follows `link`, guessed
// from the stride of the run they stand in: the objects of one freelist block are met one element
// apart, from the newest, and every few links the chain goes on to another block somewhere else.
// When the step from `link` breaks the run, `next` starts another block, and every object up to the
// one guessed is asked for at once. A guess only asks for memory: a wrong one reads nothing.
void prefetchAlongStride(uintptr_t& stride, uintptr_t& lastStep, const PClassListLink* link,
                         const PClassListLink* next)
{
    const auto here = reinterpret_cast<uintptr_t>(next);
    const uintptr_t step = here - reinterpret_cast<uintptr_t>(link);
    if (step == lastStep) {
        stride = step;
        prefetchObjectAround(here + stride * kTeardownStrideLookahead);
    } else {
        for (uintptr_t i = 1; i <= kTeardownStrideLookahead; ++i) {
            prefetchObjectAround(here + stride * i);
        }
    }
    lastStep = step;
}

bool isRootNode(const PObject* root)
{
    const PClassDescriptor* rootNodeClass = PClassDescriptor::findByElementName("ROOTNODE");
    return root != nullptr && rootNodeClass != nullptr && root->isA(rootNodeClass);
}

} // namespace

PClassDescriptor PDatabase::classDescriptor("RUVVDATABASE", nullptr, &PBase::classDescriptor,
                                            kDatabaseAttributes,
                                            sizeof(kDatabaseAttributes) / sizeof(kDatabaseAttributes[0]));

PResult PDatabase::createDatabase(const char* databaseName, const char* databaseDirectory,
                                  uint32_t& databaseId)
{
    databaseId = 0;
    if (databaseName == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    if (PClassDescriptor::getListableClasses() == nullptr || !PDatabaseRegistry::isInitialised()) {
        return PE_RESULT_NOT_INITIALIZED;
    }
    if (PDatabase* existing = PDatabaseRegistry::findDatabaseByName(databaseName)) {
        databaseId = existing->id;
        return PE_RESULT_NAME_ALREADY_EXISTS;
    }
    auto* database = new PDatabase();
    if (database == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    PResult result = database->construct(databaseName, databaseDirectory);
    if (result != PE_RESULT_NO_ERROR) {
        delete database;
        return result;
    }
    databaseId = database->id;
    return PE_RESULT_NO_ERROR;
}

PResult PDatabase::construct(const char* databaseName, const char* databaseDirectory)
{
    name = copyText(databaseName);
    if (name == nullptr || createEventFlag(&loadedEvent) != PE_RESULT_NO_ERROR) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    if (databaseDirectory != nullptr) {
        directory = PSearchPath::internDirectory(databaseDirectory);
        if (directory == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
    }
    // Stamps that cannot be read, or are cut at the buffer size, are still fine as stamps.
    (void)getUserName(creator, sizeof(creator));
    (void)getComputerName(creationMachine, sizeof(creationMachine));
    (void)getDateTimeText(creationDate, sizeof(creationDate));
    PResult result = createClassTable();
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    {
        PScopedMutexLock guard(getEngineLock(PEngineLock::DatabaseIds));
        id = nextDatabaseId++;
    }
    result = PDatabaseRegistry::addDatabase(this);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    ++liveDatabaseCount;
    counted = true;
    return PE_RESULT_NO_ERROR;
}

uint32_t PDatabase::getInternalDatabase()
{
    uint32_t existing = internalDatabaseId.load();
    if (existing != 0) {
        return existing;
    }
    uint32_t created = 0;
    PResult result = createDatabase(kInternalDatabaseName, nullptr, created);
    if (result != PE_RESULT_NO_ERROR && result != PE_RESULT_NAME_ALREADY_EXISTS) {
        return 0;
    }
    PDatabaseRegistry::getDatabase(created)->setLoaded();
    internalDatabaseId.store(created);
    return created;
}

uint32_t PDatabase::findInternalDatabase()
{
    return internalDatabaseId.load();
}

uint32_t PDatabase::getDatabaseCount()
{
    return liveDatabaseCount.load();
}

PResult PDatabase::createClassTable()
{
    uint32_t listableCount = PClassDescriptor::getListableClassCount();
    const PListableClass* listable = PClassDescriptor::getListableClasses();
    uint32_t count = listableCount + 1;
    auto* slots = static_cast<PClassSlot*>(PMemory::allocate(size_t{count} * sizeof(PClassSlot)));
    if (slots == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    for (uint32_t i = 0; i < count; ++i) {
        PClassSlot* slot = new (&slots[i]) PClassSlot();
        if (i < listableCount) {
            slot->descriptor = listable[i].descriptor;
            slot->depth = listable[i].depth;
            slot->head.next = &slots[i + 1].head;
        }
        if (i > 0) {
            slot->head.previous = &slots[i - 1].head.next;
        }
    }
    classSlots = slots;
    classSlotCount = count;
    return PE_RESULT_NO_ERROR;
}

void PDatabase::destroyClassTable()
{
    for (uint32_t i = 0; i < classSlotCount; ++i) {
        if (PFreelistAllocator* freelist = classSlots[i].freelist) {
            freelist->~PFreelistAllocator();
            PMemory::freeAligned(freelist);
        }
    }
    PMemory::freeAligned(classSlots);
    classSlots = nullptr;
    classSlotCount = 0;
}

PFreelistAllocator* PDatabase::getClassFreelist(const PClassDescriptor& descriptor)
{
    int32_t index = descriptor.getFreelistIndex();
    if (descriptor.getObjectSize() == 0 || descriptor.getListableIndex() < 0 || index < 0 ||
        static_cast<uint32_t>(index) + 1 >= classSlotCount) {
        return nullptr;
    }
    PClassSlot& slot = classSlots[index];
    if (slot.freelist == nullptr) {
        void* memory = PMemory::allocate(sizeof(PFreelistAllocator));
        if (memory == nullptr) {
            return nullptr;
        }
        // Elements of a multiple of 16 bytes keep every object behind its header 16-byte aligned.
        size_t objectSize =
            (size_t{descriptor.getObjectSize()} + kObjectAlignment - 1) & ~(kObjectAlignment - 1);
        slot.freelist = new (memory)
            PFreelistAllocator(objectSize + PMemoryBase::kHeaderSize,
                               slot.descriptor->getFreelistBlockCount(), slot.descriptor->getFreelistName());
    }
    return slot.freelist;
}

PResult PDatabase::rename(const char* newName)
{
    if (newName == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    if (std::strcmp(newName, name) == 0) {
        return PE_RESULT_NO_ERROR;
    }
    if (PDatabaseRegistry::findDatabaseByName(newName) != nullptr) {
        return PE_RESULT_NAME_ALREADY_EXISTS;
    }
    char* copy = copyText(newName);
    if (copy == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    PSmallBlockPool::free(name);
    name = copy;
    return PE_RESULT_NO_ERROR;
}

PResult PDatabase::setDirectory(const char* newDirectory)
{
    if (newDirectory == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    const char* interned = PSearchPath::internDirectory(newDirectory);
    if (interned == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    directory = interned;
    return PE_RESULT_NO_ERROR;
}

void PDatabase::setScale(const float* v)
{
    scale[0] = v[0];
    scale[1] = v[1];
    scale[2] = v[2];
}

void PDatabase::setUp(const float* v)
{
    up[0] = v[0];
    up[1] = v[1];
    up[2] = v[2];
}

PResult PDatabase::instantiateObject(const PClassDescriptor* descriptor, const char* objectName,
                                     PObject*& object)
{
    object = nullptr;
    if (objectName == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    if (descriptor == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    PObject* created = nullptr;
    PResult result = descriptor->createObject(this, objectName, created);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    if (created->getName() == nullptr) {
        delete created;
        return PE_RESULT_OUT_OF_MEMORY;
    }
    object = created;
    return PE_RESULT_NO_ERROR;
}

void PDatabase::addToClassList(PObject* object)
{
    const PClassDescriptor* const type = object->getType();
    const PClassDescriptor* descriptor = type;
    while (descriptor != nullptr && descriptor->getListableIndex() < 0) {
        descriptor = descriptor->getParent();
    }
    RUVIV_ASSERT(descriptor != nullptr &&
                     static_cast<uint32_t>(descriptor->getListableIndex()) + 1 < classSlotCount,
                 "PDatabase::addObject: %s has no listable class", object->getName());
    if (descriptor == nullptr ||
        static_cast<uint32_t>(descriptor->getListableIndex()) + 1 >= classSlotCount) {
        return;
    }
    PClassListLink& slotHead = classSlots[descriptor->getListableIndex()].head;
    PClassListLink* link = object->getClassListLink();
    link->next = slotHead.next;
    link->previous = &slotHead.next;
    slotHead.next->previous = &link->next;
    slotHead.next = link;
    object->reachesOthersOnTeardown = object->getTeardownPlainClass() != type;
    teardownReachingObjects += object->reachesOthersOnTeardown ? 1 : 0;
}

PResult PDatabase::addObject(PObject* object)
{
    return fileObject(object, true);
}

PResult PDatabase::fileObject(PObject* object, bool slotOnTakenName)
{
    if (object == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    if (object->getName() == nullptr) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    RUVIV_ASSERT(object->database == this, "PDatabase::addObject: %s belongs to another database",
                 object->getName());
    if (object->isInTree()) {
        return PE_RESULT_NO_ERROR;
    }
    // With slotOnTakenName clear, a taken name leaves the object as unfiled as it was.
    const bool unslotted = object->getClassListLink()->previous == nullptr;
    if (unslotted && slotOnTakenName) {
        addToClassList(object);
    }
    // The tree's descent both places the name and rejects a taken one; the index follows it.
    PResult result = nameTree.insert(object);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    nameIndex.insert(object);
    if (unslotted && !slotOnTakenName) {
        addToClassList(object);
    }
    for (PDatabaseMonitor* monitor = monitors; monitor != nullptr; monitor = monitor->getNext()) {
        monitor->objectAdded(object);
    }
    return PE_RESULT_NO_ERROR;
}

void PDatabase::removeObject(PObject* object)
{
    if (object == nullptr) {
        return;
    }
    PClassListLink* link = object->getClassListLink();
    if (link == teardownNext) {
        teardownNext = link->next;
    }
    if (link == teardownAhead) {
        teardownAhead = link->next;
    }
    if (link == teardownWindowEnd) {
        teardownWindowEnd = link->next;
    }
    // The link's null next makes an iterator that stands on this object end its walk.
    bool wasFiled = unchain(link);
    if (wasFiled && object->reachesOthersOnTeardown) {
        object->reachesOthersOnTeardown = false;
        --teardownReachingObjects;
    }
    if (object->isInTree()) {
        if (namesAbandoned) {
            // The tree and the index were dropped whole: the object only leaves them, and its
            // destructor frees its name.
            PRedBlackTree::release(object);
        } else {
            nameTree.erase(object);
            nameIndex.erase(object);
        }
        wasFiled = true;
    }
    if (!wasFiled) {
        return;
    }
    for (PDatabaseMonitor* monitor = monitors; monitor != nullptr;) {
        PDatabaseMonitor* following = monitor->getNext();
        monitor->objectRemoved(object);
        monitor = following;
    }
}

PObject* PDatabase::findObject(const char* objectName) const
{
    if (objectName == nullptr) {
        return nullptr;
    }
    return findByKey(hashName(objectName), objectName);
}

PObject* PDatabase::findByKey(uint32_t hash, const char* objectName) const
{
    const PNameKey key{hash, objectName};
    // Names made or read in order sort next to the one filed last, where no object is: the index,
    // whose inserts then stay queued, is not asked.
    if (nameTree.isFreeNextToLast(&key)) {
        return nullptr;
    }
    nameIndex.flush();
    if (nameIndex.isUsable()) {
        PNameTreeNode* node = nameIndex.find(hash, objectName);
        return node != nullptr ? PObject::fromNameNode(node) : nullptr;
    }
    PRedBlackTreeNode* node = nameTree.find(&key);
    return node != nullptr ? PObject::fromNameNode(node) : nullptr;
}

bool PDatabase::isNameUsed(const char* objectName) const
{
    return findObject(objectName) != nullptr;
}

PResult PDatabase::makeUniqueName(char* buffer, const char* base, size_t size, uint32_t maxTries) const
{
    if (buffer == nullptr || base == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    size_t length = std::strlen(base);
    // Room for the longest suffix: eight letters of a 32-bit counter.
    if (size == 0 || length + 8 > size - 1) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    std::memmove(buffer, base, length + 1);
    const uint32_t baseHash = hashName(buffer);
    if (findByKey(baseHash, buffer) == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    uint32_t value = uniqueNameCounter.load();
    for (uint32_t tries = 0;; ++tries) {
        if (tries == maxTries) {
            return PE_RESULT_RESOURCE_UNAVAILABLE;
        }
        char* suffix = buffer + length;
        for (uint32_t rest = value; rest != 0; rest >>= 4) {
            *suffix++ = static_cast<char>('A' + (rest & 15));
        }
        *suffix = '\0';
        if (findByKey(continueHashName(baseHash, buffer + length), buffer) == nullptr) {
            return PE_RESULT_NO_ERROR;
        }
        value = ++uniqueNameCounter;
    }
}

void PDatabase::reserveNames(uint32_t count)
{
    const uint32_t held = nameIndex.getCount();
    if (count <= UINT32_MAX - held) {
        (void)nameIndex.reserve(held + count);
    }
}

uint32_t PDatabase::getUniqueNameCounter()
{
    return uniqueNameCounter.load();
}

void PDatabase::setUniqueNameCounter(uint32_t value)
{
    uniqueNameCounter.store(value);
}

PResult PDatabase::addScene(PObject* root)
{
    if (!isRootNode(root)) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    return scenes.append(root) != nullptr ? PE_RESULT_NO_ERROR : PE_RESULT_OUT_OF_MEMORY;
}

PResult PDatabase::removeScene(PObject* root)
{
    if (!isRootNode(root) || !scenes.remove(root)) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    return PE_RESULT_NO_ERROR;
}

void PDatabase::releaseAllLinks()
{
    for (PDatabaseListableIterator<PObject> it(this); it.isValid(); it.next()) {
        it.getCurrent()->releaseLinks();
    }
}

PResult PDatabase::trimClassFreelists()
{
    for (uint32_t i = 0; i < classSlotCount; ++i) {
        PFreelistAllocator*& freelist = classSlots[i].freelist;
        if (freelist == nullptr) {
            continue;
        }
        freelist->releaseFreeBlocks();
        if (freelist->getBlockCount() == 0) {
            freelist->~PFreelistAllocator();
            PMemory::freeAligned(freelist);
            freelist = nullptr;
        }
    }
    return PE_RESULT_NO_ERROR;
}

PResult PDatabase::callOnCloneComplete()
{
    for (PDatabaseListableIterator<PObject> it(this); it.isValid(); it.next()) {
        PResult result = it.getCurrent()->onCloneComplete();
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return PE_RESULT_NO_ERROR;
}

PResult PDatabase::addPendingLink()
{
    PScopedMutexLock guard(getEngineLock(PEngineLock::PendingLinks));
    ++pendingLinkCount;
    return PE_RESULT_NO_ERROR;
}

PResult PDatabase::removePendingLink()
{
    return removePendingLinks(1);
}

PResult PDatabase::removePendingLinks(uint32_t n)
{
    PScopedMutexLock guard(getEngineLock(PEngineLock::PendingLinks));
    if (pendingLinkCount < n) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    pendingLinkCount -= n;
    return PE_RESULT_NO_ERROR;
}

PResult PDatabase::getPendingLinkCount(uint32_t& count) const
{
    PScopedMutexLock guard(getEngineLock(PEngineLock::PendingLinks));
    count = pendingLinkCount;
    return PE_RESULT_NO_ERROR;
}

PResult PDatabase::addDependant(uint32_t databaseId)
{
    PScopedMutexLock guard(getEngineLock(PEngineLock::DatabaseDependencies));
    PResult result = addReference(dependants, databaseId);
    if (result == PE_RESULT_NO_ERROR) {
        ++dependantReferenceCount;
    }
    return result;
}

PResult PDatabase::addDependency(uint32_t databaseId)
{
    bool added = false;
    {
        PScopedMutexLock guard(getEngineLock(PEngineLock::DatabaseDependencies));
        added = findReference(dependencies, databaseId) == nullptr;
        PResult result = addReference(dependencies, databaseId);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    // Whoever reads this database now reads the new dependency too, so it takes their reader
    // bits. This runs after the dependency lock is released: the registry's walk takes the tree's
    // lock first and that mutex second.
    uint32_t bits = lock.getReaderBits();
    if (added && bits != 0 && id != findInternalDatabase()) {
        static_cast<void>(PDatabaseRegistry::addSharedBits(databaseId, false, bits));
    }
    return PE_RESULT_NO_ERROR;
}

PResult PDatabase::removeDependant(uint32_t databaseId)
{
    bool removed = false;
    {
        PScopedMutexLock guard(getEngineLock(PEngineLock::DatabaseDependencies));
        PResult result = removeReference(dependants, databaseId, removed);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        --dependantReferenceCount;
    }
    // The readers of the database that stopped depending on this one no longer read it: their
    // bits leave this database and what it depends on (outside the dependency lock, as above).
    if (removed) {
        PDatabaseRegistry::recomputeSharedBits(this);
    }
    return PE_RESULT_NO_ERROR;
}

PResult PDatabase::removeDependency(uint32_t databaseId)
{
    PScopedMutexLock guard(getEngineLock(PEngineLock::DatabaseDependencies));
    bool removed = false;
    return removeReference(dependencies, databaseId, removed);
}

PResult PDatabase::getDependencies(uint32_t* ids, uint32_t n) const
{
    PScopedMutexLock guard(getEngineLock(PEngineLock::DatabaseDependencies));
    return copyReferenceIds(dependencies, ids, n);
}

PResult PDatabase::getDependants(uint32_t* ids, uint32_t n) const
{
    PScopedMutexLock guard(getEngineLock(PEngineLock::DatabaseDependencies));
    return copyReferenceIds(dependants, ids, n);
}

uint32_t PDatabase::getDependencyCount() const
{
    PScopedMutexLock guard(getEngineLock(PEngineLock::DatabaseDependencies));
    return countReferences(dependencies);
}

uint32_t PDatabase::getDependantCount() const
{
    PScopedMutexLock guard(getEngineLock(PEngineLock::DatabaseDependencies));
    return countReferences(dependants);
}

uint32_t PDatabase::getDependantReferenceCount() const
{
    PScopedMutexLock guard(getEngineLock(PEngineLock::DatabaseDependencies));
    return dependantReferenceCount;
}

void PDatabase::setLoaded()
{
    markLoaded();
    // Links that all completed while the database was being filled told nobody: it was not
    // loaded then. The notification does nothing while links are still pending.
    (void)PLinkResolver::notifyLinksComplete(this);
}

bool PDatabase::traverse(PDatabaseTraversal& traversal)
{
    // The next object is taken before the visit, so a visit may delete the object it is given.
    for (PRedBlackTreeNode* node = nameTree.getFirst(); node != nullptr;) {
        PRedBlackTreeNode* next = nameTree.getNext(node);
        if (!traversal.visit(PObject::fromNameNode(node))) {
            return false;
        }
        node = next;
    }
    return true;
}

void PDatabase::markLoaded()
{
    loaded.store(true, std::memory_order_release);
    (void)setEventFlag(loadedEvent);
}

void PDatabase::waitUntilLoaded()
{
    if (!loaded.load(std::memory_order_acquire)) {
        (void)waitEventFlag(loadedEvent);
    }
}

bool PDatabase::isSlotHead(const PClassListLink* link) const
{
    const auto address = reinterpret_cast<uintptr_t>(link);
    return address >= reinterpret_cast<uintptr_t>(classSlots) &&
           address < reinterpret_cast<uintptr_t>(classSlots + classSlotCount);
}

void PDatabase::advanceTeardownLookahead()
{
    PClassListLink* const link = teardownAhead;
    if (link == nullptr) {
        return;
    }
    if (!isSlotHead(link)) {
        if (const PObject* owner = PObject::fromClassListLink(link)->getOwner()) {
            __builtin_prefetch(owner);
            __builtin_prefetch(reinterpret_cast<const char*>(owner) + sizeof(PObject));
        }
    }
    teardownAhead = link->next;
    if (teardownAhead != nullptr) {
        prefetchAlongStride(teardownStride, teardownLastStep, link, teardownAhead);
    }
}

void PDatabase::startTeardownLookahead()
{
    teardownAhead = classSlots[0].head.next;
    teardownStride = 0;
    teardownLastStep = 0;
    for (uint32_t i = 0; i < kTeardownLookahead; ++i) {
        advanceTeardownLookahead();
    }
}

bool PDatabase::canTearDownInWindows() const
{
    return monitors == nullptr && teardownReachingObjects == 0 && userDataEntryCount == 0;
}

void PDatabase::releaseLinksForTeardown()
{
    // Each object lets go of the others right after its own links, so the objects are walked once
    // for both. No hook relies on the links of the objects after it. The walk follows the class chain
    // through every slot (all classes derive from the first; the last slot only ends the chain);
    // removeObject moves teardownNext and teardownAhead past an object a hook deletes.
    PClassListLink* const end = &classSlots[classSlotCount - 1].head;
    startTeardownLookahead();
    for (PClassListLink* link = classSlots[0].head.next; link != nullptr && link != end;
         link = teardownNext) {
        teardownNext = link->next;
        advanceTeardownLookahead();
        releaseForTeardown(link);
    }
    teardownNext = nullptr;
    teardownAhead = nullptr;
}

void PDatabase::releaseForTeardown(PClassListLink* link)
{
    if (!isSlotHead(link)) {
        PObject* object = PObject::fromClassListLink(link);
        object->releaseLinks();
        object->onDatabaseTeardown();
    }
}

void PDatabase::abandonNames()
{
    nameIndex.clear();
    nameTree.abandon();
    namesAbandoned = true;
}

void PDatabase::releaseForDeletion(PClassListLink* link, PSmallBlockFreeBatch& names)
{
    PObject* object = PObject::fromClassListLink(link);
    if (object->isInTree()) {
        PRedBlackTree::release(object);
        names.add(const_cast<char*>(object->getName()));
        object->setPlaceholderNameKey();
    }
    if (object->getOwner() == nullptr) {
        delete object;
    }
}

void PDatabase::deleteOwnedLeftovers()
{
    // What is left: owned objects whose owner does not delete what it owns.
    for (uint32_t i = 0; i + 1 < classSlotCount; ++i) {
        while (classSlots[i].head.next != &classSlots[i + 1].head) {
            delete PObject::fromClassListLink(classSlots[i].head.next);
        }
    }
}

void PDatabase::destroyObjects()
{
    // The objects are reached through their class slots, whose order follows their creation and so
    // mostly their addresses, rather than through the name tree, whose order is by name hash and so
    // scattered: the tree is dropped whole and each filed object leaves it on the walk. Its name goes
    // back to the pool in a batch and it carries the shared kObjectBeingLoaded, so its destructor frees
    // no name of its own. An object without owner (also one its owner let go of in onDatabaseTeardown)
    // is deleted as soon as the walk meets it, while it is at hand; an owned one is deleted by its
    // owner. When a deletion deletes other objects too, removeObject moves the walk's next link past
    // any of them it names.
    PSmallBlockFreeBatch names(kNameFreeBatchSize);
    abandonNames();
    startTeardownLookahead();
    for (uint32_t i = 0; i + 1 < classSlotCount; ++i) {
        PClassListLink* end = &classSlots[i + 1].head;
        for (PClassListLink* link = classSlots[i].head.next; link != end; link = teardownNext) {
            teardownNext = link->next;
            advanceTeardownLookahead();
            releaseForDeletion(link, names);
        }
    }
    teardownNext = nullptr;
    teardownAhead = nullptr;
    deleteOwnedLeftovers();
}

void PDatabase::destroyObjectsInWindows()
{
    // The two walks of releaseLinksForTeardown and destroyObjects, taken a window of objects at a time:
    // the window's objects let go of each other and are then deleted while they are still at hand. That
    // deletes an object before the objects after its window let go of it, which only canTearDownInWindows
    // makes safe: no user data and no class reaching beyond the node tree, so the only links are those
    // of parents and children, and a node goes either released (no longer in its parent's list, nor its
    // children in its own) or with its parent, which deletes its subtree. A node a later hook would have
    // released (a child met before the last listed one) is passed by its window's deleting walk and
    // deleted after the walk as an owned leftover. No hook deletes an object here; a deletion that deletes
    // listed objects moves the walks' links (teardownNext, teardownWindowEnd, teardownAhead) past them.
    PSmallBlockFreeBatch names(kNameFreeBatchSize);
    abandonNames();
    PClassListLink* const end = &classSlots[classSlotCount - 1].head;
    startTeardownLookahead();
    PClassListLink* link = classSlots[0].head.next;
    while (link != end) {
        teardownWindowEnd = link;
        for (uint32_t i = 0; i < kTeardownWindow && teardownWindowEnd != end; ++i) {
            PClassListLink* const current = teardownWindowEnd;
            teardownWindowEnd = current->next;
            advanceTeardownLookahead();
            releaseForTeardown(current);
        }
        for (; link != teardownWindowEnd; link = teardownNext) {
            teardownNext = link->next;
            if (!isSlotHead(link)) {
                releaseForDeletion(link, names);
            }
        }
    }
    teardownNext = nullptr;
    teardownWindowEnd = nullptr;
    teardownAhead = nullptr;
    deleteOwnedLeftovers();
}

PDatabase::~PDatabase()
{
    PDatabaseRegistry::detachDatabase(this);
    const bool inWindows = classSlots != nullptr && canTearDownInWindows();
    if (classSlots != nullptr && !inWindows) {
        releaseLinksForTeardown();
    }
    {
        PScopedMutexLock guard(getEngineLock(PEngineLock::DatabaseDependencies));
        freeReferences(dependencies);
        freeReferences(dependants);
        dependantReferenceCount = 0;
    }
    if (classSlots != nullptr) {
        if (inWindows) {
            destroyObjectsInWindows();
        } else {
            destroyObjects();
        }
        destroyClassTable();
    }
    uint32_t self = id;
    internalDatabaseId.compare_exchange_strong(self, 0);
    PSmallBlockPool::free(name);
    if (loadedEvent != nullptr) {
        (void)destroyEventFlag(loadedEvent);
    }
    if (counted) {
        --liveDatabaseCount;
    }
    PSmallBlockPool::releaseEmptyRegions();
    releaseUserDataFreeBlocks();
    for (PDatabaseMonitor* monitor = monitors; monitor != nullptr;) {
        PDatabaseMonitor* following = monitor->getNext();
        monitor->database = nullptr;
        monitor = following;
    }
}

} // namespace Ruviv
