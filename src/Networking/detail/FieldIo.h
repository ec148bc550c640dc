/*
 * Gives each supported field type one write and one read overload, so a message can pass its whole
 * list of members and let the compiler pick the encoding by type. The variadic forms at the end
 * call these overloads one field at a time. No type tag or count is added here, so a reader has to
 * ask for the same types in the same order as the writer.
 */
#pragma once

#include "Foundation/Vector2.h"
#include "Networking/NetworkBuffer.h"

#include <cstdint>
#include <string>

// Message fields written and read in one listed order, each in the buffer's encoding of its type, so
// a message's write and read name the same list.

inline void writeField(NetworkBuffer& buffer, float value)
{
    buffer.writeFloat(value);
}
inline void writeField(NetworkBuffer& buffer, bool value)
{
    buffer.writeBool(value);
}
inline void writeField(NetworkBuffer& buffer, uint8_t value)
{
    buffer.writeUInt8(value);
}
// A negative value travels as its 32-bit pattern: -1 goes out as 4294967295, and the cast in the
// matching read turns it back into -1.
inline void writeField(NetworkBuffer& buffer, int32_t value)
{
    buffer.writeUInt32(uint32_t(value));
}
inline void writeField(NetworkBuffer& buffer, uint32_t value)
{
    buffer.writeUInt32(value);
}
inline void writeField(NetworkBuffer& buffer, const Vector2& value)
{
    buffer.writeVector2(value);
}
inline void writeField(NetworkBuffer& buffer, const Vector2i& value)
{
    buffer.writeVector2i(value);
}
inline void writeField(NetworkBuffer& buffer, const std::string& value)
{
    buffer.writeString(value);
}

inline void readField(NetworkBuffer& buffer, float& value)
{
    value = buffer.readFloat();
}
inline void readField(NetworkBuffer& buffer, bool& value)
{
    value = buffer.readBool();
}
inline void readField(NetworkBuffer& buffer, uint8_t& value)
{
    value = buffer.readUInt8();
}
inline void readField(NetworkBuffer& buffer, int32_t& value)
{
    value = int32_t(buffer.readUInt32());
}
inline void readField(NetworkBuffer& buffer, uint32_t& value)
{
    value = buffer.readUInt32();
}
inline void readField(NetworkBuffer& buffer, Vector2& value)
{
    value = buffer.readVector2();
}
inline void readField(NetworkBuffer& buffer, Vector2i& value)
{
    value = buffer.readVector2i();
}
inline void readField(NetworkBuffer& buffer, std::string& value)
{
    value = buffer.readString();
}

// The comma fold runs left to right, so the argument order is the order in the buffer; an empty
// list writes nothing.
template <class... Fields> void writeFields(NetworkBuffer& buffer, const Fields&... fields)
{
    (writeField(buffer, fields), ...);
}

template <class... Fields> void readFields(NetworkBuffer& buffer, Fields&... fields)
{
    (readField(buffer, fields), ...);
}
