/*
 * Reads the outer structure of a chunk map and derives two edge rows for the chunk. readMap fills
 * the tilesets list, one entry per tileset element, before it hands the object groups to
 * readObjectGroup. A tile size or map size out of range fails the whole map through failMap, while
 * an external tileset that cannot be read costs only its own tiles. The ChunkMapTileset methods
 * answer from the fields that readTilesetElement filled.
 */
#include "Levels/ChunkMapReader.h"
#include "Levels/LevelChunk.h"

#include "Foundation/Log.h"
#include "Foundation/TiledTilesetSource.h"
#include "Foundation/XMLFile.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

constexpr int32_t kEdgeCellKind = 1;

} // namespace

void ChunkMapReader::failMap(XMLFile& map, const std::string& reason)
{
    Log::write("Chunk map " + mapPath + " " + reason + "; it is read as a failed map");
    // Making no node current is how a reader marks an XMLFile failed.
    map.gotoNode(nullptr);
}

void ChunkMapReader::readTileSize(XMLFile& map)
{
    tileHeight = map.getAttributeInt("tileheight");
    tileWidth = map.getAttributeInt("tilewidth");
    if (!map.hasFailed() && (tileWidth <= 0 || tileHeight <= 0)) {
        failMap(map, "has the tile size " + std::to_string(tileWidth) + " x " + std::to_string(tileHeight));
    }
}

Vector2i ChunkMapReader::readMapSize(XMLFile& map)
{
    const int32_t width = map.getAttributeInt("width");
    const int32_t height = map.getAttributeInt("height");
    if (map.hasFailed()) {
        return Vector2i(0, 0);
    }
    // The edges are tested as well as the product, which is taken in 64 bits so that it cannot
    // overflow int32_t before it is compared.
    if (width < 1 || height < 1 || width > kMaxMapEdge || height > kMaxMapEdge ||
        int64_t(width) * height > kMaxMapCells) {
        failMap(map, "has the size " + std::to_string(width) + " x " + std::to_string(height));
        return Vector2i(0, 0);
    }
    return Vector2i(width, height);
}

void ChunkMapReader::readMap(XMLFile& map, Vector2i offset)
{
    tilesets.clear();
    // Both lists are taken from the map element first, so every tileset is read before the first
    // object layer wherever it stands in the file.
    const std::vector<TiXmlNode*> tilesetNodes = map.getChildElements("tileset");
    const std::vector<TiXmlNode*> groupNodes = map.getChildElements("objectgroup");
    for (TiXmlNode* node : tilesetNodes) {
        // Reading a tileset can leave the map at its image element, so each round goes to its own
        // node first.
        map.gotoNode(node);
        readTileset(map);
    }
    for (TiXmlNode* node : groupNodes) {
        if (map.gotoNode(node) != nullptr) {
            readObjectGroup(map, offset);
        }
    }
}

void ChunkMapReader::readTileset(XMLFile& map)
{
    ChunkMapTileset tileset;
    if (!map.hasAttribute("source")) {
        tileset.firstgid = map.getAttributeInt("firstgid");
        readTilesetElement(map, tileset);
        tilesets.push_back(tileset);
        return;
    }
    // An external tileset: the map gives its firstgid and the tileset file everything else. One that
    // cannot be followed keeps the empty name, so its tiles match no tileset and are left out.
    tileset.firstgid = map.getAttributeInt("firstgid");
    const std::string source = map.getAttribute("source");
    std::string path;
    std::string error;
    if (!resolveTilesetSource(mapPath, source, path, error)) {
        Log::write("Chunk map " + mapPath + ": " + error + "; the tiles of that tileset are left out");
        tilesets.push_back(tileset);
        return;
    }
    XMLFile file(path);
    // gotoChild comes first because hasAttribute then looks at the tileset element. One that names
    // a source again is refused, so a chain of files is not followed.
    if (file.gotoChild("tileset") == nullptr || file.hasAttribute("source")) {
        Log::write("Chunk map " + mapPath + ": the tileset file " + path +
                   " is missing or holds no tileset of its own; the tiles of that tileset are left out");
        tilesets.push_back(tileset);
        return;
    }
    readTilesetElement(file, tileset);
    if (file.hasFailed()) {
        Log::write("Chunk map " + mapPath + ": the tileset file " + path +
                   " cannot be read; the tiles of that tileset are left out");
        // The name may already be filled in; clearing it gives this entry the same empty name as
        // the other failures, with firstgid kept.
        tileset.name.clear();
    }
    tilesets.push_back(tileset);
}

