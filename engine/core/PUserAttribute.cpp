/*
 * Stores lists of typed values, each with an optional named meaning, and loads, saves, resizes and
 * clones them as database elements. A record is a tagged union: its type says which member is live
 * and whether a heap text must be freed, so every change of value goes through release first.
 * Loading runs from the list into each record, which resolves its type name and semantic before
 * reading the value attributes of that type; saving writes the same attributes back. Records only
 * point at semantics, which live in one registry shared by all threads.
 */
#include "core/PUserAttribute.h"

#include "base/PFreelistAllocator.h"
#include "base/PMemory.h"
#include "base/PMutex.h"
#include "base/PNamedRegistry.h"
#include "base/PPrint.h"
#include "core/PParser.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

namespace Ruviv {

namespace {

// The descriptor table holds the address of this id while load and save pass its value to the
// parser, so each name in a table must stay paired with the variable used for it below.
uint32_t countAttributeId = 0;
const PAttributeDescriptor kListAttributes[] = {
    {"count", &countAttributeId, PAttributeType::Integer},
};

uint32_t typeAttributeId = 0;
uint32_t semanticAttributeId = 0;
uint32_t ivalueAttributeId = 0;
uint32_t fvalueAttributeId = 0;
uint32_t svalueAttributeId = 0;
uint32_t rowAttributeIds[4] = {};
const PAttributeDescriptor kRecordAttributes[] = {
    {"type", &typeAttributeId, PAttributeType::String},
    {"semantic", &semanticAttributeId, PAttributeType::String},
    {"ivalue", &ivalueAttributeId, PAttributeType::Integer},
    {"fvalue", &fvalueAttributeId, PAttributeType::Float},
    {"svalue", &svalueAttributeId, PAttributeType::String},
    {"row0", &rowAttributeIds[0], PAttributeType::Float4},
    {"row1", &rowAttributeIds[1], PAttributeType::Float4},
    {"row2", &rowAttributeIds[2], PAttributeType::Float4},
    {"row3", &rowAttributeIds[3], PAttributeType::Float4},
};

// The numbers must match PUserAttributeType, because load casts an entry's value to that type and
// save finds the name from it. The entry with the null name ends the table and is what load tests
// for to reject an unknown type.
const PEnumEntry kTypeNames[] = {
    {"unknown", 0}, {"bool", 1},   {"int", 2},    {"float", 3},  {"static", 4},
    {"dynamic", 5}, {"vector", 6}, {"matrix", 7}, {nullptr, -1},
};

// Semantics made at run time come from this freelist, created on first use.
constexpr uint32_t kSemanticsPerBlock = 10;

// Constant-initialised, so the static semantics below may list themselves during static
// construction.
constinit PNamedRegistry<PUserAttributeSemantic> registry;
// Guarded by the registry's mutex, like the list: findOrCreate creates it and terminate destroys
// it while holding that lock.
PFreelistAllocator* semanticFreelist = nullptr;

// A load names the same few semantics record after record, so each thread remembers the last one it
// was given and hands it out again without the lock. Semantics leave the list only by their
// destruction and by terminate; each counts here, and a remembered semantic is trusted only while
// the count is the one seen when it was remembered.
std::atomic<uint32_t> semanticRemovals{0};
struct RememberedSemantic
{
    PUserAttributeSemantic* semantic = nullptr;
    uint32_t removals = 0;
};
// Constant initialisation spares each access the check for a thread's first use that a dynamically
// initialised thread_local would need.
constinit thread_local RememberedSemantic lastSemantic;

// A list grows by at least this many records while it is read.
constexpr uint32_t kFirstRecordBlock = 16;

// The semantics of the engine and its plug-ins.
PUserAttributeSemantic engineSemantics[] = {
    PUserAttributeSemantic("RuvivCgcOptionsVertex"), PUserAttributeSemantic("RuvivCgcOptionsFragment"),
    PUserAttributeSemantic("COLLADANodeName"),       PUserAttributeSemantic("TextureFileName"),
    PUserAttributeSemantic("TextureFilePathName"),   PUserAttributeSemantic("CgSourceFileName"),
    PUserAttributeSemantic("CgSourceFilePathName"),
};

} // namespace

// Lists can be created by the class system through createInstance, and inherit the attributes of
// PObject.
PClassDescriptor PUserAttributeList::classDescriptor("USERATTRIBUTELIST", &createInstance<PUserAttributeList>,
                                                     &PObject::classDescriptor, kListAttributes,
                                                     sizeof(kListAttributes) / sizeof(kListAttributes[0]));
// Has neither a creation function nor a parent class: records are plain values inside a list's
// array, not database objects, and this descriptor only names their element and its attributes.
PClassDescriptor PUserAttributeList::attributeClass("USERATTRIBUTE", nullptr, nullptr, kRecordAttributes,
                                                    sizeof(kRecordAttributes) / sizeof(kRecordAttributes[0]));

const PEnumEntry* getUserAttributeTypeNames()
{
    return kTypeNames;
}

// The list links this very object, so it must stay at its address while listed. A constructor
// cannot return the result, so a refused name goes unreported here; registerSemantic is the way to
// learn of it.
PUserAttributeSemantic::PUserAttributeSemantic(const char* name) : PUserAttributeSemantic(name, false)
{
    (void)registerSemantic();
}

// Only stores its arguments and does not list the semantic, so findOrCreate can link it while
// already holding the lock. With ownsName set, terminate frees both the name and the semantic.
PUserAttributeSemantic::PUserAttributeSemantic(const char* name, bool ownsName)
    : PNamedListEntry(name), ownsName(ownsName)
{
}

PUserAttributeSemantic::~PUserAttributeSemantic()
{
    unregisterSemantic();
}

PResult PUserAttributeSemantic::registerSemantic()
{
    return registry.add(*this);
}

void PUserAttributeSemantic::unregisterSemantic()
{
    registry.remove(*this);
    // Counted after the removal: a thread whose acquire load sees the new count drops its
    // remembered semantic and searches a list that no longer holds this one.
    semanticRemovals.fetch_add(1, std::memory_order_release);
}

PUserAttributeSemantic* PUserAttributeSemantic::find(const char* name)
{
    return registry.find(name);
}

PUserAttributeSemantic* PUserAttributeSemantic::findOrCreate(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    RememberedSemantic& last = lastSemantic;
    // Read before the lock is taken, so a removal that slips in between makes the remembered entry
    // stale rather than wrongly current. If 5 is read here and a removal raises the count to 6,
    // the entry is stored with 5 and the next call, seeing 6, searches the list again.
    const uint32_t removals = semanticRemovals.load(std::memory_order_acquire);
    // The count is compared before the name because a removed semantic may already be freed, and
    // its name must not be read then.
    if (last.semantic != nullptr && last.removals == removals &&
        std::strcmp(last.semantic->getName(), name) == 0) {
        return last.semantic;
    }
    PScopedMutexLock guard(registry.getMutex());
    if (PUserAttributeSemantic* found = registry.findLocked(name)) {
        last = {found, removals};
        return found;
    }
    if (semanticFreelist == nullptr) {
        void* memory = PMemory::allocate(sizeof(PFreelistAllocator));
        if (memory == nullptr) {
            return nullptr;
        }
        semanticFreelist = new (memory)
            PFreelistAllocator(sizeof(PUserAttributeSemantic), kSemanticsPerBlock, "PUserAttributeSemantic");
    }
    const size_t length = std::strlen(name) + 1;
    auto* copy = static_cast<char*>(PMemory::allocate(length));
    // The freelist is asked only once the name has its memory, so a failure leaves at most the
    // name copy to give back.
    void* block = copy != nullptr ? semanticFreelist->allocate() : nullptr;
    if (block == nullptr) {
        PMemory::freeAligned(copy);
        return nullptr;
    }
    std::memcpy(copy, name, length);
    auto* semantic = new (block) PUserAttributeSemantic(copy, true);
    // The search above ran under the same lock and found no such name, so the semantic is linked
    // directly without another duplicate check.
    semantic->addToList(registry.getListLocked());
    last = {semantic, removals};
    return semantic;
}

// Only semantics with an owned name are deleted; the static ones stay listed, since their storage
// is not from the freelist. A later findOrCreate starts again with a new freelist.
void PUserAttributeSemantic::terminate()
{
    PScopedMutexLock guard(registry.getMutex());
    // Raised before anything is freed, so remembered pointers are already out of date when the
    // first semantic goes; each destructor below raises it once more.
    semanticRemovals.fetch_add(1, std::memory_order_release);
    PUserAttributeSemantic* semantic = registry.getListLocked();
    while (semantic != nullptr) {
        // The next link and the name are both fetched before the destructor runs, since it unlinks
        // the semantic and its block then returns to the freelist.
        PUserAttributeSemantic* following = semantic->getNext();
        if (semantic->ownsName) {
            char* name = const_cast<char*>(semantic->getName());
            semantic->~PUserAttributeSemantic();
            PMemory::freeAligned(name);
            semanticFreelist->free(semantic);
        }
        semantic = following;
    }
    if (semanticFreelist != nullptr) {
        semanticFreelist->~PFreelistAllocator();
        PMemory::freeAligned(semanticFreelist);
        semanticFreelist = nullptr;
    }
}

PUserAttribute::~PUserAttribute()
{
    release();
}

// Only a Dynamic record keeps a pointer in the union, so the type alone decides whether there is a
// block to free. Setting the type to Unknown is what stops a second release, such as the
// destructor's, from freeing it again.
void PUserAttribute::release()
{
    if (type == PUserAttributeType::Dynamic) {
        PMemory::freeAligned(value.dynamicText);
    }
    value = {};
    type = PUserAttributeType::Unknown;
}

void PUserAttribute::setBool(bool flag)
{
    release();
    value.flag = flag ? 1 : 0;
    type = PUserAttributeType::Bool;
}

void PUserAttribute::setInt(int32_t integer)
{
    release();
    value.integer = integer;
    type = PUserAttributeType::Int;
}

void PUserAttribute::setFloat(float real)
{
    release();
    value.real = real;
    type = PUserAttributeType::Float;
}

// A null text leaves the record as it was, while a failed allocation leaves it Unknown. The size
// includes the terminator: 63 characters make 64 bytes and stay in the record, 64 characters make
// 65 and get a block.
PResult PUserAttribute::setString(const char* text)
{
    if (text == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    const size_t size = std::strlen(text) + 1;
    if (size <= kStaticTextSize) {
        // The text may be this record's own, in the record or in its dynamic block (a copy between
        // records goes through getString); only then does it go through a copy first.
        const auto at = reinterpret_cast<uintptr_t>(text);
        const auto own = reinterpret_cast<uintptr_t>(value.text);
        // The subtraction is unsigned, so one comparison covers both ends: a text below the union
        // wraps to a huge distance and fails the test just as one beyond its end does. A Dynamic
        // record always takes the copy, as the text may lie in the block that release frees.
        if (type == PUserAttributeType::Dynamic || at - own < sizeof(value)) {
            char copy[kStaticTextSize];
            std::memcpy(copy, text, size);
            release();
            std::memcpy(value.text, copy, size);
        } else {
            release();
            std::memcpy(value.text, text, size);
        }
        type = PUserAttributeType::Static;
        return PE_RESULT_NO_ERROR;
    }
    auto* block = static_cast<char*>(PMemory::allocate(size));
    if (block == nullptr) {
        release();
        return PE_RESULT_OUT_OF_MEMORY;
    }
    // Copied before release, because the text may be part of the old dynamic block.
    std::memcpy(block, text, size);
    release();
    value.dynamicText = block;
    type = PUserAttributeType::Dynamic;
    return PE_RESULT_NO_ERROR;
}

void PUserAttribute::setVector(const Vectormath::Aos::Vector4& vector)
{
    release();
    for (int i = 0; i < 4; ++i) {
        value.vector[i] = vector[i];
    }
    type = PUserAttributeType::Vector;
}

// The values may be this record's own, as returned by getMatrix, and release resets the union, so
// they are set aside first. setVector needs no such step because getVector returns a separate
// object.
PResult PUserAttribute::setMatrix(const float* values)
{
    if (values == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    float copy[16];
    std::memcpy(copy, values, sizeof(copy));
    release();
    std::memcpy(value.matrix, copy, sizeof(copy));
    type = PUserAttributeType::Matrix;
    return PE_RESULT_NO_ERROR;
}

Vectormath::Aos::Vector4 PUserAttribute::getVector() const
{
    return Vectormath::Aos::Vector4(value.vector[0], value.vector[1], value.vector[2], value.vector[3]);
}

// A Static text lies inside the record, so its pointer goes stale when the list is resized and the
// record moves; a Dynamic text keeps its address, as only the pointer to it moves. For other types
// the argument is left untouched.
PResult PUserAttribute::getString(const char*& text) const
{
    if (type == PUserAttributeType::Static) {
        text = value.text;
        return PE_RESULT_NO_ERROR;
    }
    if (type == PUserAttributeType::Dynamic) {
        text = value.dynamicText;
        return PE_RESULT_NO_ERROR;
    }
    return PE_RESULT_INSUFFICIENT_INFORMATION;
}

PResult PUserAttribute::copyFrom(const PUserAttribute& other)
{
    // Without this test, release would wipe the value about to be copied.
    if (&other == this) {
        return PE_RESULT_NO_ERROR;
    }
    // Taken over before the value, so when the text cannot be allocated the record is Unknown but
    // already carries the new semantic.
    semantic = other.semantic;
    // Copying the union as it stands would leave two records owning one block and freeing it
    // twice, so a dynamic text is duplicated; the other types hold their whole value in the union.
    if (other.type == PUserAttributeType::Dynamic) {
        return setString(other.value.dynamicText);
    }
    release();
    value = other.value;
    type = other.type;
    return PE_RESULT_NO_ERROR;
}

// Cannot fail, as a dynamic block changes owner without being copied. Resetting the source's type
// keeps its destructor from freeing the block this record now owns.
void PUserAttribute::moveFrom(PUserAttribute& other)
{
    if (&other == this) {
        return;
    }
    release();
    semantic = other.semantic;
    value = other.value;
    type = other.type;
    other.semantic = nullptr;
    other.value = {};
    other.type = PUserAttributeType::Unknown;
}

PResult PUserAttribute::load(PParser& parser)
{
    const char* typeName = nullptr;
    const PEnumEntry* typeEntry = nullptr;
    // The order of the tests matters: the type attribute belongs to this element only, and
    // typeName is set only once it has been read.
    if (!parser.isCurrentElement(&PUserAttributeList::attributeClass) ||
        !parser.readStringAttribute(typeAttributeId, typeName) ||
        (typeEntry = findEnumEntryByName(kTypeNames, typeName))->name == nullptr) {
        printf("PUserAttribute: expected a \"USERATTRIBUTE\" element with a known \"type\"\n");
        return PE_RESULT_CORRUPT_DATA;
    }
    const auto recordType = static_cast<PUserAttributeType>(typeEntry->value);
    const char* semanticName = nullptr;
    // The semantic is optional. Without the attribute the record keeps the one it had, which is
    // null for the new records a list load makes.
    if (parser.readStringAttribute(semanticAttributeId, semanticName)) {
        semantic = PUserAttributeSemantic::findOrCreate(semanticName);
        if (semantic == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
    }
    bool present = true;
    PResult result = PE_RESULT_NO_ERROR;
    switch (recordType) {
    case PUserAttributeType::Unknown:
        release();
        break;
    case PUserAttributeType::Bool:
    case PUserAttributeType::Int: {
        int32_t integer = 0;
        present = parser.getAttributeValue(ivalueAttributeId, &integer);
        if (recordType == PUserAttributeType::Bool) {
            setBool(integer != 0);
        } else {
            setInt(integer);
        }
        break;
    }
    case PUserAttributeType::Float: {
        float real = 0.0f;
        present = parser.getAttributeValue(fvalueAttributeId, &real);
        setFloat(real);
        break;
    }
    // The two names are treated alike because setString picks the storage from the length: a
    // "static" text of 100 characters is loaded as Dynamic.
    case PUserAttributeType::Static:
    case PUserAttributeType::Dynamic: {
        const char* text = nullptr;
        present = parser.readStringAttribute(svalueAttributeId, text);
        result = present ? setString(text) : PE_RESULT_NO_ERROR;
        break;
    }
    case PUserAttributeType::Vector: {
        float row[4] = {};
        present = parser.getAttributeValue(rowAttributeIds[0], row);
        setVector(Vectormath::Aos::Vector4(row[0], row[1], row[2], row[3]));
        break;
    }
    case PUserAttributeType::Matrix: {
        float matrix[16] = {};
        for (int i = 0; i < 4; ++i) {
            // The read stands left of the && so that every row is read even after one was missing;
            // one missing row is enough to fail the record.
            present = parser.getAttributeValue(rowAttributeIds[i], matrix + 4 * i) && present;
        }
        result = setMatrix(matrix);
        break;
    }
    }
    // Checked after the switch, so a numeric record that fails here already holds zeros for what
    // was missing.
    if (!present) {
        printf("PUserAttribute: a \"%s\" attribute without its value\n", typeName);
        return PE_RESULT_CORRUPT_DATA;
    }
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // The first step reaches this element's own end and the second moves to whatever follows,
    // which is where the next record's load expects the parser.
    if (!parser.nextElement(true) || !parser.nextElement(true)) {
        return parser.getStatus();
    }
    return PE_RESULT_NO_ERROR;
}

PResult PUserAttribute::save(PParser& parser) const
{
    PResult result = parser.beginElement(&PUserAttributeList::attributeClass);
    if (result == PE_RESULT_NO_ERROR) {
        const char* typeName = enumNameFromValue(kTypeNames, static_cast<int32_t>(type));
        result = parser.setAttributeValue(typeAttributeId, PAttributeType::String, typeName);
    }
    if (result == PE_RESULT_NO_ERROR && semantic != nullptr && semantic->getName() != nullptr) {
        result = parser.setAttributeValue(semanticAttributeId, PAttributeType::String, semantic->getName());
    }
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    switch (type) {
    case PUserAttributeType::Unknown:
        break;
    case PUserAttributeType::Bool: {
        // The union keeps the flag in one byte, so it is widened to the int32_t that load reads
        // back for an Integer attribute.
        const int32_t flag = value.flag != 0 ? 1 : 0;
        result = parser.setAttributeValue(ivalueAttributeId, PAttributeType::Integer, &flag);
        break;
    }
    case PUserAttributeType::Int:
        result = parser.setAttributeValue(ivalueAttributeId, PAttributeType::Integer, &value.integer);
        break;
    case PUserAttributeType::Float:
        result = parser.setAttributeValue(fvalueAttributeId, PAttributeType::Float, &value.real);
        break;
    case PUserAttributeType::Static:
    case PUserAttributeType::Dynamic: {
        const char* text = nullptr;
        result = getString(text);
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.setAttributeValue(svalueAttributeId, PAttributeType::String, text);
        }
        break;
    }
    case PUserAttributeType::Vector:
        result = parser.setAttributeValue(rowAttributeIds[0], PAttributeType::Float4, value.vector);
        break;
    case PUserAttributeType::Matrix:
        for (int i = 0; i < 4 && result == PE_RESULT_NO_ERROR; ++i) {
            result =
                parser.setAttributeValue(rowAttributeIds[i], PAttributeType::Float4, value.matrix + 4 * i);
        }
        break;
    }
    return result != PE_RESULT_NO_ERROR ? result : parser.endEmptyElement();
}

PUserAttributeList::PUserAttributeList(PDatabase* database, const char* name) : PObject(database, name) {}

// Shrinking to 0 allocates nothing and so cannot fail; it also returns the array to whichever
// allocator it came from.
PUserAttributeList::~PUserAttributeList()
{
    (void)setCount(0);
}

PResult PUserAttributeList::setCount(uint32_t n)
{
    return resize(n, nullptr);
}

// The new array is complete before the old one is touched, which is why running out of memory
// changes nothing. With n at 0 the list ends up with a null array.
PResult PUserAttributeList::resize(uint32_t n, PParser* parser)
{
    PUserAttribute* resized = nullptr;
    const size_t bytes = size_t{n} * sizeof(PUserAttribute);
    const bool piece = n != 0 && parser != nullptr && bytes <= PParser::kLargestLoadedPiece;
    if (n != 0) {
        void* memory = piece ? parser->allocateLoadedPiece(bytes) : PMemory::allocate(bytes);
        if (memory == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        resized = static_cast<PUserAttribute*>(memory);
        for (uint32_t i = 0; i < n; ++i) {
            new (resized + i) PUserAttribute();
        }
        // Going from 5 records to 3 moves the first 3; going from 3 to 5 moves 3 and leaves the
        // last 2 as constructed.
        for (uint32_t i = 0; i < std::min(n, count); ++i) {
            resized[i].moveFrom(records[i]);
        }
    }
    // Records that were moved out are Unknown by now, so only the dropped ones still have a text
    // to free.
    for (uint32_t i = 0; i < count; ++i) {
        records[i].~PUserAttribute();
    }
    // The flag still describes the old array here, so it must be tested before it is overwritten
    // with the new array's origin below.
    if (recordsArePiece) {
        PParser::releaseLoadedPiece(records);
    } else {
        PMemory::freeAligned(records);
    }
    records = resized;
    count = n;
    recordsArePiece = piece;
    return PE_RESULT_NO_ERROR;
}

PResult PUserAttributeList::load(PParser& parser)
{
    int32_t declared = 0;
    // The count is an attribute of the list's own element, so it is read before PObject::load
    // moves the parser on to the records.
    if (!parser.getAttributeValue(countAttributeId, &declared) || declared < 0) {
        printf("PUserAttributeList: element without a \"count\" of 0 or more\n");
        return PE_RESULT_CORRUPT_DATA;
    }
    PResult result = PObject::load(parser);
    if (result == PE_RESULT_NO_ERROR) {
        result = setCount(0);
    }
    // The count comes from the file: the array grows with the records actually read.
    const auto wanted = static_cast<uint32_t>(declared);
    for (uint32_t i = 0; i < wanted && result == PE_RESULT_NO_ERROR; ++i) {
        if (i == count) {
            // Doubling from 16 and capped by the declared count, so 40 records grow the array to
            // 16, 32 and then 40, and a full load ends with exactly that many. A file declaring a
            // huge count but holding few records fails before much memory is taken. Doubling
            // cannot overflow, since count is below a value that fits int32_t.
            result = resize(std::min(wanted, std::max(kFirstRecordBlock, count * 2)), &parser);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = records[i].load(parser);
        }
    }
    return result;
}

// Keeps the order load relies on: the count while the list's element still takes attributes, then
// the base class's part, then the records.
PResult PUserAttributeList::save(PParser& parser)
{
    const auto declared = static_cast<int32_t>(count);
    PResult result = parser.setAttributeValue(countAttributeId, PAttributeType::Integer, &declared);
    if (result == PE_RESULT_NO_ERROR) {
        result = PObject::save(parser);
    }
    for (uint32_t i = 0; i < count && result == PE_RESULT_NO_ERROR; ++i) {
        result = records[i].save(parser);
    }
    return result;
}

PResult PUserAttributeList::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PObject::cloneUserData(clone, handler);
    auto* copy = static_cast<PUserAttributeList*>(clone);
    if (result == PE_RESULT_NO_ERROR) {
        // Goes through setCount, so the clone's array comes from the heap even when this list's is
        // a parser piece. If a later copy fails, the clone keeps its full count with the remaining
        // records Unknown.
        result = copy->setCount(count);
    }
    for (uint32_t i = 0; i < count && result == PE_RESULT_NO_ERROR; ++i) {
        // Texts are duplicated but the semantic pointer is shared, as semantics belong to the
        // registry.
        result = copy->records[i].copyFrom(records[i]);
    }
    return result;
}

} // namespace Ruviv
