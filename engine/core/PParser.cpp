/*
 * Implements the shared half of reading and writing element files: name table lookups, the store
 * of the current element's attribute values, and the description of links to be written. The
 * constructor lays out one memory block with a value slot, a state entry and a slot pointer per
 * registered attribute id. A derived parser puts a value into its slot and stamps its entry, and
 * the read methods hand the value out while that stamp equals currentStamp. Moving the stamp on
 * drops every value at once. A failure is kept in status, where the first one recorded stays.
 */
#include "core/PParser.h"

#include "base/PMemory.h"
#include "base/PPrint.h"
#include "base/PString.h"
#include "core/PDatabase.h"
#include "core/PLinkProxy.h"
#include "core/PLinkResolver.h"
#include "core/PObject.h"

#include <atomic>
#include <cstring>

namespace Ruviv {

namespace {

// A size of 0 means the type gets no slot. The alignment has to be a power of two, because roundUp
// turns it into a mask.
struct StorageRule
{
    uint32_t size;
    uint32_t alignment;
};

// Storage of one value by registered type. Links are registered as strings; an attribute
// registered with the link type still gets a string slot, so its text can be read back.
StorageRule getStorageRule(PAttributeType type)
{
    switch (type) {
    case PAttributeType::Integer:
    case PAttributeType::Float:
        return {4, 4};
    case PAttributeType::String:
    case PAttributeType::Link:
        return {PParser::kMaxStringLength + 1, 1};
    case PAttributeType::Float2:
        return {8, 8};
    case PAttributeType::Float3:
    case PAttributeType::Float4:
        return {16, 16};
    }
    return {0, 1};
}

// Neither text may be null. The shorter text's terminator differs from the other's character, so
// "ab" against "abc" stops at the third position and nothing is read past either end.
bool sameText(const char* a, const char* b)
{
    while (*a == *b) {
        if (*a == '\0') {
            return true;
        }
        ++a;
        ++b;
    }
    return false;
}

size_t roundUp(size_t value, size_t alignment)
{
    // Works for powers of two only: 13 rounded to 8 gives (13 + 7) & ~7 = 16, and an alignment of
    // 1 returns the value unchanged.
    return (value + alignment - 1) & ~(alignment - 1);
}

} // namespace

PClassDescriptor PParser::classDescriptor(&PBase::classDescriptor);

const PEnumEntry* findEnumEntryByName(const PEnumEntry* table, const char* text)
{
    const PEnumEntry* entry = table;
    // A null text cannot be compared, so this walks to the terminating entry; callers can
    // therefore read the value of the result without a check.
    if (text == nullptr) {
        while (entry->name != nullptr) {
            ++entry;
        }
        return entry;
    }
    // Names of a table are a few letters long and mostly differ in their first: a comparison in
    // place costs less than a call per entry.
    for (; entry->name != nullptr; ++entry) {
        if (sameText(entry->name, text)) {
            break;
        }
    }
    return entry;
}

int32_t enumValueFromName(const PEnumEntry* table, const char* text)
{
    return findEnumEntryByName(table, text)->value;
}

const char* enumNameFromValue(const PEnumEntry* table, int32_t value)
{
    for (const PEnumEntry* entry = table; entry->name != nullptr; ++entry) {
        if (entry->value == value) {
            return entry->name;
        }
    }
    return "UNKNOWN";
}

PParser::PParser(PStream* stream, PDatabase* database) : stream(stream), database(database)
{
    const uint32_t limit = PClassDescriptor::getAttributeIdLimit();
    attributeCount = limit == 0 ? 0 : limit - 1;
    const size_t idCount = static_cast<size_t>(attributeCount) + 1;

    // First pass: measures the value area. It must round and add exactly as the second pass does,
    // or slots would run past the area. An Integer, a Float3 and a String in that order take
    // offsets 0, 16 and 32, and end at 32 + 4096 = 4128.
    size_t valueBytes = 0;
    for (uint32_t id = 1; id <= attributeCount; ++id) {
        const PAttributeDescriptor* record = PClassDescriptor::getAttributeById(id);
        const StorageRule rule = record != nullptr ? getStorageRule(record->type) : StorageRule{0, 1};
        valueBytes = roundUp(valueBytes, rule.alignment) + rule.size;
    }
    // Each area is padded to 16 bytes so that the table placed behind it starts aligned.
    const size_t valueArea = roundUp(valueBytes, 16);
    const size_t entryArea = roundUp(idCount * sizeof(ValueEntry), 16);
    const size_t slotArea = roundUp(idCount * sizeof(uint8_t*), 16);

    store = static_cast<uint8_t*>(PMemory::allocate(valueArea + entryArea + slotArea));
    if (store == nullptr) {
        // With a count of 0, getAttribute and readStringAttribute refuse every id before they
        // touch the tables, which stay null.
        attributeCount = 0;
        status = PE_RESULT_OUT_OF_MEMORY;
        return;
    }
    entries = reinterpret_cast<ValueEntry*>(store + valueArea);
    slots = reinterpret_cast<uint8_t**>(store + valueArea + entryArea);
    // Id 0 stands for no attribute. It still has a place in both tables, so that an id indexes
    // them directly.
    slots[0] = nullptr;
    entries[0] = {0, ValueKind::None, 0};

    size_t offset = 0;
    for (uint32_t id = 1; id <= attributeCount; ++id) {
        const PAttributeDescriptor* record = PClassDescriptor::getAttributeById(id);
        const StorageRule rule = record != nullptr ? getStorageRule(record->type) : StorageRule{0, 1};
        offset = roundUp(offset, rule.alignment);
        slots[id] = rule.size != 0 ? store + offset : nullptr;
        offset += rule.size;
        // The type is looked up here once, so reading a value back needs no registry search.
        ValueEntry& entry = entries[id];
        entry = {0, ValueKind::None, 0};
        // A slot exists only where a record was found, so testing the slot first also keeps a null
        // record from being read.
        if (slots[id] != nullptr &&
            (record->type == PAttributeType::String || record->type == PAttributeType::Link)) {
            entry.kind = ValueKind::Text;
        } else if (slots[id] != nullptr && getValueSize(record->type) != 0) {
            entry.kind = ValueKind::Bytes;
            // The bytes to copy out can be fewer than the slot holds: a Float3 has a 16-byte slot
            // but a 12-byte value.
            entry.size = static_cast<uint8_t>(getValueSize(record->type));
        }
    }
}

PParser::~PParser()
{
    PMemory::freeAligned(store);
}

const PAttributeDescriptor* PParser::findAttributeRecord(uint32_t attributeId)
{
    return attributeId == 0 ? nullptr : PClassDescriptor::getAttributeById(attributeId);
}

uint32_t PParser::getValueSize(PAttributeType type)
{
    switch (type) {
    case PAttributeType::Integer:
    case PAttributeType::Float:
        return 4;
    case PAttributeType::Float2:
        return 8;
    case PAttributeType::Float3:
        return 12;
    case PAttributeType::Float4:
        return 16;
    case PAttributeType::String:
    case PAttributeType::Link:
        // Text is handed out by address and not by size, which is why the constructor tests for
        // the text types before it asks for a size.
        return 0;
    }
    return 0;
}

bool PParser::acceptsValueType(PAttributeType registered, PAttributeType passed)
{
    // String and Link share one storage form, so either is accepted for the other; the remaining
    // types must match exactly, and an Integer is refused for a Float attribute.
    const bool registeredText = registered == PAttributeType::String || registered == PAttributeType::Link;
    if (passed == PAttributeType::Link) {
        return registeredText;
    }
    if (passed == PAttributeType::String) {
        return registeredText;
    }
    return registered == passed;
}

bool PParser::getAttribute(uint32_t attributeId, void* destination) const
{
    if (attributeId == 0 || attributeId > attributeCount) {
        return false;
    }
    const ValueEntry& entry = entries[attributeId];
    // A slot keeps its old bytes when the parser moves on. A value stamped 7 is no longer given
    // once currentStamp is 8.
    if (entry.stamp != currentStamp) {
        return false;
    }
    switch (entry.kind) {
    case ValueKind::Text: {
        const char* text = reinterpret_cast<const char*>(slots[attributeId]);
        // Copies the pointer, not the characters: the destination must be a const char*, and the
        // text changes when the slot is next filled.
        std::memcpy(destination, &text, sizeof(text));
        return true;
    }
    case ValueKind::Bytes:
        std::memcpy(destination, slots[attributeId], entry.size);
        return true;
    case ValueKind::None:
        break;
    }
    return false;
}

bool PParser::readStringAttribute(uint32_t attributeId, const char*& text) const
{
    if (attributeId == 0 || attributeId > attributeCount) {
        return false;
    }
    const ValueEntry& entry = entries[attributeId];
    if (entry.kind != ValueKind::Text || entry.stamp != currentStamp) {
        return false;
    }
    text = reinterpret_cast<const char*>(slots[attributeId]);
    return true;
}

PResult PParser::writeLinkAttributeValue(uint32_t attributeId, PAttributeType valueType,
                                         PUserDataListElement& entry)
{
    // The proxy takes the address of the entry's field, so an entry whose object is still null can
    // be described by its pending link text.
    const PLinkProxy<PObject> proxy(&entry.object);
    return writeLinkAttribute(attributeId, valueType, proxy);
}

bool PParser::isCurrentElementA(const PClassDescriptor* descriptor) const
{
    return current != nullptr && current->isA(descriptor);
}

const PClassDescriptor* PParser::getEndMarker()
{
    // Parsers ask for every element they step over, so the class found is kept while it stays
    // registered: the element-name tree holds one class per name, so no other can take its place.
    static std::atomic<const PClassDescriptor*> marker{nullptr};
    // The acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees what the storing thread saw of the descriptor. A failed search stores null, and the
    // next call searches again.
    const PClassDescriptor* found = marker.load(std::memory_order_acquire);
    if (found == nullptr || !found->isRegistered()) {
        found = PClassDescriptor::findByElementName("/");
        marker.store(found, std::memory_order_release);
    }
    return found;
}

void PParser::setPresent(uint32_t attributeId, bool present)
{
    // Ids outside the store are ignored without a failure. Clearing writes stamp 0, which
    // currentStamp never holds, and leaves the slot's bytes alone.
    if (attributeId != 0 && attributeId <= attributeCount) {
        entries[attributeId].stamp = present ? currentStamp : 0;
    }
}

void PParser::restartStamps()
{
    // The table is null when the store could not be allocated, yet the stamp counter can still be
    // stepped.
    if (entries != nullptr) {
        for (uint32_t id = 0; id <= attributeCount; ++id) {
            entries[id].stamp = 0;
        }
    }
    currentStamp = 1;
}

// The two names in the result are borrowed from the target and its database, so they hold only
// while those keep their names; the pending text is copied because its source is a local string.
PResult PParser::describeLink(const PLinkProxyBase& proxy, PLinkAttributeText& text) const
{
    text.databaseName = nullptr;
    text.objectName = nullptr;
    text.saveDisabled = false;
    text.unresolved = false;
    text.pendingText[0] = '\0';
    const PObject* target = proxy.get();
    if (target == nullptr) {
        text.unresolved = true;
        PString pending;
        // A failed lookup is no error here: the link is reported as unresolved with an empty text.
        if (PLinkResolver::getLinkText(pending, proxy) != PE_RESULT_NO_ERROR) {
            return PE_RESULT_NO_ERROR;
        }
        const size_t length = std::strlen(pending.getText());
        // A text of 4095 characters still fits, since its terminator takes the last of the 4096
        // bytes of pendingText.
        if (length > kMaxStringLength) {
            printf("PParser: the text of a pending link is longer than %u characters\n", kMaxStringLength);
            return PE_RESULT_INVALID_ARGUMENT;
        }
        std::memcpy(text.pendingText, pending.getText(), length + 1);
        return PE_RESULT_NO_ERROR;
    }
    // Tested before the name, so a save-disabled target without a name does not fail the save.
    if (target->isSaveDisabled()) {
        text.saveDisabled = true;
        return PE_RESULT_NO_ERROR;
    }
    if (target->getName() == nullptr) {
        return PE_RESULT_NOT_FOUND;
    }
    text.objectName = target->getName();
    // databaseName stays null for a target in this parser's own database, which is how a local
    // link is told from one into another database.
    if (target->getDatabase() != database) {
        if (target->getDatabase() == nullptr || target->getDatabase()->getName() == nullptr) {
            return PE_RESULT_NOT_FOUND;
        }
        text.databaseName = target->getDatabase()->getName();
    }
    return PE_RESULT_NO_ERROR;
}

void PParser::recordFailure(PResult result)
{
    if (status == PE_RESULT_NO_ERROR) {
        status = result;
    }
}

} // namespace Ruviv