void ChunkMapReader::readTilesetElement(XMLFile& file, ChunkMapTileset& tileset)
{
    tileset.name = file.getAttribute("name");
    tileset.tileSize.x = file.getAttributeInt("tilewidth");
    tileset.tileSize.y = file.getAttributeInt("tileheight");
    if (file.hasAttribute("tilecount")) {
        tileset.tileCount = file.getAttributeInt("tilecount");
    }
    if (!file.hasChild("image")) {
        // An image collection: each tile carries an image of its own, numbered by its id.
        for (TiXmlNode* node : file.getChildElements("tile")) {
            const TiXmlElement* tile = node->ToElement();
            int id = -1;
            // Ids count from 0 and tile numbers from 1, so ids 0, 2 and 5 become 1, 3 and 6. A
            // tile without its own image or a usable id is skipped.
            if (tile != nullptr && tile->FirstChildElement("image") != nullptr &&
                tile->QueryIntAttribute("id", &id) == TIXML_SUCCESS && id >= 0 && id < 0x0FFFFFFF) {
                tileset.collectionTiles.push_back(id + 1);
            }
        }
        if (!tileset.collectionTiles.empty()) {
            return;
        }
    }
    file.gotoChild("image");
    tileset.imageSize.x = file.getAttributeInt("width");
    tileset.imageSize.y = file.getAttributeInt("height");
}

int32_t ChunkMapTileset::getTilesPerRow() const
{
    if (!collectionTiles.empty()) {
        return int32_t(collectionTiles.size());
    }
    return tileSize.x > 0 ? imageSize.x / tileSize.x : 0;
}

bool ChunkMapTileset::holdsTile(int32_t tileNumber) const
{
    // A collection may have gaps, so its numbers are searched: with 1, 3 and 6, tile 2 is not
    // held.
    if (!collectionTiles.empty()) {
        return std::find(collectionTiles.begin(), collectionTiles.end(), tileNumber) != collectionTiles.end();
    }
    return tileNumber >= 1 && (tileCount <= 0 || tileNumber <= tileCount);
}

void ChunkMapReader::estimateEdgeRows()
{
    const Vector2i& size = chunk->getSize();
    int32_t left = size.y / 2;
    int32_t right = size.y / 2;
    if (!chunk->getCells().isEmpty()) {
        // Rows are walked from the last one up, so a later hit replaces an earlier one and the
        // smallest row from 1 on wins. With 10 rows and edge cells at 3 and 7 the result is 3;
        // with none it stays at 10 / 2 = 5.
        for (int32_t y = size.y - 1; y >= 1; --y) {
            if (chunk->getLocalCell(0, y).kind == kEdgeCellKind) {
                left = y;
            }
            if (chunk->getLocalCell(size.x - 1, y).kind == kEdgeCellKind) {
                right = y;
            }
        }
    }
    chunk->setEdgeRows(left, right);
}

std::map<std::string, float>
ChunkMapReader::readScriptParameters(const std::map<std::string, std::string>& properties) const
{
    std::map<std::string, float> parameters;
    for (const auto& [name, value] : properties) {
        if (name == "script") {
            continue;
        }
        std::string lower = name;
        for (char& c : lower) {
            // std::tolower is undefined for negative values other than EOF, which a plain char can
            // hold.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // Names that differ only in case share one key and the later in map order wins, so "speed"
        // overwrites "Speed". Text that does not start with a number gives 0.
        parameters[lower] = static_cast<float>(std::atof(value.c_str()));
    }
    return parameters;
}
