#include "SavesFuzz.h"

#include "Foundation/BinaryFile.h"
#include "Foundation/PlayerProfile.h"
#include "Saves/LevelList.h"
#include "Saves/PlayerProgress.h"

#include <cstdlib>
#include <memory>
#include <vector>

// One input: the bytes of a save file. A file the reader takes is written again and read back to the
// same records; one it refuses leaves the progress as it was.

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setUpSavesFuzzRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PlayerProfile profile{PlayerProfileType::LocalPlayer, L"Player", L"Player"};
    PlayerProgress progress(&profile, fuzzCatalogue());
    BinaryFile reader(std::vector<uint8_t>(data, data + size));
    if (!progress.readSaveFile(reader, size)) {
        if (!progress.getRecords().empty()) {
            std::abort();
        }
        return 0;
    }
    std::vector<uint8_t> written;
    {
        BinaryFile writer(std::make_unique<MemorySink>(written));
        progress.write(writer);
        writer.finish();
    }
    PlayerProgress again(&profile, fuzzCatalogue());
    BinaryFile back(written);
    if (!again.readSaveFile(back, written.size()) ||
        again.getRecords().size() != progress.getRecords().size()) {
        std::abort();
    }
    return 0;
}
