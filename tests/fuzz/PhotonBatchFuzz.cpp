#include "Networking/NetworkMessage.h"
#include "Networking/PhotonClient.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One input is the content of a peer's custom event: read as our hashtable form and unpacked as a
// batch of reliable and of unreliable messages, and as a ping report. (Direct messages are the same
// unpacking into a list only a room's service empties.)
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One client for the run: it only unpacks, it never connects.
    static PhotonClient client;
    const std::vector<uint8_t> content(data, data + size);
    for (uint8_t code :
         {PhotonClient::kReliableEvent, PhotonClient::kUnreliableEvent, PhotonClient::kPingEvent}) {
        client.customEventAction(2, code, content);
    }
    const std::vector<NetworkMessage*> taken = client.takeReceivedMessages();
    // Two batches of at most 255 messages each reach the lists that are taken.
    if (taken.size() > 2 * PhotonClient::kMessagesPerEvent) {
        __builtin_trap();
    }
    for (NetworkMessage* message : taken) {
        delete message;
    }
    return 0;
}
