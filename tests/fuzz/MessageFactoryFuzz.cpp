#include "Networking/MessageFactory.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/NetworkMessage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

// One input taken as a received buffer of that many bytes and read message after message until the
// factory gives none. Every message it gives must write back to exactly the bytes it was read from.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    NetworkBuffer received(data, size, false);
    for (;;) {
        const uint32_t start = received.getPosition();
        std::unique_ptr<NetworkMessage> message = createMessage(received);
        if (message == nullptr) {
            return 0;
        }
        const uint32_t consumed = received.getPosition() - start;
        // The largest buffer holds two bytes less than the largest received payload; a message that
        // long cannot be written again, whatever it holds.
        if (consumed > 0xFFFF - NetworkBuffer::HEADER_SIZE) {
            continue;
        }
        NetworkBuffer again(0xFFFF);
        message->write(again);
        if (again.hasFailed() || again.size() - NetworkBuffer::HEADER_SIZE != consumed ||
            std::memcmp(again.getData() + NetworkBuffer::HEADER_SIZE, data + start, consumed) != 0) {
            std::abort();
        }
    }
}
