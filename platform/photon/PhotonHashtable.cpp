#include "photon/PhotonHashtable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ExitGames::Common {

namespace {

// Writes value at out and returns the byte after it. The byte form is little-endian, as is every
// machine this builds for.
template <typename T> uint8_t* store(uint8_t* out, T value)
{
    std::memcpy(out, &value, sizeof(T));
    return out + sizeof(T);
}

// Reads from a byte range that never runs past its end.
class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : data(data), left(size) {}

    template <typename T> bool read(T& value)
    {
        if (left < sizeof(T)) {
            return false;
        }
        std::memcpy(&value, data, sizeof(T));
        data += sizeof(T);
        left -= sizeof(T);
        return true;
    }
    bool readBytes(size_t count, std::vector<uint8_t>& out)
    {
        if (left < count) {
            return false;
        }
        out.assign(data, data + count);
        data += count;
        left -= count;
        return true;
    }
    bool atEnd() const { return left == 0; }

private:
    const uint8_t* data;
    size_t left;
};

} // namespace

void Hashtable::set(uint8_t key, Object&& value)
{
    if (slots[key] != 0) {
        entries[slots[key] - 1].value = std::move(value);
        return;
    }
    if (entries.empty() || entries.back().key < key) {
        entries.push_back(Entry{key, std::move(value)});
        slots[key] = static_cast<uint16_t>(entries.size());
        return;
    }
    const auto at = std::lower_bound(entries.begin(), entries.end(), key,
                                     [](const Entry& entry, uint8_t k) { return entry.key < k; });
    const size_t first = static_cast<size_t>(at - entries.begin());
    entries.insert(at, Entry{key, std::move(value)});
    for (size_t i = first; i < entries.size(); ++i) {
        slots[entries[i].key] = static_cast<uint16_t>(i + 1);
    }
}

void Hashtable::put(uint8_t key, int32_t value)
{
    set(key, Object(value));
}

void Hashtable::put(uint8_t key, double value)
{
    set(key, Object(value));
}

void Hashtable::put(uint8_t key, const uint8_t* data, size_t size)
{
    set(key, Object(std::vector<uint8_t>(data, data + size)));
}

const Object* Hashtable::getValue(uint8_t key) const
{
    return slots[key] == 0 ? nullptr : &entries[slots[key] - 1].value;
}

std::vector<uint8_t> Hashtable::encode() const
{
    // Sized first, so the bytes are written once into one allocation.
    size_t size = sizeof(uint16_t);
    for (const Entry& entry : entries) {
        size += 2;
        switch (entry.value.getType()) {
        case Object::Type::Int:
            size += sizeof(int32_t);
            break;
        case Object::Type::Double:
            size += sizeof(double);
            break;
        case Object::Type::ByteArray:
            size += sizeof(uint32_t) + entry.value.getBytes().size();
            break;
        }
    }
    std::vector<uint8_t> bytes(size);
    uint8_t* out = store(bytes.data(), static_cast<uint16_t>(entries.size()));
    for (const Entry& entry : entries) {
        const Object& value = entry.value;
        *out++ = entry.key;
        *out++ = static_cast<uint8_t>(value.getType());
        switch (value.getType()) {
        case Object::Type::Int:
            out = store(out, value.getInt());
            break;
        case Object::Type::Double:
            out = store(out, value.getDouble());
            break;
        case Object::Type::ByteArray: {
            const std::vector<uint8_t>& array = value.getBytes();
            out = store(out, static_cast<uint32_t>(array.size()));
            if (!array.empty()) {
                std::memcpy(out, array.data(), array.size());
                out += array.size();
            }
            break;
        }
        }
    }
    return bytes;
}

std::optional<Hashtable> Hashtable::decode(const uint8_t* data, size_t size)
{
    Reader reader(data, size);
    uint16_t count = 0;
    if (!reader.read(count) || count > 256) {
        return std::nullopt;
    }
    Hashtable table;
    table.entries.reserve(count);
    int32_t previousKey = -1;
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t key = 0;
        uint8_t type = 0;
        if (!reader.read(key) || !reader.read(type) || key <= previousKey) {
            return std::nullopt;
        }
        previousKey = key;
        if (type == static_cast<uint8_t>(Object::Type::Int)) {
            int32_t value = 0;
            if (!reader.read(value)) {
                return std::nullopt;
            }
            table.set(key, Object(value));
        } else if (type == static_cast<uint8_t>(Object::Type::Double)) {
            double value = 0.0;
            if (!reader.read(value) || !std::isfinite(value)) {
                return std::nullopt;
            }
            table.set(key, Object(value));
        } else if (type == static_cast<uint8_t>(Object::Type::ByteArray)) {
            uint32_t length = 0;
            std::vector<uint8_t> bytes;
            if (!reader.read(length) || !reader.readBytes(length, bytes)) {
                return std::nullopt;
            }
            table.set(key, Object(std::move(bytes)));
        } else {
            return std::nullopt;
        }
    }
    if (!reader.atEnd()) {
        return std::nullopt;
    }
    return table;
}

} // namespace ExitGames::Common
