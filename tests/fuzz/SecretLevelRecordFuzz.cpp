#include "Play/SecretLevelRecord.h"

#include "Foundation/BinaryFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

// One input as the whole secret-level save. Whatever it holds, the read ends with a record whose lists
// are no longer than the input could encode, and that record writes and reads back unchanged.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BinaryFile file(std::vector<uint8_t>(data, data + size));
    std::unique_ptr<SecretLevelRecord> record = SecretLevelRecord::read(file);
    if (record->levelFiles.size() > size / 4 || record->removedIds.size() > size / 8 ||
        record->respawnedIds.size() > size / 8) {
        std::abort();
    }
    std::vector<uint8_t> bytes;
    {
        BinaryFile out(std::make_unique<MemorySink>(bytes));
        record->write(out);
        out.finish();
    }
    BinaryFile again(bytes);
    std::unique_ptr<SecretLevelRecord> copy = SecretLevelRecord::read(again);
    if (copy->levelFiles != record->levelFiles || copy->cameraChunk != record->cameraChunk ||
        copy->removedIds != record->removedIds || copy->respawnedIds != record->respawnedIds ||
        copy->collectedCount != record->collectedCount || copy->firstChunkX != record->firstChunkX) {
        std::abort();
    }
    return 0;
}
