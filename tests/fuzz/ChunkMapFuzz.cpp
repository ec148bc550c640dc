#include "ChunkFuzz.h"

#include "Levels/ChunkMapReader.h"
#include "Levels/LevelChunk.h"

#include "Foundation/XMLFile.h"

#include "core/PBufferStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    useFuzzUserData("pimlox-fuzz-chunkmap");
    return 0;
}

// The input is a chunk map: its header, tilesets, object layers (every tile object through the game
// object handlers, whatever its tileset, gid and properties) and edge markers are read into a chunk of
// the size read, as a chunk load reads them. The size stays inside the reader's bounds, and a
// failed header gives a chunk without cells.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Ruviv::PBufferStream stream(data, size);
    XMLFile map(stream);
    TiXmlNode* mapNode = map.gotoChild("map");
    ChunkMapReader reader;
    reader.readTileSize(map);
    map.gotoNode(mapNode);
    const Vector2i mapSize = reader.readMapSize(map);
    if (mapSize.x < 0 || mapSize.y < 0 || mapSize.x > ChunkMapReader::kMaxMapEdge ||
        mapSize.y > ChunkMapReader::kMaxMapEdge ||
        int64_t(mapSize.x) * mapSize.y > ChunkMapReader::kMaxMapCells ||
        (map.hasFailed() && !(mapSize == Vector2i(0, 0)))) {
        std::abort();
    }
    LevelChunk chunk(nullptr, mapSize, "fuzz");
    reader.setChunk(&chunk);
    map.gotoNode(mapNode);
    reader.readMap(map, Vector2i(0, 0));
    map.gotoNode(mapNode);
    reader.readEdgeMarkers(map);
    return 0;
}
