/*
 * Reads the object layers of a map into ChunkMapObject records and sends them on. readObject turns
 * the pixels of an element into cells and separates the flip bits from the gid; readObjectGroup
 * then passes plain rectangles to addSpecialObject and tile objects to addGameObject. findTileset
 * and namesTile link a gid to the tilesets, which must have been read by then, as must the map's
 * tile size. readEdgeMarkers uses the same record reader to set the chunk's edge rows.
 */
#include "Levels/ChunkMapReader.h"
#include "Levels/LevelChunk.h"

#include "Foundation/Log.h"
#include "Foundation/XMLFile.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdint>

namespace {

constexpr char kEdgeMarkerLayer[] = "Trigger Areas";

// The leading decimal digits of a gid as an unsigned 32-bit number; 0 for text without them or a number
// above 32 bits.
uint32_t parseGid(const std::string& text)
{
    // Wider than the result, so that a number past 32 bits is noticed before it wraps.
    uint64_t value = 0;
    for (char c : text) {
        // Reading stops at the first other character: "12a" gives 12 and "-5" gives 0.
        if (c < '0' || c > '9') {
            break;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > 0xFFFFFFFFu) {
            return 0;
        }
    }
    return static_cast<uint32_t>(value);
}

std::string elementText(TiXmlNode* node)
{
    // Both the node and its text can be null, and a std::string must not be built from a null
    // pointer.
    const TiXmlElement* element = node != nullptr ? node->ToElement() : nullptr;
    const char* text = element != nullptr ? element->GetText() : nullptr;
    return text != nullptr ? std::string(text) : std::string();
}

} // namespace

void ChunkMapReader::readObjectGroup(XMLFile& map, Vector2i offset)
{
    std::vector<ChunkMapObject> objects;
    for (TiXmlNode* node : map.getChildElements("object")) {
        // Needed for each object, since readObject leaves the map's current node inside the
        // properties of the one before.
        map.gotoNode(node);
        objects.push_back(readObject(map, offset));
    }
    for (ChunkMapObject& object : objects) {
        const bool flipped =
            object.flippedHorizontally || object.flippedVertically || object.flippedDiagonally;
        // A gid that holds flip bits but no tile is not a plain rectangle. It goes on to
        // namesTile, which refuses gid 0, and is logged and left out.
        if (object.gid == 0 && !flipped) {
            addSpecialObject(std::move(object));
            continue;
        }
        if (!namesTile(object.gid)) {
            Log::write("Chunk map " + mapPath + ": object " + std::to_string(object.id) + " shows gid " +
                       std::to_string(object.gid) +
                       ", which names no tile of the map's tilesets; it is left out");
            continue;
        }
        // A horizontal flip is not reported, because decorations show it as mirroring.
        if (object.flippedVertically || object.flippedDiagonally) {
            Log::write(
                "Chunk map " + mapPath + ": object " + std::to_string(object.id) +
                " is flipped vertically or diagonally, which the game does not show; it is read unflipped");
        }
        addGameObject(std::move(object));
    }
}

