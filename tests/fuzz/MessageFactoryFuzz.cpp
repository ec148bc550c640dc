#include "Networking/MessageFactory.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/NetworkMessage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The bytes a message writes, its buffer's header first.
std::vector<uint8_t> bytesOf(const NetworkMessage& message)
{
    NetworkBuffer written(0xFFFF);
    message.write(written);
    if (written.hasFailed()) {
        std::abort();
    }
    return std::vector<uint8_t>(written.getData(), written.getData() + written.size());
}

} // namespace

// One input taken as a received buffer of that many bytes and read message after message until the
// factory gives none. Every message it gives must write back as many bytes as it was read from, and
// the same bytes unless a wide string held an unpaired surrogate, which reads as the replacement
// character; what it writes must then read and write again unchanged.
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
        const std::vector<uint8_t> first = bytesOf(*message);
        if (first.size() - NetworkBuffer::HEADER_SIZE != consumed) {
            std::abort();
        }
        if (std::memcmp(first.data() + NetworkBuffer::HEADER_SIZE, data + start, consumed) == 0) {
            continue;
        }
        NetworkBuffer reread(first.data(), first.size(), false);
        const std::unique_ptr<NetworkMessage> copy = createMessage(reread);
        if (copy == nullptr || bytesOf(*copy) != first) {
            std::abort();
        }
    }
}
