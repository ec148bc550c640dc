#include "Foundation/ObjectId.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/ObjectIdNetwork.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// One input taken as the payload of a received buffer and read as one ObjectId: a read that does not
// fail must give a valid id that writes back to exactly the bytes it was read from.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFF) {
        return 0;
    }
    std::vector<uint8_t> bytes = {uint8_t(size), uint8_t(size >> 8)};
    bytes.insert(bytes.end(), data, data + size);
    NetworkBuffer received(bytes.data(), bytes.size(), false);
    const ObjectId id = readObjectId(received);
    if (received.hasFailed()) {
        return 0;
    }
    NetworkBuffer again(0xFFFF);
    writeObjectId(again, id);
    const uint32_t consumed = received.getPosition() - NetworkBuffer::HEADER_SIZE;
    if (!id.valid || again.hasFailed() || again.size() - NetworkBuffer::HEADER_SIZE != consumed ||
        std::memcmp(again.getData() + NetworkBuffer::HEADER_SIZE, data, consumed) != 0) {
        std::abort();
    }
    return 0;
}
