#pragma once

#include "ChunkMapFixture.h"

#include "../support/ConstantOverride.h"

#include "Levels/ChunkMapReader.h"
#include "Levels/LevelChunk.h"

#include "Server/ObjectData.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Foundation/XMLFile.h"

namespace LevelsTest {

using TestSupport::ConstantOverride;

// The demo maps' tilesets: objects (32-pixel tiles) from gid 1, cast from 101, machines from 201,
// levelmen from 301, secretmen from 401, "deco palms" (64 x 128 pixels, four to a row) from 501.
extern const char kGameTilesets[];

// A reader over a 16 x 16 chunk whose map declares the tilesets, with its decoration set files in the
// game root: "machines" of 17 models ("machine01" to "machine17") and "deco palms" of 12.
class ChunkMapGameObjectFixture : public ChunkMapFixture
{
protected:
    void SetUp() override;

    // A fresh chunk and reader over a map of these tilesets.
    void useTilesets(const std::string& tilesets);
    // A tile object of the gid at (4, 6), 2 x 2 cells.
    static ChunkMapObject tile(int32_t gid, std::map<std::string, std::string> properties = {},
                               Vector2 position = Vector2(4.0f, 6.0f), Vector2 size = Vector2(2.0f, 2.0f));
    // The chunk's record at index as the kind it must be; null (a failure) otherwise.
    template <typename T> const T* record(size_t index) const
    {
        if (index >= chunk->getObjectData().size()) {
            ADD_FAILURE() << "no record " << index;
            return nullptr;
        }
        const T* kind = dynamic_cast<const T*>(chunk->getObjectData()[index].get());
        EXPECT_NE(kind, nullptr) << "record " << index << " is of another kind";
        return kind;
    }

    std::unique_ptr<XMLFile> map;
    std::unique_ptr<LevelChunk> chunk;
    std::unique_ptr<ChunkMapReader> reader;
};

} // namespace LevelsTest
