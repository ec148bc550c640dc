/*
 * Keeps the registry of classes: a linked list of descriptors, newest first, and a tree that finds
 * them by element name. Registering a class numbers its attributes and links it in; the set-up
 * steps then work on the whole list. assignClassIds has to run before buildListableClasses, which
 * relies on isA, and isA answers false while ids are missing. A class registered after these steps
 * has no id and no place in the tables until they run again.
 */
#include "core/PClassDescriptor.h"

#include "base/PFreelistAllocator.h"
#include "base/PMemory.h"
#include "base/PPrint.h"
#include "core/PDatabase.h"
#include "core/PEngineSettings.h"
#include "core/PObject.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace Ruviv {

namespace {

// Registry state. Registration and the class set-up run on the main thread only.
PClassDescriptor* firstClass = nullptr;
uint32_t classCount = 0;
uint32_t nextAttributeId = 1;
const PAttributeDescriptor** attributeIndex = nullptr;
uint32_t attributeIndexSize = 0;
PListableClass* listableClasses = nullptr;
uint32_t listableClassCount = 0;
// Turned off for good once the class set-up runs with keep-local-data on.
bool classFreelistsEnabled = true;

// Element names of the registered descriptors. Built on first use, so registration never depends
// on the order in which files' static objects are constructed.
PRedBlackTree& getElementNameTree()
{
    static PRedBlackTree tree;
    return tree;
}

constexpr uint32_t kSieveWindow = 4000;

uint32_t integerSquareRoot(uint32_t v)
{
    uint32_t root = 0;
    // Without the 64-bit product, 65536 squared would wrap to 0 and the loop would run on for a v
    // near the 32-bit limit.
    while (static_cast<uint64_t>(root + 1) * (root + 1) <= v) {
        ++root;
    }
    return root;
}

} // namespace

PPrimeArray::~PPrimeArray()
{
    PMemory::freeAligned(data);
}

