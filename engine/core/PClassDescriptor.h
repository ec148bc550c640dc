#pragma once

#include "base/PError.h"
#include "base/PRedBlackTree.h"

#include <cstdint>

namespace Ruviv {

class PClassDescriptor;
class PDatabase;
class PFreelistAllocator;
class PObject;

// Value type of an element attribute in the engine's database files.
enum class PAttributeType : int32_t {
    Integer = 1,
    String = 2,
    Float = 3,
    Float2 = 4,
    Float3 = 5,
    Float4 = 6,
    // A text naming a database and an object, resolved by the link resolver.
    Link = 7,
};

// One attribute an element may carry. Each class keeps a static table of them; registration
// writes the attribute's global id (numbered from 1 in registration order) through `id`.
struct PAttributeDescriptor
{
    const char* name = nullptr;
    uint32_t* id = nullptr;
    PAttributeType type = PAttributeType::Integer;
};

// Creates an instance of a class: in `freelist` when one is given (its elements include the
// allocation header), else on the heap; the object gets `name` in `database`. Null when memory
// runs out.
using PObjectFactory = PObject* (*)(PFreelistAllocator* freelist, PDatabase* database, const char* name);

// One class derived from PObject in the depth-first listing order: its descriptor and its depth
// below PObject (PObject itself has depth 0).
struct PListableClass
{
    PClassDescriptor* descriptor = nullptr;
    int32_t depth = 0;
};

// Prime numbers made by generatePrimes; the destructor frees them.
struct PPrimeArray
{
    uint32_t* data = nullptr;
    uint32_t count = 0;

    PPrimeArray() = default;
    ~PPrimeArray();
    PPrimeArray(const PPrimeArray&) = delete;
    PPrimeArray& operator=(const PPrimeArray&) = delete;
};

// Frees what `primes` held, then fills it with the first n primes in ascending order (2, 3, 5,
// ...); n = 0 leaves it empty. PE_RESULT_OUT_OF_MEMORY when the array cannot be allocated.
[[nodiscard]] PResult generatePrimes(PPrimeArray& primes, uint32_t n);

// The run-time record of one engine class and at the same time its entry in the schema of the
// engine's database files: element name, attributes, parent class and factory. Element-only
// descriptors (no factory, no parent) describe sub-elements such as "USERDATA". Descriptors are
// static objects; registration links them into the global class list and the element-name tree,
// and engine initialise completes them with class ids (a prime per class; a class id is the product
// of the primes of the class and its ancestors, so isA is one remainder) and listing positions.
//
// Registration, unregistration and the class set-up run on the main thread while no other thread
// uses the registry (engine initialise, a utility's initialise or terminate); afterwards the
// descriptors are read-only and any thread may query them.
class PClassDescriptor : private PNameTreeNode
{
public:
    // Elements per block of every class freelist.
    static constexpr uint32_t kFreelistBlockCount = 20;
    // Answer of getDistanceTo for a class that is not an ancestor.
    static constexpr int32_t kNotAnAncestor = 2147483647;

    // A class with an element. elementName, parent and attributes must outlive the descriptor;
    // factory is null for abstract classes and element-only descriptors. Nothing is registered
    // until registerClass or setObjectSize.
    PClassDescriptor(const char* elementName, PObjectFactory factory, const PClassDescriptor* parent,
                     const PAttributeDescriptor* attributes, int32_t attributeCount);
    // A class without element, factory or attributes (it takes part in class ids and isA only).
    explicit PClassDescriptor(const PClassDescriptor* parent);
    PClassDescriptor(const PClassDescriptor&) = delete;
    PClassDescriptor& operator=(const PClassDescriptor&) = delete;

    // Links the descriptor into the class list (at its head) and gives its attributes their ids;
    // files its element name in the element-name tree unless another descriptor already holds that
    // name (a name beginning with "/" is always tried). Calling it again changes nothing.
    void registerClass();
    // Takes the descriptor out of the element-name tree and the class list (a utility's terminate
    // undoes its registrations with it). Class ids and listing positions are rebuilt by the next
    // class set-up.
    void unregisterClass();
    // Records the instance size (0 means no freelist), then registerClass.
    void setObjectSize(uint32_t size);

    // True when this class is `other` or derives from it. False for null, and for classes the
    // class set-up has not given an id yet.
    bool isA(const PClassDescriptor* other) const;
    // Parent steps from this class up to `ancestor` (0 for the class itself); kNotAnAncestor when
    // it is not an ancestor.
    int32_t getDistanceTo(const PClassDescriptor* ancestor) const;
    // The attribute of that name in this class's table, else in its ancestors' tables; null when
    // none has it.
    const PAttributeDescriptor* findAttribute(const char* name) const;

