#include "photon/PhotonHashtable.h"

#include <cmath>
#include <cstring>

namespace ExitGames::Common {

namespace {

template <typename T> void append(std::vector<uint8_t>& out, T value)
{
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    // The byte form is little-endian, as is every machine this builds for.
    out.insert(out.end(), bytes, bytes + sizeof(T));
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

void Hashtable::put(uint8_t key, int32_t value)
{
    entries.insert_or_assign(key, Object(value));
}

void Hashtable::put(uint8_t key, double value)
{
    entries.insert_or_assign(key, Object(value));
}

void Hashtable::put(uint8_t key, const uint8_t* data, size_t size)
{
    entries.insert_or_assign(key, Object(std::vector<uint8_t>(data, data + size)));
}

const Object* Hashtable::getValue(uint8_t key) const
{
    const auto found = entries.find(key);
    return found == entries.end() ? nullptr : &found->second;
}

std::vector<uint8_t> Hashtable::encode() const
{
    std::vector<uint8_t> out;
    append(out, static_cast<uint16_t>(entries.size()));
    for (const auto& [key, value] : entries) {
        out.push_back(key);
        out.push_back(static_cast<uint8_t>(value.getType()));
        switch (value.getType()) {
        case Object::Type::Int:
            append(out, value.getInt());
            break;
        case Object::Type::Double:
            append(out, value.getDouble());
            break;
        case Object::Type::ByteArray:
            append(out, static_cast<uint32_t>(value.getBytes().size()));
            out.insert(out.end(), value.getBytes().begin(), value.getBytes().end());
            break;
        }
    }
    return out;
}

std::optional<Hashtable> Hashtable::decode(const uint8_t* data, size_t size)
{
    Reader reader(data, size);
    uint16_t count = 0;
    if (!reader.read(count) || count > 256) {
        return std::nullopt;
    }
    Hashtable table;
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
            table.put(key, value);
        } else if (type == static_cast<uint8_t>(Object::Type::Double)) {
            double value = 0.0;
            if (!reader.read(value) || !std::isfinite(value)) {
                return std::nullopt;
            }
            table.put(key, value);
        } else if (type == static_cast<uint8_t>(Object::Type::ByteArray)) {
            uint32_t length = 0;
            std::vector<uint8_t> bytes;
            if (!reader.read(length) || !reader.readBytes(length, bytes)) {
                return std::nullopt;
            }
            table.entries.insert_or_assign(key, Object(std::move(bytes)));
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