// Sieves one window of 4000 numbers after another until n primes are found, so no upper bound has
// to be known. The old contents are freed first; after a failed allocation, or with n of 0, the
// array is empty.
PResult generatePrimes(PPrimeArray& primes, uint32_t n)
{
    PMemory::freeAligned(primes.data);
    primes.data = nullptr;
    primes.count = 0;
    if (n == 0) {
        return PE_RESULT_NO_ERROR;
    }
    auto* data = static_cast<uint32_t*>(PMemory::allocate(size_t{n} * sizeof(uint32_t)));
    if (data == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    bool isPrime[kSieveWindow];
    uint32_t found = 0;
    for (uint32_t base = 0; found < n; base += kSieveWindow) {
        for (bool& mark : isPrime) {
            mark = true;
        }
        // A composite number in the window has a divisor no greater than this root. Composite
        // values of d are tried too, which only marks numbers again.
        uint32_t limit = integerSquareRoot(base + kSieveWindow);
        for (uint32_t d = 2; d <= limit; ++d) {
            // Finds the first multiple of d from base on: for base 4000 and d 7 the factor is 572,
            // giving 4004. The minimum of 2 matters in the first window, where a factor of 0 would
            // go on to strike out the prime d itself.
            uint32_t first = (base + d - 1) / d;
            if (first < 2) {
                first = 2;
            }
            for (uint32_t multiple = first * d; multiple < base + kSieveWindow; multiple += d) {
                isPrime[multiple - base] = false;
            }
        }
        for (uint32_t i = 0; i < kSieveWindow && found < n; ++i) {
            if (isPrime[i] && base + i > 1) {
                data[found++] = base + i;
            }
        }
    }
    primes.data = data;
    primes.count = n;
    return PE_RESULT_NO_ERROR;
}

PClassDescriptor::PClassDescriptor(const char* elementName, PObjectFactory factory,
                                   const PClassDescriptor* parent, const PAttributeDescriptor* attributes,
                                   int32_t attributeCount)
    : parent(parent), factory(factory), attributes(attributes), attributeCount(attributeCount)
{
    setNameKey(elementName);
}

PClassDescriptor::PClassDescriptor(const PClassDescriptor* parent)
    : PClassDescriptor(nullptr, nullptr, parent, nullptr, 0)
{
}

// A second call does nothing, so the ids stay the same. Each attribute uses up an id even when it
// has no variable to store it: if the first class has 9 attributes it takes 1 to 9, and the next
// class starts at 10.
void PClassDescriptor::registerClass()
{
    if (registered) {
        return;
    }
    const char* elementName = getElementName();
    if (elementName != nullptr && !isInTree() &&
        (elementName[0] == '/' || getElementNameTree().findByName(elementName) == nullptr)) {
        // An equal key already in the tree keeps its place; this descriptor then stays out.
        (void)getElementNameTree().insert(this);
    }
    for (int32_t i = 0; i < attributeCount; ++i) {
        if (attributes[i].id != nullptr) {
            *attributes[i].id = nextAttributeId;
        }
        ++nextAttributeId;
    }
    next = firstClass;
    firstClass = this;
    ++classCount;
    registered = true;
}

// Attribute ids are not given back, so registering again hands out new ones. The listable table
// and the attribute index are not updated here and have to be rebuilt.
void PClassDescriptor::unregisterClass()
{
    getElementNameTree().erase(this);
    if (!registered) {
        return;
    }
    for (PClassDescriptor** link = &firstClass; *link != nullptr; link = &(*link)->next) {
        if (*link == this) {
            *link = next;
            --classCount;
            break;
        }
    }
    next = nullptr;
    registered = false;
    listableIndex = -1;
    prime = 0;
    classId = 0;
}

void PClassDescriptor::setObjectSize(uint32_t size)
{
    objectSize = size;
    registerClass();
}

// An id is the product of the primes of a class and its ancestors, so descent is a divisibility
// test: with primes 2, 3 and 5 down a chain the last id is 30, which 3 divides. Multiplying by the
// inverse replaces the division, and only true multiples land within the limit. For prime 2, id 6
// gives 3, while id 3 has its low bit rotated to the top and exceeds the limit.
bool PClassDescriptor::isA(const PClassDescriptor* other) const
{
    if (other == nullptr || other->prime == 0 || classId == 0) {
        return false;
    }
    return std::rotr(classId * other->primeInverse, static_cast<int>(other->primeShift)) <=
           other->multipleLimit;
}

void PClassDescriptor::setPrime(uint32_t value)
{
    // Multiplying by the inverse of the odd part maps the multiples of the prime onto the numbers up
    // to UINT64_MAX / prime, each shifted up by the power of two; 2 is the only prime with one.
    prime = value;
    primeShift = value == 2 ? 1 : 0;
    const uint64_t odd = value >> primeShift;
    uint64_t inverse = odd;
    // Each step doubles the bits of the inverse that are right; an odd number is its own inverse
    // modulo 8, so five steps reach 64 bits.
    for (int step = 0; step < 5; ++step) {
        // For 3 the first step gives 3 * (2 - 9) = -21, and 3 * -21 = -63 is 1 modulo 64, so three
        // right bits have become six. Unsigned wrap-around keeps the arithmetic modulo 2 to the
        // 64th.
        inverse *= 2 - odd * inverse;
    }
    primeInverse = inverse;
    multipleLimit = value != 0 ? UINT64_MAX / value : 0;
}

// Counts parent steps, 0 for the class itself. buildListableClasses takes the smallest result, so
// kNotAnAncestor must stay above any real distance.
int32_t PClassDescriptor::getDistanceTo(const PClassDescriptor* ancestor) const
{
    int32_t distance = 0;
    for (const PClassDescriptor* d = this; d != nullptr; d = d->parent, ++distance) {
        if (d == ancestor) {
            return distance;
        }
    }
    return kNotAnAncestor;
}

// Searches from this class up to its root, so the most derived class wins when a name repeats.
const PAttributeDescriptor* PClassDescriptor::findAttribute(const char* name) const
{
    if (name == nullptr) {
        return nullptr;
    }
    for (const PClassDescriptor* d = this; d != nullptr; d = d->parent) {
        for (int32_t i = 0; i < d->attributeCount; ++i) {
            if (std::strcmp(d->attributes[i].name, name) == 0) {
                return &d->attributes[i];
            }
        }
    }
    return nullptr;
}

PResult PClassDescriptor::createObject(PDatabase* database, const char* name, PObject*& object) const
{
    object = nullptr;
    if (factory == nullptr) {
        return PE_RESULT_INSUFFICIENT_INFORMATION;
    }
    if (database == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    object = factory(database->getClassFreelist(*this), database, name);
    return object != nullptr ? PE_RESULT_NO_ERROR : PE_RESULT_OUT_OF_MEMORY;
}

PResult PClassDescriptor::reserveObjects(PDatabase* database, uint32_t count) const
{
    // The size is 0 when it was never set or when buildListableClasses has turned the freelists
    // off; reserving nothing then counts as success.
    if (objectSize == 0) {
        return PE_RESULT_NO_ERROR;
    }
    if (database == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    PFreelistAllocator* freelist = database->getClassFreelist(*this);
    if (freelist == nullptr || !freelist->addBlock(count)) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    return PE_RESULT_NO_ERROR;
}

PClassDescriptor* PClassDescriptor::getFirst()
{
    return firstClass;
}

uint32_t PClassDescriptor::getClassCount()
{
    return classCount;
}

PClassDescriptor* PClassDescriptor::findByElementName(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    // A name that begins with a slash is looked up as "/" alone, so "/NODE" and "/MESH" give the
    // same result.
    if (name[0] == '/') {
        name = "/";
    }
    return static_cast<PClassDescriptor*>(static_cast<PNameTreeNode*>(getElementNameTree().findByName(name)));
}

// Classes kept out of the tree by a duplicate name count too, so this is an upper bound for the
// classes that can be found by name.
uint32_t PClassDescriptor::countElementClasses()
{
    uint32_t count = 0;
    for (const PClassDescriptor* d = firstClass; d != nullptr; d = d->next) {
        if (d->getElementName() != nullptr) {
            ++count;
        }
    }
    return count;
}

const PAttributeDescriptor* PClassDescriptor::getAttributeById(uint32_t id)
{
    return id < attributeIndexSize ? attributeIndex[id] : nullptr;
}

uint32_t PClassDescriptor::getAttributeIdLimit()
{
    return nextAttributeId;
}

// Gives each class its own prime and an id that multiplies the primes along its parent chain. A
// root A with child B and grandchild C has heights 2, 1 and 0; alone in the registry they get the
// primes 2, 3 and 5 and the ids 2, 6 and 30. An ancestor's prime is a factor of each descendant's
// id, so giving ancestors the small primes holds the products down.
PResult PClassDescriptor::assignClassIds()
{
    PPrimeArray primes;
    PResult result = generatePrimes(primes, classCount);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }

    // The class id field holds each class's height (the longest path down to a leaf) until the
    // primes are handed out; the ids are computed from the primes afterwards.
    for (PClassDescriptor* d = firstClass; d != nullptr; d = d->next) {
        d->classId = 0;
        d->prime = 0;
    }
    uint64_t greatestHeight = 0;
    for (PClassDescriptor* d = firstClass; d != nullptr; d = d->next) {
        uint64_t step = 0;
        for (const PClassDescriptor* a = d; a != nullptr; a = a->parent, ++step) {
            auto* ancestor = const_cast<PClassDescriptor*>(a);
            // Several chains may pass through one ancestor; keeping the greatest step gives the
            // longest of them in any list order.
            if (ancestor->classId < step) {
                ancestor->classId = step;
            }
            if (step > greatestHeight) {
                greatestHeight = step;
            }
        }
    }
    // Roots get the smallest primes, leaves the largest.
    uint32_t nextPrime = 0;
    for (uint64_t height = greatestHeight + 1; height-- > 0;) {
        for (PClassDescriptor* d = firstClass; d != nullptr; d = d->next) {
            if (d->classId == height) {
                d->setPrime(primes.data[nextPrime++]);
            }
        }
    }
    bool fits = true;
    for (PClassDescriptor* d = firstClass; d != nullptr; d = d->next) {
        uint64_t id = 1;
        for (const PClassDescriptor* a = d; a != nullptr; a = a->parent) {
            RUVIV_ASSERT(a->registered, "class %s derives from an unregistered class",
                         d->getElementName() != nullptr ? d->getElementName() : "(no element)");
            if (a->registered && __builtin_mul_overflow(id, uint64_t{a->prime}, &id)) {
                fits = false;
            }
        }
        d->classId = id;
    }
    RUVIV_ASSERT(fits, "class ids do not fit 64 bits");
    return fits ? PE_RESULT_NO_ERROR : PE_RESULT_OUT_OF_RANGE;
}

// Needs the ids from assignClassIds, as isA selects the classes derived from PObject. The old
// table is freed first, so a failed allocation leaves none.
PResult PClassDescriptor::buildListableClasses()
{
    freeListableClasses();
    const PClassDescriptor* root = &PObject::classDescriptor;
    uint32_t count = 0;
    for (const PClassDescriptor* d = firstClass; d != nullptr; d = d->next) {
        if (d->isA(root)) {
            ++count;
        }
    }
    auto* entries = static_cast<PListableClass*>(PMemory::allocate(size_t{count} * sizeof(PListableClass)));
    if (entries == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    uint32_t filled = 0;
    for (PClassDescriptor* d = firstClass; d != nullptr; d = d->next) {
        if (d->isA(root)) {
            entries[filled++] = PListableClass{d, 0};
        }
    }

    // Depth-first order: place entries one by one; the last one placed is the current one. Take the
    // nearest remaining subclass of the current entry (ties to the earliest), else step the current
    // entry back; with no current entry take the first remaining entry that derives from no other
    // remaining entry.
    int64_t current = -1;
    // Say A was registered first, then B and C under A, then D under B, so the entries start as D,
    // C, B, A. A is placed at depth 0 and C at 1. C has no subclass left, so current steps back to
    // A, which takes B at 1, and B takes D at 2.
    for (uint32_t position = 0; position < count;) {
        int64_t chosen = -1;
        int32_t depth = 0;
        if (current >= 0) {
            const PClassDescriptor* base = entries[current].descriptor;
            // Only the nearest subclass will do: taking D before B would put a grandchild ahead of
            // its parent and give it too small a depth.
            int32_t nearest = kNotAnAncestor;
            for (uint32_t i = position; i < count; ++i) {
                int32_t distance = entries[i].descriptor->getDistanceTo(base);
                if (distance < nearest) {
                    nearest = distance;
                    chosen = i;
                }
            }
            if (chosen < 0) {
                --current;
                continue;
            }
            depth = entries[current].depth + 1;
        } else {
            for (uint32_t i = position; i < count && chosen < 0; ++i) {
                bool derived = false;
                for (uint32_t j = position; j < count && !derived; ++j) {
                    derived = j != i && entries[i].descriptor->isA(entries[j].descriptor);
                }
                if (!derived) {
                    chosen = i;
                }
            }
        }
        PListableClass placed = entries[chosen];
        entries[chosen] = entries[position];
        entries[position] = PListableClass{placed.descriptor, depth};
        current = position++;
    }

    for (PClassDescriptor* d = firstClass; d != nullptr; d = d->next) {
        d->listableIndex = -1;
    }
    if (getKeepLocalData()) {
        classFreelistsEnabled = false;
    }
    // A size of 0 keeps a class from sharing a freelist index below and makes reserveObjects do
    // nothing.
    if (!classFreelistsEnabled) {
        for (PClassDescriptor* d = firstClass; d != nullptr; d = d->next) {
            d->objectSize = 0;
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        PClassDescriptor* d = entries[i].descriptor;
        d->listableIndex = static_cast<int32_t>(i);
        d->freelistIndex = static_cast<int32_t>(i);
        d->freelistName = d->getElementName();
        if (d->objectSize == 0) {
            continue;
        }
        // Classes of equal object size share the index of the first of them: sizes 64, 96 and 64
        // give 0, 1 and 0.
        for (uint32_t j = 0; j < i; ++j) {
            if (entries[j].descriptor->objectSize == d->objectSize) {
                d->freelistIndex = entries[j].descriptor->freelistIndex;
                break;
            }
        }
    }
    listableClasses = entries;
    listableClassCount = count;
    return PE_RESULT_NO_ERROR;
}

PResult PClassDescriptor::buildAttributeIndex()
{
    freeAttributeIndex();
    // Ids end at nextAttributeId - 1, so with this many slots an id can serve as the index. Slots
    // without a registered attribute stay null.
    size_t size = nextAttributeId;
    auto* index = static_cast<const PAttributeDescriptor**>(PMemory::allocate(size * sizeof(void*)));
    if (index == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    for (size_t i = 0; i < size; ++i) {
        index[i] = nullptr;
    }
    for (const PClassDescriptor* d = firstClass; d != nullptr; d = d->next) {
        for (int32_t i = 0; i < d->attributeCount; ++i) {
            const PAttributeDescriptor& attribute = d->attributes[i];
            if (attribute.id != nullptr && *attribute.id < size) {
                index[*attribute.id] = &attribute;
            }
        }
    }
    attributeIndex = index;
    attributeIndexSize = static_cast<uint32_t>(size);
    return PE_RESULT_NO_ERROR;
}

void PClassDescriptor::freeAttributeIndex()
{
    PMemory::freeAligned(attributeIndex);
    attributeIndex = nullptr;
    attributeIndexSize = 0;
}

void PClassDescriptor::freeListableClasses()
{
    PMemory::freeAligned(listableClasses);
    listableClasses = nullptr;
    listableClassCount = 0;
}

const PListableClass* PClassDescriptor::getListableClasses()
{
    return listableClasses;
}

uint32_t PClassDescriptor::getListableClassCount()
{
    return listableClassCount;
}

bool PClassDescriptor::areClassFreelistsEnabled()
{
    return classFreelistsEnabled;
}

// Compares each attribute with the others of its class and with those of its ancestors, but not
// with sibling classes, which may reuse a name. A name repeated inside one class is reported
// twice, once from each side.
bool PClassDescriptor::checkAttributeNames()
{
    bool unique = true;
    for (const PClassDescriptor* d = firstClass; d != nullptr; d = d->next) {
        for (int32_t i = 0; i < d->attributeCount; ++i) {
            const char* name = d->attributes[i].name;
            for (const PClassDescriptor* other = d; other != nullptr; other = other->parent) {
                for (int32_t j = 0; j < other->attributeCount; ++j) {
                    if ((other == d && j == i) || std::strcmp(name, other->attributes[j].name) != 0) {
                        continue;
                    }
                    Ruviv::printf("Attribute %s:%s matches base class %s:%s\n", d->getElementName(), name,
                                  other->getElementName(), other->attributes[j].name);
                    unique = false;
                }
            }
        }
    }
    return unique;
}

} // namespace Ruviv