ChunkMapObject ChunkMapReader::readObject(XMLFile& map, Vector2i offset)
{
    // Pixels become cells: x 48 with tiles 32 pixels wide is 1.5, plus the layer's offset. The
    // tile size has to be set by readTileSize beforehand.
    const float x = float(map.getAttributeInt("x")) / float(tileWidth) + float(offset.x);
    const float y = float(map.getAttributeInt("y")) / float(tileHeight) + float(offset.y);
    ChunkMapObject object(Vector2(x, y));
    // Optional attributes are tested before they are read, because reading a missing one fails the
    // whole map.
    if (map.hasAttribute("id")) {
        object.id = map.getAttributeInt("id");
    }
    if (map.hasAttribute("gid")) {
        // Tiled keeps a tile object's flips in the top bits of its gid, which is an unsigned 32-bit
        // number: a flipped tile is written above 2^31.
        const uint32_t written = parseGid(map.getAttribute("gid"));
        // With the flag bits off the number fits a signed integer: 2147483653, which is 2^31 + 5,
        // becomes gid 5 with the horizontal flip set.
        object.gid = static_cast<int32_t>(written & ~kTiledFlagBits);
        object.flippedHorizontally = (written & kTiledFlipHorizontal) != 0;
        object.flippedVertically = (written & kTiledFlipVertical) != 0;
        object.flippedDiagonally = (written & kTiledFlipDiagonal) != 0;
    }
    // One of the two attributes alone does not count; the tile's size is then used for both.
    const bool sized = map.hasAttribute("height") && map.hasAttribute("width");
    if (sized) {
        object.size = Vector2(float(map.getAttributeInt("width")) / float(tileWidth),
                              float(map.getAttributeInt("height")) / float(tileHeight));
    } else if (object.gid != 0) {
        if (const ChunkMapTileset* tileset = findTileset(object.gid)) {
            // The tileset may have larger tiles than the map: a tile 64 pixels wide on a map of 32
            // pixel cells is 2 cells wide.
            object.size = Vector2(float(tileset->tileSize.x) / float(tileWidth),
                                  float(tileset->tileSize.y) / float(tileHeight));
        } else {
            Log::write("Chunk map " + mapPath + " declares no tileset for the tile object of gid " +
                       std::to_string(object.gid) + "; it is dropped");
        }
    }
    // This has to follow the size: a bottom edge at row 10 and a height of 2 cells put the top at
    // row 8.
    if (object.gid != 0) {
        // Tiled places a tile object by its bottom-left corner, whether or not it writes the object's
        // size (it does once the tileset's image is loaded); the record holds the top.
        object.position.y -= object.size.y;
    }
    if (map.hasAttribute("name")) {
        object.name = map.getAttribute("name");
    }
    if (map.hasAttribute("type")) {
        object.type = map.getAttribute("type");
    }
    if (map.hasChild("properties")) {
        // From here on the current node is no longer the object, so its own attributes have to be
        // read above this point.
        map.gotoChild("properties");
        for (TiXmlNode* node : map.getChildElements("property")) {
            map.gotoNode(node);
            // Tiled writes a value with a line break as the element's text instead of a value attribute.
            std::string value = map.hasAttribute("value") ? map.getAttribute("value") : elementText(node);
            // Empty values and values of spaces alone are not stored, so the getters with a
            // fallback treat them as absent. If a name is repeated, the last stored value wins.
            if (std::any_of(value.begin(), value.end(), [](char c) { return c != ' '; })) {
                object.properties[map.getAttribute("name")] = std::move(value);
            }
        }
    }
    return object;
}

bool ChunkMapReader::namesTile(int32_t gid) const
{
    const ChunkMapTileset* tileset = findTileset(gid);
    if (gid <= 0 || tileset == nullptr) {
        // A map without tilesets has been logged by readObject.
        return tileset == nullptr && gid > 0;
    }
    // The lower bound is checked as well, because findTileset answers with the first tileset for a
    // gid below all of them.
    return gid >= tileset->firstgid && tileset->holdsTile(gid - tileset->firstgid + 1);
}

const ChunkMapTileset* ChunkMapReader::findTileset(int32_t gid) const
{
    // Searching from the back finds the right range when the tilesets are declared by rising
    // firstgid: with 1, 101 and 201, gid 150 belongs to 101. The pointer leads into the reader's
    // vector, so appending another tileset can invalidate it.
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
            // Both rows are fetched first so that a marker for one side leaves the other as it
            // was. When a side has several markers, the last one counts.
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
    // A single marker is not kept, as the estimate sets both rows. It looks at the chunk's cells,
    // so the split geometry has to be read before this.
    if (!leftFound || !rightFound) {
        estimateEdgeRows();
    }
}
