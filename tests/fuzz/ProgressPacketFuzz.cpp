#include "SavesFuzz.h"

#include "Foundation/PlayerProfile.h"
#include "Networking/NetworkBuffer.h"
#include "Saves/LevelList.h"
#include "Saves/PlayerProgress.h"

#include <cstdlib>
#include <memory>

// One input: a peer's network copy of its progress, header included. Whatever it holds, the progress
// keeps exactly one record per catalogue level, and its own copy reads back whole.

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setUpSavesFuzzRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PlayerProfile profile{PlayerProfileType::Remote, L"Remote", L"Remote"};
    auto progress = PlayerProgress::createDefault(&profile, fuzzCatalogue());
    NetworkBuffer buffer(data, size, false);
    progress->readPacket(buffer);
    if (progress->getRecords().size() != 3 || !progress->hasAllLevels()) {
        std::abort();
    }
    std::unique_ptr<NetworkBuffer> copy = progress->makePacket();
    NetworkBuffer received(copy->getData(), copy->size(), false);
    if (!progress->readPacket(received)) {
        std::abort();
    }
    return 0;
}
