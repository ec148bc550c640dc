#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// The Photon SDK's hashtable as our stand-in carries it: byte keys, and values that are a 32-bit
// int, a double or a byte array. Its byte form, little-endian:
//   count u16, then count entries in rising key order: key u8, type u8, value
// where the value is an int (type 'i', 4 bytes), a double ('d', 8 bytes) or a byte array ('y',
// length u32 and the bytes). Any thread, no shared state.
namespace ExitGames::Common {

class Object
{
public:
    enum class Type : uint8_t { Int = 'i', Double = 'd', ByteArray = 'y' };

    explicit Object(int32_t value) : type(Type::Int), intValue(value) {}
    explicit Object(double value) : type(Type::Double), doubleValue(value) {}
    explicit Object(std::vector<uint8_t> value) : type(Type::ByteArray), bytes(std::move(value)) {}

    Type getType() const { return type; }
    // Each is 0 or empty for a value of another type.
    int32_t getInt() const { return intValue; }
    double getDouble() const { return doubleValue; }
    const std::vector<uint8_t>& getBytes() const { return bytes; }

private:
    Type type;
    int32_t intValue = 0;
    double doubleValue = 0.0;
    std::vector<uint8_t> bytes;
};

class Hashtable
{
public:
    // Each replaces the key's earlier value.
    void put(uint8_t key, int32_t value);
    void put(uint8_t key, double value);
    void put(uint8_t key, const uint8_t* data, size_t size);

    // Null when the key is not held; valid until the next put.
    const Object* getValue(uint8_t key) const;
    bool contains(uint8_t key) const { return slots[key] != 0; }
    size_t getSize() const { return entries.size(); }

    std::vector<uint8_t> encode() const;
    // None unless the bytes are one whole hashtable: a known type for every entry, keys in rising
    // order without repeats, finite doubles, array lengths within the bytes, nothing left over.
    static std::optional<Hashtable> decode(const uint8_t* data, size_t size);

private:
    struct Entry
    {
        uint8_t key;
        Object value;
    };

    // Holds value under key, in its place in key order. Keys mostly come in rising order, as a batch
    // is built and as the byte form lists them, so that is an append.
    void set(uint8_t key, Object&& value);

    // Rising key order, the order of the byte form.
    std::vector<Entry> entries;
    // Each key's index in entries plus one; 0 for a key not held.
    std::array<uint16_t, 256> slots{};
};

} // namespace ExitGames::Common
