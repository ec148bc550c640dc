/*
 * Both functions must handle the name before the number, since a reader finds the fields by order
 * alone.
 */
#include "Networking/ObjectIdNetwork.h"

#include "Foundation/ObjectId.h"
#include "Networking/NetworkBuffer.h"

#include <string>
#include <utility>

void writeObjectId(NetworkBuffer& buffer, const ObjectId& id)
{
    buffer.writeString(id.chunkName);
    buffer.writeUInt32(uint32_t(id.number));
}

ObjectId readObjectId(NetworkBuffer& buffer)
{
    // Separate statements fix the read order; two reads inside one constructor call could run in
    // either order.
    std::string chunkName = buffer.readString();
    const int32_t number = int32_t(buffer.readUInt32());
    return ObjectId(std::move(chunkName), number);
}
