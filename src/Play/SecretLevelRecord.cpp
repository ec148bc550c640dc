#include "Play/SecretLevelRecord.h"

#include "Foundation/BinaryFile.h"
#include "Foundation/ContentPaths.h"
#include "Foundation/Log.h"

#include <cstddef>

namespace {

// The smallest encodings of a list entry: a string is at least its 4-byte length, an id a string and
// a 4-byte number.
constexpr size_t kMinStringSize = 4;
constexpr size_t kMinIdSize = 8;

// Reads a count and checks it against the bytes left; false (the read stops there) when the file
// ended or the count cannot be right.
bool checkCount(const BaseFile& file, int32_t value, size_t entrySize, size_t& count)
{
    if (value < 0 || static_cast<size_t>(value) > file.bytesLeft() / entrySize) {
        Log::write("SecretLevelRecord: count " + std::to_string(value) +
                   " exceeds what the rest of the file can hold; the read stops");
        return false;
    }
    count = static_cast<size_t>(value);
    return true;
}

bool readCount(BaseFile& file, size_t entrySize, size_t& count)
{
    int32_t value = file.readInt();
    return !file.hasFailed() && checkCount(file, value, entrySize, count);
}

bool readIds(BaseFile& file, size_t count, std::vector<ObjectId>& ids)
{
    for (size_t i = 0; i < count; ++i) {
        ObjectId id = ObjectId::load(file);
        if (file.hasFailed()) {
            return false;
        }
        ids.push_back(std::move(id));
    }
    return true;
}

// Reads the values in file order, stopping at the first failed read so the rest keep their zero
// values.
bool readInto(BaseFile& file, SecretLevelRecord& record)
{
    size_t levelCount = 0;
    if (!readCount(file, kMinStringSize, levelCount)) {
        return false;
    }
    for (size_t i = 0; i < levelCount; ++i) {
        std::string name = file.readString();
        if (file.hasFailed()) {
            return false;
        }
        record.levelFiles.push_back(std::move(name));
    }
    std::string cameraChunk = file.readString();
    int32_t firstChunkX = file.readInt();
    int32_t firstActiveChunk = file.readInt();
    int32_t lastActiveChunk = file.readInt();
    float cameraX = file.readFloat();
    if (file.hasFailed()) {
        return false;
    }
    record.cameraChunk = std::move(cameraChunk);
    record.firstChunkX = firstChunkX;
    record.firstActiveChunk = firstActiveChunk;
    record.lastActiveChunk = lastActiveChunk;
    record.cameraX = cameraX;
    int32_t removedCount = file.readInt();
    int32_t collected = file.readInt();
    int32_t encountered = file.readInt();
    if (file.hasFailed()) {
        return false;
    }
    record.collectedCount = collected;
    record.encounteredCount = encountered;
    size_t removedIdCount = 0;
    if (!checkCount(file, removedCount, kMinIdSize, removedIdCount) ||
        !readIds(file, removedIdCount, record.removedIds)) {
        return false;
    }
    size_t respawnedCount = 0;
    return readCount(file, kMinIdSize, respawnedCount) && readIds(file, respawnedCount, record.respawnedIds);
}

void writeIds(BaseFile& file, const std::vector<ObjectId>& ids)
{
    for (const ObjectId& id : ids) {
        id.save(file);
    }
}

} // namespace

void SecretLevelRecord::write(BaseFile& file) const
{
    file.writeInt(static_cast<int32_t>(levelFiles.size()));
    for (const std::string& name : levelFiles) {
        file.writeString(name);
    }
    file.writeString(cameraChunk);
    file.writeInt(firstChunkX);
    file.writeInt(firstActiveChunk);
    file.writeInt(lastActiveChunk);
    file.writeFloat(cameraX);
    file.writeInt(static_cast<int32_t>(removedIds.size()));
    file.writeInt(collectedCount);
    file.writeInt(encounteredCount);
    writeIds(file, removedIds);
    file.writeInt(static_cast<int32_t>(respawnedIds.size()));
    writeIds(file, respawnedIds);
}

bool SecretLevelRecord::write(const std::string& fileName) const
{
    std::string directory = getUserDataDirectory();
    if (directory.empty()) {
        return false;
    }
    // The file stream writes a temporary file and renames it over the old one only after finish.
    BinaryFile file(fileName, FileMode::Write, directory);
    write(file);
    file.finish();
    if (file.hasFailed()) {
        Log::write("SecretLevelRecord: could not write " + fileName + "; the old save stays");
        return false;
    }
    return true;
}

std::unique_ptr<SecretLevelRecord> SecretLevelRecord::read(BaseFile& file)
{
    auto record = std::make_unique<SecretLevelRecord>();
    static_cast<void>(readInto(file, *record));
    return record;
}

std::unique_ptr<SecretLevelRecord> SecretLevelRecord::read(const std::string& fileName)
{
    std::string directory = getUserDataDirectory();
    if (directory.empty()) {
        return std::make_unique<SecretLevelRecord>();
    }
    BinaryFile file(fileName, FileMode::Read, directory);
    return read(file);
}