    // Creates an object of this class named `name` in `database`, taking it from the database's
    // freelist for the class when the class has an object size. PE_RESULT_INSUFFICIENT_INFORMATION for a
    // class without factory, PE_RESULT_OUT_OF_MEMORY when the factory returned null. `object` is null unless
    // the result is PE_RESULT_NO_ERROR. The caller holds the database's lock.
    [[nodiscard]] PResult createObject(PDatabase* database, const char* name, PObject*& object) const;
    // Makes sure the database's freelist for this class exists and adds a block of `count` objects
    // to it; PE_RESULT_OUT_OF_MEMORY when either fails; PE_RESULT_NO_ERROR without doing anything for a class
    // without object size.
    [[nodiscard]] PResult reserveObjects(PDatabase* database, uint32_t count) const;

    const char* getElementName() const { return getNameKey().text; }
    const PClassDescriptor* getParent() const { return parent; }
    PObjectFactory getFactory() const { return factory; }
    uint32_t getObjectSize() const { return objectSize; }
    uint32_t getFreelistBlockCount() const { return freelistBlockCount; }
    const PAttributeDescriptor* getAttributes() const { return attributes; }
    int32_t getAttributeCount() const { return attributeCount; }
    // Position in the listing order of the classes derived from PObject; -1 for other classes.
    int32_t getListableIndex() const { return listableIndex; }
    // Listing position of the class whose database freelist this class shares.
    int32_t getFreelistIndex() const { return freelistIndex; }
    const char* getFreelistName() const { return freelistName; }
    uint32_t getPrime() const { return prime; }
    uint64_t getClassId() const { return classId; }
    // Next descriptor in the class list (reverse registration order), null after the last.
    PClassDescriptor* getNext() const { return next; }
    bool isRegistered() const { return registered; }

    // Head of the class list: the most recently registered descriptor.
    static PClassDescriptor* getFirst();
    static uint32_t getClassCount();
    // Null for null; the end-of-children marker "/" for any name beginning with "/"; else the
    // descriptor registered under that element name, null when there is none.
    static PClassDescriptor* findByElementName(const char* name);
    // Registered descriptors that have an element name.
    static uint32_t countElementClasses();
    // The attribute of a global attribute id (after the class set-up); null for an unknown id.
    static const PAttributeDescriptor* getAttributeById(uint32_t id);
    // Number of attribute ids handed out plus one (ids run from 1 up to below this value).
    static uint32_t getAttributeIdLimit();

    // The class set-up that engine initialise runs after all classes are registered:
    // primes and class ids, then the listing order with freelist sharing, then the attribute
    // index. Each returns PE_RESULT_OUT_OF_MEMORY when memory runs out; assignClassIds returns
    // PE_RESULT_OUT_OF_RANGE when a class id does not fit 64 bits.
    [[nodiscard]] static PResult assignClassIds();
    [[nodiscard]] static PResult buildListableClasses();
    [[nodiscard]] static PResult buildAttributeIndex();
    // Freed by engine terminate.
    static void freeAttributeIndex();
    static void freeListableClasses();

    // The classes derived from PObject in depth-first order: every class is followed at once by all
    // its subclasses, PObject first. Valid after buildListableClasses.
    static const PListableClass* getListableClasses();
    static uint32_t getListableClassCount();

    // False for good once a class set-up ran with keep-local-data on: no class has an object size
    // then, and every object comes from the heap.
    static bool areClassFreelistsEnabled();

    // Consistency check offered to applications: prints "Attribute %s:%s matches base class %s:%s"
    // for every attribute name that repeats within a class and its ancestors; true when none does.
    static bool checkAttributeNames();

private:
    void setPrime(uint32_t value);

    PClassDescriptor* next = nullptr;
    const PClassDescriptor* parent;
    PObjectFactory factory;
    uint32_t objectSize = 0;
    uint32_t freelistBlockCount = kFreelistBlockCount;
    const PAttributeDescriptor* attributes;
    int32_t attributeCount;
    int32_t listableIndex = -1;
    int32_t freelistIndex = 0;
    const char* freelistName = nullptr;
    uint32_t prime = 0;
    // The test of isA without a division: an id is a multiple of the prime exactly when
    // rotr(id x primeInverse, primeShift) <= multipleLimit.
    uint64_t primeInverse = 0;
    uint64_t multipleLimit = 0;
    uint32_t primeShift = 0;
    uint64_t classId = 0;
    bool registered = false;
};

} // namespace Ruviv
