#include "core/PDatabaseFile.h"

#include "base/PMemory.h"
#include "base/PPrint.h"
#include "base/PSmallBlockRun.h"
#include "base/PUtf.h"
#include "core/PBinaryObject.h"
#include "core/PBinaryParser.h"
#include "core/PBufferStream.h"
#include "core/PClassDescriptor.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PFileStream.h"
#include "core/PLinkHandler.h"
#include "core/PLinkResolver.h"
#include "core/PStream.h"
#include "core/PXMLParser.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace Ruviv {

namespace {

uint32_t typeNameAttributeId = 0;
uint32_t typeCountAttributeId = 0;
const PAttributeDescriptor kTypeInfoAttributes[] = {
    {"typeName", &typeNameAttributeId, PAttributeType::String},
    {"typeCount", &typeCountAttributeId, PAttributeType::Integer},
};
uint32_t libraryTypeAttributeId = 0;
const PAttributeDescriptor kLibraryAttributes[] = {
    {"type", &libraryTypeAttributeId, PAttributeType::String},
};

// Listed by registration on the main thread while no load runs; loads only read it.
PDatabaseLoaderHook* firstHook = nullptr;

// Bytes of the start of an XML text searched for the words that tell its kind.
constexpr size_t kXMLProbeSize = 2048;
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

enum class XMLKind { Database, Collada, Neither };

// Looks for "COLLADA" and "RUVV" in the first bytes of an XML text; a database file is the one
// that names "RUVV" first. 11 when nothing can be peeked.
PResult classifyXML(PStream* stream, XMLKind& kind)
{
    char probe[kXMLProbeSize];
    size_t count = 0;
    (void)stream->peek(probe, sizeof(probe), count);
    if (count == 0) {
        return PE_RESULT_ACCESS_DENIED;
    }
    std::string_view text(probe, count);
    text = text.substr(0, text.find('\0'));
    const size_t collada = text.find("COLLADA");
    const size_t ruvv = text.find("RUVV");
    if (collada == std::string_view::npos && ruvv == std::string_view::npos) {
        kind = XMLKind::Neither;
    } else if (collada != std::string_view::npos && (ruvv == std::string_view::npos || ruvv > collada)) {
        kind = XMLKind::Collada;
    } else {
        kind = XMLKind::Database;
    }
    return PE_RESULT_NO_ERROR;
}

// Offers a COLLADA document to the hooks in list order until one reads it. With more than one
// hook the document is read into memory first, so every hook starts at its beginning.
PResult loadThroughHooks(PStream* stream, PDatabase* database)
{
    if (firstHook == nullptr) {
        printf("PDatabase: %s is a COLLADA document and no COLLADA loader is registered\n",
               database->getName());
        return PE_RESULT_INSUFFICIENT_INFORMATION;
    }
    if (firstHook->getNext() == nullptr) {
        if (firstHook->load(stream, database) == PE_RESULT_NO_ERROR) {
            return PE_RESULT_NO_ERROR;
        }
    } else {
        size_t size = 0;
        void* document = stream->readAll(&size, false);
        if (document == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        bool loaded = false;
        for (PDatabaseLoaderHook* hook = firstHook; hook != nullptr && !loaded; hook = hook->getNext()) {
            // Each hook reads the whole document from its start, whatever the hooks before it took.
            PBufferStream copy(static_cast<const uint8_t*>(document), size);
            loaded = hook->load(&copy, database) == PE_RESULT_NO_ERROR;
        }
        PMemory::freeAligned(document);
        if (loaded) {
            return PE_RESULT_NO_ERROR;
        }
    }
    printf("PDatabase: no COLLADA loader could read %s\n", database->getName());
    return PE_RESULT_CORRUPT_DATA;
}

// Keeps bytes of no known form whole, as the binary object "object", up to the largest size a
// binary object loads.
PResult keepAsBinaryObject(PStream* stream, PDatabase* database)
{
    void* bytes = nullptr;
    size_t size = 0;
    PResult result = stream->readAllAtMost(PBinaryObject::kMaximumLoadedSize, false, bytes, size);
    if (result == PE_RESULT_OUT_OF_RANGE) {
        printf("PDatabase: %s: a file of no known form larger than the %zu bytes a binary object holds\n",
               database->getName(), PBinaryObject::kMaximumLoadedSize);
        return result;
    }
    if (result != PE_RESULT_NO_ERROR) {
        printf("PDatabase: %s: no memory to keep the file as a binary object\n", database->getName());
        return result;
    }
    // A file named as a database that starts as neither form is a damaged one: it is kept (the bytes
    // are still the file's) but draws nothing, and the log says which.
    const std::string_view name = database->getName() != nullptr ? database->getName() : "";
    if (name.size() >= 5 && name.substr(name.size() - 5) == ".ruvv") {
        printf("PDatabase: %s: a database file that starts as neither a binary nor an XML database; it is kept "
               "as a binary object of %zu bytes and shows nothing\n",
               database->getName(), size);
    }
    PBinaryObject* object = nullptr;
    if (database->createObject("object", object) != PE_RESULT_NO_ERROR) {
        PMemory::freeAligned(bytes);
        return PE_RESULT_OUT_OF_MEMORY;
    }
    return object->setData(static_cast<uint32_t>(size), bytes, true);
}

// One line for a file the loader could not open: a folder, or the stream's reason.
void reportUnopened(const char* path, const char* directory, const PStream* stream)
{
    char local[PFileStream::kMaximumPathSize];
    struct stat info;
    if (PFileStream::buildPath(path, directory, local, sizeof(local)) && stat(local, &info) == 0 &&
        S_ISDIR(info.st_mode)) {
        printf("PDatabase: %s in %s is a folder, not a file\n", path, directory);
        return;
    }
    const PResult reason = stream != nullptr ? stream->getStatus() : PE_RESULT_OUT_OF_MEMORY;
    printf("PDatabase: %s in %s cannot be opened: %s\n", path, directory, PError::getErrorString(reason));
}

// Object counts announced by "TYPEINFO" elements, per freelist index, and the class that
// reserves for each index (the last one named wins). The counts are the file's claims: before the
// first object the load reserves for at most kMaxReservedObjects of them, and each time the objects
// of an index fill what was reserved for it, as many again as are loaded (at least kSmallestGrant,
// up to the claim). A true
// count is so reserved in a few blocks, while a false one costs at most twice the objects the file
// really holds.
class Reservations
{
public:
    Reservations()
        : size(PClassDescriptor::areClassFreelistsEnabled() ? PClassDescriptor::getListableClassCount() : 0)
    {
        if (size != 0) {
            entries = static_cast<Entry*>(PMemory::allocate(size * sizeof(Entry)));
        }
        if (entries == nullptr) {
            size = 0;
        } else {
            std::memset(static_cast<void*>(entries), 0, size * sizeof(Entry));
        }
    }
    ~Reservations() { PMemory::freeAligned(entries); }
    Reservations(const Reservations&) = delete;
    Reservations& operator=(const Reservations&) = delete;

    void add(const PClassDescriptor* descriptor, uint32_t count)
    {
        Entry* entry = find(descriptor);
        if (entry == nullptr || started) {
            return;
        }
        entry->claimed = count > UINT32_MAX - entry->claimed ? UINT32_MAX : entry->claimed + count;
        entry->descriptor = descriptor;
    }
    // Once, before the first object: one freelist block per class, of the counted size within the
    // bound. A reservation that fails only costs speed.
    void reserve(PDatabase* database)
    {
        if (started) {
            return;
        }
        started = true;
        uint32_t total = 0;
        for (uint32_t i = 0; i < size; ++i) {
            const uint32_t granted = std::min(entries[i].claimed, kMaxReservedObjects - total);
            grant(database, entries[i], granted);
            total += granted;
        }
        // The name index is sized once for every object reserved for, so the load never rehashes it
        // for a file whose counts are true.
        database->reserveNames(total);
    }
    // After each object loaded: reserves the next block of its class once the last one is used up.
    void countLoaded(PDatabase* database, const PClassDescriptor* descriptor)
    {
        Entry* entry = find(descriptor);
        if (entry == nullptr || entry->descriptor == nullptr || ++entry->loaded < entry->reserved) {
            return;
        }
        grant(database, *entry, std::min(entry->claimed, std::max(entry->reserved, kSmallestGrant)));
    }

private:
    struct Entry
    {
        const PClassDescriptor* descriptor;
        // Objects announced and not yet reserved for, reserved for, and loaded.
        uint32_t claimed;
        uint32_t reserved;
        uint32_t loaded;
    };

    // Objects reserved at least once the first block of an index is used up.
    static constexpr uint32_t kSmallestGrant = 64;

    Entry* find(const PClassDescriptor* descriptor) const
    {
        const int32_t index = descriptor->getFreelistIndex();
        if (descriptor->getObjectSize() == 0 || descriptor->getListableIndex() < 0 || index < 0 ||
            static_cast<uint32_t>(index) >= size) {
            return nullptr;
        }
        return entries + index;
    }
    static void grant(PDatabase* database, Entry& entry, uint32_t count)
    {
        if (count == 0) {
            return;
        }
        entry.claimed -= count;
        if (entry.descriptor->reserveObjects(database, count) == PE_RESULT_NO_ERROR) {
            entry.reserved += count;
        }
    }

    uint32_t size;
    Entry* entries = nullptr;
    bool started = false;
};

void countTypeInfo(PParser& parser, Reservations& reservations)
{
    const char* typeName = nullptr;
    int32_t typeCount = 0;
    if (!parser.readStringAttribute(typeNameAttributeId, typeName) ||
        !parser.getAttributeValue(typeCountAttributeId, &typeCount) || typeCount <= 0) {
        return;
    }
    if (const PClassDescriptor* descriptor = PClassDescriptor::findByElementName(typeName)) {
        reservations.add(descriptor, static_cast<uint32_t>(typeCount));
    }
}

// The stamp attribute `name` of "RUVVDATABASE" into a field of PDatabase::kStampSize characters.
void copyStamp(PParser& parser, const char* name, char* field)
{
    const PAttributeDescriptor* record = PDatabase::classDescriptor.findAttribute(name);
    const char* text = nullptr;
    if (record != nullptr && parser.readStringAttribute(*record->id, text)) {
        std::strncpy(field, text, PDatabase::kStampSize - 1);
        field[PDatabase::kStampSize - 1] = '\0';
    }
}

void readFloat3(PParser& parser, const char* name, PDatabase* database, void (PDatabase::*set)(const float*))
{
    const PAttributeDescriptor* record = PDatabase::classDescriptor.findAttribute(name);
    float value[4] = {};
    if (record != nullptr && parser.getAttributeValue(*record->id, value)) {
        (database->*set)(value);
    }
}

} // namespace

PClassDescriptor PDatabaseFileElements::typeInfoClass("TYPEINFO", nullptr, nullptr, kTypeInfoAttributes,
                                                      sizeof(kTypeInfoAttributes) /
                                                          sizeof(kTypeInfoAttributes[0]));
PClassDescriptor PDatabaseFileElements::libraryClass("LIBRARY", nullptr, nullptr, kLibraryAttributes,
                                                     sizeof(kLibraryAttributes) /
                                                         sizeof(kLibraryAttributes[0]));

void registerDatabaseLoaderHook(PDatabaseLoaderHook& hook, PDatabaseLoadFunction load, uint32_t priority)
{
    unregisterDatabaseLoaderHook(hook);
    hook.load = load;
    hook.priority = priority;
    hook.insertByPriority(firstHook, PPriorityTies::NewestFirst);
}

void unregisterDatabaseLoaderHook(PDatabaseLoaderHook& hook)
{
    (void)hook.removeFromList(firstHook);
}

PDatabaseLoaderHook* getFirstDatabaseLoaderHook()
{
    return firstHook;
}

uint32_t PDatabase::loadDatabase(const char* path, const char* directory, PStream* stream)
{
    uint32_t id = 0;
    return loadDatabase(path, directory, stream, id) == PE_RESULT_NO_ERROR ? id : 0;
}

PResult PDatabase::loadDatabase(const char* path, const char* directory, PStream* stream, uint32_t& id)
{
    id = 0;
    if (path == nullptr || directory == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    std::unique_ptr<PStream> opened;
    if (stream == nullptr) {
        opened.reset(PStream::openWithFilters(path, directory, true));
        if (opened == nullptr || !opened->isOpen()) {
            reportUnopened(path, directory, opened.get());
            return PE_RESULT_FILE_NOT_FOUND;
        }
        stream = opened.get();
    }
    uint32_t created = 0;
    PResult result = createDatabase(path, directory, created);
    PDatabase* database = result == PE_RESULT_NO_ERROR || result == PE_RESULT_NAME_ALREADY_EXISTS
                              ? PDatabaseRegistry::lockDatabase(created, false)
                              : nullptr;
    if (database != nullptr) {
        result = database->loadFromStream(stream);
        if (result == PE_RESULT_NO_ERROR) {
            database->markLoaded();
        } else {
            database->pinned = false;
        }
        PDatabaseRegistry::unlockDatabase(database);
    } else if (result == PE_RESULT_NO_ERROR || result == PE_RESULT_NAME_ALREADY_EXISTS) {
        result = PE_RESULT_NOT_FOUND;
    }
    if (opened != nullptr) {
        (void)opened->close();
        opened.reset();
    }
    if (database == nullptr) {
        return result;
    }
    if (result != PE_RESULT_NO_ERROR) {
        // The failed database and whatever it alone kept loaded go.
        while (PDatabaseRegistry::unloadOneDatabase()) {
        }
        return result;
    }
    // Its links may all be set already; the objects are told only now that it counts as loaded.
    uint32_t pending = 0;
    if (database->getPendingLinkCount(pending) == PE_RESULT_NO_ERROR && pending == 0) {
        (void)PLinkResolver::notifyLinksComplete(database);
    }
    id = created;
    return PE_RESULT_NO_ERROR;
}

namespace {

// The byte order of a text that starts as UTF-16 XML does: a byte-order mark, or "<?" in units of
// two bytes. 0 for none, 1 little-endian, 2 big-endian.
int utf16Order(const uint8_t* head)
{
    if ((head[0] == 0xFF && head[1] == 0xFE) || std::memcmp(head, "<\0?\0", 4) == 0) {
        return 1;
    }
    if ((head[0] == 0xFE && head[1] == 0xFF) || std::memcmp(head, "\0<\0?", 4) == 0) {
        return 2;
    }
    return 0;
}

// The UTF-16 text as UTF-8, its declaration saying so. False, with a line that says why, when it
// is too long or holds a broken character.
bool convertUtf16(PStream* stream, const PDatabase* database, bool bigEndian, std::string& text)
{
    void* bytes = nullptr;
    size_t size = 0;
    const PResult read = stream->readAllAtMost(PBinaryObject::kMaximumLoadedSize, false, bytes, size);
    if (read != PE_RESULT_NO_ERROR) {
        printf("PDatabase: %s: a UTF-16 text that cannot be read whole (result %d)\n", database->getName(),
               static_cast<int>(read));
        return false;
    }
    const int64_t broken = utf16ToUtf8(static_cast<const uint8_t*>(bytes), size, bigEndian, text);
    PMemory::freeAligned(bytes);
    if (broken >= 0) {
        printf("PDatabase: %s: a UTF-16 text with a broken character at byte %lld\n", database->getName(),
               static_cast<long long>(broken));
        return false;
    }
    // The declaration names the encoding the text had; the parsers are to read it as UTF-8.
    if (text.compare(0, 5, "<?xml") == 0) {
        const size_t end = text.find("?>");
        const size_t name = text.find("encoding", 5);
        if (end != std::string::npos && name != std::string::npos && name < end) {
            const size_t open = text.find_first_of("'\"", name);
            const size_t close = open < end ? text.find(text[open], open + 1) : std::string::npos;
            if (close != std::string::npos && close < end) {
                text.replace(open + 1, close - open - 1, "UTF-8");
            }
        }
    }
    return true;
}

} // namespace

PResult PDatabase::loadFromStream(PStream* stream)
{
    if (stream == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    uint8_t head[8];
    size_t count = 0;
    if (stream->peek(head, sizeof(head), count) != PE_RESULT_NO_ERROR) {
        printf("PDatabase: %s: %zu bytes, fewer than the 8 that tell a file's form\n", name, count);
        return PE_RESULT_ACCESS_DENIED;
    }
    if (const int order = utf16Order(head)) {
        // A UTF-16 text is read as the same text in UTF-8, which every reader of XML here takes.
        std::string text;
        if (!convertUtf16(stream, this, order == 2, text)) {
            return PE_RESULT_CORRUPT_DATA;
        }
        if (text.compare(0, 5, "<?xml") != 0) {
            printf("PDatabase: %s: a UTF-16 text without an XML declaration\n", name);
            return PE_RESULT_CORRUPT_DATA;
        }
        PBufferStream converted(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        return loadFromStream(&converted);
    }
    const bool marked = std::memcmp(head, kByteOrderMark, 3) == 0 && std::memcmp(head + 3, "<?xml", 5) == 0;
    std::unique_ptr<PParser> parser;
    if (marked || std::memcmp(head, "<?xml", 5) == 0) {
        XMLKind kind = XMLKind::Neither;
        PResult result = classifyXML(stream, kind);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        if (kind == XMLKind::Neither) {
            printf("PDatabase: %s: an XML text that is neither a database file nor a COLLADA document\n",
                   name);
            return PE_RESULT_CORRUPT_DATA;
        }
        if (kind == XMLKind::Collada) {
            return loadThroughHooks(stream, this);
        }
        // The tokenizer reads from the declaration on.
        if (marked && !stream->skip(3)) {
            return PE_RESULT_INSUFFICIENT_DATA;
        }
        parser.reset(new PXMLParser(stream, this));
    } else if (std::memcmp(head, "RUVV", 4) == 0) {
        parser.reset(new PBinaryParser(stream, this));
    } else {
        return keepAsBinaryObject(stream, this);
    }
    if (parser == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    PResult result = parser->getStatus();
    if (result == PE_RESULT_NO_ERROR) {
        result = parser->readHeader();
    }
    if (result == PE_RESULT_NO_ERROR) {
        // The names of a file's objects take one pool lock per block of names, not one each, and
        // join the name tree in one build per batch of runs: a file lists them in a few runs of
        // rising or falling order.
        PSmallBlockRun names;
        loadNames = &names;
        nameTree.beginBatch();
        result = readFileElements(*parser);
        nameTree.endBatch();
        loadNames = nullptr;
    }
    return result;
}

void PDatabase::readStamps(PParser& parser)
{
    copyStamp(parser, "creator", creator);
    copyStamp(parser, "creationMachine", creationMachine);
    copyStamp(parser, "creationDate", creationDate);
    readFloat3(parser, "up", this, &PDatabase::setUp);
    readFloat3(parser, "scale", this, &PDatabase::setScale);
}

PResult PDatabase::readFileElements(PParser& parser)
{
    bool standing = parser.nextElement(false);
    // A file without "RUVVDATABASE" starts with its first object.
    if (standing && parser.isCurrentElement(&classDescriptor)) {
        readStamps(parser);
        standing = parser.nextElement(false);
    }
    Reservations reservations;
    for (; standing; standing = parser.nextElement(false)) {
        if (parser.isCurrentElement(&PDatabaseFileElements::typeInfoClass)) {
            countTypeInfo(parser, reservations);
            continue;
        }
        if (parser.getCurrentElement() == nullptr) {
            printf("PDatabase: %s: a value outside any element of a registered class\n", name);
            return PE_RESULT_CORRUPT_DATA;
        }
        reservations.reserve(this);
        PObject* object = nullptr;
        PResult result = loadObject(parser, object);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        if (object != nullptr) {
            reservations.countLoaded(this, object->getType());
        }
        // Elements of classes without a factory load no object.
        result = object != nullptr ? object->afterLoad() : PE_RESULT_NO_ERROR;
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    if (parser.getStatus() != PE_RESULT_NO_ERROR) {
        return parser.getStatus();
    }
    uint32_t pending = 0;
    (void)getPendingLinkCount(pending);
    return pending == 0 ? PLinkResolver::notifyLinksComplete(this) : PE_RESULT_NO_ERROR;
}

PResult PDatabase::loadObject(PParser& parser, PObject*& object)
{
    object = nullptr;
    const PClassDescriptor* descriptor = parser.getCurrentElement();
    if (descriptor == nullptr || descriptor->getFactory() == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    PObject* created = nullptr;
    PResult result = instantiateObject(descriptor, PObject::kObjectBeingLoaded, created);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    result = created->load(parser);
    if (result == PE_RESULT_NO_ERROR) {
        result = addObject(created);
    }
    if (result != PE_RESULT_NO_ERROR) {
        delete created;
        return result;
    }
    object = created;
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
