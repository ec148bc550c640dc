#pragma once

#include "Levels/ChunkMapObject.h"
#include "Levels/ChunkMapTileset.h"

#include "Foundation/Rectangle.h"
#include "Foundation/Vector2.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class BaseFile;
class BinaryFile;
class Level;
class LevelChunk;
class XMLFile;

// Reads one chunk of a level from its Tiled map and the map's compiled companion file. A reader serves
// one load on the chunk's loading thread and touches only itself and the chunk it builds.
//
// The map gives the header (size in cells, tile size in pixels), the tilesets and the object layers;
// the companion file, written by the level-chunk compiler from the map's tile layers, gives the split
// rectangles and the regions. Map reads follow XMLFile's failure rule: the first missing attribute or
// element fails the map, and every later read gives empty text, 0 or no elements.
class ChunkMapReader
{
public:
    // Largest width and height of a chunk map, and largest cell count, in cells.
    static constexpr int32_t kMaxMapEdge = 4096;
    static constexpr int64_t kMaxMapCells = 1048576;

    ChunkMapReader() = default;
    ChunkMapReader(const ChunkMapReader&) = delete;
    ChunkMapReader& operator=(const ChunkMapReader&) = delete;

    // The chunk of that name for the level, built from whatever its files give; always a chunk (0 x 0
    // when its map cannot be read or the name is refused). The companion file is the user data
    // folder's copy when current, else the content folder's when current, else one the registered
    // compiler writes into the user data folder; the content folder is never written. Without a
    // current one the chunk has no split rectangles and regions (logged).
    std::unique_ptr<LevelChunk> readChunk(Level* level, std::string chunkName);

    // Whether the companion file was written from the map's current bytes: false when either file has
    // failed or the companion holds fewer than 20 bytes, else its next 20 bytes (all of them read)
    // compared with the SHA-1 of the map's bytes.
    bool isCompiledFileCurrent(BinaryFile& companion, XMLFile& map);
    // The split's five rectangle lists from the companion, marked into the chunk's cells.
    void readSplitGeometry(BaseFile& companion);
    // The region table and region grid from the companion into the chunk. Reads only bytes that are
    // there; a grid whose row and column counts are not the chunk's height and width is skipped;
    // region keys outside the table, repeated keys and a negative count are ignored (each logged).
    void readRegions(BaseFile& companion);

    // The map's tile size from the current "map" element; a tile edge of 0 or less fails the map.
    void readTileSize(XMLFile& map);
    // The map's size in cells from the current "map" element; (0, 0), with the map failed and logged,
    // when an edge is below 1 or above kMaxMapEdge or the map holds more than kMaxMapCells cells.
    Vector2i readMapSize(XMLFile& map);
    // Every tileset of the current "map" element, then every object layer with the cell offset.
    void readMap(XMLFile& map, Vector2i offset);
    // Appends the tileset of the current "tileset" element.
    void readTileset(XMLFile& map);
    // Both edge rows from the chunk's cells: per edge column the first row from 1 down whose cell has
    // kind 1, else height / 2 (also for a chunk without cells).
    void estimateEdgeRows();
    // Every property but "script", its name lower-cased and its value read as a number (0 when none).
    std::map<std::string, float>
    readScriptParameters(const std::map<std::string, std::string>& properties) const;

    // Reads every object of the current "objectgroup" element, then hands them on in document order.
    void readObjectGroup(XMLFile& map, Vector2i offset);
    // The current "object" element in cells; moves the current node into its properties.
    ChunkMapObject readObject(XMLFile& map, Vector2i offset);
    // The last declared tileset whose firstgid is not above gid, else the first; null for a map
    // without tilesets.
    const ChunkMapTileset* findTileset(int32_t gid) const;
    // The chunk's edge rows from the "left" and "right" objects of the "Trigger Areas" layers of the
    // current "map" element; both from the estimate unless both markers are there.
    void readEdgeMarkers(XMLFile& map);

    // Sorts an object that shows no tile into a decoration holder, a script area, a trigger, particle,
    // camera or activation region of the chunk.
    void addSpecialObject(ChunkMapObject object);
    void readScriptArea(ChunkMapObject object, Rectanglei area);
    void readParticleArea(ChunkMapObject object, Rectanglei area);
    void readCameraRegion(ChunkMapObject object, Rectanglei area);

    // The chunk the reader fills (not owned); readChunk sets it to the chunk it makes.
    void setChunk(LevelChunk* target) { chunk = target; }
    const std::vector<ChunkMapTileset>& getTilesets() const { return tilesets; }
    // Tile objects and decoration holders read so far, which the chunk does not take yet.
    int32_t getSkippedTileObjects() const { return skippedTileObjects; }
    int32_t getSkippedDecorationHolders() const { return skippedDecorationHolders; }

private:
    // Fails the map with a log line naming the map and the reason.
    void failMap(XMLFile& map, const std::string& reason);
    // The companion file of the map, opened and positioned after its digest, when a current one is
    // found or made; null otherwise (logged).
    std::unique_ptr<BinaryFile> openCompanionFile(XMLFile& map);

    LevelChunk* chunk = nullptr;
    std::string mapPath;
    std::vector<ChunkMapTileset> tilesets;
    int32_t tileWidth = -1;
    int32_t tileHeight = -1;
    int32_t skippedTileObjects = 0;
    int32_t skippedDecorationHolders = 0;
};
