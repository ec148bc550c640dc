#include "Levels/ChunkMapReader.h"
#include "Levels/LevelChunk.h"

#include "Foundation/Log.h"
#include "Foundation/XMLFile.h"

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
    tileset.name = map.getAttribute("name");
    tileset.firstgid = map.getAttributeInt("firstgid");
    tileset.tileSize.x = map.getAttributeInt("tilewidth");
    tileset.tileSize.y = map.getAttributeInt("tileheight");
    map.gotoChild("image");
    tileset.imageSize.x = map.getAttributeInt("width");
    tileset.imageSize.y = map.getAttributeInt("height");
    tilesets.push_back(tileset);
}

void ChunkMapReader::estimateEdgeRows()
{
    const Vector2i& size = chunk->getSize();
    int32_t left = size.y / 2;
    int32_t right = size.y / 2;
    if (!chunk->getCells().isEmpty()) {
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
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        parameters[lower] = static_cast<float>(std::atof(value.c_str()));
    }
    return parameters;
}
