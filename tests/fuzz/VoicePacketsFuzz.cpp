#include "Networking/PCVoiceChatManager.h"

#include "steam/SteamMatchmaking.h"
#include "steam/SteamVoice.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

// One input as the voice packets a peer sent, each a length byte and that many bytes (the last one
// takes what is left): each decoded straight and received by a voice chat manager, whose stream is
// then read out. A packet that decodes gives two bytes a sample after its format byte; one that does
// not writes nothing.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static PCVoiceChatManager* manager = new PCVoiceChatManager([](const uint8_t*, uint32_t) {});
    manager->getStream().reset();
    std::vector<uint8_t> samples(PCVoiceChatManager::kDecompressBytes);
    size_t at = 0;
    while (at < size) {
        const size_t length = std::min<size_t>(data[at], size - at - 1);
        const uint8_t* packet = data + at + 1;
        at += 1 + length;
        uint32_t written = 1;
        const EVoiceResult result =
            SteamUser()->DecompressVoice(packet, uint32_t(length), samples.data(), uint32_t(samples.size()),
                                         &written, Platform::kVoiceSampleRate);
        if (result == k_EVoiceResultOK ? length == 0 || written != (length - 1) * sizeof(int16_t) : written != 0) {
            std::abort();
        }
        manager->receiveVoice(packet, uint32_t(length));
    }
    // The stream plays what was received; reading it out never fails.
    std::vector<uint8_t> played(4096);
    for (int i = 0; i < 8; ++i) {
        (void)manager->getStream().fill(played.data(), uint32_t(played.size()));
    }
    return 0;
}
