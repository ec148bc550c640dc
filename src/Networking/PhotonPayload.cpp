/*
 * Wraps the hashtable in typed put and get functions keyed by one byte. The getters compare the
 * stored type tag before they read, so nothing is converted: an int stored under a key gives
 * nullopt to getDoubleValue, not a double.
 */
#include "Networking/PhotonPayload.h"

#include "Networking/NetworkBuffer.h"

using ExitGames::Common::Hashtable;
using ExitGames::Common::Object;

void putDoubleValue(Hashtable& table, uint8_t key, double value)
{
    table.put(key, value);
}

void putIntValue(Hashtable& table, uint8_t key, int32_t value)
{
    table.put(key, value);
}

void putBufferValue(Hashtable& table, uint8_t key, const NetworkBuffer& buffer)
{
    table.put(key, buffer.getData(), buffer.size());
}

std::optional<double> getDoubleValue(const Hashtable& table, uint8_t key)
{
    const Object* value = table.getValue(key);
    if (value == nullptr || value->getType() != Object::Type::Double) {
        return std::nullopt;
    }
    return value->getDouble();
}

std::optional<int32_t> getIntValue(const Hashtable& table, uint8_t key)
{
    const Object* value = table.getValue(key);
    if (value == nullptr || value->getType() != Object::Type::Int) {
        return std::nullopt;
    }
    return value->getInt();
}

std::optional<std::span<const uint8_t>> byteArrayValue(const Object* value)
{
    // Takes a value already looked up, so the null check covers a failed lookup; the span returned
    // owns no bytes.
    if (value == nullptr || value->getType() != Object::Type::ByteArray) {
        return std::nullopt;
    }
    return value->getBytes();
}
