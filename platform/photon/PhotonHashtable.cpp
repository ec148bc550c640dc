/*
 * Keeps values under byte keys directly in their serialised form, with an index beside it for
 * lookup. A put goes through set, which appends when the key lies above the last one held and
 * otherwise splices the bytes into key order and indexes again; received bytes enter through
 * assign, which copies and then indexes them. The bytes, the entry list and the slot table from
 * key to entry must agree after each change. Byte array values point into the bytes, so code that
 * may move the buffer has to run repoint or index afterwards.
 */
#include "photon/PhotonHashtable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ExitGames::Common {

namespace {

// Count u16; key u8 and type u8 of an entry; length u32 of a byte array.
constexpr size_t kCountBytes = sizeof(uint16_t);
constexpr size_t kEntryHeaderBytes = 2;
constexpr size_t kArrayLengthBytes = sizeof(uint32_t);

// The byte form is little-endian, as is every machine this builds for.
template <typename T> T load(const uint8_t* in)
{
    // Values start at arbitrary offsets in the form, so they are copied out; reading through a
    // cast pointer would break the alignment and aliasing rules.
    T value;
    std::memcpy(&value, in, sizeof(T));
    return value;
}

void storeCount(std::vector<uint8_t>& form, size_t count)
{
    // A byte key allows at most 256 entries, so the count fits 16 bits. The form must already hold
    // its two count bytes.
    const auto value = static_cast<uint16_t>(count);
    std::memcpy(form.data(), &value, sizeof(value));
}

} // namespace

Hashtable::Hashtable() = default;

Hashtable::Hashtable(const Hashtable& other) : form(other.form), entries(other.entries), slots(other.slots)
{
    // The copied entries still point into the other table's bytes and would dangle once that table
    // changes or dies.
    repoint();
}

Hashtable& Hashtable::operator=(const Hashtable& other)
{
    if (this != &other) {
        form = other.form;
        entries = other.entries;
        slots = other.slots;
        repoint();
    }
    return *this;
}

Hashtable::Hashtable(Hashtable&& other) noexcept
    : form(std::move(other.form)), entries(std::move(other.entries)), slots(other.slots)
{
    // The moved bytes keep their address, so the views stay valid; the source is left empty.
    other.form.clear();
    other.entries.clear();
    // Moving an array copies it, so the source's slots must be zeroed by hand; otherwise its
    // contains would report keys whose entries are gone and getValue would index an empty vector.
    other.slots.fill(0);
}

Hashtable& Hashtable::operator=(Hashtable&& other) noexcept
{
    // Moving a table onto itself would reach the clearing below and lose its contents.
    if (this != &other) {
        form = std::move(other.form);
        entries = std::move(other.entries);
        slots = other.slots;
        other.form.clear();
        other.entries.clear();
        other.slots.fill(0);
    }
    return *this;
}

void Hashtable::repoint()
{
    for (Entry& entry : entries) {
        if (entry.value.type == Object::Type::ByteArray) {
            // The data follows key, type and length: for an entry at offset 2 it starts at 2 + 2 +
            // 4 = 8.
            entry.value.bytes = form.data() + entry.offset + kEntryHeaderBytes + kArrayLengthBytes;
        }
    }
}

void Hashtable::set(uint8_t key, Object::Type type, const void* value, size_t valueSize, const uint8_t* array,
                    size_t arraySize)
{
    // After keys 3 and 7, a put of 9 appends, while 5 (out of order) and 7 (a replacement) go to
    // splice.
    if (slots[key] == 0 && (entries.empty() || entries.back().key < key)) {
        append(key, type, value, valueSize, array, arraySize);
    } else {
        splice(key, type, value, valueSize, array, arraySize);
    }
}

void Hashtable::append(uint8_t key, Object::Type type, const void* value, size_t valueSize,
                       const uint8_t* array, size_t arraySize)
{
    const size_t entrySize = kEntryHeaderBytes + valueSize + arraySize;
    if (form.empty()) {
        form.assign(kCountBytes, 0);
    }
    const size_t at = form.size();
    // Decided before the resize: growing past the capacity moves the buffer and leaves earlier
    // byte array views dangling until repoint runs at the end. The new entry's own view is taken
    // from the new address.
    const bool moves = at + entrySize > form.capacity();
    form.resize(at + entrySize);
    uint8_t* out = form.data() + at;
    out[0] = key;
    out[1] = static_cast<uint8_t>(type);
    std::memcpy(out + kEntryHeaderBytes, value, valueSize);
    if (arraySize != 0) {
        std::memcpy(out + kEntryHeaderBytes + valueSize, array, arraySize);
    }
    Entry entry{key, static_cast<uint32_t>(at), Object()};
    entry.value.type = type;
    if (type == Object::Type::Int) {
        entry.value.intValue = load<int32_t>(out + kEntryHeaderBytes);
    } else if (type == Object::Type::Double) {
        entry.value.doubleValue = load<double>(out + kEntryHeaderBytes);
    } else {
        entry.value.size = static_cast<uint32_t>(arraySize);
        entry.value.bytes = out + kEntryHeaderBytes + valueSize;
    }
    entries.push_back(entry);
    // The size after the push is the new entry's index plus one, which keeps 0 free to mean not
    // held.
    slots[key] = static_cast<uint16_t>(entries.size());
    storeCount(form, entries.size());
    if (moves) {
        repoint();
    }
}

