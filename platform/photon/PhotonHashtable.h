#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The Photon SDK's hashtable as our stand-in carries it: byte keys, and values that are a 32-bit
// int, a double or a byte array. Its byte form, little-endian:
//   count u16, then count entries in rising key order: key u8, type u8, value
// where the value is an int (type 'i', 4 bytes), a double ('d', 8 bytes) or a byte array ('y',
// length u32 and the bytes). Any thread, no shared state.
namespace ExitGames::Common {

class Hashtable;

// One value of a hashtable. A byte array is a view of the bytes its hashtable holds.
class Object
{
public:
    enum class Type : uint8_t { Int = 'i', Double = 'd', ByteArray = 'y' };

    Type getType() const { return type; }
    // Each is 0 or empty for a value of another type.
    int32_t getInt() const { return intValue; }
    double getDouble() const { return doubleValue; }
    std::span<const uint8_t> getBytes() const { return {bytes, size}; }

private:
    friend class Hashtable;

    Type type = Type::Int;
    int32_t intValue = 0;
    uint32_t size = 0;
    double doubleValue = 0.0;
    const uint8_t* bytes = nullptr;
};

// The table keeps its byte form itself, so a put appends to it without an allocation of its own and
// encode is one copy; decode copies the bytes once and indexes them.
class Hashtable
{
public:
    Hashtable();
    Hashtable(const Hashtable& other);
    Hashtable& operator=(const Hashtable& other);
    // The moved-from table is left empty.
    Hashtable(Hashtable&& other) noexcept;
    Hashtable& operator=(Hashtable&& other) noexcept;

    // Each replaces the key's earlier value.
    void put(uint8_t key, int32_t value);
    void put(uint8_t key, double value);
    void put(uint8_t key, const uint8_t* data, size_t size);

    // Null when the key is not held; valid until the next put.
    const Object* getValue(uint8_t key) const;
    bool contains(uint8_t key) const { return slots[key] != 0; }
    size_t getSize() const { return entries.size(); }

    // Empties the table, keeping its memory for the next entries.
    void clear();

    std::vector<uint8_t> encode() const;
    // None unless the bytes are one whole hashtable: a known type for every entry, keys in rising
    // order without repeats, finite doubles, array lengths within the bytes, nothing left over.
    static std::optional<Hashtable> decode(const uint8_t* data, size_t size);
    // decode into this table, reusing its memory; false (and the table empty) for bytes decode refuses.
    bool assign(const uint8_t* data, size_t size);

private:
    struct Entry
    {
        uint8_t key;
        // Offset in form of the entry's key byte.
        uint32_t offset;
        Object value;
    };

    // Holds the value whose type byte and bytes are given under key, in its place in key order. Keys
    // mostly come in rising order, as a batch is built, so that is an append.
    void set(uint8_t key, Object::Type type, const void* value, size_t valueSize, const uint8_t* array,
             size_t arraySize);
    // set's two ways: the entry after the last one, and any other (kept apart so the first stays small).
    void append(uint8_t key, Object::Type type, const void* value, size_t valueSize, const uint8_t* array,
                size_t arraySize);
    void splice(uint8_t key, Object::Type type, const void* value, size_t valueSize, const uint8_t* array,
                size_t arraySize);
    // Rebuilds entries and slots from form; false when form is no whole hashtable (doubles are not
    // checked here).
    bool index();
    // Points the byte array values at form again after it moved.
    void repoint();

    // The byte form, always whole once the first entry is put; empty for a table that never had one
    // (or was cleared or moved from), whose form is the count 0 alone.
    std::vector<uint8_t> form;
    // Rising key order, the order of the byte form.
    std::vector<Entry> entries;
    // Each key's index in entries plus one; 0 for a key not held.
    std::array<uint16_t, 256> slots{};
};

} // namespace ExitGames::Common
