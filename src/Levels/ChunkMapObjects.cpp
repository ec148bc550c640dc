#include "Levels/ChunkMapReader.h"
#include "Levels/LevelChunk.h"

#include "Foundation/Log.h"
#include "Foundation/XMLFile.h"

#include <algorithm>

namespace {

constexpr char kEdgeMarkerLayer[] = "Trigger Areas";

} // namespace

void ChunkMapReader::readObjectGroup(XMLFile& map, Vector2i offset)
{
    std::vector<ChunkMapObject> objects;
    for (TiXmlNode* node : map.getChildElements("object")) {
        map.gotoNode(node);
        objects.push_back(readObject(map, offset));
    }
    for (ChunkMapObject& object : objects) {
        if (object.gid == 0) {
            addSpecialObject(std::move(object));
        } else {
            addGameObject(std::move(object));
        }
    }
}

ChunkMapObject ChunkMapReader::readObject(XMLFile& map, Vector2i offset)
{
    const float x = float(map.getAttributeInt("x")) / float(tileWidth) + float(offset.x);
    const float y = float(map.getAttributeInt("y")) / float(tileHeight) + float(offset.y);
    ChunkMapObject object(Vector2(x, y));
    if (map.hasAttribute("gid")) {
        object.gid = map.getAttributeInt("gid");
    }
    if (map.hasAttribute("height") && map.hasAttribute("width")) {
        object.size = Vector2(float(map.getAttributeInt("width")) / float(tileWidth),
                              float(map.getAttributeInt("height")) / float(tileHeight));
    } else if (object.gid != 0) {
        // The map gives the bottom edge of a tile object without its own size; the record holds its top.
        if (const ChunkMapTileset* tileset = findTileset(object.gid)) {
            object.size = Vector2(float(tileset->tileSize.x) / float(tileWidth),
                                  float(tileset->tileSize.y) / float(tileHeight));
            object.position.y -= object.size.y;
        } else {
            Log::write("Chunk map " + mapPath + " declares no tileset for the tile object of gid " +
                       std::to_string(object.gid) + "; it is dropped");
        }
    }
    if (map.hasAttribute("name")) {
        object.name = map.getAttribute("name");
    }
    if (map.hasAttribute("type")) {
        object.type = map.getAttribute("type");
    }
    if (map.hasChild("properties")) {
        map.gotoChild("properties");
        for (TiXmlNode* node : map.getChildElements("property")) {
            map.gotoNode(node);
            std::string value = map.getAttribute("value");
            if (std::any_of(value.begin(), value.end(), [](char c) { return c != ' '; })) {
                object.properties[map.getAttribute("name")] = std::move(value);
            }
        }
    }
    return object;
}

const ChunkMapTileset* ChunkMapReader::findTileset(int32_t gid) const
{
    for (auto tileset = tilesets.rbegin(); tileset != tilesets.rend(); ++tileset) {
        if (tileset->firstgid <= gid) {
            return &*tileset;
        }
    }
    return tilesets.empty() ? nullptr : &tilesets.front();
}

void ChunkMapReader::readEdgeMarkers(XMLFile& map)
{
    bool leftFound = false;
    bool rightFound = false;
    for (TiXmlNode* group : map.getChildElements("objectgroup")) {
        map.gotoNode(group);
        if (map.getAttribute("name") != kEdgeMarkerLayer) {
            continue;
        }
        for (TiXmlNode* node : map.getChildElements("object")) {
            map.gotoNode(node);
            const ChunkMapObject object = readObject(map, Vector2i(0, 0));
            int32_t left = 0;
            int32_t right = 0;
            chunk->getEdgeRows(left, right);
            if (object.name == "left") {
                leftFound = true;
                left = truncateToInt32(object.position.y);
            } else if (object.name == "right") {
                rightFound = true;
                right = truncateToInt32(object.position.y);
            }
            chunk->setEdgeRows(left, right);
        }
    }
    if (!leftFound || !rightFound) {
        estimateEdgeRows();
    }
}
