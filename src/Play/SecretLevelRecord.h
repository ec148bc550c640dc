#pragma once

#include "Foundation/ObjectId.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BaseFile;

// What the game keeps of a level while the players visit a secret level, so the way back rebuilds it
// with the same chunks, the same objects gone and the same diamond counts. Its file holds the values
// in a fixed order with no header: the level file count and names, the camera's chunk, the first
// chunk's column, the first and last active chunk indexes, the camera's x, the removed-id count, the
// collected and encountered counts, the removed ids, the respawned-id count and the respawned ids.
// Main thread only.
struct SecretLevelRecord
{
    int32_t firstChunkX = 0;
    int32_t firstActiveChunk = 0;
    int32_t lastActiveChunk = 0;
    float cameraX = 0.0f;
    std::vector<ObjectId> removedIds;
    std::vector<ObjectId> respawnedIds;
    int32_t collectedCount = 0;
    int32_t encounteredCount = 0;
    std::vector<std::string> levelFiles;
    std::string cameraChunk;

    // Writes the record to fileName in the user data folder; the old file is replaced only when the
    // whole record was written. False when it could not be.
    bool write(const std::string& fileName) const;
    void write(BaseFile& file) const;
    // Reads fileName from the user data folder. A missing file, one that ends early or one whose
    // counts claim more entries than its remaining bytes could hold gives the values read up to that
    // point and zeros, empty texts and empty lists from there on. Never null.
    static std::unique_ptr<SecretLevelRecord> read(const std::string& fileName);
    static std::unique_ptr<SecretLevelRecord> read(BaseFile& file);
};