void Hashtable::splice(uint8_t key, Object::Type type, const void* value, size_t valueSize,
                       const uint8_t* array, size_t arraySize)
{
    const size_t entrySize = kEntryHeaderBytes + valueSize + arraySize;
    // Out of order or replacing: the entry's bytes are spliced into their place and the form is
    // indexed again.
    size_t begin = form.size();
    // The bytes from begin to end are the ones replaced. With int entries for key 1 at offset 2
    // and key 7 at offset 8, 14 bytes in total, a put of 5 gives 8 to 8, a pure insertion;
    // replacing 1 gives 2 to 8, and replacing 7 gives 8 to 14.
    size_t end = form.size();
    const auto after = std::upper_bound(entries.begin(), entries.end(), key,
                                        [](uint8_t k, const Entry& entry) { return k < entry.key; });
    if (after != entries.end()) {
        begin = end = after->offset;
    }
    if (slots[key] != 0) {
        begin = entries[slots[key] - 1].offset;
    }
    std::vector<uint8_t> bytes(entrySize);
    bytes[0] = key;
    bytes[1] = static_cast<uint8_t>(type);
    std::memcpy(bytes.data() + kEntryHeaderBytes, value, valueSize);
    if (arraySize != 0) {
        std::memcpy(bytes.data() + kEntryHeaderBytes + valueSize, array, arraySize);
    }
    form.erase(form.begin() + static_cast<std::ptrdiff_t>(begin),
               form.begin() + static_cast<std::ptrdiff_t>(end));
    form.insert(form.begin() + static_cast<std::ptrdiff_t>(begin), bytes.begin(), bytes.end());
    // Must come before index, which reads the count from the form; a replacement leaves the number
    // unchanged.
    storeCount(form, entries.size() + (slots[key] == 0 ? 1 : 0));
    index();
}

void Hashtable::put(uint8_t key, int32_t value)
{
    set(key, Object::Type::Int, &value, sizeof(value), nullptr, 0);
}

void Hashtable::put(uint8_t key, double value)
{
    set(key, Object::Type::Double, &value, sizeof(value), nullptr, 0);
}

void Hashtable::put(uint8_t key, const uint8_t* data, size_t size)
{
    const auto length = static_cast<uint32_t>(size);
    set(key, Object::Type::ByteArray, &length, sizeof(length), data, size);
}

const Object* Hashtable::getValue(uint8_t key) const
{
    return slots[key] == 0 ? nullptr : &entries[slots[key] - 1].value;
}

bool Hashtable::index()
{
    entries.clear();
    slots.fill(0);
    const uint8_t* const data = form.data();
    const size_t size = form.size();
    if (size < kCountBytes) {
        return false;
    }
    const uint16_t count = load<uint16_t>(data);
    if (count > slots.size()) {
        return false;
    }
    entries.reserve(count);
    size_t at = kCountBytes;
    for (uint16_t i = 0; i < count; ++i) {
        // This cannot wrap below zero: at moves past a value only after its length was checked
        // against the bytes left.
        if (size - at < kEntryHeaderBytes) {
            return false;
        }
        const uint8_t key = data[at];
        // Strictly rising keys rule out repeats and give the order that set and splice search by.
        if (!entries.empty() && key <= entries.back().key) {
            return false;
        }
        Entry entry{key, static_cast<uint32_t>(at), Object()};
        const uint8_t* value = data + at + kEntryHeaderBytes;
        const size_t left = size - at - kEntryHeaderBytes;
        size_t valueSize = 0;
        switch (static_cast<Object::Type>(data[at + 1])) {
        case Object::Type::Int:
            valueSize = sizeof(int32_t);
            if (left < valueSize) {
                return false;
            }
            entry.value.type = Object::Type::Int;
            entry.value.intValue = load<int32_t>(value);
            break;
        case Object::Type::Double:
            valueSize = sizeof(double);
            if (left < valueSize) {
                return false;
            }
            entry.value.type = Object::Type::Double;
            entry.value.doubleValue = load<double>(value);
            break;
        case Object::Type::ByteArray: {
            if (left < kArrayLengthBytes) {
                return false;
            }
            const uint32_t length = load<uint32_t>(value);
            // Subtracting on the side already checked avoids the overflow that adding the header
            // to a huge length could cause.
            if (length > left - kArrayLengthBytes) {
                return false;
            }
            valueSize = kArrayLengthBytes + length;
            entry.value.type = Object::Type::ByteArray;
            entry.value.size = length;
            entry.value.bytes = value + kArrayLengthBytes;
            break;
        }
        default:
            return false;
        }
        at += kEntryHeaderBytes + valueSize;
        entries.push_back(entry);
        slots[key] = static_cast<uint16_t>(entries.size());
    }
    // Bytes left over after the last entry make the form invalid as well.
    return at == size;
}

std::vector<uint8_t> Hashtable::encode() const
{
    return form.empty() ? std::vector<uint8_t>(kCountBytes, 0) : form;
}

void Hashtable::clear()
{
    form.clear();
    entries.clear();
    slots.fill(0);
}

bool Hashtable::assign(const uint8_t* data, size_t size)
{
    clear();
    if (data == nullptr || size < kCountBytes) {
        return false;
    }
    form.assign(data, data + size);
    // index may stop halfway and leave the entries read so far, so a refusal clears the table
    // rather than exposing part of it.
    bool whole = index();
    for (const Entry& entry : entries) {
        whole = whole && (entry.value.type != Object::Type::Double || std::isfinite(entry.value.doubleValue));
    }
    if (!whole) {
        clear();
    }
    return whole;
}

std::optional<Hashtable> Hashtable::decode(const uint8_t* data, size_t size)
{
    Hashtable table;
    if (!table.assign(data, size)) {
        return std::nullopt;
    }
    return table;
}

} // namespace ExitGames::Common
